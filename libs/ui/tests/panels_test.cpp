// The panel kit the text and paint panels share: the selection attributes asked once a frame,
// the font menu's order and groups, the family picker's search, favourites and choice, the style
// pickers, the favourite star's geometry, and the swatch list's exact-name selection.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/spec.h"
#include "engine/tests/fixture.h"
#include "fonts/fontdb.h"
#include "ui/app.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"
#include "ui/panels/font_menu.h"
#include "ui/panels/swatch_picker.h"
#include "ui/panels/text_attrs.h"
#include "ui/widgets.h"
#include "support/driver.h"
#include "support/recording.h"
#include "support/text_app.h"

namespace panels_test {

namespace kit = brivane::ui::kit;
namespace panels = brivane::ui::panels;
namespace cmd = brivane::engine::cmd;
using brivane::engine::EngineError;
using brivane::engine::EngineResult;
using brivane::engine::Session;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;
using panels::FamilyInfo;
using Group = brivane::fonts::FontGroup;

// ---- the engine rows the tests count or break

int g_attr_calls = 0;
// Holds the table's own selection-attributes handler while counted_attrs stands in for it. It
// stays null until table_with swaps counted_attrs in, so counted_attrs must be reached through a
// table built that way.
cmd::Handler g_real_attrs = nullptr;
// Counts the call, then forwards it unchanged, so callers still get the engine's real answer and
// the count is the one difference a test sees.
EngineResult<Value> counted_attrs(Session& s, const Value& p) {
    ++g_attr_calls;
    return g_real_attrs(s, p);
}
// Ignores its session and parameters and reports that no document is open, even when one is. A
// test can then tell a failed command by the sentence of this one error.
EngineResult<Value> failing(Session&, const Value&) { return std::unexpected(EngineError::no_document()); }

// The command table with the rows named replaced.
std::vector<cmd::CommandSpec> table_with(std::initializer_list<std::pair<std::string_view, cmd::Handler>> rows) {
    // Works on a copy, so the built-in table keeps its real handlers for the other tests and for a
    // test that puts it back halfway.
    std::vector<cmd::CommandSpec> out(cmd::command_specs().begin(), cmd::command_specs().end());
    // Rows are matched by exact id and keep their place and other fields. A name that matches no
    // row changes nothing and raises no error, so a misspelt id would leave the real handler
    // running.
    for (cmd::CommandSpec& row : out)
        for (const auto& [id, run] : rows)
            if (row.id == id) {
                // The real handler has to be saved before the next line overwrites it; in the
                // other order counted_attrs would end up calling itself without end. The check on
                // run keeps a swap to another handler, such as failing, from touching the saved
                // pointer.
                if (id == "type.selectionAttrs" && run == &counted_attrs) g_real_attrs = row.run;
                row.run = run;
            }
    return out;
}

using brivane::ui::testing::TextApp;

// Clicks the middle of a logged widget. The assertion inside a void helper ends the helper alone:
// a null record fails the test, but the calling test carries on with its next line. The record is
// read before any event is sent and not used afterwards.
void click_at(FrameDriver& d, const kit::WidgetRecord* w) {
    ASSERT_TRUE(w);
    const kit::Vec2 c = w->rect.centre();
    // The pointer moves onto the widget before the button goes down, and press and release share
    // one point, so the widget sees a plain click and not a drag.
    d.send({brivane::ui::input::PointerMoved{c.x, c.y},
            brivane::ui::input::PointerButton{c.x, c.y, brivane::ui::input::Button::Primary, true, {}},
            brivane::ui::input::PointerButton{c.x, c.y, brivane::ui::input::Button::Primary, false, {}}});
    d.settle();
}

// A window for the layout under test.
template <class F>
void in_window(F&& body) {
    // ImGui applies these two calls to the next Begin, so they must come before it. The fixed
    // place and size give each frame of a test the same layout to click on.
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(700, 800));
    ImGui::Begin("panels-test", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    // ImGui wants End for each Begin whatever Begin returned, so the return value is not looked at
    // and body runs in any case.
    ImGui::End();
}

// ---- selection attributes

TEST(TextAttrs, OneEngineCallForSixCallersAndAgainOnlyWhenTheKeyMoves) {
    TextApp t;
    const std::vector<cmd::CommandSpec> rows = table_with({{"type.selectionAttrs", &counted_attrs}});
    t.app.session.table = rows;
    // The counter is a global that outlives a test, so it starts from zero here.
    g_attr_calls = 0;
    std::vector<std::shared_ptr<const Value>> seen;
    // The six calls play six panels asking within one frame. The list is emptied first, so after a
    // step it holds the answers of the last frame run and no older ones.
    FrameDriver d([&] {
        seen.clear();
        for (int i = 0; i < 6; ++i) seen.push_back(panels::text_attrs(t.app.session));
    });
    d.step();
    EXPECT_EQ(g_attr_calls, 1);
    ASSERT_TRUE(seen.front());
    EXPECT_EQ((*seen.front())["chars"]["fontFamily"], "Source Serif 4");
    // This compares pointers, not contents: all six callers must share one object, and equal
    // copies would fail.
    for (const auto& s : seen) EXPECT_EQ(s, seen.front());
    d.step(3);  // nothing changed: nothing asked again
    EXPECT_EQ(g_attr_calls, 1);
    // Kept so that the end of the test can show that the last change really made another document
    // the active one.
    const std::uint64_t uid = t.app.session.active_state()->uid;

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    // The changes run in order on the same session and add up: the version moves first, then the
    // focus of the text selection, then the active document. Each must be enough on its own to
    // cause one new call.
    const std::vector<Change> changes = {
        {"a new version", [&] { t.app.session.active_state()->bump(); }},
        {"another selection", [&] { t.app.session.active_state()->selection.text->focus = 5; }},
        {"another document",
         [&] { t.app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document())); }},
    };
    // Starts at the one call already counted. Each change raises it by one, so the calls stand at
    // 2, 3 and 4 after the three changes, and the second step of each round must leave the count
    // where it is.
    int want = 1;
    for (const Change& c : changes) {
        c.make();
        d.step();
        EXPECT_EQ(g_attr_calls, ++want) << c.what;
        d.step();
        EXPECT_EQ(g_attr_calls, want) << c.what << ", the frame after";
    }
    // The new document has no text target: the engine answers null, which gives nothing.
    EXPECT_NE(t.app.session.active_state()->uid, uid);
    // The answers were collected in the last frame, with the new document active, so a null
    // pointer here also shows that the old document's attributes were not handed out again.
    EXPECT_FALSE(seen.front());
}

