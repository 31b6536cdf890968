/*
 * Draws controls in immediate mode over a dialog's field map: a call reads the stored JSON, shows
 * it, and writes back what the user changed, so the next frame starts from the map. Text and
 * number fields also note their widget ids in `text_ids` and `numbers`, from which `keyboard_to`
 * later finds the box to focus. Both kinds count themselves in one shared `OpeningFocus`, so the
 * first one drawn in an opening dialog takes the keyboard. A number field passes through
 * `number_field`, which sets its rule and id, and then `held_number`, which draws it and stores
 * the text; the second relies on the id set by the first.
 */
#include "ui/dialogs/fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "compose/regex.h"
#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/styles.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/theme_fonts.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace dialogs_fields {

// [red, green, blue] when the value is exactly three whole numbers 0 to 255.
std::optional<std::array<int, 3>> rgb(const json::Value* v) {
    if (!v || !v->is_array() || v->size() != 3) return std::nullopt;
    std::array<int, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const json::Value& c = (*v)[i];
        if (!c.is_number_integer() && !c.is_number_unsigned()) return std::nullopt;
        // An unsigned value is compared as unsigned, because one beyond the signed 64-bit range
        // could read as negative. After this test the casts below cannot lose anything. A value of
        // 256 or -1 rejects the whole colour, and so does a fractional type such as 2.0.
        if (c.is_number_unsigned() ? c.get<std::uint64_t>() > 255
                                   : (c.get<std::int64_t>() < 0 || c.get<std::int64_t>() > 255))
            return std::nullopt;
        out[i] = static_cast<int>(c.get<std::int64_t>());
    }
    return out;
}

// The pointer reaches into the field map, so it is good only while that entry stays there. Null
// means the key is absent, which differs from a stored JSON null.
const json::Value* field(const Dialog& dialog, std::string_view key) {
    auto it = dialog.fields.find(key);
    return it == dialog.fields.end() ? nullptr : &it->second;
}

}  // namespace dialogs_fields

OpeningFocus& opening_focus() {
    // One instance serves all dialogs, so whoever draws a body has to set it before and clear it
    // after.
    static OpeningFocus focus;
    return focus;
}

bool text_field(Dialog& dialog, std::string_view key, float width) {
    // A number the opener gave as a number shows as the interface writes numbers; the field keeps
    // the number until the user types.
    const auto it = dialog.fields.find(key);
    std::string text = it != dialog.fields.end() && it->second.is_number()
                           ? i18n::decimals(i18n::hook_language(), dialog.s(key))
                           : dialog.s(key);
    // Tab and Shift+Tab go through the dialog's fields in the order they are laid out.
    const ImGuiID id = ImGui::GetID(key.data(), key.data() + key.size());
    // The id depends on the id stack at this point, so it is noted again at each drawing and
    // `keyboard_to` uses the latest.
    dialog.text_ids.insert_or_assign(std::string(key), id);
    widgets::tab_stops::note(id);
    kit::TextField field = kit::TextField::singleline(key).width(width).tab_ends();
    OpeningFocus& opening = opening_focus();
    // The count goes on past the first field, so that after the body it tells whether there were
    // more: three fields leave `fields` at 3 and `first` at the id of the first. Outside the
    // opening frame nothing is counted.
    if (opening.opening && opening.fields++ == 0) {
        opening.first = id;
        field.focus().place({text.size(), 0});
    }
    const kit::TextFieldResponse r = field.show(text);
    // From the first edit the field is a JSON string, even where the opener stored a number.
    if (r.changed) dialog.fields.insert_or_assign(std::string(key), text);
    if (r.tab_pressed) widgets::tab_stops::follow(id, r.tab_back);
    return r.changed;
}

// Numbers are looked up first, since `number_field` notes its box there and not in `text_ids`. A
// zero id counts as no box and falls through to the texts; a key found in neither does nothing.
void keyboard_to(const Dialog& dialog, std::string_view key) {
    if (const auto noted = dialog.numbers.find(key); noted != dialog.numbers.end() && noted->second.text_id)
        kit::hand_text_focus(noted->second.text_id);
    else if (const auto text = dialog.text_ids.find(key); text != dialog.text_ids.end())
        kit::hand_text_focus(text->second);
}

