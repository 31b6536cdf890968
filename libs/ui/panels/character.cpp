/*
 * Draws the character controls for the selected text from one JSON snapshot of its attributes,
 * which character_panel takes at its start and keeps for the whole call. A control shows a value
 * from that snapshot and, when changed, sends a command: run_char for a single character
 * attribute, `type.openType` for the OpenType menu. The snapshot is not updated by these commands,
 * so the rest of the call still draws the old values. The axis sliders are the exception in
 * timing: they keep a dragged value in the interface's memory and send it when the drag is over.
 */
#include "ui/panels/character.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include "doc/otf.h"
#include "fonts/fontdb.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/panels/attr_values.h"
#include "ui/panels/font_menu.h"
#include "ui/panels/font_scope.h"
#include "ui/panels/small_label.h"
#include "ui/panels/swatch_picker.h"
#include "ui/panels/text_attrs.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::panels::properties {

// Named, not anonymous: the library compiles in batches with the Properties section's file.
namespace panel_parts {

// The size the option fields derive their defaults from when the run has none.
constexpr double OPTIONS_SIZE = 12;

// Sends one attribute by itself, so the command names nothing else about the text: key "size" with
// 12 becomes {"attrs": {"size": 12}}. The command's result is dropped here.
void run_char(BrivaneApp& app, std::string_view key, json::Value value) {
    json::Value attrs = json::Value::object();
    attrs[std::string(key)] = std::move(value);
    (void)app.run("type.char", {{"attrs", std::move(attrs)}});
}

// Sets no limits of its own: panel_field and option_field narrow the field afterwards with
// hold_to_attr. A missing value is passed on as missing, not as 0.
widgets::NumField plain_field(std::string id, std::optional<double> value, std::string suffix, int decimals,
                              float width) {
    widgets::NumField f;
    f.id = std::move(id);
    f.value = value;
    f.kind = widgets::NumKind::Plain(std::move(suffix), decimals);
    f.width = width;
    return f;
}

// A text toggle ("TT", "U" …) 26 × 21 points, filled while on; logged as a "button" under its
// text, checked while on.
bool text_toggle(std::string_view text, bool on, std::string_view tip) {
    const theme::Tokens t = theme::current();
    const std::string id = "toggle";
    // The area's own id is the same word for each toggle, so the text on the ID stack is what
    // tells "U" from "S". Two toggles with the same text in one scope would share an id.
    ImGui::PushID(text.data(), text.data() + text.size());
    const kit::Response r = widgets::area(id.c_str(), 26, 21);
    ImGui::PopID();
    kit::log_item("button", text, std::string(text), true, on);
    kit::tooltip(r, kit::shown_text(tip));
    // A toggle scrolled out of view is still laid out and logged; only the painting is skipped.
    if (ImGui::IsItemVisible()) {
        kit::DrawListPainter p;
        // The fill for "on" wins over the one for hovering, so a lit toggle looks the same under
        // the pointer.
        if (on) p.rect_fill(r.rect, t.selected_bg, 2);
        else if (r.hovered) p.rect_fill(r.rect, t.hover_bg, 2);
        p.rect_inside(r.rect, 1, on ? t.accent : t.border);
        kit::TextFormat format;
        format.font = {std::string(kit::PROPORTIONAL), 12};
        format.colour = on ? t.text_strong : t.text;
        if (const kit::GalleyRef g = kit::text_context().layout(kit::TextJob::single(std::string(text), format))) {
            // The text is centred by its laid-out size: one 14 wide in the 26 wide toggle starts 6
            // from the left edge.
            const kit::Vec2 c = r.rect.centre();
            kit::text_context().paint(p, {c.x - g->size().x / 2, c.y - g->size().y / 2}, *g);
        }
    }
    return r.clicked;
}

// A combo box over English entries shown translated; the entry chosen this frame.
std::optional<std::size_t> translated_combo(const char* id, std::string_view closed, std::span<const ValueLabel> rows,
                                            bool by_label, std::string_view current, float width) {
    // Filled one for one with `rows`, so the index the list returns can be used on `rows`
    // directly.
    std::vector<std::string> shown;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        shown.push_back(kit::shown_text(by_label ? rows[i].label : rows[i].value));
        // Entries are matched by value even when labels are shown, and the first match wins. With
        // no match nothing is marked in the list, while the closed box still shows `closed`.
        if (rows[i].value == current && !selected) selected = i;
    }
    ImGui::PushID(id);
    const std::optional<std::size_t> chosen = widgets::dropdown_list(kit::shown_text(closed), shown, selected, width);
    ImGui::PopID();
    return chosen;
}

