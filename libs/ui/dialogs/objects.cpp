/*
 * Builds the parameters for five object dialogs, runs their commands and draws their bodies. The
 * `_args` functions only read fields and fill in defaults; the confirm functions pass the result
 * to `app.run` and hand the outcome to `kept_on_failure`. For text frames and tables the confirm
 * function checks the typed numbers first, because the `_args` functions set no practical upper
 * limit. Text Frame Options also starts from the selected frame and sends back only the fields
 * that were touched.
 */
#include "ui/dialogs/objects.h"

#include "ui/dialogs/command_form.h"

#include <limits>
#include <optional>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "geom/units.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"
#include "ui/kit/widgets.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace dialogs_objects {

// Stands for "no upper limit" where a whole number is read; the real limits are in the confirm
// functions and the field rules.
constexpr std::uint64_t MAX_WHOLE = std::numeric_limits<std::uint64_t>::max();

// Each key is a field name in the dialog. "url" and "text" share the key "content", so what was
// typed for one is still there after switching to the other. The arrays must have static storage,
// since the spans in TYPES point into them.
constexpr QrField URL_FIELDS[] = {{"content", "URL:"}};
constexpr QrField TEXT_FIELDS[] = {{"content", "Text:"}};
constexpr QrField SMS_FIELDS[] = {{"number", "Cell Number:"}, {"message", "Message:"}};
constexpr QrField EMAIL_FIELDS[] = {{"to", "Email Address:"}, {"subject", "Subject:"}, {"body", "Message:"}};
constexpr QrField VCARD_FIELDS[] = {
    {"name", "Name:"}, {"org", "Organization:"}, {"phone", "Phone:"}, {"email", "Email:"}, {"url", "URL:"}};

// The order is that of the drop-down, and the first entry is also what `qr_type` falls back to, so
// moving an entry can change both.
constexpr QrType TYPES[] = {
    {"url", "Web Hyperlink", URL_FIELDS},   {"text", "Plain Text", TEXT_FIELDS}, {"sms", "Text Message", SMS_FIELDS},
    {"email", "Email", EMAIL_FIELDS},       {"vcard", "Business Card", VCARD_FIELDS},
};

const Option JUSTIFICATIONS[] = {{"top", "Top"}, {"center", "Center"}, {"bottom", "Bottom"}, {"justify", "Justify"}};

// A coordinate of the frame: only a JSON number counts.
double coordinate(const Dialog& d, std::string_view key) {
    // An absent field or one holding text gives 0.0; the type is tested first because asking a
    // JSON text for a double would fail.
    const auto it = d.fields.find(key);
    return it != d.fields.end() && it->second.is_number() ? it->second.get<double>() : 0.0;
}

}  // namespace dialogs_objects

std::span<const QrType> qr_types() { return dialogs_objects::TYPES; }

const QrType& qr_type(std::string_view value) {
    for (const QrType& t : dialogs_objects::TYPES)
        if (t.value == value) return t;
    return dialogs_objects::TYPES[0];
}

QrPlace qr_place(const doc::Document& doc, std::uint64_t page) {
    // `left` is what remains of the page number after the spreads already passed. With spreads of
    // 1, 2 and 2 pages, page 4 leaves 3, then 1, which is the second page of spread 2. The
    // comparison comes before the subtraction, so the unsigned number cannot wrap.
    std::uint64_t left = page;
    for (std::size_t i = 0; i < doc.spreads.size(); ++i) {
        const auto& pages = doc.spreads[i]->pages;
        if (left < pages.size()) return {i, pages[left].x};
        left -= pages.size();
    }
    if (!doc.spreads.empty() && !doc.spreads[0]->pages.empty()) return {0, doc.spreads[0]->pages[0].x};
    // Reached when there is no spread or the first has no pages; the result is spread 0 with x =
    // 0.
    return {};
}