void color_field(Dialog& dialog, std::string_view key) {
    // The grey stands in for display alone; a missing or malformed field is left as it is until
    // the user picks a colour.
    const auto current =
        dialogs_fields::rgb(dialogs_fields::field(dialog, key)).value_or(std::array<int, 3>{128, 128, 128});
    float colour[3] = {current[0] / 255.0f, current[1] / 255.0f, current[2] / 255.0f};
    // ImGui hides what follows "##" but still hashes it, so the button has no caption and an id of
    // its own.
    const std::string id = "##" + std::string(key);
    const bool changed =
        ImGui::ColorEdit3(id.c_str(), colour, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel);
    kit::log_item("colorButton", key, {});
    if (!changed) return;
    json::Value out = json::Value::array();
    // Clamping comes before scaling so that no channel leaves 0 to 255, and rounding lets an
    // unchanged channel come back as it was: 128 becomes 128/255 and then 128 again. A channel at
    // 0.5 gives 127.5, stored as 128.
    for (float c : colour)
        out.push_back(widgets::saturate<std::uint8_t>(std::round(std::clamp(c, 0.0f, 1.0f) * 255.0f)));
    dialog.fields.insert_or_assign(std::string(key), std::move(out));
}

void check(Dialog& dialog, std::string_view key, std::string_view label) {
    bool on = dialog.b(key);
    // The key scopes the id, so two boxes with the same caption in one dialog stay apart.
    ImGui::PushID(key.data(), key.data() + key.size());
    const bool was = on;
    widgets::checkbox(on, label);
    ImGui::PopID();
    if (on != was) dialog.fields.insert_or_assign(std::string(key), on);
}

namespace dialogs_fields {

void combo_of(Dialog& dialog, std::string_view key, std::span<const Option> options, float width, bool translate) {
    const std::string current = dialog.s(key);
    std::optional<std::size_t> selected;
    std::vector<std::string> labels;
    labels.reserve(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(translate ? kit::shown_text(options[i].label) : options[i].label);
        kit::text_context().atlas().add_text(labels.back());
        // Where two options share a value, the first is the selected one.
        if (!selected && options[i].value == current) selected = i;
    }
    // A stored value that matches no option is shown as its own text and stays in the field until
    // an entry is chosen.
    const std::string shown = selected ? labels[*selected] : current;
    ImGui::PushID(key.data(), key.data() + key.size());
    // Its value at the size of the dialog's labels.
    const std::optional<std::size_t> chosen =
        widgets::dropdown_list(shown, labels, selected, width);
    ImGui::PopID();
    if (chosen && *chosen < options.size()) dialog.fields.insert_or_assign(std::string(key), options[*chosen].value);
}

}  // namespace dialogs_fields

void combo(Dialog& dialog, std::string_view key, std::span<const Option> options, float width) {
    dialogs_fields::combo_of(dialog, key, options, width, false);
}

void translated_combo(Dialog& dialog, std::string_view key, std::span<const Option> options, float width) {
    dialogs_fields::combo_of(dialog, key, options, width, true);
}

std::vector<Option> style_options(const BrivaneApp& app, bool character_styles) {
    std::vector<Option> out;
    const engine::DocState* state = app.session.active_state();
    const doc::Styles* styles = state && state->doc->styles ? &*state->doc->styles : nullptr;
    const auto add = [&](const std::string& name) {
        // The value is the style's real name and the label its shown form, so a translated name is
        // never what gets stored.
        out.push_back({name, panels::styles::shown_name(name)});
    };
    if (character_styles) {
        // Looking for the document's own "[None]" first keeps the entry from appearing twice;
        // where it exists it stays at its place in the list. Without an active document the
        // character list is "[None]" alone and the paragraph list is empty.
        const bool has_none =
            styles && std::ranges::any_of(styles->character, [](const auto& s) { return s.name == "[None]"; });
        if (!has_none) add("[None]");
        if (styles)
            for (const auto& s : styles->character) add(s.name);
    } else if (styles) {
        for (const auto& s : styles->paragraph) add(s.name);
    }
    return out;
}

void style_combo(const BrivaneApp& app, Dialog& dialog, std::string_view key, bool character_styles) {
    const std::vector<Option> options = style_options(app, character_styles);
    // Plain `combo`, because the labels were already put in their shown form by `style_options`.
    combo(dialog, key, options);
}

bool regex_ok(std::string_view pattern) { return compose::regex::Pattern::compile(pattern) != nullptr; }

std::optional<std::string> regex_refusal(std::string_view pattern) {
    if (regex_ok(pattern)) return std::nullopt;
    // The same flags as the GREP styles' reader: the text of the reason it refuses.
    auto built = compose::regex::Pattern::build(pattern, {});
    // Should `build` take a pattern that `compile` refused, a general reason is given, so the
    // caller never reads the refusal as acceptance.
    return built ? std::string("invalid pattern") : built.error();
}

