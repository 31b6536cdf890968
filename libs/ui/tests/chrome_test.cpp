// The window chrome: the dock's geometry and state changes, the tool table and its groups, the
// title and tab arithmetic, the status bar's labels and page moves, and, through frames, the
// commands and state changes each control makes.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "ui/app.h"
#include "ui/chrome/app_bar.h"
#include "ui/chrome/doc_tabs.h"
#include "ui/chrome/dock.h"
#include "ui/chrome/status_bar.h"
#include "ui/chrome/toolbar.h"
#include "ui/i18n.h"
#include "ui/menus/panels.h"
#include "ui/menus/table.h"
#include "support/driver.h"
#include "ui/canvas/view.h"
#include "ui/ui_state.h"

namespace chrome_test {

namespace dock = brivane::ui::dock;
namespace toolbar = brivane::ui::toolbar;
namespace chrome = brivane::ui::chrome;
namespace kit = brivane::ui::kit;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::UiState;
using brivane::ui::testing::FrameDriver;

// Builds an app over `documents` separate documents of `pages` pages. The language is emptied so
// that controls carry their English texts; the frame tests find widgets by those texts ("Float
// panel", "Next Spread") and would miss them in another language.
BrivaneApp app_with_pages(std::uint64_t pages, int documents = 1) {
    BrivaneApp app(brivane::engine::Session{});
    for (int i = 0; i < documents; ++i)
        app.session.add_document(brivane::engine::DocState::new_(brivane::engine::testing::document(pages)));
    app.ui_state.language = "";
    return app;
}

// Turns what the driver's sink has recorded into id and argument pairs, in the order sent, so that
// a whole sequence can be compared at once. The sink keeps adding up, which is why tests clear it
// just before the clicks they measure.
std::vector<std::pair<std::string, Value>> commands(const FrameDriver& d) {
    std::vector<std::pair<std::string, Value>> out;
    for (const auto& c : d.sink.commands) out.emplace_back(c.id, c.args);
    return out;
}

TEST(DockGeometry, WidthsFlyoutPlaceAndTearOff) {
    struct Width {
        float width, delta, want;
    };
    // The sum of width and delta is held between 220 and 420: 253 + 200 = 453 comes back as 420,
    // and 253 - 100 = 153 as 220. The last two rows move by nothing, so a starting width outside
    // the range is pulled in as well.
    for (const Width& c : {Width{253, 0, 253}, Width{253, 100, 353}, Width{253, 200, 420}, Width{253, -100, 220},
                           Width{100, 0, 220}, Width{500, 0, 420}})
        EXPECT_EQ(dock::dragged_width(c.width, c.delta), c.want) << c.width << " " << c.delta;
    struct Place {
        bool expanded;
        std::optional<float> remembered;
        float x;
    };
    // Collapsed, the flyout sits 37 + 262 = 299 from the right edge and a remembered width has no
    // effect. Expanded, the dock's width is added: 300 when that is remembered, and 280 when
    // nothing is, since 37 + 280 + 262 = 579.
    for (const Place& c : {Place{false, std::nullopt, 1440 - 299}, Place{false, 300.0f, 1440 - 299},
                           Place{true, std::nullopt, 1440 - 579}, Place{true, 300.0f, 1440 - 37 - 300 - 262}}) {
        const kit::Vec2 at = dock::flyout_origin(1440, c.expanded, c.remembered);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, 120);
    }
    struct Drag {
        kit::Vec2 to;
        float scale;
        bool torn;
    };
    // The limit is 24 points of straight-line distance, and exactly 24 does not tear. A move of
    // (17, 17) does, being about 24.04 long though neither axis reaches 24. Pixels are divided by
    // the scale first: at scale 2, 40 pixels are 20 points and 50 are 25.
    for (const Drag& c : {Drag{{24, 0}, 1, false}, Drag{{24.1f, 0}, 1, true}, Drag{{17, 17}, 1, true},
                          Drag{{0, -30}, 1, true}, Drag{{40, 0}, 2, false}, Drag{{50, 0}, 2, true}})
        EXPECT_EQ(dock::tears_off({0, 0}, c.to, c.scale), c.torn) << c.to.x << "," << c.to.y;
}

