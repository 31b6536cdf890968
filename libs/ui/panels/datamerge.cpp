/*
 * Draws the data merge controls and sends what the user does with them to the engine as "data."
 * commands. Each frame `show` queries the fields, lists them with a button that inserts or binds
 * each one, then draws the preview navigator and the merge options. Most controls run their
 * command as soon as they are used, in the middle of drawing, which is why the state is fetched
 * again after commands and the options are drawn from a copy. Answers go through the `say_`
 * functions to the status text. `preview` also leaves its warnings in `findings()`, where
 * `preview_findings` picks them up on later frames.
 */
#include "ui/panels/datamerge.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/datamerge.h"
#include "doc/document.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "ui/actions/export.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/action_buttons.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/label.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/theme_fonts.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::datamerge {

namespace datamerge_parts {

// What to do while the document has no source, and after a cancelled pick.
constexpr std::string_view NO_SOURCE_HINT =
    "Choose a data source: Select Data Source\u2026 in the Data Merge panel, then a CSV, TSV, text or Excel file.";
// The highest record limit that the field accepts and `limit_args` sends.
constexpr double MAX_LIMIT = 100000;

// A label before the control that follows on its row.
void leading(std::string_view english) {
    detail::text_label(english, 11, theme::current().text);
    ImGui::SameLine();
}

// Builds the number fields of this panel with a step of 1. The bounds given here hold for the
// widget; callers that need a whole record number still saturate and clamp the result themselves.
widgets::NumField merge_field(std::string id, std::optional<double> value, widgets::NumKind kind, double min,
                              double max, float width = 64) {
    widgets::NumField f;
    f.id = std::move(id);
    f.value = value;
    f.kind = std::move(kind);
    f.step = 1;
    f.min = min;
    f.max = max;
    f.width = width;
    return f;
}

// JSON has no way to write NaN or infinity, so such a value is sent as null.
json::Value finite_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

// Sends one option per command, so the arguments name nothing but the option that was changed.
void set_option(BrivaneApp& app, std::string_view key, json::Value value) {
    json::Value args = json::Value::object();
    args[std::string(key)] = std::move(value);
    (void)app.run("data.options", std::move(args));
}

// The 16-point glyph of a field's kind, in `colour`, with its top-left corner at `at`.
void paint_kind(kit::Painter& p, kit::Vec2 at, std::string_view kind, kit::Rgba colour) {
    const kit::Rect box{at.x, at.y, at.x + 16, at.y + 16};
    const kit::Vec2 c = box.centre();
    if (kind == "qr") {
        // Five squares of 3 points, one near each corner and one in the middle, suggest a QR code
        // inside the 16-point box.
        for (const kit::Vec2 o : {kit::Vec2{2, 2}, kit::Vec2{10, 2}, kit::Vec2{2, 10}, kit::Vec2{10, 10}, kit::Vec2{6, 6}})
            p.rect_fill({at.x + o.x, at.y + o.y, at.x + o.x + 3, at.y + o.y + 3}, colour);
        return;
    }
    if (kind == "image") {
        p.rect_stroke({box.x0 + 1.5f, box.y0 + 1.5f, box.x1 - 1.5f, box.y1 - 1.5f}, 1, colour, 1);
        p.circle({c.x - 3, c.y - 2}, 1.5f, colour, false, 1);
        const kit::Vec2 hill[] = {{box.x0 + 2, box.y1 - 3}, {c.x - 1, c.y + 2}, {box.x1 - 2, box.y1 - 5}};
        p.polyline(hill, false, 1, colour);
        return;
    }
    // Every other kind, an unknown one included, is drawn as a centred "T".
    kit::TextFormat format;
    format.font = theme::semibold(13);
    format.colour = colour;
    const kit::GalleyRef g = kit::text_context().layout(kit::TextJob::single("T", format));
    if (!g) return;
    const kit::Vec2 s = g->size();
    kit::text_context().paint(p, {c.x - s.x / 2, c.y - s.y / 2}, *g);
}

// The glyph's area is laid out first and painted into afterwards, so the labels that follow on the
// same line start to its right. The button's label and arguments come from `field_button` as a
// pair, so what the button says and what it sends cannot drift apart.
void field_row(BrivaneApp& app, const Field& field, bool frame_selected, const theme::Tokens& t) {
    const kit::Response glyph = widgets::area("##kind", 16, 16, false);
    {
        kit::DrawListPainter p;
        paint_kind(p, {glyph.rect.x0, glyph.rect.y0}, field.pictures ? "image" : field.kind, t.icon);
    }
    ImGui::SameLine();
    detail::text_label(field.name, 12, t.text, false);
    ImGui::SameLine();
    detail::text_label(fmt::format("{}", field.uses), 11, t.text_dim, false);
    ImGui::SameLine();
    const FieldButton button = field_button(field, frame_selected);
    if (!right_buttons({button.label})) return;
    (void)app.run("data.placeholder.add", button.args);
}

// Takes the answer of a command that has already run, so the active state fetched here is the one
// with the newly read source. A failed answer is passed over without touching the status text.
void say_read(BrivaneApp& app, const std::expected<json::Value, std::string>& answer) {
    const engine::DocState* state = app.session.active_state();
    // The check for an empty source list protects the `front()` below.
    if (!answer || !state || !state->doc || state->doc->dataMerge->sources.empty()) return;
    const std::string_view lang = app.ui_state.language;
    // A count missing from the answer is taken as 0. With 1 the message uses "1 record", with 12
    // "12 records".
    const std::uint64_t records = actions::page_index(*answer, "records").value_or(0);
    actions::say_with_warnings(app,
                      i18n::fill(lang, "Data source {}: {}", state->doc->dataMerge->sources.front().name,
                                 actions::counted(lang, records, "1 record", "{} records")),
                      *answer);
}

// Reports the merge from its answer alone and reads no document state, so it does not matter which
// document is active afterwards.
void say_merged(BrivaneApp& app, const std::expected<json::Value, std::string>& answer) {
    if (!answer) return;
    const std::string_view lang = app.ui_state.language;
    const std::uint64_t records = actions::page_index(*answer, "records").value_or(0);
    actions::say_with_warnings(
        app,
        i18n::fill(lang, "Merged {} into a new document", actions::counted(lang, records, "1 record", "{} records")),
        *answer);
}

// The work happens in the callback, which receives the chosen paths. Just the first path is used.
void pick_source(BrivaneApp& app) {
    (void)app.pick({PickMode::Open, "dataMerge", ""}, [](BrivaneApp& app, Picked paths) -> std::expected<json::Value, std::string> {
        // A cancelled pick is not an error: the hint becomes the status text, and the null value
        // returned counts as success.
        if (paths.empty()) {
            app.status(std::string(i18n::tr(app.ui_state.language, NO_SOURCE_HINT)));
            return json::Value();
        }
        // A file the engine cannot read is refused there: its message is the status text and
        // the document keeps the source it had.
        auto answer = app.run("data.source.select", {{"path", paths.front()}});
        // `say_read` stays silent on a failed answer, so the engine's refusal is not overwritten.
        say_read(app, answer);
        return answer;
    });
}

// What the last preview found wrong with its record, shown in the panel while that record is
// previewed: the document's number, the record, and the warnings as the interface words them.
struct PreviewFindings {
    std::uint64_t doc = 0;
    std::uint32_t record = 0;
    std::vector<std::string> lines;
};
// One list serves the whole program. Previewing in another document replaces it, and the document
// number stored with it keeps the list from showing under the wrong document.
PreviewFindings& findings() {
    static PreviewFindings kept;
    return kept;
}

// Previews `record`: the status says which record it is and what of it prints wrong (an overset
// field, characters its face lacks, a missing image), and the panel keeps the list.
void preview(BrivaneApp& app, std::uint32_t record) {
    const auto answer = app.run("data.preview", {{"record", record}});
    // Fetched after the command, so the document number stored below belongs to the state as the
    // preview left it.
    const engine::DocState* state = app.session.active_state();
    if (!answer || !state) return;
    // The engine's answer decides which record is shown; the record asked for stands in when the
    // answer names none.
    const std::uint32_t shown = static_cast<std::uint32_t>(actions::page_index(*answer, "record").value_or(record));
    PreviewFindings& kept = findings();
    // Replaced only once a preview has succeeded, starting from an empty list, so warnings from an
    // earlier record never mix with the new ones.
    kept = {state->uid, shown, {}};
    const json::Value* reasons = answer->contains("warningReasons") ? &(*answer)["warningReasons"] : nullptr;
    if (reasons && reasons->is_array())
        for (const json::Value& r : *reasons)
            if (auto said = engine::said_of(r)) kept.lines.push_back(app.shown(*said));
    actions::say_with_warnings(app, i18n::fill(app.ui_state.language, "Previewing record {}", shown), *answer);
}

// The findings of the record in preview, one wrapped line each.
void preview_findings(const engine::DocState& state, const theme::Tokens& t) {
    const PreviewFindings& kept = findings();
    // The list is drawn only while the same document previews the same record. After stopping, or
    // moving on to another record by some other road, the old lines stay stored but are not shown.
    if (!state.preview_record || kept.doc != state.uid || kept.record != *state.preview_record) return;
    for (const std::string& line : kept.lines)
        rtl::wrapped_text_item(line, line, {std::string(kit::PROPORTIONAL), 11}, t.text_strong,
                               std::max(1.0f, ImGui::GetContentRegionAvail().x));
}

// A push button as the next item of a flowing row; true when clicked.
bool button_in(interactive::Flow& row, std::string_view english, bool enabled = true) {
    row.next(interactive::small_button_width(english));
    return interactive::push_button(english, enabled);
}

// Draws the record buttons and the number field, and collects the request in `asked` so that at
// most one preview runs, after the whole row is drawn. `count` must be at least 1, which
// `record_count` guarantees, or the clamps below would have their bounds reversed.
void navigator(BrivaneApp& app, std::optional<std::uint32_t> preview, std::uint32_t count) {
    const bool on = preview.has_value();
    // The record in preview can lie past the end when the source has become shorter: with record 9
    // of 5 the row works from 5. With preview off it shows 1 and the controls are disabled.
    const std::uint32_t shown = on ? std::clamp<std::uint32_t>(*preview, 1, count) : 1;
    std::optional<std::uint32_t> asked;
    interactive::Flow row;
    if (button_in(row, "First", on)) asked = step_record(Step::First, shown, count);
    if (button_in(row, "Previous", on)) asked = step_record(Step::Previous, shown, count);
    row.next(56);
    widgets::NumField f = merge_field("dm_record", shown, widgets::NumKind::Plain("", 0), 1, count, 56);
    f.enabled = on;
    // The typed number is brought into the record type first and then into 1 to `count`, so 12
    // typed with 5 records asks for 5.
    if (const auto typed = widgets::NumField::show(f); typed && on)
        asked = std::clamp<std::uint32_t>(widgets::saturate<std::uint32_t>(*typed), 1, count);
    row.next(detail::text_size("Record", 11).x);
    detail::text_label("Record", 11, theme::current().text);
    if (button_in(row, "Next", on)) asked = step_record(Step::Next, shown, count);
    if (button_in(row, "Last", on)) asked = step_record(Step::Last, shown, count);
    // Asking for the record already in preview does nothing, such as First on record 1. The name
    // is qualified because the parameter `preview` hides the function.
    if (asked && asked != preview) datamerge_parts::preview(app, *asked);
}

// `o` must not be a reference into the document, since a command sent by one control may replace
// the document while the later controls are still to be drawn. Controls that depend on a choice,
// such as the record number for "one", follow the stored value and so appear on a frame after the
// choice is made.
void options(BrivaneApp& app, const doc::MergeOptions& o, std::uint32_t count, const theme::Tokens& t) {
    const std::string_view language = app.ui_state.language;
    detail::text_label("Merge options", 12, t.text_strong);
    if (auto v = choice("dm_records", o.records, RECORDS, language)) set_option(app, "records", *v);
    if (o.records == "one") {
        leading("Record");
        // A stored 0 is shown as 1, because records count from 1.
        const double one = std::max<std::uint32_t>(o.one, 1);
        if (auto v = widgets::NumField::show(merge_field("dm_one", one, widgets::NumKind::Plain("", 0), 1, count)))
            set_option(app, "one", std::clamp<std::uint32_t>(widgets::saturate<std::uint32_t>(*v), 1, count));
    } else if (o.records == "range") {
        std::string range = o.range;
        if (kit::TextField::singleline("dm_range").width(std::min(200.0f, ImGui::GetContentRegionAvail().x)).show(range).changed)
            set_option(app, "range", range);
    }
    detail::text_label("Records per page", 11, t.text);
    if (auto v = choice("dm_per_page", o.perPage, PER_PAGE, language)) set_option(app, "perPage", *v);
    if (o.perPage == "multiple") {
        if (auto v = choice("dm_arrange", o.arrange, ARRANGE, language)) set_option(app, "arrange", *v);
        const widgets::NumKind length = widgets::NumKind::Measure(geom::Unit::points);
        // Insets and spacings may be negative and have no practical bound, so the widget is given
        // the whole range of double.
        constexpr double big = std::numeric_limits<double>::max();
        const char* sides[] = {"Top", "Right", "Bottom", "Left"};
        // The engine gets the four insets as one list, so an edit to one side is put into a copy
        // that carries the other three along. The order is top, right, bottom, left.
        std::array<double, 4> insets = o.insets;
        bool changed = false;
        std::optional<double> column_spacing, row_spacing;
        if (ImGui::BeginTable("dm_spacing", 2, ImGuiTableFlags_SizingFixedFit)) {
            // Draws one table row, label then field, and returns the new value if the field was
            // edited.
            const auto cell = [&](std::string_view label, std::string id, double value) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                detail::text_label(label, 11, t.text);
                ImGui::TableNextColumn();
                return widgets::NumField::show(merge_field(std::move(id), value, length, -big, big));
            };
            for (std::size_t i = 0; i < 4; ++i)
                if (auto v = cell(sides[i], fmt::format("dm_inset{}", i), o.insets[i])) {
                    insets[i] = *v;
                    changed = true;
                }
            column_spacing = cell("Column spacing", "dm_colsp", o.columnSpacing);
            row_spacing = cell("Row spacing", "dm_rowsp", o.rowSpacing);
            ImGui::EndTable();
        }
        // The commands wait until the table has been closed, so none runs between BeginTable and
        // EndTable.
        if (changed) {
            json::Value list = json::Value::array();
            for (double v : insets) list.push_back(finite_or_null(v));
            set_option(app, "insets", std::move(list));
        }
        if (column_spacing) set_option(app, "columnSpacing", finite_or_null(*column_spacing));
        if (row_spacing) set_option(app, "rowSpacing", finite_or_null(*row_spacing));
    }
    if (auto v = choice("dm_fitting", o.fitting, FITTING, language)) set_option(app, "fitting", *v);
    bool center = o.center, link = o.linkImages;
    // The checkbox flips the local copy, so after a click that copy is the new value to send.
    if (kit::checkbox("Center in frame", center).clicked) set_option(app, "center", center);
    if (kit::checkbox("Link images", link).clicked) set_option(app, "linkImages", link);
    leading("Limit");
    // No limit is shown as 0, and `limit_args` turns 0 back into null on the way out.
    const double limit = o.limit ? *o.limit : 0;
    if (auto v = widgets::NumField::show(merge_field("dm_limit", limit, widgets::NumKind::Plain("", 0), 0, MAX_LIMIT)))
        (void)app.run("data.options", limit_args(*v));
}

}  // namespace datamerge_parts

