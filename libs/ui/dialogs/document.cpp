/*
 * Fills, draws and sends two dialogs: one for a new document, one for the setup of the open one.
 * The bodies run on each frame and keep what is typed as text in the dialog's fields; on OK the
 * confirm functions turn those fields into parameters, with lengths in points, and run a command.
 * The setup dialog is first filled from the answer its own command gives to empty parameters, and
 * the texts it opened with later decide which lengths are sent back. Both bodies offer the same
 * table of page presets, found by name in one and by page size in the other.
 */
#include "ui/dialogs/document.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/language.h"
#include "doc/new_document.h"
#include "engine/cmd/lengths.h"
#include "engine/session.h"
#include "geom/units.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/widgets.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace dialogs_document {

// As an upper bound for `whole` it leaves only the lower bound to matter.
constexpr std::uint64_t MAX_WHOLE = std::numeric_limits<std::uint64_t>::max();
// The most pages a document has: more typed is set to this, and the person told.
constexpr std::uint64_t MAX_PAGES = 9999;

// A number of the engine's answer, 0 when it is not one.
double number_in(const json::Value& v) { return v.is_number() ? v.get<double>() : 0.0; }

// A page side as the engine takes one: refused beyond its bounds, in the field's unit, and never
// left empty.
const NumberRule PAGE_SIDE{.length = true,
                           .least = engine::cmd::PAGE_SIDE_LEAST,
                           .most = engine::cmd::PAGE_SIDE_LIMIT,
                           .required = true};
// A length the dialog sends whatever it holds: never left empty for a default to stand in.
const NumberRule HELD_LENGTH{.length = true, .least = 0.0, .required = true};

// Gives a reference into `object`, or to one shared null when the key is absent or `object` is not
// an object, so callers need no check of their own. The result lives only as long as `object`: do
// not pass a temporary.
const json::Value& member(const json::Value& object, const char* key) {
    static const json::Value null;
    if (!object.is_object()) return null;
    auto it = object.find(key);
    return it == object.end() ? null : *it;
}

// A drop-down showing option `shown` whatever the field holds, the entry whose value is the
// field's text selected; choosing one stores its value.
void fixed_combo(Dialog& dialog, std::string_view key, std::span<const Option> options, std::size_t shown,
                 float width) {
    // The field's text is compared with the options' values, not their labels. What is shown and
    // what is marked can differ: an intent "" is shown as Print, option 0, with no entry marked.
    // `shown` must be an index into `options`, or `labels.at` throws.
    const std::string current = dialog.s(key);
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(kit::shown_text(options[i].label));
        if (!selected && options[i].value == current) selected = i;
    }
    // The key is the ID scope, which keeps two drop-downs of one dialog apart. Both ends are
    // passed because a string_view need not end in a null character.
    ImGui::PushID(key.data(), key.data() + key.size());
    const auto chosen = widgets::dropdown_list(labels.at(shown), labels, selected, width);
    ImGui::PopID();
    if (chosen && *chosen < options.size()) dialog.fields.insert_or_assign(std::string(key), options[*chosen].value);
}

// The drop-down of the page-size presets, their names shown as they are, `selected` marked;
// the preset chosen this frame.
const doc::PagePreset* preset_list(const char* id, const std::string& shown, const doc::PagePreset* selected,
                                   float width) {
    const std::span<const doc::PagePreset> presets = doc::page_presets();
    std::vector<std::string> names;
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        names.emplace_back(presets[i].name);
        // Compared by address, so `selected` must point into the preset table itself; a copy of a
        // preset would never be marked.
        if (&presets[i] == selected) index = i;
    }
    ImGui::PushID(id);
    const std::optional<std::size_t> chosen = widgets::dropdown_list(shown, names, index, width);
    ImGui::PopID();
    return chosen && *chosen < presets.size() ? &presets[*chosen] : nullptr;
}

}  // namespace dialogs_document

// Finds the first preset in table order whose two sides each lie within half a point of those
// given, since a size read back from a field's rounded text is seldom exact. Against a side of
// 612, 612.4 matches and 612.6 does not. The sides are not exchanged: 792 by 612 does not match a
// preset of 612 by 792.
const doc::PagePreset* preset_at(double width, double height) {
    for (const doc::PagePreset& p : doc::page_presets())
        if (std::fabs(p.width - width) <= 0.5 && std::fabs(p.height - height) <= 0.5) return &p;
    return nullptr;
}

std::string preset_length(const doc::PagePreset& preset, double points) { return length_text(preset.units, points); }

