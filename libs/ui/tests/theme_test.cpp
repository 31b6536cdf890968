// The colour presets: spot values of each preset's record, theme names from the menus, the
// preset's JSON names, and what `apply` stores and sets in the toolkit's style.
#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>
#include <string>

#include "engine/session.h"
#include "json/record.h"
#include "support/driver.h"
#include "ui/app.h"
#include "ui/theme.h"

namespace theme_test {

namespace kit = brivane::ui::kit;
namespace theme = brivane::ui::theme;
using theme::Brightness;
using theme::Tokens;

// Builds an opaque colour from 0xRRGGBB; each cast keeps the low eight bits of its shift. For
// 0xFF00BA the shifts give 0xFF, 0xFF00 and 0xFF00BA, which are cut to 255, 0 and 186.
constexpr kit::Rgba hex(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}

TEST(ThemeTokens, SpotValuesPerPreset) {
    // Rows fill these members by position, so reordering the colours here would silently move
    // every expected value to another token.
    struct Case {
        Brightness b;
        kit::Rgba app_bg, text, hover_bg, accent, toggle_on_border, tab_bg;
        bool dark;
    };
    // The accent is the brand colour in four presets and yellow in high contrast, which is why
    // accent and brand are checked separately below.
    const Case cases[] = {
        {Brightness::Dark, hex(0x0A0F11), hex(0xE9E7E0), hex(0x252D31), hex(0xFF00BA), hex(0x2A3236), hex(0x12171A), true},
        {Brightness::MediumDark, hex(0x535353), hex(0xFFFFFF), hex(0x606060), hex(0xFF00BA), hex(0x565656), hex(0x424242),
         true},
        {Brightness::MediumLight, hex(0xA8A8A8), hex(0x1E1E1E), hex(0xC8C8C8), hex(0xFF00BA), hex(0x8A8A8A),
         hex(0xA6A6A6), false},
        {Brightness::Light, hex(0xE4E4E4), hex(0x1E1E1E), hex(0xDDDDDD), hex(0xFF00BA), hex(0xBDBDBD), hex(0xE2E2E2),
         false},
        {Brightness::HighContrast, hex(0x000000), hex(0xFFFFFF), hex(0x3D3D00), hex(0xFFEB3B), hex(0xFFEB3B),
         hex(0x000000), true},
    };
    for (const Case& c : cases) {
        // Names the preset in each failure message, since the expectations in the loop look the
        // same for all five.
        SCOPED_TRACE(std::string(brivane::json::enum_name(c.b)));
        const Tokens t = Tokens::for_brightness(c.b);
        EXPECT_EQ(t.app_bg, c.app_bg);
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.hover_bg, c.hover_bg);
        EXPECT_EQ(t.accent, c.accent);
        EXPECT_EQ(t.toggle_on_border, c.toggle_on_border);
        EXPECT_EQ(t.tab_bg, c.tab_bg);
        EXPECT_EQ(t.dark, c.dark);
        // The same in every preset.
        EXPECT_EQ(t.brand, hex(0xFF00BA));
        // Written out in full because hex() gives only opaque colours and the scrim's alpha is
        // 230.
        EXPECT_EQ(t.scrim, (kit::Rgba{63, 63, 63, 230}));
        EXPECT_EQ(t.white, hex(0xFFFFFF));
        EXPECT_EQ(t.corner_radius, 2);
    }
    // A few more of the Part's cells, where neighbours differ.
    EXPECT_EQ(Tokens::for_brightness(Brightness::MediumDark).ruler_bg, hex(0x1F1F1F));
    EXPECT_EQ(Tokens::for_brightness(Brightness::Light).accent_soft, hex(0xFFD3F1));
    EXPECT_EQ(Tokens::for_brightness(Brightness::MediumLight).field_bg, hex(0xD6D6D6));
    EXPECT_EQ(Tokens::for_brightness(Brightness::HighContrast).selection_bg, hex(0xFFD600));
    EXPECT_EQ(Tokens::for_brightness(Brightness::Dark).ruler_text, hex(0xC9CCC7));
}

// Besides ignoring case, the parser takes two-word names with one space or with none. A hyphen, a
// doubled space, or a space before or after the name gives no preset, and so does half a name such
// as "Medium".
TEST(ThemeTokens, ParseIgnoresCaseOnly) {
    const std::pair<const char*, std::optional<Brightness>> cases[] = {
        {"Dark", Brightness::Dark},
        {"dark", Brightness::Dark},
        {"Medium Dark", Brightness::MediumDark},
        {"MEDIUM DARK", Brightness::MediumDark},
        {"mediumdark", Brightness::MediumDark},
        {"Medium light", Brightness::MediumLight},
        {"MediumLight", Brightness::MediumLight},
        {"LIGHT", Brightness::Light},
        {"High Contrast", Brightness::HighContrast},
        {"highcontrast", Brightness::HighContrast},
        {"Tamsivo (Dark)", Brightness::Dark},
        {"medium-dark", std::nullopt},
        {"Dark ", std::nullopt},
        {" dark", std::nullopt},
        {"medium  dark", std::nullopt},
        {"", std::nullopt},
        {"Medium", std::nullopt},
    };
    // The quotes in the message make leading and trailing spaces visible, the only thing wrong
    // with some of these texts.
    for (const auto& [text, want] : cases) EXPECT_EQ(theme::parse(text), want) << '"' << text << '"';
}