// A value that is not in the list is returned as it stands, so an unfamiliar stored setting is
// still visible.
std::string_view choice_label(std::string_view current, std::span<const Choice> pairs) {
    for (const Choice& c : pairs)
        if (c.value == current) return c.label;
    return current;
}

// Draws a dropdown over `pairs` and returns the stored value picked, not its label. `salt` sets
// the id scope, which keeps apart dropdowns whose labels are alike.
std::optional<std::string> choice(std::string_view salt, std::string_view current, std::span<const Choice> pairs,
                                  std::string_view language) {
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        labels.emplace_back(i18n::tr(language, pairs[i].label));
        if (pairs[i].value == current) selected = i;
    }
    const std::string_view label = choice_label(current, pairs);
    // Only a label found in the list is translated; an unknown stored value is shown raw, with no
    // entry marked.
    const std::string shown = selected ? std::string(i18n::tr(language, label)) : std::string(label);
    const float width = std::min(ImGui::GetContentRegionAvail().x, 200.0f);
    ImGui::PushID(salt.data(), salt.data() + salt.size());
    const std::optional<std::size_t> picked = widgets::dropdown_list(shown, labels, selected, std::max(width, 1.0f));
    ImGui::PopID();
    // Picking the entry already in force returns nothing, so no command is sent for a choice that
    // changes nothing.
    if (!picked || *picked >= pairs.size() || pairs[*picked].value == current) return std::nullopt;
    return std::string(pairs[*picked].value);
}

