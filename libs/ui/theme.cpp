/*
 * Turns a brightness preset into the colours and measures that the interface draws with. A name is
 * parsed to a `Brightness`, which picks a row of the colour table; the row becomes a `Tokens`
 * record, and `visuals` derives the look of each widget state from that. `apply` stores both
 * records in the interface memory and copies what ImGui can hold into its style. Widgets then read
 * the stored records each frame and get the Dark preset until the first `apply`. Colours are
 * premultiplied throughout and are converted to straight alpha only on their way into ImGui.
 */
#include "json/utf8.h"
#include "ui/theme.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <imgui.h>

#include "ui/kit/layout.h"
#include "ui/rtl.h"

namespace brivane::ui::theme {

namespace {

// Splits 0xRRGGBB into channels, each cast keeping the low eight bits: 0xFF00BA gives 255, 0, 186.
// At full alpha the premultiplied and straight forms are the same, so nothing needs scaling.
constexpr kit::Rgba rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            255};
}

// The presets' table, one column each.
struct Column {
    // The rows of `COLUMNS` fill these fields by position, and all the colours share one type. A
    // field moved or inserted here without the same change in every row still compiles but shifts
    // the colours after it.
    std::uint32_t app_bg, panel_bg, faint_bg, field_bg, chip_border, separator;
    std::uint32_t text, text_strong, text_dim, text_disabled, icon;
    std::uint32_t hover_bg, selected_bg, accent, selection_bg, accent_soft;
    std::uint32_t canvas_bg, ruler_bg, ruler_tick, inset_bg, canvas_frame_bg, bar_border, border;
    std::uint32_t toggle_on_bg, toggle_on_border, ruler_text, rule, tab_bg;
    bool dark;
};

// Indexed by the numeric value of `Brightness`, so the rows must stay in the order of that enum.
constexpr Column COLUMNS[] = {
    // Dark
    {0x0A0F11, 0x171D21, 0x12171A, 0x0A0F11, 0x2A3236, 0x0D1214, 0xE9E7E0, 0xFFFFFF, 0x9AA3A5, 0x5A6366, 0xD0D2CC,
     0x252D31, 0x0A0F11, 0xFF00BA, 0xC4008F, 0x6B0A52, 0x262D31, 0x12171A, 0x6B7476, 0x12171A, 0x1D2428, 0x0A0F11,
     0x343E42, 0x0A0F11, 0x2A3236, 0xC9CCC7, 0x12171A, 0x12171A, true},
    // Medium dark
    {0x535353, 0x535353, 0x424242, 0x454545, 0x747474, 0x4B4B4B, 0xFFFFFF, 0xFFFFFF, 0xB0B0B0, 0x8A8A8A, 0xC2C2C2,
     0x606060, 0x303030, 0xFF00BA, 0xC4008F, 0x8A2A72, 0x5E5E5E, 0x1F1F1F, 0x858585, 0x424242, 0x535353, 0x383838,
     0x747474, 0x303030, 0x565656, 0xFFFFFF, 0x4B4B4B, 0x424242, true},
    // Medium light
    {0xA8A8A8, 0xB8B8B8, 0xAAAAAA, 0xD6D6D6, 0x8C8C8C, 0x9C9C9C, 0x1E1E1E, 0x000000, 0x3C3C3C, 0x7A7A7A, 0x2A2A2A,
     0xC8C8C8, 0x9A9A9A, 0xFF00BA, 0xC4008F, 0xE7A6D6, 0xA0A0A0, 0xC0C0C0, 0x3A3A3A, 0xA6A6A6, 0xB8B8B8, 0x8C8C8C,
     0x7A7A7A, 0x9A9A9A, 0x8A8A8A, 0x1E1E1E, 0x9C9C9C, 0xA6A6A6, false},
    // Light
    {0xE4E4E4, 0xF0F0F0, 0xE2E2E2, 0xFFFFFF, 0xB4B4B4, 0xD0D0D0, 0x1E1E1E, 0x000000, 0x555555, 0x9A9A9A, 0x2C2C2C,
     0xDDDDDD, 0xCFCFCF, 0xFF00BA, 0xC4008F, 0xFFD3F1, 0xD4D4D4, 0xF2F2F2, 0x4A4A4A, 0xDCDCDC, 0xF0F0F0, 0xC4C4C4,
     0xA8A8A8, 0xCFCFCF, 0xBDBDBD, 0x1E1E1E, 0xD0D0D0, 0xE2E2E2, false},
    // High contrast
    {0x000000, 0x000000, 0x000000, 0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xE6E6E6, 0xA0A0A0, 0xFFFFFF,
     0x3D3D00, 0x5C5C00, 0xFFEB3B, 0xFFD600, 0x5C5C00, 0x1A1A1A, 0x000000, 0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF,
     0xFFFFFF, 0x5C5C00, 0xFFEB3B, 0xFFFFFF, 0xFFFFFF, 0x000000, true},
};

