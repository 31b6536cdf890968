#pragma once
// Numbered lists: the number each paragraph shows, by the one rule that the composer's labels,
// cross-references and lists running across stories share. A paragraph of list type numbers
// takes its `startAt` (0 counting as 1) when it sets one, else the number of the list's
// previous paragraph plus one. A named list counts across the paragraphs of its name, from the
// number the list reached before the story; an unnamed one counts within its run of
// paragraphs, which list type none ends and bullets do not. Counts stop at 4294967295.

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/page.h"
#include "doc/ids.h"
#include "doc/shared.h"

namespace brivane::doc {

struct NumberedList;
struct ParaFormat;
struct Spread;
struct Story;
struct Styles;

// The number that the list `name` reached over the paragraphs of `stories`, taken in order and
// starting from 0: the value `Document::list_start` gives for the story after them. Only the
// stories' own paragraphs count (not those in table cells or notes). Each paragraph style is
// resolved once; a paragraph's own list overrides are laid over its style's values, so the work
// is linear in the paragraphs however many of them restart the list.
uint32_t list_count(const Styles& styles, std::span<const Story* const> stories, std::string_view name);

// The number the list `name` reached in the stories before `story` in reading order, or 0 when
// no definition of `lists` with that name continues across stories or the story is not in
// `stories` (`Document::list_start` over the document's parts). Nothing is cached: every call
// works the count out again, reading each story's place from one walk over the spreads.
uint32_t list_start(std::span<const NumberedList> lists, const Styles& styles, const SpreadList& spreads,
                    const std::map<StoryId, Shared<Story>>& stories, StoryId story, std::string_view name);

// Where a named list starts in a story: the number its last paragraph before the story had.
using ListStart = std::function<uint32_t(const std::string& name)>;

// The number each of `paras` shows in its list, 0 for a paragraph that shows none (list type
// none or bullets). `start` is asked once per list name, the first time the name is met.
std::vector<uint32_t> list_numbers(const Styles& styles, std::span<const ParaFormat> paras, const ListStart& start);
// The same for the first `count` paragraphs of a story (all of them by default).
std::vector<uint32_t> list_numbers(const Styles& styles, const Story& story, const ListStart& start,
                                   size_t count = SIZE_MAX);

}  // namespace brivane::doc
