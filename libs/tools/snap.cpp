/*
 * Works out how far a rectangle must shift, in spread coordinates, to line up with grids, guides,
 * pages and items, and builds the canvas overlays that show why. The entry point turns the snap
 * zone into a tolerance, hands rotation off to its own search, and otherwise searches the two axes
 * independently. On an axis the sources are tried in a fixed order and the first with a candidate
 * in tolerance answers. Both shifts are known before any guide is drawn, because a guide on one
 * axis spans the rectangle as moved on the other. The functions after the entry point help callers
 * measure moving items, apply a snap, re-lay its dimension guides and normalise angles.
 */
#include "tools/snap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/selection.h"
#include "tools/snap_search.h"

namespace brivane::tools::snap {

namespace {

bool finite(double v) { return std::isfinite(v); }

bool contains(const std::vector<doc::ItemId>& ids, doc::ItemId id) { return std::ranges::find(ids, id) != ids.end(); }

// The extent of a rectangle on an axis, and across it, low before high.
std::pair<double, double> extent(const geom::Rect& r, Axis axis) {
    // A box dragged past its opposite edge arrives inside out, with x0 above x1, so the raw
    // corners cannot serve as low and high.
    const double a = axis == Axis::X ? r.x0 : r.y0;
    const double b = axis == Axis::X ? r.x1 : r.y1;
    return {std::min(a, b), std::max(a, b)};
}

Axis other(Axis axis) { return axis == Axis::X ? Axis::Y : Axis::X; }

// Both ends are inclusive, so ranges that merely touch count: 0 to 100 overlaps 100 to 150.
bool overlaps(std::pair<double, double> a, std::pair<double, double> b) {
    return a.first <= b.second && b.first <= a.second;
}

// Corners of a box mapped through a transform, a coordinate that is not a number losing to the
// other.
geom::Rect mapped_box(const geom::Affine& xf, const geom::Rect& r) {
    // fmin and fmax return the other operand when one is NaN, so the first usable corner replaces
    // these seeds. If a coordinate is NaN at every corner, the result stays NaN and the caller's
    // finiteness test drops the box.
    double x0 = NAN, y0 = NAN, x1 = NAN, y1 = NAN;
    // Under rotation or skew any of the four corners can become the extreme one, so two opposite
    // corners are not enough.
    for (geom::Point c : {geom::Point{r.x0, r.y0}, geom::Point{r.x1, r.y0}, geom::Point{r.x0, r.y1},
                          geom::Point{r.x1, r.y1}}) {
        const geom::Point p = xf.apply(c);
        x0 = std::fmin(x0, p.x);
        y0 = std::fmin(y0, p.y);
        x1 = std::fmax(x1, p.x);
        y1 = std::fmax(y1, p.y);
    }
    return {x0, y0, x1, y1};
}

// A NaN coordinate fails the comparison and so is never near anything.
bool near(geom::Point a, geom::Point b) { return std::fabs(a.x - b.x) <= 1e-6 && std::fabs(a.y - b.y) <= 1e-6; }

// The first guide among the overlays running between a and b, in either direction.
Overlay::Guide* find_guide(std::vector<Overlay>& overlays, geom::Point a, geom::Point b) {
    // The result points into the vector, so it must be used before anything is added to the
    // overlays.
    for (Overlay& o : overlays)
        if (auto* g = std::get_if<Overlay::Guide>(&o.value))
            if ((near(g->from, a) && near(g->to, b)) || (near(g->from, b) && near(g->to, a))) return g;
    return nullptr;
}

// The best candidate on one axis: a candidate replaces the held one only when strictly closer.
class AxisSearch {
public:
    AxisSearch(const Search& s, Axis axis) : s_(s), axis_(axis) {
        const geom::Rect& r = s.query.rect;
        lines_ = axis == Axis::X ? std::array{r.x0, (r.x0 + r.x1) / 2, r.x1} : std::array{r.y0, (r.y0 + r.y1) / 2, r.y1};
        flags_ = axis == Axis::X ? s.query.x_edges : s.query.y_edges;
    }

    const std::optional<AxisHit>& best() const { return best_; }
    // Moves the hit out, so this belongs at the end of a search, after the last offer.
    std::optional<AxisHit> take() { return std::move(best_); }

