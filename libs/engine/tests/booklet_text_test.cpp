// The booklet and text exports: their parameters, availability and the output convention.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/story.h"
#include "engine/session.h"
#include "fixture.h"
#include "format/base64.h"
#include "textimport/export.h"
#include "textimport/tagged.h"
#include "tool.h"

namespace booklet_text_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;
namespace fs = std::filesystem;
using engine::testing::tool;

// The process id in the directory name keeps test processes that run at the same time from
// overwriting each other's files. Within one process all callers share the directory, and creating
// it again when it exists is harmless.
fs::path scratch(const std::string& name) {
    static const fs::path dir = fs::temp_directory_path() / fmt::format("brivane-booklet-{}", ::getpid());
    fs::create_directories(dir);
    return dir / name;
}

// Binary mode keeps the bytes exactly as written, so the result can be compared with an in-memory
// string. A file that cannot be opened reads as an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(PrintBooklet, TypesSpacingAndOutput) {
    Session s;
    s.add_document(DocState::new_(document(6)));
    struct Case {
        const char* p;
        std::uint64_t sheets;
        // A sheet holds two pages side by side: 2 x 612 = 1224, and a space of 12 between them
        // gives 1236.
        const char* width;  // of a sheet, in points as pdfinfo prints it
    };
    // Six pages: saddle stitch pads to eight (four sheet sides), two-up takes three.
    const Case cases[] = {
        {"{}", 4, "1224"},
        {R"({"type": "saddleStitch"})", 4, "1224"},
        {R"({"type": "twoUp"})", 3, "1224"},
        {R"({"type": "twoUpConsecutive", "spaceBetween": 12})", 3, "1236"},
    };
    for (const Case& c : cases) {
        const fs::path path = scratch("booklet.pdf");
        json::Value p = params(c.p);
        p["path"] = path.string();
        auto r = s.execute("file.printBooklet", p);
        ASSERT_TRUE(r) << c.p << ": " << r.error().message();
        // Comparing the whole object makes an extra or missing key fail too. The size is read from
        // disk after the export, so `bytes` must match what was really written.
        EXPECT_EQ(*r, json::Value({{"bytes", fs::file_size(path)},
                                   {"path", path.string()},
                                   {"sheets", c.sheets},
                                   {"warnings", json::Value::array()}}))
            << c.p;
        EXPECT_TRUE(tool("qpdf --check '" + path.string() + "'").second) << c.p;
        const std::string info = tool("pdfinfo '" + path.string() + "'").first;
        // The run of spaces copies pdfinfo's column layout. The closing newline matters: without
        // it, an expected 4 would also match a count of 40.
        EXPECT_NE(info.find(fmt::format("Pages:           {}\n", c.sheets)), std::string::npos) << info;
        EXPECT_NE(info.find(fmt::format("Page size:       {} x 792 pts", c.width)), std::string::npos) << info;
    }

    // A kind or a spacing of another type is refused, naming it.
    for (const auto& [p, refusal] : {std::pair{R"({"type": 3})", "`type` must be one of saddleStitch, twoUpConsecutive"},
                                     std::pair{R"({"type": "twoUp", "spaceBetween": "12"})", "`spaceBetween` must be a number"}}) {
        auto r = s.execute("file.printBooklet", params(p));
        ASSERT_FALSE(r) << p;
        EXPECT_EQ(r.error().message(), std::string("invalid parameters for `file.printBooklet`: ") + refusal) << p;
    }

    EXPECT_EQ(s.execute("file.printBooklet", params(R"({"path": 5})")).error().message(),
              "invalid parameters for `file.printBooklet`: `path` must be a text");
    // Without a `path` the PDF comes back inside the result, under `base64`.
    auto inline_ = s.execute("file.printBooklet", params("{}"));
    ASSERT_TRUE(inline_) << inline_.error().message();
    const std::string base64 = (*inline_)["base64"];
    // `bytes` counts the decoded PDF, not the longer base64 text.
    EXPECT_EQ((*inline_)["bytes"], format::base64_decode(base64).size());
    EXPECT_TRUE(format::base64_decode(base64).size() > 4);
    EXPECT_EQ((*inline_)["sheets"], 4);
    EXPECT_EQ((*inline_)["warnings"], json::Value::array());
    // Four keys are the ones checked above, so `path` cannot be present as well.
    EXPECT_EQ(inline_->size(), 4u);

    EXPECT_EQ(s.execute("file.printBooklet", params(R"({"type": "perfectBound"})")).error().message(),
              "invalid parameters for `file.printBooklet`: unknown type `perfectBound` (saddleStitch, "
              "twoUpConsecutive)");
    // `scratch` creates only its own directory, not the name passed to it, so this parent folder
    // does not exist and the write has to fail.
    const fs::path folder = scratch("no-such-folder") / "b.pdf";
    const std::string unwritable =
        s.execute("file.printBooklet", json::Value({{"path", folder.string()}})).error().message();
    // Only the path prefix is compared; the reason after it is left open.
    EXPECT_TRUE(unwritable.starts_with(folder.string() + ": ")) << unwritable;
}

