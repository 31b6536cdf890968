// Said texts: the English text stays exactly as it was, and beside it the template, the values
// and how the interface shows each value (data as stored, a decimal number in its own form, a
// system's message translated).

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "color/swatch.h"
#include "doc/settings.h"
#include "engine/cmd/preflight.h"
#include "engine/error.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "fixture.h"
#include "format/package.h"

namespace said_test {

using namespace brivane;
using namespace brivane::engine;
using Form = Said::Form;
using Forms = std::vector<Form>;
namespace fs = std::filesystem;

// In the table an empty `forms` means that the values are plain data: in the first case the number
// 9 and the text "Booklet" are both data, so nothing is listed. As soon as one value has another
// form, the list names a form for each value in order, data included, as in the second case, where
// 3 is data and 4.5 a decimal.
TEST(Said, ValuesKeepTheirEnglishTextAndTheirForm) {
    const struct {
        const char* what;
        Said said;
        const char* text;
        std::vector<std::string> args;
        Forms forms;
    } cases[] = {
        {"data only", said("no page {} in `{}`", 9, "Booklet"), "no page 9 in `Booklet`", {"9", "Booklet"}, {}},
        {"a floating-point value is a decimal in its shortest form",
         said("{} rows of {} columns", 3, 4.5),
         "3 rows of 4.5 columns",
         {"3", "4.5"},
         {Form::Data, Form::Decimal}},
        {"a decimal with its digits",
         said("the page is {} × {} mm", decimal(210.0, 1), decimal(297.04, 1)),
         "the page is 210.0 × 297.0 mm",
         {"210.0", "297.0"},
         {Form::Decimal, Form::Decimal}},
        {"a decimal rounded to a whole number",
         said("{}: effective {} ppi (< {})", "photo.png", decimal(119.6, 0), decimal(150, 0)),
         "photo.png: effective 120 ppi (< 150)",
         {"photo.png", "120", "150"},
         {Form::Data, Form::Decimal, Form::Decimal}},
        {"a system's message",
         said("lp: {}", SystemText{"Permission denied"}),
         "lp: Permission denied",
         {"Permission denied"},
         {Form::Text}},
        {"a failed file operation",
         file_failure("/a/b.ase", ENOENT),
         "/a/b.ase: No such file or directory",
         {"/a/b.ase", "No such file or directory"},
         {Form::Data, Form::Text}},
        {"a failed file operation told by its error code",
         file_failure("/a", std::error_code(EACCES, std::generic_category())),
         "/a: Permission denied",
         {"/a", "Permission denied"},
         {Form::Data, Form::Text}},
    };
    // The values are compared as the texts they were stored as, so rounding has to happen when the
    // value is made, not when it is shown: `decimal(297.04, 1)` is kept as "297.0" and
    // `decimal(119.6, 0)` as "120". The number of digits asked for is kept too, so 210.0 does not
    // shrink to "210".
    for (const auto& c : cases) {
        EXPECT_EQ(c.said.text(), c.text) << c.what;
        EXPECT_EQ(c.said.args, c.args) << c.what;
        EXPECT_EQ(c.said.forms, c.forms) << c.what;
    }
    // Path and system message are both values, which leaves a template without words of its own.
    // The message can then be translated by itself while the path stays as it is.
    EXPECT_EQ(file_failure("/a", ENOENT).key, "{}: {}");
}

// An error keeps the forms of its reason, its message unchanged.
TEST(Said, ErrorsKeepTheFormsOfTheirReason) {
    // 209.96 with one digit rounds up to 210.0, and that text has to reach both the message and
    // the reason.
    const EngineError e = EngineError::bad_params("t.x", said("the page is {} mm wide", decimal(209.96, 1)));
    EXPECT_EQ(e.message(), "invalid parameters for `t.x`: the page is 210.0 mm wide");
    // The key starts with a capital although the reason was written with a small "the": it can
    // stand alone as a sentence, without the "invalid parameters" opening. The message above still
    // has the small letter, so the capital must not leak into it.
    EXPECT_EQ(e.reason().key, "The page is {} mm wide");
    EXPECT_EQ(e.reason().forms, Forms{Form::Decimal});
    // This kind of error puts nothing before its reason, so the message is exactly the filled
    // template, and both forms survive the wrapping.
    const EngineError io = EngineError::doc(file_failure("/x/y.qdrl", EISDIR));
    EXPECT_EQ(io.message(), "/x/y.qdrl: Is a directory");
    EXPECT_EQ(io.reason().forms, (Forms{Form::Data, Form::Text}));
}

// The JSON form leaves `forms` out when the values are all data or there are none, and otherwise
// lists one name a value. Reading it back must give an equal said text, so a change to the writer
// needs the same change in the reader.
TEST(Said, AsResultsCarryThem) {
    const struct {
        const char* what;
        Said said;
        const char* json;
    } cases[] = {
        {"plain values: no forms", said("Missing link: {}", "a.png"), R"({"args":["a.png"],"key":"Missing link: {}"})"},
        {"no values", said("Empty text frame"), R"({"args":[],"key":"Empty text frame"})"},
        {"forms listed one a value", said("{} at {} ppi: {}", "a.png", 72.5, SystemText{"File exists"}),
         R"({"args":["a.png","72.5","File exists"],"forms":["data","decimal","text"],"key":"{} at {} ppi: {}"})"},
    };
    // Both sides are compared as parsed JSON, so the order of the keys in the expected text does
    // not matter.
    for (const auto& c : cases) {
        const json::Value v = said_value(c.said);
        EXPECT_EQ(v, json::Value::parse(c.json)) << c.what;
        const auto back = said_of(v);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(*back, c.said) << c.what;
        // Forms are compared on their own as well, so a lost form shows here whether or not `==`
        // on the whole text takes forms into account.
        EXPECT_EQ(back->forms, c.said.forms) << c.what;
    }
    // What is not a said text is refused, not half read.
    for (const char* bad : {R"({"key":"a {}"})", R"({"args":["1"]})", R"({"key":"a {}","args":[1]})", R"("text")",
                            R"({"key":5,"args":[]})"})
        EXPECT_FALSE(said_of(json::Value::parse(bad))) << bad;
    // An unknown form is data; forms that are all data are none.
    const auto odd = said_of(json::Value::parse(R"({"key":"{} {}","args":["a","b"],"forms":["money","data"]})"));
    // "money" falls back to data, which makes the list data and data, and such a list is dropped.
    // The result has the same empty `forms` as a text made from plain values, so there is one way
    // to say "all data" and not two.
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->forms.empty());
}

