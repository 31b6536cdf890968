#pragma once
// How deeply a document's containers may nest: tables in table cells, notes, objects anchored in
// text and groups, counted together along any path from a spread or a document story.

#include <cstddef>

#include "json/parse.h"

namespace brivane::doc {

struct Story;

// The deepest nesting the model holds. Each level costs at most five levels of the file's JSON
// (a table in a cell: the story's tables, the table, its cells, the cell, the cell's story), and
// the document around the outermost level and the values inside the innermost take fewer than
// forty more, so that every document within it stays inside the reader's limit and reopens.
// Imports turn what lies deeper into text; commands refuse to nest deeper.
inline constexpr std::size_t MAX_NESTING = 40;
static_assert(MAX_NESTING * 5 + 40 <= static_cast<std::size_t>(json::MAX_DEPTH));

// How deeply containers nest inside `story`: 0 for a story without tables, notes or anchored
// objects; 1 for one whose tables, notes and anchored objects hold none of their own (an
// anchored group adds its own depth), and so on.
std::size_t nesting_depth(const Story& story);

}  // namespace brivane::doc