// Serves underline and strikethrough alike. `key` is the stem of both the widget ids and the
// attribute names: "underline" leads to "underlineWeight", "underlineOffset" and "underlineColor".
void options(BrivaneApp& app, std::string_view key, const json::Value* attrs) {
    const std::string grid_id = std::string(key) + "opts";
    ImGui::PushID(grid_id.c_str());
    small_label("Weight", 44);
    ImGui::SameLine(0, 6);
    // A negative weight is raised to 0, while the offset below keeps its sign. std::max returns
    // its first argument when the comparison is false, so a NaN passes through it and
    // finite_or_null sends null.
    if (auto v = widgets::NumField::show(option_field(key, 'w', attrs)))
        run_char(app, std::string(key) + "Weight", finite_or_null(std::max(*v, 0.0)));
    ImGui::SameLine(0, 6);
    small_label("Offset", 40);
    ImGui::SameLine(0, 6);
    if (auto v = widgets::NumField::show(option_field(key, 'o', attrs)))
        run_char(app, std::string(key) + "Offset", finite_or_null(*v));
    ImGui::PopID();
    ImGui::Dummy(ImVec2(0, 4));
    small_label("Color");
    ImGui::SameLine(0, 6);
    const std::string colour_key = std::string(key) + "Color";
    const std::string_view colour = attr_text(attrs, "chars", colour_key);
    // An absent colour goes to the picker as no choice instead of an empty name, and the label
    // beside it then reads "(Text Color)".
    std::optional<std::string> current;
    if (!colour.empty()) current = std::string(colour);
    const std::string picker_id = std::string(key) + "c";
    swatch_picker(app, picker_id, current, [&](std::string name) { run_char(app, colour_key, std::move(name)); });
    ImGui::SameLine(0, 6);
    if (colour.empty()) {
        rtl::label("(Text Color)");
    } else {
        // A swatch name is the document's own data, so it is shown untranslated while this object
        // lives, even if the same word has a translation.
        const kit::translate::AsIs swatch_name;
        rtl::label(colour);
    }
}

// An options section under its own id, closed at first.
void options_section(BrivaneApp& app, std::string_view key, std::string_view title, const json::Value* attrs) {
    // ImGui derives the id from the part starting at "###" alone, so the section keeps its open or
    // closed state when the language, and with it the title, changes.
    const std::string shown = kit::shown_text(title) + "###" + std::string(key);
    const bool open = ImGui::CollapsingHeader(shown.c_str());
    kit::log_item("collapsing", key, kit::shown_text(title), true, open);
    if (open) options(app, key, attrs);
}

// Whether the current window is a menu (the panel drawn inside one).
bool inside_menu() {
    // ImGui marks the window of a submenu with ChildMenu, a flag that is read here through its
    // internal header.
    const ImGuiWindow* w = ImGui::GetCurrentWindow();
    return w && (w->Flags & ImGuiWindowFlags_ChildMenu);
}

void open_type_button(BrivaneApp& app, std::span<const std::string> features) {
    // Inside a menu the entries hang from a submenu, elsewhere from a button with a popup. Both
    // routes draw the same open_type_menu, so an entry added there appears in both.
    if (inside_menu()) {
        if (kit::begin_menu("OpenType")) {
            open_type_menu(app, features);
            kit::end_menu();
        }
        return;
    }
    const std::string popup = "otf_menu";
    const kit::Response r = kit::button("OpenType");
    widgets::popup_toggle(r, popup.c_str());
    // The position applies to the next window begun, so it has to be set before begin_popup. The
    // popup's top left corner goes to the button's bottom left.
    ImGui::SetNextWindowPos(ImVec2(r.rect.x0, r.rect.y1));
    if (kit::begin_popup(popup.c_str(), {220, 0}, {600, 800})) {
        open_type_menu(app, features);
        kit::end_popup();
    }
    widgets::popup_seen(popup.c_str());
}

}  // namespace panel_parts

using namespace panel_parts;

// A style other than "default" shows the control even in left-to-right text, so that it can still
// be changed back there.
bool shows_digits(std::string_view digits, std::string_view direction) {
    return digits != "default" || direction == "rightToLeft";
}

std::string_view digit_label(std::string_view value) {
    for (const ValueLabel& d : DIGIT_STYLES)
        if (d.value == value) return d.label;
    return "Default";
}

