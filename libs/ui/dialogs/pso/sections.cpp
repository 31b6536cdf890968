/*
 * Draws the dialog's sections other than the entry lists, and converts between JSON values and
 * what the widgets show. A section takes a value from Context::shown, draws a widget and, on a
 * user change, stores the new value in the dialog's fields under "c." for a character attribute or
 * "p." for a paragraph one. General and Export Tagging also seed "rename", "x.tag" and "x.class"
 * before drawing the text fields bound to those keys. A body ends a grid only if begin_grid
 * answered true, while a scroll area is ended either way.
 */
#include "ui/dialogs/pso/sections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/attrs/para_attrs.h"
#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "json/record.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/pso/frame.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/attr_values.h"
#include "ui/panels/character.h"
#include "ui/panels/font_menu.h"
#include "ui/panels/styles.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs::pso {

namespace {

// The chosen index picks the tag to store, and "[Automatic]" has to match the text export_seed
// gives when no tag is stored, or no entry would be marked.
constexpr std::string_view EXPORT_TAGS[] = {"[Automatic]", "p",  "h1", "h2",         "h3",    "h4",    "h5",
                                            "h6",          "blockquote", "pre", "li", "figcaption", "aside", "div"};

const json::Value* field(const Dialog& d, std::string_view key) {
    auto it = d.fields.find(key);
    return it == d.fields.end() ? nullptr : &it->second;
}

std::string text_of(const json::Value& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// A numeric field of the dialog: its id, kind and width; the value it shows; what the user set.
// The attribute it edits (`attribute` of the record `group`, "chars" or "para") held to what the
// engine takes of it, as in the Character and Paragraph panels.
std::optional<double> number_field(std::string_view id, widgets::NumKind kind, float width, std::optional<double> value,
                                   std::string_view attribute = {}, std::string_view group = "chars") {
    widgets::NumField f;
    f.id = std::string(id);
    f.kind = std::move(kind);
    f.width = width;
    f.value = value;
    if (!attribute.empty()) panels::hold_to_attr(f, group, attribute);
    return widgets::NumField::show(f);
}

// A label cell and a numeric cell of a plain number or a length, bound to "c."/"p." + attribute.
void number_row(Context& c, std::string_view label_text, char group, std::string_view attribute,
                const widgets::NumKind& kind, float width) {
    const std::string key = fmt::format("{}.{}", group, attribute);
    cell();
    label(label_text);
    cell();
    if (auto v = number_field("ps" + std::string(attribute), kind, width, number_of(c.shown(key, attribute)), attribute,
                              group == 'c' ? "chars" : "para"))
        c.dialog.fields.insert_or_assign(key, finite_or_null(*v));
}

// A drop-down under the toolkit id `id` whose popup is drawn by `rows`, which answers true when
// the user chose an entry (the popup then closes).
template <class Rows>
void popup_combo(std::string_view id, std::string_view closed, float width, Rows&& rows) {
    // popup_toggle, begin_popup and popup_seen all use "list", so they must stay inside this id
    // scope to mean the same popup; two combos would otherwise share one.
    ImGui::PushID(id.data(), id.data() + id.size());
    const kit::Response r = widgets::dropdown_h(closed, width, 21);
    widgets::popup_toggle(r, "list");
    ImGui::SetNextWindowPos(ImVec2(r.rect.x0, r.rect.y1));
    if (kit::begin_popup("list", {width, 0}, {std::max(width, 600.0f), 400})) {
        // `rows` runs only while the scroll area is showing, but end_scroll_area runs in both
        // cases, as with Dear ImGui's child windows.
        if (kit::begin_scroll_area("items", 320) && rows()) ImGui::CloseCurrentPopup();
        kit::end_scroll_area();
        kit::end_popup();
    }
    widgets::popup_seen("list");
    ImGui::PopID();
}

// A check box showing `ticked` whose toggle writes the new state under `key`.
void bool_check(Dialog& d, std::string_view key, std::string_view caption, bool ticked) {
    bool on = ticked;
    ImGui::PushID(key.data(), key.data() + key.size());
    widgets::checkbox(on, caption);
    ImGui::PopID();
    // Compared with the shown state, so drawing the box does not turn an inherited value into a
    // field; only a toggle does.
    if (on != ticked) d.fields.insert_or_assign(std::string(key), on);
}

}  // namespace

// ---- values

std::string based_on_shown(const json::Value& field, const std::optional<std::string>& stored) {
    // A choice in the dialog beats the stored parent; a style without a parent shows
    // NO_PARAGRAPH_STYLE.
    if (field.is_string()) return field.get<std::string>();
    return stored.value_or(std::string(doc::NO_PARAGRAPH_STYLE));
}

std::string summary_line(const json::Value& resolved) {
    // Gives null for a missing member, so the text parts come out empty and the size as 0 instead
    // of failing.
    const auto member = [&](const char* key) { return resolved.is_object() && resolved.contains(key) ? resolved[key] : json::Value(); };
    doc::Align align = doc::Align::Left;
    (void)json::Codec<doc::Align>::read(member("align"), align, {});
    return fmt::format("{} {} {} pt \u00B7 {}", text_of(member("fontFamily")), text_of(member("fontStyle")),
                       i18n::number(i18n::hook_language(), number_of(member("size")).value_or(0), 1),
                       kit::shown_text(align_label(json::enum_name(align))));
}

std::optional<double> number_of(const json::Value& v) {
    if (!v.is_number()) return std::nullopt;
    return v.get<double>();
}

std::optional<double> leading_points(const json::Value& v) {
    // Other kinds of leading have no number here, so the field shows empty for them. {"kind":
    // "points", "value": 14} gives 14.
    if (!v.is_object() || !v.contains("kind") || v["kind"] != "points" || !v.contains("value")) return std::nullopt;
    return number_of(v["value"]);
}

json::Value leading_value(double points) { return {{"kind", "points"}, {"value", finite_or_null(points)}}; }

// JSON has no NaN or infinity. The null stored instead still counts as a field, so the widget then
// shows no value.
json::Value finite_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

std::uint64_t whole_limit(double v) {
    // Written as a negated test so that NaN, for which the comparison is false, gives 0 along with
    // zero and negatives.
    if (!(v > 0)) return 0;
    constexpr double top = 18446744073709551616.0;  // 2^64
    // Casting a double outside the target's range is undefined, so 2^64 and above, infinity
    // included, become the largest value instead. Below that the fraction is cut: 3.9 gives 3.
    return v >= top ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(v);
}

// A missing or non-boolean value counts as ticked, so only a stored false clears the box.
bool ticked_unless_false(const json::Value& v) { return !(v.is_boolean() && !v.get<bool>()); }

std::span<const std::string_view> export_tags() { return EXPORT_TAGS; }

std::pair<std::string, std::string> export_seed(const std::string* tag, const std::string* class_) {
    return {tag && !tag->empty() ? *tag : std::string("[Automatic]"), class_ ? *class_ : std::string()};
}

// ---- sections

void general(Context& c) {
    Dialog& d = c.dialog;
    // Seeded once, so typing survives from frame to frame. "name" must stay as it is while the
    // dialog is open, since the style is looked up by it every frame; the new name lives in
    // "rename".
    if (!d.fields.contains("rename")) d.fields.insert_or_assign("rename", d.s("name"));
    if (begin_grid("psg", 2)) {
        cell();
        label("Style Name:");
        cell();
        const std::string name = d.s("name");
        if (panels::styles::is_builtin(name)) {
            // A built-in style keeps its name, shown as the panels show it; the field can be
            // read and copied, never edited, so no rename reaches the engine's refusal.
            std::string shown = panels::styles::shown_name(name);
            (void)kit::TextField::singleline("rename").width(220).read_only().show(shown);
            d.fields.insert_or_assign("rename", name);
        } else {
            text_field(d, "rename", 220);
        }
        cell();
        label("Based On:");
        cell();
        const json::Value* stored = field(d, "basedOn");
        const std::string shown = based_on_shown(stored ? *stored : json::Value(), c.style.basedOn);
        if (auto chosen = style_dropdown("psbased", shown, c.others, 220)) d.fields.insert_or_assign("basedOn", *chosen);
        end_grid();
    }
    ImGui::Dummy(ImVec2(0, 8));
    const kit::Rgba dim = theme::current().text_dim;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(dim.r / 255.f, dim.g / 255.f, dim.b / 255.f, dim.a / 255.f));
    // Made from the stored style alone, so edits waiting in the dialog's fields do not show in
    // this line.
    rtl::label(summary_line(c.resolved));
    ImGui::PopStyleColor();
}