// These names are what goes into the settings file, so renaming an enumerator would make files
// already written unreadable.
TEST(ThemeTokens, JsonNamesAreExact) {
    namespace json = brivane::json;
    EXPECT_EQ(json::enum_name(Brightness::Dark), "Dark");
    EXPECT_EQ(json::enum_name(Brightness::MediumDark), "MediumDark");
    EXPECT_EQ(json::enum_name(Brightness::MediumLight), "MediumLight");
    EXPECT_EQ(json::enum_name(Brightness::Light), "Light");
    EXPECT_EQ(json::enum_name(Brightness::HighContrast), "HighContrast");
    EXPECT_EQ(json::enum_from_name<Brightness>("Dark"), Brightness::Dark);
    // The menu parser accepts this text and the next one; the JSON lookup wants the exact
    // enumerator name.
    EXPECT_EQ(json::enum_from_name<Brightness>("dark"), std::nullopt);
    EXPECT_EQ(json::enum_from_name<Brightness>("Medium Dark"), std::nullopt);
}

TEST(ThemeApply, StoresTheRecordAndFallsBackToDark) {
    // A memory of its own keeps this test apart from the store that apply and get use when called
    // without an argument.
    kit::IdMemory memory;
    // Nothing stored reads as none here, while the current theme and its visuals fall back to the
    // dark preset, so callers can draw before any theme was applied.
    EXPECT_EQ(Tokens::get(memory), std::nullopt);
    EXPECT_EQ(theme::current(memory), Tokens::for_brightness(Brightness::Dark));
    EXPECT_EQ(theme::current_visuals(memory), theme::visuals(Tokens::for_brightness(Brightness::Dark)));

    const Tokens light = Tokens::for_brightness(Brightness::Light);
    // Applying replaces the stored record, and the visuals are expected to follow it; the second
    // apply shows that the first leaves nothing behind.
    theme::apply(light, memory);
    EXPECT_EQ(Tokens::get(memory), light);
    EXPECT_EQ(theme::current_visuals(memory), theme::visuals(light));
    theme::apply(Tokens::for_brightness(Brightness::MediumDark), memory);
    EXPECT_EQ(theme::current(memory), Tokens::for_brightness(Brightness::MediumDark));
}

TEST(ThemeApply, VisualsOfTheWidgetStates) {
    const Tokens t = Tokens::for_brightness(Brightness::Dark);
    const theme::Visuals v = theme::visuals(t);
    // Frameless buttons show no fill until hovered.
    EXPECT_EQ(v.inactive.weak_bg.a, 0);
    // The two fills of a state are separate: at rest the weak one is transparent while this one
    // still carries the field colour.
    EXPECT_EQ(v.inactive.bg, t.field_bg);
    EXPECT_EQ(v.hovered.weak_bg, t.hover_bg);
    EXPECT_EQ(v.active.bg, t.selected_bg);
    EXPECT_EQ(v.noninteractive.border, t.separator);
    EXPECT_EQ(v.inactive.border, t.border);
    EXPECT_EQ(v.selection_stroke, t.text_strong);
    EXPECT_EQ(v.hyperlink, t.accent);
    EXPECT_EQ(v.popup_shadow, (theme::Shadow{{0, 4}, 12, 0, {0, 0, 0, 90}}));
    // The same radius as the corner_radius of each preset, for all five widget states.
    for (const auto* w : {&v.noninteractive, &v.inactive, &v.hovered, &v.active, &v.open}) EXPECT_EQ(w->rounding, 2);
}

