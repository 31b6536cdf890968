// The control bar and the contextual task bar: the task bar's place for selection boxes near
// every canvas edge, which controls each bar chooses, the values the text controls derive (the
// automatic leading among them), and, through frames, the one command with one value each
// control sends, the typed texts that send nothing, and the bars in the app's own frames.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/tests/fixture.h"
#include "ui/app.h"
#include "ui/chrome/control_bar.h"
#include "ui/chrome/task_bar.h"
#include "ui/kit/log.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/panels/text_attrs.h"
#include "ui/widgets.h"
#include "support/driver.h"
#include "support/text_app.h"

namespace bars_test {

namespace chrome = brivane::ui::chrome;
namespace taskbar = brivane::ui::taskbar;
namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;
using brivane::engine::Session;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::panels::SelInfo;
using brivane::ui::testing::FrameDriver;
using Sent = std::vector<std::pair<std::string, Value>>;

// The text frame app, its frame selected as an object.
struct BarApp : brivane::ui::testing::TextApp {
    // The tests start with the frame selected as an object; a test of text controls calls
    // select_text afterwards to replace that selection.
    BarApp() { select_frame(); }
    void select_text(std::uint64_t anchor, std::uint64_t focus) { select(anchor, focus); }
};

// A summary as the Properties panel will make it for one text frame.
SelInfo text_frame_info() {
    // The numbers are picked to be told apart once shown: the bounds are edges, not sizes, so {10,
    // 20, 110, 70} reads as X 10, Y 20, W 100, H 50, and an opacity of 0.25 reads as 25%.
    SelInfo s;
    s.kind = "<text frame>";
    s.is_text = true;
    s.text_columns = 2;
    s.count = 1;
    s.bounds = {10, 20, 110, 70};
    s.fill = "[Paper]";
    s.stroke = "[Black]";
    s.stroke_weight = 1;
    s.opacity = 0.25;
    s.drop_shadow = true;
    s.wrap_mode = "boundingBox";
    return s;
}

// A window for the layout under test.
template <class F>
void in_window(F&& body) {
    // Place and size are set again on each frame, so widgets keep their rectangles between frames
    // and a centre taken from the last frame still lies on its widget in the next.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1420, 300));
    ImGui::Begin("bars-test", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::SetCursorScreenPos(ImVec2(8, 60));
    body();
    ImGui::End();
}

// A missing widget fails here, but the ASSERT returns from this helper alone: the calling test
// goes on with the failure recorded, so later mismatches may only follow from the first one.
void click_at(FrameDriver& d, const kit::WidgetRecord* w) {
    ASSERT_TRUE(w);
    const kit::Vec2 c = w->rect.centre();
    // Move, press and release go in as one batch at a single point, so the pointer is over the
    // widget when the button goes down and no drag arises.
    d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
            input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
    d.settle();
}

// Types `text` over the whole of the number field `id` and presses Enter.
void enter(FrameDriver& d, std::string_view id, std::string_view text) {
    // The click puts the keyboard on the field, the select-all chord makes the typed text replace
    // the old value instead of joining it, and Enter commits. Both modifier flags are set, so the
    // chord holds whichever one is read.
    click_at(d, d.widget_of("numField", id));
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    d.press(input::Key::A, ctrl);
    d.type(text);
    d.press(input::Key::Enter);
}

// ---- the task bar's place

TEST(TaskBarPlacement, UnderAboveAndClampedInsideTheCanvas) {
    using R = kit::Rect;
    // The wanted point is the bar's top left corner. Under a box it is the box's centre less half
    // the width, and 14 below its bottom: for {400, 100, 600, 300} and width 420 that is 500 - 210
    // = 290 and 300 + 14 = 314.
    struct Case {
        const char* what;
        R selection, canvas;
        float width;
        kit::Vec2 want;
    };
    // The edge cases fix which limit wins. Right of the canvas, x stops at 1000 - 420 - 8 = 572.
    // When the bar is wider than the canvas the left limit wins, as 200 + 8 = 208 for the offset
    // canvas. On a canvas 40 high the bottom limit wins over the top one, as 40 - 44 = -4.
    const R canvas{0, 0, 1000, 800};
    for (const Case& c : {
             Case{"under, centred", {400, 100, 600, 300}, canvas, 420, {290, 314}},
             Case{"first frame: the assumed width", {400, 100, 600, 300}, canvas, taskbar::FIRST_WIDTH, {290, 314}},
             Case{"low: above the box", {400, 600, 600, 760}, canvas, 420, {290, 550}},
             Case{"low and tall: not above the canvas top", {400, 20, 600, 760}, canvas, 420, {290, 8}},
             Case{"a short canvas: 44 above its bottom", {400, 5, 600, 35}, {0, 0, 1000, 40}, 420, {290, -4}},
             Case{"left of the canvas: 8 inside", {-500, 100, -300, 200}, canvas, 420, {8, 214}},
             Case{"right of the canvas: 8 inside", {1200, 100, 1400, 200}, canvas, 420, {572, 214}},
             Case{"wider than the canvas: its centre", {-200, 100, 1200, 200}, canvas, 420, {290, 214}},
             Case{"a canvas narrower than the bar", {100, 100, 200, 200}, {0, 0, 300, 800}, 420, {8, 214}},
             Case{"an offset canvas", {400, 100, 600, 300}, {200, 50, 1200, 850}, 1100, {208, 314}},
         }) {
        // A box ending at 760 would put the bar at 774, past the limit of 800 - 44 = 756, so it
        // goes 50 above the box's top: 600 - 50 = 550. For a box starting at 20 that would be -30,
        // so it is held at 8.
        const kit::Vec2 at = taskbar::placement(c.selection, c.canvas, c.width);
        EXPECT_FLOAT_EQ(at.x, c.want.x) << c.what;
        EXPECT_FLOAT_EQ(at.y, c.want.y) << c.what;
    }
    // Edges count as part of a rectangle, so a shared corner is enough to meet; the two false
    // cases below leave a gap of half a point across and of one point down.
    EXPECT_TRUE(taskbar::meets({0, 0, 10, 10}, {10, 10, 20, 20})) << "touching corners meet";
    EXPECT_TRUE(taskbar::meets({-50, -50, 500, 500}, {0, 0, 10, 10}));
    EXPECT_FALSE(taskbar::meets({0, 0, 10, 10}, {10.5f, 0, 20, 10}));
    EXPECT_FALSE(taskbar::meets({0, 20, 10, 30}, {0, 0, 10, 19}));

    // An open flyout over the canvas's right side: the bar goes beside it, never under it.
    const R flyout{700, 120, 962, 780};
    // The canvas is cut at the flyout's left edge, so its right side moves from 1000 to 700; the
    // flyout's top and bottom play no part in the result.
    EXPECT_EQ(taskbar::beside(canvas, flyout), (R{0, 0, 700, 800}));
    EXPECT_EQ(taskbar::beside(canvas, {1037, 120, 1299, 780}), canvas) << "a flyout clear of the canvas";
    // Centred on the box the bar would start at 825 - 210 = 615, under the flyout. In the cut
    // canvas it is held at 700 - 420 - 8 = 272 and ends at 692.
    const kit::Vec2 at = taskbar::placement({750, 100, 900, 300}, taskbar::beside(canvas, flyout), 420);
    EXPECT_LE(at.x + 420, flyout.x0);
}

TEST(BarChoice, TextOrObjectControls) {
    // The two type tools bring the text controls by themselves; the selection tool needs the
    // second argument to be true, and typeOnPath does not count as a type tool here.
    EXPECT_TRUE(chrome::shows_text_controls("type", false));
    EXPECT_TRUE(chrome::shows_text_controls("verticalType", false));
    EXPECT_TRUE(chrome::shows_text_controls("selection", true));
    EXPECT_FALSE(chrome::shows_text_controls("selection", false));
    EXPECT_FALSE(chrome::shows_text_controls("typeOnPath", false));

    // The three summaries differ in what the choice depends on: one text frame, the same summary
    // with a count of two, and a single object that is not marked as text.
    SelInfo one = text_frame_info();
    SelInfo two = one;
    two.count = 2;
    SelInfo rect;
    rect.count = 1;
    using C = taskbar::Choice;
    // A true first argument settles both flags whatever the summary holds, null included.
    // Otherwise the first flag needs a summary that is text with a count of one, and the second
    // stays false.
    EXPECT_EQ(taskbar::choose(true, nullptr), (C{true, true}));
    EXPECT_EQ(taskbar::choose(true, &rect), (C{true, true}));
    EXPECT_EQ(taskbar::choose(false, &one), (C{true, false})) << "a text frame as an object: Fit Text shows";
    EXPECT_EQ(taskbar::choose(false, &two), (C{false, false})) << "two text frames: object controls";
    EXPECT_EQ(taskbar::choose(false, &rect), (C{false, false}));
    EXPECT_EQ(taskbar::choose(false, nullptr), (C{false, false}));

    // The icon set is smaller than the set of alignments: the four justified kinds share one icon,
    // and an empty, unknown or spine-relative alignment falls back to the left icon, so there is
    // always one to draw.
    for (const auto& [align, icon] : std::vector<std::pair<std::string_view, std::string_view>>{
             {"left", "palign-left"}, {"", "palign-left"}, {"towardsSpine", "palign-left"}, {"bogus", "palign-left"},
             {"center", "palign-center"}, {"right", "palign-right"}, {"leftJustified", "palign-justify-left"},
             {"centerJustified", "palign-justify-left"}, {"rightJustified", "palign-justify-left"},
             {"fullyJustified", "palign-justify-left"}})
        EXPECT_EQ(taskbar::align_icon(align), icon) << align;
}

TEST(ControlBarValues, PositionColumnsAndTextShown) {
    // Without a summary the four values are empty optionals rather than zeros, so a field can stay
    // blank instead of showing a position that is not there.
    EXPECT_EQ(chrome::position_fields(nullptr), (std::array<std::optional<double>, 4>{}));
    const SelInfo s = text_frame_info();
    EXPECT_EQ(chrome::position_fields(&s), (std::array<std::optional<double>, 4>{10.0, 20.0, 100.0, 50.0}));

    // The entry is cut, not rounded (12.99 gives 12), and held between 1 and the largest 32-bit
    // value. The bounds must come before the conversion, since in C++ turning NaN, an infinity or
    // 1e20 into an unsigned integer is undefined.
    for (const auto& [entered, sent] : std::vector<std::pair<double, std::uint32_t>>{
             {0, 1}, {-3, 1}, {2.7, 2}, {1, 1}, {12.99, 12}, {1e20, std::numeric_limits<std::uint32_t>::max()},
             {-std::numeric_limits<double>::infinity(), 1}, {std::numeric_limits<double>::quiet_NaN(), 1}})
        EXPECT_EQ(chrome::columns_sent(entered), sent) << entered;

    // A leading that is absent or of kind "auto" is the size times the paragraph's autoLeading, or
    // times 1.2 when that is missing or no number: 10 gives 12, and with 1.5 it gives 15. A
    // leading in points shows its own value, and a value or size that is not a number leaves the
    // field empty.
    struct Leading {
        Value attrs;
        std::optional<double> shown;
    };
    for (const Leading& c : {
             Leading{{{"chars", {{"size", 10}}}, {"para", Value::object()}}, 12.0},
             Leading{{{"chars", {{"size", 10}}}, {"para", {{"autoLeading", 1.5}}}}, 15.0},
             Leading{{{"chars", {{"size", 10}, {"leading", {{"kind", "auto"}}}}}, {"para", {{"autoLeading", "x"}}}}, 12.0},
             Leading{{{"chars", {{"size", 10}, {"leading", {{"kind", "points"}, {"value", 14}}}}}}, 14.0},
             Leading{{{"chars", {{"size", 10}, {"leading", {{"kind", "points"}, {"value", "x"}}}}}}, std::nullopt},
             Leading{{{"chars", {{"size", "10"}}}}, std::nullopt},
         }) {
        const std::optional<double> got = chrome::text_shown(&c.attrs).leading;
        // This has to stop the test, as the comparison below reads c.shown, which must not be read
        // when it is empty.
        ASSERT_EQ(got.has_value(), c.shown.has_value()) << c.attrs.dump();
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.shown) << c.attrs.dump();
        }
    }

