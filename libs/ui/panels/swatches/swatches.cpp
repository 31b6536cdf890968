/*
 * Draws the colour list in ImGui's immediate style: each frame reads a snapshot of the active
 * document, lays out ungrouped swatches and then the groups, and handles a click in the same pass
 * that draws the row. The document is not written to here; changes are sent as named commands
 * through `app.run`. The two dialogs work in three steps that share only the dialog's named
 * fields: one function fills the fields, a body function edits them while the dialog is drawn, and
 * a confirm function turns them into command arguments. A field renamed in one step must therefore
 * be renamed in the others.
 */
#include "ui/panels/swatches/swatches.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/swatch.h"
#include "doc/document.h"
#include "engine/session.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/panels/label.h"
#include "ui/panels/paint_selection.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::swatches {

namespace swatches_swatches {

// Groups refer to their members by name, so membership is a text search through the groups until
// one matches. `top_level` repeats it for each swatch that is not hidden, so the cost grows with
// swatches times group members.
bool in_any_group(const doc::Document& d, std::string_view name) {
    for (const doc::ColorGroup& g : d.colorGroups)
        if (std::ranges::find(g.swatches, name) != g.swatches.end()) return true;
    return false;
}

// A swatch nothing uses goes at once; one in use goes once the user has chosen what takes its
// place, in the "deleteSwatch" dialog.
void ask_delete(BrivaneApp& app, const std::string& name) {
    // The count is asked before anything is deleted, because it decides between deleting at once
    // and opening the dialog. If the question itself fails, the error is shown and the swatch
    // stays.
    const auto uses = app.session.execute("swatch.uses", {{"name", name}});
    if (!uses) {
        app.refuse(uses.error());
        return;
    }
    // An answer without a "uses" member counts as 0 and so takes the direct path below.
    const std::uint64_t count = uses->value("uses", std::uint64_t{0});
    if (count == 0) {
        // The status line is written only when the command succeeded. `name` may refer to a string
        // inside the document snapshot, which `show` keeps alive until the frame's rows are done.
        if (app.run("swatch.delete", {{"name", name}}))
            app.status(i18n::fill(app.ui_state.language, "Deleted the swatch \u201c{}\u201d", name));
        return;
    }
    // These three fields are what `delete_swatch_body` and `confirm_delete_swatch` read later. The
    // count is the one found now and is not asked again while the dialog is open; black is only
    // the replacement first proposed.
    app.ui_state.open_dialog =
        Dialog::new_("deleteSwatch", {{"name", name}, {"uses", count}, {"replaceWith", doc::SWATCH_BLACK}});
}

// A name shown as it is in a menu (never translated); true when chosen.
bool name_entry(const std::string& name) {
    // The raw ImGui item is used because the text is a user's own name, so the logging has to be
    // done by hand on the next line.
    const bool chosen = ImGui::MenuItem(name.c_str());
    kit::log_data("menuItem", name, name);
    return chosen;
}

// The ink manager's submenu body: "ink.list" asked each time it is drawn.
void ink_manager(BrivaneApp& app) {
    const auto listed = app.session.execute("ink.list", json::Value::object());
    // On failure the submenu is left empty, with no message, since one would otherwise be raised
    // again on each frame the submenu is open.
    if (!listed) return;
    const json::Value& v = *listed;
    // Each type is tested before `get`, which throws on a mismatch. A missing or odd flag reads as
    // false.
    bool all = v.is_object() && v.contains("allToProcess") && v["allToProcess"].is_boolean() && v["allToProcess"].get<bool>();
    if (widgets::checkbox(all, "All Spots to Process").clicked)
        (void)app.run("ink.options", {{"allToProcess", all}});
    ImGui::Separator();
    const json::Value* inks = v.is_object() && v.contains("inks") ? &v["inks"] : nullptr;
    // This return comes before `BeginDisabled`, so the disabled block below is never left open.
    if (!inks || !inks->is_array() || inks->empty()) {
        kit::label("No spot inks");
        return;
    }
    // While all spots go to process, the single boxes still show their own state but cannot be
    // changed.
    ImGui::BeginDisabled(all);
    for (std::size_t i = 0; i < inks->size(); ++i) {
        const json::Value& ink = (*inks)[i];
        // An entry without a usable name still gets a row, with an empty name and, unless it says
        // otherwise, an unticked box.
        const std::string name =
            ink.is_object() && ink.contains("name") && ink["name"].is_string() ? ink["name"].get<std::string>() : "";
        bool process = ink.is_object() && ink.contains("process") && ink["process"].is_boolean() && ink["process"].get<bool>();
        // The ink's name as it is, what the box does in the interface's language.
        const std::string label =
            i18n::fill(app.ui_state.language, "{} \u2192 process", name) + "##ink" + std::to_string(i);
        // The "##ink" suffix with the index is not drawn but is part of ImGui's id, so two inks
        // with equal or empty names remain separate boxes. `Checkbox` flips `process` in place, so
        // the command below sends the new state, not the old one.
        const bool changed = ImGui::Checkbox(label.c_str(), &process);
        kit::log_data("checkbox", name, name, !all, process);
        if (changed && !all) (void)app.run("ink.options", {{"ink", name}, {"toProcess", process}});
    }
    ImGui::EndDisabled();
}

}  // namespace swatches_swatches

