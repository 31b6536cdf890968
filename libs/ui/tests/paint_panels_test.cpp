// The paint panels: channels leave the Color panel as fractions the engine keeps as they are,
// the spectrum's corners, the gradient ramp's pick, drag and removal geometry, the bounds of
// every bounded field, the arrowhead samples as painted, and the panels driven in frames with a
// selection summary handed in.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "color/gradient.h"
#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/tests/fixture.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"
#include "ui/panels/paint_selection.h"
#include "ui/panels/properties/appearance.h"
#include "ui/panels/properties/effects.h"
#include "ui/panels/properties/stroke.h"
#include "ui/panels/swatches/color.h"
#include "ui/panels/swatches/gradient.h"
#include "ui/panels/swatches/swatches.h"
#include "ui/widgets.h"
#include "support/driver.h"

namespace paint_panels_test {

namespace kit = brivane::ui::kit;
namespace panels = brivane::ui::panels;
namespace sw = brivane::ui::panels::swatches;
namespace props = brivane::ui::panels::properties;
namespace widgets = brivane::ui::widgets;
namespace color = brivane::color;
namespace doc = brivane::doc;
using brivane::engine::Session;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;

// An app over a one-page document with one rectangle, selected.
struct BoxApp {
    // Declared first, so it is built before the members below and destroyed after them. The
    // callback set in the constructor points back into this struct.
    BrivaneApp app{Session()};
    std::uint64_t box = 0;
    // Commands as the app reports them, in order, each with its id and arguments. Setup done with
    // session.execute does not land here, which is why RowsGroupsAndClicks can create a swatch and
    // a group and still expect one entry after one click.
    std::vector<std::pair<std::string, Value>> runs;

    BoxApp() {
        app.ui_state.language = "";
        doc::Document d = brivane::engine::testing::document();
        box = brivane::engine::testing::add_box(d).value;
        app.session.add_document(brivane::engine::DocState::new_(std::move(d)));
        // The tests act on the current selection, so the box has to be selected before a panel is
        // drawn or a command runs without ids.
        EXPECT_TRUE(app.session.execute("selection.set", {{"ids", {box}}}));
        // The callback captures this, so a BoxApp has to stay where it was built; a copied or
        // moved one would go on writing into the old object's runs. Each test therefore holds it
        // as a plain local.
        app.on_run = [this](std::string_view id, const Value& args) { runs.emplace_back(std::string(id), args); };
    }
    const doc::Document& document() const { return *app.session.active_state()->doc; }
    // Looks the box up again by id on each call, so a test reads the state after the latest
    // command or undo. The result is dereferenced unchecked: the box must still exist in the
    // active document.
    const doc::Item& item() const { return *document().item(doc::ItemId{box}); }
    // The colour of the item's fill swatch.
    std::optional<color::Color> fill_colour() const {
        // Goes from the item's swatch name to a colour through the document's swatch list. The
        // result can be empty, so callers assert it before reading channels.
        return color::swatch::resolve(document().swatches, item().fill.swatch, 1.0f);
    }
    // Returns copies, in the order sent, so a result stays valid when runs is cleared or grows
    // afterwards.
    std::vector<std::pair<std::string, Value>> runs_of(std::string_view id) const {
        std::vector<std::pair<std::string, Value>> out;
        for (const auto& r : runs)
            if (r.first == id) out.push_back(r);
        return out;
    }
};

// Draws one panel inside a fixed ImGui window. Position and size are set before Begin because
// ImGui applies them to the next window begun; being the same in each frame, they keep a widget's
// recorded rectangle usable for a click in a later frame.
template <class F>
void in_window(F&& body) {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(300, 700));
    ImGui::Begin("paint-panels-test", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    // ImGui wants End for each Begin, whatever Begin returned.
    ImGui::End();
}

// The callers ask for 10 to 40 steps, so the pointer passes through many positions before it lets
// go. That is what lets a count of one command show that a panel sends at the end of a drag and
// not on each move.
void press_move_release(FrameDriver& d, kit::Vec2 from, kit::Vec2 to, int steps) { d.drag(from, to, steps); }

// Clicks at a point, which the callers usually take from a recorded widget rectangle. The widget
// must therefore have been drawn already, and the frames settled here bring the log up to date
// with the click's effect.
void click_at(FrameDriver& d, kit::Vec2 at, brivane::ui::input::Button b = brivane::ui::input::Button::Primary) {
    // The move comes first so that the pointer is already over the widget when the button goes
    // down; press and release share the point, so this is a click and not a drag.
    d.send({brivane::ui::input::PointerMoved{at.x, at.y}, brivane::ui::input::PointerButton{at.x, at.y, b, true, {}},
            brivane::ui::input::PointerButton{at.x, at.y, b, false, {}}});
    d.settle();
}

// ---- colour channels

// What the engine stores for a channel sent by the panel: every channel goes as a fraction, so
// small values keep their meaning (an RGB 1 stays 1/255, an ink of 0.4 % stays 0.4 %).
TEST(ColorChannels, EveryChannelGoesAsAFractionTheEngineKeeps) {
    struct Case {
        sw::ColorMode mode;
        float value;     // the channel as the panel holds it, 0…1
        double sent;     // what goes out for it
        float stored;    // what the document's colour holds afterwards
    };
    // The two modes round differently. An RGB channel goes to the nearest whole 255th, so
    // 100.4/255 is sent as 100/255, while an ink keeps its value, so 0.004 is not pulled to 0 or
    // to 0.01.
    const Case cases[] = {
        {sw::ColorMode::RGB, 0.0f, 0.0, 0.0f},
        {sw::ColorMode::RGB, 1.0f / 255, 1.0 / 255, 1.0f / 255},
        {sw::ColorMode::RGB, 100.0f / 255, 100.0 / 255, 100.0f / 255},
        {sw::ColorMode::RGB, 1.0f, 1.0, 1.0f},
        {sw::ColorMode::RGB, 0.4f / 255 + 100.0f / 255, 100.0 / 255, 100.0f / 255},  // whole 255ths
        {sw::ColorMode::CMYK, 0.0f, 0.0, 0.0f},
        {sw::ColorMode::CMYK, 0.004f, 0.004f, 0.004f},  // 0.4 %
        {sw::ColorMode::CMYK, 0.01f, 0.01f, 0.01f},     // 1 %
        {sw::ColorMode::CMYK, 1.0f, 1.0, 1.0f},         // 100 %
    };
    for (const Case& c : cases) {
        // A new app for each case, so no colour left by the case before can satisfy the check.
        BoxApp t;
        // Only the first channel varies; the others hold fixed fractions to make up the three
        // values of RGB or the four of CMYK.
        std::vector<float> values = c.mode == sw::ColorMode::RGB ? std::vector<float>{c.value, 0.5f, 0.25f}
                                                                  : std::vector<float>{c.value, 0.1f, 0.2f, 0.3f};
        const Value args = sw::color_args(c.mode, values, "fill");
        // The shape depends on the mode: RGB goes as an array in channel order, CMYK as an object
        // keyed by ink letter. The reference points into args, which lives to the end of the loop
        // body.
        const Value& first = c.mode == sw::ColorMode::RGB ? args["color"][0] : args["color"]["c"];
        // The type is checked apart from the value, because get<double>() converts a JSON integer
        // too: a full channel sent as the integer 1 would pass the comparison below although it is
        // not a fraction.
        ASSERT_TRUE(first.is_number_float()) << args.dump();
        // The tolerance takes up the difference between float and double and is far smaller than
        // one RGB step of 1/255, about 0.0039.
        EXPECT_NEAR(first.get<double>(), c.sent, 1e-7) << args.dump();
        EXPECT_EQ(args["target"], "fill");
        // The same arguments now go through the app into the document, and the result is read back
        // through the fill's swatch. This covers both halves of the path: what the panel sends and
        // what the engine makes of it.
        ASSERT_TRUE(t.app.run("object.color", args)) << args.dump();
        const std::optional<color::Color> got = t.fill_colour();
        ASSERT_TRUE(got);
        if (c.mode == sw::ColorMode::RGB) {
            ASSERT_TRUE(got->as_rgb());
            EXPECT_NEAR(got->as_rgb()->r, c.stored, 1e-6) << c.value;
        } else {
            ASSERT_TRUE(got->as_cmyk());
            EXPECT_NEAR(got->as_cmyk()->c, c.stored, 1e-6) << c.value;
        }
    }
}

TEST(ColorChannels, OutOfRangeAndNotANumberNeverLeaveTheUnitRange) {
    const float bad[] = {300.0f, -1.0f, std::nanf(""), INFINITY, -INFINITY};
    for (float v : bad) {
        for (sw::ColorMode mode : {sw::ColorMode::RGB, sw::ColorMode::CMYK}) {
            // Four copies are enough for either mode; each channel gets the bad value at once.
            const std::vector<float> values(4, v);
            const Value args = sw::color_args(mode, values, "stroke");
            // The lambda returns void because ASSERT needs that, and a failed ASSERT leaves the
            // lambda alone, so the remaining channels are still checked. A NaN counts as a number
            // in the JSON type but fails both comparisons below, since comparing with NaN is
            // false.
            const auto check = [&](const Value& n) {
                ASSERT_TRUE(n.is_number()) << args.dump();
                EXPECT_GE(n.get<double>(), 0.0);
                EXPECT_LE(n.get<double>(), 1.0);
            };
            if (mode == sw::ColorMode::RGB)
                for (const Value& n : args["color"]) check(n);
            else
                for (const char* k : {"c", "m", "y", "k"}) check(args["color"][k]);
        }
    }
    // NaN is neither below 0 nor above 1, so a clamp made of comparisons could let it through. The
    // rule here is that it becomes 0, while 2 goes to the nearer end, 1.
    EXPECT_EQ(sw::unit(std::nan("")), 0.0f);
    EXPECT_EQ(sw::unit(2), 1.0f);
}

TEST(ColorChannels, PlainCmykOfDisplayColours) {
    const auto cmyk = [](color::Color c) { return sw::channel_values(c, sw::ColorMode::CMYK); };
    // Black comes out as the black ink alone. With the usual formula K is 1 - max(r, g, b) = 1
    // here, and the other inks would be divided by 1 - K = 0, so black needs its own answer of 0
    // for them.
    EXPECT_EQ(cmyk(color::Color::rgb(0, 0, 0)), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(cmyk(color::Color::rgb(1, 1, 1)), (std::vector<float>{0, 0, 0, 0}));
    const std::vector<float> red = cmyk(color::Color::rgb(1, 0, 0));
    // Worked through: max(1, 0, 0) = 1 gives K = 0, then C = 1 - 1 = 0 and M = Y = 1 - 0 = 1.
    EXPECT_EQ(red, (std::vector<float>{0, 1, 1, 0}));
    // Compared exactly, because a colour already in CMYK must not make a round trip through RGB,
    // which would lose how the black was split between the inks.
    EXPECT_EQ(cmyk(color::Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f)), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}))
        << "a CMYK colour gives its own inks";
    EXPECT_EQ(sw::channel_values(color::Color::rgb(0.2f, 0.4f, 0.6f), sw::ColorMode::RGB),
              (std::vector<float>{0.2f, 0.4f, 0.6f}));
    // Lab gives an empty list, so code that indexes the channels has to check the size first.
    EXPECT_TRUE(sw::channel_values(color::Color::rgb(0, 0, 0), sw::ColorMode::Lab).empty());
}