    // Null attributes give the defaults a fresh paragraph would show: left aligned and hyphenated,
    // with the numbers left empty.
    const chrome::TextShown none = chrome::text_shown(nullptr);
    EXPECT_EQ(none.align, "left");
    EXPECT_TRUE(none.hyphenate);
    EXPECT_FALSE(none.overridden);
    EXPECT_FALSE(none.size || none.leading || none.hscale || none.left_indent);

    // Mixed input in one value: hScale is stored as a factor and shown as a percentage, so 1 reads
    // as 100, and a single character override is enough to mark the style as overridden although
    // the paragraph count is 0.
    const Value attrs = {{"chars", {{"fontFamily", "Source Serif 4"}, {"fontStyle", 3}, {"hScale", 1}}},
                         {"para", {{"align", "centerJustified"}, {"hyphenate", false}, {"spaceAfter", 6}}},
                         {"paragraphStyle", "Body"}, {"paraOverrides", 0}, {"charOverrides", 1}};
    const chrome::TextShown t = chrome::text_shown(&attrs);
    EXPECT_EQ(t.family, "Source Serif 4");
    EXPECT_EQ(t.style, "") << "a style that is not a string reads as the empty name";
    EXPECT_EQ(t.hscale, 100.0);
    EXPECT_EQ(t.align, "centerJustified");
    EXPECT_FALSE(t.hyphenate);
    EXPECT_EQ(t.space_after, 6.0);
    EXPECT_EQ(t.paragraph_style, "Body");
    EXPECT_TRUE(t.overridden);
    // An override count must be a positive whole number to matter; zero, a negative, a fraction
    // and a number written as a string are all read as no override.
    for (const Value& counts : {Value{{"paraOverrides", 0}, {"charOverrides", 0}}, Value{{"paraOverrides", -2}},
                                Value{{"charOverrides", 1.5}}, Value{{"paraOverrides", "3"}}})
        EXPECT_FALSE(chrome::text_shown(&counts).overridden) << counts.dump();
    const Value empty = Value::object();
    EXPECT_EQ(chrome::text_shown(&empty).align, "left");
    const Value bogus{{"para", {{"align", "sideways"}}}};
    EXPECT_EQ(chrome::text_shown(&bogus).align, "left");
}

