// The data-merge commands through the command table: attaching, updating and removing a source,
// listing fields, the merge options, placeholders and their upkeep after every edit, and the
// source paths kept on save and open.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "engine/cmd/datamerge.h"
#include "fixture.h"
#include "format/base64.h"
#include "json/record.h"
#include "textimport/xlsx.h"

namespace datamerge_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
namespace fs = std::filesystem;
namespace dm = brivane::engine::cmd::datamerge;

// Runs the data-merge commands by name on a session holding one story, then reads the result back
// from the session's document. Each test opens its own text first, and the commands after it build
// on each other, so their order inside a test matters. The document is shared and constant: an
// edit puts a new one in place, and direct changes here are made on a clone. Where a command
// cannot reach a case, such as a NaN spacing or a text change without upkeep, the helpers behind
// the commands are called directly.
constexpr const char* PEOPLE = "name,@photo,#link\nAnn,a.jpg,x\nBo,b.jpg,y\n";

// Adds to the one-story session a scratch folder for data files and short helpers that read the
// current document afresh at each call.
class DataMerge : public engine::testing::OneStory {
public:
    // Named after the process id, so test processes running side by side do not share files.
    fs::path dir;

    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("datamerge_test_" + std::to_string(::getpid()));
        // A folder left by an earlier process that had the same id would bring stale files into
        // the test, so it goes first.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The stream is a temporary that closes at the end of its statement, so the bytes are written
    // out before the path is returned. A second write to the same name replaces the content.
    // Folders inside the name must exist already.
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // A source given as bytes and a name, with no path, so there is no file behind it to update
    // from. The length comes from strlen, so the text ends at its first zero byte.
    Value inline_source(const char* csv = PEOPLE) {
        return Value{{"bytes", format::base64_encode(std::vector<std::uint8_t>(csv, csv + std::strlen(csv)))},
                     {"name", "people.csv"}};
    }
    // Refers into the document as it stands now. Call it again after a command rather than keeping
    // the reference, which would go on showing the state before the edit.
    const doc::Document& document() { return *st().doc; }
    const doc::DataMerge& merge() { return document().dataMerge; }
    std::string text() { return document().story(story)->text.str(); }
    // Runs a command that must succeed and returns its answer. A failure is recorded with the
    // error's text and null is returned, so the test goes on rather than stopping here.
    Value ok(const char* id, Value p = Value::object()) {
        auto r = run(id, std::move(p));
        EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().message());
        return r ? *r : Value();
    }
    // A text placeholder for `field` at byte `at` of the story; its id.
    std::uint64_t place(const char* field, std::uint64_t at) {
        // Naming the story and the offset makes the place independent of the current selection.
        return ok("data.placeholder.add", {{"field", field}, {"story", story.value}, {"at", at}})["id"];
    }
    // The index follows the order in which placeholders were added, not their order in the text. A
    // missing index or an anchor on a frame throws, which fails the test.
    doc::PlaceholderAnchor::Text text_anchor(std::size_t i) {
        return std::get<doc::PlaceholderAnchor::Text>(merge().placeholders.at(i).anchor.value);
    }
};