// The file layer's failures keep their exact text and give their path and the system's message.
TEST(Said, FileFailuresOfTheFormatLayer) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder. The folder itself serves as the second case below, a path that exists but is no
    // regular file.
    const fs::path dir = fs::temp_directory_path() / fmt::format("said_test_{}", ::getpid());
    fs::create_directories(dir);
    // Nothing creates this file: both the direct read and the `swatch.load` command further down
    // depend on its absence.
    const std::string missing = (dir / "gone.qdrl").string();
    const struct {
        const char* what;
        std::string path;
        std::string text;
        std::vector<std::string> args;
        Forms forms;
    } cases[] = {
        {"a missing file",
         missing,
         missing + ": No such file or directory",
         {missing, "No such file or directory"},
         {Form::Data, Form::Text}},
        {"a folder",
         dir.string(),
         dir.string() + ": not a regular file",
         {dir.string(), "not a regular file"},
         {Form::Data, Form::Text}},
    };
    // `said_from` has to give back the text the error already had, now split into path and
    // message. "not a regular file" is marked as text just like the system's own "No such file or
    // directory", so both are open to translation.
    for (const auto& c : cases) {
        const auto read = format::read_file(c.path);
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error().message(), c.text) << c.what;
        const Said s = said_from(read.error());
        EXPECT_EQ(s.text(), c.text) << c.what;
        EXPECT_EQ(s.args, c.args) << c.what;
        EXPECT_EQ(s.forms, c.forms) << c.what;
    }
    // Any other error is its text alone.
    const Said other = said_from(format::FormatError::not_document("no `mimetype`"));
    // The detail about `mimetype` stays inside the text and is not split off as a value, hence the
    // empty `args`.
    EXPECT_EQ(other.text(), "not a Brivane document: no `mimetype`");
    EXPECT_TRUE(other.args.empty());
    // Through a command: the swatch file that is not there.
    Session s;
    s.add_document(DocState::new_(engine::testing::document()));
    // The failure crosses two layers here: the file layer's error becomes the reason of a
    // bad-parameter error. The message gains the command's opening, while the reason keeps path
    // and system message as separate values.
    const auto r = s.execute("swatch.load", {{"path", missing}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid parameters for `swatch.load`: " + missing + ": No such file or directory");
    EXPECT_EQ(r.error().reason().args, (std::vector<std::string>{missing, "No such file or directory"}));
    fs::remove_all(dir);
}

// Each finding keeps its English message and gains its template and values.
TEST(Said, PreflightFindingsCarryTheirTemplates) {
    doc::Document d = engine::testing::document();
    // This swatch must be the only thing to report, as exactly one finding is expected; a change
    // to the shared test document that brings in a finding of its own would break the count. The
    // accented name checks that text outside ASCII comes through unchanged.
    d.swatches.push_back(color::Swatch{"Rouge écran", color::SwatchValue::Color{color::Color::rgb(1, 0, 0)}});
    Session s;
    s.add_document(DocState::new_(std::move(d)));
    const auto found = cmd::preflight::check(s, 150);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].message, "RGB swatch in a print document: Rouge écran");
    // The expected value is built from template and values directly, with no forms, since a swatch
    // name is data.
    EXPECT_EQ(found[0].reason, Said("RGB swatch in a print document: {}", {"Rouge écran"}));
    // Message and filled template must agree, so that a reader of either one is told the same
    // thing.
    for (const auto& issue : found) EXPECT_EQ(issue.reason.text(), issue.message);
    // In the JSON value the template and its values sit beside `message` at the same level, not in
    // an object of their own.
    const json::Value v = found[0].to_value();
    EXPECT_EQ(v["key"], "RGB swatch in a print document: {}");
    EXPECT_EQ(v["args"], json::Value::array({"Rouge écran"}));
    EXPECT_EQ(v["message"], "RGB swatch in a print document: Rouge écran");
}

}  // namespace said_test
