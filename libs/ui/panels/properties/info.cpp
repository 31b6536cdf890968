/*
 * Turns the active document's state into a few lines of text. info_panel shows the measurements
 * from frame_info when it returns any, else the totals from doc_counts, and ends with the render
 * time, which is the one line left when no document is open.
 */
#include "ui/panels/properties/info.h"

#include <fmt/format.h>
#include <imgui.h>

#include "doc/document.h"
#include "engine/session.h"
#include "geom/units.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/painter.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::panels::properties {

DocCounts doc_counts(const doc::Document& d) {
    DocCounts c;
    // Pages belong to spreads, so they are summed: spreads of 1, 2 and 2 pages give 5.
    for (const doc::Shared<doc::Spread>& s : d.spreads) c.pages += s->pages.size();
    c.stories = d.stories.size();
    c.items = d.all_items().size();
    return c;
}

void info_panel(BrivaneApp& app) {
    const std::string& lang = app.ui_state.language;
    const engine::DocState* state = app.session.active_state();
    const doc::Document* d = state ? state->doc.get() : nullptr;
    // Without a document there are no settings to read, so picas stands in.
    const geom::Unit unit = d ? d->settings->horizontalUnits : geom::Unit::picas;
    const auto len = [&](double points) { return i18n::decimals(lang, geom::format_measure_prec(unit, 3, points)); };
    // The object commands' target: the selection, else the frame that holds the caret.
    if (const std::optional<SelInfo> s = frame_info(app)) {
        const geom::Rect& b = s->bounds;
        rtl::label(i18n::fill(lang, "X: {}   Y: {}", len(b.x0), len(b.y0)));
        // Bounds hold two corners, so the size is their difference: x0 = 36 and x1 = 156 give 120
        // points, which len then converts.
        rtl::label(i18n::fill(lang, "W: {}   H: {}", len(b.x1 - b.x0), len(b.y1 - b.y0)));
        rtl::label(i18n::fill(lang, "Fill: {}   Stroke: {}", s->fill, s->stroke));
    } else if (d) {
        const DocCounts c = doc_counts(*d);
        rtl::label(i18n::fill(lang, "{} pages \xC2\xB7 {} stories \xC2\xB7 {} items", c.pages, c.stories, c.items));
    }
    ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(theme::current().text_dim));
    rtl::label(i18n::fill(lang, "Render {} ms", i18n::number(lang, app.render_ms, 1)));
    ImGui::PopStyleColor();
}

}  // namespace brivane::ui::panels::properties