TEST(ColorSpectrum, CornersAndEdges) {
    // The rectangle is given as left, top, right, bottom: 480 wide and 36 high, so y = 38 is
    // exactly half-way down.
    const kit::Rect area{10, 20, 490, 56};
    // Compared as bytes, so tiny float differences in the colour do not matter.
    const auto bytes_at = [&](kit::Vec2 p) { return sw::bytes(sw::spectrum_at(area, p)); };
    EXPECT_EQ(bytes_at({200, 20}), (kit::Rgba{255, 255, 255, 255})) << "the top edge is white";
    EXPECT_EQ(bytes_at({10, 38}), (kit::Rgba{255, 0, 0, 255})) << "mid height on the left is red";
    EXPECT_EQ(bytes_at({300, 56}), (kit::Rgba{0, 0, 0, 255})) << "the bottom edge is black";
    // Hue runs once round the circle from left to right, so both ends are the same red.
    EXPECT_EQ(bytes_at({490, 38}), bytes_at({10, 38})) << "the right edge gives the left edge's red";
    // Clamped to the corner at 490, 56, which lies on the black edge; the next point, up and to
    // the left of the area, clamps to 10, 20 on the white one.
    EXPECT_EQ(bytes_at({900, 900}), (kit::Rgba{0, 0, 0, 255})) << "beyond the area: clamped";
    EXPECT_EQ(bytes_at({-50, -50}), (kit::Rgba{255, 255, 255, 255}));
    // What the spectrum returns can go straight into color_args as RGB channels, with no
    // conversion between them.
    const Value args = sw::color_args(sw::ColorMode::RGB, sw::spectrum_at(area, {10, 38}), "fill");
    EXPECT_EQ(args["color"], Value::array({1.0, 0.0, 0.0}));
}

TEST(ColorPicker, HexOfTheChipSwatch) {
    BoxApp t;
    // A picker needs some colour to start from, so a swatch without one and a name that is not in
    // the document both give black instead of an error.
    EXPECT_EQ(sw::picker_hex(t.document(), "[None]"), "#000000");
    EXPECT_EQ(sw::picker_hex(t.document(), "no such swatch"), "#000000");
    ASSERT_TRUE(t.app.session.execute("swatch.create", {{"name", "Teal"}, {"color", "#008080"}}));
    EXPECT_EQ(sw::picker_hex(t.document(), "Teal"), "#008080");
}

// ---- the Color panel in frames

TEST(ColorPanel, NoSelectionThenATrackClickAndADragEachSendOneCommand) {
    BoxApp t;
    ASSERT_TRUE(t.app.run("object.color", {{"color", "#336699"}}));
    // The setup command above must not be counted with the panel's own.
    t.runs.clear();
    // Captured by reference and read again in each frame, so assigning it here changes what the
    // panel is handed from the next frame on.
    std::optional<panels::SelInfo> info;
    FrameDriver d([&] { in_window([&] { sw::color_panel(t.app, info); }); });
    d.step(2);
    EXPECT_TRUE(d.widget_of("label", "Select an object to color its fill or stroke."));
    EXPECT_FALSE(d.widget_of("colorChip", "fill"));

    // A description of the item as it is now. The test makes it again after a command has changed
    // the colour, or the panel would go on showing the old one.
    info = panels::item_paint_info(t.item());
    d.step(2);
    ASSERT_TRUE(d.widget_of("colorChip", "fill"));
    EXPECT_TRUE(d.widget_of("colorChip", "fill")->checked) << "the fill is the first target";
    EXPECT_TRUE(d.widget_of("channelTrack", "C")) << "a print document starts in CMYK";
    // The panel keeps its mode in the kit's memory under this key. Writing it switches the panel
    // to RGB without going through its mode control; the tracks change when the next frames are
    // drawn.
    kit::memory().set(kit::text_key({"color_panel_mode"}), sw::ColorMode::RGB);
    d.step(2);
    const kit::WidgetRecord* r = d.widget_of("channelTrack", "R");
    ASSERT_TRUE(r);
    EXPECT_TRUE(d.widget_of("button", "Add to Swatches")) << "an unnamed colour can be listed";

    // A click half-way along the red track: one command at once.
    click_at(d, r->rect.centre());
    // Read after the click has settled, before any other input, so the single entry can only come
    // from the click.
    auto colours = t.runs_of("object.color");
    ASSERT_EQ(colours.size(), 1u);
    // The sent value is a whole 255th, and 0.5 lies between 127/255 = 0.498 and 128/255 = 0.502,
    // so one step of tolerance is needed.
    EXPECT_NEAR(colours[0].second["color"][0].get<double>(), 0.5, 1.0 / 255 + 1e-6);
    EXPECT_EQ(colours[0].second["target"], "fill");

    // A drag along the green track and past its end: one command, when it ends, with green 255
    // sent as the fraction 1 and kept as 1.
    info = panels::item_paint_info(t.item());
    d.step(2);
    // Looked up again after the new frames instead of using a record from before the click.
    const kit::WidgetRecord* g = d.widget_of("channelTrack", "G");
    ASSERT_TRUE(g);
    t.runs.clear();
    // The press is 2 points inside the track so that it takes hold, and the release 30 points
    // beyond the right end, where the value has to stay at its maximum.
    press_move_release(d, {g->rect.x0 + 2, g->rect.centre().y}, {g->rect.x1 + 30, g->rect.centre().y}, 20);
    colours = t.runs_of("object.color");
    ASSERT_EQ(colours.size(), 1u);
    // Exact on purpose: 255/255 is exactly 1 in floating point, so a near miss would mean that the
    // end of the track cannot be reached.
    EXPECT_EQ(colours[0].second["color"][1].get<double>(), 1.0);
    ASSERT_TRUE(t.fill_colour() && t.fill_colour()->as_rgb());
    EXPECT_EQ(t.fill_colour()->as_rgb()->g, 1.0f);
}

