#pragma once
// Where each spread sits on the canvas: spreads stacked top to bottom 72 points apart, each
// with its spine on x = 0 and turned by its first page's view rotation. Built from the document
// alone (`of` keeps those of the last snapshots asked for, which cannot change), so that the
// canvas, the tools and the engine agree on it. Canvas coordinates are points with y growing downwards.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "geom/primitives.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::tools {

// Points of free space between stacked spreads.
inline constexpr double SPREAD_GAP = 72.0;
// How far above or below a spread a point still counts as level with it.
inline constexpr double SPREAD_REACH = 36.0;

struct SpreadSlot {
    doc::SpreadRef spread;
    geom::Affine xf;         // spread coordinates to canvas coordinates
    geom::Rect rect;         // the canvas box of the spread's page area
    std::uint8_t turns = 0;  // quarter turns of the spread view, 0 to 3

    // A canvas point in this spread's coordinates.
    geom::Point to_spread(geom::Point p) const;
};

struct CanvasLayout {
    std::vector<SpreadSlot> slots;  // one per spread of the chosen list, in list order
    geom::Rect bounds;              // the pasteboard the canvas scrolls over

    // Lays out the document's parent spreads when `parents`, else its spreads.
    static CanvasLayout new_(const doc::Document& document, bool parents);
    // The same for a snapshot, which never changes: the last few laid out on this thread are
    // kept while their snapshots live, so that the many asks of one frame (the canvas, the
    // status bar, each tool call) lay it out once.
    static std::shared_ptr<const CanvasLayout> of(const std::shared_ptr<const doc::Document>& document, bool parents);

    // The canvas box of document page `page` (counted over the document spreads); none past the
    // last page.
    std::optional<geom::Rect> page_rect(const doc::Document& document, std::uint64_t page) const;
    // The slot level with the point (the nearest by vertical distance, the earlier on a tie) and
    // the point in that spread's coordinates; none without slots.
    std::optional<std::pair<doc::SpreadRef, geom::Point>> spread_at(geom::Point p) const;
    // A canvas point or displacement in a spread's coordinates; the identity for a spread that
    // has no slot here.
    geom::Point to_spread(doc::SpreadRef spread, geom::Point p) const;
    geom::Vec2 delta_to_spread(doc::SpreadRef spread, geom::Vec2 v) const;
    // The slot of a spread, or null.
    const SpreadSlot* slot(doc::SpreadRef spread) const;
    // A spread's slot transform; the identity for a spread that has no slot here.
    geom::Affine slot_xf(doc::SpreadRef spread) const;
};

}  // namespace brivane::tools