TEST(ThemeApply, ConfiguresTheToolkitStyle) {
    struct Case {
        Brightness b;
        bool dark_base;
    };
    // Covers both bases twice; high contrast builds on the dark one.
    for (const Case c : {Case{Brightness::Dark, true}, Case{Brightness::MediumLight, false},
                         Case{Brightness::Light, false}, Case{Brightness::HighContrast, true}}) {
        const Tokens t = Tokens::for_brightness(c.b);
        // A fresh ImGuiStyle starts with ImGui's dark colours, so for the light presets the scroll
        // bar check below passes only if configure switches the base. No ImGui context is needed,
        // as the style is passed in.
        ImGuiStyle style;
        theme::configure(style, theme::visuals(t));
        // A colour left alone shows the base: ImGui's dark or light scroll bar.
        ImGuiStyle base;
        if (c.dark_base)
            ImGui::StyleColorsDark(&base);
        else
            ImGui::StyleColorsLight(&base);
        EXPECT_EQ(style.Colors[ImGuiCol_ScrollbarBg].x, base.Colors[ImGuiCol_ScrollbarBg].x);
        // ImGui keeps channels as floats from 0 to 1 and the tokens as bytes. Scaling by 255 and
        // allowing under half a step absorbs the rounding while still telling neighbouring byte
        // values apart: 30 matches 30.2 but not 31.
        const auto close = [](ImVec4 got, kit::Rgba want) {
            return std::abs(got.x * 255 - want.r) < 0.5f && std::abs(got.y * 255 - want.g) < 0.5f &&
                   std::abs(got.z * 255 - want.b) < 0.5f && std::abs(got.w * 255 - want.a) < 0.5f;
        };
        EXPECT_TRUE(close(style.Colors[ImGuiCol_Text], t.text));
        EXPECT_TRUE(close(style.Colors[ImGuiCol_WindowBg], t.panel_bg));
        EXPECT_TRUE(close(style.Colors[ImGuiCol_Border], t.separator));
        EXPECT_TRUE(close(style.Colors[ImGuiCol_ButtonHovered], t.hover_bg));
        EXPECT_TRUE(close(style.Colors[ImGuiCol_TextSelectedBg], t.selection_bg));
        // Title bars are the panels' colour in every state, never ImGui's blue.
        for (const ImGuiCol col : {ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed})
            EXPECT_TRUE(close(style.Colors[col], t.panel_bg)) << col;
        // Only the alpha counts: a resting button shows no fill, in line with the transparent weak
        // fill of the visuals.
        EXPECT_EQ(style.Colors[ImGuiCol_Button].w, 0);
        EXPECT_EQ(style.FrameRounding, 2);
        // Windows and popups are rounded more than the frames inside them, so these are fixed
        // numbers rather than the tokens' corner radius.
        EXPECT_EQ(style.WindowRounding, 4);
        EXPECT_EQ(style.PopupRounding, 4);
        EXPECT_EQ(style.ItemSpacing.x, 6);
        EXPECT_EQ(style.ItemSpacing.y, 4);
        EXPECT_EQ(style.FramePadding.x, 6);
        EXPECT_EQ(style.FramePadding.y, 2);
    }
}

// Sizes compare exactly, which works because whole numbers and 11.5 have exact float forms. Body
// and Button share one selection; Heading is the only style from the semibold family.
TEST(ThemeApply, TextStylesAreFontSelections) {
    EXPECT_EQ(theme::text_style(theme::TextStyle::Small), (kit::FontSelection{"proportional", 10}));
    EXPECT_EQ(theme::text_style(theme::TextStyle::Body), (kit::FontSelection{"proportional", 11}));
    EXPECT_EQ(theme::text_style(theme::TextStyle::Button), (kit::FontSelection{"proportional", 11}));
    EXPECT_EQ(theme::text_style(theme::TextStyle::Heading), (kit::FontSelection{"semibold", 15}));
    EXPECT_EQ(theme::text_style(theme::TextStyle::Monospace), (kit::FontSelection{"monospace", 11.5f}));
}

// The frame logic applies the theme on the first frame and again only when the interface
// action "window.brightness" asks for it.
TEST(ThemeApply, FrameLogicAppliesWhenPending) {
    // The braces matter: with parentheses this line would declare a function instead of an app.
    brivane::ui::BrivaneApp app{brivane::engine::Session()};
    // Set before the first step, because the first frame is when the theme is picked up from the
    // state.
    app.ui_state.brightness = Brightness::Light;
    brivane::ui::testing::FrameDriver driver(app);
    driver.step(2);
    EXPECT_EQ(Tokens::get(), Tokens::for_brightness(Brightness::Light));

    // Not again while nothing asks: a record put in between stays.
    theme::apply(Tokens::for_brightness(Brightness::HighContrast));
    // Writing the state directly, brightness or scale, does not ask for a new theme; only the
    // action does. The high contrast record put in by hand must therefore survive the next two
    // frames.
    app.ui_state.brightness = Brightness::MediumLight;
    app.ui_state.uiScale = 1.5f;
    driver.step(2);
    EXPECT_EQ(Tokens::get(), Tokens::for_brightness(Brightness::HighContrast));

    // The action spells the preset with a small first letter, unlike the JSON name. It changes the
    // state at once, but the stored record follows only with the next frame, hence the step before
    // the last check.
    ASSERT_TRUE(app.run("window.brightness", {{"brightness", "mediumDark"}}));
    EXPECT_EQ(app.ui_state.brightness, Brightness::MediumDark);
    driver.step();
    EXPECT_EQ(Tokens::get(), Tokens::for_brightness(Brightness::MediumDark));

    // A name that is no preset, like a missing one, gives the first preset.
    EXPECT_EQ(app.run("window.brightness", {{"brightness", "Sepia"}}), brivane::json::Value());
    // The state moves from MediumDark to Dark although the action returned an empty value, so that
    // result does not mean nothing changed.
    EXPECT_EQ(app.ui_state.brightness, Brightness::Dark);
}

}  // namespace theme_test