// One session runs through selecting, replacing, updating, listing and removing a source. Later
// checks depend on what earlier ones left attached, above all the placeholder on "name".
TEST_F(DataMerge, SourceCommands) {
    open("Hello");
    const fs::path people = write("people.csv", PEOPLE);
    const fs::path book = write("book.xlsx", "not a workbook");
    // The expected text is taken from the workbook reader itself, so the case checks that its
    // error is passed on and does not pin its wording.
    const std::string reader = textimport::xlsx::records("not a workbook").error().message();
    ::mkfifo((dir / "pipe.csv").c_str(), 0600);
    const fs::path big = dir / "big.csv";
    { std::ofstream(big) << "a\n"; }
    // One byte past the limit: 256 × 1024 × 1024 = 268435456. Resizing extends the file without
    // the test having to write that many bytes.
    fs::resize_file(big, 268435456 + 1);

    struct Case {
        Value params;
        std::string expected;  // the error's text after the command's prefix, or "(ok)"
    };
    // Opening a pipe for reading waits for a writer, so the command has to refuse it before
    // opening it, or the test would hang. The other cases show that the extension is compared
    // without regard to case, that an empty name counts as missing, and that an empty path is
    // passed over when bytes are given.
    const Case cases[] = {
        {{{"path", (dir / "gone.csv").string()}}, (dir / "gone.csv").string() + ": the data file is missing"},
        {{{"path", big.string()}}, big.string() + ": the data file is larger than 256 MiB"},
        {{{"path", (dir / "pipe.csv").string()}}, (dir / "pipe.csv").string() + ": not a regular file"},
        {{{"path", dir.string()}}, dir.string() + ": not a regular file"},
        {{{"bytes", "YQ=="}, {"name", "old.xls"}}, "xls workbooks are not supported"},
        {{{"bytes", "YQ=="}, {"name", "old.XLSM"}}, "xlsm workbooks are not supported"},
        {{{"path", book.string()}}, reader},
        {{{"bytes", "YQ=="}}, "missing `name`"},
        {{{"base64", "YQ=="}, {"name", ""}}, "missing `name`"},
        {{{"path", ""}}, "pass path or bytes"},
        {{{"path", people.string()}, {"delimiter", "pipe"}}, "unknown delimiter \"pipe\""},
        {{{"path", ""}, {"bytes", "YQ=="}, {"name", "a.csv"}}, "(ok)"},
    };
    // Refused cases come first and the accepted one last, so a source is attached when the loop
    // ends.
    for (const Case& c : cases) {
        auto r = run("data.source.select", c.params);
        const std::string prefix = "invalid parameters for `data.source.select`: ";
        EXPECT_EQ(r ? "(ok)" : r.error().message(), c.expected == "(ok)" ? c.expected : prefix + c.expected)
            << c.params.dump();
    }

    // A second select keeps the first's id; placeholders of vanished fields stay.
    ok("data.source.select", {{"path", people.string()}});
    // Read before the next select, which replaces the source's content but must keep this id.
    const std::uint64_t first_id = merge().sources.at(0).id;
    place("name", 0);
    // The new data has no "name" field and no path. The placeholder placed above must outlive
    // that, and the path of the earlier file must not linger.
    const Value summary = ok("data.source.select", {{"bytes", "eAox"}, {"name", "x.csv"}});
    // Compared as parsed JSON, so the order of the keys in the answer does not matter.
    EXPECT_EQ(summary, Value::parse(R"({"fields":[{"kind":"text","name":"x"}],"records":1,"warnings":[]})"));
    ASSERT_EQ(merge().sources.size(), 1u);
    EXPECT_EQ(merge().sources[0].id, first_id);
    EXPECT_EQ(merge().sources[0].path, std::nullopt);
    EXPECT_EQ(merge().placeholders.size(), 1u);
    EXPECT_EQ(error("data.source.update"),
              "invalid parameters for `data.source.update`: this source has no file to update");

    // Attach from a path, change the file, update.
    const Value attached = ok("data.source.select", {{"path", people.string()}});
    // The marks in the header row set the kind and are taken off the name: "@photo" becomes the
    // image field "photo" and "#link" the qr field "link".
    EXPECT_EQ(attached, Value::parse(R"({"fields":[{"kind":"text","name":"name"},{"kind":"image","name":"photo"},
                                         {"kind":"qr","name":"link"}],"records":2,"warnings":[]})"));
    // Refers into the document before the update below, so its checks have to come first.
    const doc::DataSource& s = merge().sources.at(0);
    EXPECT_EQ(s.name, "people.csv");
    EXPECT_EQ(s.path, people.string());
    EXPECT_EQ(s.fingerprint, dm::parse::fingerprint_of(people));
    write("people.csv", "name\nAnn\nBo\nCy\n");
    EXPECT_EQ(ok("data.source.update")["records"], 3);
    // The new file is 5 + 4 + 3 + 3 = 15 bytes long, which shows that the update took the
    // fingerprint again.
    EXPECT_EQ(merge().sources.at(0).fingerprint->size, 15u);

    // Listing fields: the linked source with its uses; inline data with none, nothing attached.
    EXPECT_EQ(ok("data.fields"), Value::parse(R"([{"kind":"text","name":"name","uses":1}])"));
    // Kept to compare pointers, not content: listing fields of data passed in must not even put an
    // equal document in place.
    const auto before = st().doc;
    // With no name given the semicolon stays part of a single field name; the same text under a
    // .txt name is split into two fields.
    EXPECT_EQ(ok("data.fields", {{"csv", "a;b\n"}}),
              Value::parse(R"([{"kind":"text","name":"a;b","uses":0}])"));
    EXPECT_EQ(ok("data.fields", {{"csv", "a;b\n"}, {"name", "x.txt"}}),
              Value::parse(R"([{"kind":"text","name":"a","uses":0},{"kind":"text","name":"b","uses":0}])"));
    // The fields come from the keys of the records, under the same mark rule as a header row.
    EXPECT_EQ(ok("data.fields", {{"rows", Value::parse(R"([{"@p": 1}])")}}),
              Value::parse(R"([{"kind":"image","name":"p","uses":0}])"));
    // A text column whose values are all picture files (blanks passed over) holds pictures; one
    // other value, or none given, and it does not.
    const struct {
        const char* csv;
        bool pictures;
    } columns[] = {{"p\nann.png\n\n/x/BOB.JPG\n", true}, {"p\nann.png\nnotes.txt\n", false},
                   {"p\n\n \n", false}, {"p\nAnn\n", false}};
    // The key is left out, not set to false, when the column holds no pictures. The test writes
    // none of these files, so the names alone decide, and "BOB.JPG" shows that case does not
    // count.
    for (const auto& c : columns)
        EXPECT_EQ(ok("data.fields", {{"csv", c.csv}})[0].contains("pictures"), c.pictures) << c.csv;
    EXPECT_EQ(error("data.fields", {{"rows", "x"}}), "invalid parameters for `data.fields`: `rows` must be a list");
    EXPECT_EQ(error("data.fields", {{"csv", 1}}), "invalid parameters for `data.fields`: `csv` must be a text");
    EXPECT_EQ(st().doc, before);

    // Removing answers null and leaves the placeholder in the document. Doing it again with
    // nothing attached is no error, while updating or adding a placeholder then is.
    EXPECT_EQ(ok("data.source.remove"), Value());
    EXPECT_TRUE(merge().sources.empty());
    EXPECT_EQ(merge().placeholders.size(), 1u);
    EXPECT_EQ(ok("data.source.remove"), Value());
    EXPECT_EQ(ok("data.fields"), Value::array());
    EXPECT_EQ(error("data.source.update"), "invalid parameters for `data.source.update`: select a data source");
    EXPECT_EQ(error("data.placeholder.add", {{"field", "name"}}),
              "invalid parameters for `data.placeholder.add`: select a data source");
}