TEST(ColorPanel, TypedChannelsAreClampedOrRefused) {
    BoxApp t;
    ASSERT_TRUE(t.app.run("object.color", {{"color", "#336699"}}));
    std::optional<panels::SelInfo> info = panels::item_paint_info(t.item());
    FrameDriver d([&] { in_window([&] { sw::color_panel(t.app, info); }); });
    kit::memory().set(kit::text_key({"color_panel_mode"}), sw::ColorMode::RGB);
    d.step(2);
    // Replaces the whole text of the red field and commits it with Enter. If the field is missing,
    // the ASSERT leaves this lambda alone, and the caller's check of the commands sent then has to
    // report it.
    const auto type_into = [&](std::string_view text) {
        const kit::WidgetRecord* f = d.widget_of("numField", "ch_R");
        ASSERT_TRUE(f);
        click_at(d, f->rect.centre());
        // Both modifiers are held so that the select-all shortcut works whether the platform uses
        // Ctrl or Command. Without it the typed text could be joined to the old number.
        d.press(brivane::ui::input::Key::A, brivane::ui::input::Modifiers{.ctrl = true, .command = true});
        d.type(text);
        d.press(brivane::ui::input::Key::Enter);
        d.settle();
    };
    struct Case {
        const char* typed;
        std::optional<double> sent;
    };
    // The field counts 0 to 255 while the command carries a fraction: 300 is held at 255 and goes
    // as 1, -1 goes as 0, and 51 goes as 51/255 = 0.2. Text that gives no finite number is refused
    // and sends nothing.
    const Case cases[] = {{"300", 1.0}, {"-1", 0.0}, {"nan", std::nullopt}, {"51", 51.0 / 255}};
    for (const Case& c : cases) {
        t.runs.clear();
        // The case before may have changed the colour, so the panel gets the current one before
        // the next value is typed.
        info = panels::item_paint_info(t.item());
        d.step(2);
        type_into(c.typed);
        const auto colours = t.runs_of("object.color");
        if (!c.sent) {
            EXPECT_TRUE(colours.empty()) << c.typed;
            continue;
        }
        ASSERT_EQ(colours.size(), 1u) << c.typed;
        // Tight enough to notice a pass through float: 0.2 stored as a float is about 0.200000003,
        // which is off by 3e-9 and would fail for the typed 51.
        EXPECT_NEAR(colours[0].second["color"][0].get<double>(), *c.sent, 1e-9) << c.typed;
    }
}

// ---- the gradient ramp

std::vector<color::GradientStop> stops_at(std::initializer_list<float> offsets) {
    std::vector<color::GradientStop> out;
    for (float o : offsets) out.push_back({o, color::Color::rgb(o, o, o), 1.0f, 0.5f});
    return out;
}