// The icon column shows every icon that fits and folds the rest under its last place.
TEST(DockGeometry, IconsShownInAColumn) {
    struct Case {
        std::size_t count;
        float height;
        std::size_t want;
    };
    // With 29 per icon, 34 icons need 986. One less leaves 33 places, and as the last one goes to
    // the fold, 32 icons show. 680 gives 23 places and so 22 icons. A height of 28 has no place at
    // all, and the unsigned count must then be 0, not one below it.
    for (const Case& c : {Case{34, 1000, 34}, Case{34, 34 * 29, 34}, Case{34, 34 * 29 - 1, 32}, Case{34, 680, 22},
                          Case{34, 28, 0}, Case{34, 0, 0}, Case{0, 500, 0}})
        EXPECT_EQ(dock::icons_shown(c.count, c.height, 29), c.want) << c.count << " in " << c.height;
}

TEST(DockState, PanelTableFloatDockAndIcons) {
    EXPECT_EQ(dock::tabs().size(), 3u);
    EXPECT_EQ(dock::icon_panels().size(), 34u);
    EXPECT_EQ(dock::panel_title("swatches"), "Swatches");
    EXPECT_EQ(dock::panel_title("dataMerge"), "Data Merge");
    EXPECT_EQ(dock::panel_title("properties"), "Panel");  // titles come from the icon column only
    EXPECT_EQ(dock::panel_title("nothing"), "Panel");

    UiState s;
    // The flyout is open on one panel while another is floated, to show that floating closes the
    // flyout only when it holds the same panel. A panel must not be shown in both places.
    s.openPanel = "swatches";
    dock::float_panel(s, "stroke", 10, 20);
    EXPECT_EQ(s.openPanel, "swatches");  // another panel's flyout stays
    dock::float_panel(s, "swatches", 30, 40);
    EXPECT_EQ(s.openPanel, std::nullopt);
    // The list was "stroke", "swatches" before this call. The old "stroke" entry has to go when
    // the new one is added, or the panel would float twice; the order and both positions are
    // checked below.
    dock::float_panel(s, "stroke", 50, 60);  // floated again: moved to the end with its new place
    ASSERT_EQ(s.floating.size(), 2u);
    EXPECT_EQ(s.floating[0], (brivane::ui::FloatingPanel{"swatches", {30, 40}}));
    EXPECT_EQ(s.floating[1], (brivane::ui::FloatingPanel{"stroke", {50, 60}}));

    // An icon click: a floating panel is only raised; others toggle or switch the flyout.
    EXPECT_TRUE(dock::icon_clicked(s, "stroke"));
    EXPECT_EQ(s.openPanel, std::nullopt);
    // A false result means that the click went to the flyout and not to a floating panel. From
    // closed it opens "color", then switches to "links", and a second click on "links" closes it.
    EXPECT_FALSE(dock::icon_clicked(s, "color"));
    EXPECT_EQ(s.openPanel, "color");
    EXPECT_FALSE(dock::icon_clicked(s, "links"));
    EXPECT_EQ(s.openPanel, "links");
    EXPECT_FALSE(dock::icon_clicked(s, "links"));
    EXPECT_EQ(s.openPanel, std::nullopt);

    dock::dock_panel(s, "swatches");
    ASSERT_EQ(s.floating.size(), 1u);
    EXPECT_EQ(s.floating[0].first, "stroke");
    // Docking a name that is not floating leaves the list as it is, so a caller need not check
    // first.
    dock::dock_panel(s, "nothing");
    EXPECT_EQ(s.floating.size(), 1u);
}