json::Value frame_size_args(const Dialog& d) {
    const auto it = d.fields.find("spread");
    const double x = dialogs_objects::coordinate(d, "x"), y = dialogs_objects::coordinate(d, "y");
    // A size that does not read becomes 72 points, one inch. The rectangle is sent as two corners,
    // not as a size: x = 36 with a width of 72 gives 36 and 108.
    const double w = d.m("width").value_or(72.0), h = d.m("height").value_or(72.0);
    json::Value args = {
        {"spread", it != d.fields.end() ? it->second : json::Value(0)},
        {"rect", json::Value::array({number_or_null(x), number_or_null(y), number_or_null(x + w), number_or_null(y + h)})},
    };
    // A choice left unset is the command's default, not a name it would refuse.
    for (const char* key : {"shape", "content"})
        if (const std::string chosen = d.s(key); !chosen.empty()) args[key] = chosen;
    return args;
}

json::Value polygon_settings_args(const Dialog& d) {
    // A number of sides that does not read becomes 6, and a star inset that does not read becomes
    // 0, a plain polygon.
    return {{"sides", whole(d.n("sides"), 6, 0, dialogs_objects::MAX_WHOLE)},
            {"starInset", d.n("starInset").value_or(0.0)}};
}

json::Value text_frame_options_args(const Dialog& d) {
    // Filled from the frame, only what the person changed goes back: a value shown rounded and
    // sent again would move the stored one.
    json::Value args = json::Value::object();
    // The defaults here apply only to a touched field that does not read: 1 column, a gutter of
    // 12, no inset. An untouched field is left out altogether, so the result can be an empty
    // object.
    if (d.touched("columns")) args["columns"] = whole(d.n("columns"), 1, 0, dialogs_objects::MAX_WHOLE);
    if (d.touched("gutter")) args["gutter"] = number_or_null(d.m("gutter").value_or(12.0));
    if (d.touched("inset")) args["inset"] = number_or_null(d.m("inset").value_or(0.0));
    // Unset, the frames keep theirs: an empty name is no placement.
    if (const std::string vj = d.s("verticalJustification"); d.touched("verticalJustification") && !vj.empty())
        args["verticalJustification"] = vj;
    return args;
}

json::Value insert_table_args(const Dialog& d) {
    using dialogs_objects::MAX_WHOLE;
    // The field "bodyRows" is sent as "rows" and "columns" as "cols"; the dialog's names and the
    // command's differ.
    return {{"rows", whole(d.n("bodyRows"), 1, 1, MAX_WHOLE)},
            {"cols", whole(d.n("columns"), 1, 1, MAX_WHOLE)},
            {"headerRows", whole(d.n("headerRows"), 0, 0, MAX_WHOLE)},
            {"footerRows", whole(d.n("footerRows"), 0, 0, MAX_WHOLE)}};
}

json::Value qr_code_args(const Dialog& d, const engine::DocState* state, std::optional<std::uint64_t> page) {
    json::Value args = documented_fields("object.qrCode", d);
    // With something selected no place is sent, and the command gets only the fields. Without a
    // selection, a page whose left edge is at 612 gives a square from 648 to 792 across and from
    // 36 to 180 down. If no page is known, the first one is used.
    if (state && state->selection.items.empty()) {
        const QrPlace at = qr_place(*state->doc, page.value_or(0));
        args["rect"] = json::Value::array({at.x + 36, 36.0, at.x + 180, 180.0});
        args["spread"] = at.spread;
    }
    return args;
}

Confirmed confirm_frame_size(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog, app.run("frame.create", frame_size_args(dialog)));
}

Confirmed confirm_polygon_settings(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog, app.run("tool.polygonSettings", polygon_settings_args(dialog)));
}

// The check covers the columns field even when it was not touched, and runs before the command, so
// a refused number changes nothing in the document.
Confirmed confirm_text_frame_options(BrivaneApp& app, const Dialog& dialog) {
    // As many columns as the Properties panel takes, whole.
    if (auto columns = typed_whole(dialog, "columns", "Number of columns", 1, 1, 40); !columns)
        return kept_on_failure(app, dialog, std::unexpected(columns.error()));
    return kept_on_failure(app, dialog, app.run("object.textFrameOptions", text_frame_options_args(dialog)));
}