// Leading counts as fixed only when it is an object whose "kind" is "points". Anything else, a
// missing member included, is automatic and is worked out from the size.
LeadingShown leading_shown(const json::Value* attrs) {
    const json::Value* leading = attr_member(attrs, "chars", "leading");
    if (leading && leading->is_object()) {
        const auto kind = leading->find("kind");
        if (kind != leading->end() && kind->is_string() && kind->get_ref<const std::string&>() == "points") {
            // Fixed leading without a numeric value stays fixed and shows no number; it does not
            // fall through to the automatic calculation.
            const auto v = leading->find("value");
            return {v != leading->end() && v->is_number() ? std::optional<double>(v->get<double>()) : std::nullopt,
                    false};
        }
    }
    const std::optional<double> size = attr_number(attrs, "chars", "size");
    if (!size) return {std::nullopt, true};
    // The paragraph's ratio is used where there is one, else 1.2, so 10 pt text shows 12. Without
    // a size there is nothing to multiply, and the line above has already returned no number.
    return {*size * attr_number(attrs, "para", "autoLeading").value_or(1.2), true};
}

// Each field held to what the engine takes of its attribute.
widgets::NumField panel_field(CharField which, const json::Value* attrs) {
    // Takes the field by value, narrows that copy and returns it, so that a case can build and
    // bound its field in one expression.
    const auto held = [](widgets::NumField f, std::string_view attribute) {
        hold_to_attr(f, "chars", attribute);
        return f;
    };
    switch (which) {
    case CharField::Size: return held(plain_field("pcs", attr_number(attrs, "chars", "size"), " pt", 2, 60), "size");
    case CharField::Leading: {
        const LeadingShown l = leading_shown(attrs);
        // The suffix tells a calculated leading from a set one, as both appear in the same field.
        return held(plain_field("pcl", l.value, l.automatic ? kit::shown_text(" (auto)") : std::string(" pt"), 2, 70),
                    "leading");
    }
    case CharField::Tracking: return held(plain_field("pct", attr_number(attrs, "chars", "tracking"), "", 0, 60), "tracking");
    // Baseline is built by the return after the switch, which also gives the function a result on
    // every path.
    case CharField::Baseline:
        break;
    }
    return held(plain_field("pcb", attr_number(attrs, "chars", "baselineShift"), " pt", 2, 70), "baselineShift");
}

// The same range that hold_to_attr puts on this panel's fields, as plain numbers; empty when the
// engine sets no bounds for the attribute.
std::optional<AttributeBounds> character_bounds(std::string_view attribute) {
    const auto bounds = attr_bounds("chars", attribute);
    if (!bounds) return std::nullopt;
    return AttributeBounds{bounds->min, bounds->max};
}

// `which` is 'w' for the weight, and any other letter means the offset. A missing attribute is
// shown as a share of the text size: at 14 pt the weight is 1, and at 10 pt the offset is 1.2 for
// underline and 3 for strikethrough. These defaults are for display; options sends a value only
// when the field reports a change.
widgets::NumField option_field(std::string_view key, char which, const json::Value* attrs) {
    const double size = attr_number(attrs, "chars", "size").value_or(OPTIONS_SIZE);
    const bool underline = key == "underline";
    const std::string attribute = std::string(key) + (which == 'w' ? "Weight" : "Offset");
    widgets::NumField f =
        which == 'w'
            ? plain_field(std::string(key) + "w", attr_number(attrs, "chars", attribute).value_or(size / 14), " pt", 2, 60)
            : plain_field(std::string(key) + "o",
                          attr_number(attrs, "chars", attribute).value_or(size * (underline ? 0.12 : 0.3)), " pt", 2, 60);
    hold_to_attr(f, "chars", attribute);
    return f;
}

// Whatever is not "allCaps", an empty text included, becomes "allCaps". Switching off leads to
// "normal", not back to the value before.
std::string_view toggled_capitalization(std::string_view current) {
    return current == "allCaps" ? "normal" : "allCaps";
}

// Works as the capitals toggle does: a position other than "superscript" is replaced by it, and a
// second click gives "normal".
std::string_view toggled_position(std::string_view current) {
    return current == "superscript" ? "normal" : "superscript";
}

// Returns the complete list of sets in rising order, not just the change. With mask 5, which is
// sets 1 and 3, switching set 2 on gives 1, 2, 3, and switching set 3 off gives 1.
std::vector<int> sets_after_click(std::uint32_t mask, int set, bool on) {
    std::vector<int> out;
    for (int n = 1; n <= STYLISTIC_SETS; ++n) {
        // Bit n - 1 stands for set n, and the clicked set takes `on` in place of its bit. The
        // shift has to stay below 32, the width of the mask.
        const bool is_on = n == set ? on : (mask >> (n - 1) & 1u) != 0;
        if (is_on) out.push_back(n);
    }
    return out;
}

