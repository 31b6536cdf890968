#pragma once
// A story's thread of text frames as composition sees it: one `FrameSpec` per text frame, in
// thread order, with its text area, page, baseline grid and the text-wrap areas of other items,
// all in the frame's text space.
//
// Text space is the frame item's own untransformed space (that of its path, before its `xf` and
// its groups' transforms), turned a quarter for a vertical story so that lines still run along x
// and advance along y: there a frame point (x, y) is (y − y0, x1 − x) of the text area
// (x0, y0, x1, y1), the inverse of `Document::text_local`. Drawing and export map text space back
// through the item's full transform.
//
// Nothing fails: missing stories, frames and pages, non-text items and paths without bounds give
// fewer frames, absent fields or zero rectangles. A frame whose transform cannot be inverted gets
// no exclusions and no page area (never non-finite coordinates).

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/ids.h"
#include "doc/item/frame.h"
#include "doc/item/wrap.h"
#include "geom/primitives.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::compose {

// The page under a frame, and the page less its margins, in text space (bounding boxes).
struct PageArea {
    geom::Rect page;
    geom::Rect margin;
    friend bool operator==(const PageArea&, const PageArea&) = default;
};

// An area the text must avoid: the wrapping item's grown bounds in text space (bounding box).
struct Exclusion {
    geom::Rect rect;
    doc::WrapMode mode = doc::WrapMode::BoundingBox;  // never None
    friend bool operator==(const Exclusion&, const Exclusion&) = default;
};

// One frame of a story's thread.
struct FrameSpec {
    doc::TextFrameOptions options;  // the frame's; for type on a path a single-line variant
    std::optional<std::size_t> page_index;  // in the document's page sequence; absent on parents
    std::optional<std::array<double, 2>> baseline_grid;  // start, increment (> 0), text space
    std::optional<PageArea> page_area;
    std::vector<Exclusion> exclusions;
    std::optional<std::string> page_name;  // always set by `frame_specs`
    doc::ItemId item;
    geom::Rect rect;  // the text area
    bool vertical = false;
    bool left_page = false;
    bool on_path = false;  // type on a path: its height follows the story's type sizes

    // The column rectangles of `rect` in flow order, at least one.
    std::vector<geom::Rect> columns() const;

    friend bool operator==(const FrameSpec&, const FrameSpec&) = default;
};

class ItemLocations;

// The frames of the story's thread that exist and are text frames, in thread order; empty for
// a story the document does not hold. Pure: safe on any thread.
// `index` (built once from this very snapshot, for a pass over many stories) finds the frames
// and their pages; without it `Document::find` searches the spreads for each frame.
std::vector<FrameSpec> frame_specs(const doc::Document& document, doc::StoryId story,
                                   const ItemLocations* index = nullptr);

// The width of the frame's first column, 300 when the story has no frame (the table-column
// command's measure).
double first_column_width(const doc::Document& document, doc::StoryId story);

}  // namespace brivane::compose
