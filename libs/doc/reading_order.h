#pragma once
// Reading order of stories: by the page of a story's first frame, then by story id. Footnotes
// and endnotes are numbered across stories in this order, and so are lists that continue from
// story to story.
//
// The pages come from one walk over the spreads' item trees per call, never one search per
// story or per comparison.

#include <compare>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "doc/page.h"
#include "doc/ids.h"
#include "doc/shared.h"

namespace brivane::doc {

struct Spread;
struct Story;

// The page index of what lies on no page of the document's spreads.
inline constexpr uint64_t NO_PAGE = std::numeric_limits<uint64_t>::max();

// A story's place in reading order: the page index of its first frame (NO_PAGE without frames
// or off the document's spreads), then its id.
struct ReadingKey {
    uint64_t page = NO_PAGE;
    StoryId story;
    friend constexpr auto operator<=>(const ReadingKey&, const ReadingKey&) = default;
};

// The page index (counted from 0 over the pages of all `spreads`) of each item of `items`:
// the first spread whose item tree holds the id, groups searched at any depth, and on it the
// page under the horizontal centre of the item's bounds in spread coordinates (the nearer end
// page off the pages, the spread's first page index when it has no pages). NO_PAGE for an id
// on no spread of `spreads` (parent spreads are not passed here: they hold no document page).
std::vector<uint64_t> item_pages(const SpreadList& spreads, std::span<const ItemId> items);

// The key of each story, in the order given.
std::vector<ReadingKey> reading_keys(const SpreadList& spreads, std::span<const Story* const> stories);

// The stories sorted into reading order; stable, so stories given in ascending id order keep
// it among equal pages.
std::vector<const Story*> in_reading_order(const SpreadList& spreads,
                                           std::vector<const Story*> stories);

}  // namespace brivane::doc
