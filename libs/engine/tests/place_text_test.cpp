// Placing text files (file.place) and autoflow, on small documents with the compiled-in fonts.

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "compose/story.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/place_text.h"
#include "engine/session.h"
#include "format/base64.h"
#include "format/package.h"
#include "fixture.h"
#include "format/base64.h"
#include "images/png_out.h"
#include "../../textimport/tests/package_fixtures.h"

namespace place_text_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;
namespace place_text = engine::cmd::place_text;
namespace fs = std::filesystem;

std::uint64_t pages(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& spread : d.spreads) n += spread->pages.size();
    return n;
}

// About `words` words of running text in paragraphs of 60 words.
std::string words(std::size_t count) {
    static const char* const LIST[] = {"lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit"};
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += LIST[i % 8];
        out += (i % 60 == 59) ? "\n" : " ";
    }
    return out;
}

textimport::ImportedStyle style(std::string name, std::optional<std::string> based_on = std::nullopt) {
    return {std::move(name), std::move(based_on), {}, {}};
}

// An import of `text` whose paragraphs all take `para_style`.
textimport::Imported imported(const std::string& text, const std::string& para_style = "[Basic Paragraph]") {
    textimport::Imported out = textimport::plain(text);
    out.story.format_paras(0, out.story.text.size(), [&](doc::ParaFormat& p) { p.style = para_style; });
    return out;
}

const doc::ParagraphStyle* para_style(const doc::Document& d, const std::string& name) {
    for (const auto& s : d.styles->paragraph)
        if (s.name == name) return &s;
    return nullptr;
}

struct Place : ::testing::Test {
    Session s;
    void open(doc::Document d) { s.add_document(DocState::new_(std::move(d))); }
    const doc::Document& doc() { return *s.active_state()->doc; }
    EngineResult<json::Value> place(textimport::Imported in, const char* p = "{}") {
        return place_text::place_imported(s, params(p), std::move(in));
    }
    std::string error(textimport::Imported in, const char* p) {
        auto r = place(std::move(in), p);
        return r ? "(ok)" : r.error().message();
    }
    const doc::Story& story_of(const json::Value& result) {
        return *doc().story(doc::StoryId{result["story"].get<std::uint64_t>()});
    }
};

TEST(Autoflow, PagesToAdd) {
    struct Case {
        std::size_t length, frames, overset, placed_end;
        std::uint64_t allowed, expected;
    } cases[] = {
        {10000, 1, 4000, 4000, 2000, 2},  // 6,000 more bytes at 4,000 a frame
        {10000, 2, 4000, 4000, 2000, 3},  // 2,000 a frame
        {10000, 1, 4000, 4000, 1, 1},     // cut to what is still allowed
        {10000, 1, 9999, 9999, 2000, 1},
        {10000, 1, 10000, 10000, 2000, 1},  // nothing left by the estimate: still one page
        {10000, 3, 0, 0, 2000, 1},          // the frames received nothing: one page, not 10,000
        {10000, 5, 2, 2, 2000, 2000},       // at least one byte a frame
    };
    for (const Case& c : cases)
        EXPECT_EQ(place_text::pages_to_add(c.length, c.frames, c.overset, c.placed_end, c.allowed), c.expected)
            << c.length << " " << c.frames << " " << c.overset;
}

