#pragma once
// The widgets the bars, panels and dialogs share so that they look and behave alike: the numeric
// field with units, drop-downs, colour chips, outlined buttons, toggles, rules and headings. Each
// is painted by the interface in the theme's colours; none changes the document: clicks, choices
// and values go back to the caller, which runs the command.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geom/units.h"
#include "ui/kit/painter.h"
#include "ui/num_rule.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::ui::widgets {

// A double as a whole number of type T: rounded toward zero, saturated at T's limits, and 0 for
// NaN. Every conversion of a double to a whole number in the widgets goes through here.
template <class T>
T saturate(double v) {
    if (v != v) return 0;
    if (v <= static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
    // The largest T is not always a double; compare against 2^digits, the first double above it.
    constexpr double above = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (v >= above) return std::numeric_limits<T>::max();
    return static_cast<T>(v);
}


// What the field shows and how a typed text reads, shared by the frame code and tests.
namespace num {
// The formatted value, in parentheses when `parenthesised`.
std::string shown(const NumKind& kind, double value, bool parenthesised);
// White space trimmed, leading "(" and trailing ")" dropped, then `NumKind::parse`.
std::optional<double> read(const NumKind& kind, std::string_view text);
// `value` within [min, max]; a NaN value gives min; a broken range (min > max) gives max.
double clamp(double value, double min, double max);
// One arrow step from `base`: up or down by step, ten steps with Shift, clamped; none when the
// result is not finite.
std::optional<double> stepped(double base, double step, bool up, bool shift, double min, double max);
// What leaving the field with `text` returns: the clamped number it reads as, unless it is
// within 1e-9 of `value`; none when the text does not read. A text that is not blank and does
// not read, a number outside the range of a kind that refuses (above it, for a kind that
// refuses above), or a fraction in a count, is refused: the field reverts and `take_refusal` has
// the reason.
std::optional<double> committed(const NumKind& kind, std::string_view text, std::optional<double> value, double min,
                                double max);
// The refusals' texts in the interface language: "“12abc3” is not a number", and "“0” is not
// between 1 and 9999".
std::string not_a_number(std::string_view typed);
std::string not_between(std::string_view typed, std::string_view low, std::string_view high);
// Why a text does not read as a number, or as a length when `length`: "“1e308” is too large
// for a length" for a number no length holds, else "“zz” is not a number".
std::string unreadable(std::string_view typed, bool length);
// A number past a bound, the bound as the field shows it: "“-5” is too small: at least 0 mm",
// "“1e308” is too large: at most 360°".
std::string too_small(std::string_view typed, std::string_view least);
std::string too_large(std::string_view typed, std::string_view most);
// A field's refusal named by its (English) label, in the interface language: "Size: “-5” is too
// small: at least 0 pt" (a trailing colon of the label dropped).
std::string named(std::string_view label, std::string_view why);
// Why a field refused what was typed, in the interface language, for the status bar; the frame
// takes it once after drawing.
void refuse(std::string reason);
std::optional<std::string> take_refusal();
// What a field did with a number beyond its range ("“1e308” is more than 1296 pt: set to
// 1296 pt"), in the interface language, for the status bar; taken once a frame like a refusal.
std::optional<std::string> take_clamp_note();
// Tells that `typed`, beyond `limit` (above it or below it), was used as `set`.
void note_clamp(std::string_view typed, std::string_view limit, std::string_view set, bool above);
// Whether a field refused what was typed this frame (a dialog then stays open on Return).
bool refusal_pending();
// The label a dialog drew last in the current window this frame: a field laid out after it with
// no label of its own is named by it in its refusals. Empty when none was drawn there.
void caption(std::string_view english);
std::string caption();
// A field took a typed value this frame: a refusal a field said before goes from the status
// bar. Taken once a frame like a refusal.
void took();
bool take_took();
}  // namespace num

// The rules every control that edits the same value applies alike.
namespace guard {
// A width or height entered anywhere: kept when above zero, else refused with the reason.
std::optional<double> size_above_zero(std::optional<double> entered);
// Why margins leave no room on a page `width` × `height` (any one unit): top and bottom must
// together be less than the height, inside and outside less than the width, none negative.
// None when they fit.
std::optional<std::string> margins_refusal(double width, double height, double top, double bottom, double inside,
                                           double outside);
}  // namespace guard

// Where Tab and Shift+Tab move on to: the enabled fields of each window (a panel, the dock, a
// dialog), by their text fields' ids, in the order they were laid out. A field notes itself
// before its text field is shown; one that Tab ended hands the keyboard to the next.
namespace tab_stops {
void note(std::uint32_t field);
void follow(std::uint32_t field, bool back);
}  // namespace tab_stops

// The one numeric entry field of the interface.
struct NumField {
    std::optional<double> value;
    std::optional<double> step;
    std::string id;
    // The (English) label a dialog shows the field under: its refusals name it, and keep the
    // keyboard in the field. When empty, the label the dialog drew before the field (`caption`);
    // none in panels and bars.
    std::string label;
    std::vector<double> presets;
    NumKind kind;
    double min = std::numeric_limits<double>::lowest();
    double max = std::numeric_limits<double>::max();
    float width = 60;
    bool spinner = false;
    bool enabled = true;
    bool parenthesised = false;

    // The field's height, points.
    static constexpr float HEIGHT = 21;

    // The text a dialog holds for the field, when it holds one: shown as it is in place of the
    // formatted value, and every edit of it handed back (`Edit::text`), so that the dialog's
    // record follows what is typed while the field reads, refuses and commits by its rule.
    std::optional<std::string> held;

    // What reading, stepping and refusing follow: `min` and `max`, a length's within what the
    // engine takes (`NumRule::held`).
    NumRule rule() const { return NumRule::held(kind, min, max); }

    // Draws the field and returns the value the user set this frame.
    static std::optional<double> show(const NumField& field);
    // The same, with what a holder of the text needs: the text as it is now when it changed
    // this frame (typed, or set by an arrow), and whether the keyboard left the field.
    struct Edit {
        std::optional<double> value;
        std::optional<std::string> text;
        bool left = false;
    };
    static Edit edit(const NumField& field);
};

// The most an angle field takes either way: a whole turn.
inline constexpr double ANGLE_LIMIT = 360;
// A field of an angle in degrees (a rotation, a shear): the `Angle` kind within ±`limit`.
NumField angle_field(std::string id, std::optional<double> value, float width, double limit = ANGLE_LIMIT);

// A number set by dragging across it (or along its slider), shown in the interface language's
// form. A double-click, Ctrl+click or Return on it opens the numeric field in its place, so that a
// typed value reads by the one rule of every number field ("1,5" is one and a half in French).
struct DragField {
    std::string id;  // unique in its window; the widget log lists it under `key`
    std::string key;
    double value = 0;
    double min = 0, max = 1;
    double speed = 1;  // units a point dragged; a slider ignores it
    // How the value is shown and read; a Plain kind's decimals are the drag's steps.
    NumKind kind = NumKind::Plain({}, 0);
    float width = 90;
    bool slider = false;

    struct Moved {
        std::optional<double> value;  // the value set this frame, within [min, max]
        bool held = false;            // the pointer still holds it: a drag goes on
    };
    static Moved show(const DragField& field);
};

// What a colour chip shows: a solid colour, the ends of a gradient, or neither ("none").
struct ChipPaint {
    std::optional<kit::Rgba> solid;
    std::optional<std::pair<kit::Rgba, kit::Rgba>> gradient;
    bool operator==(const ChipPaint&) const = default;
};

// ---- painting alone (no frame needed)

void paint_chip(kit::Painter& painter, kit::Rect rect, const ChipPaint& paint);
// A ring of the stroke colour around a hole; the none look with the hole outlined when no stroke.
void paint_stroke_chip(kit::Painter& painter, kit::Rect rect, std::optional<kit::Rgba> stroke, kit::Rgba hole);
// The paint of the document's swatch called `name`, tinted.
ChipPaint swatch_colors(const doc::Document& document, std::string_view name, float tint);

// ---- widgets laid out in the current window

// The text a painted widget shows in `width` points, on one line: shortened with "…" when it
// does not fit, after the kit's rule (hovering the widget shows the whole text; the widget log
// notes it). Call right after the widget's item is logged. `translate` false: a name.
kit::GalleyRef fitted_text(std::string_view text, const kit::FontSelection& font, kit::Rgba colour, float width,
                           bool translate = true);
// Ids come from the texts given (labels, icon names); callers showing two widgets of the same
// text, or several swatch chips, in one window push an id of their own around each.

// The next item's place, `width` × `height`, reserved under `id` as a button or as an item that
// only senses hovering; its response.
kit::Response area(const char* id, float width, float height, bool clicks = true);
// Drop-downs whose closed value is drawn at `text_size` (the size of the labels beside it; the
// panels' body size when none).
kit::Response dropdown_h(std::string_view label, float width, float height,
                         std::optional<float> text_size = std::nullopt);
std::optional<std::size_t> dropdown_list(std::string_view label, const std::vector<std::string>& items,
                                         std::optional<std::size_t> selected, float width,
                                         std::optional<float> text_size = std::nullopt);
// A popup (of the current id scope) attached to an anchor: a click on the anchor opens it, or
// leaves it closed when it was open as the press began (the press outside closed it). Call right
// after the anchor's item; true when it opened. `popup_seen` follows the popup's frame.
bool popup_toggle(const kit::Response& anchor, const char* popup);
void popup_seen(const char* popup);
kit::Response link_label(std::string_view text, float width);
kit::Response swatch_chip(const ChipPaint& paint, float size);
kit::Response outline_button(std::string_view label, float width);
std::pair<bool, bool> button_pair(std::string_view first, std::string_view second);
kit::Response more_options(std::string_view language);
void selection_band(std::string_view text);
kit::Response icon_toggle_sized(std::string_view icon, bool selected, std::string_view tooltip, float width,
                                float height);
void rule();
bool section(std::string_view title);
kit::Response checkbox(bool& flag, std::string_view label);
void caption_w(std::string_view text, float width);
std::pair<bool, std::size_t> segmented(const std::vector<std::string>& labels, std::size_t selected, float width);

// Geometry the widgets share with tests.
namespace geometry {
// Each of the two buttons of a pair in a column `available` wide.
float pair_button_width(float available);
// The square an icon toggle of this size draws its icon into.
kit::Rect icon_square(kit::Rect area);
// The hole of a stroke chip.
kit::Rect stroke_hole(kit::Rect chip);
// The colour of gradient band i of twelve.
kit::Rgba gradient_band(kit::Rgba first, kit::Rgba last, int i);
}  // namespace geometry

}  // namespace brivane::ui::widgets