TEST(TextAttrs, NothingWithoutDocumentOrOnAnErrorAndNoStatus) {
    TextApp t;
    const std::vector<cmd::CommandSpec> broken = table_with({{"type.selectionAttrs", &failing}});
    t.app.session.table = broken;
    t.app.ui_state.status_text = "before";
    // Drops what the kit has remembered, so that the calls below start from nothing and the
    // failing handler is what decides the result.
    kit::memory().clear();
    EXPECT_FALSE(panels::text_attrs(t.app.session));
    EXPECT_EQ(t.app.ui_state.status_text, "before");
    BrivaneApp empty{Session()};
    EXPECT_FALSE(panels::text_attrs(empty.session));
    // A caret in a run without local formatting: no overrides, every attribute resolved.
    TextApp plain;
    // A second app with the real table, since the first one still runs on the broken rows.
    const auto attrs = panels::text_attrs(plain.app.session);
    ASSERT_TRUE(attrs);
    EXPECT_EQ((*attrs)["charOverrides"], 0);
    EXPECT_GT((*attrs)["chars"].size(), 50u);
    EXPECT_EQ(panels::attr_text(attrs.get(), "chars", "fill"), "[Black]");
    EXPECT_EQ(panels::attr_text(attrs.get(), "chars", "size"), "");  // a number: no text
    // Callers pass attrs.get() straight on, and that is null whenever text_attrs gave nothing, so
    // a null pointer has to read as empty text.
    EXPECT_EQ(panels::attr_text(nullptr, "chars", "fill"), "");
}