TEST_F(Place, NewFrameOnPageWithMarginBox) {
    struct Case {
        const char* params;
        std::uint64_t page;
        const char* said = nullptr;  // the one warning, when the page was not the one asked for
    } cases[] = {{"{}", 0},
                 {R"({"page": 0})", 0},
                 {R"({"page": 1})", 0},
                 {R"({"page": 2})", 1},
                 {R"({"page": 3})", 2},
                 {R"({"page": 99})", 2, "`page` 99 taken as 3 (from 1 to 3)"},
                 {R"({"autoflow": true})", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        s = Session();
        open(document(3));
        auto r = place(imported("Hello\nworld"), c.params);
        ASSERT_TRUE(r) << r.error().message();
        const doc::Story& story = story_of(*r);
        EXPECT_EQ(story.text, "Hello\nworld");
        ASSERT_EQ(story.frames.size(), 1u);
        EXPECT_EQ(doc().page_of_item(story.frames[0]), c.page);
        EXPECT_EQ(s.active_state()->selection.items, std::vector{story.frames[0]});
        EXPECT_FALSE((*r)["overset"].get<bool>());
        EXPECT_EQ((*r)["pagesAdded"], 0);
        EXPECT_EQ((*r)["warnings"], c.said ? json::Value::array({c.said}) : json::Value::array());
        const geom::Rect b = doc().item(story.frames[0])->bounds();
        EXPECT_NEAR(b.y0, 36, 1e-9);
        EXPECT_NEAR(b.y1, 792 - 36, 1e-9);
        EXPECT_NEAR(b.x1 - b.x0, 612 - 72, 1e-9);
    }
}

TEST_F(Place, TargetPrecedence) {
    doc::Document d = document(2);
    const doc::ItemId graphic = add_box(d);
    const doc::ItemId empty = add_box(d, 0, {300, 300, 400, 400});
    const doc::ItemId other = add_box(d, 1);
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "one two three",
                                 doc::ParaFormat::default_());
    ASSERT_TRUE(made);
    const auto [frame, story] = *made;
    d.item_mut(graphic)->content = doc::Content(doc::Graphic{});
    open(std::move(d));

    // A selected graphic frame is passed over for the empty frame after it; `rect` is ignored.
    s.active_state()->selection.items = {graphic, empty};
    auto r = place(imported("Into empty"), R"({"rect": [0, 0, 10, 10]})");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(doc().item(empty)->content.text()->story, doc::StoryId{(*r)["story"].get<std::uint64_t>()});
    EXPECT_EQ(story_of(*r).text, "Into empty");

    // A text selection on the spread in view wins over `frame`, `page` and `rect`; the caret ends
    // after the text.
    s.active_state()->selection = {};
    s.active_state()->selection.text = doc::TextSel{story, 4, 7, frame, {}};
    r = place(imported("2"), R"({"frame": 1, "page": 1, "rect": [0, 0, 10, 10]})");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(doc().story(story)->text, "one 2 three");
    EXPECT_EQ(s.active_state()->selection.text->anchor, 5u);
    EXPECT_EQ(s.active_state()->selection.text->focus, 5u);

    // A selection in a table cell is ignored: `frame` takes the text, replacing its story's text,
    // and a graphic frame named by `frame` becomes a text frame.
    s.active_state()->selection.text = doc::TextSel{story, 0, 0, frame, doc::CellAddr{1, 0, 0}};
    r = place(imported("Replaced"), fmt::format(R"({{"frame": {}}})", frame.value).c_str());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(doc().story(story)->text, "Replaced");
    EXPECT_EQ(s.active_state()->selection.items, std::vector{frame});
    r = place(imported("Was a picture"), fmt::format(R"({{"frame": {}}})", other.value).c_str());
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(doc().item(other)->content.text());
    EXPECT_EQ(story_of(*r).text, "Was a picture");
    EXPECT_TRUE(doc().check()) << doc().check().error().message();

    const DocPtr before = s.active_state()->doc;
    EXPECT_EQ(error(imported("x"), R"({"frame": 9999})"), "invalid parameters for `file.place`: no such frame");
    EXPECT_EQ(s.active_state()->doc, before);
}

