// Refusals and warnings made from templates: automation gets the exact English message, and the
// interface the template and its values to translate, then fill (data merge, scripts, DTDs,
// formulas, tables, shapes, commands by id).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/datamerge_parse.h"
#include "engine/error.h"
#include "engine/prefixed.h"
#include "engine/quendrel/builder.h"
#include "fixture.h"
#include "format/base64.h"
#include "../../textimport/tests/package_fixtures.h"

namespace reasons_said_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace parse = engine::cmd::datamerge::parse;

std::string encoded(const std::string& text) {
    return format::base64_encode(std::vector<std::uint8_t>(text.begin(), text.end()));
}

class Reasons : public engine::testing::OneStory {
public:
    void SetUp() override { open("Text", {36, 36, 300, 300}); }
};

TEST_F(Reasons, RefusalsKeepTheirEnglishAndGiveTheirTemplate) {
    const std::string frame_id = std::to_string(frame.value);
    const struct {
        const char* id;
        Value params;
        std::string message;  // exactly as automation gets it
        const char* key;      // the template the interface translates
        std::vector<std::string> args;
    } cases[] = {
        {"data.options",
         {{"perPage", "twice"}},
         "invalid parameters for `data.options`: unknown perPage value \"twice\"",
         "Unknown perPage value \"{}\"",
         {"twice"}},
        {"data.options",
         {{"rowSpacing", "wide"}},
         "invalid parameters for `data.options`: `rowSpacing` must be a number",
         "`{}` must be a number",
         {"rowSpacing"}},
        {"data.source.select",
         {{"bytes", encoded("a\n1\n")}, {"name", "d.csv"}, {"delimiter", "pipe"}},
         "invalid parameters for `data.source.select`: unknown delimiter \"pipe\"",
         "Unknown delimiter \"{}\"",
         {"pipe"}},
        {"data.source.select",
         {{"bytes", encoded("n,n\n1,2\n")}, {"name", "d.csv"}},
         "invalid parameters for `data.source.select`: duplicate field name \"n\"",
         "Duplicate field name \"{}\"",
         {"n"}},
        {"data.source.select",
         {{"bytes", encoded("a\n\xff\n")}, {"name", "d.csv"}},
         "invalid parameters for `data.source.select`: d.csv is not UTF-8",
         "{} is not UTF-8",
         {"d.csv"}},
        {"data.merge",
         {{"csv", "a\n1\n2\n"}, {"records", "range"}, {"range", "2-1"}},
         "invalid parameters for `data.merge`: range 2-1 is reversed",
         "Range {}-{} is reversed",
         {"2", "1"}},
        {"data.merge",
         {{"csv", "a\n1\n"}, {"records", "one"}, {"one", 4}},
         "invalid parameters for `data.merge`: record 4 is out of range",
         "Record {} is out of range",
         {"4"}},
        {"data.merge",
         {{"csv", "a\n1\n"}, {"title", 4}},
         "invalid parameters for `data.merge`: `title` must be a text",
         "`{}` must be a text",
         {"title"}},
        // A script's own faults, told where they are, the inner words part of the one template.
        {"script.run",
         {{"text", "doc.info\n{\"command\": \"\"}"}},
         "invalid parameters for `script.run`: line 2: missing `command`",
         "Line {}: missing `command`",
         {"2"}},
        {"script.run",
         {{"text", "[{\"command\": \"a\", \"params\": []}]"}},
         "invalid parameters for `script.run`: step 0: `params` must be an object",
         "Step {}: `params` must be an object",
         {"0"}},
        {"script.run",
         {{"text", R"(object.rotate {"angle": "$4.angle"})"}},
         "invalid parameters for `script.run`: step 0 (object.rotate): `$4.angle`: step 4 hasn't run (only 0 have)",
         "Step {} ({}): `${}`: step {} hasn't run (only {} have)",
         {"0", "object.rotate", "4.angle", "4", "0"}},
        // A step's command that refuses: its own template after the step, its opening left out.
        {"script.run",
         {{"text", R"(object.convertShape {"to": "ellipse", "ids": [9999]})"}},
         "invalid parameters for `script.run`: step 0 (object.convertShape): command `object.convertShape` is "
         "not available right now: no object with id 9999",
         "Step {} ({}): no object with id {}",
         {"0", "object.convertShape", "9999"}},
        {"xml.loadDtd",
         {{"text", "<!ELEMENT a (b, c | d)>"}},
         "invalid parameters for `xml.loadDtd`: <!ELEMENT a>: mixed `,` and `|` in one group",
         "<!ELEMENT {}>: mixed `,` and `|` in one group",
         {"a"}},
        {"xml.loadDtd",
         {{"text", "<!ELEMENT a (b))>"}},
         "invalid parameters for `xml.loadDtd`: <!ELEMENT a>: unexpected `)` after the content model",
         "<!ELEMENT {}>: unexpected `{}` after the content model",
         {"a", ")"}},
        {"math.svg",
         {{"latex", std::string(16385, 'x')}},
         "invalid parameters for `math.svg`: the expression is longer than 16384 bytes",
         "The expression is longer than {} bytes",
         {"16384"}},
        {"object.convertShape",
         {{"to", "blob"}, {"ids", {frame.value}}},
         "invalid parameters for `object.convertShape`: unknown shape `blob`",
         "Unknown shape `{}`",
         {"blob"}},
        {"object.convertShape",
         {{"to", "ellipse"}, {"ids", {9999}}},
         "command `object.convertShape` is not available right now: no object with id 9999",
         "No object with id {}",
         {"9999"}},
        {"table.options",
         {{"altRows", {{"first", -1}}}},
         "invalid parameters for `table.options`: `altRows`: `first` must be a whole number from 0 to 4294967295",
         "`{}`: `{}` must be a whole number from 0 to 4294967295",
         {"altRows", "first"}},
    };
    // Table commands need a caret in a table.
    ASSERT_TRUE(s.execute("text.select", {{"story", story.value}, {"anchor", 0}, {"focus", 0}}));
    ASSERT_TRUE(s.execute("table.insert", {{"rows", 2}, {"columns", 2}}));
    for (const auto& c : cases) {
        const auto r = s.execute(c.id, c.params);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(r.error().reason(), (Said{c.key, c.args})) << c.message;
    }
}