// Turns the answer to "data.fields" into rows, keeping the order. A missing or mistyped member
// leaves that member's default, and an entry that is not an object still gives a default row, so
// one bad entry does not drop the rest.
std::vector<Field> read_fields(const json::Value& answer) {
    std::vector<Field> out;
    if (!answer.is_array()) return out;
    for (const json::Value& e : answer) {
        Field f;
        if (e.is_object()) {
            if (auto it = e.find("name"); it != e.end() && it->is_string()) f.name = it->get<std::string>();
            if (auto it = e.find("kind"); it != e.end() && it->is_string()) f.kind = it->get<std::string>();
            if (auto it = e.find("pictures"); it != e.end() && it->is_boolean()) f.pictures = it->get<bool>();
            if (auto it = e.find("uses"); it != e.end()) {
                // The JSON library tells signed from unsigned integers, so both are tried. A
                // signed 3 is accepted, while -1 is left out because reading it as unsigned would
                // wrap to a huge count.
                if (it->is_number_unsigned()) f.uses = it->get<std::uint64_t>();
                else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) f.uses = it->get<std::uint64_t>();
            }
        }
        out.push_back(std::move(f));
    }
    return out;
}

bool binds_to_frame(std::string_view kind) { return kind == "image" || kind == "qr"; }

