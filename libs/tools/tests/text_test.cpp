/*
 * Feeds pointer and key events to a TypeTool and compares the actions it returns, written as one
 * line of text per event, with the expected line. An empty string stands for no action, and
 * several actions are joined by " | ". The fixture's items do not overlap, so a test picks its
 * case by coordinates alone. The tool keeps state between events, so the order of the steps
 * matters: a drag or a release has a meaning only after its press.
 */
#include "tools/text.h"

#include <string>

#include <gtest/gtest.h>

#include "doc/story.h"
#include "helpers.h"

namespace brivane::tools::text {
namespace text_test {

using doc::ItemId;
using doc::SpreadRef;
using geom::Point;
using namespace tools::testing;

constexpr auto DC = PointerPhase::DoubleClick;

// An unassigned frame (100, 100, 200, 200), a graphic frame (300, 100, 400, 200), a group of
// one box at (100, 300, 200, 380) and a text frame (500, 100, 600, 200).
struct TypeFixture : ToolFixture {
    ItemId empty, graphic, group, text;
    TypeFixture() {
        empty = add_box(d, SpreadRef::doc(0), {100, 100, 200, 200});
        text = d.add_text_frame(SpreadRef::doc(0), {500, 100, 600, 200}, d.layers.front().id, "words", {})->first;
        doc::Item g = box(d, {300, 100, 400, 200});
        g.content = doc::Graphic{};
        graphic = *d.insert_item(SpreadRef::doc(0), std::move(g));
        doc::Item member = box(d, {100, 300, 200, 380});
        doc::Item grouped = doc::Item::new_(ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
        grouped.content = doc::Content::Group{{doc::make_shared_part<doc::Item>(std::move(member))}};
        group = *d.insert_item(SpreadRef::doc(0), std::move(grouped));
        relayout();
    }
};

// Expected text of a command that carries a frame and a point: frame 5 and point (550, 150) give
// {"frame":5,"point":[550.0,150.0]} after the command id.
std::string fp(const char* id, ItemId frame, Point p) {
    return std::string("Run ") + id + " " +
           json::Value{{"frame", frame.value}, {"point", {p.x, p.y}}}.dump();
}

TEST(TypeTool, ClicksOnFrames) {
    TypeFixture f;
    TypeTool tool(false);
    EXPECT_EQ(tool.id(), "type");
    EXPECT_EQ(TypeTool(true).id(), "verticalType");
    EXPECT_EQ(tool.cursor(f.cx(), {}, {0, 0}), cursor::IBEAM);

    // A text frame gets the caret; the release reports a click.
    EXPECT_EQ(f.step(tool, P, {550, 150}), fp("text.placeCaret", f.text, {550, 150}));
    // The comparison is of text, so the coordinates must be doubles here: an integer 550 would be
    // written without the ".0" that the tool's own doubles get.
    const json::Value click{{"copy", false}, {"frame", f.text.value}, {"moved", false}, {"point", {550.0, 150.0}}};
    EXPECT_EQ(f.step(tool, R, {550, 150}), "Run text.release " + click.dump());
    // Shift extends; a double click selects the word, Shift or not.
    EXPECT_EQ(f.step(tool, P, {560, 150}, {.shift = true}), fp("text.extendTo", f.text, {560, 150}));
    EXPECT_EQ(f.step(tool, D, {570, 150}), fp("text.extendTo", f.text, {570, 150}));
    // The distance counts from the press at (560, 150), not from the last drag: 30 points are
    // enough for moved. Alt is read at the release and becomes copy.
    const json::Value copied{{"copy", true}, {"frame", f.text.value}, {"moved", true}, {"point", {590.0, 150.0}}};
    EXPECT_EQ(f.step(tool, R, {590, 150}, {.alt = true}), "Run text.release " + copied.dump());
    EXPECT_EQ(f.step(tool, DC, {550, 150}, {.shift = true}), fp("text.selectWord", f.text, {550, 150}));
    f.at(tool, R, {550, 150});

    // An unassigned frame: the click (at its release) turns it into a text frame with the caret.
    EXPECT_EQ(f.step(tool, P, {150, 150}), "");
    // One point of travel stays under the 3 pixel threshold, so this is still a click. The caret
    // goes to the press point, x = 150, not to the release at 151.
    EXPECT_EQ(f.step(tool, R, {151, 150}), fp("text.placeCaret", f.empty, {150, 150}));
}

// Over or inside a frame without text a drag draws a new text frame, the frame stays as it was;
// a locked frame is never turned into a text frame, not even by a click.
TEST(TypeTool, ADragOverAnEmptyFrameDrawsANewOne) {
    for (const bool locked : {false, true}) {
        TypeFixture f;
        f.d.item_mut(f.empty)->locked = locked;
        f.relayout();
        TypeTool tool(false);
        EXPECT_EQ(f.step(tool, P, {120, 120}), "") << locked;
        const std::string drawn = f.step(tool, D, {180, 160});
        EXPECT_TRUE(drawn.starts_with("Begin Create Text Frame | Preview frame.create")) << drawn;
        EXPECT_NE(drawn.find("[120.0,120.0,180.0,160.0]"), std::string::npos) << drawn;
        EXPECT_EQ(f.step(tool, R, {180, 160}), "Commit") << locked;
        // The same tool goes on to a click, which works only if the commit has ended the drag. On
        // the locked frame the press notes nothing, so the release has nothing to send.
        EXPECT_EQ(f.step(tool, P, {150, 150}), "");
        EXPECT_EQ(f.step(tool, R, {150, 150}), locked ? "" : fp("text.placeCaret", f.empty, {150, 150})) << locked;
    }
}

TEST(TypeTool, GraphicsAndGroupsLetADrawAFrame) {
    // The starts lie in the graphic frame, in the group's member and on empty canvas below the
    // text frame; all three must behave alike.
    for (const Point start : {Point{350, 150}, Point{150, 340}, Point{500, 300}}) {
        TypeFixture f;
        TypeTool tool(true);
        EXPECT_EQ(f.step(tool, P, start), "") << start.x;
        EXPECT_EQ(f.step(tool, D, {start.x + 2, start.y}), "");  // under 3 pixels
        const std::string preview =
            "Preview frame.create " + json::Value{{"caret", true},
                                                  {"content", "text"},
                                                  {"rect", {start.x, start.y, start.x + 40, start.y + 30}},
                                                  {"shape", "rectangle"},
                                                  {"spread", {{"index", 0}, {"kind", "doc"}}},
                                                  {"vertical", true}}
                                          .dump();
        EXPECT_EQ(f.step(tool, D, {start.x + 40, start.y + 30}), "Begin Create Text Frame | " + preview);
        EXPECT_TRUE(tool.busy());
        // A repeated drag event sends the preview again but no second Begin, as the frame is
        // already being drawn.
        EXPECT_EQ(f.step(tool, D, {start.x + 40, start.y + 30}), preview);
        EXPECT_EQ(f.step(tool, R, {start.x + 40, start.y + 30}), "Commit");
        EXPECT_FALSE(tool.busy());
    }
    // A short drag on empty canvas sends nothing, the release neither.
    TypeFixture f;
    TypeTool tool(false);
    f.at(tool, P, {500, 300});
    // The way from (500, 300) to (501, 301) is about 1.4 points, so no Begin is sent and the
    // release has nothing to commit.
    EXPECT_EQ(f.step(tool, D, {501, 301}), "");
    EXPECT_EQ(f.step(tool, R, {501, 301}), "");
}

TEST(TypeTool, DraggingWholeTableRows) {
    TypeFixture f;
    const doc::StoryId sid{++f.d.nextId};
    doc::Story story = doc::Story::new_(sid);
    story.tables.emplace(7, doc::make_shared_part<doc::Table>(doc::Table::new_(7, 3, 2, 0, 0, 100)));
    f.d.stories.emplace(sid, doc::make_shared_part<doc::Story>(std::move(story)));
    struct Case {
        doc::CellRange range;
        bool whole;
    };
    // Ranges are r0, c0, r1, c1 with both ends included, in a table of 3 rows and 2 columns. {1,
    // 0, 1, 1} is row 1 across both columns, {0, 1, 2, 1} is column 1 down all rows; {0, 0, 1, 0}
    // lacks row 2 and {1, 1, 2, 1} lacks row 0.
    const Case cases[] = {{{1, 0, 1, 1}, true}, {{0, 1, 2, 1}, true}, {{0, 0, 1, 0}, false}, {{1, 1, 2, 1}, false}};
    for (const Case& c : cases) {
        f.sel.cells = doc::TableSel{sid, 7, c.range};
        EXPECT_EQ(whole_rows_or_columns(f.d, f.sel), c.whole) << c.range.r0 << c.range.c0 << c.range.r1 << c.range.c1;
    }
    // The story has no table 8, which must give false rather than fail.
    f.sel.cells = doc::TableSel{sid, 8, {1, 0, 1, 1}};
    EXPECT_FALSE(whole_rows_or_columns(f.d, f.sel));

    f.sel.cells = doc::TableSel{sid, 7, {1, 0, 1, 1}};
    TypeTool tool(false);
    // In the text frame (the table's rows are in a text frame).
    EXPECT_EQ(f.step(tool, P, {550, 150}), "");
    EXPECT_EQ(f.step(tool, D, {560, 190}), "");  // the decision waits for the release
    const json::Value dropped{{"frame", f.text.value}, {"from", {550.0, 150.0}}, {"to", {560.0, 190.0}}};
    EXPECT_EQ(f.step(tool, R, {560, 190}), "Run table.dropCells " + dropped.dump());
    f.at(tool, P, {550, 150});
    // With whole rows selected the press stayed silent. The release is about 2.2 points away, so
    // the gesture counts as a click and sends the caret that the press held back.
    EXPECT_EQ(f.step(tool, R, {552, 151}), fp("text.placeCaret", f.text, {550, 150}));
}

TEST(TypeTool, KeysNeedACaret) {
    TypeFixture f;
    TypeTool tool(false);
    for (ToolKey k : {ToolKey::Escape, ToolKey::Enter, ToolKey::ArrowLeft, ToolKey::Tab}) EXPECT_EQ(f.key(tool, k), "");
    EXPECT_FALSE(tool.wants_text(f.cx()));
    // A default text selection is enough: the tool asks only whether there is one.
    f.sel.text.emplace();
    EXPECT_TRUE(tool.wants_text(f.cx()));
    struct Case {
        ToolKey key;
        Mods mods;
        std::string want;
    };
    const auto move = [](const char* dir, bool extend, bool word) {
        return "Run text.move " + json::Value{{"dir", dir}, {"extend", extend}, {"word", word}}.dump();
    };
    // Shift extends a move and turns Enter into a line separator. Alt widens both moves and
    // deletions to words; Ctrl is tried on a move.
    const Case cases[] = {
        {ToolKey::Enter, {}, "Run text.insert " + json::Value{{"text", "\n"}}.dump()},
        {ToolKey::Enter, {.shift = true}, "Run text.insert " + json::Value{{"text", "\u2028"}}.dump()},
        {ToolKey::Tab, {}, "Run text.insert " + json::Value{{"text", "\t"}}.dump()},
        {ToolKey::Escape, {}, "SetTool selection | Run text.exitToFrame {}"},
        {ToolKey::Backspace, {.alt = true}, R"(Run text.delete {"forward":false,"word":true})"},
        {ToolKey::Delete, {}, R"(Run text.delete {"forward":true,"word":false})"},
        {ToolKey::ArrowUp, {.shift = true}, move("up", true, false)},
        {ToolKey::ArrowDown, {}, move("down", false, false)},
        {ToolKey::ArrowLeft, {.alt = true}, move("left", false, true)},
        {ToolKey::ArrowRight, {.ctrl = true}, move("right", false, true)},
        {ToolKey::Home, {.shift = true}, move("lineStart", true, false)},
        {ToolKey::End, {}, move("lineEnd", false, false)},
    };
    for (const Case& c : cases) EXPECT_EQ(f.key(tool, c.key, c.mods), c.want);
}

}  // namespace text_test
}  // namespace brivane::tools::text
