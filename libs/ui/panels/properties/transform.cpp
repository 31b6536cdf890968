/*
 * Shows the selection's box as X, Y, W and H at a chosen reference point and turns edits into one
 * command. The section computes the shown values first, draws the proxy and the fields, gathers
 * what changed, and lets a pure function build the parameters, which are sent only if not empty.
 * The reference point lives in the UI state and the width-and-height link in a temporary flag; a
 * click on either counts from the next frame's values on.
 */
#include "ui/panels/properties/transform.h"

#include <cmath>
#include <optional>
#include <string>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/panels/properties/panel.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

namespace transform_parts {

// This order, X, Y, W, H, is shared by the shown values, the edits and the field places; an index
// of 2 or more therefore means a size. The names serve both as field ids and as parameter keys.
constexpr const char* IDS[4] = {"x", "y", "width", "height"};

json::Value number(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

void proxy(UiState& s, kit::Vec2 at, const theme::Tokens& t) {
    kit::DrawListPainter painter;
    // Nine cells fill a 26-point square, with i % 3 as the column and i / 3 as the row; point 4
    // lands 13 points in from each edge.
    const float cell = 26.0f / 3;
    const auto centre = [&](int i) {
        return kit::Vec2{at.x + 5 + cell * (i % 3 + 0.5f), at.y + 10 + cell * (i / 3 + 0.5f)};
    };
    // The lines between neighbours, from square edge to square edge.
    for (int i = 0; i < 9; ++i) {
        const kit::Vec2 c = centre(i);
        // The last column has no right-hand neighbour: without the test, point 2 would be joined
        // to point 3 on the next row.
        if (i % 3 < 2) painter.line({c.x + 3, c.y}, {centre(i + 1).x - 3, c.y}, 1, t.icon);
        if (i / 3 < 2) painter.line({c.x, c.y + 3}, {c.x, centre(i + 3).y - 3}, 1, t.icon);
    }
    for (int i = 0; i < 9; ++i) {
        const kit::Vec2 c = centre(i);
        ImGui::PushID("refpt");
        ImGui::PushID(i);
        // The hit area is 9 points wide, larger than the 6 or 7 point square drawn, to make it
        // easier to click.
        const kit::Response r = chrome::draw::hit("##pt", {c.x - 4.5f, c.y - 4.5f, c.x + 4.5f, c.y + 4.5f});
        kit::log_data("refPoint", "refpt." + std::to_string(i), "", true, s.refPoint == i);
        ImGui::PopID();
        ImGui::PopID();
        if (s.refPoint == i) painter.rect_fill({c.x - 3.5f, c.y - 3.5f, c.x + 3.5f, c.y + 3.5f}, t.white);
        else painter.rect_inside({c.x - 3, c.y - 3, c.x + 3, c.y + 3}, 1, r.hovered ? t.text_strong : t.icon);
        if (r.clicked) s.refPoint = static_cast<std::uint8_t>(i);
    }
}

}  // namespace transform_parts

std::array<double, 4> transform_values(const geom::Rect& b, std::uint8_t ref) {
    // For a box from (10, 20) to (110, 70), point 4 gives column 1 and row 1, so X 60, Y 45, W
    // 100, H 50; point 8 gives X 110, Y 70. The second remainder keeps the row within 0 to 2 for
    // any input.
    const int col = ref % 3, row = (ref / 3) % 3;
    return {b.x0 + col * (b.x1 - b.x0) / 2, b.y0 + row * (b.y1 - b.y0) / 2, b.x1 - b.x0, b.y1 - b.y0};
}

json::Value transform_edit(const std::array<std::optional<double>, 4>& edits, const std::array<double, 4>& shown,
                           bool linked, std::uint8_t ref) {
    using transform_parts::IDS;
    json::Value params = json::Value::object();
    // X, W, Y, H: the order the fields are drawn in.
    for (const int k : {0, 2, 1, 3}) {
        if (!edits[k]) continue;
        const double v = *edits[k];
        params[IDS[k]] = transform_parts::number(v);
        const bool size = k >= 2;
        // With 100 × 50 shown and a new width of 150, the height becomes 150 / 100 × 50 = 75. A
        // shown size of 0 cannot be divided by, so then only the edited side is sent. Should both
        // sizes arrive together, H is handled last and decides both.
        if (size && linked && shown[k] > 0) {
            const int partner = k == 2 ? 3 : 2;
            params[IDS[partner]] = transform_parts::number(v / shown[k] * shown[partner]);
        }
    }
    // Added only beside a real edit, since the caller takes an empty object to mean there is
    // nothing to send.
    if (!params.empty()) params["ref"] = ref;
    return params;
}

void transform_section(BrivaneApp& app, const SelInfo& summary) {
    const theme::Tokens t = theme::current();
    UiState& s = app.ui_state;
    const engine::DocState* state = app.session.active_state();
    const geom::Unit unit = state && state->doc ? state->doc->settings->horizontalUnits : geom::Unit::points;
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    // Fixed before the proxy can change it, so the values shown and the "ref" sent with an edit
    // speak of the same point. A stored value above 8 counts as the top left here.
    const std::uint8_t ref = s.refPoint <= 8 ? s.refPoint : 0;
    const std::array<double, 4> shown = transform_values(summary.bounds, ref);
    const bool linked = temp_bool("constrain_wh").value_or(false);

    transform_parts::proxy(s, {origin.x, origin.y}, t);

    struct Place {
        const char* caption;
        float cx, cw, fx;
        float y;
    };
    // Offsets from the section's origin: a caption at 40 with width 18 ends just before its field
    // at 59, and the 54-point W field ends at 194, clear of the link button at 200.
    const Place places[4] = {{"X:", 40, 18, 59, 0}, {"Y:", 40, 18, 59, 25}, {"W:", 120, 19, 140, 0},
                             {"H:", 120, 19, 140, 25}};
    std::array<std::optional<double>, 4> edits;
    // ImGui moves the Tab focus in the order widgets are submitted, so this goes along the upper
    // row, X then W, before the lower one.
    for (const int k : {0, 2, 1, 3}) {
        const Place& p = places[k];
        ImGui::SetCursorScreenPos(ImVec2(origin.x + p.cx, origin.y + p.y));
        widgets::caption_w(p.caption, p.cw);
        ImGui::SetCursorScreenPos(ImVec2(origin.x + p.fx, origin.y + p.y));
        widgets::NumField f;
        f.id = transform_parts::IDS[k];
        f.value = shown[k];
        f.kind = widgets::NumKind::Measure(unit);
        f.width = 54;
        edits[k] = widgets::NumField::show(f);
        // A box of no size or less cannot be made: such an entry reverts.
        if (k >= 2) edits[k] = widgets::guard::size_above_zero(edits[k]);
    }

    // Inside the panel also when a scroll bar narrows it.
    ImGui::SetCursorScreenPos(ImVec2(origin.x + std::min(200.0f, width - 22), origin.y + 12));
    const kit::Response link = widgets::icon_toggle_sized(linked ? "link" : "link-broken", linked,
                                                          "Constrain proportions for width and height", 22, 21);
    if (link.clicked) set_temp_bool("constrain_wh", !linked);

    // Uses the link state read at the start, not one toggled just above.
    const json::Value params = transform_edit(edits, shown, linked, ref);
    // The fields were placed absolutely, so the section claims its 46 points from the origin for
    // whatever follows.
    ImGui::SetCursorScreenPos(origin);
    ImGui::Dummy(ImVec2(width, 46));
    if (!params.empty()) (void)app.run("transform.set", params);

    if (widgets::more_options(s.language).clicked) s.openPanel = std::string("info");
}

}  // namespace brivane::ui::panels::properties
