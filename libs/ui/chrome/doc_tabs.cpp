/*
 * Lays the open documents out as tabs from left to right, drawing each one in the same pass that
 * tests it for clicks. The loop reads the session's document list by index, so a click is only
 * recorded there; the close or activate command runs after the area has ended, when the list may
 * change. Each tab starts where the one before it ended, so its place depends on the measured
 * labels to its left.
 */
#include "ui/chrome/doc_tabs.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::chrome {

// The zoom is rounded to a whole number, so an unsaved Menu at 66.7 reads *Menu @ 67%. The title
// is isolated so that right-to-left text in it does not reorder the star and the zoom around it.
std::string tab_label(std::string_view title, bool unsaved, double zoom_percent, bool preview) {
    return fmt::format("{}{} @ {:.0f}%{}", unsaved ? "*" : "", rtl::isolate(title), zoom_percent,
                       preview ? i18n::tr(i18n::hook_language(), " [Preview]") : "");
}

// Adds 44 for the close box and margins, with a floor: a label 100 wide gives 150, or 210 when
// active, and one 180 wide gives 224 in both cases.
float tab_width(float label_width, bool active) { return std::max(label_width + 44, active ? 210.0f : 150.0f); }

void doc_tabs(BrivaneApp& app, kit::EdgeAreas& central) {
    app.note("chrome::doc_tabs");
    const theme::Tokens t = theme::current();
    const kit::Rect strip = central.top(DOC_TABS_HEIGHT);
    kit::begin_area("##doc_tabs", strip);
    kit::DrawListPainter painter;
    painter.rect_fill(strip, t.tab_bg);
    const engine::Session& s = app.session;
    const View* view = app.view();
    const double zoom = view ? view->zoom * 100 : 100;
    std::optional<std::size_t> close, activate;
    float x = strip.x0;
    for (std::size_t i = 0; i < s.docs.size(); ++i) {
        const bool active = s.active == i;
        const bool preview = active && app.ui_state.screenMode == ScreenMode::preview;
        const std::string text = tab_label(s.docs[i]->title(), s.docs[i]->unsaved(), zoom, preview);
        // The document's title is the user's: shown as it is.
        const kit::GalleyRef label = [&] {
            const kit::translate::AsIs title;
            return draw::text(text, true, 11.5f, active ? t.text_strong : t.text_dim);
        }();
        const kit::Rect tab{x, strip.y0, x + tab_width(draw::width(label), active), strip.y1};
        const kit::Rect box{tab.x0 + 11, tab.centre().y - 7, tab.x0 + 25, tab.centre().y + 7};
        // The tabs share the same two hit names, so the index keeps their ids apart.
        ImGui::PushID(static_cast<int>(i));
        // The close box is made first, so that it takes the click where the two overlap.
        const kit::Response rc = draw::hit("docclose", box);
        draw::log("docClose", fmt::format("docclose/{}", i), "\xC3\x97");
        const kit::Response rt = draw::hit("doctab", {tab.x0, tab.y0, std::min(tab.x1, strip.x1), tab.y1});
        kit::log_data("docTab", text, text, true, active);
        ImGui::PopID();
        painter.rect_fill(tab, active ? t.panel_bg : t.tab_bg);
        draw::paint_centred(painter, box.centre(), draw::text("\xC3\x97", false, 14, rc.hovered ? t.text_strong : t.text_dim));
        draw::paint_left(painter, tab.x0 + 32, tab.centre().y, label);
        painter.line({tab.x1 - 0.5f, strip.y0}, {tab.x1 - 0.5f, strip.y1}, 1, t.bar_border);
        if (rc.clicked) close = i;
        else if (rt.clicked) activate = i;
        x = tab.x1;
    }
    painter.line({strip.x0, strip.y1 - 0.5f}, {strip.x1, strip.y1 - 0.5f}, 1, t.bar_border);
    kit::end_area();
    if (close) closing::close_document(app, *close);
    else if (activate) (void)app.run("file.activate", {{"index", *activate}});
}

}  // namespace brivane::ui::chrome