bool begin_grid(const char* id, int columns) {
    // Padding applies on both sides of a cell, so 4 and 3 make the 8 points between columns and 6
    // between rows.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 3));
    if (!ImGui::BeginTable(id, columns, ImGuiTableFlags_SizingFixedFit)) {
        // On failure the style is popped here, which is why `end_grid` must not follow a false
        // result. On true, the table, the padding and the wrap position stay open until
        // `end_grid`.
        ImGui::PopStyleVar();
        return false;
    }
    // Columns take the width of their content, so their texts do not wrap: the dialog's wrap
    // position, measured from the dialog's left edge, would fold a column that starts near it to
    // a letter a line.
    ImGui::PushTextWrapPos(-1.0f);
    return true;
}

void cell() { ImGui::TableNextColumn(); }

void end_grid() {
    // Undone in the reverse order of `begin_grid`: the wrap position was pushed inside the table
    // and the padding before it.
    ImGui::PopTextWrapPos();
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

bool selectable(std::string_view english, bool selected, float width) {
    const std::string whole = kit::shown_text(english);
    // A selectable of a given width shows its text shortened to it.
    const std::string shown = width > 0 ? kit::fit_text(whole, width) : whole;
    // ImGui takes the id from "###" onwards, so it stays the same when the language or the
    // shortening changes the visible text. Two with the same English text in one id scope would
    // share an id.
    const std::string id = shown + "###" + std::string(english);
    // ImGui reads a zero width as all the space left, so the text's own width is passed when the
    // caller gives none.
    const ImVec2 size(width > 0 ? width : ImGui::CalcTextSize(shown.c_str()).x, 0);
    const bool clicked = ImGui::Selectable(id.c_str(), selected, 0, size);
    kit::log_item("selectable", english, shown, true, selected);
    kit::shortened(whole, shown != whole);
    return clicked;
}

void label(std::string_view english) {
    // Lowers the text to the line of a framed control, so that a label sits level with the field
    // beside it.
    ImGui::AlignTextToFramePadding();
    rtl::label(english);
    // The field after it is named by it when it refuses what was typed.
    widgets::num::caption(english);
}

void row_label(std::string_view english, float next_width) {
    label(english);
    kit::next_in_row(next_width, ImGui::GetStyle().ItemSpacing.x);
}

namespace dialogs_fields {

// One line of text as an item, shortened with "…" where the pane it lies in is narrower.
void fitted_line(std::string_view kind, std::string_view english, const kit::FontSelection& font, kit::Rgba colour) {
    const kit::GalleyRef g = rtl::fitted(kit::text_context(), english, font, colour, kit::text_room());
    rtl::galley_item(g);
    const std::string shown = kit::shown_text(english);
    kit::log_item(kind, english, shown);
    // A missing galley is reported as not shortened, with no text.
    kit::shortened(shown, g && g->elided, g ? g->text() : std::string());
}

}  // namespace dialogs_fields

void heading(std::string_view english, float size) {
    dialogs_fields::fitted_line("heading", english, theme::semibold(size), theme::current().text_strong);
}

void note(std::string_view english, float size) {
    dialogs_fields::fitted_line("note", english, {std::string(kit::PROPORTIONAL), size}, theme::current().text_dim);
}

void italic_label(std::string_view english) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    // The vertices added after this count are the label's own, so earlier drawing is not slanted.
    // This needs the label to draw straight into the window's draw list.
    const int first = draw->VtxBuffer.Size;
    label(english);
    // Each vertex leans right by a fifth of its height above the line's foot.
    const float foot = ImGui::GetItemRectMax().y;
    // With the foot at 100, a vertex at 90 moves right by 2 and one at 100 stays put.
    for (int i = first; i < draw->VtxBuffer.Size; ++i) draw->VtxBuffer[i].pos.x += (foot - draw->VtxBuffer[i].pos.y) * 0.2f;
}

void field_cells(Dialog& dialog, std::string_view label_text, std::string_view key, float width) {
    cell();
    label(label_text);
    cell();
    text_field(dialog, key, width);
}

NumberRule count_rule(double least, double most) { return {.whole = true, .least = least, .most = most}; }

NumberRule length_rule(std::optional<double> most) { return {.length = true, .least = 0.0, .most = most}; }