// Readers and `apply` must use the same key, so it is built in this one place. The second part of
// the text keeps the tokens and the visuals from overwriting each other.
kit::MemoryKey tokens_key() { return kit::text_key({"theme", "tokens"}); }
kit::MemoryKey visuals_key() { return kit::text_key({"theme", "visuals"}); }

// Undoes premultiplication, since ImGui expects straight alpha: a red of 64 at alpha 128 becomes
// 0.5. Zero alpha returns early to avoid dividing by zero, and the minimum caps a channel that is
// larger than its alpha.
ImVec4 straight_vec(kit::Rgba c) {
    if (c.a == 0) return {0, 0, 0, 0};
    const float a = c.a / 255.0f;
    const auto ch = [&](std::uint8_t v) { return std::min(1.0f, v / 255.0f / a); };
    return {ch(c.r), ch(c.g), ch(c.b), a};
}

// ImGui's default border of the base colours, premultiplied: what open widgets keep.
kit::Rgba default_border(bool dark) {
    // Filled in a local style, so the live one is not touched and no ImGui context is needed.
    ImGuiStyle base;
    if (dark)
        ImGui::StyleColorsDark(&base);
    else
        ImGui::StyleColorsLight(&base);
    const ImVec4 c = base.Colors[ImGuiCol_Border];
    // Multiplies by alpha before rounding: a channel of 0.5 at alpha 0.5 is 63.75, stored as 64,
    // and the alpha itself, 127.5, becomes 128.
    const auto pm = [&](float v) { return static_cast<std::uint8_t>(std::lround(v * c.w * 255.0f)); };
    return {pm(c.x), pm(c.y), pm(c.z), static_cast<std::uint8_t>(std::lround(c.w * 255.0f))};
}

}  // namespace

std::optional<Brightness> parse(std::string_view name) {
    // The whole string is compared, so each accepted spelling needs its own row. A new preset has
    // to be added here as well as to `COLUMNS`, or it cannot be chosen by name.
    static constexpr std::pair<std::string_view, Brightness> NAMES[] = {
        {"dark", Brightness::Dark},
        {"medium dark", Brightness::MediumDark},
        {"mediumdark", Brightness::MediumDark},
        {"medium light", Brightness::MediumLight},
        {"mediumlight", Brightness::MediumLight},
        {"light", Brightness::Light},
        {"high contrast", Brightness::HighContrast},
        {"highcontrast", Brightness::HighContrast},
        {"tamsivo (dark)", Brightness::Dark},
    };
    for (const auto& [n, b] : NAMES)
        if (json::utf8::equal_ascii_nocase(name, n)) return b;
    return std::nullopt;
}