// Looks at the swatch's value one alternative at a time. The spot mark is put in front first, so
// that it precedes whichever model name follows.
std::string kind_text(const color::Swatch& swatch) {
    if (const auto* c = swatch.value.get<color::SwatchValue::Color>()) {
        std::string out = c->color_type == color::ColorType::Spot ? "\xE2\x97\x8F " : "";
        switch (c->color.model()) {
            case color::Color::Model::Rgb: return out + "RGB";
            case color::Color::Model::Cmyk: return out + "CMYK";
            case color::Color::Model::Gray: return out + kit::shown_text("Gray");
        }
        // Reached only by a model outside the three cases above; the result is then just the spot
        // mark or nothing.
        return out;
    }
    if (const auto* tint = swatch.value.get<color::SwatchValue::Tint>()) {
        // The tint is stored as a fraction: 0.25 gives 25, and 0.333 gives 33.3, which rounds to
        // 33.
        const double pct = std::round(static_cast<double>(tint->tint) * 100.0);
        // Turning a NaN or an oversized double into an integer is undefined in C++. A value that
        // is not finite is therefore shown as 0%, and the rest are held within a range that `long
        // long` can represent.
        return fmt::format("{}%", std::isfinite(pct) ? static_cast<long long>(std::clamp(pct, -1e15, 1e15)) : 0LL);
    }
    if (swatch.value.get<color::SwatchValue::Gradient>()) return "Gradient";
    // `swatch_row` tests for this empty text and then paints nothing at the right end.
    return "";
}

// The result points into `document.swatches`, so it is valid only while that document lives and
// its list is unchanged. Callers must hold the document for as long as they use the pointers.
std::vector<const color::Swatch*> top_level(const doc::Document& document) {
    std::vector<const color::Swatch*> out;
    for (const color::Swatch& s : document.swatches)
        if (!s.hidden && !swatches_swatches::in_any_group(document, s.name)) out.push_back(&s);
    return out;
}

// The key is built from the name alone, so a renamed group loses its stored flag and groups of the
// same name share one.
kit::MemoryKey group_open_key(std::string_view group) { return kit::text_key({"color_group_open", group}); }