TEST_F(Reasons, TableRefusalsInsideTheEditGiveTheirTemplate) {
    ASSERT_TRUE(s.execute("text.select", {{"story", story.value}, {"anchor", 0}, {"focus", 0}}));
    ASSERT_TRUE(s.execute("table.insert", {{"rows", 2}, {"columns", 2}}));
    const auto r = s.execute("table.sortRows", {{"column", 7}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid parameters for `table.sortRows`: no column 7");
    EXPECT_EQ(r.error().reason(), (Said{"No column {}", {"7"}}));
}

// A source's warnings: their texts as before, and beside them their templates and values.
TEST_F(Reasons, DataWarningsGiveTheirTemplates) {
    const auto r = s.execute("data.source.select", {{"bytes", encoded("a,b\n1,2,3\n4,5\n")}, {"name", "d.csv"}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["warnings"], Value::array({"Row 2 has cells past the header. Those cells were ignored."}));
    EXPECT_EQ(
        (*r)["warningReasons"],
        Value::array({{{"args", {"2"}}, {"key", "Row {} has cells past the header. Those cells were ignored."}}}));
    // The document keeps the texts.
    EXPECT_EQ(st().doc->dataMerge->sources.front().warnings,
              std::vector<std::string>{"Row 2 has cells past the header. Those cells were ignored."});

    const auto inline_rows =
        s.execute("data.fields", {{"rows", Value::parse(R"([{"a": "1"}, {"a": "2", "z": "3"}])")}});
    ASSERT_TRUE(inline_rows);
    const auto merged = s.execute("data.merge", {{"rows", Value::parse(R"([{"a": "1"}, {"a": "2", "z": "3"}])")}});
    ASSERT_TRUE(merged) << merged.error().message();
    EXPECT_EQ((*merged)["warnings"], Value::array({"Row 2 has an extra field \"z\". It was ignored."}));
    EXPECT_EQ((*merged)["warningReasons"],
              Value::array({{{"args", {"2", "z"}}, {"key", "Row {} has an extra field \"{}\". It was ignored."}}}));
}

// A merge from the source the document keeps gives its warnings again, told by the templates
// they were made from, though the document (and its file) holds only their texts; a text no
// reading gives (an older program's) stays the sentence it is. The new document's title is the
// caller's when given, else "{} merged".
TEST_F(Reasons, StoredDataWarningsGiveTheirTemplatesAgain) {
    ASSERT_TRUE(s.execute("data.source.select", {{"bytes", encoded("a,b\n1,2,3\n4,5\n")}, {"name", "d.csv"}}));
    {
        doc::Document d = st().doc->clone();  // as a reopened file holds it
        d.dataMerge.mut().sources.front().warnings.push_back("row 9: 2 cells ignored");
        d.dataMerge.mut().sources.front().warnings.push_back("Row 7 has an extra field \"a\"b\". It was ignored.");
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
    const std::string title = st().doc->title;
    for (const Value& params : {Value::object(), Value{{"title", "Lettres (fusion)"}}}) {
        s.set_active(0);
        const auto merged = s.execute("data.merge", params);
        ASSERT_TRUE(merged) << merged.error().message();
        EXPECT_EQ((*merged)["warnings"],
                  Value::array({"Row 2 has cells past the header. Those cells were ignored.", "row 9: 2 cells ignored",
                                "Row 7 has an extra field \"a\"b\". It was ignored."}));
        EXPECT_EQ((*merged)["warningReasons"],
                  Value::array({{{"args", {"2"}}, {"key", std::string(parse::CELLS_PAST_HEADER)}},
                                {{"args", Value::array()}, {"key", "row 9: 2 cells ignored"}},
                                {{"args", {"7", "a\"b"}}, {"key", std::string(parse::EXTRA_FIELD)}}}));
        ASSERT_EQ(s.docs.size(), 2u);
        EXPECT_EQ(s.docs.back()->doc->title, params.contains("title") ? "Lettres (fusion)" : title + " merged");
        s.close_document(1);
    }
}

// A text told back as the template it was made from: each value the shortest after which the
// template's next words follow; none when the template does not make it.
TEST(SaidBack, TextsToldByTheirTemplate) {
    const struct {
        const char* text;
        const char* key;
        std::optional<std::vector<std::string>> args;
    } cases[] = {
        {"Row 12 has cells past the header. Those cells were ignored.", parse::CELLS_PAST_HEADER.data(),
         std::vector<std::string>{"12"}},
        {"Row 3 has an extra field \"x has an extra field \"\". It was ignored.", parse::EXTRA_FIELD.data(),
         std::vector<std::string>{"3", "x has an extra field \""}},
        {"Row 3 has an extra field \"\". It was ignored.", parse::EXTRA_FIELD.data(),
         std::vector<std::string>{"3", ""}},
        {"no page 4", "no page {}", std::vector<std::string>{"4"}},
        {"{}: {}", "{}: {}", std::vector<std::string>{"{}", "{}"}},
        {"done", "done", std::vector<std::string>{}},
        {"done.", "done", std::nullopt},
        {"row 9: 2 cells ignored", parse::CELLS_PAST_HEADER.data(), std::nullopt},
        {"Row 2 has cells past the header.", parse::CELLS_PAST_HEADER.data(), std::nullopt},
        {"Row 3 has an extra field \"b\".", parse::EXTRA_FIELD.data(), std::nullopt},
        {"a: b", "{}:: {}", std::nullopt},
        {"x", "{}", std::vector<std::string>{"x"}},
        {"a {b}", "a {{{}}}", std::nullopt},  // escaped braces are not places
    };
    for (const auto& c : cases) {
        const auto back = said_back(c.text, c.key);
        ASSERT_EQ(back.has_value(), c.args.has_value()) << c.text;
        if (!back) continue;
        EXPECT_EQ(*back, (Said{c.key, *c.args})) << c.text;
        EXPECT_EQ(back->text(), c.text);
    }
}

// The document model's errors as templates and values: its own kinds, a message filled from a
// template (the starter templates' builder), and a message made whole, which stays a text.
TEST(ModelErrors, GiveTheirTemplates) {
    doc::Document d = engine::testing::document();
    quendrel::Builder b(d, false);
    const auto text = b.text(7, "x", {0, 0, 10, 10}, "Body");
    ASSERT_FALSE(text);
    const auto built = quendrel::build("nope", {});
    ASSERT_FALSE(built);
    const struct {
        doc::DocError error;
        const char* message;
        Said said;
        Said reason;  // as the interface is given it
    } cases[] = {
        {text.error(), "no page 8", Said{"no page {}", {"8"}}, Said{"No page {}", {"8"}}},
        {quendrel::no_page(0), "no page 1", Said{"no page {}", {"1"}}, Said{"No page {}", {"1"}}},
        {built.error(), "unknown template `nope`", Said{"unknown template `{}`", {"nope"}},
         Said{"Unknown template `{}`", {"nope"}}},
        // A page index is told to a person as the page's number from 1.
        {doc::DocError(doc::DocError::NoSuchPage{4}), "no such page 4", Said{"no such page {}", {"4"}},
         Said{"The document has no page {}", {"5"}}},
        {doc::DocError::message("story too long"), "story too long", Said{"story too long"}, Said{"Story too long"}},
        {doc::DocError::message("a {b}"), "a {b}", Said{"{}", {"a {b}"}}, Said{"A {b}"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(doc_said(c.error), c.said) << c.message;
        EXPECT_EQ(doc_said(c.error).text(), c.message);
        const EngineError e = EngineError::from(c.error);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(e.reason(), c.reason) << c.message;
    }
}

// Files refused by their readers: the size limit, the system's message and the text readers'
// limits, each its English text for automation and its template and values for the interface.
TEST_F(Reasons, FileRefusalsGiveTheirTemplate) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("reasons_files_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path huge = dir / "huge.txt";
    std::ofstream(huge).close();
    fs::resize_file(huge, (256u << 20) + 1);  // sparse
    const std::string missing = (dir / "gone.txt").string();
    // 2001 rows, the widest 2000 cells: more cells than a table may have.
    std::string table = "<w:tbl><w:tr>";
    for (int i = 0; i < 2000; ++i) table += "<w:tc/>";
    table += "</w:tr>";
    for (int i = 0; i < 2000; ++i) table += "<w:tr/>";
    table += "</w:tbl>";
    const struct {
        Value params;
        std::string message;
        Said reason;
    } cases[] = {
        {{{"path", huge.string()}},
         huge.string() + ": larger than 256 MiB",
         Said{"{}: larger than {} MiB", {huge.string(), "256"}}},
        {{{"path", missing}},
         missing + ": No such file or directory",
         Said{"{}: {}", {missing, "No such file or directory"}, {Said::Form::Data, Said::Form::Text}}},
        {{{"name", "big.docx"}, {"base64", encoded(package_fixtures::docx(table))}},
         "invalid parameters for `file.place`: can't read the file: tables larger than 4000000 cells",
         Said{"Can't read the file: tables larger than {} cells", {"4000000"}}},
        {{{"name", "book.xlsx"}, {"base64", encoded(package_fixtures::package({{"xl/other.xml", "<a/>"}}))}},
         "invalid parameters for `file.place`: can't read the file: no xl/worksheets/sheet1.xml (not an Excel "
         "workbook)",
         Said{"Can't read the file: no {} (not an Excel workbook)", {"xl/worksheets/sheet1.xml"}}},
    };
    for (const auto& c : cases) {
        const auto r = s.execute("file.place", c.params);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
        const Said reason = r.error().reason();
        EXPECT_EQ(reason, c.reason) << c.message;
        EXPECT_EQ(reason.forms, c.reason.forms) << c.message;
    }
    fs::remove_all(dir);
}

// A damaged package or a damaged XML text: the message as before, and beside it the template,
// libzip's and Expat's words part of it (so that the interface translates them), the entry's
// name, the offset and the place as values.
TEST_F(Reasons, DamagedPackagesAndXmlGiveTheirTemplates) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("reasons_packages_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    // A document package whose stored mimetype no longer matches its checksum.
    std::string spoilt = package_fixtures::package(
        {{"mimetype", "application/vnd.brivane+zip"}, {"meta.json", "{}"}, {"document.json", "{}"}},
        pkg::ZipWriter::Method::Store);
    spoilt[spoilt.find("application/vnd")] = 'b';
    const std::string junk = "PK\x03\x04 this is no archive at all";
    const struct {
        const char* id;
        Value params;
        std::string message;
        Said reason;
    } cases[] = {
        {"file.open",
         {{"path", write("spoilt.brivane", spoilt)}},
         "not a Brivane document: `mimetype`: CRC error",
         Said{"Not a Brivane document: `{}`: CRC error", {"mimetype"}}},
        {"file.open",
         {{"path", write("other.brivane", package_fixtures::package({{"mimetype", "text/plain"}}))}},
         "not a Brivane document: the mimetype is not application/vnd.brivane+zip",
         Said{"Not a Brivane document: the mimetype is not {}", {"application/vnd.brivane+zip"}}},
        {"file.open",
         {{"path", write("junk.idml", junk)}},
         "not an IDML package: invalid Zip archive: Not a zip archive",
         Said{"Not an IDML package: invalid Zip archive: Not a zip archive", {}}},
        {"file.open",
         {{"path", write("torn.idml", package_fixtures::package({{"designmap.xml", "<Document></x>"}}))}},
         "IDML part designmap.xml: XML error at 12: mismatched tag",
         Said{"IDML part {}: XML error at {}: mismatched tag", {"designmap.xml", "12"}}},
        {"file.place",
         {{"name", "torn.docx"},
          {"base64", encoded(package_fixtures::package({{"word/document.xml", "<w:document><w:body></w:x>"}}))}},
         "invalid parameters for `file.place`: can't read the file: XML error at 22: mismatched tag",
         Said{"Can't read the file: XML error at {}: mismatched tag", {"22"}}},
        {"file.place",
         {{"name", "junk.docx"}, {"base64", encoded(junk)}},
         "invalid parameters for `file.place`: can't read the file: invalid Zip archive: Not a zip archive",
         Said{"Can't read the file: invalid Zip archive: Not a zip archive", {}}},
        {"file.importXml",
         {{"text", "<a>\n<b></a>"}},
         "invalid parameters for `file.importXml`: not well-formed XML: mismatched tag at line 2, column 6",
         Said{"Not well-formed XML: mismatched tag at line {}, column {}", {"2", "6"}}},
    };
    for (const auto& c : cases) {
        const auto r = s.execute(c.id, c.params);
        ASSERT_FALSE(r) << c.message;
        EXPECT_EQ(r.error().message(), c.message);
        EXPECT_EQ(r.error().reason(), c.reason) << c.message;
    }
    fs::remove_all(dir);
}

// The fonts beside an opened document that could not be used: their texts as before, and
// beside them their templates, the file's name and the limit as values.
TEST_F(Reasons, DocumentFontWarningsGiveTheirTemplates) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("reasons_fonts_" + std::to_string(::getpid()));
    fs::create_directories(dir / "Document Fonts");
    std::ofstream(dir / "Document Fonts" / "fake.otf") << "not a font";
    const fs::path big = dir / "Document Fonts" / "big.ttf";
    std::ofstream(big).close();
    fs::resize_file(big, (256u << 20) + 1);  // sparse
    const std::string path = (dir / "letter.brivane").string();
    ASSERT_TRUE(s.execute("file.saveACopy", {{"path", path}}));
    const auto r = s.execute("file.open", {{"path", path}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["warnings"], Value::array({"big.ttf: larger than 256 MB", "fake.otf: not a font Brivane can read"}));
    EXPECT_EQ((*r)["warningReasons"],
              Value::array({{{"args", {"big.ttf", "256"}}, {"key", "{}: larger than {} MB"}},
                            {{"args", {"fake.otf"}}, {"key", "{}: not a font Brivane can read"}}}));
    fs::remove_all(dir);
}

}  // namespace reasons_said_test