TEST(GradientRamp, PickNearestWithinSevenPointsEarlierOnTies) {
    // The bar is inset 6 points from each side of the rectangle, 106 to 334, so offset 0.5 lies at
    // 106 + 114 = 220.
    const sw::Ramp ramp{{100, 50, 340, 84}};  // bar from 106, 228 wide
    EXPECT_FLOAT_EQ(ramp.x_of(0), 106);
    EXPECT_FLOAT_EQ(ramp.x_of(1), 334);
    const auto stops = stops_at({0.0f, 0.5f, 1.0f});
    struct Case {
        float x;
        std::optional<std::size_t> picked;
    };
    // Distances are measured along x alone. 112.9 is 6.9 from the first stop and picks it, 113.5
    // is 7.5 away and picks nothing; the same reach holds outside the bar, where 341.5 is 7.5 past
    // the last stop.
    const Case cases[] = {
        {106, 0}, {112.9f, 0}, {113.5f, std::nullopt}, {220, 1}, {226, 1}, {334, 2}, {341.5f, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sw::stop_near(ramp, stops, c.x), c.picked) << c.x;
    // Two stops 4 points apart: the nearer wins; half-way, the earlier.
    const auto close = stops_at({0.5f, 0.5f + 4.0f / 228});
    // The stops stand at 220 and 224. The point 223 is 3 from the first and 1 from the second; 222
    // is 2 from both, and the tie goes to the lower index.
    EXPECT_EQ(sw::stop_near(ramp, close, 220 + 3), 1u);
    EXPECT_EQ(sw::stop_near(ramp, close, 220 + 2), 0u);
}

TEST(GradientRamp, DragClampsAndRemovesOnlyWellBelowWithMoreThanTwoStops) {
    const sw::Ramp ramp{{100, 50, 340, 84}};
    // Index of the stop, its offset, and whether letting go now would remove it.
    const sw::StopDrag start{1, 0.5f, false};
    // x = 0 lies left of the bar's start at 106, so the offset is held at 0; x = 900 on the next
    // line is held at 1 in the same way.
    EXPECT_EQ(sw::drag_to(ramp, start, {0, 60}, 3), (sw::StopDrag{1, 0, false})) << "past the left end";
    EXPECT_EQ(sw::drag_to(ramp, start, {900, 60}, 3), (sw::StopDrag{1, 1, false}));
    // Measured from the bottom of the ramp's rectangle at 84. The limit itself, y = 100, still
    // keeps the stop; 100.5 is past it.
    EXPECT_EQ(sw::drag_to(ramp, start, {220, 84 + 16}, 3).remove, false) << "16 below is not yet removal";
    EXPECT_EQ(sw::drag_to(ramp, start, {220, 84 + 16.5f}, 3).remove, true);
    // The last argument is the number of stops. With two of them even 40 points below keeps the
    // stop, since a gradient needs two ends.
    EXPECT_EQ(sw::drag_to(ramp, start, {220, 84 + 40}, 2).remove, false) << "two stops always stay";

    const auto stops = stops_at({0.0f, 0.5f, 1.0f});
    // Builds the full list the command carries, not a change to one stop. Offsets leave as
    // percentages, so 0.25 becomes 25.
    const Value moved = sw::dropped_stops(stops, {1, 0.25f, false});
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_DOUBLE_EQ(moved[1]["location"].get<double>(), 25.0);
    // The colour stays with the stop and is not sampled again at the new place: grey 0.5 is 127.5
    // of 255, rounded to 128, which is 80 in hex.
    EXPECT_EQ(moved[1]["color"], "#808080");
    // With the removal flag set, the stop's offset no longer matters. Entry 1 is left out, and
    // what was the third stop, at 100, moves up to its index.
    const Value removed = sw::dropped_stops(stops, {1, 0.25f, true});
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_DOUBLE_EQ(removed[1]["location"].get<double>(), 100.0);
}

TEST(GradientRamp, AddedStopSamplesAndTakesItsSortedPlace) {
    color::Gradient g;
    g.stops = {{0.0f, color::Color::rgb(1, 0, 0), 1.0f, 0.5f}, {1.0f, color::Color::rgb(0, 0, 1), 0.5f, 0.5f}};
    // The two results use different orders. In the list the new stop stands last, at index 2,
    // while the second result is the index it will have once the stops are sorted, here 1 between
    // 0 and 1.
    const auto [all, at] = sw::added_stop(g, 0.5f);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(at, 1u);
    const auto [colour, opacity] = g.sample(0.5f);
    // The new stop takes the colour and opacity the gradient already shows at that point, so
    // adding it does not visibly change the ramp there.
    EXPECT_EQ(all[2]["color"], colour.to_hex());
    EXPECT_DOUBLE_EQ(all[2]["location"].get<double>(), 50.0);
    EXPECT_NEAR(all[2]["opacity"].get<double>(), opacity * 100.0, 1e-4);
    EXPECT_DOUBLE_EQ(all[2]["midpoint"].get<double>(), 50.0);
    // On an equal offset the new stop sorts after the one already there: 1.0 gives place 2, behind
    // the old end, and 0.0 gives place 1, behind the old start.
    EXPECT_EQ(sw::added_stop(g, 1.0f).second, 2u);
    EXPECT_EQ(sw::added_stop(g, 0.0f).second, 1u);
}

TEST(GradientRamp, FillAngle) {
    doc::Fill f;
    EXPECT_EQ(sw::fill_angle(f), 0);
    f.gradientAngle = 33;
    EXPECT_EQ(sw::fill_angle(f), 33);
    // The vector is start x, start y, end x, end y, with y growing downwards, so an end at y = -10
    // is above the start and the angle is 90. It takes precedence over the angle of 33 still set
    // above.
    f.gradientVector = std::array<double, 4>{0, 0, 0, -10};
    EXPECT_DOUBLE_EQ(sw::fill_angle(f), 90) << "up the page";
    // Level and to the right gives 0, again in spite of the stored 33.
    f.gradientVector = std::array<double, 4>{0, 0, 10, 0};
    EXPECT_DOUBLE_EQ(sw::fill_angle(f), 0);
}

TEST(GradientPanel, AStopDragSendsOnceAtTheEndAndMakesOneUndoStep) {
    BoxApp t;
    // An empty set of arguments gives the fill a default gradient of two stops, so the ramp has
    // something to drag.
    ASSERT_TRUE(t.app.run("object.gradient", Value::object()));
    const std::string before = t.item().fill.swatch;
    // The count is taken after the setup command, so the drag's own step is the single difference
    // expected below.
    const std::size_t undo_before = t.app.session.active_state()->history.undo.size();
    t.runs.clear();
    // The selected item is fetched anew in each frame, so the panel follows commands and undo
    // without the test handing it anything.
    FrameDriver d([&] { in_window([&] { sw::gradient_panel(t.app, panels::first_selected_item(t.app)); }); });
    d.step(2);
    const kit::WidgetRecord* ramp = d.widget_of("gradientRamp", "grad_ramp");
    ASSERT_TRUE(ramp);
    // Built from the recorded rectangle, so the test aims with the same arithmetic the panel uses
    // and does not depend on the window's width.
    const sw::Ramp geometry{ramp->rect};
    // A little below the bar, in the strip where a press takes hold of a stop or adds one.
    const float y = geometry.bar_bottom() + 8;
    press_move_release(d, {geometry.x_of(1.0f), y}, {geometry.x_of(0.6f), y}, 40);
    const auto sent = t.runs_of("object.gradient");
    ASSERT_EQ(sent.size(), 1u);
    // The whole list is sent; the second stop went from 100 to about 60. Half a percent is allowed
    // because the pointer's position on the bar decides the value.
    EXPECT_NEAR(sent[0].second["stops"][1]["location"].get<double>(), 60.0, 0.5);
    EXPECT_EQ(t.app.session.active_state()->history.undo.size(), undo_before + 1);
    // One undo must bring back the swatch from before the drag, not a position from somewhere
    // along it.
    ASSERT_TRUE(t.app.run("edit.undo", Value::object()));
    EXPECT_EQ(t.item().fill.swatch, before);

    // A drag beginning far from every stop sends nothing; a click below the bar adds a stop.
    t.runs.clear();
    // The undo has put the stops back at 0 and 1, so the middle of the bar is out of reach of
    // both. The click further down uses the same point: what adds a stop is a press and release in
    // one place, not the press itself.
    press_move_release(d, {geometry.x_of(0.5f), y}, {geometry.x_of(0.3f), y}, 10);
    EXPECT_TRUE(t.runs_of("object.gradient").empty());
    click_at(d, {geometry.x_of(0.5f), y});
    ASSERT_EQ(t.runs_of("object.gradient").size(), 1u);
    EXPECT_EQ(t.runs_of("object.gradient")[0].second["stops"].size(), 3u);
}

// A drag in the stop colour's picker sends one command, when the pointer lets go, with every
// stop's colour as #rrggbb.
TEST(GradientPanel, APickerDragSendsTheStopColourOnce) {
    BoxApp t;
    ASSERT_TRUE(t.app.run("object.gradient", Value::object()));
    t.runs.clear();
    FrameDriver d([&] { in_window([&] { sw::gradient_panel(t.app, panels::first_selected_item(t.app)); }); });
    d.step(2);
    const kit::WidgetRecord* button = d.widget_of("colorButton", "grad_stop_color");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text, "#ffffff") << "stop 0 of the default gradient";
    click_at(d, button->rect.centre());
    // The test takes the picker's window from ImGui's own stack of open popups to learn where to
    // press. This relies on imgui_internal.h, whose structures can change between ImGui versions.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ASSERT_EQ(g.OpenPopupStack.Size, 1);
    const ImGuiWindow* popup = g.OpenPopupStack[0].Window;
    // ImGui fills in the window only once the popup has been begun in a frame, so it can still be
    // null just after opening.
    ASSERT_TRUE(popup);
    // The content's start plus 20 points is inside the picker and off its edge, and the drag of 60
    // each way changes the colour from the white it began with.
    const kit::Vec2 at{popup->DC.CursorStartPos.x + 20, popup->DC.CursorStartPos.y + 20};
    press_move_release(d, at, {at.x + 60, at.y + 60}, 30);
    const auto sent = t.runs_of("object.gradient");
    ASSERT_EQ(sent.size(), 1u);
    const Value& stops = sent[0].second["stops"];
    // Both stops are sent although one was edited, since the command replaces the list; the second
    // must come through unchanged.
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_NE(stops[0]["color"], "#ffffff");
    EXPECT_EQ(stops[1]["color"], "#000000");
    // Seven characters are the # and six digits, so no alpha digits may be appended.
    for (const Value& stop : stops) EXPECT_EQ(stop["color"].get<std::string>().size(), 7u);
}

// ---- bounded fields