// A frame selected, or holding the caret, on another spread than the page in view is passed over:
// the text goes onto the page in view and the answer names it. A selected frame holding text is
// never replaced: the text goes in a new frame, and the answer says the frame was kept. The
// selected text at a caret is replaced, as typing over it would.
TEST_F(Place, TargetOffTheSpreadInView) {
    struct Case {
        const char* what;
        bool caret;
        const char* params;
        bool replaces;
        const char* page;
    };
    const Case cases[] = {
        {"selected frame, page 2 in view", false, R"({"page": 2})", false, "2"},
        {"caret, page 3 in view", true, R"({"page": 3})", false, "3"},
        {"selected frame, its own page in view", false, R"({"page": 1})", false, "1"},
        {"caret, its own page in view", true, R"({"page": 1})", true, "1"},
        {"a script names no page", false, "{}", false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s = Session();
        doc::Document d = document(3);
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "Title",
                                     doc::ParaFormat::default_());
        ASSERT_TRUE(made);
        const auto [frame, story] = *made;
        open(std::move(d));
        if (c.caret) s.active_state()->selection.text = doc::TextSel{story, 0, 5, frame, {}};
        else s.active_state()->selection.items = {frame};
        auto r = place(imported("Report"), c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(doc().story(story)->text, c.replaces ? "Report" : "Title");
        EXPECT_EQ((*r)["page"], c.page);
        const doc::Story& placed = story_of(*r);
        EXPECT_NE(placed.text.find("Report"), std::string::npos);
        ASSERT_FALSE(placed.frames.empty());
        EXPECT_EQ(doc().page_name(*doc().page_of_item(placed.frames[0])), c.page);
        const bool kept_in_view = !c.caret && std::string_view(c.page) == "1";
        EXPECT_EQ((*r)["warnings"].dump().find("the selected frame holds text") != std::string::npos, kept_in_view);
    }
}

// The spread in view named as a spread (a parent shown for editing): a frame selected or holding
// the caret elsewhere is passed over and the text goes in a new frame on that spread, inside its
// first page's margins; a selected empty frame on the spread named takes it.
TEST_F(Place, ASpreadInViewPassesOverFramesElsewhere) {
    struct Case {
        const char* what;
        bool caret;
        const char* params;
        bool into_frame;
    };
    const Case cases[] = {
        {"selected empty frame, a parent in view", false, R"({"spread": {"kind": "parent", "index": 0}})", false},
        {"caret, a parent in view", true, R"({"spread": {"kind": "parent", "index": 0}})", false},
        {"selected empty frame, its own spread in view", false, R"({"spread": 0})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s = Session();
        doc::Document d = document(2);
        if (d.parents.empty()) {
            ASSERT_TRUE(d.add_parent("A", "Parent", 1, 12, doc::Margins{36, 36, 36, 36}));
        }
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, "",
                                     doc::ParaFormat::default_());
        ASSERT_TRUE(made);
        const auto [frame, story] = *made;
        open(std::move(d));
        if (c.caret) s.active_state()->selection.text = doc::TextSel{story, 0, 0, frame, {}};
        else s.active_state()->selection.items = {frame};
        auto r = place(imported("Running head"), c.params);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(doc().story(story)->text, c.into_frame ? "Running head" : "");
        const doc::Story& placed = story_of(*r);
        ASSERT_FALSE(placed.frames.empty());
        const auto where = doc().find(placed.frames[0]);
        ASSERT_TRUE(where);
        EXPECT_EQ(where->spread.kind, c.into_frame ? doc::SpreadRef::Kind::Doc : doc::SpreadRef::Kind::Parent);
        if (!c.into_frame) {
            const doc::Page& first = doc().parents[0]->pages.front();
            EXPECT_EQ(doc().item(placed.frames[0])->bounds(), first.margin_rect());
            EXPECT_FALSE((*r).contains("page")) << "a parent has no page number";
        }
        EXPECT_TRUE(doc().check()) << doc().check().error().message();
    }
}

TEST_F(Place, StyleConflictsAndMaps) {
    doc::Document d = document(1);
    for (const char* name : {"Body", "Body_wrd_1", "Quote"}) {
        doc::ParagraphStyle style;
        style.name = name;
        style.basedOn = "[Basic Paragraph]";
        d.styles_mut().paragraph.push_back(std::move(style));
    }
    open(std::move(d));
    const std::size_t styles_before = doc().styles->paragraph.size();

    // autoRename: the third name that is free.
    auto in = imported("a\nb", "Body");
    in.para_styles = {style("Body")};
    auto r = place(in, R"({"styleConflicts": "autoRename"})");
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(para_style(doc(), "Body_wrd_2"));
    EXPECT_EQ(para_style(doc(), "Body_wrd_2")->basedOn, "[Basic Paragraph]");
    for (const auto& p : story_of(*r).paras) EXPECT_EQ(p.style, "Body_wrd_2");

    // A mapped style is not created, also under "redefine", and its paragraphs take the target;
    // an unmapped one that the document has is redefined.
    in = imported("c", "Fancy");
    in.para_styles = {style("Fancy"), style("Quote", "")};
    in.para_styles[1].para.spaceBefore = 7.0;
    r = place(in, R"({"styleConflicts": "redefine", "styleMap": {"Fancy": "Quote", "Skip": 5}})");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_FALSE(para_style(doc(), "Fancy"));
    EXPECT_EQ(story_of(*r).paras[0].style, "Quote");
    EXPECT_EQ(para_style(doc(), "Quote")->para.spaceBefore, 7.0);
    EXPECT_EQ(para_style(doc(), "Quote")->basedOn, "[Basic Paragraph]");  // kept
    EXPECT_EQ(doc().styles->paragraph.size(), styles_before + 1);

    // removeStyles with a map of the default style.
    in = imported("d\ne\nf", "Fancy");
    in.para_styles = {style("Fancy")};
    r = place(in, R"({"removeStyles": true, "styleMap": {"[Basic Paragraph]": "Quote"}})");
    ASSERT_TRUE(r) << r.error().message();
    for (const auto& p : story_of(*r).paras) EXPECT_EQ(p.style, "Quote");
    EXPECT_FALSE(para_style(doc(), "Fancy"));

    // useExisting (also for a number), and a new style without basedOn.
    in = imported("g", "Body");
    in.para_styles = {style("Body"), style("Fresh")};
    in.para_styles[0].para.spaceBefore = 99.0;
    in.char_styles = {style("Strong")};
    r = place(in, R"({"styleConflicts": 3})");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_FALSE(para_style(doc(), "Body")->para.spaceBefore);
    EXPECT_EQ(para_style(doc(), "Fresh")->basedOn, "[Basic Paragraph]");
    ASSERT_FALSE(doc().styles->character.empty());
    EXPECT_EQ(doc().styles->character.back().name, "Strong");
    EXPECT_FALSE(doc().styles->character.back().basedOn);

    const DocPtr before = s.active_state()->doc;
    EXPECT_EQ(error(imported("x"), R"({"styleConflicts": "AutoRename"})"),
              "invalid parameters for `file.place`: unknown styleConflicts `AutoRename` (useExisting, redefine, "
              "autoRename)");
    EXPECT_EQ(s.active_state()->doc, before);
}

TEST_F(Place, NoDocumentNoPage) { EXPECT_EQ(error(imported("x"), "{}"), "no active document"); }

// ---- autoflow

// A document of `page_count` pages with one text frame of `text` in the margins of page `on`.
std::pair<doc::Document, doc::StoryId> flow_doc(std::uint64_t page_count, std::uint64_t on, const std::string& text,
                                                geom::Rect rect = {36, 36, 576, 756}) {
    doc::Document d = document(page_count);
    auto made = d.add_text_frame(doc::SpreadRef::doc(on), rect, d.layers.front().id, "", doc::ParaFormat::default_());
    EXPECT_TRUE(made);
    EXPECT_TRUE(d.set_story_text(made->second, text));
    return {std::move(d), made->second};
}

TEST(Autoflow, FitsAndLimit) {
    auto [d, story] = flow_doc(1, 0, "short");
    auto added = place_text::autoflow(d, story, 10);
    ASSERT_TRUE(added);
    EXPECT_EQ(*added, 0u);
    EXPECT_EQ(pages(d), 1u);

    auto [e, long_story] = flow_doc(1, 0, words(3000));
    added = place_text::autoflow(e, long_story, 0);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message(), "invalid parameters for `file.place`: autoflow stopped after 0 pages");
    added = place_text::autoflow(e, long_story, 1);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message(), "invalid parameters for `file.place`: autoflow stopped after 1 pages");
}