Tokens Tokens::for_brightness(Brightness b) {
    // A value outside the enum, for instance one cast from a bad number, falls back to row 0,
    // Dark, instead of reading past the table.
    const auto i = static_cast<std::size_t>(b);
    const Column& c = COLUMNS[i < std::size(COLUMNS) ? i : 0];
    // Fields are copied by name, so the order within `Tokens` is free. A colour added to both
    // structs also needs a line here, or it keeps its default value.
    Tokens t;
    t.app_bg = rgb(c.app_bg);
    t.panel_bg = rgb(c.panel_bg);
    t.faint_bg = rgb(c.faint_bg);
    t.field_bg = rgb(c.field_bg);
    t.chip_border = rgb(c.chip_border);
    t.separator = rgb(c.separator);
    t.text = rgb(c.text);
    t.text_strong = rgb(c.text_strong);
    t.text_dim = rgb(c.text_dim);
    t.text_disabled = rgb(c.text_disabled);
    t.icon = rgb(c.icon);
    t.hover_bg = rgb(c.hover_bg);
    t.selected_bg = rgb(c.selected_bg);
    t.accent = rgb(c.accent);
    t.selection_bg = rgb(c.selection_bg);
    t.accent_soft = rgb(c.accent_soft);
    t.canvas_bg = rgb(c.canvas_bg);
    t.ruler_bg = rgb(c.ruler_bg);
    t.ruler_tick = rgb(c.ruler_tick);
    t.inset_bg = rgb(c.inset_bg);
    t.canvas_frame_bg = rgb(c.canvas_frame_bg);
    t.bar_border = rgb(c.bar_border);
    t.border = rgb(c.border);
    t.toggle_on_bg = rgb(c.toggle_on_bg);
    t.toggle_on_border = rgb(c.toggle_on_border);
    t.ruler_text = rgb(c.ruler_text);
    t.rule = rgb(c.rule);
    t.tab_bg = rgb(c.tab_bg);
    // These are the same in every preset, so they have no column in the table.
    t.brand = rgb(0xFF00BA);
    // Already premultiplied: 63 at alpha 230 is a straight grey of about 70, roughly 90% opaque.
    t.scrim = {63, 63, 63, 230};
    t.white = rgb(0xFFFFFF);
    t.corner_radius = 2;
    t.dark = c.dark;
    return t;
}

// Returns a copy, and none before the first `apply`, so a caller can tell "not set yet" from a
// stored Dark preset; `current` hides that difference.
std::optional<Tokens> Tokens::get(const kit::IdMemory& memory) {
    if (const Tokens* t = memory.get<Tokens>(tokens_key())) return *t;
    return std::nullopt;
}

Tokens current(const kit::IdMemory& memory) {
    // The Dark record is built only when none is stored: every widget asks, every frame.
    if (const Tokens* t = memory.get<Tokens>(tokens_key())) return *t;
    return Tokens::for_brightness(Brightness::Dark);
}

kit::FontSelection text_style(TextStyle style) {
    switch (style) {
        case TextStyle::Small: return {std::string(kit::PROPORTIONAL), 10};
        case TextStyle::Body:
        case TextStyle::Button: return {std::string(kit::PROPORTIONAL), 11};
        case TextStyle::Heading: return {std::string(rtl::SEMIBOLD), 15};
        case TextStyle::Monospace: return {std::string(kit::MONOSPACE), 11.5f};
    }
    // Reached only by a value outside the enum, which is drawn like body text.
    return {std::string(kit::PROPORTIONAL), 11};
}

// Pure derivation from the tokens, with nothing stored. Each widget state is filled by position:
// fill, weak fill, border and its width, foreground and its width, rounding.
Visuals visuals(const Tokens& t) {
    const float r = t.corner_radius;
    Visuals v;
    v.dark = t.dark;
    v.text = t.text;
    v.noninteractive = {t.panel_bg, t.panel_bg, t.separator, 1, t.text, 1, r};
    // The weak fill is fully transparent, so a frameless button shows no background until it is
    // hovered, while fields keep theirs.
    v.inactive = {t.field_bg, {0, 0, 0, 0}, t.border, 1, t.text, 1, r};
    v.hovered = {t.hover_bg, t.hover_bg, t.border, 1, t.text, 1, r};
    v.active = {t.selected_bg, t.selected_bg, t.border, 1, t.text, 1, r};
    // The one state whose border comes from ImGui's base colours rather than from the preset, so
    // it depends on `dark` alone.
    v.open = {t.hover_bg, t.hover_bg, default_border(t.dark), 1, t.text, 1, r};
    v.window_border = t.separator;
    v.window_border_width = 1;
    v.popup_shadow = {{0, 4}, 12, 0, {0, 0, 0, 90}};
    v.selection_stroke = t.text_strong;
    v.selection_stroke_width = 1;
    v.selection_bg = t.selection_bg;
    v.hyperlink = t.accent;
    v.faint_bg = t.faint_bg;
    v.extreme_bg = t.field_bg;
    v.window_fill = t.panel_bg;
    v.panel_fill = t.panel_bg;
    // Windows and menus have their own fixed rounding; `corner_radius` affects widgets only.
    v.window_rounding = 4;
    v.menu_rounding = 4;
    return v;
}