TEST(BoundedFields, TypedValuesAreHeldWithinTheirBounds) {
    struct Case {
        const char* name;
        widgets::NumField field;
        const char* typed;
        std::optional<double> committed;
    };
    // A number beyond a bound goes to that bound, whereas nan and inf are refused and not turned
    // into a limit. The opacity fields are made from a fraction but hold a percentage, so 0.5
    // shows as 50 and a typed 150 becomes 100. The miter limit's lower bound is 1, not 0.
    const Case cases[] = {
        {"section weight", props::section_weight_field(1), "900", 800},
        {"section weight", props::section_weight_field(1), "-5", 0},
        {"section weight", props::section_weight_field(1), "nan", std::nullopt},
        {"corner size", props::corner_size_field(0), "2000", 1000},
        {"corner size", props::corner_size_field(5), "-1", 0},
        {"section opacity", props::section_opacity_field(0.5), "150", 100},
        {"section opacity", props::section_opacity_field(0.5), "-3", 0},
        {"stroke weight", props::weight_field(1), "900", 800},
        {"stroke weight", props::weight_field(1), "-2", 0},
        {"miter limit", props::miter_field(4), "0.5", 1},
        {"miter limit", props::miter_field(4), "-10", 1},
        {"miter limit", props::miter_field(4), "25", 25},
        {"effects opacity", props::opacity_percent_field(0.5), "150", 100},
        {"effects opacity", props::opacity_percent_field(0.5), "-20", 0},
        {"shadow opacity", props::shadow_opacity_field(0.75), "300", 100},
        {"shadow opacity", props::shadow_opacity_field(0.75), "-1", 0},
        {"shadow size", props::shadow_size_field(5), "-4", 0},
        {"shadow size", props::shadow_size_field(5), "inf", std::nullopt},
    };
    for (const Case& c : cases) {
        const widgets::NumField& f = c.field;
        // Uses each field's own kind, value and bounds, so a change to a field's definition shows
        // up here without drawing a frame. An empty result means that nothing is committed.
        EXPECT_EQ(widgets::num::committed(f.kind, c.typed, f.value, f.min, f.max), c.committed)
            << c.name << " typed " << c.typed;
    }
    EXPECT_EQ(props::section_weight_field(1).presets.size(), 19u);
    EXPECT_EQ(props::weight_presets().front(), 0);
    EXPECT_EQ(props::weight_presets().back(), 100);
    // 0.125 is exactly 12.5 percent; rounding halves to even would give 12.
    EXPECT_EQ(props::section_opacity_field(0.125).value, 13) << "halves away from zero";
}

TEST(AppearanceSection, CornerArgumentsAndStrokeTypes) {
    using geom_shape = brivane::geom::corners::CornerShape;
    // A size on a corner without a shape would show nothing, so the shape none is sent as rounded;
    // a shape already chosen is kept.
    EXPECT_EQ(props::corner_size_args(geom_shape::none, 0), (Value{{"shape", "rounded"}, {"size", 0.0}}));
    EXPECT_EQ(props::corner_size_args(geom_shape::bevel, 3), (Value{{"shape", "bevel"}, {"size", 3.0}}));
    // The reverse case: a shape chosen while the size is 0 brings a size of 12 with it, and an
    // existing size such as 5 is kept.
    EXPECT_EQ(props::corner_shape_args(geom_shape::inset, 0), (Value{{"shape", "inset"}, {"size", 12.0}}));
    EXPECT_EQ(props::corner_shape_args(geom_shape::inset, 5), (Value{{"shape", "inset"}, {"size", 5.0}}));
    // Dashed needs a pattern to go with its kind and gets a dash of 12 and a gap of 4; the other
    // kind tried here goes by name alone.
    EXPECT_EQ(props::stroke_type_value("dashed"), (Value{{"kind", "dashed"}, {"pattern", {12.0, 4.0}}}));
    EXPECT_EQ(props::stroke_type_value("thinThin"), (Value{{"kind", "thinThin"}}));
    ASSERT_EQ(props::stroke_kinds().size(), 11u);
    // The constant is used as a count into this list, so inserting or reordering kinds changes
    // where the Appearance section's shorter choice ends.
    EXPECT_EQ(props::stroke_kinds()[props::APPEARANCE_STROKE_KINDS - 1].kind, "thickThick");
    doc::StrokeType stripes = doc::StrokeType::of_kind(doc::StrokeType::Kind::Stripes);
    EXPECT_EQ(props::stroke_type_label(stripes), "Stripes");
    // A stroke that refers to a named style is labelled with that name.
    EXPECT_EQ(props::stroke_type_label(doc::StrokeType{doc::StrokeType::Style{"Solid"}}), "Solid");
    EXPECT_EQ(props::stroke_type_label(doc::StrokeType{doc::StrokeType::Dashed{{3, 3}}}), "Dashed");
}

TEST(AppearanceSection, ControlsSendTheirCommandsAndLinksOpenPanels) {
    using geom_shape = brivane::geom::corners::CornerShape;
    BoxApp t;
    panels::SelInfo info = panels::item_paint_info(t.item());
    // Set by hand and not refreshed anywhere in this test, so the section goes on seeing a size of
    // 0 even after the dialog has changed the item. The Inset check further down depends on it.
    info.corner_size = 0;
    FrameDriver d([&] { in_window([&] { props::appearance_section(t.app, info); }); });
    d.step(2);
    ASSERT_TRUE(d.widget_of("link", "Stroke"));
    click_at(d, d.widget_of("link", "Stroke")->rect.centre());
    EXPECT_EQ(t.app.ui_state.openPanel, "stroke");
    click_at(d, d.widget_of("button", "opmore")->rect.centre());
    EXPECT_EQ(t.app.ui_state.openPanel, "effects");
    // The Corner link opens the corner options of the selection; its OK edits the corners and
    // makes no item.
    click_at(d, d.widget_of("link", "Corner")->rect.centre());
    ASSERT_TRUE(t.app.ui_state.open_dialog);
    EXPECT_EQ(t.app.ui_state.open_dialog->id, "cmd:object.cornerOptions");
    EXPECT_EQ(t.app.ui_state.open_dialog->s("shape"), "rounded");
    // The dialog starts from the same default as the shape menu: size 0 becomes 12, and no shape
    // becomes rounded.
    EXPECT_EQ(t.app.ui_state.open_dialog->s("size"), "12");
    // Taken before the dialog is confirmed, to show that OK edits the box and adds no item.
    const auto items = t.app.session.active_state()->doc->all_items().size();
    // Dialog fields hold text here; confirming turns it into the number 6 in the command.
    t.app.ui_state.open_dialog->fields["size"] = "6";
    const auto confirmed = brivane::ui::dialogs::confirm(t.app);
    ASSERT_TRUE(confirmed) << confirmed.error();
    ASSERT_FALSE(t.runs_of("object.cornerOptions").empty());
    EXPECT_EQ(t.runs_of("object.cornerOptions").back().second, (Value{{"shape", "rounded"}, {"size", 6}}));
    EXPECT_TRUE(t.runs_of("frame.create").empty());
    EXPECT_EQ(t.app.session.active_state()->doc->all_items().size(), items);
    // Read from the item itself, because info still says 0.
    EXPECT_EQ(panels::item_paint_info(t.item()).corner_size, 6);
    const auto bevelled = props::corner_options_dialog(geom_shape::bevel, 3);
    EXPECT_EQ(bevelled.s("shape"), "bevel");
    EXPECT_EQ(bevelled.s("size"), "3");

    click_at(d, d.widget_of("dropdown", "stroke_type")->rect.centre());
    // The first click only opens the menu; its entries are in the log once the frames after it
    // have been drawn.
    ASSERT_TRUE(d.widget_of("menuItem", "Dashed"));
    click_at(d, d.widget_of("menuItem", "Dashed")->rect.centre());
    ASSERT_FALSE(t.runs_of("object.stroke").empty());
    EXPECT_EQ(t.runs_of("object.stroke").back().second,
              (Value{{"type", {{"kind", "dashed"}, {"pattern", {12.0, 4.0}}}}}));

    click_at(d, d.widget_of("dropdown", "corner_shape")->rect.centre());
    click_at(d, d.widget_of("menuItem", "Inset")->rect.centre());
    ASSERT_FALSE(t.runs_of("object.cornerOptions").empty());
    // 12 and not 6: info still holds size 0, so choosing a shape applies the default size.
    EXPECT_EQ(t.runs_of("object.cornerOptions").back().second, (Value{{"shape", "inset"}, {"size", 12.0}}));

    const kit::WidgetRecord* fx = d.widget_of("iconToggle", "fx");
    // The button may be logged under another widget kind, so the last frame's log is searched by
    // key alone before giving up.
    if (!fx)
        for (const kit::WidgetRecord& w : d.log().last())
            if (w.key == "fx") fx = &w;
    ASSERT_TRUE(fx);
    click_at(d, fx->rect.centre());
    ASSERT_FALSE(t.runs_of("object.dropShadow").empty());
    // The toggle sends the opposite of the shadow state it was handed, not a bare request to
    // switch.
    EXPECT_EQ(t.runs_of("object.dropShadow").back().second, (Value{{"on", !info.drop_shadow}}));
}

