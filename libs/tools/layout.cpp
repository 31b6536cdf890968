/*
 * Stacks spreads down the canvas and converts points between the canvas and each spread. `new_`
 * hands the running top to `place`, which builds one slot with its transform; lookups then find a
 * slot by reference and use that transform forwards, or inverted for canvas input. `of` puts a
 * small cache per thread in front of `new_`.
 */
#include "tools/layout.h"

#include <array>
#include <cmath>
#include <numbers>

#include "doc/document.h"
#include "doc/page.h"

namespace brivane::tools {

namespace {

// The inverse by the determinant as it is: the layout only builds rotations and translations.
geom::Affine invert(const geom::Affine& a) {
    const auto& m = a.m;
    // The elements map x to m[0]x + m[2]y + m[4] and y to m[1]x + m[3]y + m[5]. A rotation has
    // determinant 1, so zero is not tested for; a transform that flattens an axis must not come
    // here.
    const double inv = 1.0 / (m[0] * m[3] - m[1] * m[2]);
    return {m[3] * inv,
            -m[1] * inv,
            -m[2] * inv,
            m[0] * inv,
            (m[2] * m[5] - m[3] * m[4]) * inv,
            (m[1] * m[4] - m[0] * m[5]) * inv};
}

// The exact sine and cosine of a quarter-turn count, so that turned spreads stay on whole points.
std::pair<double, double> quarter_sin_cos(std::uint8_t q) {
    // The pair is sine first, then cosine. The library functions would leave a tiny remainder in
    // place of the zeros.
    switch (q) {
        case 1: return {1.0, 0.0};
        case 2: return {0.0, -1.0};
        case 3: return {-1.0, 0.0};
        default: return {0.0, 1.0};
    }
}

SpreadSlot place(const doc::Spread& spread, doc::SpreadRef ref, double top) {
    const auto& pages = spread.pages;
    const geom::Rect box = spread.bounds();
    const double min_x = box.x0, max_x = box.x1, max_h = box.y1;
    // The first page decides for the whole spread, and the mask keeps the count within 0 to 3.
    const std::uint8_t q = pages.empty() ? 0 : static_cast<std::uint8_t>(pages.front().viewRotation & 3u);
    const auto [sin, cos] = quarter_sin_cos(q);
    const double cx = (min_x + max_x) / 2.0;
    const double cy = max_h / 2.0;
    // A turn about (cx, cy): the last two terms move that centre back to where it was.
    const geom::Affine turn{cos, sin, -sin, cos, cx - cos * cx + sin * cy, cy - sin * cx - cos * cy};

    // The spine: the first right-hand page's left edge; else the centre when some page is single;
    // else (all left-hand pages) the right edge.
    double spine = max_x;
    bool found = false;
    for (const doc::Page& p : pages)
        if (p.side == doc::PageSide::Right) {
            spine = p.x;
            found = true;
            break;
        }
    if (!found)
        for (const doc::Page& p : pages)
            if (p.side != doc::PageSide::Left) {
                spine = cx;
                break;
            }

    const geom::Rect turned = turn.transform_rect_bbox(box);
    // Puts the turned box's top at `top` and its centre at cx - spine, where the unturned spread
    // would have it. A lone right-hand page of 600 by 800 at x = 0, turned once, has cx = 300 and
    // spine = 0, so its box is centred on 300 and runs from -100 to 700.
    const geom::Affine shift = geom::Affine::translate({cx - spine - (turned.x0 + turned.x1) / 2.0, top - turned.y0});
    SpreadSlot slot;
    slot.spread = ref;
    slot.xf = shift * turn;
    slot.rect = slot.xf.transform_rect_bbox(box);
    slot.turns = q;
    return slot;
}

}  // namespace

geom::Point SpreadSlot::to_spread(geom::Point p) const { return invert(xf).apply(p); }

CanvasLayout CanvasLayout::new_(const doc::Document& document, bool parents) {
    CanvasLayout out;
    const auto& list = parents ? document.parents : document.spreads;
    double top = 0.0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const doc::SpreadRef ref = parents ? doc::SpreadRef::parent(i) : doc::SpreadRef::doc(i);
        SpreadSlot slot = place(*list[i], ref, top);
        // The height is that of the turned box: the same page advances the stack by 600 + 72, not
        // 800 + 72.
        top += slot.rect.height() + SPREAD_GAP;
        out.slots.push_back(slot);
    }
    const double h = document.settings->pasteboard[0];
    const double v = document.settings->pasteboard[1];
    if (out.slots.empty()) {
        out.bounds = {-500.0, -500.0 - v / 2.0, 500.0, 500.0 + v / 2.0};
        return out;
    }
    for (std::size_t i = 0; i < out.slots.size(); ++i) {
        const geom::Rect& r = out.slots[i].rect;
        // The side margin is at least the spread's own width: a width of 1200 with h = 100 gives
        // 1200.
        const geom::Rect grown = r.inflate(std::max(h, r.width()), v / 2.0);
        out.bounds = i == 0 ? grown : out.bounds.union_with(grown);
    }
    // The second half of the vertical margin, added once around the union.
    out.bounds = out.bounds.inflate(0.0, v / 2.0);
    return out;
}