TEST(Autoflow, AfterTheLastFramesPage) {
    auto [d, story] = flow_doc(10, 2, words(3000));
    const doc::PageId fourth = d.spreads[3]->pages[0].id;
    auto added = place_text::autoflow(d, story, 2000);
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_GE(*added, 2u);
    EXPECT_EQ(pages(d), 10 + *added);
    const doc::Story& s = *d.story(story);
    ASSERT_EQ(s.frames.size(), 1 + *added);
    for (std::size_t i = 0; i < s.frames.size(); ++i) EXPECT_EQ(d.page_of_item(s.frames[i]), 2 + i);
    // The old fourth page now follows the new ones.
    EXPECT_EQ(d.spreads[3 + *added]->pages[0].id, fourth);
    EXPECT_FALSE(place_text::fit(d, story).overset);
    EXPECT_TRUE(d.check());
}

TEST(Autoflow, TinyFirstFrameLeavesNoEmptyPages) {
    // The first frame is too small for a line: the first pass adds one page, not thousands.
    auto [d, story] = flow_doc(1, 0, words(800), {36, 36, 40, 40});
    auto added = place_text::autoflow(d, story, 2000);
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(pages(d), 1 + *added);
    EXPECT_LE(*added, 4u);
    // Every page it added holds text.
    const doc::Story& s = *d.story(story);
    auto fill = compose::compose_story(d, story);
    ASSERT_EQ(fill.frames.size(), s.frames.size());
    for (std::size_t i = 1; i < fill.frames.size(); ++i) EXPECT_LT(fill.frames[i].start, fill.frames[i].end) << i;
}