// The answer is the full set of options after the change, and keys not passed keep their stored
// values. The cases share one session, so each starts from what the last accepted one left.
TEST_F(DataMerge, Options) {
    open("Hello");
    struct Case {
        const char* params;
        const char* expected;  // the answer, or the error's text after the prefix
    };
    // "limit" is absent here because an unset limit is left out of the answer.
    const char* const defaults =
        R"({"arrange":"rows","center":false,"columnSpacing":0.0,"fitting":"fitProportionally","insets":[36.0,36.0,36.0,36.0],)"
        R"("linkImages":true,"one":1,"perPage":"single","range":"","records":"all","rowSpacing":0.0})";
    // 4294967296 is one past the largest 32-bit number, and 2.0 is refused because it is written
    // as a fraction. The last two cases form a pair: the first sets limit to 0 among others, the
    // second clears it with null and changes records, and all the rest must stay as set.
    const Case cases[] = {
        {"{}", defaults},
        {R"({"records":"two"})", "unknown records value \"two\""},
        {R"({"perPage":"many"})", "unknown perPage value \"many\""},
        {R"({"arrange":"diagonal"})", "unknown arrange value \"diagonal\""},
        {R"({"fitting":"stretch"})", "unknown fitting \"stretch\""},
        {R"({"one":4294967296})", "`one` must be a whole number from 0 to 4294967295"},
        {R"({"one":2.0})", "`one` must be a whole number from 0 to 4294967295"},
        {R"({"one":null})", "one must be a record number"},
        {R"({"one":-1})", "`one` must be a whole number from 0 to 4294967295"},
        {R"({"insets":[1,2,3]})", "insets need four numbers"},
        {R"({"insets":[1,2,3,"4"]})", "insets need four numbers"},
        {R"({"columnSpacing":"x"})", "`columnSpacing` must be a number"},
        {R"({"rowSpacing":true})", "`rowSpacing` must be a number"},
        {R"({"limit":4294967296})", "`limit` must be a whole number from 0 to 4294967295, or null"},
        {R"({"limit":"3"})", "`limit` must be a whole number from 0 to 4294967295, or null"},
        {R"({"center":"true"})", "`center` must be true or false"},
        {R"({"linkImages":1})", "`linkImages` must be true or false"},
        {R"({"fitting":5})", "`fitting` must be a text"},
        {R"({"records":"range","range":"2-3","one":0,"limit":0,"insets":[1,2,3,4],"center":false,"linkImages":false,)"
         R"("columnSpacing":-2.5,"perPage":"multiple","arrange":"columns","fitting":"none"})",
         R"({"arrange":"columns","center":false,"columnSpacing":-2.5,"fitting":"none","insets":[1.0,2.0,3.0,4.0],)"
         R"("limit":0,"linkImages":false,"one":0,"perPage":"multiple","range":"2-3","records":"range","rowSpacing":0.0})"},
        {R"({"limit":null,"records":"all"})",
         R"({"arrange":"columns","center":false,"columnSpacing":-2.5,"fitting":"none","insets":[1.0,2.0,3.0,4.0],)"
         R"("linkImages":false,"one":0,"perPage":"multiple","range":"2-3","records":"all","rowSpacing":0.0})"},
    };
    for (const Case& c : cases) {
        // A copy, since it is compared with the options after the command has run.
        const doc::MergeOptions stored = merge().options;
        auto r = run("data.options", Value::parse(c.params));
        // An expected text that opens with a brace is an answer; anything else is an error's text.
        if (std::string(c.expected).starts_with("{")) {
            ASSERT_TRUE(r) << c.params << ": " << r.error().message();
            EXPECT_EQ(*r, Value::parse(c.expected)) << c.params;
            EXPECT_EQ(json::to_value(merge().options), *r);
        } else {
            EXPECT_EQ(r ? "(ok)" : r.error().message(), std::string("invalid parameters for `data.options`: ") + c.expected)
                << c.params;
            // A refused call must leave every stored option as it was.
            EXPECT_EQ(merge().options, stored) << c.params;
        }
    }
    // JSON has no way to write NaN or infinity, so the check is called directly.
    doc::MergeOptions nan;
    nan.rowSpacing = std::nan("");
    EXPECT_EQ(dm::validate(nan).error().text(), "spacing and insets must be finite numbers");
    // Back to a finite value, so that the infinite inset alone causes the second refusal.
    nan.rowSpacing = 0;
    nan.insets[3] = INFINITY;
    EXPECT_FALSE(dm::validate(nan));
}