// ---- the font menu

TEST(FontMenu, RowsInMenuOrderWithSeparatorsBetweenGroupsAndFamilyNamesReturned) {
    struct Case {
        const char* what;
        std::vector<FamilyInfo> families;
        bool english;
        std::vector<std::string> shown;  // in menu order
        std::vector<bool> separated;     // a separator above each row
    };
    // Sorting follows the name that is shown. In the third case Kozuka is listed as aaa and comes
    // before Bodoni; in the fourth the same two families are listed by family name, so Bodoni
    // comes first. The first row has no separator above it in any case.
    const std::vector<Case> cases = {
        {"one group, sorted by lower-cased name",
         {{"beta", {}, Group::Other}, {"Alpha", {}, Group::Other}, {"gamma", {}, Group::Other}},
         false,
         {"Alpha", "beta", "gamma"},
         {false, false, false}},
        {"groups first, one separator between neighbours of two groups",
         {{"Zed", {}, Group::Other}, {"Mincho", {}, Group::Japanese}, {"Arial", {}, Group::Other}},
         false,
         {"Arial", "Zed", "Mincho"},
         {false, false, true}},
        {"a second name shown and sorted when names are not in English",
         {{"Kozuka", std::string("aaa"), Group::Other}, {"Bodoni", {}, Group::Other}},
         false,
         {"aaa", "Bodoni"},
         {false, false}},
        {"the family name in English",
         {{"Kozuka", std::string("aaa"), Group::Other}, {"Bodoni", {}, Group::Other}},
         true,
         {"Bodoni", "Kozuka"},
         {false, false}},
    };
    for (const Case& c : cases) {
        // The sort reorders its argument in place, and the case itself is const.
        std::vector<FamilyInfo> list = c.families;
        brivane::fonts::group::sort_for_menu(list, c.english);
        BrivaneApp app{Session()};
        // The menu must be told the same language as the sort above. With the two apart, rows
        // would show one name while standing in the order of the other.
        app.session.prefs.showFontNamesInEnglish = c.english;
        // Lives outside the frame body because a row's click is returned in the frame it happens.
        // Later frames return nothing and leave the stored name alone.
        std::optional<std::string> clicked;
        FrameDriver d([&] {
            in_window([&] {
                if (auto r = panels::font_menu_rows(app.session, list, "Bodoni")) clicked = r;
            });
        });
        d.step(2);
        const std::vector<std::string> shown = d.keys_of("menuItem");
        EXPECT_EQ(shown, c.shown) << c.what;
        std::vector<bool> separated;
        float last_bottom = 0;
        for (const kit::WidgetRecord& w : d.log().last()) {
            if (w.kind != "menuItem") continue;
            // Rows follow each other at the item spacing; a separator adds its own spacing.
            separated.push_back(!separated.empty() && w.rect.y0 - last_bottom > 6);
            last_bottom = w.rect.y1;
            // Bodoni is the current family passed to the menu in each case. The first two cases do
            // not list it, so there no row may be checked.
            EXPECT_EQ(w.checked, w.key == "Bodoni") << c.what;
        }
        EXPECT_EQ(separated, c.separated) << c.what;
        // A click hands over the family name, never the second name shown.
        click_at(d, d.widget_of("menuItem", c.shown.front()));
        // Works out the family behind the first row. In the third case that row reads aaa with
        // English names off, which gives Kozuka; in the other cases the text shown is already the
        // family name.
        const std::string family = c.english || c.shown.front() != "aaa" ? c.shown.front() : "Kozuka";
        EXPECT_EQ(clicked, family) << c.what;
    }
}