Visuals current_visuals(const kit::IdMemory& memory) {
    if (const Visuals* v = memory.get<Visuals>(visuals_key())) return *v;
    // Derived anew on each call until `apply` has stored a record.
    return visuals(Tokens::for_brightness(Brightness::Dark));
}

void configure(ImGuiStyle& style, const Visuals& v) {
    // Must come first: it resets every colour, so the entries not set below follow the new base
    // instead of lingering from the previous preset, and those set below are not overwritten.
    if (v.dark)
        ImGui::StyleColorsDark(&style);
    else
        ImGui::StyleColorsLight(&style);
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = straight_vec(v.text);
    c[ImGuiCol_WindowBg] = straight_vec(v.window_fill);
    c[ImGuiCol_PopupBg] = straight_vec(v.window_fill);
    c[ImGuiCol_MenuBarBg] = straight_vec(v.panel_fill);
    // Floating windows' title bars (the story editor's) are panels too, not ImGui's blue.
    c[ImGuiCol_TitleBg] = straight_vec(v.panel_fill);
    c[ImGuiCol_TitleBgActive] = straight_vec(v.panel_fill);
    c[ImGuiCol_TitleBgCollapsed] = straight_vec(v.panel_fill);
    // One border colour serves windows and frames in ImGui 1.86: windows get it, frames draw
    // theirs through the kit from the visuals.
    c[ImGuiCol_Border] = straight_vec(v.window_border);
    c[ImGuiCol_Separator] = straight_vec(v.noninteractive.border);
    c[ImGuiCol_FrameBg] = straight_vec(v.extreme_bg);
    c[ImGuiCol_FrameBgHovered] = straight_vec(v.hovered.bg);
    c[ImGuiCol_FrameBgActive] = straight_vec(v.active.bg);
    // Buttons take the weak fills, so an idle one is transparent, whereas the frame colours above
    // take the full fills.
    c[ImGuiCol_Button] = straight_vec(v.inactive.weak_bg);
    c[ImGuiCol_ButtonHovered] = straight_vec(v.hovered.weak_bg);
    c[ImGuiCol_ButtonActive] = straight_vec(v.active.weak_bg);
    c[ImGuiCol_Header] = straight_vec(v.open.bg);
    c[ImGuiCol_HeaderHovered] = straight_vec(v.hovered.bg);
    c[ImGuiCol_HeaderActive] = straight_vec(v.active.bg);
    c[ImGuiCol_TextSelectedBg] = straight_vec(v.selection_bg);
    style.FrameRounding = v.inactive.rounding;
    style.GrabRounding = v.inactive.rounding;
    style.TabRounding = v.inactive.rounding;
    style.WindowRounding = v.window_rounding;
    style.PopupRounding = v.menu_rounding;
    style.WindowBorderSize = v.window_border_width;
    style.PopupBorderSize = v.window_border_width;
    // Keeps ImGui from drawing frame borders in the window border colour.
    style.FrameBorderSize = 0;
    // Sizes are assigned, not multiplied, so calling this again does not make them grow.
    style.ItemSpacing = {ITEM_SPACING.x, ITEM_SPACING.y};
    style.FramePadding = {BUTTON_PADDING.x, BUTTON_PADDING.y};
}

// Both records are written together, so `current` and `current_visuals` describe the same preset.
// The shadow is stored a second time under the kit's own key, where the kit can find it without
// knowing `Visuals`.
void apply(const Tokens& tokens, kit::IdMemory& memory) {
    const Visuals v = visuals(tokens);
    memory.set(tokens_key(), tokens);
    memory.set(visuals_key(), v);
    memory.set(kit::popup_shadow_key(), v.popup_shadow);
    // `GetStyle` needs a context. Without one the records are still stored, but ImGui's style
    // stays unset until `apply` is called again with a context.
    if (ImGui::GetCurrentContext()) configure(ImGui::GetStyle(), v);
}

void popup_shadow(kit::Painter& painter, kit::Rect popup, const Visuals& v) {
    const Shadow& s = v.popup_shadow;
    // Spread widens the rectangle on every side: a spread of 3 turns 10..110 into 7..113. The
    // offset is handed on separately and moves the shadow without resizing it.
    const kit::Rect grown{popup.x0 - s.spread, popup.y0 - s.spread, popup.x1 + s.spread, popup.y1 + s.spread};
    painter.shadow(grown, s.blur, s.colour, s.offset);
}

}  // namespace brivane::ui::theme
