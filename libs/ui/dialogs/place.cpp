/*
 * Draws the two dialogs for placing a file and turns their fields into the arguments of one
 * command, `file.place`. The bodies are redrawn each frame and keep their state in the dialog's
 * fields, which the widgets read and write by key. On OK the argument builders read those same
 * keys, so a key must be spelled alike in both places. The style mapping is stored as an object
 * from incoming to document style, where a missing entry stands for importing the style.
 */
#include "ui/dialogs/place.h"

#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"
#include "ui/kit/widgets.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace dialogs_place {

// The page boxes in list order, as `file.place` names them.
constexpr std::string_view BOXES[] = {"crop", "trim", "bleed", "art", "media"};
// Offered as entry 0 of each mapping list; it is a choice in the list and is not stored in the
// map.
constexpr std::string_view IMPORT = "(import)";

// A drop-down over shown labels (their glyphs made ready first); the index chosen this frame.
std::optional<std::size_t> dropdown(const std::string& shown, const std::vector<std::string>& labels,
                                    std::optional<std::size_t> selected, float width) {
    // Each label and the closed text are added to the atlas before the widget draws them, as style
    // names can hold characters not met before.
    for (const std::string& l : labels) kit::text_context().atlas().add_text(l);
    kit::text_context().atlas().add_text(shown);
    return widgets::dropdown_list(shown, labels, selected, width);
}

void crop_row(Dialog& dialog) {
    label("Crop to:");
    ImGui::SameLine();
    // The field is compared through its label, not its raw text, so an empty or unknown value
    // shows as "Crop" and selects the "crop" entry.
    const std::string_view current = crop_label(dialog.s("crop"));
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < std::size(BOXES); ++i) {
        labels.push_back(kit::shown_text(crop_label(BOXES[i])));
        if (crop_label(BOXES[i]) == current) selected = i;
    }
    const std::string id = "pdf_crop";
    // The pushed id scopes the widgets made inside the drop-down, and it has to be popped before
    // the function goes on.
    ImGui::PushID(id.c_str());
    const auto chosen = dropdown(kit::shown_text(current), labels, selected, COMBO_WIDTH);
    ImGui::PopID();
    // The stored value is the box's name, such as "trim", and not the label shown for it. The
    // bound check keeps an index outside `BOXES` from being read.
    if (chosen && *chosen < std::size(BOXES)) dialog.fields.insert_or_assign("crop", std::string(BOXES[*chosen]));
}

// One row of the mapping grid: the incoming style and the document style it becomes. The map
// is changed only when it is an object.
void mapping_row(Dialog& dialog, const std::string& incoming, const std::vector<std::string>& names) {
    // The iterator stays in use until the end of the function, so nothing in between may erase
    // "map" from the fields.
    const auto map = dialog.fields.find("map");
    const bool editable = map != dialog.fields.end() && map->second.is_object();
    std::optional<std::string> mapped;
    if (editable)
        if (const auto it = map->second.find(incoming); it != map->second.end() && it->is_string())
            mapped = it->get<std::string>();
    // Entry 0 is the import choice, which puts document style `i` at index `i + 1`. The selection
    // and the write at the end both depend on this shift.
    std::vector<std::string> labels{kit::shown_text(IMPORT)};
    std::optional<std::size_t> selected;
    // No entry in the map, or one that is not a text, reads as import. A mapped name the document
    // doesn't have selects nothing, yet the closed drop-down still shows that name.
    if (!mapped) selected = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        labels.push_back(names[i]);
        if (mapped && names[i] == *mapped) selected = i + 1;
    }
    cell();
    plain_text(incoming, kit::DEFAULT_TEXT_SIZE);
    cell();
    const std::string id = "imp_map";
    ImGui::PushID(id.c_str());
    // The incoming style's name sets the rows apart: without it the drop-downs of all rows would
    // share one id. The name is passed by its two ends, so its full length counts.
    ImGui::PushID(incoming.data(), incoming.data() + incoming.size());
    const auto chosen = dropdown(mapped ? *mapped : labels.front(), labels, selected, 170);
    ImGui::PopID();
    ImGui::PopID();
    // When "map" is missing or not an object the row is still drawn, but a choice made in it is
    // dropped.
    if (!chosen || !editable) return;
    // Choosing import removes the entry instead of storing a value for it. Any other index is
    // shifted back by one: index 2 stores `names[1]`.
    if (*chosen == 0) map->second.erase(incoming);
    else if (*chosen <= names.size()) map->second[incoming] = names[*chosen - 1];
}