// Image and QR fields always bind to a frame and send no role. A field of another kind whose
// `pictures` flag is set binds with role "image" while a frame is selected; without one it is
// inserted as text, like any other field.
FieldButton field_button(const Field& field, bool frame_selected) {
    if (binds_to_frame(field.kind)) return {"Bind to frame", {{"field", field.name}}};
    if (field.pictures && frame_selected) return {"Bind to frame", {{"field", field.name}, {"role", "image"}}};
    return {"Insert field", {{"field", field.name}, {"role", "text"}}};
}

// Never returns 0, even with no source or no rows, because callers use the count as the upper
// bound of a clamp that starts at 1.
std::uint32_t record_count(const doc::Document& d) {
    if (d.dataMerge->sources.empty()) return 1;
    const std::size_t rows = d.dataMerge->sources.front().rows.size();
    // Clamped before the cast, since a row count beyond 32 bits would otherwise wrap to a small
    // number.
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(rows, 1, std::numeric_limits<std::uint32_t>::max()));
}

// The result always lies within 1 to `count`, with a `count` of 0 treated as 1. The ends do not
// wrap round: Next on record 5 of 5 stays at 5.
std::uint32_t step_record(Step step, std::uint32_t shown, std::uint32_t count) {
    count = std::max<std::uint32_t>(count, 1);
    switch (step) {
        case Step::First: return 1;
        // The min matters when `shown` is past the end: Previous from 9 with 5 records gives 5,
        // not 8.
        case Step::Previous: return shown > 1 ? std::min(shown - 1, count) : 1;
        case Step::Next: return shown < count ? shown + 1 : count;
        case Step::Last: return count;
    }
    return 1;
}

