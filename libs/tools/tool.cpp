/*
 * Builds tools from their ids, reads modifier keys from JSON, writes geometry as JSON, and answers
 * the geometric questions tools ask through `ToolContext`. A canvas point goes through the layout
 * to a spread and a local point, and the item lists are then searched there from the top down. The
 * box queries run the other way, from selected ids through the group and spread transforms back to
 * canvas coordinates. The queries read the context without changing it, and report a miss as an
 * empty optional.
 */
#include "tools/tool.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "doc/document.h"
#include "doc/edit.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/selection.h"
#include "json/record.h"
#include "tools/anchors.h"
#include "tools/catalog.h"
#include "tools/frame.h"
#include "tools/gradient.h"
#include "tools/nav.h"
#include "tools/pen.h"
#include "tools/pencil.h"
#include "tools/select.h"
#include "tools/snap.h"
#include "tools/text.h"
#include "tools/xform.h"

namespace brivane::tools {

// ---- modifier keys

json::Result<Mods> Mods::from_text(std::string_view text) {
    auto v = json::parse_strict(text);
    if (!v) return std::unexpected(std::move(v.error()));
    return from_json(*v);
}

json::Result<Mods> Mods::from_json(const json::Value& v) { return json::from_value<Mods>(v); }

// ---- the factory

std::unique_ptr<Tool> create(std::string_view id) {
    // The tools with behaviour of their own come one by one; until then every other known id
    // keeps its id on the inert tool.
    if (id == "selection" || id == "directSelection") return std::make_unique<select::SelectionTool>(id != "selection");
    // One class serves these three ids and keeps the id to tell them apart. It gets its own string
    // because the caller's view need not outlive the tool.
    if (id == "rotate" || id == "scale" || id == "shear") return std::make_unique<xform::XformTool>(std::string(id));
    if (id == "eyedropper") return std::make_unique<xform::EyedropperTool>();
    for (std::string_view drawing : {"rectangleFrame", "ellipseFrame", "polygonFrame", "rectangle", "ellipse", "polygon", "line"})
        if (id == drawing) return std::make_unique<frame::FrameTool>(std::string(id));
    if (id == "type" || id == "verticalType") return std::make_unique<text::TypeTool>(id == "verticalType");
    if (id == "pen") return std::make_unique<pen::PenTool>();
    if (id == "pencil") return std::make_unique<pencil::PencilTool>();
    if (id == "smooth" || id == "erase") return std::make_unique<pencil::PathDragTool>(id == "erase");
    if (id == "addAnchor") return std::make_unique<anchors::AnchorTool>(anchors::AnchorMode::AddAnchor);
    if (id == "scissors") return std::make_unique<anchors::AnchorTool>(anchors::AnchorMode::Scissors);
    if (id == "deleteAnchor") return std::make_unique<anchors::AnchorTool>(anchors::AnchorMode::DeleteAnchor);
    if (id == "convertDirection") return std::make_unique<anchors::AnchorTool>(anchors::AnchorMode::ConvertDirection);
    if (id == "gradientSwatch" || id == "gradientFeather")
        return std::make_unique<gradient::GradientTool>(id == "gradientFeather");
    if (id == "hand") return std::make_unique<nav::HandTool>();
    if (id == "zoom") return std::make_unique<nav::ZoomTool>();
    if (id == "page") return std::make_unique<nav::PageTool>();
    if (id == "typeOnPath") return std::make_unique<nav::PathTypeTool>();
    if (id == "gap") return std::make_unique<nav::GapTool>();
    if (id == "contentCollector" || id == "contentPlacer") return std::make_unique<nav::ConveyorTool>(id == "contentPlacer");
    if (id == "placeGun") return std::make_unique<nav::PlaceGun>();
    if (tool_info(id)) return std::make_unique<NoopTool>(std::string(id));
    // An unknown id still gives a usable tool, so the result is never null. This one only reports
    // "selection" and ignores input; the working selection tool was already returned for that id
    // at the top.
    return std::make_unique<NoopTool>("selection");
}

// ---- JSON helpers

json::Value spread_json(doc::SpreadRef spread) { return json::to_value(spread); }

json::Value rect_json(const geom::Rect& rect) {
    json::Value out = json::Value::array();
    for (double d : {rect.x0, rect.y0, rect.x1, rect.y1}) out.push_back(number_json(d));
    return out;
}

// JSON has no spelling for NaN or infinity, so both become null. The rectangle and point writers
// go through here, which keeps their arrays at four and two entries whatever the input.
json::Value number_json(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }

json::Value point_json(geom::Point p) { return json::Value::array({number_json(p.x), number_json(p.y)}); }

// ---- context helpers

double ToolContext::points(double pixels) const { return pixels / std::max(view.zoom, 1e-9); }

namespace {

// The topmost unlocked item of `items` hit at `p` (in the items' space), skipping `passed`.
std::optional<doc::ItemId> topmost_hit(const std::vector<doc::Shared<doc::Item>>& items, geom::Point p,
                                       double tolerance, const std::vector<doc::ItemId>& passed = {}) {
    // Later items lie above earlier ones, so walking backwards makes the first hit the topmost.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        const doc::Item& item = **it;
        // Locked and passed items do not block the search: an item beneath them can still be hit.
        if (item.locked || std::ranges::find(passed, item.id) != passed.end()) continue;
        if (doc::edit::item_hit(item, p.x, p.y, tolerance)) return item.id;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::pair<doc::SpreadRef, doc::ItemId>> ToolContext::hit(geom::Point p) const {
    const auto at = layout.spread_at(p);
    if (!at) return std::nullopt;
    const auto [ref, local] = *at;
    // The tolerance is constant on screen: at zoom 2 the 4 pixels become 2 points, at zoom 0.5
    // they become 8.
    const double tolerance = points(HIT_TOLERANCE_PX);
    std::optional<doc::ItemId> id;
    if (ref.kind == doc::SpreadRef::Kind::Parent) {
        if (const doc::Spread* spread = doc.spread(ref)) id = topmost_hit(spread->items, local, tolerance);
    } else {
        id = doc.hit_item(ref.index, local.x, local.y, tolerance);
    }
    if (!id) return std::nullopt;
    return std::pair{ref, *id};
}

std::optional<std::pair<std::uint64_t, doc::ItemId>> ToolContext::hit_parent_on_page(geom::Point p) const {
    const auto at = layout.spread_at(p);
    // Only document pages show parent items; a point on a parent spread itself is left to `hit`.
    if (!at || at->first.kind != doc::SpreadRef::Kind::Doc) return std::nullopt;
    const doc::Spread* spread = doc.spread(at->first);
    if (!spread) return std::nullopt;
    const auto k = spread->page_at_x(at->second.x);
    if (!k) return std::nullopt;
    // `k` counts within the spread, while callers get a zero-based index over the whole document.
    // With spreads of 1, 2 and 2 pages, the second page of the third spread gives 1 + 1 + 2 = 4.
    std::uint64_t index = *k;
    for (std::size_t i = 0; i < at->first.index; ++i) index += doc.spreads[i]->pages.size();

    const doc::Page& page = spread->pages[*k];
    if (!page.parent) return std::nullopt;
    const doc::Spread* parent = nullptr;
    for (const auto& candidate : doc.parents)
        if (candidate->id == *page.parent) {
            parent = candidate.get();
            break;
        }
    if (!parent || parent->pages.empty()) return std::nullopt;
    // A left-hand page shows the parent's first page, any other page its last.
    const doc::Page& shown =
        parent->pages.size() >= 2 && page.side != doc::PageSide::Left ? parent->pages.back() : parent->pages.front();
    // Moves the point from the document page's place in its spread to the shown page's place in
    // the parent spread. With the page at x 600 and the shown page at x 0, a point at 650 is
    // looked up at 50. Only x is shifted.
    const geom::Point local{at->second.x - page.x + shown.x, at->second.y};
    // Items overridden on this page are passed over, as the parent's version no longer shows here.
    const auto id = topmost_hit(parent->items, local, points(HIT_TOLERANCE_PX), page.overridden);
    if (!id) return std::nullopt;
    return std::pair{index, *id};
}

std::optional<geom::Affine> ToolContext::item_canvas_xf(doc::ItemId id) const {
    const auto at = doc.find(id);
    if (!at) return std::nullopt;
    const SpreadSlot* slot = layout.slot(at->spread);
    // A spread without a slot in the layout counts as untransformed, so the result is then in
    // spread coordinates.
    const geom::Affine xf = slot ? slot->xf : geom::Affine::identity();
    return xf * doc.parent_xf(*at);
}

namespace {

// Selections up to this size look their items up one by one; larger ones take one walk over
// the document, since every lookup is itself a walk.
constexpr std::size_t FEW_SELECTED = 4;

// Collects the canvas box of the ids in `wanted`, crossing each one off when it is met. An empty
// `wanted` is the signal to stop at every level of the walk.
struct BoundsWalk {
    const CanvasLayout& layout;
    std::unordered_set<std::uint64_t> wanted;  // selected ids not met yet
    std::optional<geom::Rect> out{};

    // One level first, then the groups in it: a selection of top-level items is complete
    // before any item's content is read.
    void items(const std::vector<doc::Shared<doc::Item>>& list, const geom::Affine& xf, std::size_t depth) {
        for (const auto& shared : list) {
            if (wanted.empty()) return;
            const doc::Item& item = *shared;
            // `erase` tests and removes in one step, so an id adds to the box once.
            if (wanted.erase(item.id.value)) {
                const geom::Rect box = xf.transform_rect_bbox(item.bounds());
                out = out ? out->union_with(box) : box;
            }
        }
        // Bounds the recursion, so ids nested deeper than this are not found.
        if (depth >= doc::MAX_NESTING) return;
        for (const auto& shared : list) {
            if (wanted.empty()) return;
            // Members are placed in their group's space, so the group's own transform joins the
            // chain before going down.
            if (const auto* group = shared->content.group()) items(group->items, xf * shared->xf, depth + 1);
        }
    }
    void spreads(const doc::SpreadList& list, doc::SpreadRef::Kind kind) {
        for (std::size_t i = 0; i < list.size() && !wanted.empty(); ++i) {
            const SpreadSlot* slot = layout.slot({kind, i});
            items(list[i]->items, slot ? slot->xf : geom::Affine::identity(), 0);
        }
    }
};

}  // namespace

std::optional<geom::Rect> ToolContext::selection_bounds() const {
    if (selection.items.size() > FEW_SELECTED) {
        // Each id once: item ids are unique in a sound document, so the order of the walk
        // cannot change the box.
        BoundsWalk walk{layout, {}};
        walk.wanted.reserve(selection.items.size());
        // The set also drops ids selected twice.
        for (doc::ItemId id : selection.items) walk.wanted.insert(id.value);
        walk.spreads(doc.spreads, doc::SpreadRef::Kind::Doc);
        walk.spreads(doc.parents, doc::SpreadRef::Kind::Parent);
        // Ids still in `wanted` were not found and simply add nothing, just as the loop below
        // skips missing items. If none was found the result is empty.
        return walk.out;
    }
    std::optional<geom::Rect> out;
    for (doc::ItemId id : selection.items) {
        const doc::Item* item = doc.item(id);
        const auto xf = item ? item_canvas_xf(id) : std::nullopt;
        if (!xf) continue;
        const geom::Rect box = xf->transform_rect_bbox(item->bounds());
        out = out ? out->union_with(box) : box;
    }
    return out;
}

std::optional<geom::Rect> ToolContext::selection_visible_bounds() const {
    std::optional<geom::Rect> out;
    for (doc::ItemId id : selection.items) {
        const doc::Item* item = doc.item(id);
        const auto xf = item ? item_canvas_xf(id) : std::nullopt;
        const auto bounds = item && xf ? snap::moving_bounds(*item) : std::nullopt;
        if (!bounds) continue;
        const geom::Rect box = xf->transform_rect_bbox(*bounds);
        // One item with a NaN or infinite box is left out rather than spoiling the union for the
        // rest.
        if (!box.is_finite()) continue;
        out = out ? out->union_with(box) : box;
    }
    return out;
}

}  // namespace brivane::tools

namespace brivane::json {

// Matches the `extern template` declaration in the header: other units that include it rely on
// this instantiation when linking.
template struct Codec<tools::Mods>;

}  // namespace brivane::json