// Reserves the row's area first, then paints over it, and last acts on the clicks and the context
// menu. The painting needs the response for its hover state, and the popup needs the ids pushed at
// the top, so the pops must stay at the very end.
void swatch_row(BrivaneApp& app, const doc::Document& document, const color::Swatch& swatch,
                const std::optional<std::string>& selection_fill, float indent, bool text_target) {
    const theme::Tokens t = theme::current();
    // Keeps the width positive when the panel has been squeezed until no room is left.
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGui::PushID(swatch.name.data(), swatch.name.data() + swatch.name.size());
    // The indent is part of the id as well, which keeps a row at 0 apart from one of the same name
    // at 16.
    ImGui::PushID(static_cast<int>(indent));
    const kit::Response r = widgets::area("row", width, 22);
    // The mark goes by name, so without a selection fill no row is marked.
    const bool selected = selection_fill && *selection_fill == swatch.name;
    kit::log_data("swatchRow", swatch.name, swatch.name, true, selected);
    const kit::Rect a = r.rect;
    {
        kit::DrawListPainter p;
        // Painted before the chip and the texts, since later drawing covers earlier. The selected
        // colour wins over the hover colour.
        if (selected) p.rect_fill(a, t.accent_soft);
        else if (r.hovered) p.rect_fill(a, t.hover_bg);
        // The chip is a 16 by 16 square inside the 22 high row, with 3 left above it and 3 below.
        // Only the left side moves with the indent.
        widgets::paint_chip(p, {a.x0 + 4 + indent, a.y0 + 3, a.x0 + 20 + indent, a.y0 + 19},
                            widgets::swatch_colors(document, swatch.name, 1.0f));
        const kit::Vec2 s = detail::text_size(swatch.name, 12.5f, false);
        detail::paint_text(p, {a.x0 + 28 + indent, a.centre().y - s.y / 2}, swatch.name, 12.5f, t.text, false);
        const std::string kind = kind_text(swatch);
        if (!kind.empty()) {
            // Measured first so that the text can end 6 short of the right edge: with a width of
            // 30 it starts at `a.x1 - 36`.
            const kit::Vec2 k = detail::text_size(kind, 10.5f, false);
            detail::paint_text(p, {a.x1 - 6 - k.x, a.centre().y - k.y / 2}, kind, 10.5f, t.text_dim, false);
        }
        // A 13 by 13 icon at a fixed distance from the right edge, so locks line up from row to
        // row whatever the kind text is.
        if (swatch.locked) icons::paint(p, {a.x1 - 64, a.y0 + 4, a.x1 - 51, a.y0 + 17}, "lock", t.text_dim);
    }
    // The first click applies the swatch; the second of a double click shows its values instead
    // of applying it again.
    if (r.double_clicked) {
        // The swatch's address is used only during this call: its values are copied into the
        // dialog's fields, so the dialog does not depend on the snapshot.
        app.ui_state.open_dialog = new_swatch_dialog(&swatch);
    } else if (r.clicked) {
        // A text target comes before the stroke or fill choice, as it does in the caption that
        // `show` prints above the rows.
        if (text_target) (void)app.run("type.char", {{"attrs", {{"fill", swatch.name}}}});
        else (void)app.run(stroke_is_target() ? "object.stroke" : "object.fill", {{"swatch", swatch.name}});
    }
    // The same text serves each row, because ImGui combines it with the ids pushed above. Opening
    // and beginning the popup must both happen before those ids are popped.
    const std::string menu = "row_menu";
    if (r.secondary_clicked) ImGui::OpenPopup(menu.c_str());
    if (kit::begin_popup(menu.c_str())) {
        // The group commands are given a list of names, so even a single swatch is wrapped in an
        // array.
        const json::Value names = json::Value::array({swatch.name});
        if (kit::menu_item("Apply to Stroke")) (void)app.run("object.stroke", {{"swatch", swatch.name}});
        // A locked swatch can still be applied, but the entries that move, group or delete it are
        // not offered.
        if (!swatch.locked) {
            if (kit::begin_menu("Move to Color Group")) {
                // A null group stands for no group at all, so the command can tell it from any
                // group's name.
                if (kit::menu_item("(Top Level)"))
                    (void)app.run("swatch.moveToGroup", {{"swatches", names}, {"group", nullptr}});
                for (const doc::ColorGroup& g : document.colorGroups) {
                    // The id comes from the group's address, not its text, so entries stay
                    // distinct even when the names are equal or empty.
                    ImGui::PushID(&g);
                    if (swatches_swatches::name_entry(g.name))
                        (void)app.run("swatch.moveToGroup", {{"swatches", names}, {"group", g.name}});
                    ImGui::PopID();
                }
                kit::end_menu();
            }
            if (kit::menu_item("New Color Group with Swatch")) (void)app.run("swatch.newColorGroup", actions::as_person_asks(app, "swatch.newColorGroup", {{"swatches", names}}));
            ImGui::Separator();
            if (kit::menu_item("Delete Swatch")) swatches_swatches::ask_delete(app, swatch.name);
        }
        kit::end_popup();
    }
    // Two pops for the two ids pushed at the top. A return added in between would leave the id
    // stack unbalanced for the rest of the frame.
    ImGui::PopID();
    ImGui::PopID();
}