TEST(ToolTable, GroupsShownToolsAndRows) {
    const auto slots = toolbar::slots();
    ASSERT_EQ(slots.size(), 21u);
    std::size_t tools = 0, groups = 0;
    std::vector<std::size_t> multi;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        tools += slots[i].tools.size();
        // The comparison adds 1 for a slot that holds tools and 0 for a separator, so 21 slots
        // less 18 groups leaves 3 separators.
        groups += !slots[i].separator();
        if (slots[i].tools.size() > 1) multi.push_back(i);
    }
    EXPECT_EQ(tools, 37u);
    EXPECT_EQ(groups, 18u);
    // These are the groups with more than one tool. The numbers are positions in `slots()`,
    // separators counted, and the cases below and the flyout state in the frame tests use the same
    // numbering, so a slot inserted in the table shifts them all.
    EXPECT_EQ(multi, (std::vector<std::size_t>{4, 6, 8, 9, 10, 11, 14, 15, 18}));

    struct Case {
        std::size_t slot;
        std::string current, icon;
        bool active;
        std::string tooltip;
    };
    // A group that holds the current tool shows it as active. Otherwise it shows one of its own
    // tools, inactive: with "selection" current, group 14 shows Free Transform, and an unknown
    // tool name is treated the same way. "Smooth Tool" has no shortcut, so its tooltip has no
    // parentheses.
    const Case cases[] = {
        {14, "rotate", "tool-rotate", true, "Rotate Tool (R)"},
        {14, "selection", "tool-free-transform", false, "Free Transform Tool (E)"},
        {9, "smooth", "tool-smooth", true, "Smooth Tool"},
        {7, "line", "tool-line", true, "Line Tool (\\)"},
        {0, "noSuchTool", "tool-selection", false, "Selection Tool (V)"},
    };
    for (const Case& c : cases) {
        const toolbar::Shown shown = toolbar::shown_tool(slots[c.slot], c.current);
        // The pointer is read on the following lines, so a null has to end the test here.
        ASSERT_NE(shown.tool, nullptr);
        EXPECT_EQ(shown.tool->icon, c.icon) << c.current;
        EXPECT_EQ(shown.active, c.active) << c.current;
        EXPECT_EQ(toolbar::tooltip(*shown.tool), c.tooltip);
    }
    // In French the tooltip names Shift as French keyboards print it, as the menus do.
    const auto page = toolbar::find_tool("page");
    ASSERT_TRUE(page);
    // `find_tool` answers with the slot's index and then the tool's index inside that slot, which
    // is how the row is reached here.
    EXPECT_EQ(toolbar::tooltip(slots[page->first].tools[page->second], "fr"), "Outil Page (Maj+P)");
    EXPECT_EQ(toolbar::tooltip(slots[page->first].tools[page->second], ""), "Page Tool (Shift+P)");
    EXPECT_EQ(toolbar::find_tool("shear"), (std::pair<std::size_t, std::size_t>{14, 3}));
    EXPECT_EQ(toolbar::find_tool("nothing"), std::nullopt);

    using Rows = std::vector<std::vector<std::size_t>>;
    // In two columns neighbours pair up, but a separator takes a row of its own and pairing starts
    // again after it. Slot 4 therefore stands alone before separator 5, and 15 before 16, while 13
    // and 14 pair right after 12.
    EXPECT_EQ(toolbar::rows(true), (Rows{{0, 1}, {2, 3}, {4}, {5}, {6, 7}, {8, 9}, {10, 11}, {12}, {13, 14}, {15}, {16},
                                         {17, 18}, {19, 20}}));
    EXPECT_EQ(toolbar::rows(false).size(), 21u);
    EXPECT_EQ(toolbar::panel_width(false), 40);
    EXPECT_EQ(toolbar::panel_width(true), 68);
}

