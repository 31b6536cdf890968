/*
 * Draws the Pages panel from top to bottom: parent rows, a rule, the selection row, the spreads
 * with their page pictures, and a footer with the counts and two buttons. One snapshot of the
 * document serves the whole frame, so indices worked out early stay valid for the drawing even
 * after a command has run. The selection is read under the document's uid at the start, changed by
 * clicks on the way and written back at the end. A drop is only noted while rows are drawn; it
 * becomes a command as the very last step, after the selection is stored.
 */
#include "ui/panels/pages/panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/chrome/draw.h"
#include "ui/dialogs/page_names.h"
#include "ui/i18n.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/panels/pages/selection.h"
#include "ui/panels/pages/thumbs.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::panels::pages {

namespace draw = chrome::draw;

namespace pages_panel {

constexpr float PARENT_ROW_HEIGHT = 29;
// Must hold all that is drawn at fixed offsets in the row: a page of the document's height runs
// from 8 to 45, its label is centred at 56, and the label's backdrop ends at 62.25.
constexpr float SPREAD_ROW_HEIGHT = 67;
constexpr kit::Rgba WHITE{255, 255, 255, 255};
constexpr kit::Rgba BLACK{0, 0, 0, 255};
// Tints the page picture of a selected page, or fills the page's rectangle when there is no
// picture yet.
constexpr kit::Rgba SELECTED_TINT{136, 199, 251, 255};
constexpr kit::Rgba PAGE_OUTLINE{74, 74, 74, 255};
constexpr kit::Rgba SELECTED_BLUE{47, 115, 224, 255};

// Rounds to the nearest 1/32 of a unit: 10.51 × 32 = 336.32, rounded to 336, gives 10.5.
float snap(float v) { return std::round(v * 32) / 32; }

// A drop recorded while the spreads are drawn, run once they are.
struct Drop {
    PageDrag drag;
    // For a page this holds the page's index; for a gap, the index of the spread below it, or the
    // number of spreads for the gap after the last one.
    DropAt at;
};

// The gap before a spread row (or after the last) as a drop target while pages are dragged: the
// drop mark, a line across the panel, shows where they would go.
void gap_target(const kit::Rect& gap, std::uint64_t index, const std::vector<std::optional<std::string>>& prefixes,
                std::optional<Drop>& drop) {
    // The "gap" scope keeps these ids apart from the pages', which are pushed under "page" with
    // numbers that may be the same.
    ImGui::PushID("gap");
    ImGui::PushID(static_cast<int>(index));
    (void)draw::hit("##gap", gap);
    // Tests the pointer itself, because Dear ImGui's ordinary hover test fails for other items
    // while the drag's source is the active one.
    if (gap.contains({ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y})) {
        kit::DrawListPainter painter;
        const float y = snap((gap.y0 + gap.y1) / 2);
        painter.rect_fill({gap.x0 + 4, y - 1, gap.x1 - 4, y + 1}, SELECTED_BLUE);
    }
    // A payload that does not decode leaves `drop` as it was.
    if (const auto dropped = kit::drop_target(PAGE_DRAG_KIND, true))
        if (const auto drag = from_payload(*dropped, prefixes)) drop = Drop{*drag, {DropAt::Kind::Gap, index}};
    ImGui::PopID();
    ImGui::PopID();
}

// Leaves parent editing, laying every canvas view out afresh.
void set_parent_editing(BrivaneApp& app, bool on) {
    (void)app.run("layout.parents.edit", {{"on", on}});
    if (!app.views.empty()) app.views.clear();
}

// `prefixes` has one entry for each parent row, in row order, and is empty for the row without a
// parent. Payloads are written and read against this same list, so the caller builds it once from
// the same document.
void draw_parent_rows(BrivaneApp& app, const doc::Document& d, bool editing, const theme::Tokens& t,
                 const std::vector<std::optional<std::string>>& prefixes) {
    const std::vector<ParentRow> rows = parent_rows(d);
    // While the parents are shown, the row of the one in view is marked, so the panel says
    // which parent is being edited.
    std::optional<std::size_t> shown;
    if (editing)
        if (const auto spread = canvas::spread_in_view(app); spread && spread->kind == doc::SpreadRef::Kind::Parent)
            shown = spread->index;
    // Icons are 24 high and take the shape of the document's page: 210 by 297 gives a width of
    // about 17. The lower bound of 1 keeps a zero height from dividing.
    const float icon_w = 24 * static_cast<float>(d.settings->pageWidth / std::max(d.settings->pageHeight, 1.0));
    kit::DrawListPainter painter;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ParentRow& row = rows[i];
        ImGui::PushID(static_cast<int>(i));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Dear ImGui does not accept an invisible button of zero width, so a collapsed panel still
        // gets 1.
        const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        const std::string id = "##parent_row";
        ImGui::InvisibleButton(id.c_str(), ImVec2(w, PARENT_ROW_HEIGHT));
        const kit::Response r = kit::response();
        // `row.spread` is tested first because two empty optionals compare equal: without the
        // test, the row that has no spread would be marked whenever no parent is in view.
        kit::log_data("parentRow", row.label, row.label, true, row.spread && row.spread == shown);
        const kit::Rect rect{at.x, at.y, at.x + w, at.y + PARENT_ROW_HEIGHT};
        if (row.spread && row.spread == shown) painter.rect_fill(rect, t.accent_soft);
        else if (r.hovered) painter.rect_fill(rect, t.hover_bg);
        {
            // A parent's name is the document's; the row without a parent is the interface's.
            std::optional<kit::translate::AsIs> name;
            // The guard is made only for a parent's row and lasts to the end of this block, so the
            // label has to be laid out inside it.
            if (row.prefix) name.emplace();
            draw::paint_left(painter, rect.x0 + 3, rect.centre().y, draw::text(row.label, false, 11.5f, t.text_strong));
        }
        // A row with no pages still shows one icon. The icons end 10 short of the right edge: two
        // of width 17 start at 44 from it.
        const std::size_t icons = std::max<std::size_t>(row.pages, 1);
        float x = rect.x1 - 10 - icon_w * static_cast<float>(icons);
        const float y0 = rect.centre().y - 12;
        for (std::size_t k = 0; k < icons; ++k, x += icon_w) {
            const kit::Rect icon{x, y0, x + icon_w, y0 + 24};
            painter.rect_fill(icon, WHITE);
            painter.rect_inside(icon, 0.5f, t.bar_border);
        }
        // A dragged parent is told by its prefix, so the page index is just 0 here.
        if (kit::drag_source(to_payload(PageDrag{PageDrag::Kind::Parent, 0, row.prefix}, prefixes))) drag_ghost(row.label, t);
        // The parent double-clicked is the one shown, its first page in the middle of the pane.
        if (r.double_clicked && row.spread) canvas::go_to_named_page(app, {true, 0, *row.spread});
        ImGui::PopID();
    }
}

}  // namespace pages_panel