// ---- frames

TEST(ControlBarFrames, ObjectControlsSendOneValueEach) {
    BarApp b;
    // The layout below refers to both the app and this summary, so both are declared before the
    // driver and outlive it. The summary does not follow the edits: the fields show the same
    // values after a command as before it.
    const SelInfo sel = text_frame_info();
    FrameDriver d([&] { in_window([&] { chrome::object_controls(b.app, &sel); }); });
    d.step(3);
    ASSERT_TRUE(d.widget_of("numField", "cx"));
    EXPECT_EQ(d.widget_of("numField", "cop")->text, "25%");
    EXPECT_EQ(d.widget_of("numField", "crot")->text, "0\xC2\xB0") << "from the engine's transform.info";
    EXPECT_EQ(d.widget_of("numField", "ccols")->text, "2");
    EXPECT_TRUE(d.widget_of("iconButton", "wrap-bbox")->checked);
    EXPECT_FALSE(d.widget_of("iconButton", "wrap-none")->checked);
    EXPECT_TRUE(d.widget_of("iconButton", "panel-effects")->checked);
    EXPECT_EQ(d.widget_of("swatchPicker", "ctlfill")->text, "[Paper]");

    // Texts that do not read as finite numbers, or angles beyond a turn, send nothing and the
    // field shows its value again.
    for (const char* bad : {"nan", "1e400", "abc", "inf", "1e308", "-361"}) {
        // The bad texts fail in different ways: 1e400 is too large for a double, 1e308 is finite
        // but far beyond a turn, and -361 is just past one.
        enter(d, "crot", bad);
        d.step();
        EXPECT_EQ(d.widget_of("numField", "crot")->text, "0\xC2\xB0") << bad;
    }
    // A shear steeper than the command takes is the field's to refuse, not the engine's to cut.
    for (const char* steep : {"89", "-85.5"}) {
        // One angle of each sign, so the limit is shown to apply to the size of the shear and not
        // to its upper end alone.
        enter(d, "cshr", steep);
        d.step();
        EXPECT_EQ(d.widget_of("numField", "cshr")->text, "0\xC2\xB0") << steep;
    }
    // Checked once for both loops, and before the valid entries, because the list compared further
    // down has to start with the first of those.
    EXPECT_TRUE(b.runs.empty()) << b.runs.size();

    // From here the entries and clicks stand in the same order as the commands in the wanted list.
    // Entering 2.7 still sends a command although it is cut to 2, the count already shown.
    enter(d, "crot", "90");
    enter(d, "ccols", "0");
    enter(d, "ccols", "2.7");
    enter(d, "ccols", "-3");
    enter(d, "cop", "50");
    enter(d, "csw", "2");
    // The weight holds the panels' bound itself: below none is none, past the most is the most.
    enter(d, "csw", "-3");
    enter(d, "csw", "5000");
    click_at(d, d.widget_of("button", "Flip Horizontal"));
    click_at(d, d.widget_of("button", "Rotate 90\xC2\xB0 Clockwise"));
    click_at(d, d.widget_of("iconButton", "tool-rotate"));
    click_at(d, d.widget_of("iconButton", "fit-center"));
    click_at(d, d.widget_of("iconButton", "wrap-contour"));
    click_at(d, d.widget_of("iconButton", "panel-effects"));
    // Shown units are turned into stored ones on the way: 50% is sent as 0.5, and the weights -3
    // and 5000 as 0 and 800. A clockwise quarter turn is sent as -90, so positive angles turn the
    // other way, as the tool-rotate button's 90 does.
    const Sent want{{"transform.set", {{"rotation", 90.0}}},
                    {"object.textFrameOptions", {{"columns", 1}}},
                    {"object.textFrameOptions", {{"columns", 2}}},
                    {"object.textFrameOptions", {{"columns", 1}}},
                    {"object.opacity", {{"opacity", 0.5}}},
                    {"object.stroke", {{"weight", 2.0}}},
                    {"object.stroke", {{"weight", 0.0}}},
                    {"object.stroke", {{"weight", 800.0}}},
                    {"transform.flip", {{"axis", "horizontal"}}},
                    {"transform.rotate", {{"angle", -90}}},
                    {"transform.rotate", {{"angle", 90}}},
                    {"object.fit", {{"mode", "centerContent"}}},
                    {"object.textWrap", {{"mode", "contour"}}},
                    {"object.dropShadow", Value::object()}};
    EXPECT_EQ(b.runs, want);
    // JSON numbers of different types compare equal when their values do, so the list above would
    // pass with 90 in place of 90.0. The number types sent are therefore checked on their own.
    EXPECT_TRUE(b.runs[0].second["rotation"].is_number_float());
    EXPECT_TRUE(b.runs[1].second["columns"].is_number_unsigned());
}