// Offsets are bytes. A placeholder's text here is 8 bytes long, "<<name>>" or "<<link>>", so each
// insertion or removal moves what lies behind it by 8.
TEST_F(DataMerge, Placeholders) {
    open("Hello w\xC3\xB6rld");
    ok("data.source.select", inline_source());
    // The extra frame is added to a clone, which is then put in place, because the session's
    // document is constant.
    const doc::ItemId box = [&] {
        doc::Document d = document().clone();
        const doc::ItemId id = engine::testing::add_box(d);
        st().doc = std::make_shared<const doc::Document>(std::move(d));
        return id;
    }();

    // Text placeholders: at an offset; an earlier one shifts the first.
    const std::uint64_t later = place("name", 6);
    EXPECT_EQ(text(), "Hello <<name>>w\xC3\xB6rld");
    place("link", 0);
    EXPECT_EQ(text(), "<<link>>Hello <<name>>w\xC3\xB6rld");
    EXPECT_EQ(merge().placeholders.at(0).id, later);
    // It was put at 6; the 8 bytes inserted at 0 move it to 14, and its end to 22.
    EXPECT_EQ(text_anchor(0).start, 14u);
    EXPECT_EQ(text_anchor(0).end, 22u);
    // A qr field put into a story becomes a text placeholder: the place decides the role here, not
    // the field's kind.
    EXPECT_EQ(merge().placeholders.at(1).role, doc::PlaceholderRole::Text);
    // Inside the two-byte character: moved back to its start.
    place("name", 24);
    EXPECT_EQ(text(), "<<link>>Hello <<name>>w<<name>>\xC3\xB6rld");
    EXPECT_EQ(text_anchor(2).start, 23u);

    // Before a selection ("Hello"), which stays in the story.
    st().selection = {};
    // A backward selection: the anchor 13 lies behind the focus 8. The field must go in at the
    // lower end, not at the anchor.
    st().selection.text = doc::TextSel{story, 13, 8, frame, {}};
    ok("data.placeholder.add", {{"field", "name"}});
    EXPECT_EQ(text(), "<<link>><<name>>Hello <<name>>w<<name>>\xC3\xB6rld");
    EXPECT_EQ(text_anchor(0).start, 22u);
    EXPECT_EQ(text_anchor(3).start, 8u);
    // The selection moves with "Hello", past the field.
    ASSERT_TRUE(st().selection.text);
    // Both ends move by 8, from 13 to 21 and from 8 to 16, and the selection keeps its backward
    // direction.
    EXPECT_EQ(st().selection.text->anchor, 21u);
    EXPECT_EQ(st().selection.text->focus, 16u);
    // At a caret, the caret ends after the field, so that what is typed next follows it.
    st().selection.text = doc::TextSel{story, 0, 0, frame, {}};
    ok("data.placeholder.add", {{"field", "link"}});
    EXPECT_EQ(st().selection.text->focus, 8u);
    EXPECT_EQ(st().selection.text->anchor, 8u);
    ok("text.insert", {{"text", "X"}});
    EXPECT_TRUE(text().starts_with("<<link>>X<<link>>")) << text();
    // Two steps back, the typed letter and then the placeholder, so the text is again as it was
    // before the caret case.
    ok("edit.undo");
    ok("edit.undo");
    const std::string linked = text();

    // A hyperlink over the selection inserts nothing; an end inside a character moves back.
    st().selection.text = doc::TextSel{story, 16, 21, frame, {}};
    const std::uint64_t link = ok("data.placeholder.add", {{"field", "link"}, {"role", "hyperlink"}})["id"];
    // The text before the two-byte character is now 8 + 8 + 6 + 8 + 1 + 8 = 39 bytes long, so 40
    // lies inside it and both ends go back to 39. An empty range is accepted for a hyperlink.
    ok("data.placeholder.add", {{"field", "link"}, {"role", "hyperlink"}, {"story", story.value}, {"at", 40}, {"end", 40}});
    EXPECT_EQ(text(), linked);
    EXPECT_EQ(text_anchor(4).start, 16u);
    EXPECT_EQ(text_anchor(4).end, 21u);
    EXPECT_EQ(merge().placeholders.at(4).id, link);
    EXPECT_EQ(text_anchor(5).start, 39u);
    EXPECT_EQ(text_anchor(5).end, 39u);

    // Frames: an image field on the selected frame; a text field there needs a role.
    st().selection = {};
    st().selection.items = {box};
    // With a frame selected and no role given, an image field takes the image role, and the
    // frame's label shows the field.
    ok("data.placeholder.add", {{"field", "photo"}});
    EXPECT_EQ(merge().placeholders.back().role, doc::PlaceholderRole::Image);
    EXPECT_EQ(document().item(box)->label, "<<photo>>");
    struct Refusal {
        Value params;
        std::string expected;
    };
    // The box is still selected, so the cases that name no target apply to it.
    const Refusal refusals[] = {
        {{{"field", "name"}}, "say which role to use on this frame"},
        {{{"field", "name"}, {"role", "text"}, {"item", box.value}}, "text placeholders go in a story"},
        {{{"field", "photo"}, {"role", "image"}, {"story", story.value}}, "image and qr placeholders bind to a frame"},
        {{{"field", "photo"}, {"role", "picture"}}, "unknown role \"picture\""},
        {{{"field", "nobody"}}, "unknown field \"nobody\""},
        {{{"field", "photo"}, {"item", 9999}}, "no object with id 9999"},
        {{{"field", "name"}, {"story", 9999}}, "no story"},
        {{{"field", 3}}, "`field` must be a text"},
        {Value::object(), "missing `field`"},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(error("data.placeholder.add", r.params), "invalid parameters for `data.placeholder.add`: " + r.expected)
            << r.params.dump();
    st().selection = {};
    EXPECT_EQ(error("data.placeholder.add", {{"field", "photo"}, {"role", "qr"}}),
              "invalid parameters for `data.placeholder.add`: select text or a frame");
    // The frame is named outright, so no selection is needed. The answer holds the id alone, with
    // no warning beside it, and the label now shows the newer field.
    EXPECT_EQ(ok("data.placeholder.add", {{"field", "link"}, {"role", "qr"}, {"item", box.value}}).size(), 1u);
    EXPECT_EQ(document().item(box)->label, "<<link>>");

    // Removing: an unchanged text goes and the anchors behind move back; a changed one stays.
    const std::size_t count = merge().placeholders.size();
    EXPECT_EQ(error("data.placeholder.remove", {{"id", 9999}}), "invalid parameters for `data.placeholder.remove`: no placeholder");
    EXPECT_EQ(error("data.placeholder.remove", {{"id", 2.0}}),
              "invalid parameters for `data.placeholder.remove`: `id` must be a whole number, 0 or more");
    EXPECT_EQ(error("data.placeholder.remove", Value::object()), "invalid parameters for `data.placeholder.remove`: missing `id`");
    ok("data.placeholder.remove", {{"id", merge().placeholders.at(1).id}});  // "<<link>>" at 0
    EXPECT_EQ(text(), "<<name>>Hello <<name>>w<<name>>\xC3\xB6rld");
    EXPECT_EQ(merge().placeholders.size(), count - 1);
    // Taking out 8 bytes at 0 moves this one from 22 to 14. The list closes up as well, so the
    // placeholders formerly at index 3 and 4 are now at 2 and 3.
    EXPECT_EQ(text_anchor(0).start, 14u);
    EXPECT_EQ(text_anchor(2).start, 0u);
    EXPECT_EQ(text_anchor(3).start, 8u);  // the hyperlink moved too
    {
        doc::Document d = document().clone();
        // Changed on a clone because an edit command would bring the placeholders up to date and
        // drop this one before it could be removed.
        d.story_mut(story)->replace(3, 4, "o");  // "<<nome>>", no sync outside an edit
        st().doc = std::make_shared<const doc::Document>(std::move(d));
    }
    // Its text no longer matches the field, so the entry goes but the text is left alone.
    ok("data.placeholder.remove", {{"id", merge().placeholders.at(2).id}});
    EXPECT_EQ(text(), "<<nome>>Hello <<name>>w<<name>>\xC3\xB6rld");
    EXPECT_EQ(merge().placeholders.size(), count - 2);
    // Removing a placeholder bound to a frame leaves the frame's label as it is.
    ok("data.placeholder.remove", {{"id", merge().placeholders.back().id}});
    EXPECT_EQ(document().item(box)->label, "<<link>>");
}

// Works on a clone that is not put back into the session. A range moves when it starts at or
// behind the given offset; one that starts before it stays, even if it reaches past it.
TEST_F(DataMerge, ShiftMovesHyperlinksToo) {
    open("abcdef");
    doc::Document d = document().clone();
    d.hyperlinks.push_back(doc::Hyperlink{1, "h", {doc::HyperlinkSource::Text{story, 2, 4}}, {}});
    d.hyperlinks.push_back(doc::Hyperlink{2, "g", {doc::HyperlinkSource::Text{story, 1, 4}}, {}});
    d.dataMerge.mut().placeholders.push_back(
        doc::Placeholder{3, 1, "f", doc::PlaceholderRole::Hyperlink, {doc::PlaceholderAnchor::Text{story, 3, 5}}});
    // The link at 2–4 starts at the offset and moves to 7–9. The one at 1–4 starts before it and
    // stays. The placeholder at 3–5 moves to 8–10.
    dm::shift_after(d, story, 2, 5);
    EXPECT_EQ(std::get<doc::HyperlinkSource::Text>(d.hyperlinks[0].source.value), (doc::HyperlinkSource::Text{story, 7, 9}));
    EXPECT_EQ(std::get<doc::HyperlinkSource::Text>(d.hyperlinks[1].source.value), (doc::HyperlinkSource::Text{story, 1, 4}));
    // Back by 8: the placeholder goes from 8–10 to 0–2, while the first link's end goes from 9 to
    // 1.
    dm::shift_after(d, story, 0, -8);
    EXPECT_EQ(std::get<doc::PlaceholderAnchor::Text>(d.dataMerge->placeholders[0].anchor.value),
              (doc::PlaceholderAnchor::Text{story, 0, 2}));
    // From an end of 1, two such shifts give 1 + 2 × (2^63 − 1) = 2^64 − 1, the largest value. The
    // third has to stay there instead of wrapping round to a small offset.
    dm::shift_after(d, story, 0, INT64_MAX);
    dm::shift_after(d, story, 0, INT64_MAX);
    dm::shift_after(d, story, 0, INT64_MAX);
    EXPECT_EQ(std::get<doc::HyperlinkSource::Text>(d.hyperlinks[0].source.value).end, UINT64_MAX);
}

// A text placeholder lives as long as its own text can be found unchanged. Undo brings back the
// text and the placeholder together, so each case starts from the same state.
TEST_F(DataMerge, SyncAfterEveryEdit) {
    open("Dear , thanks");
    ok("data.source.select", inline_source());
    const std::uint64_t id = place("name", 5);
    ASSERT_EQ(text(), "Dear <<name>>, thanks");
    // With no placeholder left it gives the largest number, so a lost one shows as a failed
    // comparison and not as an exception.
    const auto anchor = [&] { return merge().placeholders.empty() ? std::uint64_t(-1) : text_anchor(0).start; };

    // Typing before it: kept, moved onto its text.
    ASSERT_TRUE(run("text.select", {{"story", story.value}, {"anchor", 0}, {"focus", 0}}));
    ASSERT_TRUE(run("text.insert", {{"text", "Oh "}}));
    EXPECT_EQ(anchor(), 8u);
    // A copy after it keeps it; undo goes back.
    ASSERT_TRUE(run("text.select", {{"story", story.value}, {"anchor", 24}, {"focus", 24}}));
    ASSERT_TRUE(run("text.insert", {{"text", " <<name>>"}}));
    EXPECT_EQ(anchor(), 8u);
    ASSERT_TRUE(run("edit.undo"));
    // A copy before it: it moves on with its own text; the copy is plain text.
    ASSERT_TRUE(run("text.select", {{"story", story.value}, {"anchor", 0}, {"focus", 0}}));
    ASSERT_TRUE(run("text.insert", {{"text", "<<name>>"}}));
    ASSERT_EQ(merge().placeholders.size(), 1u);
    // The copy stands where the search could meet it first, yet the anchor must go from 8 to 16
    // with the original text.
    EXPECT_EQ(anchor(), 16u);
    ASSERT_TRUE(run("edit.undo"));
    ASSERT_EQ(merge().placeholders.size(), 1u);
    EXPECT_EQ(merge().placeholders[0].id, id);
    // Editing its text drops it.
    ASSERT_TRUE(run("text.select", {{"story", story.value}, {"anchor", 10}, {"focus", 11}}));
    ASSERT_TRUE(run("text.insert", {{"text", "N"}}));
    EXPECT_TRUE(merge().placeholders.empty());
    ASSERT_TRUE(run("edit.undo"));

    // Deleting the frame of an image placeholder drops it.
    ok("data.placeholder.add", {{"field", "photo"}, {"item", frame.value}});
    ASSERT_EQ(merge().placeholders.size(), 2u);
    ASSERT_TRUE(run("edit.clear", {{"ids", {frame.value}}}));
    for (const doc::Placeholder& p : merge().placeholders) EXPECT_NE(p.role, doc::PlaceholderRole::Image);
    // The story's own frame goes here, so the test leaves open whether the text placeholder goes
    // with it; the image one must.
    EXPECT_LE(merge().placeholders.size(), 1u);
    EXPECT_EQ(error("data.placeholder.add", {{"field", "photo"}, {"item", frame.value}}),
              "invalid parameters for `data.placeholder.add`: no object with id " + std::to_string(frame.value));

    // Hyperlink anchors survive while they lie inside the story.
    doc::Document d = engine::testing::document();
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "abcd", doc::ParaFormat{});
    ASSERT_TRUE(made);
    const doc::StoryId s = made->second;
    d.dataMerge.mut().placeholders.push_back(
        doc::Placeholder{1, 1, "f", doc::PlaceholderRole::Hyperlink, {doc::PlaceholderAnchor::Text{s, 2, 4}}});
    d.dataMerge.mut().placeholders.push_back(
        doc::Placeholder{2, 1, "f", doc::PlaceholderRole::Qr, {doc::PlaceholderAnchor::Item{made->first}}});
    dm::sync_placeholders(d);
    EXPECT_EQ(d.dataMerge->placeholders.size(), 2u);
    // A cut inside its range shrinks it; the cut of all its text drops it.
    d.story_mut(s)->replace(3, 4, "");
    dm::sync_placeholders(d);
    ASSERT_EQ(d.dataMerge->placeholders.size(), 2u);
    EXPECT_EQ(std::get<doc::PlaceholderAnchor::Text>(d.dataMerge->placeholders[0].anchor.value),
              (doc::PlaceholderAnchor::Text{s, 2, 3}));
    d.story_mut(s)->replace(2, 3, "");
    dm::sync_placeholders(d);
    ASSERT_EQ(d.dataMerge->placeholders.size(), 1u);
    EXPECT_EQ(d.dataMerge->placeholders[0].id, 2u);
}