void drag_ghost(std::string_view text, const theme::Tokens& t) {
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    // Dear ImGui reports an invalid position when there is no mouse to follow, and the label would
    // have no place.
    if (!ImGui::IsMousePosValid(&pointer)) return;
    kit::DrawListPainter base;
    // The foreground layer lies over all windows, so the label is not cut off at the panel's edge.
    kit::Painter& painter = base.foreground();
    const kit::GalleyRef label = draw::text(text, false, 11, t.text_strong);
    const float w = draw::width(label), h = draw::height(label);
    // The box leaves 5 at each side of the text and 3 above and below, which matches the text's
    // offset of 15 and 11 from the pointer.
    const kit::Rect box{pointer.x + 10, pointer.y + 8, pointer.x + 10 + w + 10, pointer.y + 8 + h + 6};
    painter.rect_fill(box, t.faint_bg, 2);
    painter.rect_stroke(box, 1, t.border, 2);
    draw::paint(painter, {pointer.x + 15, pointer.y + 11}, label);
}

void show(BrivaneApp& app) {
    using namespace pages_panel;
    app.note("pages::show");
    const theme::Tokens t = theme::current();
    engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return;
    const std::shared_ptr<const doc::Document> snapshot = state->doc;  // kept while commands run
    const doc::Document& d = *snapshot;
    const std::uint64_t key = state->uid;
    // Taken once for the frame: a click further down may leave parent editing, but the rest of
    // this frame is still drawn as it began.
    const bool editing = state->show_parents;
    const std::string& language = app.ui_state.language;

    // The selection holds page ids, not indices, so it does not shift when pages are inserted or
    // moved. It is turned into indices only where a command or the menu needs them.
    PageSelection sel = read_selection(key, d);
    std::vector<std::optional<std::string>> prefixes;
    for (const ParentRow& row : parent_rows(d)) prefixes.push_back(row.prefix);

    // Without item spacing each row starts exactly where the last one ended, which the gap targets
    // between spreads count on.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    pages_panel::draw_parent_rows(app, d, editing, t, prefixes);

    // The separator.
    {
        ImGui::Dummy(ImVec2(1, 4));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float w = ImGui::GetContentRegionAvail().x;
        kit::DrawListPainter painter;
        // The rule reaches 10 past the content on both sides.
        painter.rect_fill({snap(at.x - 10), snap(at.y), snap(at.x + w + 10), snap(at.y + 1.5f)}, t.rule);
        ImGui::Dummy(ImVec2(1, 1.5f + 12));
    }

    const ThumbEnv env = frame_env(app);
    const ThumbDoc tdoc = thumb_doc(*state, app.session.cache);
    sync_thumbs(tdoc, env);

    // The optional is kept beside `current`: the marker over a spread needs a real page in view,
    // while inserting and clicking can make do with page 0.
    const std::optional<std::uint64_t> canvas_page = canvas::current_page(app);
    const std::uint64_t current = canvas_page.value_or(0);
    // Comes before the selection row, so the count shows the current page and not 0. The selection
    // stays empty if the document has no such page.
    if (sel.pages.empty())
        if (const doc::Page* p = page_at(d, current)) sel.pages = {p->id};

    // The selection row.
    {
        rtl::label(i18n::fill(language, "{} page(s) selected", sel.pages.size()));
        kit::next_button("Select All", 6);
        if (kit::button("Select All").clicked) sel.pages = all_page_ids(d);
        rtl::label("Shift: page range \xC2\xB7 Ctrl: add or remove");
    }

    // True for a drag of any kind, so pages are outlined as targets for a dragged parent too; the
    // gaps need the stricter test below.
    const bool in_flight = ImGui::GetDragDropPayload() != nullptr;
    // Pages dragged (not a parent) may also go between spreads.
    const bool pages_in_flight = [&] {
        const auto payload = kit::payload_in_flight();
        const auto drag = payload ? from_payload(*payload, prefixes) : std::nullopt;
        return drag && drag->kind == PageDrag::Kind::Page;
    }();
    std::optional<Drop> drop;
    std::optional<kit::Rect> last_row;
    std::uint64_t first = 0;
    // Scales the document's page height to 37 units. With a height of 296 the factor is 0.125, and
    // a page 200 wide is drawn 25 wide.
    const double s = 37 / std::max(d.settings->pageHeight, 1.0);
    for (std::size_t i = 0; i < d.spreads.size(); ++i) {
        // An empty slot takes no row and no page numbers, but `i` still counts it, so it remains
        // the true spread index.
        if (!d.spreads[i]) continue;
        const doc::Spread& spread = *d.spreads[i];
        const std::uint64_t spread_first = first;
        // Advanced before the visibility test, so pages below a skipped row keep their numbers:
        // spreads of 1, 2 and 2 pages start at 0, 1 and 3.
        first += spread.pages.size();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
        ImGui::Dummy(ImVec2(w, SPREAD_ROW_HEIGHT));
        const kit::Rect row{at.x, at.y, at.x + w, at.y + SPREAD_ROW_HEIGHT};
        // Noted even for a row that is scrolled out of view, because the gap after the last spread
        // is placed from it.
        last_row = row;
        // The row has already taken its place in the layout, so skipping its contents does not
        // change the scroll height.
        if (!ImGui::IsRectVisible(ImVec2(row.x0, row.y0), ImVec2(row.x1, row.y1)))
            continue;
        // The target ends 7 below the row's top and the pages begin at 8, so it never covers a
        // page of its own row.
        if (pages_in_flight) gap_target({row.x0, row.y0 - 5, row.x1, row.y0 + 7}, i, prefixes, drop);
        kit::DrawListPainter painter;
        const float centre = row.x0 + w / 2;
        // The range excludes `first`, which already belongs to the next spread; a spread without
        // pages never matches.
        if (canvas_page && !editing && *canvas_page >= spread_first && *canvas_page < first) {
            const std::array<kit::Vec2, 3> tri{kit::Vec2{centre - 5, row.y0 + 0.5f}, kit::Vec2{centre + 5, row.y0 + 0.5f},
                                               kit::Vec2{centre, row.y0 + 6.5f}};
            painter.convex_fill(tri, t.icon);
        }
        const double spine = spine_x(spread);
        for (std::size_t k = 0; k < spread.pages.size(); ++k) {
            const doc::Page& page = spread.pages[k];
            const std::uint64_t n = spread_first + k;
            // The spine falls on the row's centre: with a factor of 0.125, a page at x 0 and a
            // spine at 200 start 25 to the left of it.
            const float left = static_cast<float>(row.x0 + w / 2 + (page.x - spine) * s);
            const kit::Rect pr{left, row.y0 + 8, left + static_cast<float>(page.width * s),
                               row.y0 + 8 + static_cast<float>(page.height * s)};
            ImGui::PushID("page");
            ImGui::PushID(static_cast<int>(n));
            const kit::Response r = draw::hit("##thumb", pr);
            const std::string label = app.session.page_label(n);
            // Nothing is shown as selected during parent editing, though the selection itself is
            // kept.
            const bool selected = !editing && std::ranges::find(sel.pages, page.id) != sel.pages.end();
            kit::log_item("page", fmt::format("page {}", n + 1), label, true, selected);
            if (const auto tex = page_thumb(tdoc, page.id, n, env)) {
                painter.image(*tex, {kit::Vec2{pr.x0, pr.y0}, {pr.x1, pr.y0}, {pr.x1, pr.y1}, {pr.x0, pr.y1}},
                              {kit::Vec2{0, 0}, {1, 0}, {1, 1}, {0, 1}}, selected ? SELECTED_TINT : WHITE);
            } else {
                painter.rect_fill(pr, selected ? SELECTED_TINT : WHITE);
            }
            painter.rect_stroke({pr.x0 - 0.25f, pr.y0 - 0.25f, pr.x1 + 0.25f, pr.y1 + 0.25f}, 0.5f, PAGE_OUTLINE);
            if (page.parent) {
                for (const auto& ps : d.parents) {
                    if (!ps || ps->id != *page.parent) continue;
                    const std::string prefix = ps->parent ? ps->parent->prefix : std::string();
                    // The lambda limits the untranslated scope to laying out the prefix, so later
                    // texts in the loop are not affected.
                    const kit::GalleyRef badge = [&] {
                        const kit::translate::AsIs parent_prefix;
                        return draw::text(prefix, true, 9.5f, BLACK);
                    }();
                    const float bw = draw::width(badge) + 2;
                    // A left page has its badge in the left corner; any other page has it in the
                    // right one.
                    const float bx = page.side == doc::PageSide::Left ? pr.x0 : pr.x1 - bw;
                    painter.rect_fill({bx, pr.y0, bx + bw, pr.y0 + 10}, WHITE);
                    draw::paint(painter, {bx + 1, pr.y0 - 0.5f}, badge);
                    break;
                }
            }
            // The payload names only the page that was grabbed. The ghost lists the pages that go
            // with it, and the drop works from the selection again at the end.
            if (kit::drag_source(to_payload(PageDrag{PageDrag::Kind::Page, n, std::nullopt}, prefixes)))
                drag_ghost(dialogs::page_runs(app.session, dragged_pages(d, sel.pages, n)), t);
            if (in_flight && pr.contains({ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y}))
                painter.rect_stroke({pr.x0 - 1.5f, pr.y0 - 1.5f, pr.x1 + 1.5f, pr.y1 + 1.5f}, 2, SELECTED_BLUE);
            if (const auto payload = kit::drop_target(PAGE_DRAG_KIND))
                if (const auto drag = from_payload(*payload, prefixes)) drop = Drop{*drag, {DropAt::Kind::Page, n}};
            if (r.clicked || r.double_clicked) {
                click_page(sel, d, n, r.modifiers, current);
                // Leaving parent editing clears the canvas views, so it is done before the jump to
                // the page.
                if (editing) set_parent_editing(app, false);
                canvas::go_to_page(app, n);
            }
            const std::string menu_id = "##page_menu";
            if (r.secondary_clicked) {
                // The selection is updated before the menu is drawn, so the menu counts and acts
                // on the new one from its first frame.
                secondary_click_page(sel, d, n);
                ImGui::OpenPopup(menu_id.c_str());
            }
            if (kit::begin_popup(menu_id.c_str())) {
                page_menu(app, d, n, i, selected_indices(d, sel.pages));
                kit::end_popup();
            }
            const kit::GalleyRef text = draw::text(label, true, 11, WHITE);
            const kit::Vec2 lc{(pr.x0 + pr.x1) / 2, pr.y1 + 11};
            if (selected) {
                // Short labels get a backdrop at least 14 wide: a text 5 wide counts as 7, plus 7
                // for the margins, while one 20 wide gets 27.
                const float lw = std::max(draw::width(text), 7.0f) + 7;
                painter.rect_fill({lc.x - lw / 2, lc.y - 6.25f, lc.x + lw / 2, lc.y + 6.25f}, SELECTED_BLUE);
            }
            draw::paint_centred(painter, lc, text);
            ImGui::PopID();
            ImGui::PopID();
        }
    }

    // No row follows the last spread, so its lower gap is added here, with an index one past the
    // end.
    if (pages_in_flight && last_row)
        gap_target({last_row->x0, last_row->y1 - 5, last_row->x1, last_row->y1 + 7}, d.spreads.size(), prefixes, drop);

    // The footer.
    ImGui::Dummy(ImVec2(1, 6));
    // The zero spacing is popped first; otherwise the next line would read 0 as the horizontal
    // spacing instead of the theme's own.
    ImGui::PopStyleVar();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 4));
    {
        // The arguments are named so that a translation may put them in another order.
        const std::string count = i18n::fill(language, "{pages} Pages in {spreads} Spreads",
                                             fmt::arg("pages", page_count(d)), fmt::arg("spreads", d.spreads.size()));
        ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(t.text_dim));
        rtl::label(count);
        ImGui::PopStyleColor();
        ImGui::SameLine(0, 0);
        const float x = ImGui::GetCursorScreenPos().x;
        const float end = x + std::max(0.0f, ImGui::GetContentRegionAvail().x);
        // The trash button ends at the right edge and the plus button starts 44 from it, which
        // leaves 4 between them. In a narrow panel neither starts before the end of the count.
        ImGui::SetCursorScreenPos(ImVec2(std::max(x, end - 20), ImGui::GetCursorScreenPos().y));
        const bool trash = icons::button("trash", false, i18n::tr(language, "Delete Page"), 20).clicked;
        ImGui::SameLine(0, 0);
        ImGui::SetCursorScreenPos(ImVec2(std::max(x, end - 44), ImGui::GetCursorScreenPos().y));
        const bool plus = icons::button("plus", false, i18n::tr(language, "Insert Page"), 20).clicked;
        // No page shows as selected while a parent is shown: none is deleted unseen.
        if (trash && editing) app.refuse(std::string(i18n::tr(language, canvas::PARENT_SHOWN)));
        else if (trash) {
            json::Value pages = json::Value::array();
            for (const std::uint64_t p : selected_indices(d, sel.pages)) pages.push_back(p);
            (void)app.run("layout.pages.delete", {{"pages", pages}});
        }
        // Inserts after the page in view on the canvas, or after the first page when there is
        // none, whatever is selected.
        if (plus) (void)app.run("layout.pages.insert", {{"after", current}, {"count", 1}});
    }
    ImGui::PopStyleVar();

    // Stores this frame's clicks and Select All; without it they would be lost when the local copy
    // goes.
    write_selection(key, sel);
    if (drop) {
        json::Value args;
        // `args` is filled in by the call, and no command runs when the drop yields no id.
        if (const auto id = drop_command(d, sel.pages, drop->drag, drop->at, args)) (void)app.run(*id, std::move(args));
    }
}

}  // namespace brivane::ui::panels::pages