TEST(FontMenu, SearchFavouritesAndStyleRules) {
    const std::vector<FamilyInfo> families = {
        {"Source Serif 4", {}, Group::Other}, {"Source Sans 3", {}, Group::Other}, {"Kozuka", std::string("Kozu Mincho"), Group::Japanese}};
    // The filter returns pointers to families, so the names are copied out to compare them with
    // plain strings.
    const auto names = [](const std::vector<const FamilyInfo*>& v) {
        std::vector<std::string> out;
        for (const FamilyInfo* f : v) out.push_back(f->family);
        return out;
    };
    const std::vector<std::string> none, favourites = {"Source Sans 3", "Not Installed"};
    struct Case {
        std::string search;
        bool favourites_only;
        std::vector<std::string> want;
    };
    // The results keep the order of the input list, with no sorting. The search text is not
    // trimmed: three spaces find nothing because no name holds three in a row, while one space
    // matches every name here.
    const std::vector<Case> cases = {
        {"", false, {"Source Serif 4", "Source Sans 3", "Kozuka"}},
        {"serif", false, {"Source Serif 4"}},
        {"SERIF", false, {"Source Serif 4"}},
        {"MINCHO", false, {"Kozuka"}},  // the second name matches too
        {"", true, {"Source Sans 3"}},  // the favourite not installed is simply not listed
        {"serif", true, {}},
        {"\xFF\xFE\xC3", false, {}},     // not UTF-8
        {std::string(10000, 'a'), false, {}},
        {"   ", false, {}},
        {" ", false, {"Source Serif 4", "Source Sans 3", "Kozuka"}},  // the names hold spaces
    };
    // The failure message is cut to 12 characters so that the search of 10000 letters does not
    // flood the output.
    for (const Case& c : cases)
        EXPECT_EQ(names(panels::visible_families(families, c.search, c.favourites_only, favourites)), c.want)
            << c.search.substr(0, 12) << " " << c.favourites_only;
    // An empty favourites list with the filter on gives an empty menu; it does not fall back to
    // showing everything.
    EXPECT_TRUE(panels::visible_families(families, "", true, none).empty());

    // The list starts with a repeated name, to show that adding leaves existing repeats alone
    // while removing takes out both copies.
    std::vector<std::string> fav = {"A", "B", "A"};
    panels::toggle_favorite(fav, "C");
    EXPECT_EQ(fav, (std::vector<std::string>{"A", "B", "A", "C"}));
    panels::toggle_favorite(fav, "A");  // every entry of the name goes
    EXPECT_EQ(fav, (std::vector<std::string>{"B", "C"}));
    panels::toggle_favorite(fav, "B");
    panels::toggle_favorite(fav, "B");  // a favourite clicked twice moves to the end
    EXPECT_EQ(fav, (std::vector<std::string>{"C", "B"}));
}