TEST(Autoflow, TrailingEmptyPagesGo) {
    // Most of the text in one short paragraph that fills the first frame, then a little more: the
    // estimate from the first frame overshoots, and the pages left empty are taken away.
    auto [d, story] = flow_doc(1, 0, words(700) + "\nend", {36, 36, 576, 100});
    auto added = place_text::autoflow(d, story, 2000);
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(pages(d), 1 + *added);
    auto fill = compose::compose_story(d, story);
    EXPECT_FALSE(fill.overset);
    EXPECT_LT(fill.frames.back().start, fill.frames.back().end);
    EXPECT_TRUE(d.check());
}

TEST(Autoflow, StopsWhenNoTextMoves) {
    // The second paragraph is taller than any page: frames like the last take none of it.
    auto [d, story] = flow_doc(1, 0, "first\nsecond");
    doc::Story* s = d.story_mut(story);
    s->paras.mut(1).chars.mut().size = 2000.0;
    auto added = place_text::autoflow(d, story, 2000);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message(), "invalid parameters for `file.place`: autoflow stopped after 1 pages");
    EXPECT_EQ(pages(d), 1u);  // the page that took nothing went again
}

// ---- file.place

struct FilePlace : Place {
    fs::path dir;
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / "engine_file_place";
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    std::string run_error(const json::Value& p) {
        auto r = s.execute("file.place", p);
        return r ? "(ok)" : r.error().message();
    }
};