// Draws the caption, the ungrouped rows, then each group with its members, and last the hint with
// the two buttons at the bottom. Nothing is drawn without an active document.
void show(BrivaneApp& app, const std::optional<std::string>& selection_fill) {
    const doc::Document* document = active_document(app);
    if (!document) return;
    const theme::Tokens t = theme::current();
    const engine::DocState* state = app.session.active_state();
    const bool text_target = paints_text(app);
    detail::text_label(text_target          ? "Applies to text"
                       : stroke_is_target() ? "Applies to stroke"
                                            : "Applies to fill",
                       11, t.text_dim);

    // The document may change under a command run by a row: keep this frame's snapshot.
    const std::shared_ptr<const doc::Document> snapshot = state->doc;
    for (const color::Swatch* s : top_level(*snapshot)) swatch_row(app, *snapshot, *s, selection_fill, 0, text_target);
    for (const doc::ColorGroup& g : snapshot->colorGroups) {
        // The group's heading is a row of its own, with the same height and the same minimum width
        // as a swatch row.
        const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        ImGui::PushID(g.name.data(), g.name.data() + g.name.size());
        const kit::Response r = widgets::area("group", width, 22);
        kit::log_data("colorGroup", g.name, g.name);
        const kit::MemoryKey key = group_open_key(g.name);
        bool open = true;
        // A group that was never clicked has no stored flag and keeps the `true` above, so its
        // first click stores false.
        if (const bool* kept = kit::memory().get<bool>(key)) open = *kept;
        if (r.clicked) {
            // Flipped before the arrow and the members are drawn, so both follow the click in the
            // same frame.
            open = !open;
            kit::memory().set(key, open);
        }
        {
            const kit::Rect a = r.rect;
            kit::DrawListPainter p;
            if (r.hovered) p.rect_fill(a, t.hover_bg);
            icons::paint(p, {a.x0 + 2, a.y0 + 3, a.x0 + 18, a.y0 + 19}, open ? "chevron-down" : "chevron-right",
                         t.text_dim);
            // A small outline with a line near its top, drawn by hand as the folder sign between
            // the arrow and the name.
            p.rect_stroke({a.x0 + 20, a.y0 + 5, a.x0 + 36, a.y0 + 17}, 1.2f, t.text_dim, 2);
            p.line({a.x0 + 21, a.y0 + 8}, {a.x0 + 35, a.y0 + 8}, 1, t.text_dim);
            const kit::Vec2 s = detail::text_size(g.name, 12.5f, false);
            detail::paint_text(p, {a.x0 + 42, a.centre().y - s.y / 2}, g.name, 12.5f, t.text, false);
        }
        const std::string menu = "group_menu";
        if (r.secondary_clicked) ImGui::OpenPopup(menu.c_str());
        if (kit::begin_popup(menu.c_str())) {
            if (kit::menu_item("Ungroup Color Group")) (void)app.run("swatch.ungroupColorGroup", {{"name", g.name}});
            kit::end_popup();
        }
        // Popped before the `continue` below, so that a closed group leaves the id stack balanced
        // too. The member rows then rely on their own ids.
        ImGui::PopID();
        if (!open) continue;
        // Members are drawn in the group's own order. A name that finds no swatch in the snapshot
        // is skipped.
        for (const std::string& member : g.swatches)
            if (const color::Swatch* s = find_swatch(*snapshot, member))
                swatch_row(app, *snapshot, *s, selection_fill, 16, text_target);
    }

    ImGui::Dummy(ImVec2(1, 6));
    detail::text_label("Right-click: stroke, groups", 10.5f, t.text_disabled);
    ImGui::SameLine();
    // The cursor's position plus the width still free gives the right edge in screen coordinates,
    // which `SetCursorScreenPos` expects.
    const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    // 46 is the width of both buttons and the gap: 20 + 6 + 20. The `max` stops the buttons from
    // moving left over the hint when the panel is narrow; they then simply follow it.
    ImGui::SetCursorScreenPos(ImVec2(std::max(ImGui::GetCursorScreenPos().x, right - 46), ImGui::GetCursorScreenPos().y));
    const kit::Response menu_button = widgets::area("swatches_menu", 20, 20);
    kit::log_item("button", "\xE2\x98\xB0", "\xE2\x98\xB0");
    {
        kit::DrawListPainter p;
        if (menu_button.hovered) p.rect_fill(menu_button.rect, t.hover_bg, 2);
        const kit::Vec2 s = detail::text_size("\xE2\x98\xB0", 12, false);
        detail::paint_text(p, {menu_button.rect.centre().x - s.x / 2, menu_button.rect.centre().y - s.y / 2},
                           "\xE2\x98\xB0", 12, t.icon, false);
    }
    const std::string panel_menu = "swatches_panel_menu";
    // Opened here but begun further down, after the "+" button. Both calls must use the same text
    // at the same id level.
    if (menu_button.clicked) ImGui::OpenPopup(panel_menu.c_str());
    ImGui::SameLine(0, 6);
    // "+" makes a swatch at once; with Alt it asks for the swatch's name and values first.
    if (const kit::Response plus = icons::button("plus", false, kit::shown_text("New Swatch (Alt: New Color Swatch…)"), 20);
        plus.clicked) {
        // The null pointer asks for a blank form, unlike the double click on a row, which passes
        // its swatch.
        if (ImGui::GetIO().KeyAlt) app.ui_state.open_dialog = new_swatch_dialog(nullptr);
        else (void)app.run("swatch.create", {{"color", {{"c", 0}, {"m", 50}, {"y", 100}, {"k", 0}}}});
    }
    if (kit::begin_popup(panel_menu.c_str())) {
        if (kit::menu_item("New Color Swatch…")) app.ui_state.open_dialog = new_swatch_dialog(nullptr);
        // The body runs only while this submenu is open, so the inks are not asked for on other
        // frames.
        if (kit::begin_menu("Ink Manager")) {
            swatches_swatches::ink_manager(app);
            kit::end_menu();
        }
        if (kit::menu_item("New Color Group")) (void)app.run("swatch.newColorGroup", actions::as_person_asks(app, "swatch.newColorGroup", json::Value::object()));
        if (kit::menu_item("Load Swatches…")) (void)app.run("app.loadSwatches", json::Value::object());
        if (kit::menu_item("Save Swatches for Exchange…")) (void)app.run("app.saveSwatches", json::Value::object());
        kit::end_popup();
    }
}

