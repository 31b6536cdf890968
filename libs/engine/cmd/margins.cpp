// Margins and columns of pages by command, and the layout adjustment that makes a page's
// objects follow a change of its margin box (also used when the document setup changes).

#include <algorithm>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/layout_rows.h"
#include "engine/cmd/object.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::layout {

namespace {

constexpr std::string_view MARGINS = "layout.marginsAndColumns";


// Boxes narrower or lower than this map nothing: their scale would be unbounded.
constexpr double MIN_BOX = 1e-6;

// The horizontal distance from x to the box; 0 inside it.
double distance_to(const geom::Rect& box, double x) {
    if (x < box.x0) return box.x0 - x;
    if (x > box.x1) return x - box.x1;
    return 0.0;
}

// The mapping of an old margin box onto a new one, x and y scaled apart.
struct BoxMap {
    geom::Rect from, to;

    // The point mapped; dividing last keeps the box edges exact (36..576 onto 72..576 gives 72
    // and 576, not a neighbour of them).
    geom::Point apply(geom::Point p) const {
        return {to.x0 + (p.x - from.x0) * to.width() / from.width(),
                to.y0 + (p.y - from.y0) * to.height() / from.height()};
    }
    // The same mapping as a transform.
    geom::Affine affine() const {
        const double sx = to.width() / from.width();
        const double sy = to.height() / from.height();
        return {sx, 0.0, 0.0, sy, to.x0 - sx * from.x0, to.y0 - sy * from.y0};
    }
};

// Maps one item (spread coordinates): a group through its transform, anything else through its
// outline, point by point, its transform kept, its placed graphic carried with it. The item stays
// as it is when its transform has no inverse or the result is not finite.
void map_item(doc::Document& d, doc::SpreadRef at, std::size_t index, const BoxMap& box) {
    const doc::Spread* spread = d.spread(at);
    if (!spread || index >= spread->items.size()) return;
    doc::Item changed = *spread->items[index];
    const geom::Affine m = box.affine();
    if (changed.content.group()) {
        changed.xf = m * changed.xf;
    } else {
        const auto inverse = changed.xf.inverse();
        if (!inverse) return;
        const geom::Rect before = changed.path.bounds().value_or(geom::Rect{});
        const auto map = [&](geom::Point& p) { p = inverse->apply(box.apply(changed.xf.apply(p))); };
        for (geom::SubPath& sub : changed.path.subpaths)
            for (geom::Anchor& a : sub.anchors) {
                map(a.point);
                map(a.handle_in);
                map(a.handle_out);
            }
        // The picture keeps its place from the frame's top-left corner.
        object::carry_content(changed, *inverse * m * changed.xf, before, geom::Point{0.0, 0.0});
    }
    // An item the new margins would carry past the coordinate limit stays where it is.
    if (!object::bounded_item(changed)) return;
    doc::make_mut(d.spread_mut(at)->items[index]) = std::move(changed);
}

EngineResult<json::Value> margins_and_columns(Session& session, const json::Value& params) {
    std::optional<std::vector<std::uint64_t>> pages;
    if (const json::Value* list = member(params, "pages"); list && list->is_array()) pages = index_list(*list);

    // One number for every side, or the four sides by name; any other form is refused rather
    // than read as no margins.
    std::optional<doc::Margins> margins;
    if (auto all = number_param(params, "margins")) {
        margins = doc::Margins{*all, *all, *all, *all};
    } else if (const json::Value* m = member(params, "margins"); m && m->is_object()) {
        auto read = json::from_value<doc::Margins>(*m);
        if (!read) return std::unexpected(bad(MARGINS, said("`{}`: {}", "margins", read.error().message())));
        margins = *read;
    } else if (m && !m->is_null()) {
        return std::unexpected(
            bad(MARGINS, said("`{}` must be a number or a record of top, bottom, inside and outside", "margins")));
    }
    std::optional<std::uint32_t> columns;
    if (auto n = id_param(params, "columns"))
        columns = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*n, 1, MAX_PAGE_COLUMNS));
    std::optional<double> gutter;
    if (auto g = number_param(params, "gutter")) gutter = *g < 0.0 ? 0.0 : *g;
    const json::Value* adjust_value = member(params, "adjustLayout");
    const bool adjust = adjust_value && adjust_value->is_boolean() && adjust_value->get<bool>();

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        std::vector<MarginBox> old;
        if (adjust) old = margin_boxes(d);
        // Margins that leave no room on a page are refused, as New Document refuses them: the
        // whole edit is dropped.
        const auto set_page = [&](std::uint64_t index) -> std::optional<Said> {
            const std::optional<PageAt> at = locate_page(d, index);
            if (!at) return std::nullopt;
            doc::Page& page = doc::make_mut(d.spreads.mut(at->spread)).pages[at->page];
            if (margins) {
                if (auto why = no_room("margins", *margins, page.width, page.height)) return why;
                page.margins = *margins;
            }
            if (columns) page.columns.count = *columns;
            if (gutter) page.columns.gutter = *gutter;
            return std::nullopt;
        };
        std::vector<std::uint64_t> all;
        if (!pages)
            for (std::uint64_t index = 0, total = page_total(d); index < total; ++index) all.push_back(index);
        for (std::uint64_t index : pages ? *pages : all)
            if (auto why = set_page(index)) return std::unexpected(bad(MARGINS, std::move(*why)));
        if (adjust) adjust_layout(d, old);
        return json::Value(nullptr);
    });
}

}  // namespace