// The star: ten points from straight up, radii 6.5 and 2.73; filled as a pentagon and five
// triangles, else one closed outline 1 point wide.
TEST(FontMenu, StarGeometry) {
    // The square is 16 points a side, so its centre is (108, 58), the origin of the expected
    // points below.
    const kit::Rect square{100, 50, 116, 66};
    const std::vector<kit::Vec2> p = panels::star_points(square);
    ASSERT_EQ(p.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        // The y axis points down, so -90 degrees is straight up. Points are 36 degrees apart, even
        // ones on the outer radius and odd ones on the inner: k = 1 lies at -54 degrees and 2.73
        // from the centre.
        const double a = (-90.0 + 36.0 * k) * M_PI / 180, r = k % 2 ? 2.73 : 6.5;
        EXPECT_NEAR(p[k].x, 108 + r * std::cos(a), 1e-4) << k;
        EXPECT_NEAR(p[k].y, 58 + r * std::sin(a), 1e-4) << k;
    }
    EXPECT_NEAR(p[0].x, 108, 1e-5);
    EXPECT_NEAR(p[0].y, 51.5, 1e-5);
    const kit::Rgba accent{255, 0, 186, 255};
    kit::RecordingPainter filled;
    panels::paint_star(filled, square, true, accent);
    const auto fills = brivane::ui::testing::calls<kit::RecordingPainter::ConvexFill>(filled);
    ASSERT_EQ(fills.size(), 6u);
    EXPECT_EQ(filled.calls.size(), 6u);  // no outline
    // The pentagon joins the five inner points and comes before the tips, which the indices below
    // rely on.
    EXPECT_EQ(fills[0].polygon, (std::vector<kit::Vec2>{p[1], p[3], p[5], p[7], p[9]}));
    // Each tip is an outer point between its two inner neighbours. For k = 0 the triangle is p[9],
    // p[0], p[1], where the modulo wraps backwards, and it is fill 1; for k = 8 it is p[7], p[8],
    // p[9], fill 5.
    for (int k = 0; k < 10; k += 2) {
        EXPECT_EQ(fills[1 + k / 2].polygon, (std::vector<kit::Vec2>{p[(k + 9) % 10], p[k], p[k + 1]})) << k;
        EXPECT_EQ(fills[1 + k / 2].colour, accent);
    }
    kit::RecordingPainter outline;
    panels::paint_star(outline, square, false, {154, 163, 165, 255});
    const auto lines = brivane::ui::testing::calls<kit::RecordingPainter::Polyline>(outline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(outline.calls.size(), 1u);
    // The outline has the ten points without repeating the first; the closed flag is what joins
    // the end to the start.
    EXPECT_EQ(lines[0].points, p);
    EXPECT_TRUE(lines[0].closed);
    EXPECT_EQ(lines[0].width, 1);
}

// The family picker over the compiled-in fonts: the search chooses with Enter, a star click
// writes the whole favourites list (names not installed kept), a failed write keeps the star.
TEST(FontFamilyPicker, SearchChooseAndFavourites) {
    TextApp t;
    t.app.session.prefs.favoriteFonts = {"Not Installed"};
    FrameDriver d([&] {
        in_window([&] {
            const auto attrs = panels::text_attrs(t.app.session);
            panels::font_family_picker(t.app, panels::attr_text(attrs.get(), "chars", "fontFamily"), 150);
        });
    });
    // The previews live in the driver's texture store: dropped before it.
    struct DropPreviews {
        // Locals are destroyed in reverse order, and this one is declared after the driver, so it
        // also runs first when a failed assertion leaves the test early.
        ~DropPreviews() { kit::memory().clear(); }
    } drop_previews;
    // Set before the first step, because the frame body that draws the pickers runs there and
    // needs the store for its previews.
    t.app.textures = &d.textures;
    // The system fonts may join the list at any time: the search keeps the rows to two families.
    panels::picker_state() = {"source", false};
    d.step(2);
    const kit::WidgetRecord* header = d.widget_of("fontFamilyPicker", "font_family");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->text, "Source Serif 4");
    click_at(d, header);
    ASSERT_TRUE(d.widget_of("fontRow", "Source Sans 3")) << "the popup opened";
    const kit::WidgetRecord* search = d.widget_of("textEdit", "Search fonts");
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->focused) << "the search takes the keyboard as the popup opens";
    // One "Sample" preview a visible row, made once and drawn from then on.
    const std::size_t previews = d.textures.count();
    EXPECT_EQ(previews, d.keys_of("fontRow").size());
    d.step(3);
    EXPECT_EQ(d.textures.count(), previews);
    EXPECT_TRUE(d.widget_of("fontRow", "Source Serif 4")->checked);

    // The star of a family not yet a favourite: appended after the one not installed.
    click_at(d, d.widget_of("star", "fav:Source Sans 3"));
    ASSERT_FALSE(t.runs.empty());
    EXPECT_EQ(t.runs.back().first, "prefs.set");
    EXPECT_EQ(t.runs.back().second, (Value{{"favoriteFonts", {"Not Installed", "Source Sans 3"}}}));
    EXPECT_EQ(t.app.session.prefs.favoriteFonts, (std::vector<std::string>{"Not Installed", "Source Sans 3"}));
    d.step();
    EXPECT_TRUE(d.widget_of("star", "fav:Source Sans 3")->checked);
    ASSERT_TRUE(d.widget_of("fontRow", "Source Sans 3")) << "a star click leaves the popup open";
    // Stars sit on rows that choose a font when clicked, so this makes sure that the click on the
    // star did not also set the family.
    EXPECT_EQ(std::count_if(t.runs.begin(), t.runs.end(), [](const auto& r) { return r.first == "type.char"; }), 0);

    // A failed write: its message is the status text and the star keeps its state.
    const std::vector<cmd::CommandSpec> broken = table_with({{"prefs.set", &failing}});
    t.app.session.table = broken;
    // A command that fails is still recorded as run, so the count must rise by one although the
    // favourites stay as they were.
    const std::size_t before = t.runs.size();
    click_at(d, d.widget_of("star", "fav:Source Sans 3"));
    EXPECT_EQ(t.runs.size(), before + 1);
    EXPECT_EQ(t.app.ui_state.status_text, EngineError::no_document().sentence());
    EXPECT_TRUE(d.widget_of("star", "fav:Source Sans 3")->checked);
    t.app.session.table = cmd::command_specs();

    // Favourites only, then the search: typed in capitals, Enter chooses the first listed.
    click_at(d, d.widget_of("button", "Favorites"));
    EXPECT_TRUE(panels::picker_state().favorites_only);
    // The search still holds source, so both filters apply at once. Of the two favourites one is
    // not installed, which leaves a single row.
    EXPECT_EQ(d.keys_of("fontRow"), (std::vector<std::string>{"Source Sans 3"}));
    click_at(d, d.widget_of("button", "Favorites"));
    // The state is emptied directly, so that the typed text stands alone and is not added to what
    // the field already held.
    panels::picker_state().search.clear();
    click_at(d, d.widget_of("textEdit", "Search fonts"));
    d.type("SOURCE SANS");
    EXPECT_EQ(panels::picker_state().search, "SOURCE SANS");
    EXPECT_EQ(d.keys_of("fontRow"), (std::vector<std::string>{"Source Sans 3"}));
    // Gives the choice a range of text to format, so that the attributes read back below can show
    // the new family.
    t.select(0, 5);
    d.press(brivane::ui::input::Key::Enter);
    ASSERT_EQ(t.runs.back().first, "type.char");
    // The family alone: the engine keeps each run's style where the family has it.
    EXPECT_EQ(t.runs.back().second, (Value{{"attrs", {{"fontFamily", "Source Sans 3"}}}}));
    EXPECT_EQ(t.attrs()["chars"]["fontFamily"], "Source Sans 3");
    EXPECT_FALSE(d.widget_of("fontRow", "Source Sans 3")) << "a choice closes the popup";
    // The search stays for the next picker that opens.
    EXPECT_EQ(panels::picker_state().search, "SOURCE SANS");
    // The picker state is shared and outlives this test, so it is put back to its defaults; the
    // search left in it would filter the lists of later pickers.
    panels::picker_state() = {};
}