class ExportText : public ::testing::Test {
protected:
    Session s;
    doc::ItemId frame, box;
    doc::StoryId story;

    void SetUp() override {
        doc::Document d = document();
        // The accent, braces, line break and backslash need escaping or special handling in RTF,
        // so the formats cannot come out identical by accident.
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id,
                                     "Caf\u00e9 {au} lait\nsecond \\ line", doc::ParaFormat{});
        ASSERT_TRUE(made);
        frame = made->first;
        story = made->second;
        box = add_box(d);
        // The document is moved into the session here, so tests must reach it through `st()` and
        // `text()`; the ids saved above stay the way to find its items.
        s.add_document(DocState::new_(std::move(d)));
    }
    DocState& st() { return *s.active_state(); }
    const doc::Story& text() { return *st().doc->story(story); }
    // Success maps to "(ok)", so allowed and refused calls can be checked with the same string
    // comparison.
    std::string error(const json::Value& p) {
        auto r = s.execute("file.exportText", p);
        return r ? "(ok)" : r.error().message();
    }
};

TEST_F(ExportText, Availability) {
    const std::string unavailable =
        "command `file.exportText` is not available right now: edit text or select a text frame";
    EXPECT_EQ(error(params("{}")), unavailable);
    // Start and end are both 1: a bare caret with no characters selected is enough.
    st().selection.text = doc::TextSel{story, 1, 1, frame, std::nullopt};
    EXPECT_EQ(error(params("{}")), "(ok)");
    // The text selection is still set, yet the command is refused: selected items take precedence,
    // and the first one decides. With the box in front, the frame behind it does not help.
    st().selection.items = {box, frame};
    EXPECT_EQ(error(params("{}")), unavailable);
    st().selection.items = {frame, box};
    EXPECT_EQ(error(params("{}")), "(ok)");
    // Available by the selection, then the parameters name something else.
    EXPECT_EQ(error(json::Value({{"frame", box.value}})),
              "invalid parameters for `file.exportText`: edit text or select a text frame");
    EXPECT_EQ(error(params(R"({"story": 999})")), "invalid parameters for `file.exportText`: no story 999");
}

TEST_F(ExportText, FormatsAndOutput) {
    st().selection.items = {frame};
    // The expected strings come from the exporters themselves, so this test covers which format is
    // chosen and how it is delivered, not the details of each format.
    const std::string plain = textimport::export_::plain_text(text());
    const std::string rtf = textimport::export_::rtf(*st().doc, text());
    const std::string tagged = textimport::tagged::tagged_text(*st().doc, text());
    ASSERT_TRUE(rtf.starts_with("{\\rtf"));
    // If two formats gave equal text, a wrong choice between them would go unnoticed below.
    ASSERT_NE(plain, tagged);
    struct Case {
        const char* file;  // null: no path
        const char* format;  // null: none
        const std::string* expected;
    };
    // An explicit format beats the extension, so `d.rtf` with `text` is plain. Otherwise the
    // extension decides, ignoring case, as in `b.RTF`; `.md` or no path at all falls back to
    // plain.
    const Case cases[] = {
        {"a.txt", nullptr, &plain}, {"b.RTF", nullptr, &rtf},     {"c.md", nullptr, &plain},
        {"d.rtf", "text", &plain},  {"e.txt", "rtf", &rtf},       {"f.txt", "tagged", &tagged},
        {nullptr, nullptr, &plain}, {nullptr, "tagged", &tagged}, {"g.Rtf", "txt", &plain},
    };
    for (const Case& c : cases) {
        json::Value p = json::Value::object();
        if (c.format) p["format"] = c.format;
        const fs::path path = c.file ? scratch(c.file) : fs::path();
        if (c.file) p["path"] = path.string();
        auto r = s.execute("file.exportText", p);
        ASSERT_TRUE(r) << p.dump() << ": " << r.error().message();
        json::Value expected = {{"bytes", c.expected->size()}};
        if (c.file) {
            expected["path"] = path.string();
            EXPECT_EQ(slurp(path), *c.expected) << p.dump();
        } else {
            // Inline text is returned as it is, not in base64 as the booklet is.
            expected["text"] = *c.expected;
        }
        EXPECT_EQ(*r, expected) << p.dump();
    }
    // Unlike extensions, format names are case-sensitive, so `RTF` is refused. An empty name is an
    // error too, not the same as leaving the format out.
    for (const char* format : {"html", "RTF", ""})
        EXPECT_EQ(error(json::Value({{"format", format}})),
                  fmt::format("invalid parameters for `file.exportText`: unknown format `{}` (txt, rtf, tagged)", format));
}

}  // namespace booklet_text_test
