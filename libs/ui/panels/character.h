#pragma once
// The Character panel: font family and style, variable-font axes, language, digits, size,
// leading, tracking, baseline shift, text colour, the caps / underline / strikethrough /
// superscript toggles, the OpenType menu, and the weight, offset and colour of underlines and
// strikethroughs. Each frame it reads the selection's attributes (`text_attrs`) and the font
// database, keeps nothing of its own, and changes the text only through `BrivaneApp::run`
// ("type.char" with one attribute, "type.openType"); a refused command leaves its message as
// the status text.
//
// Bad input: missing or mistyped attributes fall back to their defaults; a language name not in
// the list is shown as it is and no entry is marked; sizes, leadings and trackings typed outside
// their bounds are held to them, so a zero or negative size is never sent; a value that is not
// finite is sent as JSON null. The axes section shows nothing for a static face.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/widgets.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// The languages the language box offers (English names, shown through the translation).
inline constexpr std::array<std::string_view, 31> LANGUAGES = {
    "[No Language]", "English: USA", "English: UK", "English: Canadian", "German: 2006 Reform",
    "German: Swiss 2006 Reform", "French", "French: Canadian", "Spanish", "Italian", "Portuguese",
    "Portuguese: Brazilian", "Dutch: 2005 Reform", "Danish", "Swedish", "Norwegian: Bokm\xC3\xA5l", "Finnish",
    "Polish", "Czech", "Hungarian", "Greek", "Russian", "Ukrainian", "Turkish", "Japanese", "Chinese",
    "Chinese: Simplified", "Chinese: Traditional", "Korean", "Arabic", "Hebrew"};

// A stored value and its English label.
struct ValueLabel {
    std::string_view value, label;
};
inline constexpr std::array<ValueLabel, 5> DIGIT_STYLES = {
    {{"default", "Default"}, {"arabic", "Arabic"}, {"hindi", "Hindi"}, {"farsi", "Farsi"}, {"native", "Native"}}};

// The OpenType menu's features (tag, label) and figure styles (name, label), in menu order.
inline constexpr std::array<ValueLabel, 15> OPEN_TYPE_FEATURES = {{
    {"dlig", "Discretionary Ligatures"},
    {"frac", "Fractions"},
    {"ordn", "Ordinal"},
    {"swsh", "Swash"},
    {"titl", "Titling Alternates"},
    {"calt", "Contextual Alternates"},
    {"zero", "Slashed Zero"},
    {"palt", "Proportional Metrics"},
    {"hkna", "Horizontal Kana"},
    {"locl", "Localized Forms"},
    {"mark", "Mark Positioning"},
    {"hist", "Historical Forms"},
    {"salt", "Stylistic Alternates"},
    {"jalt", "Justification Alternates"},
    {"ital", "Roman Italics"},
}};
inline constexpr std::array<ValueLabel, 5> FIGURE_STYLES = {{
    {"tabularLining", "Tabular Lining"},
    {"proportionalOldstyle", "Proportional Oldstyle"},
    {"proportionalLining", "Proportional Lining"},
    {"tabularOldstyle", "Tabular Oldstyle"},
    {"default", "Default Figure Style"},
}};
inline constexpr int STYLISTIC_SETS = 20;

// The bounds the size, leading and tracking fields hold typed, stepped and preset values to
// (the panel's and the Properties section's alike); the baseline shift has none.
inline constexpr double FONT_SIZE_MIN = 0.1, FONT_SIZE_MAX = 1296;
inline constexpr double LEADING_MIN = 0, LEADING_MAX = 5000;
inline constexpr double TRACKING_MIN = -1000, TRACKING_MAX = 10000;
// The bounds of a character attribute by name ("size", "leading" in points, "tracking",
// "baselineShift" …) as the engine takes it (`attr_bounds`), for every control that edits these
// attributes (the panels, the style dialogs); none for an unbounded one.
struct AttributeBounds {
    double min, max;
};
std::optional<AttributeBounds> character_bounds(std::string_view attribute);

// ---- the rules of the panel, reachable without a frame

// Whether the digits row shows: a digit style other than "default", or a right-to-left paragraph.
bool shows_digits(std::string_view digits, std::string_view direction);
// The English label of a stored digit style; "Default" for a value not in the list.
std::string_view digit_label(std::string_view value);

// What the Leading field shows: the points value, or the automatic leading (size × the
// paragraph's factor, 1.2 when missing; none without a size).
struct LeadingShown {
    std::optional<double> value;
    bool automatic = true;
};
LeadingShown leading_shown(const json::Value* attrs);

// The panel's four numeric fields.
enum class CharField : std::uint8_t { Size, Leading, Tracking, Baseline };
widgets::NumField panel_field(CharField which, const json::Value* attrs);
// The Weight (`which` 'w') or Offset ('o') field of the "underline" or "strikethrough" options.
widgets::NumField option_field(std::string_view key, char which, const json::Value* attrs);

// What a toggle sends: all caps off only from exactly "allCaps"; superscript off only from
// exactly "superscript".
std::string_view toggled_capitalization(std::string_view current);
std::string_view toggled_position(std::string_view current);

// The stylistic sets on after a click on set `set` (1 to 20) that turns it `on`, ascending.
std::vector<int> sets_after_click(std::uint32_t mask, int set, bool on);

// One axis of the current face with the value its slider stands at.
struct AxisSetting {
    std::string tag;
    float min = 0, max = 0;
    double value = 0;
};
// An axis value as the style writes it: whole (halves away from zero) when the axis spans at
// least 10, else rounded to at most 2 decimals; never "-0".
std::string axis_value_text(double value, float min, float max);
// The style the axes send: base, " {", "tag:value" pieces joined with ",", "}".
std::string axes_style(std::string_view base, std::span<const AxisSetting> axes);

// ---- drawn at the toolkit's cursor in the current window

void character_panel(BrivaneApp& app);
// The body of the OpenType menu (inside an open popup or menu).
void open_type_menu(BrivaneApp& app, std::span<const std::string> features);
// The "Variable Font" label and one slider per axis; one "type.char" when a slider is let go.
void variable_font_axes(BrivaneApp& app, std::string_view family, std::string_view style);

}  // namespace brivane::ui::panels::properties