TEST(ChromeText, TitleFittingTabsAndStatusLabels) {
    // The title is centred on 500: 100 wide, it runs from 450 to 550. The left group may end at
    // 437.5, a gap of 12.5, but not at 438, where the gap is exactly 12; on the right, 562 fails
    // for the same reason.
    EXPECT_EQ(chrome::title_left(500, 100, 300, 700), 450.0f);
    EXPECT_EQ(chrome::title_left(500, 100, 437.5f, 700), 450.0f);
    EXPECT_EQ(chrome::title_left(500, 100, 438, 700), std::nullopt);  // within 12 of the left group
    EXPECT_EQ(chrome::title_left(500, 100, 300, 562), std::nullopt);  // within 12 of the right group
    // Centred, 980 runs from 10 to 990 and leaves 10 on either side, under the gap needed, so
    // there is no place for it.
    EXPECT_EQ(chrome::title_left(500, 980, 0, 1000), std::nullopt);   // never shortened

    // A right-to-left title is isolated, so the zoom after it stays in place.
    const std::string arabic = "\xD9\x85\xD9\x84\xD9\x81";
    // The bytes around the name are U+2068 and U+2069, the Unicode marks that open and close an
    // isolate. The star for unsaved changes and the zoom stay outside them, and the left-to-right
    // "Notes" below gets no marks.
    EXPECT_EQ(chrome::tab_label(arabic, true, 50, false), "*\xE2\x81\xA8" + arabic + "\xE2\x81\xA9 @ 50%");
    EXPECT_EQ(chrome::tab_label("Notes", false, 50, false), "Notes @ 50%");
    EXPECT_EQ(chrome::tab_label("Notes", false, 33.4, true), "Notes @ 33% [Preview]");
    EXPECT_EQ(chrome::tab_width(100, true), 210);
    // The text gets 44 added and the result is at least 150: 100 + 44 = 144 is raised to 150,
    // while 400 + 44 = 444 stands. With the flag set, the same 100 gives 210.
    EXPECT_EQ(chrome::tab_width(100, false), 150);
    EXPECT_EQ(chrome::tab_width(400, false), 444);

    std::vector<std::string> presets;
    // Presets are factors, so 0.125 reads "12.5%" and 16 reads "1600%". A fraction is printed only
    // where there is one, and the list fixes the order as well as the texts.
    for (double z : chrome::ZOOM_PRESETS) presets.push_back(chrome::zoom_preset_label("", z));
    EXPECT_EQ(presets, (std::vector<std::string>{"5%", "12.5%", "25%", "50%", "75%", "100%", "200%", "400%", "800%",
                                                 "1600%"}));
    EXPECT_EQ(chrome::zoom_preset_label("fr", 0.125), "12,5%");
    EXPECT_EQ(chrome::zoom_preset_label("fr", 16), "1600%");
    // Unlike the preset labels, this one takes a percentage, so 50 means 50%, and it prints two
    // decimals whatever the value. The trailing bytes are the small down triangle; French changes
    // the decimal point to a comma.
    EXPECT_EQ(chrome::zoom_button_label("", 50), "50.00% \xE2\x96\xBE");
    EXPECT_EQ(chrome::zoom_button_label("fr", 33.333), "33,33% \xE2\x96\xBE");
    struct Move {
        const char* button;
        std::uint64_t p, n, want;
    };
    // Pages count from zero, so the last of 5 is 4. Both ends hold: "prev" on 0 stays at 0, where
    // an unsigned subtraction would wrap round, and "next" on 4 stays at 4, as it does on the page
    // of a one-page document.
    for (const Move& m : {Move{"first", 3, 5, 0}, Move{"prev", 0, 5, 0}, Move{"prev", 3, 5, 2}, Move{"next", 3, 5, 4},
                          Move{"next", 4, 5, 4}, Move{"last", 0, 5, 4}, Move{"next", 0, 1, 0}})
        EXPECT_EQ(chrome::page_target(m.button, m.p, m.n), m.want) << m.button << " " << m.p;
    EXPECT_EQ(chrome::preflight_label("", 0), "No errors \xE2\x96\xBE");
    EXPECT_EQ(chrome::preflight_label("", 1), "1 error \xE2\x96\xBE");
    EXPECT_EQ(chrome::preflight_label("", 3), "3 errors \xE2\x96\xBE");
    EXPECT_EQ(chrome::preflight_label("fr", 0), "Aucune erreur \xE2\x96\xBE");
    EXPECT_EQ(chrome::preflight_label("fr", 1), "1 erreur \xE2\x96\xBE");
    EXPECT_EQ(chrome::preflight_label("fr", 3), "3 erreurs \xE2\x96\xBE");
}