// Builds the parameters of "file.new". Lengths go out in points whatever unit their fields show: a
// gutter of "1p0" is sent as 12. A width or height that does not read is sent as null, while the
// other lengths have a default: 36 for each margin, 12 for the gutter, 0 for the bleed.
json::Value new_document_args(const Dialog& d, std::string_view untitled) {
    using dialogs_document::MAX_PAGES;
    using dialogs_document::MAX_WHOLE;
    json::Value margins = json::Value::object();
    for (auto [key, field] : {std::pair{"top", "marginTop"}, std::pair{"bottom", "marginBottom"},
                              std::pair{"inside", "marginInside"}, std::pair{"outside", "marginOutside"}})
        margins[key] = number_or_null(d.m(field).value_or(36.0));
    // The page count goes through the `whole` that knows the field, so 20000 becomes 9999 and the
    // person is told. The column count goes through the one that takes only a number, which cuts
    // silently: 2.9 is sent as 2.
    return {
        {"width", number_or_null(d.m("width"))},
        {"height", number_or_null(d.m("height"))},
        {"pages", whole(d, "pages", 1, 1, MAX_PAGES)},
        {"facingPages", d.b("facingPages")},
        {"columns", whole(d.n("columns"), 1, 0, MAX_WHOLE)},
        {"gutter", number_or_null(d.m("gutter").value_or(12.0))},
        {"margins", std::move(margins)},
        {"bleed", number_or_null(d.m("bleed").value_or(0.0))},
        {"primaryTextFrame", d.b("primaryTextFrame")},
        {"units", "millimeters"},
        {"untitledName", std::string(untitled)},
    };
}

// Intent, pages, start page, binding and the two switches are sent whether changed or not. A width
// still reading as it did on opening is left out of the parameters altogether. In a dialog that
// was not prefilled every field counts as touched, so all lengths are sent.
json::Value document_setup_args(const Dialog& d) {
    using dialogs_document::MAX_PAGES;
    using dialogs_document::MAX_WHOLE;
    json::Value args = {
        {"intent", d.s("intent")},
        {"pages", whole(d, "pages", 1, 1, MAX_PAGES)},
        {"startPage", whole(d.n("startPage"), 1, 1, MAX_WHOLE)},
        {"facingPages", d.b("facingPages")},
        {"binding", d.s("binding")},
        {"adjustLayout", d.b("adjustLayout")},
    };
    // Lengths shown rounded go back only where the user changed them.
    for (const char* key : {"width", "height"})
        if (d.touched(key)) args[key] = number_or_null(d.m(key));
    // The sides of a group travel together: a change to "bleedTop" alone sends all four bleed
    // values as one array, and no slug.
    for (const char* group : {"bleed", "slug"}) {
        const std::string g(group);
        if (d.touched(g + "Top") || d.touched(g + "Bottom") || d.touched(g + "Inside") || d.touched(g + "Outside"))
            args[group] = d.side_values(group);
    }
    return args;
}

// Checks the margins against the page before anything is run: a refusal goes to `kept_on_failure`
// and "file.new" is not called. The check needs both page sides as numbers; when one is null it is
// skipped and the command gets the parameters as they are.
Confirmed confirm_new_document(BrivaneApp& app, const Dialog& dialog) {
    json::Value args = new_document_args(dialog, i18n::tr(app.ui_state.language, "Untitled"));
    // The first layer is named in the interface's language, as the document's title is.
    args["layerName"] = i18n::fill(app.ui_state.language, "Layer {}", 1);
    // Its text is in the interface's language, and so are the texts the program writes into it.
    if (!app.ui_state.language.empty()) args["language"] = std::string(doc::FRENCH_FRANCE);
    const auto points = [](const json::Value& v) { return v.is_number() ? v.get<double>() : 0.0; };
    // A reference into `args`, taken once all its keys are in place.
    const json::Value& m = args["margins"];
    if (args["width"].is_number() && args["height"].is_number())
        if (auto why = widgets::guard::margins_refusal(points(args["width"]), points(args["height"]), points(m["top"]),
                                                       points(m["bottom"]), points(m["inside"]), points(m["outside"])))
            return kept_on_failure(app, dialog, std::unexpected(*why));
    return app.run("file.new", args);
}

Confirmed confirm_document_setup(BrivaneApp& app, const Dialog& dialog) {
    return app.run("layout.documentSetup", document_setup_args(dialog));
}

