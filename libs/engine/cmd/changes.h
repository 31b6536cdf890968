#pragma once
// Tracked changes: deleting text the tracked way while a document records its edits.

#include <cstddef>

namespace brivane::doc {
struct Story;
}

namespace brivane::engine::cmd::changes {

// Deletes start..end the tracked way: text marked "inserted" in the range goes, the rest stays
// marked "deleted". Answers the end of the stretch now marked "deleted" (start when nothing was
// left to mark); positions after the range move back by the bytes removed. The story must
// already be private to the caller.
std::size_t mark_deleted(doc::Story& story, std::size_t start, std::size_t end);

}  // namespace brivane::engine::cmd::changes