// Every text of the menu, panel and tool tables, and of the chrome's own controls, reaches
// `tr`: in English it comes back as it is; in French a row of the table comes back as its French
// byte for byte, any other text unchanged or through the fallbacks; the rows quoted for these
// tables translate exactly.
TEST(ChromeText, EveryTableLiteralReachesTr) {
    std::vector<std::string> texts;
    for (const auto& [title, label] : brivane::ui::menus::all_menu_items()) {
        texts.push_back(title);
        texts.push_back(label);
    }
    for (const auto& row : brivane::ui::menus::PANELS) texts.emplace_back(row.title);
    for (const toolbar::Slot& slot : toolbar::slots())
        for (const toolbar::ToolRow& tool : slot.tools) texts.emplace_back(tool.label);
    // These texts are written out by hand, as they come from none of the tables above. The text of
    // a new control is checked here only once it is added to this list.
    for (const char* t : {"Toggle double column", "Default Fill and Stroke (D)", "Swap Fill and Stroke (Shift+X)",
                          "Fill (X)", "Stroke (X)", "Formatting affects container (J)", "Formatting affects text (J)",
                          "Apply None (/)", "Apply Color", "Apply None", "Text Frame Options", "Normal (W)",
                          "Preview (W)", "Float panel", "Dock panel", "Close", "Home", "Search", "Reset",
                          "New Workspace\xE2\x80\xA6", "Delete Workspace", "First Spread", "Previous Spread",
                          "Next Spread", "Last Spread", "No errors", "error", "errors"})
        texts.emplace_back(t);
    const auto& table = brivane::ui::i18n::french::map();
    std::size_t rows = 0;
    for (const std::string& t : texts) {
        EXPECT_EQ(brivane::ui::i18n::tr("", t), t);
        const std::string_view fr = brivane::ui::i18n::tr("fr", t);
        EXPECT_FALSE(fr.empty()) << t;
        // The branches follow the order of precedence: an exact row of the table, then the
        // fallback lookup, then the text unchanged. Only exact rows are counted.
        if (auto it = table.find(t); it != table.end()) {
            ++rows;
            EXPECT_EQ(fr, it->second) << t;
        } else if (const auto fallback = brivane::ui::i18n::french_lookup(t)) {
            EXPECT_EQ(fr, *fallback) << t;
        } else {
            EXPECT_EQ(fr, t);
        }
    }
    // Without this the loop could pass while translating nothing: with an empty table, every text
    // would end in one of the other branches and still match.
    EXPECT_GT(rows, texts.size() / 2);
    // The loop above compares `tr` with the same table it reads. These pairs are written out, so a
    // changed row shows up as a failure.
    const std::pair<const char*, const char*> quoted[] = {
        {"Essentials", "Les essentiels"}, {"Typography", "Typographie"},
        {"[Basic] (working) \xE2\x96\xBE", "[Standard] (en cours) \xE2\x96\xBE"}};
    for (const auto& [en, fr] : quoted) EXPECT_EQ(brivane::ui::i18n::tr("fr", en), fr) << en;
}