namespace dialogs_fields {

// The rule of the one number field of the interface for a dialog's field: a length in the unit the
// field shows (picas when it never showed one), a count, or a number; refused beyond its bounds.
// A length is never beyond what the engine takes of any length (`NumRule::held`), so that no
// typed value reaches the engine's refusal.
widgets::NumRule rule_of(const Dialog& dialog, std::string_view key, const NumberRule& rule) {
    // `lowest` is the most negative double, whereas `min` would be the smallest positive one and
    // would refuse zero and negatives. A bound not given thus becomes the widest finite one.
    const double least = rule.least.value_or(std::numeric_limits<double>::lowest());
    const double most = rule.most.value_or(std::numeric_limits<double>::max());
    // `length` is tested first, so it wins over `whole` when both are set.
    if (rule.length)
        return widgets::NumRule::length(dialog.shown_unit(key, rule.bare.value_or(geom::Unit::picas)), least, most);
    if (rule.whole) return widgets::NumRule::count(least, most);
    return {widgets::NumKind::Plain({}, 3).refusing(), least, most};
}

}  // namespace dialogs_fields

void number_field(Dialog& dialog, std::string_view label_text, std::string_view key, float width,
                  const NumberRule& rule) {
    number_field(dialog, label_text, key, width, dialogs_fields::rule_of(dialog, key, rule));
    // Set on the entry that the call above made or updated. The overload that takes a whole
    // `NumRule` does not touch `required`.
    dialog.numbers[std::string(key)].required = rule.required;
}

void number_field(Dialog& dialog, std::string_view label_text, std::string_view key, float width,
                  const widgets::NumRule& rule) {
    const std::string name(key);
    // The entry is made at the first drawing and lives on between frames, which is how `kept`
    // survives; label and rule are written anew each time.
    Dialog::NumberField& number = dialog.numbers[name];
    number.label = label_text;
    number.rule = rule;
    // The field holds the dialog's text: a number the opener gave as a number shows as the
    // interface writes numbers, and keeps the number until the user types.
    widgets::NumField f;
    f.id = name;
    f.label = std::string(label_text);
    f.kind = number.rule.kind;
    f.min = number.rule.min;
    f.max = number.rule.max;
    f.width = width;
    const auto it = dialog.fields.find(key);
    f.held = it != dialog.fields.end() && it->second.is_number()
                 ? i18n::decimals(i18n::hook_language(), dialog.s(key))
                 : dialog.s(key);
    if (it != dialog.fields.end()) f.value = dialog.number_of(key, it->second);
    ImGui::PushID(name.c_str());
    // The id is that of the name inside a scope of the same name, unlike a text field's. Focus is
    // handed to it and tested against it, so it has to match the box that `NumField::edit` draws.
    number.text_id = ImGui::GetID(name.c_str());
    ImGui::PopID();
    OpeningFocus& opening = opening_focus();
    // Shares its count with `text_field`, so whichever kind is drawn first takes the keyboard, and
    // one field does.
    if (opening.opening && opening.fields++ == 0) {
        opening.first = number.text_id;
        kit::hand_text_focus(number.text_id);
    }
    held_number(dialog, f);
}

void held_number(Dialog& dialog, const widgets::NumField& f) {
    // `text_id` has to be set for this key before the call, because the focus test below compares
    // against it.
    Dialog::NumberField& number = dialog.numbers[f.id];
    const widgets::NumField::Edit edit = widgets::NumField::edit(f);
    if (edit.text) dialog.fields.insert_or_assign(f.id, *edit.text);
    // A number field emptied goes back to what it showed.
    const std::string now = dialog.s(f.id);
    // If the field showed 12 and the user clears it and leaves, 12 returns with its JSON type,
    // number or string. With nothing kept yet, the blank stays. Otherwise `kept` follows the field
    // only while its box lacks the focus, so half-typed text does not replace the value to go back
    // to.
    if (edit.left && json::utf8::is_blank(now) && !number.kept.is_null())
        dialog.fields.insert_or_assign(f.id, number.kept);
    else if (kit::text_focus().id != number.text_id && !json::utf8::is_blank(now)) number.kept = dialog.fields.at(f.id);
}

void number_cells(Dialog& dialog, std::string_view label_text, std::string_view key, float width,
                  const NumberRule& rule) {
    cell();
    label(label_text);
    cell();
    number_field(dialog, label_text, key, width, rule);
}

void number_cells(Dialog& dialog, std::string_view label_text, std::string_view key, float width, bool length) {
    // When `length` is false the rule has no bounds, so negatives and fractions are taken.
    number_cells(dialog, label_text, key, width, length ? length_rule() : NumberRule{});
}