// ---- the arrowhead samples

std::vector<kit::RecordingPainter::Call> arrow_calls(doc::Arrowhead head, bool at_start) {
    kit::RecordingPainter p;
    props::paint_arrow_preview(p, {0, 0, 56, 14}, head, at_start, {255, 255, 255, 255});
    return p.calls;
}

// The smallest and largest x of every point the calls painted, other than the line's.
std::pair<float, float> head_span(const std::vector<kit::RecordingPainter::Call>& calls) {
    // The range starts inside out. If no shape was recognised it stays that way, and then the
    // test's checks of lo < 12 and hi > 44 both fail instead of passing on nothing.
    float lo = 1e9f, hi = -1e9f;
    const auto take = [&](kit::Vec2 v) { lo = std::min(lo, v.x), hi = std::max(hi, v.x); };
    // Starts at 1 because the first call is the shaft, which spans nearly the whole box and would
    // hide where the head is. Calls other than these three kinds are not measured.
    for (std::size_t i = 1; i < calls.size(); ++i) {
        if (const auto* pl = std::get_if<kit::RecordingPainter::Polyline>(&calls[i]))
            for (kit::Vec2 v : pl->points) take(v);
        if (const auto* cf = std::get_if<kit::RecordingPainter::ConvexFill>(&calls[i]))
            for (kit::Vec2 v : cf->polygon) take(v);
        if (const auto* m = std::get_if<kit::RecordingPainter::Mesh>(&calls[i]))
            for (const kit::Vertex& v : m->vertices) take(v.at);
    }
    return {lo, hi};
}

TEST(ArrowPreview, LineAndHeadsAsPainted) {
    // None: one plain line from 6 points inside each edge, 1.5 wide.
    const auto none = arrow_calls(doc::Arrowhead::None, false);
    ASSERT_EQ(none.size(), 1u);
    const auto* line = std::get_if<kit::RecordingPainter::Polyline>(&none[0]);
    ASSERT_TRUE(line);
    // 6 to 56 - 6 = 50 across, at half the height of 14.
    EXPECT_EQ(line->points, (std::vector<kit::Vec2>{{6, 7}, {50, 7}}));
    EXPECT_FALSE(line->closed);
    EXPECT_EQ(line->width, 1.5f);

    for (const doc::Arrowhead head : {doc::Arrowhead::Triangle, doc::Arrowhead::Barbed, doc::Arrowhead::Circle,
                                      doc::Arrowhead::SquareSolid, doc::Arrowhead::Simple}) {
        for (const bool at_start : {true, false}) {
            const auto calls = arrow_calls(head, at_start);
            // At least the shaft and one call for the head; the shaft has to be painted first,
            // since head_span skips the first call.
            ASSERT_GE(calls.size(), 2u) << props::arrow_label(head);
            const auto* shaft = std::get_if<kit::RecordingPainter::Polyline>(&calls[0]);
            ASSERT_TRUE(shaft);
            const auto [lo, hi] = head_span(calls);
            // The limits mirror each other in the 56-wide box: the head must reach within 12
            // points of its own end, x < 12 or x > 56 - 12 = 44, and stay on its own side of the
            // middle at 28.
            if (at_start) {
                EXPECT_LT(lo, 12) << "the start sample's head at the left: " << props::arrow_label(head);
                EXPECT_LT(hi, 28);
            } else {
                EXPECT_GT(hi, 44) << "the end sample's head at the right: " << props::arrow_label(head);
                EXPECT_GT(lo, 28);
            }
        }
    }
    // An outlined head is a polyline of its own width; a filled one is no polyline.
    const auto circle = arrow_calls(doc::Arrowhead::Circle, false);
    // A circle may take several calls, so one closed polyline among them is enough; an open one
    // does not count as an outline.
    bool outlined = false;
    for (std::size_t i = 1; i < circle.size(); ++i)
        if (const auto* pl = std::get_if<kit::RecordingPainter::Polyline>(&circle[i])) outlined = outlined || pl->closed;
    EXPECT_TRUE(outlined);
    const auto solid = arrow_calls(doc::Arrowhead::CircleSolid, false);
    for (std::size_t i = 1; i < solid.size(); ++i)
        EXPECT_FALSE(std::holds_alternative<kit::RecordingPainter::Polyline>(solid[i]));
    ASSERT_EQ(props::arrow_menu().size(), 12u);
    EXPECT_EQ(props::arrow_menu()[1].label, "Simple");
    EXPECT_EQ(props::arrow_menu()[2].label, "Simple - Wide");
}

// ---- the Swatches panel

TEST(SwatchesPanel, KindTextsAndTheTopLevel) {
    color::Swatch spot{"Spot", color::SwatchValue::Color{color::Color::cmyk(0, 1, 0, 0), color::ColorType::Spot}};
    // A spot colour has a mark before its model; a process colour, as in the next cases, shows the
    // model alone.
    EXPECT_EQ(sw::kind_text(spot), "\xE2\x97\x8F CMYK");
    color::Swatch rgb{"R", color::SwatchValue::Color{color::Color::rgb(1, 0, 0), color::ColorType::Process}};
    EXPECT_EQ(sw::kind_text(rgb), "RGB");
    color::Swatch gray{"G", color::SwatchValue::Color{color::Color::gray(0.5f), color::ColorType::Process}};
    EXPECT_EQ(sw::kind_text(gray), "Gray");
    // 0.35 as a float is slightly under 0.35, so the percentage has to be rounded; cutting it off
    // could give 34.
    EXPECT_EQ(sw::kind_text(color::Swatch{"T", color::SwatchValue::Tint{"[Black]", 0.35f}}), "35%");
    EXPECT_EQ(sw::kind_text(color::Swatch{"T", color::SwatchValue::Tint{"[Black]", 0.5f}}), "50%");
    // None and Paper show no text, although Paper does hold a colour.
    EXPECT_EQ(sw::kind_text(color::Swatch{"N", color::SwatchValue::None{}}), "");
    EXPECT_EQ(sw::kind_text(color::Swatch{"P", color::SwatchValue::Paper{color::Color::rgb(1, 1, 1)}}), "");
    EXPECT_EQ(sw::kind_text(color::Swatch{"Gr", color::SwatchValue::Gradient{}}), "Gradient");

    BoxApp t;
    ASSERT_TRUE(t.app.session.execute("swatch.create", {{"name", "Grouped"}, {"color", "#112233"}}));
    ASSERT_TRUE(t.app.session.execute("swatch.newColorGroup", {{"swatches", {"Grouped"}}}));
    // Gives the fill a colour that has no name of its own. It is stored as a swatch all the same,
    // and the list has to leave it out.
    ASSERT_TRUE(t.app.run("object.color", {{"color", "#445566"}}));
    std::vector<std::string> names;
    for (const color::Swatch* s : sw::top_level(t.document())) names.push_back(s->name);
    EXPECT_EQ(std::ranges::count(names, "Grouped"), 0) << "a group member is not at the top level";
    EXPECT_EQ(std::ranges::count(names, t.item().fill.swatch), 0) << "an unnamed colour is never listed there";
    EXPECT_EQ(names.front(), "[None]");
}