void basic_chars(Context& c) {
    Dialog& d = c.dialog;
    const panels::FamilyList families = panels::font_menu(c.app);
    const bool english = c.app.session.prefs.showFontNamesInEnglish;
    if (!begin_grid("psc", 2)) return;
    cell();
    label("Font Family:");
    cell();
    const std::string family = text_of(c.shown("c.fontFamily", "fontFamily"));
    // A family missing from the menu keeps its stored name as the closed text; a known one shows
    // its display name under the user's preference for English names.
    std::string closed = family;
    if (auto it = std::ranges::find(*families, family, &panels::FamilyInfo::family); it != families->end())
        closed = panels::display_name(*it, english);
    popup_combo("psfam", closed, 200, [&] {
        auto chosen = panels::font_menu_rows(c.app.session, *families, family);
        if (chosen) d.fields.insert_or_assign("c.fontFamily", *chosen);
        return chosen.has_value();
    });
    cell();
    label("Font Style:");
    cell();
    const std::string style = text_of(c.shown("c.fontStyle", "fontStyle"));
    // Styles come from the family as shown at the start of this frame. Picking another family
    // writes only the family, so a style the new one lacks still shows, with no entry marked.
    const std::vector<std::string> styles = panels::family_styles(c.app.session, family);
    std::optional<std::size_t> selected;
    if (auto it = std::ranges::find(styles, style); it != styles.end()) selected = it - styles.begin();
    ImGui::PushID("pssty");
    if (auto chosen = widgets::dropdown_list(style, styles, selected, 200); chosen && *chosen < styles.size())
        d.fields.insert_or_assign("c.fontStyle", styles[*chosen]);
    ImGui::PopID();
    number_row(c, "Size:", 'c', "size", widgets::NumKind::Plain(" pt", 2), 80);
    number_row(c, "Tracking:", 'c', "tracking", widgets::NumKind::Plain("", 2), 80);
    cell();
    label("Leading:");
    cell();
    // Leading is an object, not a plain number, so it cannot go through number_row: it is
    // unwrapped for the field and wrapped again on change, which turns any other kind into a
    // "points" leading.
    if (auto v = number_field("pslead", widgets::NumKind::Plain(" pt", 2), 80,
                              leading_points(c.shown("c.leading", "leading")), "leading"))
        d.fields.insert_or_assign("c.leading", leading_value(*v));
    end_grid();
}