std::string axis_value_text(double value, float min, float max) {
    // A NaN or infinite value would print as a word and spoil the style text, so the axis minimum
    // stands in for it, or 0 when that is not finite either.
    if (!std::isfinite(value)) value = std::isfinite(min) ? min : 0;
    // An axis spanning 10 or more is written in whole numbers, a narrower one with up to two
    // decimals: 437.6 on 100 to 900 gives "438", and 0.5 on 0 to 1 gives "0.5".
    const bool whole = static_cast<double>(max) - static_cast<double>(min) >= 10;
    const double scale = whole ? 1 : 100;
    double rounded = std::round(value * scale) / scale;  // std::round takes halves away from zero
    if (rounded == 0) rounded = 0;                       // no "-0"
    std::string text = fmt::format("{:.{}f}", rounded, whole ? 0 : 2);
    // Zeros are trimmed only after a decimal point; on whole numbers the loop would cut "400" to
    // "4". The point stops the loop, so "1.00" becomes "1." and then "1".
    if (!whole) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

// Builds the style text that carries the axis values. "Regular" with wght 650 on 100 to 900 and
// ital 0.5 on 0 to 1 gives "Regular {wght:650,ital:0.5}". An empty list would give "Regular {}",
// which variable_font_axes avoids by returning early.
std::string axes_style(std::string_view base, std::span<const AxisSetting> axes) {
    std::string pieces;
    for (const AxisSetting& a : axes) {
        if (!pieces.empty()) pieces += ',';
        pieces += a.tag + ":" + axis_value_text(a.value, a.min, a.max);
    }
    return std::string(base) + " {" + pieces + "}";
}

void open_type_menu(BrivaneApp& app, std::span<const std::string> features) {
    const doc::otf::FeatureList list(features.begin(), features.end());
    // An empty item 220 wide sets the least width of the menu, in the submenu as well as in the
    // popup.
    ImGui::Dummy(ImVec2(220, 0));
    for (const ValueLabel& f : OPEN_TYPE_FEATURES) {
        // The state comes from the list passed in, and a click sends its opposite.
        const bool on = doc::otf::is_on(list, f.value);
        if (kit::menu_item(f.label, on))
            (void)app.run("type.openType", {{"feature", f.value}, {"on", !on}});
    }
    ImGui::Separator();
    const std::string_view figures = doc::otf::figures(list);
    // One figure style is ticked at a time. Choosing an entry sends its value, even the one
    // already ticked, so these do not switch off as the features above do.
    for (const ValueLabel& f : FIGURE_STYLES)
        if (kit::menu_item(f.label, f.value == figures)) (void)app.run("type.openType", {{"figures", f.value}});
    ImGui::Separator();
    if (kit::begin_menu("Stylistic Sets")) {
        const std::uint32_t mask = doc::otf::stylistic_sets(list);
        // The sets' menu stays open, so that several can be switched one after another.
        ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
        for (int n = 1; n <= STYLISTIC_SETS; ++n) {
            const bool on = (mask >> (n - 1) & 1u) != 0;
            // The command gets the whole list of sets as it stands after the click, since
            // sets_after_click keeps the others from the mask.
            if (kit::menu_item(i18n::fill(app.ui_state.language, "Set {}", n), on))
                (void)app.run("type.openType", {{"stylisticSets", sets_after_click(mask, n, !on)}});
        }
        ImGui::PopItemFlag();
        kit::end_menu();
    }
}

// Shows one slider for each axis of a variable font and sends the style as a whole when a drag is
// over. The style text names every axis, so the values of those not touched are gathered before
// any slider is drawn. A family without axes draws nothing.
void variable_font_axes(BrivaneApp& app, std::string_view family, std::string_view style) {
    if (family.empty()) return;
    const fonts::ScopedFonts fonts = interface_fonts(font_scope(app.session));
    const std::vector<fonts::AxisInfo> axes = fonts.axes(family, style);
    if (axes.empty()) return;
    const std::string_view base = fonts::base_style(style);
    const std::shared_ptr<fonts::FontFace> face = fonts.face(family, style);
    std::vector<AxisSetting> settings;
    for (const fonts::AxisInfo& a : axes) {
        // The axis starts at its default and takes the face's own value where the face has a
        // variation with that tag. If no face is found, the defaults stay.
        AxisSetting s{a.tag, a.min, a.max, a.def};
        if (a.tag.size() == 4 && face)
            for (const fonts::Variation& v : face->variations)
                if (v.tag.str() == a.tag) s.value = v.value;
        settings.push_back(std::move(s));
    }

    small_label("Variable Font");
    bool finished = false;
    ImGui::PushID("vf_axes");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 2));
    for (std::size_t i = 0; i < settings.size(); ++i) {
        AxisSetting& s = settings[i];
        // Sliders share the id "axis" and the memory name "held"; the index keeps both apart from
        // one axis to the next.
        ImGui::PushID(static_cast<int>(i));
        {
            // The font's own axis name, as the font holds it.
            const kit::translate::AsIs data;
            small_label(axes[i].name.empty() ? s.tag : axes[i].name, 70);
        }
        ImGui::SameLine(0, 6);
        // The value being dragged lives under the slider until the drag ends; the document gets
        // one command then, not one undo step per frame.
        const kit::MemoryKey held_key = kit::pane_key(ImGui::GetID("held"));
        float value = static_cast<float>(s.value);
        // During a drag the document still has the value from before it, so the stored one is what
        // the slider has to show.
        if (const float* held = kit::memory().get<float>(held_key)) value = *held;
        // Uses the same threshold as axis_value_text, so the slider shows the precision that the
        // style text will carry. The two have to change together.
        const bool whole = static_cast<double>(s.max) - static_cast<double>(s.min) >= 10;
        const widgets::DragField slider{.id = "axis",
                                        .key = "axis:" + s.tag,
                                        .value = value,
                                        .min = s.min,
                                        .max = s.max,
                                        .kind = widgets::NumKind::Plain({}, whole ? 0 : 2),
                                        .width = std::max(60.0f, ImGui::GetContentRegionAvail().x),
                                        .slider = true};
        const widgets::DragField::Moved moved = widgets::DragField::show(slider);
        // Stored before the memory is read again below, so a change that starts and ends within
        // one frame is not lost.
        if (moved.value) kit::memory().set(held_key, static_cast<float>(*moved.value));
        // A stored value with no drag going on means that the drag is over. It moves into the
        // settings and its key is removed; left in place, it would count as finished on every
        // later frame and send the command again.
        if (const float* held = kit::memory().get<float>(held_key); held && !moved.held) {
            s.value = *held;
            finished = true;
            kit::memory().remove(held_key);
        }
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    ImGui::PopID();
    // Sent after the loop, when the settings hold the value of each axis and the ID and style
    // stacks are back as they were.
    if (finished) run_char(app, "fontStyle", axes_style(base, settings));
}