// Through frames: what each control sends or changes.
TEST(ChromeFrames, ToolsProxyAndScreenMode) {
    BrivaneApp app = app_with_pages(3);
    FrameDriver d(app);
    // Widgets can be found only once frames have drawn them, so the driver settles before the
    // first lookup.
    d.settle();
    ASSERT_NE(d.widget("type"), nullptr);
    ASSERT_TRUE(d.click("type"));
    EXPECT_EQ(std::string(app.session.tool->id()), "type");
    // A secondary click on a group opens its flyout; a row chooses and closes it, Escape closes it.
    ASSERT_TRUE(d.click("rotate", brivane::ui::input::Button::Secondary) || d.click("freeTransform", brivane::ui::input::Button::Secondary));
    // The open flyout is kept as its slot's index. 14 is the group that holds Shear, as
    // `find_tool("shear")` gives {14, 3}.
    EXPECT_EQ(app.ui_state.tool_flyout, 14);
    ASSERT_TRUE(d.click("Shear Tool"));
    EXPECT_EQ(std::string(app.session.tool->id()), "shear");
    EXPECT_EQ(app.ui_state.tool_flyout, std::nullopt);
    // Escape closes an open flyout, as it closes a menu, and changes nothing else.
    ASSERT_TRUE(d.click("shear", brivane::ui::input::Button::Secondary));
    EXPECT_EQ(app.ui_state.tool_flyout, 14);
    d.press(brivane::ui::input::Key::Escape);
    d.settle();
    EXPECT_EQ(app.ui_state.tool_flyout, std::nullopt);
    EXPECT_EQ(std::string(app.session.tool->id()), "shear");

    d.sink.commands.clear();
    ASSERT_TRUE(d.click("Swap Fill and Stroke (Shift+X)"));
    ASSERT_TRUE(d.click("Default Fill and Stroke (D)"));
    ASSERT_TRUE(d.click("Apply None (/)"));
    ASSERT_TRUE(d.click("screen_mode"));
    const auto sent = commands(d);
    // Four clicks make six commands: Swap and Default each send the fill and then the stroke. Only
    // Default sends a tint with them, and the screen mode button sends an empty object of
    // arguments.
    const std::vector<std::pair<std::string, Value>> want = {
        {"object.fill", {{"swatch", "[Black]"}}}, {"object.stroke", {{"swatch", "[None]"}}},
        {"object.fill", {{"swatch", "[None]"}, {"tint", 1.0}}},
        {"object.stroke", {{"swatch", "[Black]"}, {"tint", 1.0}}},
        {"object.fill", {{"swatch", "[None]"}}},  {"view.togglePreview", Value::object()}};
    EXPECT_EQ(sent, want);
    EXPECT_EQ(app.ui_state.screenMode, brivane::ui::ScreenMode::preview);
    // The button may go by either name. The second click is tried only if the first found nothing,
    // as two clicks would switch the column on and off again.
    ASSERT_TRUE(d.click("Toggle double column") || d.click("double-chevron-right"));
    EXPECT_TRUE(app.ui_state.toolsDoubleColumn);
}