TEST_F(FilePlace, TextFileWithAutoflowIsOneUndoStep) {
    open(document(1));
    const std::string path = write("long.txt", words(3000));
    auto r = s.execute("file.place", json::Value{{"path", path}, {"autoflow", true}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_FALSE((*r)["overset"].get<bool>());
    EXPECT_GE((*r)["pagesAdded"].get<std::uint64_t>(), 2u);
    EXPECT_EQ(pages(doc()), 1 + (*r)["pagesAdded"].get<std::uint64_t>());
    EXPECT_EQ(s.log.back().first, "file.place");
    ASSERT_TRUE(s.execute("edit.undo", params("{}")));
    EXPECT_EQ(pages(doc()), 1u);
}

TEST_F(FilePlace, SourcesAndRefusals) {
    open(document(1));
    // No file: the interface is asked for one.
    auto r = s.execute("file.place", params("{}"));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(r->is_null());
    ASSERT_EQ(s.ui_requests.size(), 1u);
    const auto* pick = std::get_if<UiRequest::PickFile>(&s.ui_requests[0].value);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->command, "place");
    EXPECT_EQ(pick->params, json::Value::object());

    // Bytes with a name ("aGk=" is "hi").
    r = s.execute("file.place", params(R"({"name": "note.TXT", "base64": "aGk="})"));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(story_of(*r).text, "hi");

    const DocPtr before = s.active_state()->doc;
    const std::string picture = write("picture.png", "not really");
    EXPECT_EQ(run_error(json::Value{{"path", picture}}),
              "invalid parameters for `file.place`: picture.png: unsupported or corrupt image");
    EXPECT_EQ(run_error(json::Value{{"path", write("notes.xyz", "plain bytes")}}),
              "invalid parameters for `file.place`: can't place `notes.xyz`: not a text, image, PDF, video or sound "
              "file");
    EXPECT_EQ(run_error(json::Value{{"path", dir.string()}}), dir.string() + ": not a regular file");
    const fs::path huge = dir / "huge.txt";
    std::ofstream(huge).close();
    fs::resize_file(huge, (256u << 20) + 1);  // sparse
    EXPECT_EQ(run_error(json::Value{{"path", huge.string()}}), huge.string() + ": larger than 256 MiB");
    EXPECT_EQ(run_error(params(R"({"name": "letter.docx", "base64": "aGk="})"))
                  .rfind("invalid parameters for `file.place`: ", 0),
              0u);
    EXPECT_EQ(s.active_state()->doc, before);
}

// The import options ask for a Word file's styles before it is placed: its paragraph and character
// styles in the file's order, and the names the document has already.
TEST_F(FilePlace, StylesOfATextFileAndTheirClashes) {
    doc::Document d = document(1);
    doc::ParagraphStyle body;
    body.name = "Body";
    d.styles_mut().paragraph.push_back(std::move(body));
    open(std::move(d));
    const std::string styles =
        "<w:style w:type='paragraph' w:styleId='Body'><w:name w:val='Body'/></w:style>"
        "<w:style w:type='paragraph' w:styleId='H1'><w:name w:val='Heading 1'/><w:basedOn w:val='Body'/></w:style>"
        "<w:style w:type='character' w:styleId='Strong'><w:name w:val='Strong'/></w:style>";
    const std::string text = "<w:p><w:pPr><w:pStyle w:val='H1'/></w:pPr><w:r><w:rPr><w:rStyle w:val='Strong'/></w:rPr>"
                             "<w:t>T</w:t></w:r></w:p>";
    const std::string path = write("letter.docx", package_fixtures::docx(text, styles));
    const DocPtr before = s.active_state()->doc;
    auto r = s.execute("place.styles", json::Value{{"path", path}});
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, json::Value::parse(R"({"paragraph": ["Body", "Heading 1"], "character": ["Strong"],
                                         "conflicts": ["Body"]})"));
    EXPECT_EQ(s.active_state()->doc, before);

    const auto refused = [&](const json::Value& p) {
        auto e = s.execute("place.styles", p);
        return e ? "(ok)" : e.error().message();
    };
    EXPECT_EQ(refused(json::Value{{"path", write("picture.png", "x")}}),
              "invalid parameters for `place.styles`: `picture.png` is not a text file");
    EXPECT_EQ(refused(params(R"({"name": "letter.docx", "base64": "aGk="})")).rfind("invalid parameters for `place.styles`: ", 0), 0u);
    const std::string missing = (dir / "missing.docx").string();
    EXPECT_EQ(refused(json::Value{{"path", missing}}).rfind(missing + ": ", 0), 0u);
}