// A source keeps its full path in the session, and the saved file adds one relative to the
// document's folder. Opening looks for the file again and sets the source's status from what it
// finds.
TEST_F(DataMerge, PathsFollowSaveAndOpen) {
    open("Hello");
    fs::create_directories(dir / "a" / "data");
    const fs::path csv = write("a/data/people.csv", PEOPLE);
    ok("data.source.select", {{"path", csv.string()}});
    ok("file.save", {{"path", (dir / "a" / "doc.qdoc").string()}});
    EXPECT_FALSE(st().unsaved());
    EXPECT_EQ(merge().sources[0].relativePath, std::nullopt);  // only the written copy has it

    // Opened where it is: ok, modified after a change, missing once gone. A file open already is
    // not read again, so it is closed first.
    const auto reopen = [&](const fs::path& p) {
        if (const auto open = this->s.open_index(p)) ok("file.close", {{"index", *open}});
        ok("file.open", {{"path", p.string()}});
        EXPECT_FALSE(st().unsaved());
        return merge().sources.at(0);
    };
    doc::DataSource s = reopen(dir / "a" / "doc.qdoc");
    EXPECT_EQ(s.relativePath, "data/people.csv");
    EXPECT_EQ(s.status, doc::SourceStatus::Ok);
    // Saved into another folder: the relative path is written anew from there.
    fs::create_directories(dir / "c");
    ok("file.save", {{"path", (dir / "c" / "doc.qdoc").string()}});
    EXPECT_EQ(reopen(dir / "c" / "doc.qdoc").relativePath, "../a/data/people.csv");
    // The document in "a" was saved with the fingerprint of the first content, so the shorter file
    // no longer matches it.
    write("a/data/people.csv", "name\n");
    EXPECT_EQ(reopen(dir / "a" / "doc.qdoc").status, doc::SourceStatus::Modified);

    // The folder moved: the old path names nothing, the relative one finds the file.
    fs::rename(dir / "a", dir / "b");
    // The file found through the relative path becomes the source's path and its fingerprint is
    // taken anew. That is why the status is Ok although the content has changed since the document
    // was saved.
    s = reopen(dir / "b" / "doc.qdoc");
    EXPECT_EQ(s.path, (dir / "b" / "data" / "people.csv").string());
    EXPECT_EQ(s.relativePath, "data/people.csv");
    EXPECT_EQ(s.status, doc::SourceStatus::Ok);
    EXPECT_EQ(s.fingerprint, dm::parse::fingerprint_of(dir / "b" / "data" / "people.csv"));
    fs::remove(dir / "b" / "data" / "people.csv");
    // Neither the stored path nor the relative one leads to a file now.
    EXPECT_EQ(reopen(dir / "b" / "doc.qdoc").status, doc::SourceStatus::Missing);
}

// Noting a source's status changes the document but adds no undo step, so undo does not step
// through it.
TEST_F(DataMerge, StatusAfterAMergeIsNoEdit) {
    open("Hello");
    dm::remember_source_status(s, doc::SourceStatus::Missing);  // no source: nothing
    ok("data.source.select", inline_source());
    const std::uint64_t version = st().version;
    const std::size_t undo = st().history.undo.size();
    for (const doc::SourceStatus status : {doc::SourceStatus::Ok, doc::SourceStatus::Modified, doc::SourceStatus::Modified}) {
        dm::remember_source_status(s, status);
        EXPECT_EQ(merge().sources.at(0).status, status);
    }
    // Three calls but one change: the source is Ok already, the first Modified counts, and
    // repeating it does nothing.
    EXPECT_EQ(st().version, version + 1);
    EXPECT_EQ(st().history.undo.size(), undo);
    EXPECT_TRUE(st().unsaved());
}

}  // namespace datamerge_test
