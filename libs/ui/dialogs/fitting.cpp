/*
 * Draws the frame fitting dialog's body and turns its fields into the parameters of
 * "object.fittingOptions". The mode list and the reference grid read the dialog's field map on
 * each frame and write a choice straight back to it, so nothing is remembered here between frames.
 * OK builds the parameters from the same fields, runs the command and passes its outcome through
 * `kept_on_failure`. The grid and the parameters read "align" with different upper bounds, so a
 * large index can be sent while no point shows as filled.
 */
#include "ui/dialogs/fitting.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"
#include "ui/kit/widgets.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace fitting_parts {

// The fitting modes in list order: value and English label.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> MODES = {{
    {"none", "None"},
    {"fillProportionally", "Fill Frame Proportionally"},
    {"fitProportionally", "Fit Content Proportionally"},
    {"fitContentToFrame", "Fit Content to Frame"},
    {"centerContent", "Center Content"},
}};

// The side of the square area that takes a reference point's click. The marks are inset within it,
// by 2 for the filled one (14 - 4 = 10 across) and by 3 for an outlined one (8 across), so the
// clickable area is larger than the mark.
constexpr float CELL = 14;

// The mode drop-down: closed it shows the mode's label, "None" for any other value, which
// selects no entry.
void mode_combo(Dialog& dialog) {
    const std::string current = dialog.s("fitting");
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    // The labels keep the order of `MODES`, so an index into one is an index into the other; the
    // value stored below relies on this.
    for (std::size_t i = 0; i < MODES.size(); ++i) {
        labels.push_back(kit::shown_text(MODES[i].second));
        kit::text_context().atlas().add_text(labels.back());
        if (MODES[i].first == current) selected = i;
    }
    const std::string shown = selected ? labels[*selected] : kit::shown_text("None");
    ImGui::PushID("ff_fit");
    const std::optional<std::size_t> chosen = widgets::dropdown_list(shown, labels, selected, 200);
    ImGui::PopID();
    // The field takes the mode's value, not the label shown. Without a choice it is left alone,
    // even when it holds a value that is not in the table.
    if (chosen && *chosen < MODES.size()) dialog.fields.insert_or_assign("fitting", std::string(MODES[*chosen].first));
}

// The 3 × 3 reference points: the current one filled, the others outlined; a click stores the
// clicked point's index.
void reference_grid(Dialog& dialog) {
    // Read once, before the points are drawn: a click stores its index at once, but the fill moves
    // to the new point on the next frame.
    const std::uint8_t current = align_index(dialog);
    const theme::Tokens tokens = theme::current();
    ImGui::PushID("ff_align");
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
    ImGui::BeginGroup();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Counted row by row: row 1, column 2 gives 3 * 1 + 2 = 5, the middle of the right
            // edge.
            const int index = 3 * row + column;
            if (column > 0) ImGui::SameLine();
            const std::string id = fmt::format("ff_align.{}", index);
            const kit::Response r = widgets::area(id.c_str(), CELL, CELL);
            kit::log_item("alignPoint", id, {}, true, index == current);
            kit::DrawListPainter p;
            if (index == current) {
                p.rect_fill({r.rect.x0 + 2, r.rect.y0 + 2, r.rect.x1 - 2, r.rect.y1 - 2}, tokens.text, 1);
            } else {
                p.rect_inside({r.rect.x0 + 3, r.rect.y0 + 3, r.rect.x1 - 3, r.rect.y1 - 3}, 1, tokens.text, 1);
            }
            if (r.clicked) dialog.fields.insert_or_assign("align", index);
        }
    }
    ImGui::EndGroup();
    // The index the grid holds, for the widget log: above 8 no point is filled.
    kit::log_item("refPoints", "ff_align", std::to_string(current));
    ImGui::PopStyleVar();
    ImGui::PopID();
}

}  // namespace fitting_parts

// The value is clamped before the cast because converting a double outside the target type's range
// is undefined in C++. So -3 gives 0, 4.7 gives 4, and 300 gives 255, which matches no point of
// the grid.
std::uint8_t align_index(const Dialog& dialog) {
    const std::optional<double> n = dialog.n("align");
    return n ? static_cast<std::uint8_t>(std::clamp(*n, 0.0, 255.0)) : 4;
}

json::Value fitting_options_args(const Dialog& dialog) {
    // An "align" of 300 is sent as 300, although the grid's own reading stops at 255. The crop
    // array carries no names, so its order (top, left, bottom, right) is all that tells the sides
    // apart.
    return {{"autoFit", dialog.b("autoFit")},
            {"fitting", dialog.s("fitting")},
            {"align", whole(dialog.n("align"), 4, 0, std::numeric_limits<std::uint64_t>::max())},
            {"crop",
             {dialog.points_or_zero("cropTop"), dialog.points_or_zero("cropLeft"), dialog.points_or_zero("cropBottom"),
              dialog.points_or_zero("cropRight")}}};
}

Confirmed confirm_fitting_options(BrivaneApp& app, const Dialog& dialog) {
    return kept_on_failure(app, dialog, app.run("object.fittingOptions", fitting_options_args(dialog)));
}

void fitting_options(BrivaneApp&, Dialog& dialog) {
    check(dialog, "autoFit", "Auto-Fit");
    ImGui::Dummy(ImVec2(0, 4));
    heading("Content Fitting", 12);
    label("Fitting:");
    ImGui::SameLine();
    fitting_parts::mode_combo(dialog);
    label("Align From:");
    ImGui::SameLine();
    fitting_parts::reference_grid(dialog);
    heading("Crop Amount", 12);
    // Each side takes a label cell and a field cell, so four columns put Top and Left on one row,
    // Bottom and Right on the next. `end_grid` is called only when the grid was begun.
    if (begin_grid("ff_crop", 4)) {
        // A crop amount may be negative (the frame shows past the image's edge); a bare
        // number is in points.
        const NumberRule crop{.length = true, .bare = geom::Unit::points};
        number_cells(dialog, "Top:", "cropTop", 70, crop);
        number_cells(dialog, "Left:", "cropLeft", 70, crop);
        number_cells(dialog, "Bottom:", "cropBottom", 70, crop);
        number_cells(dialog, "Right:", "cropRight", 70, crop);
        end_grid();
    }
    status_line(dialog);
}

}  // namespace brivane::ui::dialogs