TEST(StylePickers, ClosedTextsChoicesAndCommands) {
    TextApp t;
    ASSERT_TRUE(t.app.session.execute("style.paragraph.create", {{"name", "Body"}}));
    // The frame body reads these by reference and nothing here updates them after a choice, so the
    // closed texts stay the same and each picker can be found by the same key throughout.
    std::string style = "", para = "[Basic Paragraph]";
    bool overridden = true;
    FrameDriver d([&] {
        in_window([&] {
            panels::font_style_picker(t.app, "Source Serif 4", style, 120);
            panels::para_style_picker(t.app, para, overridden, 160);
        });
    });
    d.step(2);
    ASSERT_TRUE(d.widget_of("dropdown", "\xE2\x80\x94")) << "an empty style shows a dash";
    click_at(d, d.widget_of("dropdown", "\xE2\x80\x94"));
    const std::vector<std::string> styles = d.keys_of("menuItem");
    ASSERT_FALSE(styles.empty());
    EXPECT_EQ(styles.front(), "Regular");
    click_at(d, d.widget_of("menuItem", "Bold"));
    ASSERT_FALSE(t.runs.empty());
    // The command carries the style alone, with no family beside it.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"type.char", {{"attrs", {{"fontStyle", "Bold"}}}}}));

    // The plus sign marks the overrides and belongs to the closed text. The row in the open menu
    // has the bare style name, as the lookup below shows.
    ASSERT_TRUE(d.widget_of("dropdown", "[Basic Paragraph]+"));
    click_at(d, d.widget_of("dropdown", "[Basic Paragraph]+"));
    const std::vector<std::string> offered = d.keys_of("menuItem");
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "[No Paragraph Style]"), 0);
    EXPECT_EQ(std::count(offered.begin(), offered.end(), "Body"), 1);
    EXPECT_TRUE(d.widget_of("menuItem", "[Basic Paragraph]")->checked);
    click_at(d, d.widget_of("menuItem", "Body"));
    // The overrides are kept even though the picker was told that there are some: choosing a style
    // does not clear local formatting.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"style.paragraph.apply",
                                                             {{"name", "Body"}, {"clearOverrides", false}}}));
}