// Does nothing without an active document, or when the command refuses; a dialog already open then
// stays.
void open_document_setup(BrivaneApp& app) {
    app.note("dialogs::open_document_setup");
    const engine::DocState* state = app.session.active_state();
    if (!state) return;
    auto answer = app.session.execute("layout.documentSetup", json::Value::object());
    if (!answer) return;
    const json::Value& setup = *answer;
    using dialogs_document::member;
    json::Value fields = json::Value::object();
    for (const char* key : {"intent", "pages", "startPage", "facingPages", "binding"}) fields[key] = member(setup, key);
    const geom::Unit unit = state->doc->settings->horizontalUnits;
    // Turns stored points into text in the document's horizontal unit, which serves heights as
    // well as widths: 36 points read "12.7 mm" in millimetres. A value that is not a number is
    // shown as 0.
    const auto length = [&](const json::Value& v) { return length_text(unit, dialogs_document::number_in(v)); };
    fields["width"] = length(member(setup, "width"));
    fields["height"] = length(member(setup, "height"));
    for (const char* group : {"bleed", "slug"}) {
        const json::Value& sides = member(setup, group);
        // The order is that of the answer's array, and the one in which `side_values` sends the
        // sides back; changing it here alone would exchange them.
        const char* names[] = {"Top", "Bottom", "Inside", "Outside"};
        for (std::size_t i = 0; i < 4; ++i) {
            // The conditional yields a value of its own, which the reference keeps alive for this
            // pass. A side the array lacks becomes null, and so 0.
            const json::Value& v = sides.is_array() && i < sides.size() ? sides[i] : json::Value();
            fields[std::string(group) + names[i]] = length(v);
        }
    }
    // `prefilled` rather than `new_`, because `touched` needs the opening texts to tell which
    // lengths the user changed.
    app.ui_state.open_dialog = Dialog::prefilled("documentSetup", fields);
}

// ---- bodies

void new_document(BrivaneApp&, Dialog& dialog) {
    ImGui::BeginGroup();
    label("Preset");
    ImGui::SameLine();
    const std::string current = dialog.s("preset");
    // The name must match exactly. With any other text the drop-down still shows that text, but
    // marks no entry.
    const auto named = std::ranges::find(doc::page_presets(), std::string_view(current), &doc::PagePreset::name);
    const doc::PagePreset* chosen =
        dialogs_document::preset_list("preset", current, named != doc::page_presets().end() ? &*named : nullptr, 180);
    ImGui::EndGroup();
    // Stored before the grid is drawn, so the fields below show the preset's values in the same
    // frame.
    if (chosen) {
        const doc::PagePreset& p = *chosen;
        dialog.fields["preset"] = std::string(p.name);
        dialog.fields["width"] = preset_length(p, p.width);
        dialog.fields["height"] = preset_length(p, p.height);
        dialog.fields["facingPages"] = p.intent == doc::Intent::Print;
        // The preset's lengths are shown in its unit: a bare number typed there is read in it.
        dialog.note_unit("width");
        dialog.note_unit("height");
    }
    // `end_grid` is reached only when the grid was begun.
    if (!begin_grid("nd", 4)) return;
    number_cells(dialog, "Width", "width", 80, dialogs_document::PAGE_SIDE);
    number_cells(dialog, "Height", "height", 80, dialogs_document::PAGE_SIDE);
    number_cells(dialog, "Pages", "pages", 80, count_rule(1, dialogs_document::MAX_PAGES));
    // Rows have four cells, a label and a field twice over. The first of these two stays empty in
    // the label column and the second holds the check box; dropping one would shift every cell
    // after it.
    cell();
    cell();
    check(dialog, "facingPages", "Facing Pages");
    number_cells(dialog, "Columns", "columns", 80, count_rule(1, engine::cmd::MAX_PAGE_COLUMNS));
    using dialogs_document::HELD_LENGTH;
    number_cells(dialog, "Gutter", "gutter", 80, HELD_LENGTH);
    number_cells(dialog, "Top", "marginTop", 80, HELD_LENGTH);
    number_cells(dialog, "Bottom", "marginBottom", 80, HELD_LENGTH);
    number_cells(dialog, "Inside", "marginInside", 80, HELD_LENGTH);
    number_cells(dialog, "Outside", "marginOutside", 80, HELD_LENGTH);
    number_cells(dialog, "Bleed", "bleed", 80, HELD_LENGTH);
    cell();
    cell();
    check(dialog, "primaryTextFrame", "Primary Text Frame");
    end_grid();
}