// Looks up the selection's fill afresh on each draw. Having no selection info is passed on as no
// fill.
void show(BrivaneApp& app) {
    const std::optional<SelInfo> info = paint_sel_info(app);
    show(app, info ? std::optional<std::string>(info->fill) : std::nullopt);
}

// Starts from a blank CMYK form and overwrites it only for a plain colour. With null, a tint or a
// gradient, the blank form is returned, without even the swatch's name. The fields of both models
// are there from the start, so switching the model finds values ready.
Dialog new_swatch_dialog(const color::Swatch* from) {
    json::Value fields = {{"name", ""}, {"model", "cmyk"}, {"c", 0}, {"m", 0}, {"y", 0}, {"k", 0},
                          {"r", 0},     {"g", 0},         {"b", 0}, {"spot", false}};
    // Turns a fraction into a percentage with one decimal: 0.3333 becomes 333.3, rounds to 333 and
    // gives 33.3.
    const auto percent = [](float v) { return std::round(static_cast<double>(v) * 1000.0) / 10.0; };
    if (const auto* c = from ? from->value.get<color::SwatchValue::Color>() : nullptr) {
        fields["name"] = from->name;
        fields["spot"] = c->color_type == color::ColorType::Spot;
        if (const color::Color::Cmyk* ink = c->color.as_cmyk()) {
            fields["c"] = percent(ink->c), fields["m"] = percent(ink->m);
            fields["y"] = percent(ink->y), fields["k"] = percent(ink->k);
        } else if (const color::Color::Gray* gray = c->color.as_gray()) {
            // Gray has no model of its own in this dialog: it becomes CMYK with only black set,
            // the other three staying 0.
            fields["k"] = percent(gray->k);
        } else {
            // What is neither CMYK nor gray is converted to RGB. The parts are clamped before
            // scaling, so 1.2 gives 255 and not 306, while 0.5 gives 127.5, which rounds to 128.
            const color::Vec3 rgb = c->color.to_rgb();
            fields["model"] = "rgb";
            fields["r"] = std::round(std::clamp(static_cast<double>(rgb[0]), 0.0, 1.0) * 255.0);
            fields["g"] = std::round(std::clamp(static_cast<double>(rgb[1]), 0.0, 1.0) * 255.0);
            fields["b"] = std::round(std::clamp(static_cast<double>(rgb[2]), 0.0, 1.0) * 255.0);
        }
    }
    return Dialog::new_("newSwatch", fields);
}