TEST(SwatchesPanel, RowsGroupsAndClicks) {
    BoxApp t;
    ASSERT_TRUE(t.app.session.execute("swatch.create", {{"name", "Grouped"}, {"color", "#112233"}}));
    ASSERT_TRUE(t.app.session.execute("swatch.newColorGroup", {{"swatches", {"Grouped"}}}));
    // The name the engine gave the group is read back, as the test did not choose one. It serves
    // as the key of the group's row.
    const std::string group = t.document().colorGroups.front().name;
    // The highlighted name is passed in as a fixed value here, so it does not follow the clicks
    // made below.
    FrameDriver d([&] { in_window([&] { sw::show(t.app, std::string("[Black]")); }); });
    d.step(2);
    EXPECT_TRUE(d.widget_of("label", "Applies to fill"));
    ASSERT_TRUE(d.widget_of("swatchRow", "[Black]"));
    EXPECT_TRUE(d.widget_of("swatchRow", "[Black]")->checked) << "the selection's fill is highlighted";
    ASSERT_TRUE(d.widget_of("swatchRow", "Grouped")) << "an open group shows its members";
    // One click on the group's row toggles it, so the second click further down opens it again.
    click_at(d, d.widget_of("colorGroup", group)->rect.centre());
    EXPECT_FALSE(d.widget_of("swatchRow", "Grouped")) << "a closed group hides them";
    click_at(d, d.widget_of("colorGroup", group)->rect.centre());
    EXPECT_TRUE(d.widget_of("swatchRow", "Grouped"));

    click_at(d, d.widget_of("swatchRow", "[Paper]")->rect.centre());
    // Exactly one, because the setup went straight to the session and opening or closing a group
    // sends no command.
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.fill", {{"swatch", "[Paper]"}}}));
    EXPECT_EQ(t.item().fill.swatch, "[Paper]");

    // A locked swatch's menu holds only "Apply to Stroke".
    click_at(d, d.widget_of("swatchRow", "[Black]")->rect.centre(), brivane::ui::input::Button::Secondary);
    EXPECT_TRUE(d.widget_of("menuItem", "Apply to Stroke"));
    EXPECT_FALSE(d.widget_of("menuItem", "Delete Swatch"));
    click_at(d, d.widget_of("menuItem", "Apply to Stroke")->rect.centre());
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.stroke", {{"swatch", "[Black]"}}}));

    // "+" twice: the engine names the second colour with a number.
    const kit::WidgetRecord* plus = d.widget_of("iconButton", "plus");
    ASSERT_TRUE(plus);
    click_at(d, plus->rect.centre());
    // The new row moved the button down.
    plus = d.widget_of("iconButton", "plus");
    ASSERT_TRUE(plus);
    // Two clicks close together can count as a double click, which the double click test below
    // relies on. The pause makes this a separate single click.
    d.wait(1);
    click_at(d, plus->rect.centre());
    EXPECT_TRUE(std::ranges::any_of(t.document().swatches, [](const auto& s) { return s.name == "C=0 M=50 Y=100 K=0"; }));
    // Swatch names are unique in the document, so the same colour added again gets a number after
    // its name.
    EXPECT_TRUE(std::ranges::any_of(t.document().swatches, [](const auto& s) { return s.name == "C=0 M=50 Y=100 K=0 2"; }));
}

TEST(SwatchesPanel, WithATextInsertionPointAClickColoursTheText) {
    BoxApp t;
    auto made = t.app.session.execute("frame.create", {{"rect", {36, 36, 300, 300}}, {"content", "text"}, {"text", "hi"}});
    ASSERT_TRUE(made);
    // The range 0 to 2 covers both letters of the text. The story's id comes from the result of
    // creating the frame.
    ASSERT_TRUE(t.app.session.execute("text.select", {{"story", (*made)["story"]}, {"anchor", 0}, {"focus", 2}}));
    FrameDriver d([&] { in_window([&] { sw::show(t.app, std::nullopt); }); });
    d.step(2);
    EXPECT_TRUE(d.widget_of("label", "Applies to text"));
    click_at(d, d.widget_of("swatchRow", "[Paper]")->rect.centre());
    ASSERT_FALSE(t.runs.empty());
    // With text selected, the click becomes a character attribute and leaves the frame's own fill
    // alone.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"type.char", {{"attrs", {{"fill", "[Paper]"}}}}}));
    click_at(d, d.widget_of("swatchRow", "[Paper]")->rect.centre(), brivane::ui::input::Button::Secondary);
    click_at(d, d.widget_of("menuItem", "Apply to Stroke")->rect.centre());
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.stroke", {{"swatch", "[Paper]"}}}))
        << "the stroke entry stays an object command";
}

// With the stroke as the target (the tools panel's stroke chip, the X key, the Color panel's
// stroke chip: one setting), the label says so and a click paints the stroke; a text insertion
// point still takes the text fill.
TEST(SwatchesPanel, TheStrokeTargetTakesTheClick) {
    BoxApp t;
    FrameDriver d([&] { in_window([&] { sw::show(t.app, std::nullopt); }); });
    // The setting is changed through a free function and not on the app, so it is kept outside t.
    // The test puts it back to false before its last check.
    panels::set_stroke_target(true);
    d.step(2);
    EXPECT_TRUE(d.widget_of("label", "Applies to stroke"));
    click_at(d, d.widget_of("swatchRow", "[Paper]")->rect.centre());
    ASSERT_FALSE(t.runs.empty());
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.stroke", {{"swatch", "[Paper]"}}}));
    EXPECT_EQ(t.item().stroke.swatch, "[Paper]");
    // The paint must go to one target; a click that coloured both would pass the check above.
    EXPECT_NE(t.item().fill.swatch, "[Paper]");
    panels::set_stroke_target(false);
    d.step(2);
    EXPECT_TRUE(d.widget_of("label", "Applies to fill"));
    click_at(d, d.widget_of("swatchRow", "[Black]")->rect.centre());
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.fill", {{"swatch", "[Black]"}}}));
}

// A double click on a swatch applies it once and shows its values in New Color Swatch; the form
// makes a named spot colour that the ink list then holds as a plate of its own.
TEST(SwatchesPanel, ADoubleClickShowsTheSwatchAndTheFormMakesASpotColour) {
    BoxApp t;
    ASSERT_TRUE(t.app.session.execute("swatch.create", {{"name", "Teal"}, {"color", {{"c", 100}, {"m", 0}, {"y", 50}, {"k", 0}}}}));
    FrameDriver d([&] { in_window([&] { sw::show(t.app, std::nullopt); }); });
    d.step(2);
    // The point is copied out of the record, so both clicks land on the same place even though the
    // log changes between them.
    const kit::Vec2 row = d.widget_of("swatchRow", "Teal")->rect.centre();
    const std::size_t undo = t.app.session.active_state()->history.undo.size();
    // No wait between the two clicks, so together they make the double click. The first one
    // applies the swatch as any click does.
    click_at(d, row);
    click_at(d, row);
    EXPECT_EQ(t.runs_of("object.fill").size(), 1u) << "the second click of a double click applies nothing";
    EXPECT_EQ(t.runs_of("object.stroke").size(), 0u);
    EXPECT_EQ(t.app.session.active_state()->history.undo.size(), undo + 1);
    ASSERT_TRUE(t.app.ui_state.open_dialog);
    // A reference into the open dialog, so it must not be used once confirming may have closed the
    // dialog; the test reads and edits it before that point only.
    brivane::ui::Dialog& form = *t.app.ui_state.open_dialog;
    EXPECT_EQ(form.id, "newSwatch");
    EXPECT_EQ(form.s("name"), "Teal");
    EXPECT_EQ(form.s("model"), "cmyk");
    // The form works in percent while the document stores fractions.
    EXPECT_EQ(form.n("c"), 100.0);
    EXPECT_EQ(form.n("y"), 50.0);
    EXPECT_FALSE(form.b("spot"));

    // Replaces the values the double click filled in. The form now describes a new swatch, so Teal
    // itself is not what gets edited.
    form.fields.insert_or_assign("name", "Varnish");
    form.fields.insert_or_assign("spot", true);
    form.fields.insert_or_assign("k", 20);
    ASSERT_TRUE(brivane::ui::dialogs::confirm(t.app));
    const color::Swatch* made = panels::find_swatch(t.document(), "Varnish");
    ASSERT_TRUE(made);
    const auto* value = made->value.get<color::SwatchValue::Color>();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->color_type, color::ColorType::Spot);
    ASSERT_TRUE(value->color.as_cmyk());
    // The 20 entered in the form is percent and is stored as 0.2.
    EXPECT_FLOAT_EQ(value->color.as_cmyk()->k, 0.2f);
    EXPECT_EQ(t.app.ui_state.status_text, "Made the spot colour \u201cVarnish\u201d");
    const auto inks = t.app.session.execute("ink.list", Value::object());
    ASSERT_TRUE(inks);
    // ink.value gives an empty name when an entry has none, so such an entry cannot match or
    // throw.
    EXPECT_TRUE(std::ranges::any_of((*inks)["inks"], [](const Value& ink) { return ink.value("name", "") == "Varnish"; }))
        << inks->dump();
}

