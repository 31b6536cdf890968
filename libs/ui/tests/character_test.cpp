// The Character panel, its OpenType menu and variable-font axes, and the Properties panel's
// Character section: the rules each field and toggle follows, the bounds that keep a zero size
// from the engine, the axis values written into the style, and the commands the controls send.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/tests/fixture.h"
#include "ui/app.h"
#include "ui/input.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/panels/character.h"
#include "ui/panels/properties/character.h"
#include "ui/widgets.h"
#include "support/driver.h"
#include "support/hook_language.h"
#include "support/text_app.h"

namespace character_test {

namespace kit = brivane::ui::kit;
namespace props = brivane::ui::panels::properties;
namespace widgets = brivane::ui::widgets;
namespace input = brivane::ui::input;
using brivane::engine::Session;
using brivane::json::Value;
using brivane::ui::BrivaneApp;
using brivane::ui::testing::FrameDriver;

// Gives the selection's attributes the two-part shape the panel functions read: character
// attributes under "chars", paragraph ones under "para". Cases that leave `para` out get an empty
// object, so an absent paragraph value such as "autoLeading" falls back to its default.
Value with_chars(Value chars, Value para = Value::object()) { return {{"chars", chars}, {"para", para}}; }

// The digits row shows when the digits kind is anything but "default", or when the paragraph runs
// right to left. A left-to-right or empty direction with default digits hides it.
TEST(CharacterPanel, RowsShownAndToggleRules) {
    struct Digits {
        const char* digits;
        const char* direction;
        bool shown;
    };
    for (const Digits& c : std::vector<Digits>{{"default", "leftToRight", false},
                                                {"default", "", false},
                                                {"default", "rightToLeft", true},
                                                {"arabic", "leftToRight", true},
                                                {"native", "", true}})
        EXPECT_EQ(props::shows_digits(c.digits, c.direction), c.shown) << c.digits << " " << c.direction;
    // A kind missing from the table is labelled "Default" instead of showing its raw key.
    EXPECT_EQ(props::digit_label("farsi"), "Farsi");
    EXPECT_EQ(props::digit_label("klingon"), "Default");
    EXPECT_EQ(props::LANGUAGES.size(), 31u);
    EXPECT_EQ(props::LANGUAGES.front(), "[No Language]");
    EXPECT_EQ(props::LANGUAGES.back(), "Hebrew");

    // A toggle returns to "normal" only when its own value is already set. Any other value, the
    // empty one included, is replaced: small caps go straight to all caps, and subscript straight
    // to superscript.
    EXPECT_EQ(props::toggled_capitalization("allCaps"), "normal");
    EXPECT_EQ(props::toggled_capitalization("smallCaps"), "allCaps");
    EXPECT_EQ(props::toggled_capitalization(""), "allCaps");
    EXPECT_EQ(props::toggled_position("superscript"), "normal");
    EXPECT_EQ(props::toggled_position("subscript"), "superscript");
}

// Automatic leading is the size times the paragraph's factor, 1.2 when none is given: 10 × 1.2 =
// 12, and 10 × 1.5 = 15. Leading that is missing or not an object counts as automatic. Leading of
// kind "points" stays non-automatic even when its value is no number; it then has no value to
// show.
TEST(CharacterPanel, LeadingShownPointsOrAutomatic) {
    struct Case {
        const char* what;
        Value attrs;
        std::optional<double> value;
        bool automatic;
    };
    const std::vector<Case> cases = {
        {"auto, no factor", with_chars({{"size", 10}, {"leading", {{"kind", "auto"}}}}), 12, true},
        {"auto, factor 1.5", with_chars({{"size", 10}, {"leading", {{"kind", "auto"}}}}, {{"autoLeading", 1.5}}), 15,
         true},
        {"missing leading", with_chars({{"size", 10u}}), 12, true},
        {"no size", with_chars({{"leading", {{"kind", "auto"}}}}), std::nullopt, true},
        {"points", with_chars({{"size", 10}, {"leading", {{"kind", "points"}, {"value", 14}}}}), 14, false},
        {"points without a number", with_chars({{"leading", {{"kind", "points"}, {"value", "x"}}}}), std::nullopt,
         false},
        {"a mistyped leading", with_chars({{"size", 10}, {"leading", 7}}), 12, true},
    };
    for (const Case& c : cases) {
        const props::LeadingShown l = props::leading_shown(&c.attrs);
        // Stops the test on a mismatch, so the dereference below never meets an empty optional.
        ASSERT_EQ(l.value.has_value(), c.value.has_value()) << c.what;
        if (c.value) {
            EXPECT_NEAR(*l.value, *c.value, 1e-9) << c.what;
        }
        EXPECT_EQ(l.automatic, c.automatic) << c.what;
    }
}

// What leaving each field with a typed text returns, by the field's own bounds.
std::optional<double> typed(const widgets::NumField& f, std::string_view text) {
    return widgets::num::committed(f.kind, text, f.value, f.min, f.max);
}

// Typed values outside a field's range are moved to the nearest bound, not refused: a size of 0 or
// -5 becomes 0.1, and 2000 becomes 1296. The panel and the Properties section must agree on the
// ranges for size, leading and tracking, since both edit the same attributes.
TEST(CharacterFields, BoundsOfEachField) {
    const Value attrs = with_chars({{"size", 12}, {"tracking", 0}, {"baselineShift", 0}});
    struct Case {
        const char* what;
        widgets::NumField field;
        const char* text;
        std::optional<double> sent;
    };
    const auto panel = [&](props::CharField f) { return props::panel_field(f, &attrs); };
    const auto section = [&](props::SectionField f) { return props::section_field(f, &attrs, 60); };
    const std::vector<Case> cases = {
        {"panel size 0", panel(props::CharField::Size), "0", 0.1},
        {"panel size -5", panel(props::CharField::Size), "-5", 0.1},
        {"panel size 2000", panel(props::CharField::Size), "2000", 1296},
        {"panel size 14", panel(props::CharField::Size), "14", 14},
        {"panel leading -3", panel(props::CharField::Leading), "-3", 0},
        {"panel leading 9000", panel(props::CharField::Leading), "9000", 5000},
        {"panel tracking -2000", panel(props::CharField::Tracking), "-2000", -1000},
        {"panel tracking 20000", panel(props::CharField::Tracking), "20000", 10000},
        {"panel baseline stays free", panel(props::CharField::Baseline), "-2000", -2000},
        // Held to what the engine takes of any length, so no typed value reaches its refusal.
        {"panel baseline 1e308", panel(props::CharField::Baseline), "1e308", 1e9},
        {"panel underline weight 1e308", props::option_field("underline", 'w', &attrs), "1e308", 1e9},
        {"panel strikethrough offset -1e308", props::option_field("strikethrough", 'o', &attrs), "-1e308", -1e9},
        {"section size 0", section(props::SectionField::Size), "0", 0.1},
        {"section size 2000", section(props::SectionField::Size), "2000", 1296},
        {"section leading -1", section(props::SectionField::Leading), "-1", 0},
        {"section leading 6000", section(props::SectionField::Leading), "6000", 5000},
        {"section tracking -2000", section(props::SectionField::Tracking), "-2000", -1000},
        {"section tracking 10001", section(props::SectionField::Tracking), "10001", 10000},
    };
    for (const Case& c : cases) EXPECT_EQ(typed(c.field, c.text), c.sent) << c.what;

    // Arrows and presets are held to the bounds as well.
    const widgets::NumField size = section(props::SectionField::Size);
    // One step of 1 down from 0.5 would give -0.5; the field's minimum lifts it to 0.1.
    EXPECT_EQ(widgets::num::stepped(0.5, 1, false, false, size.min, size.max), 0.1);
    const widgets::NumField track = section(props::SectionField::Tracking);
    EXPECT_EQ(track.step, 5);
    EXPECT_EQ(track.presets.front(), -100);
    EXPECT_EQ(size.presets.size(), 16u);
    EXPECT_TRUE(size.spinner);
    EXPECT_FALSE(panel(props::CharField::Size).spinner);
    // The frame tests find the size field by this id, so changing it means changing them too.
    EXPECT_EQ(panel(props::CharField::Size).id, "pcs");
    EXPECT_EQ(panel(props::CharField::Tracking).kind.decimals, 0);
}

// Without a stored size the defaults work out as for 12 pt text: weight 12 / 14 = 0.857, shown as
// 0.86; underline offset 12 × 0.12 = 1.44; strikethrough offset 12 × 0.3 = 3.6.
TEST(CharacterFields, OptionDefaultsFromTheSize) {
    const Value none = with_chars({{"underline", true}});
    const auto shown = [](const widgets::NumField& f) { return widgets::num::shown(f.kind, *f.value, false); };
    // Being a named object, this lives until the test ends, past every text compared below; a
    // temporary would be gone after its own line.
    const ui_test::HookLanguage english(false);
    EXPECT_EQ(shown(props::option_field("underline", 'w', &none)), "0.86 pt");
    EXPECT_EQ(shown(props::option_field("underline", 'o', &none)), "1.44 pt");
    EXPECT_EQ(shown(props::option_field("strikethrough", 'o', &none)), "3.6 pt");
    // Stored weights and offsets win over the defaults, a negative offset included. The
    // strikethrough weight is not stored, so it follows the size: 28 / 14 = 2.
    const Value set = with_chars({{"size", 28}, {"underlineWeight", 3}, {"strikethroughOffset", -1}});
    EXPECT_EQ(shown(props::option_field("underline", 'w', &set)), "3 pt");
    EXPECT_EQ(shown(props::option_field("strikethrough", 'w', &set)), "2 pt");
    EXPECT_EQ(shown(props::option_field("strikethrough", 'o', &set)), "-1 pt");
    // The id is the attribute's name followed by the letter of the part, which keeps the weight
    // and offset fields of both lines apart.
    EXPECT_EQ(props::option_field("underline", 'o', &set).id, "underlineo");
}

// The section rounds leading to two decimals: 10.333 × 1.2 = 12.3996 shows as 12.4, and 14.126 as
// 14.13. Automatic leading is parenthesised and has an id of its own, "cleadauto", so a lookup by
// id also tells which kind is shown.
TEST(CharacterSection, LeadingRoundedAndIdsFollowTheKind) {
    struct Case {
        Value attrs;
        const char* id;
        std::optional<double> value;
        bool parenthesised;
    };
    const std::vector<Case> cases = {
        {with_chars({{"size", 10}, {"leading", {{"kind", "auto"}}}}), "cleadauto", 12, true},
        {with_chars({{"size", 9}}), "cleadauto", 10.8, true},
        {with_chars({{"size", 10.333}}), "cleadauto", 12.4, true},
        {with_chars({}), "cleadauto", std::nullopt, true},
        {with_chars({{"leading", {{"kind", "points"}, {"value", 14.126}}}}), "clead", 14.13, false},
    };
    for (const Case& c : cases) {
        const widgets::NumField f = props::section_field(props::SectionField::Leading, &c.attrs, 50);
        EXPECT_EQ(f.id, c.id) << c.attrs.dump();
        ASSERT_EQ(f.value.has_value(), c.value.has_value()) << c.attrs.dump();
        if (c.value) {
            EXPECT_NEAR(*f.value, *c.value, 1e-9) << c.attrs.dump();
        }
        EXPECT_EQ(f.parenthesised, c.parenthesised);
    }
    // The section takes 8 less than the width available, but never less than 60: 300 gives 292,
    // while 20 would give 12 and is raised to 60.
    EXPECT_EQ(props::section_width(300), 292);
    EXPECT_EQ(props::section_width(20), 60);
}

// Manual kerning shows its number in plain digits, without an exponent or a minus sign on zero; a
// missing or mistyped value reads as 0. "none" also shows 0. An unknown kind, a bare string or
// null falls back to "Metrics".
TEST(CharacterSection, KerningClosedTexts) {
    struct Case {
        Value kerning;
        const char* closed;
    };
    const std::vector<Case> cases = {
        {{{"kind", "none"}}, "0"},
        {{{"kind", "manual"}, {"value", 25}}, "25"},
        {{{"kind", "manual"}, {"value", 12.5}}, "12.5"},
        {{{"kind", "manual"}, {"value", -0.0}}, "0"},
        {{{"kind", "manual"}, {"value", 1e21}}, "1000000000000000000000"},
        {{{"kind", "manual"}, {"value", "x"}}, "0"},
        {{{"kind", "manual"}}, "0"},
        {{{"kind", "optical"}}, "Optical"},
        {{{"kind", "metrics"}}, "Metrics"},
        {{{"kind", "whatever"}}, "Metrics"},
        {"metrics", "Metrics"},
        {nullptr, "Metrics"},
    };
    for (const Case& c : cases) {
        const Value attrs = with_chars({{"kerning", c.kerning}});
        EXPECT_EQ(props::kerning_closed_text(&attrs), c.closed) << c.kerning.dump();
    }
    // A null attributes pointer is accepted and gives the same fallback.
    EXPECT_EQ(props::kerning_closed_text(nullptr), "Metrics");
}

// Bit n - 1 of the mask stands for set n, so bits 1 and 4 are sets 2 and 5. The clicked set is
// added or removed by the last argument, and the result is the whole new list in ascending order,
// not just the change.
TEST(OpenTypeMenu, StylisticSetsAfterAClick) {
    const std::uint32_t two_and_five = 1u << 1 | 1u << 4;
    EXPECT_EQ(props::sets_after_click(two_and_five, 3, true), (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(props::sets_after_click(two_and_five, 5, false), (std::vector<int>{2}));
    EXPECT_EQ(props::sets_after_click(1u << 6, 7, false), (std::vector<int>{}));
    EXPECT_EQ(props::sets_after_click(0, 20, true), (std::vector<int>{20}));
    // All 32 bits are set, but only sets 1 to 20 count; taking out set 1 leaves 19.
    EXPECT_EQ(props::sets_after_click(0xFFFFFFFF, 1, false).size(), 19u);  // bits past 20 ignored
}

// The axis's span picks the precision: 10 or more gives whole numbers, less gives up to two
// decimals with trailing zeros dropped. So 2.5 is "3" on 0 to 10, while 0.125 is "0.13" on 0 to
// 9.99. Halves round away from zero, a value that rounds to zero loses its minus sign, and a value
// that is not a number becomes the axis minimum.
TEST(VariableAxes, ValuesWrittenByTheAxisRange) {
    struct Case {
        double value;
        float min, max;
        const char* text;
    };
    const std::vector<Case> cases = {
        {612.6, 100, 900, "613"}, {612.4, 100, 900, "612"}, {-12, -15, 0, "-12"},   {2.5, 0, 10, "3"},
        {-2.5, -10, 0, "-3"},     {-0.4, -10, 0, "0"},      {0.456, 0, 1, "0.46"},  {0.5, 0, 1, "0.5"},
        {1, 0, 5, "1"},           {-0.001, -1, 1, "0"},     {0.125, 0, 9.99f, "0.13"}, {3.14159, 0, 9, "3.14"},
        {NAN, 100, 900, "100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(props::axis_value_text(c.value, c.min, c.max), c.text) << c.value << " in " << c.min << "–" << c.max;
    // Each axis is rounded by its own span: 800 gives 613, 50 gives 100, and 1 keeps 0.5. The axes
    // stay in the order given.
    const std::vector<props::AxisSetting> axes = {{"wght", 100, 900, 612.6}, {"wdth", 75, 125, 100},
                                                  {"ital", 0, 1, 0.5}};
    EXPECT_EQ(props::axes_style("Regular", axes), "Regular {wght:613,wdth:100,ital:0.5}");
}

// ---- in frames

// The text fixture with "hello" selected and the toolkit's memory emptied.
struct TextApp : brivane::ui::testing::TextApp {
    TextApp() {
        // This memory is reached without going through the app, so a new app alone would not clear
        // what an earlier test left in it.
        kit::memory().clear();
        select(0, 5);
    }
    Value chars() { return attrs()["chars"]; }
};

template <class F>
FrameDriver framed(F body) {
    // The body is copied into the driver's callback, so the temporary lambda passed in may go.
    // What that lambda captures by reference is not copied: the app must be declared before the
    // driver and outlive it.
    return FrameDriver([body] {
        // Position and size apply to the next window begun, so they must come before `Begin`.
        // Setting them each frame keeps widget rectangles in place between looking one up and
        // clicking it.
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(320, 900));
        ImGui::Begin("character-test", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    });
}

// Clicks at a point, for a widget already looked up by its rectangle. The move comes first so that
// the pointer is over the widget when the button goes down.
void click(FrameDriver& d, kit::Vec2 c) {
    d.send({input::PointerMoved{c.x, c.y}, input::PointerButton{c.x, c.y, input::Button::Primary, true, {}},
            input::PointerButton{c.x, c.y, input::Button::Primary, false, {}}});
    d.settle();
}

TEST(CharacterPanelFrames, NothingButTheHintWithoutText) {
    BrivaneApp app{Session()};
    app.ui_state.language = "";
    kit::memory().clear();
    FrameDriver d = framed([&] { props::character_panel(app); });
    d.step(2);
    // Finding the hint first shows that the panel did draw, which gives the missing fields below
    // their meaning.
    ASSERT_TRUE(d.widget("Select text or a text frame."));
    EXPECT_FALSE(d.widget("pcs"));
    EXPECT_FALSE(d.widget("OpenType"));
}

TEST(CharacterPanelFrames, AZeroSizeNeverReachesTheEngineAndTogglesSendTheOpposite) {
    TextApp t;
    FrameDriver d = framed([&] { props::character_panel(t.app); });
    d.step(2);
    const kit::WidgetRecord* size = d.widget("pcs");
    ASSERT_TRUE(size);
    // Left-to-right text with default digits: the rule of `shows_digits` seen in a real frame.
    EXPECT_FALSE(d.widget("char_digits"));
    click(d, size->rect.centre());
    // Ctrl+A selects the field's present text so that the typed "0" replaces it; otherwise it
    // could join the old digits and make another valid size. Both flags are set, so the shortcut
    // counts whichever one is read.
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    d.press(input::Key::A, ctrl);
    d.type("0");
    d.press(input::Key::Enter);
    d.step(2);
    // Calling `back()` on an empty vector is undefined, so the test stops here if no command was
    // sent.
    ASSERT_FALSE(t.runs.empty());
    EXPECT_EQ(t.runs.back().first, "type.char");
    EXPECT_EQ(t.runs.back().second, Value({{"attrs", {{"size", 0.1}}}}));
    // The command was also carried out: the selection now holds the raised size, not the typed 0.
    EXPECT_EQ(t.chars()["size"], 0.1);

    // Forgets the size command, so that the count below covers the toggle alone.
    t.runs.clear();
    ASSERT_TRUE(d.click("U"));
    ASSERT_EQ(t.runs.size(), 1u);
    EXPECT_EQ(t.runs[0].second, Value({{"attrs", {{"underline", true}}}}));
    d.step(2);
    // Underline on: its options section is there, closed.
    ASSERT_TRUE(d.widget("underline"));
    EXPECT_FALSE(d.widget("underlinew"));
    ASSERT_TRUE(d.click("underline"));
    d.step();
    EXPECT_TRUE(d.widget("underlinew"));
}

TEST(CharacterPanelFrames, OpenTypeFeatureSendsItsNewStateAndSetsKeepTheMenuOpen) {
    TextApp t;
    FrameDriver d = framed([&] { props::character_panel(t.app); });
    d.step(2);
    ASSERT_TRUE(d.click("OpenType"));
    const kit::WidgetRecord* calt = d.widget("Contextual Alternates");
    ASSERT_TRUE(calt);
    EXPECT_TRUE(calt->checked);  // on by default
    ASSERT_TRUE(d.widget("Default Figure Style"));
    EXPECT_TRUE(d.widget("Default Figure Style")->checked);
    ASSERT_TRUE(d.click("Contextual Alternates"));
    ASSERT_EQ(t.runs.size(), 1u);
    // The feature was on, so the click sends `on` as false: the state wanted, not a bare request
    // to flip.
    EXPECT_EQ(t.runs[0], (std::pair<std::string, Value>{"type.openType", {{"feature", "calt"}, {"on", false}}}));
    d.step(2);
    EXPECT_FALSE(d.widget("Contextual Alternates"));  // the menu closed
}

TEST(CharacterSectionFrames, NothingWithoutTextAndMoreOptionsOpensThePanel) {
    BrivaneApp empty{Session()};
    empty.ui_state.language = "";
    kit::memory().clear();
    {
        // The inner block ends this driver before the one for the text app is made, so the two
        // never exist together.
        FrameDriver d = framed([&] { props::character_section(empty); });
        d.step(2);
        EXPECT_TRUE(d.log().last().empty() || !d.widget("csize"));
        EXPECT_FALSE(d.widget("More Options"));
    }
    TextApp t;
    FrameDriver d = framed([&] { props::character_section(t.app); });
    d.step(2);
    ASSERT_TRUE(d.widget("csize"));
    // This id also shows that the fixture's text has automatic leading; with leading in points it
    // would be "clead".
    ASSERT_TRUE(d.widget("cleadauto"));
    ASSERT_TRUE(d.widget("ctrack"));
    ASSERT_TRUE(d.click("More Options"));
    EXPECT_EQ(t.app.ui_state.openPanel, "character");
    // Opening the panel changes interface state only and sends no command.
    EXPECT_TRUE(t.runs.empty());
}

TEST(VariableAxesFrames, OneCommandWhenTheDragEnds) {
    TextApp t;
    // Executed on the session directly, which leaves `t.runs` empty, so the count after the drag
    // covers the slider alone.
    ASSERT_TRUE(t.app.session.execute("type.char", {{"attrs", {{"fontFamily", "Bricolage Grotesque"},
                                                                {"fontStyle", "Regular"}}}}));
    {
        FrameDriver d = framed([&] { props::variable_font_axes(t.app, "Bricolage Grotesque", "Regular"); });
        d.step(2);
        const kit::WidgetRecord* wght = d.widget("axis:wght");
        ASSERT_TRUE(wght) << "Bricolage Grotesque has a weight axis";
        EXPECT_TRUE(d.widget("Variable Font"));
        // The rectangle is copied because the drag draws new frames, after which the record
        // pointer should not be relied on.
        const kit::Rect r = wght->rect;
        d.drag({r.x0 + r.width() * 0.3f, r.centre().y}, {r.x0 + r.width() * 0.8f, r.centre().y}, 12);
        d.step(2);
        // The value changes throughout the drag, but only its end may send a command; one per
        // frame would fail here.
        ASSERT_EQ(t.runs.size(), 1u) << "one command for the whole drag";
        EXPECT_EQ(t.runs[0].first, "type.char");
        const std::string style = t.runs[0].second["attrs"]["fontStyle"];
        // `rfind` from position 0 can match only at the start, so this is a prefix test. The
        // weight itself is not compared, as it depends on where the pointer lands on the slider.
        EXPECT_EQ(style.rfind("Regular {", 0), 0u) << style;
        EXPECT_NE(style.find("wght:"), std::string::npos) << style;
    }
    // A static face: no label, no sliders.
    FrameDriver s = framed([&] { props::variable_font_axes(t.app, "Source Serif 4", "Regular"); });
    s.step(2);
    EXPECT_FALSE(s.widget("Variable Font"));
}

}  // namespace character_test