void character_panel(BrivaneApp& app) {
    // The shared pointer keeps the snapshot alive to the end of the call. The text views below
    // point into it, and commands run in between may change the session's attributes.
    const std::shared_ptr<const json::Value> held = text_attrs(app.session);
    if (!held) {
        rtl::label("Select text or a text frame.");
        return;
    }
    const json::Value* attrs = held.get();
    const theme::Tokens t = theme::current();

    rtl::galley_item(
        rtl::plain(kit::text_context(), "Character", {std::string(rtl::SEMIBOLD), 13}, t.text_strong));
    const std::string_view family = attr_text(attrs, "chars", "fontFamily");
    const std::string_view style = attr_text(attrs, "chars", "fontStyle");
    font_family_picker(app, family, 220);
    font_style_picker(app, family, style, 220);
    variable_font_axes(app, family, style);

    // Language.
    const json::Value* language_member = attr_member(attrs, "chars", "language");
    // A language that is missing or not text is shown as "English: USA"; nothing is sent until an
    // entry is chosen.
    const std::string_view language =
        language_member && language_member->is_string() ? attr_text(attrs, "chars", "language") : "English: USA";
    small_label("Language");
    ImGui::SameLine(0, 6);
    {
        std::vector<ValueLabel> rows;
        // Each language name serves as both value and label, and the untranslated value is what
        // the command sends.
        for (std::string_view l : LANGUAGES) rows.push_back({l, l});
        if (auto chosen = translated_combo("char_language", language, rows, false, language, 170))
            run_char(app, "language", std::string(rows[*chosen].value));
    }

    // Digits.
    std::string_view digits = attr_text(attrs, "chars", "digits");
    // An empty style is read as "default", so left-to-right text without a digit style does not
    // bring up the control.
    if (digits.empty()) digits = "default";
    if (shows_digits(digits, attr_text(attrs, "para", "direction"))) {
        small_label("Digits");
        ImGui::SameLine(0, 6);
        if (auto chosen = translated_combo("char_digits", digit_label(digits), DIGIT_STYLES, true, digits, 120))
            run_char(app, "digits", std::string(DIGIT_STYLES[*chosen].value));
    }

    // The four numeric fields, two rows of label and field.
    ImGui::PushID("chargrid");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
    // A label and its field; the second pair of a row follows the first where both fit the
    // panel's width, else it takes a row of its own.
    // The labels' column as wide as the widest label.
    float label_w = 52;
    // The column starts at 52 and grows to the widest label plus 4, so a label 60 wide makes it
    // 64.
    for (std::string_view l : {"Size", "Leading", "Tracking", "Baseline"})
        if (const kit::GalleyRef g = rtl::plain(kit::text_context(), l, {std::string(kit::PROPORTIONAL), 11}, t.text))
            label_w = std::max(label_w, g->size().x + 4);
    const auto cell = [&](std::string_view label, CharField which, bool second) {
        const widgets::NumField field = panel_field(which, attrs);
        // The pair's full width is given before any of it is drawn, so that the label and its
        // field wrap together. For Leading with the least column that is 52 + 6 + 70 = 128.
        if (second) kit::next_in_row(label_w + 6 + field.width, 6);
        small_label(label, label_w);
        ImGui::SameLine(0, 6);
        return widgets::NumField::show(field);
    };
    if (auto v = cell("Size", CharField::Size, false)) run_char(app, "size", finite_or_null(*v));
    // A number entered here always sends leading of kind "points", so changing an automatic value
    // makes it fixed.
    if (auto v = cell("Leading", CharField::Leading, true))
        run_char(app, "leading", {{"kind", "points"}, {"value", finite_or_null(*v)}});
    if (auto v = cell("Tracking", CharField::Tracking, false)) run_char(app, "tracking", finite_or_null(*v));
    if (auto v = cell("Baseline", CharField::Baseline, true)) run_char(app, "baselineShift", finite_or_null(*v));
    ImGui::PopStyleVar();
    ImGui::PopID();

    // Text colour.
    small_label("Color");
    ImGui::SameLine(0, 6);
    const std::string_view fill = attr_text(attrs, "chars", "fill");
    // The picker needs an active document; without one only the name of the fill is shown.
    if (app.session.active_state()) {
        std::optional<std::string> current;
        if (!fill.empty()) current = std::string(fill);
        swatch_picker(app, "tfill", current, [&](std::string name) { run_char(app, "fill", std::move(name)); });
        ImGui::SameLine(0, 6);
    }
    {
        const kit::translate::AsIs swatch_name;
        rtl::label(fill);
    }

    // Caps, underline, strikethrough, superscript and the OpenType menu.
    const std::string_view caps = attr_text(attrs, "chars", "capitalization");
    const std::string_view position = attr_text(attrs, "chars", "position");
    const bool underline = attr_bool(attrs, "chars", "underline");
    const bool strike = attr_bool(attrs, "chars", "strikethrough");
    if (text_toggle("TT", caps == "allCaps", "All Caps"))
        run_char(app, "capitalization", std::string(toggled_capitalization(caps)));
    ImGui::SameLine(0, 4);
    if (text_toggle("U", underline, "Underline")) run_char(app, "underline", !underline);
    ImGui::SameLine(0, 4);
    if (text_toggle("S", strike, "Strikethrough")) run_char(app, "strikethrough", !strike);
    ImGui::SameLine(0, 4);
    if (text_toggle("T\xC2\xB9", position == "superscript", "Superscript"))
        run_char(app, "position", std::string(toggled_position(position)));
    ImGui::SameLine(0, 8);
    std::vector<std::string> features;
    // Entries that are not text are skipped. A missing list leaves `features` empty, and the menu
    // is still offered.
    if (const json::Value* list = attr_member(attrs, "chars", "otfFeatures"); list && list->is_array())
        for (const json::Value& f : *list)
            if (f.is_string()) features.push_back(f.get<std::string>());
    open_type_button(app, features);

    // The flags are those read before the toggles were drawn, so a click on "U" or "S" shows or
    // hides its section only on a later call, from a new snapshot.
    if (underline) options_section(app, "underline", "Underline Options", attrs);
    if (strike) options_section(app, "strikethrough", "Strikethrough Options", attrs);
}

}  // namespace brivane::ui::panels::properties