    // A target position against moving line i (0 low, 1 centre, 2 high).
    void offer(double target, int i, const std::optional<geom::Rect>& box = std::nullopt) {
        if (!flags_[i] || !finite(target)) return;
        const double d = target - lines_[i];
        if (!finite(d) || std::fabs(d) > s_.t) return;
        // On a tie the earlier offer stays, so the order of the offers is a priority: after +2, an
        // equally close -2 changes nothing.
        if (best_ && !(std::fabs(d) < std::fabs(best_->delta))) return;
        best_ = AxisHit{.box = box, .delta = d, .pos = target};
    }

    void offer_line(double position) {
        for (int i = 0; i < 3; ++i) offer(position, i);
    }

    void offer_box(const geom::Rect& box) {
        const auto [b0, b1] = edges_of(box);
        const ViewSettings& v = s_.ctx.view;
        // Each outer line is tried against both edges of the box, so the rectangle can align with
        // the box or sit flush against it. The box travels with the offer because a hit that
        // carries one gets a guide drawn along it.
        if (v.alignEdges) {
            offer(b0, 0, box);
            offer(b1, 0, box);
            offer(b0, 2, box);
            offer(b1, 2, box);
        }
        if (v.alignCenters) offer((b0 + b1) / 2, 1, box);
    }

    double line(int i) const { return lines_[i]; }
    bool flagged(int i) const { return flags_[i]; }

private:
    std::pair<double, double> edges_of(const geom::Rect& box) const {
        return axis_ == Axis::X ? std::pair{box.x0, box.x1} : std::pair{box.y0, box.y1};
    }