// W and H of no size or less are refused with the reason, as in the Properties panel; X and Y
// take any number.
TEST(ControlBarFrames, WidthAndHeightAboveZero) {
    BarApp b;
    const SelInfo sel = text_frame_info();
    FrameDriver d([&] { in_window([&] { chrome::object_controls(b.app, &sel); }); });
    d.step(3);
    (void)brivane::ui::widgets::num::take_refusal();
    for (const char* id : {"cw", "ch"})
        for (const char* bad : {"0", "-5", "-0"}) {
            // "-0" is in the list because a negative zero is not less than zero: the test for a
            // valid size has to refuse equality too. The refusal is taken in each round, so one
            // round cannot pass on the message of the one before.
            enter(d, id, bad);
            d.step();
            EXPECT_EQ(brivane::ui::widgets::num::take_refusal(), "Width and height must be greater than 0")
                << id << bad;
        }
    EXPECT_TRUE(b.runs.empty()) << b.runs.size();
    // The unit typed with the number decides how it is read, and the command carries points
    // whatever unit the document shows.
    enter(d, "cw", "50pt");  // the document is in picas
    // The same sign that is refused for a width passes here, since a position may lie left of the
    // origin.
    enter(d, "cx", "-5pt");
    const Sent want{{"transform.set", {{"width", 50.0}}}, {"transform.set", {{"x", -5.0}}}};
    EXPECT_EQ(b.runs, want);
    EXPECT_FALSE(brivane::ui::widgets::num::take_refusal());
}