// A Word file placed at a caret keeps its first paragraph's style where that paragraph stands on
// its own: in an empty paragraph (a frame just drawn), or at the start of a paragraph its line
// feed pushes on. Placed inside a paragraph's text, the first paragraph joins it.
TEST_F(FilePlace, AWordFileAtACaretKeepsItsParagraphStyles) {
    const std::string styles = "<w:style w:type='paragraph' w:styleId='H1'><w:name w:val='Heading 1'/></w:style>"
                               "<w:style w:type='paragraph' w:styleId='Body'><w:name w:val='Body'/></w:style>";
    const std::string text = "<w:p><w:pPr><w:pStyle w:val='H1'/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>"
                             "<w:p><w:pPr><w:pStyle w:val='Body'/></w:pPr><w:r><w:t>Text</w:t></w:r></w:p>";
    const std::string path = write("thesis.docx", package_fixtures::docx(text, styles));
    struct Case {
        const char* what;
        const char* before;  // the frame's text, its paragraphs in the caret style
        std::size_t caret;
        const char* after;
        std::vector<std::string> styles;
    };
    const std::string caret_style = "Caret";
    const Case cases[] = {
        {"an empty frame just drawn", "", 0, "Title\nText", {"Heading 1", "Body"}},
        {"an empty paragraph between two", "Before\n\nAfter", 7, "Before\nTitle\nText\nAfter",
         {caret_style, "Heading 1", "Body", caret_style}},
        {"the start of a paragraph", "Hello", 0, "Title\nTextHello", {"Heading 1", "Body"}},
        {"the end of a paragraph", "Hello", 5, "HelloTitle\nText", {caret_style, "Body"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s = Session();
        doc::Document d = document(1);
        doc::ParaFormat caret;
        caret.style = caret_style;
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, d.layers.front().id, c.before, caret);
        ASSERT_TRUE(made);
        open(std::move(d));
        s.active_state()->selection.text = doc::TextSel{made->second, c.caret, c.caret, made->first, {}};
        auto r = s.execute("file.place", json::Value{{"path", path}});
        ASSERT_TRUE(r) << r.error().message();
        const doc::Story& story = *doc().story(made->second);
        EXPECT_EQ(story.text, c.after);
        std::vector<std::string> got;
        for (const doc::ParaFormat& f : story.paras) got.push_back(f.style);
        EXPECT_EQ(got, c.styles);
    }
}

// A sheet of two far cells places a grid of empty cells (a far corner is cut to the first 1000
// columns or 100 rows): the empty cells share one composition, and the saved document holds
// them in little room and reads back whole.
TEST_F(FilePlace, FarCellsOfASheetCostLittle) {
    struct Case {
        std::string corner;
        std::size_t rows, columns;
    };
    const Case cases[] = {{"CV1000", 1000, 100}, {"XFD1048576", 100, 1000}};
    for (const Case& c : cases) {
        Session session;
        session.add_document(DocState::new_(document(1)));
        const std::string sheet = package_fixtures::package(
            {{"xl/worksheets/sheet1.xml", "<worksheet><sheetData><row r='1'><c r='A1' t='inlineStr'><is><t>a</t></is>"
                                          "</c></row><row r='" + c.corner.substr(c.corner.find_first_of("0123456789")) +
                                              "'><c r='" + c.corner + "'><v>1</v></c></row></sheetData></worksheet>"}});
        const std::string bytes64 = format::base64_encode(std::vector<std::uint8_t>(sheet.begin(), sheet.end()));
        auto r = session.execute("file.place", json::Value{{"name", "far.xlsx"}, {"base64", bytes64}});
        ASSERT_TRUE(r) << c.corner << ": " << r.error().message();
        const doc::Document& placed_in = *session.active_state()->doc;
        const doc::StoryId id{(*r)["story"].get<std::uint64_t>()};
        const doc::Story& story = *placed_in.story(id);
        ASSERT_EQ(story.tables.size(), 1u) << c.corner;
        const doc::Table& t = *story.tables.begin()->second;
        EXPECT_EQ(t.rows.size(), c.rows) << c.corner;
        EXPECT_EQ(t.columns.size(), c.columns) << c.corner;

        const compose::Traced composed = compose::compose_traced(placed_in, id, {}, nullptr);
        std::set<const compose::ComposedStory*> results;
        std::size_t placed = 0;
        for (const compose::FrameText& f : composed.composed.frames)
            for (const compose::TableFrag& frag : f.tables)
                for (const compose::PlacedCell& cell : frag.cells) {
                    results.insert(cell.composed.get());
                    ++placed;
                }
        EXPECT_GT(placed, 100u) << c.corner;
        EXPECT_LE(results.size(), 3u) << c.corner;  // "a", "1" and every empty cell

        const auto saved = format::save(placed_in);
        ASSERT_TRUE(saved) << c.corner;
        EXPECT_LE(saved->size(), 1u << 20) << c.corner;
        const auto opened = format::from_bytes(*saved);
        ASSERT_TRUE(opened) << c.corner << ": " << opened.error().message();
        const doc::Story& back = *opened->document.story(id);
        ASSERT_EQ(back.tables.size(), 1u) << c.corner;
        const doc::Table& u = *back.tables.begin()->second;
        ASSERT_EQ(u.cells.size(), t.cells.size()) << c.corner;
        EXPECT_EQ(u.cells.front().text->text, "a") << c.corner;
        EXPECT_EQ(u.cells.back().text->text, c.rows == 1000 ? "1" : "") << c.corner;
        EXPECT_EQ(u.cells[1].insets, t.cells[1].insets) << c.corner;
        EXPECT_EQ(u.cells[1].fill, t.cells[1].fill) << c.corner;
    }
}

}  // namespace

}  // namespace place_text_test