// Null stands for no limit. Typing 0 or -5 sends null, 250 sends 250, and 200000 sends 100000.
json::Value limit_args(double typed) {
    const std::uint32_t n = widgets::saturate<std::uint32_t>(std::clamp(typed, 0.0, datamerge_parts::MAX_LIMIT));
    return {{"limit", n == 0 ? json::Value() : json::Value(n)}};
}

// The order of calls matters: the fields are queried first, the state is fetched after that, and
// the count, the preview record and the options are taken before the buttons below can run a
// command.
void show(BrivaneApp& app) {
    using namespace datamerge_parts;
    const theme::Tokens t = theme::current();
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) {
        detail::text_label("No data source", 11, t.text_dim);
        return;
    }
    // The query runs on every frame, so the rows follow the document without being stored here. A
    // refused query gives an empty list.
    const auto answer = app.session.execute("data.fields", json::Value::object());
    const std::vector<Field> fields = answer ? read_fields(*answer) : std::vector<Field>();
    // Read after the query: a document swapped by a command must not be read from the old state.
    state = app.session.active_state();
    if (!state || !state->doc) return;
    const doc::Document& d = *state->doc;
    const doc::DataMerge& merge = d.dataMerge;
    const bool has_source = !merge.sources.empty();
    const std::uint32_t count = record_count(d);
    const std::optional<std::uint32_t> preview = state->preview_record;
    // A copy, because the buttons and fields drawn below can change the document before `options`
    // gets to it.
    const doc::MergeOptions o = merge.options;

    if (has_source) detail::text_label(merge.sources.front().name, 12, t.text_strong, false);
    else detail::text_label("No data source", 12, t.text_dim);
    interactive::Flow buttons;
    if (button_in(buttons, "Select Data Source…")) pick_source(app);
    if (button_in(buttons, "Update", has_source)) say_read(app, app.run("data.source.update", json::Value::object()));
    if (button_in(buttons, "Remove", has_source)) (void)app.run("data.source.remove", json::Value::object());
    widgets::rule();

    if (fields.empty()) detail::wrapped_hint(NO_SOURCE_HINT);
    // A text selection wins over selected items: with the cursor in text, fields are offered for
    // insertion even if a frame is also selected.
    const bool frame_selected = !state->selection.text && !state->selection.items.empty();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The rows reuse the same widget ids, so the index keeps them apart, even for two fields
        // of the same name.
        ImGui::PushID(static_cast<int>(i));
        field_row(app, fields[i], frame_selected, t);
        ImGui::PopID();
    }
    if (!fields.empty()) detail::wrapped_hint(PICTURE_HINT);
    widgets::rule();

    bool previewing = preview.has_value();
    // Turning the preview on starts at record 1, whichever record was previewed before.
    if (kit::checkbox("Preview", previewing).clicked) {
        if (previewing) datamerge_parts::preview(app, 1);
        else (void)app.run("data.preview.stop", json::Value::object());
    }
    // Given the preview record as it was when the frame began, so a click on the checkbox above
    // shows in the navigator on the next frame.
    navigator(app, preview, count);
    preview_findings(*state, t);
    widgets::rule();
    options(app, o, count, t);
    ImGui::Dummy(ImVec2(1, 6));
    // The arguments start as an empty object and pass through `as_person_asks` before the merge
    // runs.
    if (interactive::push_button("Create Merged Document…"))
        say_merged(app, app.run("data.merge", actions::as_person_asks(app, "data.merge", json::Value::object())));
}

}  // namespace brivane::ui::panels::datamerge