Confirmed confirm_insert_table(BrivaneApp& app, const Dialog& dialog) {
    // The sizes a table can have: a size beyond them is refused, never cut down.
    struct Bound {
        const char* key;
        const char* label;
        std::uint64_t fallback, lo, hi;
    };
    // The label names the field in the error. The ranges repeat the `count_rule` limits in
    // `insert_table`, so change them together. Fields are checked in this order and the first bad
    // one ends the confirmation: 501 body rows is reported before any fault in the columns.
    constexpr Bound BOUNDS[] = {{"bodyRows", "Body Rows:", 1, 1, 500},
                                {"columns", "Columns:", 1, 1, 200},
                                {"headerRows", "Header Rows:", 0, 0, 100},
                                {"footerRows", "Footer Rows:", 0, 0, 100}};
    for (const Bound& b : BOUNDS)
        if (auto n = typed_whole(dialog, b.key, b.label, b.fallback, b.lo, b.hi); !n)
            return kept_on_failure(app, dialog, std::unexpected(n.error()));
    return kept_on_failure(app, dialog, app.run("table.insert", insert_table_args(dialog)));
}

Confirmed confirm_qr_code(BrivaneApp& app, const Dialog& dialog) {
    const engine::DocState* state = app.session.active_state();
    json::Value args = qr_code_args(dialog, state, canvas::current_page(app));
    // A parent shown for editing takes a new code, as a paste or Place does.
    if (const auto shown = canvas::spread_in_view(app);
        state && state->doc && args.contains("spread") && shown && shown->kind == doc::SpreadRef::Kind::Parent)
        if (const doc::Spread* spread = state->doc->spread(*shown); spread && !spread->pages.empty()) {
            // Replaces the place that `qr_code_args` worked out from a document page by the same
            // 144-point square on the parent's first page. This happens only when "spread" is
            // among the parameters.
            const double x = spread->pages.front().x;
            args["rect"] = json::Value::array({x + 36, 36.0, x + 180, 180.0});
            // The spread is replaced along with the rectangle, since the coordinates are measured
            // within that spread.
            args["spread"] = actions::spread_value(*shown);
        }
    return kept_on_failure(app, dialog, app.run("object.qrCode", args));
}

Dialog text_frame_options_dialog(const BrivaneApp& app) {
    // Stays empty when no text frame is found, which leaves the dialog with its own defaults.
    json::Value initial = json::Value::object();
    const engine::DocState* state = app.session.active_state();
    if (state && state->doc) {
        const doc::Document& d = *state->doc;
        const geom::Unit unit = d.settings->horizontalUnits;
        // The selected frames, or the one that holds the caret: its values, in the document's units.
        for (const doc::ItemId id : engine::cmd::selected_or_caret_frame(*state)) {
            const doc::Item* item = d.item(id);
            const doc::TextFrame* tf = item ? item->content.text() : nullptr;
            // Items without text content are passed over, so a picture selected ahead of a text
            // frame does not stop the search.
            if (!tf) continue;
            const doc::TextFrameOptions& o = tf->options;
            // A stored count of 0 is shown as 1, the least the dialog accepts at OK. Only the
            // first of the inset values is shown, as the dialog has a single inset field.
            initial = {{"columns", std::max<std::uint32_t>(o.columns, 1)},
                       {"gutter", length_text(unit, o.gutter)},
                       {"inset", length_text(unit, o.inset[0])},
                       {"verticalJustification", json::name_at(json_names(doc::VerticalJustification{}),
                                                               static_cast<std::size_t>(o.verticalJustification))}};
            // The first text frame supplies the values; later ones in the selection are not looked
            // at.
            break;
        }
    }
    return Dialog::prefilled("textFrameOptions", initial);
}

void open_text_frame_options(BrivaneApp& app) { app.ui_state.open_dialog = text_frame_options_dialog(app); }

// ---- bodies