// Holding the primary button on a group for more than 0.35 seconds of frame time opens its
// flyout; the release that ends the hold chooses nothing.
TEST(ChromeFrames, HoldOpensAToolFlyout) {
    namespace input = brivane::ui::input;
    BrivaneApp app = app_with_pages(1);
    FrameDriver d(app);
    d.settle();
    const kit::WidgetRecord* pen = d.widget("pen");
    ASSERT_NE(pen, nullptr);
    const kit::Vec2 c = pen->rect.centre();
    // The press is sent without its release, after a move that brings the pointer over the button.
    d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}}});
    d.step(12);  // 0.2 seconds
    EXPECT_EQ(app.ui_state.tool_flyout, std::nullopt);
    // Twelve steps are 0.2 seconds, so this makes 0.4 in all and passes the 0.35 limit. The flyout
    // has to open while the button is still down.
    d.step(12);
    EXPECT_EQ(app.ui_state.tool_flyout, 8);
    d.send({input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
    d.settle();
    EXPECT_EQ(app.ui_state.tool_flyout, 8);
    // The release over the button must not count as a click, which would have chosen the pen.
    EXPECT_EQ(std::string(app.session.tool->id()), "selection");
    ASSERT_TRUE(d.click("Add Anchor Point Tool"));
    EXPECT_EQ(std::string(app.session.tool->id()), "addAnchor");
    EXPECT_EQ(app.ui_state.tool_flyout, std::nullopt);
}

TEST(ChromeFrames, DockTabsFlyoutAndFloating) {
    BrivaneApp app = app_with_pages(1);
    FrameDriver d(app);
    d.settle();
    ASSERT_TRUE(d.click("pages"));
    EXPECT_EQ(app.ui_state.dockTab, "pages");
    ASSERT_TRUE(d.click("swatches"));
    EXPECT_EQ(app.ui_state.openPanel, "swatches");
    ASSERT_TRUE(d.click("color"));
    EXPECT_EQ(app.ui_state.openPanel, "color");
    ASSERT_TRUE(d.click("Float panel"));
    EXPECT_EQ(app.ui_state.openPanel, std::nullopt);
    ASSERT_EQ(app.ui_state.floating.size(), 1u);
    EXPECT_EQ(app.ui_state.floating[0].first, "color");
    // The floating panel has to be drawn before its "Dock panel" button can be found.
    d.step(2);
    ASSERT_NE(d.widget("Dock panel"), nullptr);
    ASSERT_TRUE(d.click("Dock panel"));
    EXPECT_TRUE(app.ui_state.floating.empty());
    // A drag of the flyout's title bar past 24 points tears the panel off under the pointer.
    ASSERT_TRUE(d.click("swatches"));
    // The flyout's place is worked out with the function tested above, so the drag still starts on
    // the title bar if the window or the remembered dock width differs.
    const kit::Vec2 at = dock::flyout_origin(app.window_width, true, dock::remembered_width());
    // The pointer goes 40 left and 67 down, about 78 points in a straight line and well past the
    // 24 needed.
    d.drag({at.x + 60, at.y + 13}, {at.x + 20, at.y + 80});
    ASSERT_EQ(app.ui_state.floating.size(), 1u);
    EXPECT_EQ(app.ui_state.floating[0].first, "swatches");
    EXPECT_EQ(app.ui_state.openPanel, std::nullopt);
}

TEST(ChromeFrames, TabsStatusBarAndWorkspaces) {
    BrivaneApp app = app_with_pages(4, 2);
    FrameDriver d(app);
    d.settle();
    const auto* tab = d.widget("docclose/0");
    ASSERT_NE(tab, nullptr);
    d.sink.commands.clear();
    ASSERT_TRUE(d.click("docclose/0"));
    ASSERT_EQ(commands(d).size(), 1u);
    EXPECT_EQ(commands(d)[0], (std::pair<std::string, Value>{"file.close", {{"index", 0}}}));
    EXPECT_EQ(app.session.docs.size(), 1u);

    // 99 is no page of this four-page document, so a missing current page fails the checks below
    // and cannot pass for page 0.
    const auto page = [&] { return brivane::ui::canvas::current_page(app).value_or(99); };
    d.step(3);
    ASSERT_EQ(page(), 0u);
    ASSERT_TRUE(d.click("Next Spread"));
    EXPECT_EQ(page(), 1u);
    ASSERT_TRUE(d.click("Last Spread"));
    EXPECT_EQ(page(), 3u);
    ASSERT_TRUE(d.click("Next Spread"));
    EXPECT_EQ(page(), 3u);
    ASSERT_TRUE(d.click("First Spread"));
    ASSERT_TRUE(d.click("Previous Spread"));
    EXPECT_EQ(page(), 0u);
    ASSERT_NE(d.widget("page"), nullptr);
    // The box counts from one for the reader, while `current_page` counts from zero.
    EXPECT_EQ(d.widget("page")->text, "1");
    // While the parent spread is edited, the page box names it.
    ASSERT_TRUE(app.run("layout.parents.edit", {{"on", true}}));
    // The box's text belongs to the last frame drawn, so a command run outside a frame shows only
    // after more steps.
    d.step(3);
    EXPECT_EQ(d.widget("page")->text, "A-Parent");
    ASSERT_TRUE(app.run("layout.parents.edit", {{"on", false}}));
    d.step(3);
    EXPECT_EQ(d.widget("page")->text, "1");

    d.sink.commands.clear();
    ASSERT_TRUE(d.click("zoom"));
    ASSERT_TRUE(d.click("200%"));
    ASSERT_TRUE(d.click("workspace"));
    ASSERT_TRUE(d.click("Typography"));
    const auto sent = commands(d);
    // Four clicks but two commands: opening the zoom and workspace lists sends nothing, and only
    // the choice in each does.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (std::pair<std::string, Value>{"view.zoom", {{"zoom", 2.0}}}));
    EXPECT_EQ(sent[1], (std::pair<std::string, Value>{"window.workspace", {{"name", "Typography"}}}));
    EXPECT_EQ(app.ui_state.workspace, "Typography");
    // A workspace also arranges the interface: this one opens the paragraph styles flyout.
    EXPECT_EQ(app.ui_state.openPanel, "paragraphStyles");
}

}  // namespace chrome_test