void radio(Dialog& dialog, std::string_view key, std::string_view value, std::string_view label_text) {
    const bool on = dialog.s(key) == value;
    const std::string shown = kit::shown_text(label_text);
    // Key and value together form the id, as in "###range=all", so the buttons of one group differ
    // and a translated caption does not change them.
    const std::string id = shown + "###" + std::string(key) + "=" + std::string(value);
    const bool clicked = ImGui::RadioButton(id.c_str(), on);
    kit::log_item("radio", label_text, shown, true, on);
    if (clicked) dialog.fields.insert_or_assign(std::string(key), std::string(value));
}

void page_range_rows(Dialog& dialog) {
    cell();
    label("Pages:");
    cell();
    radio(dialog, "range", "all", "All");
    // The group makes the button and its text box one item for the layout.
    ImGui::BeginGroup();
    radio(dialog, "range", "range", "Range:");
    ImGui::SameLine();
    // Typing a range chooses it: what is exported or printed is what was typed.
    if (text_field(dialog, "pages", 120)) dialog.fields.insert_or_assign("range", "range");
    ImGui::EndGroup();
}

void output_option_rows(Dialog& dialog, std::string_view bleed_label) {
    // The first cell stays empty, which puts the boxes in the second column of a two-column grid,
    // under the other controls.
    cell();
    cell();
    check(dialog, "spreads", "Spreads");
    check(dialog, "marks", "Printer's Marks");
    check(dialog, "bleed", bleed_label);
}

void status_line(const Dialog& dialog) {
    const auto it = dialog.fields.find("status");
    // The string test is also what `get_ref` below needs, as it throws on another type.
    if (it == dialog.fields.end() || !it->second.is_string()) return;
    const theme::Tokens tokens = theme::current();
    ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(tokens.text_dim));
    label(it->second.get_ref<const std::string&>());
    ImGui::PopStyleColor();
}

void plain_text(std::string_view text, float size, std::optional<kit::Rgba> colour) {
    kit::TextFormat format;
    format.font = {std::string(kit::PROPORTIONAL), size};
    format.colour = colour.value_or(theme::current().text);
    // Laid out straight from the given text rather than through `label`, which would translate it.
    rtl::galley_item(rtl::layout(kit::text_context(), rtl::wrapped_job(text, format, rtl::WrapMode::Extend, 0)));
    kit::log_data("label", text, text);
}

bool text_row(std::string_view key, std::string_view text, bool selected, float width, std::optional<kit::Rgba> colour) {
    // The floor of 1 matters when no room is left, since ImGui would take a zero width as a
    // request to choose its own.
    if (width <= 0) width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushID(key.data(), key.data() + key.size());
    const std::string id = "##row";
    const float height = ImGui::GetTextLineHeightWithSpacing() - ImGui::GetStyle().ItemSpacing.y;
    // Taken before the selectable, which moves the cursor on. The text is painted here afterwards,
    // so it lies over the row's fill.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::Selectable(id.c_str(), selected, 0, ImVec2(width, height));
    kit::log_data("selectable", key, text, true, selected);
    // A row scrolled out of view skips the text layout, the costly part of a long list, but still
    // takes its height and is logged.
    if (ImGui::IsItemVisible()) {
        kit::TextFormat format;
        format.font = theme::text_style(theme::TextStyle::Body);
        format.colour = colour.value_or(theme::current().text);
        const kit::GalleyRef galley =
            rtl::layout(kit::text_context(), rtl::wrapped_job(text, format, rtl::WrapMode::Extend, 0));
        kit::DrawListPainter painter;
        if (galley) kit::text_context().paint(painter, {at.x + 2, at.y}, *galley);
    }
    ImGui::PopID();
    return clicked;
}

void pick_for_dialog(BrivaneApp& app, Dialog& dialog, PickRequest request, ChosenFile chosen) {
    // The callback shares this pointer and can outlive the call. While `pick` runs it leads to the
    // dialog being drawn; it is cleared on return, so a later answer cannot reach a reference that
    // may be gone.
    auto drawing = std::make_shared<Dialog*>(&dialog);
    (void)app.pick(std::move(request),
                   [drawing, id = dialog.id, chosen = std::move(chosen)](
                       BrivaneApp& app, Picked paths) -> std::expected<json::Value, std::string> {
                       Dialog* d = *drawing;
                       // A late answer has to find the dialog again. If none is open, or the open
                       // one has another id, `d` stays null and the path is dropped.
                       if (!d && app.ui_state.open_dialog && app.ui_state.open_dialog->id == id)
                           d = &*app.ui_state.open_dialog;
                       if (!paths.empty() && d) chosen(app, *d, paths.front());
                       return json::Value();
                   });
    *drawing = nullptr;
}

}  // namespace brivane::ui::dialogs