// ---- the Stroke panel

TEST(StrokePanel, RowsSendOneKeyEach) {
    BoxApp t;
    ASSERT_TRUE(t.app.run("object.stroke", {{"swatch", "[Black]"}, {"weight", 2.0}}));
    std::optional<panels::SelInfo> info;
    FrameDriver d([&] { in_window([&] { props::stroke_panel(t.app, info); }); });
    d.step(2);
    EXPECT_TRUE(d.widget_of("label", "Select an object."));
    info = panels::item_paint_info(t.item());
    d.step(2);
    ASSERT_TRUE(d.widget_of("numField", "sw"));
    // The field's text includes its unit.
    EXPECT_EQ(d.widget_of("numField", "sw")->text, "2 pt");
    t.runs.clear();
    click_at(d, d.widget_of("menuItem", "Round")->rect.centre());
    ASSERT_EQ(t.runs.size(), 1u);
    // One key alone, so a change of cap cannot overwrite a weight or type changed elsewhere.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.stroke", {{"cap", "round"}}}));
    // The closed box is logged under the label it shows, so the key to look for changes with the
    // stroke type: Solid here, Dashed after the choice.
    const kit::WidgetRecord* type = d.widget_of("dropdown", "Solid");
    ASSERT_TRUE(type);
    click_at(d, type->rect.centre());
    EXPECT_TRUE(d.widget_of("menuItem", "Straight Hash"));
    EXPECT_FALSE(d.widget_of("menuItem", "Stripes")) << "stripes are not offered";
    click_at(d, d.widget_of("menuItem", "Dashed")->rect.centre());
    EXPECT_EQ(t.runs.back(),
              (std::pair<std::string, Value>{"object.stroke", {{"type", {{"kind", "dashed"}, {"pattern", {12.0, 4.0}}}}}}));
    d.step(2);
    // info is not made again after the command, and the box is still expected to show the new
    // type.
    EXPECT_TRUE(d.widget_of("dropdown", "Dashed")) << "the closed box shows the new type";
    // The weight field holds 0…800: a typed 900 goes as 800.
    const kit::WidgetRecord* weight = d.widget_of("numField", "sw");
    // The same steps as for the colour channel: click, select all, type over, Enter. The value is
    // held at the bound before it is sent, so the engine is not asked for 900.
    click_at(d, weight->rect.centre());
    d.press(brivane::ui::input::Key::A, brivane::ui::input::Modifiers{.ctrl = true, .command = true});
    d.type("900");
    d.press(brivane::ui::input::Key::Enter);
    d.settle();
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.stroke", {{"weight", 800.0}}}));
}

// ---- the Effects panel

TEST(EffectsPanel, OpacityBlendAndShadow) {
    BoxApp t;
    ASSERT_TRUE(t.app.run("object.opacity", {{"opacity", 0.5}}));
    FrameDriver d([&] { in_window([&] { props::effects_panel(t.app, panels::first_selected_item(t.app)); }); });
    d.step(2);
    ASSERT_TRUE(d.widget_of("numField", "eop"));
    EXPECT_EQ(d.widget_of("numField", "eop")->text, "50%");
    // The shadow's fields are drawn only while it is on, so their absence is the sign of its state
    // before the click.
    EXPECT_FALSE(d.widget_of("numField", "dsd")) << "no grid while the shadow is off";
    click_at(d, d.widget_of("checkbox", "Drop Shadow")->rect.centre());
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.dropShadow", {{"on", true}}}));
    d.step(2);
    // The item is fetched in each frame, so the fields appear as soon as the command has changed
    // the document.
    ASSERT_TRUE(d.widget_of("numField", "dsd"));
    click_at(d, d.widget_of("checkbox", "Use Global Light")->rect.centre());
    // The shadow's on state goes with the light setting, so this command also says that the shadow
    // stays on.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.dropShadow", {{"on", true}, {"globalLight", true}}}));
    d.step(2);
    const auto settings = t.document().settings->globalLight;
    // With global light on, the angle field shows the document's angle and not one of the shadow's
    // own.
    EXPECT_EQ(d.widget_of("numField", "dsa")->text, widgets::NumKind::format(widgets::NumKind::Plain("°", 0), settings));
    // A blend mode goes with the unchanged opacity.
    click_at(d, d.widget_of("dropdown", "Normal")->rect.centre());
    click_at(d, d.widget_of("menuItem", "Soft Light")->rect.centre());
    // The command carries the mode's identifier without a space, while the menu and the label use
    // the spaced text.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.opacity", {{"opacity", 0.5}, {"blend", "SoftLight"}}}));
    ASSERT_EQ(props::blend_menu().size(), 16u);
    EXPECT_EQ(props::blend_menu()[4].label, "Soft Light");
    EXPECT_EQ(props::blend_label(color::BlendMode::SoftLight), "Soft Light");
}

// With the caret in a text frame and nothing selected, the panel shows that frame's opacity and
// its shadow, and what it sends changes that frame.
TEST(EffectsPanel, TheFrameOfTheCaret) {
    BoxApp t;
    const auto made = t.app.run("frame.create", {{"rect", {36, 200, 300, 300}}, {"content", "text"}, {"text", "Words"}});
    ASSERT_TRUE(made) << made.error();
    const doc::ItemId frame{(*made)["id"].get<std::uint64_t>()};
    // The ids name the frame outright, so this step does not depend on what is selected after the
    // frame was made.
    ASSERT_TRUE(t.app.run("object.opacity", {{"ids", {frame.value}}, {"opacity", 0.25}}));
    brivane::engine::DocState& st = *t.app.session.active_state();
    // The selection is edited in the state directly, not by a command, to get exactly this mix: no
    // item selected and a caret in a text frame.
    st.selection.items.clear();
    // Anchor and focus are both 1, so this is a caret and not a range.
    st.selection.text = doc::TextSel{t.document().item(frame)->content.text()->story, 1, 1, frame, std::nullopt};
    // Called without an item, so the panel has to find its target from the selection itself.
    FrameDriver d([&] { in_window([&] { props::effects_panel(t.app); }); });
    d.step(2);
    ASSERT_TRUE(d.widget_of("numField", "eop"));
    EXPECT_EQ(d.widget_of("numField", "eop")->text, "25%");
    click_at(d, d.widget_of("checkbox", "Drop Shadow")->rect.centre());
    // The command names no ids. That the right frame changes, as checked next, rests on the engine
    // taking the caret's frame as the target.
    EXPECT_EQ(t.runs.back(), (std::pair<std::string, Value>{"object.dropShadow", {{"on", true}}}));
    EXPECT_TRUE(t.document().item(frame)->effects.dropShadow.on);
    EXPECT_FALSE(t.item().effects.dropShadow.on) << "the box was not selected";
    ASSERT_TRUE(t.app.session.active_state()->selection.text) << "the caret stays";
}

}  // namespace paint_panels_test
