/*
 * Shows a document's swatches in a popup and passes the clicked name to the caller's action. Both
 * entry points, the control drawn here and the chip drawn by a caller, open the same popup inside
 * an id scope of their own and call the action only after that scope is closed. The popup gives
 * back a name just in the frame of the click, so nothing is stored here between frames. The tint
 * lookup stands apart and only reads the selection.
 */
#include "ui/panels/swatch_picker.h"

#include <imgui.h>

#include <algorithm>

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/panels/memo.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels {

namespace {

constexpr kit::Rgba NO_SWATCH{160, 160, 160, 255};

// The list in its popup, attached to `anchor` (the last item); the name clicked, if any.
std::optional<std::string> swatch_popup(const kit::Response& anchor, const doc::Document& document,
                                        std::string_view current) {
    std::optional<std::string> choice;
    widgets::popup_toggle(anchor, "swatch_menu");
    ImGui::SetNextWindowPos(ImVec2(anchor.rect.x0, anchor.rect.y1));
    if (kit::begin_popup("swatch_menu", {200, 0}, {600, 320})) {
        // The scroll area gets the popup's 320 points less its padding above and below, 304 with a
        // padding of 8, so that the list scrolls and not the popup around it.
        const float max_height = 320 - 2 * ImGui::GetStyle().WindowPadding.y;
        if (kit::begin_scroll_area("swatches", max_height)) {
            const theme::Tokens t = theme::current();
            for (std::size_t i = 0; i < document.swatches.size(); ++i) {
                const std::string& name = document.swatches[i].name;
                // Scoped by index, so two swatches with one name would still be separate rows.
                ImGui::PushID(static_cast<int>(i));
                const ImVec2 at = ImGui::GetCursorScreenPos();
                ImGui::Dummy(ImVec2(14, 14));
                // A row scrolled out of view still places its items, which keeps the list's height
                // right; just the chip's painting is skipped.
                if (ImGui::IsItemVisible()) {
                    kit::DrawListPainter p;
                    const kit::Rect chip{at.x, at.y + 3, at.x + 14, at.y + 17};
                    widgets::paint_chip(p, chip, widgets::swatch_colors(document, name, 1.0f));
                    p.rect_inside(chip, 1, t.chip_border);
                }
                ImGui::SameLine();
                const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
                // The rest of the list is still drawn in the frame of the choice.
                if (detail::name_button(name, name == current, width).clicked) choice = name;
                ImGui::PopID();
            }
        }
        // Called whether or not the area began, while `end_popup` runs only for a popup that did.
        kit::end_scroll_area();
        if (choice) ImGui::CloseCurrentPopup();
        kit::end_popup();
    }
    // Runs in each frame, open or not, after the popup has had its turn.
    widgets::popup_seen("swatch_menu");
    return choice;
}

}  // namespace

void swatch_picker(BrivaneApp& app, std::string_view id, std::optional<std::string> current, const PickAction& pick) {
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    const doc::Document& document = *state->doc;
    // No current swatch and an empty name are treated alike: grey chip, no row selected.
    const std::string name = current.value_or(std::string());
    const widgets::ChipPaint paint =
        name.empty() ? widgets::ChipPaint{NO_SWATCH, std::nullopt} : widgets::swatch_colors(document, name, 1.0f);
    ImGui::PushID(id.data(), id.data() + id.size());
    const kit::Response r = widgets::area("picker", 30, 18);
    kit::log_data("swatchPicker", id, name);
    {
        kit::DrawListPainter p;
        const kit::Rect a = r.rect;
        widgets::paint_chip(p, {a.x0, a.y0, a.x0 + 18, a.y0 + 18}, paint);
        icons::paint(p, {a.x0 + 18, a.y0 + 3, a.x0 + 30, a.y0 + 15}, "chevron-down", theme::current().icon);
    }
    std::optional<std::string> choice = swatch_popup(r, document, name);
    ImGui::PopID();
    // Runs last, after the final use of `document`, because the action may run a command that
    // changes it. An empty action is skipped.
    if (choice && pick) pick(std::move(*choice));
}

float sel_tint(const BrivaneApp& app, bool stroke) {
    const engine::DocState* state = app.session.active_state();
    // Only the first item counts, even when the others have different tints.
    if (!state || !state->doc || state->selection.items.empty()) return 1.0f;
    const doc::Item* item = state->doc->item(state->selection.items.front());
    if (!item) return 1.0f;
    return stroke ? item->stroke.tint : item->fill.tint;
}

namespace properties {

void swatch_menu(const kit::Response& chip, const doc::Document& document, std::string_view current,
                 const PickAction& pick) {
    // Scoped by the chip, so that two chips of one panel have lists of their own.
    ImGui::PushID(static_cast<int>(chip.id));
    // The popup opens at the lower left corner of the chip's rectangle, so `chip` has to be this
    // frame's response.
    std::optional<std::string> choice = swatch_popup(chip, document, current);
    ImGui::PopID();
    if (choice && pick) pick(std::move(*choice));
}

}  // namespace properties

}  // namespace brivane::ui::panels
