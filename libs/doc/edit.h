#pragma once
// Whole-document edits on item trees, beside the `Document` operations declared in
// doc/document.h: finding an item in a list of items and testing one item for a hit.

#include <cstddef>
#include <span>
#include <vector>

#include "doc/ids.h"
#include "doc/shared.h"

namespace brivane::doc {

struct Item;

namespace edit {

// Depth first, first match wins (an item before its members, earlier siblings first): true when
// the item is in `items` or inside one of its groups, `path` then extended by its indices below
// this list; otherwise `path` is as it was.
bool find_in(std::span<const Shared<Item>> items, ItemId id, std::vector<std::size_t>& path);

// Whether the item, or for a group any of its members, is hit at (x, y) in its parent's space
// within `tolerance` (a length of the item's own space): inside a closed outline (nonzero
// winding), except for an unfilled free-form path without content, or within
// tolerance + max(stroke weight, 1) / 2 of the outline. An item whose `xf` cannot be inverted
// is never hit.
bool item_hit(const Item& item, double x, double y, double tolerance);

}  // namespace edit
}  // namespace brivane::doc
