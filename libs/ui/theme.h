#pragma once
// The interface's colour presets ("brightness") and the record of named colours every widget
// reads. `apply` keeps the record in the interface memory and sets the toolkit's style from it:
// colours, rounding and spacing of ImGui, and the visuals ImGui 1.86 has no slot for (a second
// border colour for frames, the popup shadow, text styles as font selections), which the kit's
// painter and text draw from `visuals` and `text_style`.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/fields.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"
#include "ui/kit/text.h"

struct ImGuiStyle;

namespace brivane::ui::theme {

enum class Brightness : std::uint8_t { Dark, MediumDark, MediumLight, Light, HighContrast };
BV_ENUM_NAMES(Brightness, "Dark", "MediumDark", "MediumLight", "Light", "HighContrast")

// A theme name from the menus, ASCII case ignored: "dark", "medium dark" or "mediumdark",
// "medium light" or "mediumlight", "light", "high contrast" or "highcontrast", and the suite's
// "Tamsivo (Dark)". Anything else (other spacing, hyphens, trailing blanks) is none.
std::optional<Brightness> parse(std::string_view name);

// The named colours of one preset, premultiplied; all opaque but `scrim`.
struct Tokens {
    kit::Rgba app_bg, panel_bg, faint_bg, field_bg, chip_border, separator;
    kit::Rgba text, text_strong, text_dim, text_disabled, icon;
    kit::Rgba hover_bg, selected_bg, accent, selection_bg, accent_soft;
    kit::Rgba canvas_bg, ruler_bg, ruler_tick, inset_bg, canvas_frame_bg, bar_border, border;
    kit::Rgba toggle_on_bg, toggle_on_border, ruler_text, rule, tab_bg, brand, scrim, white;
    std::uint8_t corner_radius = 2;
    bool dark = true;  // whether the toolkit's dark visuals are the base

    static Tokens for_brightness(Brightness b);
    // The record the last `apply` stored; none before the first.
    static std::optional<Tokens> get(const kit::IdMemory& memory = kit::memory());
    bool operator==(const Tokens&) const = default;
};

// The stored record, or the Dark preset's before the first `apply`: what widgets draw with.
Tokens current(const kit::IdMemory& memory = kit::memory());

// The toolkit's five text styles as font selections.
enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };
inline constexpr std::size_t TEXT_STYLE_COUNT = 5;
kit::FontSelection text_style(TextStyle style);

// How widgets in one state are drawn.
struct WidgetVisuals {
    kit::Rgba bg, weak_bg;  // weak: the fill of frameless buttons
    kit::Rgba border;
    float border_width = 1;
    kit::Rgba fg;
    float fg_width = 1;
    float rounding = 2;
    bool operator==(const WidgetVisuals&) const = default;
};

using Shadow = kit::Shadow;

// The whole look the toolkit takes from a record: ImGui gets what its style can hold, the kit
// draws the rest from here.
struct Visuals {
    bool dark = true;
    kit::Rgba text;  // every text drawn without a colour of its own
    WidgetVisuals noninteractive, inactive, hovered, active, open;
    kit::Rgba window_border;
    float window_border_width = 1;
    Shadow popup_shadow;
    kit::Rgba selection_stroke;
    float selection_stroke_width = 1;
    kit::Rgba selection_bg, hyperlink, faint_bg, extreme_bg, window_fill, panel_fill;
    float window_rounding = 4, menu_rounding = 4;
    bool operator==(const Visuals&) const = default;
};
Visuals visuals(const Tokens& tokens);
// The visuals the last `apply` stored, or those of the Dark preset.
Visuals current_visuals(const kit::IdMemory& memory = kit::memory());

// Spacing set with the visuals.
inline constexpr kit::Vec2 ITEM_SPACING{6, 4};
inline constexpr kit::Vec2 BUTTON_PADDING{6, 2};
inline constexpr kit::Vec2 INTERACT_SIZE{20, 21};
inline constexpr float MENU_MARGIN = 4;
inline constexpr float ANIMATION_TIME = 0.06f;

// Sets ImGui's colours, rounding, borders and spacing from the visuals, starting from ImGui's
// dark or light colours.
void configure(ImGuiStyle& style, const Visuals& v);

// Stores the record and its visuals in `memory` and, when a toolkit context exists, sets its
// style. Called by the frame logic on the first frame and when the brightness or the scale
// changes, between frames.
void apply(const Tokens& tokens, kit::IdMemory& memory = kit::memory());

// The popup shadow of the visuals behind a popup's rectangle (ImGui 1.86 draws none).
void popup_shadow(kit::Painter& painter, kit::Rect popup, const Visuals& v);

}  // namespace brivane::ui::theme