std::vector<MarginBox> margin_boxes(const doc::Document& d) {
    std::vector<MarginBox> out;
    const auto add = [&](const doc::SpreadList& list, bool parents) {
        for (std::size_t s = 0; s < list.size(); ++s) {
            const doc::SpreadRef at = parents ? doc::SpreadRef::parent(s) : doc::SpreadRef::doc(s);
            for (const doc::Page& page : list[s]->pages) out.push_back({at, page.id, page.margin_rect()});
        }
    };
    add(d.spreads, false);
    add(d.parents, true);
    return out;
}

void adjust_layout(doc::Document& d, std::span<const MarginBox> old) {
    const std::vector<MarginBox> now = margin_boxes(d);
    if (old.empty() || now.empty()) return;

    std::vector<doc::SpreadRef> order;  // the spreads of the old list, in list order
    for (const MarginBox& box : old)
        if (std::ranges::find(order, box.spread) == order.end()) order.push_back(box.spread);

    for (const doc::SpreadRef at : order) {
        const doc::Spread* spread = d.spread(at);
        if (!spread) continue;
        std::vector<const MarginBox*> boxes;
        for (const MarginBox& box : old)
            if (box.spread == at) boxes.push_back(&box);

        // Each item's page, from the places before anything on the spread moves; items are
        // named by their index in the spread's list, which mapping never changes.
        std::vector<doc::PageId> owners;
        owners.reserve(spread->items.size());
        for (const doc::Shared<doc::Item>& item : spread->items) {
            const double c = item->bounds().center().x;
            const MarginBox* best = boxes.front();
            for (const MarginBox* box : boxes)
                if (distance_to(box->rect, c) < distance_to(best->rect, c)) best = box;
            owners.push_back(best->page);
        }

        for (const MarginBox* was : boxes) {
            const auto is = std::ranges::find_if(
                now, [&](const MarginBox& box) { return box.spread == at && box.page == was->page; });
            if (is == now.end() || is->rect == was->rect) continue;
            if (!(was->rect.width() >= MIN_BOX) || !(was->rect.height() >= MIN_BOX)) continue;
            const BoxMap box{was->rect, is->rect};
            if (!box.affine().is_finite()) continue;
            for (std::size_t k = 0; k < owners.size(); ++k)
                if (owners[k] == was->page) map_item(d, at, k, box);
        }
    }
}

CommandSpec margins_and_columns_row() {
    return {.id = MARGINS,
            .label = "Margins and Columns…",
            .menu = {"Layout"},
            .params = "{pages?: [index] (default all), margins?: number|{top,bottom,inside,outside}, columns?: "
                      "1–216, gutter?: number, adjustLayout?: bool (objects follow the margins)}",
            .enabled = has_doc,
            .run = margins_and_columns,
            .logged = true,
            .edits = true};
}

}  // namespace brivane::engine::cmd::layout