std::shared_ptr<const CanvasLayout> CanvasLayout::of(const std::shared_ptr<const doc::Document>& document,
                                                     bool parents) {
    if (!document) return nullptr;
    struct Kept {
        std::weak_ptr<const doc::Document> document;  // an expired one matches nothing
        bool parents = false;
        std::shared_ptr<const CanvasLayout> layout;
    };
    // One cache per thread, so no lock is needed.
    thread_local std::array<Kept, 4> kept;
    thread_local std::size_t next = 0;
    // Compares identity, not content. A null document was turned away above, so an expired entry,
    // which locks to null, cannot match, even if a new document reuses the old address.
    for (const Kept& k : kept)
        if (k.layout && k.parents == parents && k.document.lock() == document) return k.layout;
    // Entries are replaced in turn, whichever was used last. Callers share ownership of the
    // layout, so replacing an entry does not end one still in use.
    Kept& k = kept[next++ % kept.size()];
    k = {document, parents, std::make_shared<const CanvasLayout>(new_(*document, parents))};
    return k.layout;
}

const SpreadSlot* CanvasLayout::slot(doc::SpreadRef spread) const {
    for (const SpreadSlot& s : slots)
        if (s.spread == spread) return &s;
    return nullptr;
}

std::optional<geom::Rect> CanvasLayout::page_rect(const doc::Document& document, std::uint64_t page) const {
    std::uint64_t first = 0;
    for (std::size_t i = 0; i < document.spreads.size(); ++i) {
        const auto& pages = document.spreads[i]->pages;
        // The unsigned subtraction cannot wrap, because a spread is passed over only when `page`
        // lies beyond it. With spreads of 1 and 2 pages, page 2 gives 2 - 0, too large, then 2 - 1
        // = 1, the second spread's second page.
        if (page - first < pages.size()) {
            const doc::Page& p = pages[page - first];
            const SpreadSlot* s = slot(doc::SpreadRef::doc(i));
            const geom::Affine xf = s ? s->xf : geom::Affine::identity();
            return xf.transform_rect_bbox({p.x, 0.0, p.x + p.width, p.height});
        }
        first += pages.size();
    }
    return std::nullopt;
}

std::optional<std::pair<doc::SpreadRef, geom::Point>> CanvasLayout::spread_at(geom::Point p) const {
    const SpreadSlot* best = nullptr;
    double best_distance = 0.0;
    for (const SpreadSlot& s : slots) {
        // Stays zero within the reach of a spread, so two neighbours share the gap between them
        // half and half. The horizontal position plays no part.
        double distance = 0.0;
        if (p.y < s.rect.y0 - SPREAD_REACH) distance = s.rect.y0 - p.y;
        else if (p.y > s.rect.y1 + SPREAD_REACH) distance = p.y - s.rect.y1;
        // The strict comparison keeps the earlier slot on a tie.
        if (!best || distance < best_distance) {
            best = &s;
            best_distance = distance;
        }
    }
    if (!best) return std::nullopt;
    return std::pair{best->spread, best->to_spread(p)};
}

geom::Point CanvasLayout::to_spread(doc::SpreadRef spread, geom::Point p) const {
    const SpreadSlot* s = slot(spread);
    return s ? s->to_spread(p) : p;
}

geom::Vec2 CanvasLayout::delta_to_spread(doc::SpreadRef spread, geom::Vec2 v) const {
    const SpreadSlot* s = slot(spread);
    // A displacement has no origin, so only the turn is undone, not the slot's position.
    return s ? invert(s->xf).apply_vec(v) : v;
}

geom::Affine CanvasLayout::slot_xf(doc::SpreadRef spread) const {
    const SpreadSlot* found = slot(spread);
    return found ? found->xf : geom::Affine::identity();
}

}  // namespace brivane::tools