void frame_size(BrivaneApp&, Dialog& dialog) {
    // When the grid is not begun, nothing more is drawn and `end_grid` must not be called.
    if (!begin_grid("frame_size", 2)) return;
    number_cells(dialog, "Width", "width", 90, true);
    number_cells(dialog, "Height", "height", 90, true);
    end_grid();
    status_line(dialog);
}

void polygon_settings(BrivaneApp&, Dialog& dialog) {
    if (!begin_grid("poly", 2)) return;
    number_cells(dialog, "Number of Sides:", "sides", 60, count_rule(3, 100));
    cell();
    label("Star Inset:");
    cell();
    // The inset is a percentage, held between 0 and 100 by the field's rule; the sign is drawn
    // after it in the same cell.
    number_field(dialog, "Star Inset:", "starInset", 60, {.least = 0.0, .most = 100.0});
    ImGui::SameLine();
    label("%");
    end_grid();
    status_line(dialog);
}

void text_frame_options(BrivaneApp&, Dialog& dialog) {
    if (!begin_grid("tfo", 2)) return;
    number_cells(dialog, "Number of columns", "columns", 80, count_rule(1, 40));
    number_cells(dialog, "Gutter", "gutter", 80, true);
    number_cells(dialog, "Inset spacing", "inset", 80, true);
    cell();
    label("Vertical justification");
    cell();
    const std::string id = "vj";
    // Gives the combo an id scope of its own in ImGui; each `PushID` needs its `PopID`.
    ImGui::PushID(id.c_str());
    translated_combo(dialog, "verticalJustification", dialogs_objects::JUSTIFICATIONS);
    ImGui::PopID();
    end_grid();
    status_line(dialog);
}

void insert_table(BrivaneApp&, Dialog& dialog) {
    heading("Table Dimensions", 12);
    // Four columns hold two pairs of label and field, so Body Rows and Columns share the first
    // row, and the header and footer counts the second.
    if (!begin_grid("ins_table", 4)) return;
    // The sizes a table can have: a size beyond them is refused, never cut down.
    number_cells(dialog, "Body Rows", "bodyRows", 60, count_rule(1, 500));
    number_cells(dialog, "Columns", "columns", 60, count_rule(1, 200));
    number_cells(dialog, "Header Rows", "headerRows", 60, count_rule(0, 100));
    number_cells(dialog, "Footer Rows", "footerRows", 60, count_rule(0, 100));
    end_grid();
    status_line(dialog);
}

void qr_code(BrivaneApp&, Dialog& dialog) {
    // Taken before the drop-down is drawn, so a newly chosen type shows its fields on the next
    // pass. The reference points into the static table and stays valid when "type" is overwritten
    // below.
    const QrType& current = qr_type(dialog.s("type"));
    label("Type:");
    ImGui::SameLine();
    // An unknown type reads as the web address, in the drop-down and in the rows; no entry is
    // selected for it.
    const std::string type = dialog.s("type");
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (const QrType& t : qr_types()) {
        // Set before the label is added, so the size of the list is the position this type will
        // have. The labels follow the order of `qr_types()`, which lets the chosen position be
        // used as an index into it below.
        if (t.value == type) selected = labels.size();
        labels.push_back(kit::shown_text(t.label));
        kit::text_context().atlas().add_text(labels.back());
    }
    const std::string type_id = "qr_type";
    ImGui::PushID(type_id.c_str());
    const auto chosen = widgets::dropdown_list(kit::shown_text(current.label), labels, selected, 160);
    ImGui::PopID();
    if (chosen && *chosen < qr_types().size())
        dialog.fields.insert_or_assign("type", std::string(qr_types()[*chosen].value));
    if (!begin_grid("qr_fields", 2)) return;
    // Only the rows of the current type are drawn; switching types removes no field from the
    // dialog. The color row follows for every type.
    for (const QrField& f : current.fields) field_cells(dialog, f.label, f.key, 260);
    field_cells(dialog, "Color:", "color", 160);
    end_grid();
    status_line(dialog);
}

}  // namespace brivane::ui::dialogs