TEST(ControlBarFrames, WithoutASummaryTheFieldsAreEmptyAndStillSend) {
    BarApp b;
    FrameDriver d([&] { in_window([&] { chrome::object_controls(b.app, nullptr); }); });
    d.step(3);
    // The position and rotation fields are still laid out, only blank, while opacity, stroke
    // weight and columns are left out altogether.
    EXPECT_EQ(d.widget_of("numField", "cx")->text, "");
    EXPECT_EQ(d.widget_of("numField", "crot")->text, "") << "transform.info is not asked";
    EXPECT_FALSE(d.widget_of("numField", "cop"));
    EXPECT_FALSE(d.widget_of("numField", "csw"));
    EXPECT_FALSE(d.widget_of("numField", "ccols"));
    EXPECT_FALSE(d.widget_of("iconButton", "wrap-none")->checked);
    EXPECT_EQ(d.widget_of("swatchPicker", "ctlfill")->text, "");
    // Nothing selected: the engine's refusal becomes the status text and nothing changes.
    ASSERT_TRUE(b.app.session.execute("selection.set", {{"ids", Value::array()}}));
    // Kept to compare with the state after the refusals: equality of the two shows that a refused
    // command leaves the document as it was.
    const auto before = b.app.session.active_state()->doc;
    enter(d, "crot", "30");
    // A command is recorded in runs even when the engine refuses it, so the list tells what was
    // sent, not what succeeded.
    ASSERT_EQ(b.runs, (Sent{{"transform.set", {{"rotation", 30.0}}}}));
    // Run again straight on the session to get hold of the error itself; the status text left by
    // the field's own attempt must be that error's sentence.
    const auto refused = b.app.session.execute("transform.set", {{"rotation", 30.0}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(b.app.ui_state.status_text, refused.error().sentence());
    EXPECT_EQ(b.app.session.active_state()->doc, before) << "the same snapshot";
    // The refused command is still in the list and would stand before the one for 45.
    b.runs.clear();
    b.select_frame();
    enter(d, "crot", "45");
    ASSERT_EQ(b.runs, (Sent{{"transform.set", {{"rotation", 45.0}}}}));
    const Value rotated = *b.app.session.execute("transform.info", Value::object());
    EXPECT_NEAR(rotated["rotation"].get<double>(), 45, 1e-9);
}

TEST(ControlBarFrames, TextControlsSendOneAttributeEach) {
    BarApp b;
    b.select_text(0, 5);
    FrameDriver d([&] {
        in_window([&] {
            // The attributes are read anew in each frame, so the controls follow the edits made by
            // earlier entries. The local keeps the value alive while text_controls uses the bare
            // pointer, and anything but an object is passed as null.
            const auto attrs = brivane::ui::panels::text_attrs(b.app.session);
            chrome::text_controls(b.app, attrs && attrs->is_object() ? attrs.get() : nullptr);
        });
    });
    d.step(3);
    // Taken before the edits, because the wanted value for the Hyphenate box is the opposite of
    // what the text had at the start.
    const Value before = b.attrs();
    ASSERT_TRUE(d.widget_of("numField", "csize"));
    EXPECT_FALSE(d.widget_of("numField", "csize")->text.empty());
    EXPECT_TRUE(d.widget_of("iconButton", "align-left")->checked);
    // Leaving untouched fields sends nothing.
    click_at(d, d.widget_of("numField", "csize"));
    // Moving to another field commits the first one, and Enter commits the second, so both ways of
    // leaving a field are tried without a change.
    click_at(d, d.widget_of("numField", "ctrack"));
    d.press(input::Key::Enter);
    EXPECT_TRUE(b.runs.empty());

    enter(d, "csize", "14");
    // Reads the attribute back from the text, so the entry is known to have taken effect and not
    // merely to have been sent.
    EXPECT_EQ(b.attrs()["chars"]["size"], 14.0);
    // Held at the least size, 0.1. The next entry is held at the same 0.1, which the field already
    // shows by then, and so sends no second command.
    enter(d, "csize", "0");
    enter(d, "csize", "-3");  // already held at the minimum: nothing more
    enter(d, "clead", "18");
    enter(d, "chs", "95");
    enter(d, "ctrack", "-20");
    enter(d, "cli", "12pt");
    enter(d, "csa", "6pt");
    click_at(d, d.widget_of("iconButton", "align-center"));
    click_at(d, d.widget_of("checkbox", "Hyphenate"));
    // Character and paragraph attributes go by different commands, one attribute at a time. A
    // typed leading becomes a points object in place of the automatic one, 95% is sent as 0.95,
    // and a missing hyphenate counts as on, as it does in text_shown.
    const Sent want{{"type.char", {{"attrs", {{"size", 14.0}}}}},
                    {"type.char", {{"attrs", {{"size", 0.1}}}}},
                    {"type.char", {{"attrs", {{"leading", {{"kind", "points"}, {"value", 18.0}}}}}}},
                    {"type.char", {{"attrs", {{"hScale", 0.95}}}}},
                    {"type.char", {{"attrs", {{"tracking", -20.0}}}}},
                    {"type.para", {{"attrs", {{"leftIndent", 12.0}}}}},
                    {"type.para", {{"attrs", {{"spaceAfter", 6.0}}}}},
                    {"type.para", {{"attrs", {{"align", "center"}}}}},
                    {"type.para", {{"attrs", {{"hyphenate", !before["para"].value("hyphenate", true)}}}}}};
    EXPECT_EQ(b.runs, want);
    const Value after = b.attrs();
    EXPECT_EQ(after["para"]["align"], "center");
    EXPECT_EQ(after["chars"]["size"], 0.1);
    // The buttons take their checked state when they are laid out, so a frame must pass before the
    // new alignment can be seen on them.
    d.step();
    EXPECT_TRUE(d.widget_of("iconButton", "align-center")->checked);
    EXPECT_FALSE(d.widget_of("iconButton", "align-left")->checked);
}

TEST(TaskBarFrames, ObjectControlsAndTheMoreMenu) {
    BarApp b;
    // Held by reference in the layout, so the change of count near the end of the test reaches the
    // bar in the following frames.
    SelInfo sel;
    sel.kind = "<image>";
    sel.is_image = true;
    sel.count = 2;
    sel.fill = "[Paper]";
    sel.stroke = "[Black]";
    sel.stroke_weight = 1;
    FrameDriver d([&] {
        in_window([&] {
            taskbar::object_controls(b.app, &sel);
            taskbar::more(b.app);
        });
    });
    d.step(3);
    for (const char* icon : {"fit-fill", "fit-prop", "fit-frame", "fit-center", "objalign-top", "objalign-bottom"})
        EXPECT_TRUE(d.widget_of("iconToggle", icon)) << icon;
    EXPECT_FALSE(d.widget_of("iconToggle", "fit-content")) << "four fit buttons in the task bar";
    EXPECT_EQ(d.widget_of("numField", "tb_sw")->text, "1 pt");
    click_at(d, d.widget_of("iconToggle", "fit-prop"));
    click_at(d, d.widget_of("button", "Group"));
    // Despite its icon name this button changes the stacking order: it sends object.sendToBack and
    // aligns nothing.
    click_at(d, d.widget_of("iconToggle", "objalign-bottom"));
    enter(d, "tb_sw", "-1");  // held at 0
    // The chip opens the swatch menu, whose items exist only once it has been laid out; click_at
    // lets the frames settle, so the item can be found by the next line.
    click_at(d, d.widget_of("chip", "tb_fill"));
    click_at(d, d.widget_of("menuItem", "[Black]"));
    EXPECT_EQ(b.runs, (Sent{{"object.fit", {{"mode", "fitProportionally"}}},
                            {"object.group", Value::object()},
                            {"object.sendToBack", Value::object()},
                            {"object.stroke", {{"weight", 0.0}}},
                            {"object.fill", {{"swatch", "[Black]"}}}}));
    // Emptied so that the check after "Hide Bar" can show that hiding is a change of interface
    // state and sends no command.
    b.runs.clear();
    ASSERT_TRUE(b.app.ui_state.taskBar);
    click_at(d, d.widget_of("button", "More Options"));
    click_at(d, d.widget_of("menuItem", "Hide Bar"));
    EXPECT_FALSE(b.app.ui_state.taskBar);
    EXPECT_TRUE(b.runs.empty());
    // With one object left in the summary there is nothing to group, and the button goes away
    // instead of being shown disabled.
    sel.count = 1;
    d.step(2);
    EXPECT_FALSE(d.widget_of("button", "Group"));
}

TEST(TaskBarFrames, TextControlsFitTextSizeAndFrameOptions) {
    BarApp b;
    FrameDriver d([&] {
        in_window([&] {
            const auto attrs = brivane::ui::panels::text_attrs(b.app.session);
            taskbar::text_controls(b.app, false, attrs && attrs->is_object() ? attrs.get() : nullptr);
        });
    });
    d.step(3);
    ASSERT_TRUE(d.widget_of("button", "Fit Text"));
    // The button itself makes the height follow the text; the other ways of fitting are in the
    // menu beside it, which has a widget record of its own.
    click_at(d, d.widget_of("button", "Fit Text"));
    EXPECT_EQ(b.app.ui_state.status_text, "The frame's height follows its text");
    click_at(d, d.widget_of("button", "Fit Text menu"));
    click_at(d, d.widget_of("menuItem", "Width Only"));
    EXPECT_EQ(b.app.ui_state.status_text, "The frame's width follows its text");
    // Size and alignment below act on characters and paragraphs, so the object selection that
    // served Fit Text is exchanged for a range of text.
    b.select_text(0, 5);
    d.step(2);
    enter(d, "tb_size", "0");
    // The alignment button is found by the icon of the current alignment, so its id changes with
    // the choice: after "Justify All" it answers to palign-justify-left.
    click_at(d, d.widget_of("iconToggle", "palign-left"));
    click_at(d, d.widget_of("menuItem", "Justify All"));
    // Fit Text sizes the frame about the reference point the Properties panel shows.
    EXPECT_EQ(b.runs, (Sent{{"object.textFrameOptions", {{"autoSize", "heightOnly"}, {"autoSizeRef", 0}}},
                            {"object.textFrameOptions", {{"autoSize", "widthOnly"}, {"autoSizeRef", 0}}},
                            {"type.char", {{"attrs", {{"size", 0.1}}}}},
                            {"type.para", {{"attrs", {{"align", "fullyJustified"}}}}}}));
    d.step();
    EXPECT_TRUE(d.widget_of("iconToggle", "palign-justify-left"));
    EXPECT_FALSE(b.app.ui_state.open_dialog);
    click_at(d, d.widget_of("iconToggle", "frame-options"));
    // The button only asks for the dialog by setting it in the interface state; an ASSERT is
    // needed because the next line reads through it.
    ASSERT_TRUE(b.app.ui_state.open_dialog);
    EXPECT_EQ(b.app.ui_state.open_dialog->id, "textFrameOptions");
}

// In the app's own frames: the task bar under the selected frame inside the canvas, gone
// after "Hide Bar"; the control bar's rotation field turns the frame in one undo step.
TEST(BarsInTheApp, TaskBarUnderTheSelectionAndTheControlBarRotates) {
    BarApp b;
    // Given the app itself, the driver runs its whole interface instead of a single layout, so the
    // bars are placed by the app's own rules.
    FrameDriver d(b.app);
    d.step(4);
    const kit::WidgetRecord* bar = d.widget_of("area", "task_bar");
    ASSERT_TRUE(bar);
    ASSERT_TRUE(b.app.pane_rect);
    const auto [cx, cy, cw, ch] = *b.app.pane_rect;
    // The bar must stay 8 inside the left, right and top edges, while 4 is enough at the bottom;
    // the 0.01 allows for float rounding.
    EXPECT_GE(bar->rect.x0, cx + 8 - 0.01);
    EXPECT_LE(bar->rect.x1, cx + cw - 8 + 0.01);
    EXPECT_GE(bar->rect.y0, cy + 8 - 0.01);
    EXPECT_LE(bar->rect.y1, cy + ch - 4 + 0.01);
    EXPECT_NEAR(bar->rect.height(), taskbar::HEIGHT, 0.01);
    EXPECT_FALSE(d.widget_of("area", "control_bar")) << "off by default";

    // A button held on the canvas (on the frame itself, which stays selected) hides the bar.
    const kit::WidgetRecord* box = d.widget_of("area", "selection_box");
    ASSERT_TRUE(box);
    const kit::Vec2 on = box->rect.centre();
    // The press is sent without its release, which keeps the button down over the following
    // frames; the release comes in a batch of its own below.
    d.send({input::PointerMoved{on.x, on.y}, input::PointerButton{on.x, on.y, input::Button::Primary, true, {}}});
    d.step(3);
    EXPECT_FALSE(d.widget_of("area", "task_bar"));
    d.send({input::PointerButton{on.x, on.y, input::Button::Primary, false, {}}});
    d.settle();
    // The selection must still be the one item, or the bar's return could come from a new
    // selection rather than from the release.
    ASSERT_EQ(b.app.session.active_state()->selection.items.size(), 1u);
    EXPECT_TRUE(d.widget_of("area", "task_bar"));

    b.app.ui_state.controlBar = true;
    d.step(2);
    ASSERT_TRUE(d.widget_of("area", "control_bar"));
    EXPECT_NEAR(d.widget_of("area", "control_bar")->rect.height(), chrome::CONTROL_BAR_HEIGHT, 0.01);
    // Tested with the bar switched on, so hidden panels are shown to override the controlBar
    // setting without changing it: setting the count back to 0 is enough.
    b.app.ui_state.hiddenPanels = 2;
    d.step(2);
    EXPECT_FALSE(d.widget_of("area", "control_bar")) << "any hidden panels hide the bar";
    b.app.ui_state.hiddenPanels = 0;
    d.step(2);
    // Asks for the active state on each call, because an edit may replace it and a kept reference
    // would show the old history.
    const auto undo_depth = [&] { return b.app.session.active_state()->history.undo.size(); };
    const std::size_t depth = undo_depth();
    enter(d, "crot", "90");
    EXPECT_NEAR((*b.app.session.execute("transform.info", Value::object()))["rotation"].get<double>(), 90, 1e-9);
    // Exactly one more step: the whole typed entry is a single undo, and asking for transform.info
    // adds none.
    EXPECT_EQ(undo_depth(), depth + 1);

    // The Properties panel has a "More Options" of its own: the dock shows another tab.
    b.app.ui_state.dockTab = "layers";
    d.step(2);
    // Here widgets are clicked by their label alone, so a second one of the same name on screen
    // could be hit instead.
    ASSERT_TRUE(d.click("More Options"));
    ASSERT_TRUE(d.click("Hide Bar"));
    EXPECT_FALSE(b.app.ui_state.taskBar);
    d.step(2);
    EXPECT_FALSE(d.widget_of("area", "task_bar"));
}

// A control of the control bar that edits says it was done, as a panel's button does, in the
// interface language; the same edit by the command road alone says nothing.
TEST(BarsInTheApp, BarEditsSayWhatTheyDid) {
    for (const char* language : {"fr", ""}) {
        SCOPED_TRACE(language);
        // A new app for each language, so neither the status text nor the flipped frame of one
        // round carries over into the next.
        BarApp b;
        b.app.ui_state.language = language;
        b.app.ui_state.controlBar = true;
        FrameDriver d(b.app);
        d.step(4);
        ASSERT_TRUE(d.widget_of("area", "control_bar"));
        const bool fr = *language;
        click_at(d, d.widget_of("button", "Flip Horizontal"));
        EXPECT_EQ(b.app.ui_state.status_text, fr ? "Retourner : fait" : "Flip: done");
        // The button's message is replaced first; left in place, it would hide whether the plain
        // command wrote one of its own.
        b.app.status("");
        ASSERT_TRUE(b.app.run("transform.flip", {{"axis", "vertical"}}));
        d.settle();
        EXPECT_EQ(b.app.ui_state.status_text, "");
    }
}

}  // namespace bars_test
