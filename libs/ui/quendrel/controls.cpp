/*
 * Draws the radio buttons, headings, notes and number fields of the workflow's dialogs, and turns
 * field contents into numbers. The dialog holds the state: `fields` has the values as JSON, and
 * `numbers` has the rule each numeric key is read by. A control looks its field up on each draw
 * and a click writes back to it, so nothing is remembered here between frames. Rules enter
 * `numbers` through the noting and drawing of number fields, and `num` reads with the rule found
 * there, converting points back to the rule's own unit.
 */
#include "ui/quendrel/controls.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "fonts/group.h"
#include "geom/units.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/text_field.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/theme_fonts.h"
#include "ui/widgets.h"

namespace brivane::ui::quendrel {

namespace quendrel_controls {

// Lays the text out and draws it at the cursor, taking its room.
void paint_text(const std::string& text, const kit::FontSelection& font, kit::Rgba colour, float width) {
    kit::TextFormat format;
    format.font = font;
    format.colour = colour;
    kit::TextJob job = kit::TextJob::single(text, std::move(format));
    // A width of 0 sets no wrapping limit here; `section` passes 0 for its heading.
    if (width > 0) job.wrap.max_width = width;
    rtl::galley_item(rtl::layout(kit::text_context(), job));
}

}  // namespace quendrel_controls

void radio(Dialog& dialog, std::string_view key, std::string_view value, std::string_view label, bool enabled) {
    const auto it = dialog.fields.find(key);
    // A missing field, or one that is not text, matches no value, so the whole group shows with no
    // button on.
    const bool on =
        it != dialog.fields.end() && it->second.is_string() && it->second.get_ref<const std::string&>() == value;
    const theme::Tokens t = theme::current();
    const kit::Rgba ink = enabled ? t.text : t.text_disabled;
    const kit::GalleyRef galley = rtl::plain(kit::text_context(), label, kit::FontSelection{}, ink);
    const float label_w = galley ? galley->size().x : 0;
    // The id is built from key and value, not from the label: it stays the same in either
    // language, and equal values in two groups do not collide ("fit=fill" and "place=fill").
    const std::string id = fmt::format("{}={}", key, value);
    ImGui::PushID(id.c_str());
    // The 20 added points hold the circle, which spans 1 to 13 from the left edge, and the gap
    // before the label at 20.
    const kit::Response r = widgets::area("radio", label_w + 20, 21, enabled);
    ImGui::PopID();
    kit::log_item("radio", label, kit::shown_text(label), enabled, on);
    kit::DrawListPainter p;
    const kit::Vec2 centre{r.rect.x0 + 7, r.rect.centre().y};
    p.circle(centre, 6, enabled ? t.border : t.text_disabled, false, 1);
    if (on) p.circle(centre, 3.5f, enabled ? t.accent : t.text_disabled, true);
    if (galley) kit::text_context().paint(p, {r.rect.x0 + 20, centre.y - galley->size().y / 2}, *galley);
    // `on` was read before this write, so the dot moves to the new choice on the next draw.
    if (enabled && r.clicked && !r.key_activated) dialog.fields.insert_or_assign(std::string(key), std::string(value));
}

void section(std::string_view title) {
    ImGui::Dummy(ImVec2(0, 6));
    const std::string_view language = i18n::french_flag().load() ? "fr" : "";
    // The title is translated before it is capitalised, because the lookup needs the English text
    // as written.
    const std::string caps = fonts::group::upper(i18n::tr(language, title));
    quendrel_controls::paint_text(caps, theme::semibold(10.5f), kit::Rgba{255, 0, 186, 255}, 0);
    kit::log_item("heading", title, caps);
}

void note(std::string_view text, float size, kit::Rgba colour, float width, bool as_stored, bool semibold) {
    // Callers that have already filled in and translated a text pass `as_stored`, so it is not
    // looked up a second time.
    const std::string shown = as_stored ? std::string(text) : kit::translate::owned(std::string(text));
    kit::FontSelection font = semibold ? theme::semibold(size) : kit::FontSelection{};
    font.size = size;
    quendrel_controls::paint_text(shown, font, colour, width);
    if (as_stored) kit::log_data("label", text, shown);
    else kit::log_item("label", text, shown);
}

std::string fmt_dot(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // The format leaves one digit after the point, and the point stops the removal of zeros: 210
    // gives "210.0", then "210.", then "210", keeping its own last zero.
    std::string text = fmt::format("{:.1f}", value);
    while (text.ends_with('0')) text.pop_back();
    while (text.ends_with('.')) text.pop_back();
    return text;
}

// Inside this namespace `fmt::format` still means the library, since a name before `::` is looked
// up among namespaces and types, not functions.
std::string fmt(double value) { return i18n::decimals(i18n::hook_language(), fmt_dot(value)); }

namespace quendrel_controls {

// A JSON number in a field counts as this many points: a size is millimetres.
double unit_of(const widgets::NumRule& rule) {
    return rule.kind.tag == widgets::NumKind::Tag::Measure ? geom::points_per_unit(rule.kind.unit) : 1.0;
}

// A value brought back from points, snapped to a millionth where the change of unit left dust
// (20 mm held as 56.69… pt comes back as 20, not 20.000000000000004).
double snapped(double v) {
    // Only dust is removed: 12.3456789 rounds to 12.345679, which is about 1e-7 away, so the value
    // is returned unrounded.
    const double s = std::round(v * 1e6) / 1e6;
    return std::abs(s - v) < 1e-9 ? s : v;
}

}  // namespace quendrel_controls

void note_numbers(Dialog& dialog, std::span<const NumberSpec> specs) {
    for (const NumberSpec& spec : specs) {
        Dialog::NumberField& noted = dialog.numbers[spec.key];
        noted.label = spec.label;
        noted.rule = spec.rule;
        noted.scale = quendrel_controls::unit_of(spec.rule);
    }
}

void number_field(Dialog& dialog, const NumberSpec& spec, float width) {
    // The shared field is handed the rule but not the scale, so the scale is stored before it
    // draws.
    dialog.numbers[spec.key].scale = quendrel_controls::unit_of(spec.rule);
    dialogs::number_field(dialog, spec.label, spec.key, width, spec.rule);
}

std::optional<double> num(const Dialog& dialog, std::string_view key) {
    const auto it = dialog.fields.find(key);
    if (it == dialog.fields.end()) return std::nullopt;
    if (it->second.is_number()) return it->second.get<double>();
    if (!it->second.is_string()) return std::nullopt;
    const auto noted = dialog.numbers.find(key);
    const widgets::NumRule rule = noted != dialog.numbers.end() ? noted->second.rule : widgets::NumRule::millimetres(0);
    const std::optional<double> v = rule.read(it->second.get_ref<const std::string&>());
    if (!v || !std::isfinite(*v)) return std::nullopt;
    // The rule reads a size into points: "1in" gives 72, and 72 / 2.83465 comes back as 25.4 mm.
    // Plain numbers and counts divide by 1.
    return quendrel_controls::snapped(*v / quendrel_controls::unit_of(rule));
}

}  // namespace brivane::ui::quendrel
