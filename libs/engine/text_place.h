#pragma once
// Where a text selection shows on the pages: the frame and the document page that hold its
// start, read from composition. A cell's text is where its row was placed (a table running over
// several pages shows each row on its own page), a footnote's where the note was placed. The
// window brings that page into view after a command that moved the caret; find answers it.

#include <cstdint>
#include <optional>

#include "doc/ids.h"

namespace brivane::compose {
class Cache;
}
namespace brivane::doc {
struct Document;
struct TextSel;
}  // namespace brivane::doc

namespace brivane::engine {

struct TextPlace {
    std::optional<doc::ItemId> frame;  // the story's first frame when composition places nothing
    std::optional<std::uint64_t> page;  // counted from 0 over the document spreads
    bool operator==(const TextPlace&) const = default;
};

// Where the start of `t` shows in `d`, composed through `cache`; nothing for a story that is
// not there.
TextPlace text_place(const doc::Document& d, const compose::Cache& cache, const doc::TextSel& t);

}  // namespace brivane::engine
