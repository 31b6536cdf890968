#pragma once
// Changed areas between two snapshots of one document: which rectangles of which document
// spreads must be drawn again after an edit. Unchanged spreads, items and stories are the same
// shared records in both snapshots and are never looked into; changed text is compared frame by
// frame through the compositions the cache holds. Whatever cannot be bounded cheaply (settings,
// styles, swatches, stroke styles, conditions, hyphenation exceptions, layers, pages, parent
// spreads, numbering, effects, text wrap, text that depends on other stories) answers none: draw
// everything again.

#include <optional>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "geom/primitives.h"

namespace brivane::doc {
struct Document;
struct Item;
}  // namespace brivane::doc

namespace brivane::compose {
class Cache;
}

namespace brivane::render::damage {

using Area = std::pair<doc::SpreadRef, geom::Rect>;

// The areas that differ between `old` and `new_` (document spreads, spread coordinates, points),
// an empty list when nothing visible changed, none when everything must be drawn again.
std::optional<std::vector<Area>> damage_with(const doc::Document& old, const doc::Document& new_,
                                             const compose::Cache* cache);

// The area a top-level item covers, grown for its stroke and arrowheads (and further for a text
// frame); none when it or a member has effects or a text wrap.
std::optional<geom::Rect> item_area(const doc::Item& item);

// The area of a text frame wherever it lies (groups and parent spreads included), grown by a
// margin that depends on its size; none when it is not found.
std::optional<Area> frame_area(const doc::Document& document, doc::ItemId item);

// The stories of the text frames in `item`: the item, then group members depth first.
std::vector<doc::StoryId> text_stories(const doc::Item& item);

}  // namespace brivane::render::damage