namespace place_text_test {

// A picture placed where the command chooses covers no frame of the page when the page has room
// for it; without room it goes over them, selected, and the answer says which it covers.
TEST(PlaceGraphic, NewFrameFindsRoomOrSaysWhatItCovers) {
    const std::vector<std::uint8_t> pixels(40 * 30 * 4, 120);
    const std::string picture = format::base64_encode(images::encode_png(pixels, 40, 30).value());
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "a frame fills the margins" : "a frame at the top of the margins");
        Session s;
        doc::Document d = document(2);
        const geom::Rect m = d.spreads[0]->pages[0].margin_rect();
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {m.x0, m.y0, m.x1, full ? m.y1 : m.y0 + 100},
                                     d.layers.front().id, "Article", doc::ParaFormat::default_());
        ASSERT_TRUE(made);
        s.add_document(DocState::new_(std::move(d)));
        auto r = s.execute("file.place", json::Value{{"name", "p.png"}, {"base64", picture}, {"page", 1}});
        ASSERT_TRUE(r) << r.error().message();
        const doc::ItemId id{(*r)["id"].get<std::uint64_t>()};
        const geom::Rect box = s.active_state()->doc->item(id)->bounds();
        EXPECT_EQ(s.active_state()->selection.items, std::vector{id});
        if (full) {
            EXPECT_EQ((*r)["over"], json::Value::array({made->first.value}));
            EXPECT_EQ((*r)["warnings"].size(), 1u);
        } else {
            EXPECT_FALSE(r->contains("over")) << r->dump();
            EXPECT_GE(box.y0, m.y0 + 100);
            EXPECT_LE(box.y1, m.y1);
        }
    }
}

// A picture asked onto a page past the last goes on the last page, and the answer says so; a
// page the document has is taken without a word.
TEST(PlaceGraphic, APagePastTheLastIsTheLastAndSaid) {
    const std::vector<std::uint8_t> pixels(40 * 30 * 4, 120);
    const std::string picture = format::base64_encode(images::encode_png(pixels, 40, 30).value());
    const struct {
        std::uint64_t page;
        std::uint64_t on;    // the page index the picture lies on
        const char* said;    // the warning, when there is one
    } cases[] = {{1, 0, nullptr}, {2, 1, nullptr}, {9, 1, "`page` 9 taken as 2 (from 1 to 2)"}};
    for (const auto& c : cases) {
        Session s;
        s.add_document(DocState::new_(document(2)));
        auto r = s.execute("file.place", json::Value{{"name", "p.png"}, {"base64", picture}, {"page", c.page}});
        ASSERT_TRUE(r) << r.error().message();
        const doc::ItemId id{(*r)["id"].get<std::uint64_t>()};
        EXPECT_EQ(s.active_state()->doc->page_of_item(id), c.on) << c.page;
        if (c.said) EXPECT_EQ((*r)["warnings"], json::Value::array({c.said})) << r->dump();
        else EXPECT_FALSE(r->contains("warnings")) << r->dump();
    }
}

}  // namespace place_text_test