    const Search& s_;
    Axis axis_;
    std::array<double, 3> lines_{};
    Edges flags_{};
    std::optional<AxisHit> best_;
};

// The document grid: lines every step from the origin of the page under the rectangle's centre.
void document_grid(const Search& s, Axis axis, AxisSearch& out) {
    const doc::DocumentGrid& grid = s.ctx.doc.settings->grid;
    // Vertical grid lines are spaced along X and horizontal ones along Y, hence the crossed names.
    // Zero subdivisions count as one; a spacing of 72 with 8 subdivisions gives a step of 9.
    const double spacing = axis == Axis::X ? grid.vertical : grid.horizontal;
    const double step = spacing / std::max<std::uint32_t>(grid.subdivisions, 1);
    // The negated comparisons also reject NaN, which a plain "<= 0" test would let through.
    if (!(spacing > 0) || !finite(spacing) || !(step > 0) || !finite(step) || !s.spread) return;
    const auto page = s.spread->page_at_x((s.query.rect.x0 + s.query.rect.x1) / 2);
    if (!page) return;
    // Pages sit side by side with their tops at 0, so just the X origin depends on the page.
    const double origin = axis == Axis::X ? s.spread->pages[*page].x : 0.0;
    // Rounds to the nearest grid line: with origin 100 and step 9, a line at 120 is 2.22 steps in,
    // so the target is 118 and the delta -2.
    for (int i = 0; i < 3; ++i)
        if (out.flagged(i)) out.offer(origin + step * std::round((out.line(i) - origin) / step), i);
}

// The baseline grid of every page under the rectangle, measured from the page's top.
void baseline_grid(const Search& s, AxisSearch& out) {
    const doc::BaselineGrid& grid = s.ctx.doc.settings->baselineGrid;
    const double inc = grid.increment, start = grid.start;
    if (!(inc > 0) || !finite(inc) || !finite(start) || !s.spread) return;
    const auto across = extent(s.query.rect, Axis::X);
    for (const doc::Page& page : s.spread->pages) {
        const double px0 = page.x, px1 = page.x + page.width;
        if (!finite(px0) || !finite(px1) || !overlaps({px0, px1}, across)) continue;
        if (!(page.height > 0) || !finite(page.height)) continue;
        // The whole numbers k >= 0 with 0 <= start + k * inc < height.
        double k_lo = std::max(0.0, std::ceil(-start / inc));
        // Taking the ceiling and subtracting one keeps the last line strictly above the page's
        // bottom: height 100, start 10 and increment 10 give 8, the line at 90, not 100. The two
        // loops then correct any rounding error left by the division.
        double k_hi = std::ceil((page.height - start) / inc) - 1;
        while (k_hi >= k_lo && start + k_hi * inc >= page.height) --k_hi;
        while (k_lo <= k_hi && start + k_lo * inc < 0) ++k_lo;
        // No baseline falls on this page, for example when the start lies at or below its bottom.
        // The clamp further down needs its low bound not to exceed its high one.
        if (k_hi < k_lo) continue;
        for (int i = 0; i < 3; ++i) {
            if (!out.flagged(i)) continue;
            // The clamp makes a line outside the grid aim at the first or last baseline. With
            // start 36 and increment 12, a line at 30 rounds to k = -1, is clamped to 0 and aims
            // at 36; the tolerance still decides whether that counts.
            const double k = std::clamp(std::round((out.line(i) - start) / inc), k_lo, k_hi);
            out.offer(start + k * inc, i);
        }
    }
}

// Ruler guides, margins and columns of every page of the spread.
void guides_margins_columns(const Search& s, Axis axis, AxisSearch& out) {
    const doc::Document& d = s.ctx.doc;
    // The caller has already returned if there is no spread, so the pointer is not checked here.
    const doc::Spread& spread = *s.spread;
    const geom::Rect area = spread.bounds();
    const auto across = extent(s.query.rect, other(axis));
    const auto wanted = axis == Axis::X ? doc::Orientation::Vertical : doc::Orientation::Horizontal;
    for (const doc::Page& page : spread.pages) {
        for (const doc::Guide& guide : page.guides) {
            if (guide.orientation != wanted || !finite(guide.position)) continue;
            if (guide.layer) {
                // A guide is skipped when its layer is found and hides it; a layer id that matches
                // nothing leaves the guide active.
                const auto layer = std::ranges::find(d.layers, *guide.layer, &doc::Layer::id);
                if (layer != d.layers.end() && !(layer->visible && layer->showGuides)) continue;
            }
            std::pair<double, double> reach;
            // A guide attracts just where it crosses the rectangle. A spread guide reaches across
            // the whole spread, a page guide no further than its own page.
            if (axis == Axis::X) reach = guide.spread ? std::pair{0.0, area.y1} : std::pair{0.0, page.height};
            else reach = guide.spread ? std::pair{area.x0, area.x1} : std::pair{page.x, page.x + page.width};
            if (overlaps(reach, across)) out.offer_line(guide.position);
        }
        // Unlike ruler guides, margins and columns are offered without a reach test, so those of a
        // neighbouring page attract too.
        const geom::Rect m = page.margin_rect();
        out.offer_line(axis == Axis::X ? m.x0 : m.y0);
        out.offer_line(axis == Axis::X ? m.x1 : m.y1);
        if (axis == Axis::X)
            for (const geom::Rect& c : page.column_rects()) {
                out.offer_line(c.x0);
                out.offer_line(c.x1);
            }
    }
}

// Pages, items and the parent items shown on the spread, as boxes.
void smart_guides(const Search& s, AxisSearch& out) {
    for (const doc::Page& page : s.spread->pages) out.offer_box({page.x, 0.0, page.x + page.width, page.height});
    for (const auto& item : s.spread->items)
        if (const auto box = s.item_target_rect(*item)) out.offer_box(*box);
    // The shift moves a parent item sideways from its place on the parent to where the document
    // page shows it.
    s.for_each_parent_item([&](const doc::Item& item, double shift) {
        if (const auto box = s.item_target_rect(item))
            out.offer_box({box->x0 + shift, box->y0, box->x1 + shift, box->y1});
    });
}

// At most one hit on an axis: the first group that produces a candidate answers.
std::optional<AxisHit> first_on_axis(const Search& s, Axis axis) {
    const ViewSettings& v = s.ctx.view;
    const auto group = [&](auto&& fill) -> std::optional<AxisHit> {
        AxisSearch out(s, axis);
        fill(out);
        return out.take();
    };
    if (v.snapToDocumentGrid)
        if (auto hit = group([&](AxisSearch& o) { document_grid(s, axis, o); })) return hit;
    // The groups below dereference the spread, so this check must stay ahead of them; the document
    // grid above makes its own.
    if (!s.spread) return std::nullopt;
    // Baselines run horizontally and so matter on Y alone. They need guide snapping but, unlike
    // the ruler guides below, not the switch that shows guides.
    if (axis == Axis::Y && v.snapToGuides)
        if (auto hit = group([&](AxisSearch& o) { baseline_grid(s, o); })) return hit;
    if (v.snapToGuides && v.guides)
        if (auto hit = group([&](AxisSearch& o) { guides_margins_columns(s, axis, o); })) return hit;
    if (v.smartGuides && (v.alignEdges || v.alignCenters))
        if (auto hit = group([&](AxisSearch& o) { smart_guides(s, o); })) return hit;
    const SnapMode mode = s.query.mode;
    if (mode == SnapMode::Move && v.smartGuides && v.smartSpacing)
        if (auto hit = equal_spacing(s, axis)) return hit;
    if ((mode == SnapMode::Resize || mode == SnapMode::Draw) && v.smartGuides && v.smartDimensions)
        if (auto hit = dimensions(s, axis)) return hit;
    return std::nullopt;
}

// What a hit draws: a guide along a box hit, its gap marks, its dimension line and label.
void push_hit_guides(const Search& s, Axis axis, const AxisHit& hit, const geom::Rect& snapped,
                     std::vector<Overlay>& out) {
    const geom::Affine xf = to_canvas(s);
    if (hit.box) {
        const auto [lo1, hi1] = extent(snapped, other(axis));
        const auto [lo2, hi2] = extent(*hit.box, other(axis));
        // The guide spans both boxes and overhangs them by 6 spread units, added before the
        // transform: extents 10 to 30 and 50 to 80 give 4 to 86.
        const double lo = std::min(lo1, lo2) - 6.0, hi = std::max(hi1, hi2) + 6.0;
        const geom::Point a = axis == Axis::X ? geom::Point{hit.pos, lo} : geom::Point{lo, hit.pos};
        const geom::Point b = axis == Axis::X ? geom::Point{hit.pos, hi} : geom::Point{hi, hit.pos};
        out.push_back(Overlay::Guide{xf.apply(a), xf.apply(b)});
    }
    for (const GapMark& g : hit.gaps) {
        const geom::Point a = xf.apply(g.from), b = xf.apply(g.to);
        if (a.is_finite() && b.is_finite()) out.push_back(Overlay::Measure{g.text, a, b});
    }
    if (hit.label) {
        if (hit.segment && hit.segment->first.is_finite() && hit.segment->second.is_finite())
            out.push_back(Overlay::Guide{xf.apply(hit.segment->first), xf.apply(hit.segment->second)});
        const geom::Point at = xf.apply(s.query.pivot);
        if (at.is_finite()) out.push_back(Overlay::Label{*hit.label, at});
    }
}

}  // namespace

// ---- the search state

bool Search::excluded(doc::ItemId id) const {
    // A moving item never attracts, whatever the selection.
    if (contains(query.moving, id)) return true;
    // Selected items attract unless the query excludes them, whereas the moving ones above are
    // ruled out either way.
    return query.exclude_selection && contains(ctx.selection.items, id);
}

// A group without members is not one here; callers then fall back to the item's own visible
// bounds.
bool is_member_group(const doc::Item& item) {
    const auto* g = item.content.group();
    return item.shape == doc::Shape::Group && g && !g->items.empty();
}

// Unions the boxes of a group's visible members, each mapped through the group's transform. Nested
// groups recurse, so transforms build up from the inside out and the result is in the coordinates
// that hold the outermost group. With a search, excluded members are left out, so a group still
// attracts by the rest while one of its members is dragged; with null, the visible members count
// regardless of selection.
std::optional<geom::Rect> group_box(const doc::Item& group, const Search* search, std::size_t depth,
                                    std::unordered_set<doc::ItemId>& visited) {
    // The visited set spans the whole walk and, with the depth limit, ends recursion even if a
    // group contains itself. A group id met a second time contributes nothing.
    if (depth >= MAX_DEPTH || !visited.insert(group.id).second) return std::nullopt;
    std::optional<geom::Rect> out;
    for (const auto& member : group.content.group()->items) {
        if (member->hidden || (search && search->excluded(member->id))) continue;
        const auto box = is_member_group(*member) ? group_box(*member, search, depth + 1, visited)
                                                  : std::optional(member->visible_bounds());
        // Dropping a bad member here keeps one broken box from spoiling the union of the others.
        if (!box || !box->is_finite()) continue;
        const geom::Rect mapped = mapped_box(group.xf, *box);
        if (!mapped.is_finite()) continue;
        out = out ? out->union_with(mapped) : mapped;
    }
    if (out && !out->is_finite()) return std::nullopt;
    return out;
}

std::optional<geom::Rect> Search::item_target_rect(const doc::Item& item) const {
    if (item.hidden || excluded(item.id)) return std::nullopt;
    if (is_member_group(item)) {
        std::unordered_set<doc::ItemId> visited;
        return group_box(item, this, 0, visited);
    }
    const geom::Rect box = item.visible_bounds();
    if (!box.is_finite()) return std::nullopt;
    return box;
}

void Search::for_each_parent_item(const std::function<void(const doc::Item&, double)>& visit) const {
    if (query.spread.kind != doc::SpreadRef::Kind::Doc || !spread) return;
    // One parent spread in the layout is enough to stop parent items from attracting.
    for (const SpreadSlot& slot : ctx.layout.slots)
        if (slot.spread.kind == doc::SpreadRef::Kind::Parent) return;
    const doc::Document& d = ctx.doc;
    const auto parent_by_id = [&](doc::SpreadId id) -> const doc::Spread* {
        for (const auto& p : d.parents)
            if (p->id == id) return p.get();
        return nullptr;
    };
    for (const doc::Page& page : spread->pages) {
        if (!page.showParentItems || !page.parent) continue;
        std::unordered_set<doc::SpreadId> seen;
        // Climbs from the page's parent through the parents it is based on. The seen set ends a
        // loop: A based on B based on A visits A, then B, then stops.
        for (const doc::Spread* p = parent_by_id(*page.parent); p && seen.insert(p->id).second;
             p = p->parent && p->parent->basedOn ? parent_by_id(*p->parent->basedOn) : nullptr) {
            // Moves on to the next parent in the chain, and keeps the size minus one below from
            // wrapping around.
            if (p->pages.empty()) continue;
            const bool several = p->pages.size() >= 2;
            // A left page takes the first page of a parent with several, any other page takes the
            // last, and a single-page parent serves both sides.
            const std::size_t chosen = page.side == doc::PageSide::Left && several ? 0 : p->pages.size() - 1;
            // Maps parent X to document X: a document page at 0 that uses a parent page at 600
            // gets a shift of -600.
            const double shift = page.x - p->pages[chosen].x;
            if (!finite(shift)) continue;
            for (const auto& item : p->items) {
                if (contains(page.overridden, item->id)) continue;
                if (several) {
                    const geom::Rect b = item->bounds();
                    // An item belongs to the parent page under its centre. A centre over no page
                    // gives an empty result, which differs from the chosen index, so the item is
                    // skipped.
                    if (p->page_at_x((b.x0 + b.x1) / 2) != chosen) continue;
                }
                visit(*item, shift);
            }
        }
    }
}

geom::Affine to_canvas(const Search& s) {
    const SpreadSlot* slot = s.ctx.layout.slot(s.query.spread);
    // With no slot for the spread, overlays stay in spread coordinates.
    return slot ? slot->xf : geom::Affine::identity();
}

// The angle in degrees of the transformed x axis, above -180 and up to 180. Negating the second
// coefficient makes a turn towards negative y positive: coefficients 0 and -1 give 90. A collapsed
// axis has no direction and gives 0.
double angle_of(const geom::Affine& xf) {
    const auto& m = xf.as_coeffs();
    if (std::hypot(m[0], m[1]) < 1e-12) return 0.0;
    const double deg = std::atan2(-m[1], m[0]) * 180.0 / std::numbers::pi;
    return deg <= -179.999999999 ? 180.0 : deg;
}

// ---- the entry point

Snap snap(const ToolContext& ctx, const SnapQuery& query) {
    const ViewSettings& v = ctx.view;
    if (!query.rect.is_finite()) return {};
    if (!v.snapToGuides && !v.snapToDocumentGrid && !v.smartGuides) return {};
    if (!(v.snap_zone > 0) || !finite(v.snap_zone)) return {};
    // Dividing by the zoom turns the zone into spread units: a zone of 8 at zoom 2 gives a
    // tolerance of 4. The floor prevents division by zero.
    const double t = v.snap_zone / std::max(v.zoom, 1e-9);
    if (!(t > 0) || !finite(t)) return {};
    const Search s{ctx, query, t, ctx.doc.spread(query.spread)};
    if (query.mode == SnapMode::Rotate) return rotation(s);

    std::optional<AxisHit> hits[2];
    const Edges* flags[2] = {&query.x_edges, &query.y_edges};
    // The axis value is used as the index, so X must be 0 and Y 1 for the hits to match dx and dy
    // below.
    for (Axis axis : {Axis::X, Axis::Y}) {
        const Edges& f = *flags[static_cast<int>(axis)];
        if (f[0] || f[1] || f[2]) hits[static_cast<int>(axis)] = first_on_axis(s, axis);
    }
    Snap out;
    if (hits[0]) {
        out.dx = hits[0]->delta;
        out.x_dimension = hits[0]->dimension;
    }
    if (hits[1]) {
        out.dy = hits[1]->delta;
        out.y_dimension = hits[1]->dimension;
    }
    // Shifts the whole rectangle even during a resize, since it only sets how far the guides
    // extend; the caller applies the deltas to the real box.
    const geom::Rect snapped{query.rect.x0 + out.dx, query.rect.y0 + out.dy, query.rect.x1 + out.dx,
                             query.rect.y1 + out.dy};
    for (Axis axis : {Axis::X, Axis::Y})
        if (const auto& hit = hits[static_cast<int>(axis)]) push_hit_guides(s, axis, *hit, snapped, out.overlays);
    return out;
}

// ---- functions around a snap

std::optional<geom::Rect> moving_bounds(const doc::Item& item) {
    if (is_member_group(item)) {
        std::unordered_set<doc::ItemId> visited;
        // Passes no search, because the exclusions would drop the very items whose bounds are
        // wanted here.
        return group_box(item, nullptr, 0, visited);
    }
    const geom::Rect box = item.visible_bounds();
    if (!box.is_finite()) return std::nullopt;
    return box;
}

// Moves an edge when exactly one outer edge of its axis is flagged; with both or neither, that
// axis stays as it is. The two axes are handled separately, so a delta that is not finite on one
// does not block the other.
geom::Rect nudge_edges(geom::Rect rect, Edges x_edges, Edges y_edges, double dx, double dy) {
    if (finite(dx)) {
        if (x_edges[0] && !x_edges[2]) rect.x0 += dx;
        else if (x_edges[2] && !x_edges[0]) rect.x1 += dx;
    }
    if (finite(dy)) {
        if (y_edges[0] && !y_edges[2]) rect.y0 += dy;
        else if (y_edges[2] && !y_edges[0]) rect.y1 += dy;
    }
    return rect;
}

// The line that shows a box's size on an axis after the size changes by d. The flags tell which
// side takes the change: for 10 to 30 and d = 4, a fixed low edge gives 10 to 34, a fixed high
// edge 6 to 30, both edges moving with the centre flagged 10 to 34, and both moving without it 8
// to 32, about the centre.
std::optional<std::pair<geom::Point, geom::Point>> dimension_segment(const geom::Rect& rect, Axis axis, Edges edges,
                                                                     double d) {
    if (!finite(d) || !rect.is_finite()) return std::nullopt;
    auto [lo, hi] = extent(rect, axis);
    if (!edges[0]) {
        hi += d;
    } else if (!edges[2]) {
        lo -= d;
    } else if (edges[1]) {
        hi += d;
    } else {
        const double c = axis == Axis::X ? (rect.x0 + rect.x1) / 2 : (rect.y0 + rect.y1) / 2;
        const double half = d / 2 + (hi - lo) / 2;
        lo = c - half;
        hi = c + half;
    }
    // Places the line along the side with the larger cross coordinate, whichever way round the box
    // is.
    const double at = axis == Axis::X ? std::max(rect.y0, rect.y1) : std::max(rect.x0, rect.x1);
    const geom::Point a = axis == Axis::X ? geom::Point{lo, at} : geom::Point{at, lo};
    const geom::Point b = axis == Axis::X ? geom::Point{hi, at} : geom::Point{at, hi};
    if (!a.is_finite() || !b.is_finite()) return std::nullopt;
    return std::pair{a, b};
}

void lay_dimension_guides(std::vector<Overlay>& overlays, const geom::Affine& to_canvas, const geom::Rect& rect,
                          Edges x_edges, Edges y_edges, const Snap& snap) {
    lay_dimension_guides(overlays, to_canvas, rect, rect, x_edges, y_edges, snap);
}

// Moves the dimension guide a snap drew onto the box finally used. The guide is recognised by its
// ends, recomputed from the box before the snap and the dimension; a match is rewritten in place,
// so no second line appears, and without one a new guide is added.
void lay_dimension_guides(std::vector<Overlay>& overlays, const geom::Affine& to_canvas, const geom::Rect& before,
                          const geom::Rect& after, Edges x_edges, Edges y_edges, const Snap& snap) {
    for (Axis axis : {Axis::X, Axis::Y}) {
        const auto& d = axis == Axis::X ? snap.x_dimension : snap.y_dimension;
        if (!d) continue;
        const Edges edges = axis == Axis::X ? x_edges : y_edges;
        const auto seg_d = dimension_segment(before, axis, edges, *d);
        // The box after the snap already has its final size, hence a change of 0.
        const auto seg_0 = dimension_segment(after, axis, edges, 0.0);
        if (!seg_d || !seg_0) continue;
        const geom::Point a = to_canvas.apply(seg_0->first), b = to_canvas.apply(seg_0->second);
        if (!a.is_finite() || !b.is_finite()) continue;
        if (auto* g = find_guide(overlays, to_canvas.apply(seg_d->first), to_canvas.apply(seg_d->second))) {
            g->from = a;
            g->to = b;
        } else {
            overlays.push_back(Overlay::Guide{a, b});
        }
    }
}

// Does the same for a line. The snap's guide ran level from q by d, so q at (50, 20) with d = 5 is
// looked up as (50, 20) to (55, 20) and then re-laid from a to p, at whatever slope the line has.
void lay_line_dimension(std::vector<Overlay>& overlays, const geom::Affine& to_canvas, geom::Point a, geom::Point q,
                        geom::Point p, double d) {
    if (!finite(d) || !q.is_finite() || !finite(q.x + d)) return;
    const geom::Point from = to_canvas.apply(a), to = to_canvas.apply(p);
    if (!from.is_finite() || !to.is_finite()) return;
    if (auto* g = find_guide(overlays, to_canvas.apply(q), to_canvas.apply(geom::Point{q.x + d, q.y}))) {
        g->from = from;
        g->to = to;
    } else {
        overlays.push_back(Overlay::Guide{from, to});
    }
}

std::optional<double> reference_rotation(const ToolContext& ctx) {
    // The first selected item alone sets the reference, however many are selected.
    if (ctx.selection.items.empty()) return std::nullopt;
    const doc::Item* item = ctx.doc.item(ctx.selection.items.front());
    if (!item || !item->xf.is_finite()) return std::nullopt;
    return angle_of(item->xf);
}

std::optional<double> folded_rotation(double a) {
    if (!finite(a)) return std::nullopt;
    // fmod keeps the sign of its input, so negative angles are lifted by a turn before folding:
    // -190 becomes 170, and 270 becomes -90. A result at the -180 end is reported as 180, as in
    // angle_of, so a half turn has one form.
    double r = std::fmod(a, 360.0);
    if (r < 0) r += 360.0;
    if (r > 180.0) r -= 360.0;
    if (r <= -179.999999999) r = 180.0;
    return r;
}

std::optional<double> rotation_command_delta(double a, double b, double near) {
    if (!finite(a) || !finite(b) || !finite(near)) return std::nullopt;
    const double d = b - a;
    if (!finite(d)) return std::nullopt;
    // Picks the whole number of turns that brings the delta closest to near, so a rotation does
    // not jump at the half turn: from 170 to -170 with near at 15, d is -340, k is 1 and the
    // result is 20.
    const double k = std::round((near - d) / 360.0);
    if (!finite(k)) return std::nullopt;
    const double out = d + 360.0 * k;
    if (!finite(out)) return std::nullopt;
    return out;
}

}  // namespace brivane::tools::snap