void document_setup(BrivaneApp&, Dialog& dialog) {
    if (begin_grid("ds", 4)) {
        static const Option INTENTS[] = {{"print", "Print"}, {"web", "Web"}, {"mobile", "Mobile"}};
        const std::string intent = dialog.s("intent");
        cell();
        label("Intent:");
        cell();
        // Any intent but web and mobile shows as print.
        dialogs_document::fixed_combo(dialog, "intent", INTENTS, intent == "web" ? 1 : intent == "mobile" ? 2 : 0, 110);
        // Two empty cells complete the row of four, as in the rows below, so that the next label
        // starts a new row.
        cell();
        cell();
        number_cells(dialog, "Number of Pages:", "pages", 60, count_rule(1, dialogs_document::MAX_PAGES));
        cell();
        check(dialog, "facingPages", "Facing Pages");
        cell();
        number_cells(dialog, "Start Page #:", "startPage", 60, false);
        cell();
        cell();
        cell();
        label("Binding:");
        cell();
        static const Option BINDINGS[] = {{"leftToRight", "Left to Right"}, {"rightToLeft", "Right to Left"}};
        dialogs_document::fixed_combo(dialog, "binding", BINDINGS, dialog.s("binding") == "rightToLeft" ? 1 : 0, 110);
        cell();
        cell();
        end_grid();
    }
    ImGui::Dummy(ImVec2(0, 8));
    heading("Page Size", 12);
    const double w = dialog.m("width").value_or(612.0), h = dialog.m("height").value_or(792.0);
    const doc::PagePreset* current = preset_at(w, h);
    if (begin_grid("ds_size", 4)) {
        cell();
        label("Size:");
        cell();
        const std::string shown = current ? std::string(current->name) : kit::shown_text("Custom");
        if (const doc::PagePreset* chosen = dialogs_document::preset_list("ds_preset", shown, current, 140)) {
            const doc::PagePreset& p = *chosen;
            dialog.fields["width"] = preset_length(p, p.width);
            dialog.fields["height"] = preset_length(p, p.height);
            dialog.note_unit("width");
            dialog.note_unit("height");
        }
        cell();
        label("Orientation:");
        cell();
        // A square page counts as portrait.
        const bool portrait = h >= w;
        // `selectable` comes first in the condition because it also draws the button: with the
        // operands exchanged, the button of the current orientation would not be drawn. The same
        // holds for Landscape.
        const bool to_portrait = selectable("Portrait", portrait) && !portrait;
        ImGui::SameLine();
        const bool to_landscape = selectable("Landscape", !portrait) && portrait;
        // The two texts change places as they were typed.
        if (to_landscape || to_portrait) {
            // Both entries are taken out before either goes back, since `insert` does nothing when
            // the key is already present. "210 mm" by "297 mm" becomes "297 mm" by "210 mm"
            // without converting or rounding either text.
            auto wi = dialog.fields.extract("width"), hi = dialog.fields.extract("height");
            if (wi) {
                wi.key() = "height";
                dialog.fields.insert(std::move(wi));
            }
            if (hi) {
                hi.key() = "width";
                dialog.fields.insert(std::move(hi));
            }
        }
        // Drawn after the preset and orientation controls, so a change made there shows at once.
        number_cells(dialog, "Width:", "width", 80, dialogs_document::PAGE_SIDE);
        number_cells(dialog, "Height:", "height", 80, dialogs_document::PAGE_SIDE);
        end_grid();
    }
    ImGui::Dummy(ImVec2(0, 8));
    heading("Bleed and Slug", 12);
    // Five columns: the row's name and its four sides. The first heading cell stays empty above
    // the names.
    if (begin_grid("ds_bleed", 5)) {
        cell();
        for (const char* side : {"Top", "Bottom", "Inside", "Outside"}) {
            cell();
            label(side);
        }
        for (auto [row, prefix] : {std::pair{"Bleed:", "bleed"}, std::pair{"Slug:", "slug"}}) {
            cell();
            label(row);
            // These words are part of the field names as well: "bleed" and "Top" give "bleedTop",
            // the key that `open_document_setup` fills and `side_values` reads. They must stay as
            // they are in all three places.
            for (const char* side : {"Top", "Bottom", "Inside", "Outside"}) {
                cell();
                // Never negative; a refusal names the row.
                number_field(dialog, row, std::string(prefix) + side, 60, length_rule());
            }
        }
        end_grid();
    }
    check(dialog, "adjustLayout", "Adjust Layout (objects follow the new page size)");
}

}  // namespace brivane::ui::dialogs