namespace swatches_new {

// One value of a colour model. `key` is both the dialog field and the member name sent for CMYK,
// `label` the text beside the input, and `most` the top of its range.
struct Component {
    const char* key;
    const char* label;
    double most;
};
constexpr Component CMYK[] = {{"c", "Cyan:", 100}, {"m", "Magenta:", 100}, {"y", "Yellow:", 100}, {"k", "Black:", 100}};
// The order counts here: `confirm_new_swatch` sends RGB as an array without names, so moving an
// entry would swap channels.
constexpr Component RGB[] = {{"r", "Red:", 255}, {"g", "Green:", 255}, {"b", "Blue:", 255}};

// Anything but "rgb" counts as CMYK, the same test that `confirm_new_swatch` makes for the shape
// it sends. The span refers to constants, so it may be kept freely.
std::span<const Component> components(const Dialog& dialog) {
    if (dialog.s("model") == "rgb") return RGB;
    return CMYK;
}

}  // namespace swatches_new

void new_swatch_body(BrivaneApp&, Dialog& dialog) {
    namespace n = swatches_new;
    static const std::vector<dialogs::Option> MODELS = {{"cmyk", "CMYK"}, {"rgb", "RGB"}};
    static const std::vector<dialogs::Option> TYPES = {{"process", "Process"}, {"spot", "Spot"}};
    // The colour type shown as a choice, held as the yes or no `swatch.create` takes.
    auto& f = dialog.fields;
    const std::string shown_type = dialog.b("spot") ? "spot" : "process";
    // "type" exists only while this body runs: it is set from "spot" here, offered in the combo,
    // turned back into "spot" below and then erased, so the confirm step sees "spot" alone.
    f.insert_or_assign("type", shown_type);
    if (dialogs::begin_grid("newSwatch", 2)) {
        dialogs::field_cells(dialog, "Swatch Name:", "name", 200);
        dialogs::cell();
        dialogs::label("Color Type:");
        dialogs::cell();
        dialogs::translated_combo(dialog, "type", TYPES, 200);
        dialogs::cell();
        dialogs::label("Color Mode:");
        dialogs::cell();
        dialogs::combo(dialog, "model", MODELS, 200);
        // Chosen after the model combo has been drawn, so the inputs match whatever the model
        // field holds by then.
        for (const n::Component& c : n::components(dialog))
            dialogs::number_cells(dialog, c.label, c.key, 80, dialogs::NumberRule{.least = 0.0, .most = c.most});
        dialogs::end_grid();
    }
    // Stands outside the grid's block on purpose: if the grid is not drawn, "type" still holds
    // what was derived above and "spot" keeps its value.
    f.insert_or_assign("spot", dialog.s("type") == "spot");
    f.erase("type");
    dialogs::note("Empty name: the swatch is named by its values.", 11);
    dialogs::status_line(dialog);
}