void indents(Context& c) {
    Dialog& d = c.dialog;
    if (!begin_grid("psi", 2)) return;
    cell();
    label("Alignment:");
    cell();
    doc::Align align = doc::Align::Left;
    if (!json::Codec<doc::Align>::read(c.shown("p.align", "align"), align, {})) align = doc::Align::Left;
    const std::string_view current = json::enum_name(align);
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (const AlignChoice& a : align_choices()) {
        if (a.value == current) selected = labels.size();
        labels.push_back(kit::shown_text(a.label));
    }
    ImGui::PushID("psalign");
    // Labels are built in align_choices order, so the chosen index picks the value to store; the
    // label itself is translated and not stored.
    if (auto chosen = widgets::dropdown_list(kit::shown_text(align_label(current)), labels, selected, 240);
        chosen && *chosen < labels.size())
        d.fields.insert_or_assign("p.align", std::string(align_choices()[*chosen].value));
    ImGui::PopID();
    // The document's horizontal unit serves for all five lengths, the vertical space before and
    // after included.
    const widgets::NumKind length = widgets::NumKind::Measure(c.unit);
    number_row(c, "Left Indent:", 'p', "leftIndent", length, 80);
    number_row(c, "First Line Indent:", 'p', "firstLineIndent", length, 80);
    number_row(c, "Right Indent:", 'p', "rightIndent", length, 80);
    number_row(c, "Space Before:", 'p', "spaceBefore", length, 80);
    number_row(c, "Space After:", 'p', "spaceAfter", length, 80);
    end_grid();
}

void hyphenation(Context& c) {
    Dialog& d = c.dialog;
    bool_check(d, "p.hyphenate", "Hyphenate", ticked_unless_false(c.shown("p.hyphenate", "hyphenate")));
    if (!begin_grid("psh", 2)) return;
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"Words with at Least:", "hyphMinWord"},
        {"After First:", "hyphAfterFirst"},
        {"Before Last:", "hyphBeforeLast"},
        {"Hyphen Limit:", "hyphLimit"},
    };
    for (const auto& [text, attribute] : rows) {
        const std::string key = "p." + std::string(attribute);
        cell();
        label(text);
        cell();
        // These limits are stored as whole numbers, so the typed value goes through whole_limit:
        // -2 becomes 0 and 3.7 becomes 3.
        if (auto v = number_field("ps" + std::string(attribute), widgets::NumKind::Plain("", 0), 60,
                                  number_of(c.shown(key, attribute))))
            d.fields.insert_or_assign(key, whole_limit(*v));
    }
    end_grid();
}