// ---- the swatch list

TEST(SwatchMenu, SelectionByExactNameAndEveryChoiceRuns) {
    TextApp t;
    // Two names that differ in case alone: a match that ignored case would check both rows, or
    // hand the wrong name to the caller.
    ASSERT_TRUE(t.app.session.execute("swatch.create", {{"name", "Blue"}, {"color", "#0000ff"}}));
    ASSERT_TRUE(t.app.session.execute("swatch.create", {{"name", "blue"}, {"color", "#0000cc"}}));
    std::string current = "Blue";
    std::vector<std::string> picked;
    FrameDriver d([&] {
        in_window([&] {
            // The chip is a bare area that the list opens from. It is logged by hand so that the
            // test can find it and click it.
            const kit::Response chip = brivane::ui::widgets::area("chip", 20, 20);
            kit::log_item("chip", "chip", "");
            // The document is looked up afresh in each frame, so the shorter one put in place
            // further down reaches the open list with the next step.
            panels::properties::swatch_menu(chip, *t.app.session.active_state()->doc, current,
                                            [&](std::string name) { picked.push_back(std::move(name)); });
        });
    });
    d.step(2);
    click_at(d, d.widget_of("chip", "chip"));
    // The default swatches and the two new ones make a list longer than the popup: it scrolls
    // inside a popup at least 200 wide and at most 320 high.
    {
        // The log has the rows but not the window around them, so the popup's size is read from
        // ImGui's own stack of open popups.
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        ASSERT_EQ(g.OpenPopupStack.Size, 1);
        const ImGuiWindow* popup = g.OpenPopupStack[0].Window;
        ASSERT_TRUE(popup);
        EXPECT_GE(popup->Size.x, 200);
        EXPECT_LE(popup->Size.y, 320);
        const std::vector<std::string> rows = d.keys_of("menuItem");
        ASSERT_GE(rows.size(), 2u);
        // Measured from the top of the first row to the bottom of the last. Rows outside the
        // visible part are logged too, so a span above the height limit shows that the list has to
        // scroll.
        EXPECT_GT(d.widget_of("menuItem", rows.back())->rect.y1 - d.widget_of("menuItem", rows.front())->rect.y0, 320);
    }
    // A short list from here on, the two names of one spelling but for case among it.
    {
        auto& state = *t.app.session.active_state();
        // The session holds its document as shared and const, so the test edits a clone and swaps
        // the pointer instead of changing the document in place.
        brivane::doc::Document copy = state.doc->clone();
        // Keeps the first four swatches and the last two, the ones created above. With 12
        // swatches, for example, indexes 4 to 9 go and six remain. There must be at least six to
        // begin with, or the range would run backwards.
        copy.swatches.mut().erase(copy.swatches.mut().begin() + 4, copy.swatches.mut().end() - 2);
        state.doc = std::make_shared<const brivane::doc::Document>(std::move(copy));
    }
    // The popup was not closed, so these frames redraw the same open list from the new document.
    d.step(2);
    std::vector<std::string> names;
    for (const auto& s : t.app.session.active_state()->doc->swatches) names.push_back(s.name);
    EXPECT_EQ(d.keys_of("menuItem"), names) << "every swatch, in document order";
    EXPECT_EQ(names.front(), "[None]");
    for (const kit::WidgetRecord& w : d.log().last())
        if (w.kind == "menuItem") {
            EXPECT_EQ(w.checked, w.key == "Blue") << w.key;
        }
    click_at(d, d.widget_of("menuItem", "blue"));
    EXPECT_EQ(picked, (std::vector<std::string>{"blue"}));
    EXPECT_FALSE(d.widget_of("menuItem", "blue")) << "a choice closes the list";
    // The current swatch chosen again still runs the caller's action; no current value selects
    // no row.
    current = "";
    click_at(d, d.widget_of("chip", "chip"));
    for (const kit::WidgetRecord& w : d.log().last()) EXPECT_FALSE(w.kind == "menuItem" && w.checked) << w.key;
    click_at(d, d.widget_of("menuItem", "[Paper]"));
    click_at(d, d.widget_of("chip", "chip"));
    click_at(d, d.widget_of("menuItem", "[Paper]"));
    EXPECT_EQ(picked, (std::vector<std::string>{"blue", "[Paper]", "[Paper]"}));
}