std::expected<json::Value, std::string> confirm_new_swatch(BrivaneApp& app, const Dialog& dialog) {
    namespace n = swatches_new;
    // The two models travel in different shapes: RGB as an array such as [255, 128, 0], CMYK as an
    // object such as c 0, m 50, y 100, k 0. The loop below tells them apart by this shape.
    json::Value color = dialog.s("model") == "rgb" ? json::Value::array() : json::Value::object();
    for (const n::Component& c : n::components(dialog)) {
        // A field that holds no number counts as 0.
        const double v = dialog.n(c.key).value_or(0.0);
        if (color.is_array()) color.push_back(v);
        else color[c.key] = v;
    }
    json::Value args = {{"color", std::move(color)}, {"spot", dialog.b("spot")}};
    // The name is left out when empty, not sent as empty text, which leaves the naming to the
    // command.
    if (const std::string name = dialog.s("name"); !name.empty()) args["name"] = name;
    auto made = app.run("swatch.create", std::move(args));
    if (!made) return dialogs::kept_on_failure(app, dialog, std::move(made));
    // Taken from the answer and not from the dialog, because the field may have been left empty.
    const std::string name = made->is_object() ? made->value("name", std::string()) : std::string();
    app.status(i18n::fill(app.ui_state.language,
                          dialog.b("spot") ? "Made the spot colour \u201c{}\u201d" : "Made the swatch \u201c{}\u201d", name));
    return made;
}

// Besides hidden swatches and the deleted one, tints based directly on it are left out, since they
// depend on what is going away. Deleting "Red" thus also drops a tint whose base is "Red", but
// keeps a tint of "Blue".
std::vector<dialogs::Option> replacement_options(const doc::Document& document, std::string_view deleted) {
    std::vector<dialogs::Option> out;
    for (const color::Swatch& s : document.swatches) {
        const auto* tint = s.value.get<color::SwatchValue::Tint>();
        if (s.hidden || s.name == deleted || (tint && tint->base == deleted)) continue;
        out.push_back({s.name, s.name});
    }
    return out;
}

void delete_swatch_body(BrivaneApp& app, Dialog& dialog) {
    const doc::Document* document = active_document(app);
    if (!document) return;
    const std::string name = dialog.s("name");
    dialogs::plain_text(
        i18n::fill(app.ui_state.language, "\u201c{}\u201d is used {} times.", name, dialog.n("uses").value_or(0)),
        12.5f);
    dialogs::label("Replace with:");
    ImGui::SameLine();
    // Built again on each draw from the document as it now is, so swatches added or removed while
    // the dialog is open are taken into account.
    const std::vector<dialogs::Option> options = replacement_options(*document, name);
    dialogs::combo(dialog, "replaceWith", options, 200);
    dialogs::status_line(dialog);
}

dialogs::Confirmed confirm_delete_swatch(BrivaneApp& app, const Dialog& dialog) {
    const std::string name = dialog.s("name"), with = dialog.s("replaceWith");
    // The same command that `ask_delete` runs for an unused swatch, here with a replacement added.
    dialogs::Confirmed done = app.run("swatch.delete", {{"name", name}, {"replaceWith", with}});
    if (!done) return dialogs::kept_on_failure(app, dialog, std::move(done));
    app.status(i18n::fill(
        app.ui_state.language, "Deleted the swatch \u201c{}\u201d: what used it takes \u201c{}\u201d", name, with));
    return done;
}

}  // namespace brivane::ui::panels::swatches