void justification(Context& c) {
    Dialog& d = c.dialog;
    // Four columns: a caption and three values. Rows with fewer widgets are filled up with empty
    // cells before the next one starts, and leaving a cell out would shift everything after it.
    if (!begin_grid("psj", 4)) return;
    cell();
    for (const char* head : {"Minimum", "Desired", "Maximum"}) {
        cell();
        label(head);
    }
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"Word Spacing:", "wordSpace"}, {"Letter Spacing:", "letterSpace"}, {"Glyph Scaling:", "glyphScale"}};
    for (const auto& [text, stem] : rows) {
        cell();
        label(text);
        for (const char* end : {"Min", "Desired", "Max"}) {
            // Stem and end make the attribute: "wordSpace" and "Min" give "wordSpaceMin", stored
            // under "p.wordSpaceMin".
            const std::string attribute = std::string(stem) + end;
            const std::string key = "p." + attribute;
            cell();
            const std::optional<double> ratio = number_of(c.shown(key, attribute));
            // The style stores ratios and the field shows percent: 0.8 is shown as 80, and 120
            // typed is stored as 1.2. A missing ratio stays empty instead of showing 0.
            if (auto v = number_field("ps" + attribute, widgets::NumKind::Plain("%", 0), 60,
                                      ratio ? std::optional<double>(*ratio * 100) : std::nullopt))
                d.fields.insert_or_assign(key, finite_or_null(*v / 100));
        }
    }
    cell();
    label("Composer:");
    const json::Value composer = c.shown("p.composer", "composer");
    // Anything but the text "singleLine" counts as the paragraph composer, so one of the two is
    // always marked.
    const bool single = composer.is_string() && composer.get<std::string>() == "singleLine";
    cell();
    if (selectable("Paragraph Composer", !single)) d.fields.insert_or_assign("p.composer", "paragraph");
    cell();
    if (selectable("Single-line Composer", single)) d.fields.insert_or_assign("p.composer", "singleLine");
    cell();
    cell();
    label("Insert Kashidas:");
    cell();
    bool_check(d, "p.kashidas", "In justified Arabic text", ticked_unless_false(c.shown("p.kashidas", "kashidas")));
    cell();
    cell();
    cell();
    label("Korean Line Breaks:");
    cell();
    const json::Value korean = c.shown("p.koreanCharBreaks", "koreanCharBreaks");
    // Off unless the value is true, the opposite default of the kashida box above.
    bool_check(d, "p.koreanCharBreaks", "Between syllables (not only at spaces)", korean.is_boolean() && korean.get<bool>());
    end_grid();
}

void character_color(Context& c) {
    Dialog& d = c.dialog;
    const std::string current = text_of(c.shown("c.fill", "fill"));
    if (kit::begin_scroll_area("pscolor", 260)) {
        for (const auto& swatch : c.document.swatches) {
            const std::string& name = swatch.name;
            ImGui::PushID(name.data(), name.data() + name.size());
            (void)widgets::swatch_chip(widgets::swatch_colors(c.document, name, 1), 14);
            ImGui::SameLine();
            // Swatch names are the user's own: shown as they are.
            const bool selected = name == current;
            // ImGui makes the id from the part starting at ### alone, so every row has the same
            // one here, and the swatch name pushed above keeps the rows apart.
            const std::string id = name + "###swatch";
            if (ImGui::Selectable(id.c_str(), selected)) d.fields.insert_or_assign("c.fill", name);
            kit::log_data("selectable", name, name, true, selected);
            ImGui::PopID();
        }
    }
    kit::end_scroll_area();
}

void export_tagging(Context& c) {
    Dialog& d = c.dialog;
    heading("EPUB and HTML", 12);
    // Seeded once, on the first frame the section is drawn, so later frames keep the user's
    // choice. The presence of "x.tag" is also what makes OK send an export tag command, so showing
    // the section is enough for that.
    if (!d.fields.contains("x.tag")) {
        const doc::ExportTag* tag = c.document.styles->export_tag(c.style.name, false);
        auto [seed_tag, seed_class] = export_seed(tag ? &tag->tag : nullptr, tag ? &tag->class_ : nullptr);
        d.fields.insert_or_assign("x.tag", std::move(seed_tag));
        d.fields.insert_or_assign("x.class", std::move(seed_class));
    }
    label("Tag:");
    ImGui::SameLine();
    const std::string tag = d.s("x.tag");
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (std::string_view t : EXPORT_TAGS) {
        if (t == tag) selected = labels.size();
        labels.push_back(kit::shown_text(t));
    }
    ImGui::PushID("export_tag");
    if (auto chosen = widgets::dropdown_list(kit::shown_text(tag), labels, selected, 160); chosen && *chosen < labels.size())
        d.fields.insert_or_assign("x.tag", std::string(EXPORT_TAGS[*chosen]));
    ImGui::PopID();
    label("Class:");
    ImGui::SameLine();
    text_field(d, "x.class", 160);
}

}  // namespace brivane::ui::dialogs::pso