TEST(SwatchPicker, NothingWithoutDocumentAndThePickRunsTheCommand) {
    BrivaneApp empty{Session()};
    TextApp t;
    // Both pickers are drawn in every frame under different ids, so the log can show that one left
    // no record while the other did.
    FrameDriver d([&] {
        in_window([&] {
            panels::swatch_picker(empty, "none", std::string("[Black]"), [](std::string) {});
            const auto attrs = panels::text_attrs(t.app.session);
            // The fill is asked for again in each frame, which is how the picker comes to show the
            // new swatch after a choice without being told of it.
            panels::swatch_picker(t.app, "tfill", std::string(panels::attr_text(attrs.get(), "chars", "fill")),
                                  [&](std::string name) { (void)t.app.run("type.char", {{"attrs", {{"fill", name}}}}); });
        });
    });
    d.step(2);
    EXPECT_FALSE(d.widget_of("swatchPicker", "none"));
    const kit::WidgetRecord* picker = d.widget_of("swatchPicker", "tfill");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->rect.width(), 30);
    EXPECT_EQ(picker->rect.height(), 18);
    EXPECT_EQ(picker->text, "[Black]");
    click_at(d, picker);
    // The text is selected while the list is already open, so the choice below has a range to act
    // on.
    t.select(0, 5);
    click_at(d, d.widget_of("menuItem", "[Paper]"));
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"type.char", {{"attrs", {{"fill", "[Paper]"}}}}}));
    EXPECT_EQ(t.attrs()["chars"]["fill"], "[Paper]");
    // The log still describes a frame drawn before or during the choice, so one more is run to
    // have the picker draw the changed fill.
    d.step();
    EXPECT_EQ(d.widget_of("swatchPicker", "tfill")->text, "[Paper]");
}

TEST(SwatchPicker, SelTintReadsTheFirstSelectedItem) {
    TextApp t;
    EXPECT_EQ(panels::sel_tint(t.app, false), 1.0f) << "a text selection holds no item";
    auto& state = *t.app.session.active_state();
    // Replaces the text selection with the frame as an item, which gives the tint something to be
    // read from.
    ASSERT_TRUE(t.app.session.execute("selection.set", {{"ids", {t.frame}}}));
    ASSERT_TRUE(t.app.session.execute("object.fill", {{"swatch", "[Black]"}, {"tint", 0.25}}));
    // The fill's tint was set and the other was not, so the two values show that the flag picks
    // between separate tints and that an untouched one reads as 1.
    EXPECT_FLOAT_EQ(panels::sel_tint(t.app, false), 0.25f);
    EXPECT_FLOAT_EQ(panels::sel_tint(t.app, true), 1.0f);
    // Written straight into the selection, past the command, to get an id that the document does
    // not hold.
    state.selection.items = {brivane::doc::ItemId{987654}};
    EXPECT_EQ(panels::sel_tint(t.app, false), 1.0f) << "an item not found";
    BrivaneApp empty{Session()};
    EXPECT_EQ(panels::sel_tint(empty, true), 1.0f);
}

}  // namespace panels_test