// Both lists are gathered anew each frame, so the grid follows the document's current paragraph
// styles. Entries of "styles" that are not texts are skipped.
void mapping_grid(const BrivaneApp& app, Dialog& dialog) {
    std::vector<std::string> names;
    if (const engine::DocState* state = app.session.active_state(); state && state->doc->styles)
        for (const auto& s : state->doc->styles->paragraph) names.push_back(s.name);
    std::vector<std::string> incoming;
    if (const auto it = dialog.fields.find("styles"); it != dialog.fields.end() && it->second.is_array())
        for (const json::Value& v : it->second)
            if (v.is_string()) incoming.push_back(v.get<std::string>());
    if (kit::begin_scroll_area("imp_scroll", 180)) {
        // The padding is pushed before the table begins, since a table takes its cell padding at
        // that point, and popped whether or not the table was drawn.
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(4, 2));
        if (ImGui::BeginTable("imp_map", 2, ImGuiTableFlags_SizingFixedFit)) {
            for (const std::string& style : incoming) mapping_row(dialog, style, names);
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
    }
    // Called even when the area reports nothing to draw, so it stands outside the condition.
    kit::end_scroll_area();
}

}  // namespace dialogs_place

std::string_view crop_label(std::string_view box) {
    if (box == "art") return "Art";
    if (box == "trim") return "Trim";
    if (box == "bleed") return "Bleed";
    if (box == "media") return "Media";
    // The fallback also answers for "crop" itself, so that box needs no test of its own.
    return "Crop";
}

std::string pdf_page_label(std::string_view language, const Dialog& dialog) {
    // The count is passed by name, which lets a translation put {count} wherever its sentence
    // needs it.
    return i18n::fill(language, "Page (1–{count}):", fmt::arg("count", dialog.n("pages").value_or(1)));
}

std::string conflicts_label(std::string_view language, const Dialog& dialog) {
    std::vector<std::string> names;
    if (const auto it = dialog.fields.find("conflicts"); it != dialog.fields.end() && it->second.is_array())
        for (const json::Value& v : it->second)
            if (v.is_string()) names.push_back(v.get<std::string>());
    // Reached for a missing field, one that is not an array, and an array holding no texts.
    if (names.empty()) return std::string(i18n::tr(language, "No conflicts"));
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    // The number is the count of texts gathered, so entries skipped above are left out of it too.
    return i18n::fill(language, "{} conflict(s): {}", names.size(), joined);
}

json::Value pdf_import_args(const Dialog& dialog) {
    // Read once because an empty crop is replaced by "crop" below, the same box that `crop_label`
    // shows for an empty field.
    const std::string crop = dialog.s("crop");
    return {{"path", dialog.s("path")},
            {"pdfPage", whole(dialog.n("page"), 1, 1, std::numeric_limits<std::uint64_t>::max())},
            {"pdfCrop", crop.empty() ? std::string("crop") : crop}};
}

json::Value import_options_args(const Dialog& dialog) {
    // The conflict choice and the map are sent even when styles are to be removed; hiding those
    // controls doesn't clear their fields.
    const auto map = dialog.fields.find("map");
    return {{"path", dialog.s("path")},
            {"removeStyles", dialog.b("removeStyles")},
            {"styleConflicts", dialog.s("styleConflicts")},
            {"styleMap", map != dialog.fields.end() ? map->second : json::Value::object()}};
}

// The command's result goes through `kept_on_failure`, so a refused placement brings the dialog
// back with what was typed.
Confirmed confirm_pdf_import(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog,
                           app.run("file.place", actions::in_view(app, "file.place", pdf_import_args(dialog))));
}

Confirmed confirm_import_options(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog,
                           app.run("file.place", actions::in_view(app, "file.place", import_options_args(dialog))));
}

void pdf_import(BrivaneApp& app, Dialog& dialog) {
    plain_text(dialog.s("path"), 11);
    label(pdf_page_label(app.ui_state.language, dialog));
    ImGui::SameLine();
    text_field(dialog, "page", 60);
    dialogs_place::crop_row(dialog);
    status_line(dialog);
}

void import_options(BrivaneApp& app, Dialog& dialog) {
    plain_text(dialog.s("path"), 10.5f);
    check(dialog, "removeStyles", "Remove Styles and Formatting from Text and Tables");
    // The choices about styles mean nothing once styles are dropped, so they are hidden. Their
    // values stay in the fields and show again when the box is unticked.
    if (!dialog.b("removeStyles")) {
        heading("Style Name Conflicts", 12);
        label(conflicts_label(app.ui_state.language, dialog));
        radio(dialog, "styleConflicts", "useExisting", "Use Document Style Definition");
        ImGui::SameLine();
        radio(dialog, "styleConflicts", "redefine", "Redefine Document Style");
        ImGui::SameLine();
        radio(dialog, "styleConflicts", "autoRename", "Auto Rename");
        heading("Style Mapping", 12);
        dialogs_place::mapping_grid(app, dialog);
    }
    status_line(dialog);
}

}  // namespace brivane::ui::dialogs
