#pragma once
// Tracked changes: deleting text the tracked way while a document records its edits, and the
// `changes.*` commands that list, accept and reject the marks. The commands visit the stories of
// the document's story list only; the texts of table cells and notes are not reached.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct Story;
struct ByteRange;
enum class ChangeMark : std::uint8_t;
}  // namespace brivane::doc

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::changes {

// Deletes start..end the tracked way: text marked "inserted" in the range goes, the rest stays
// marked "deleted". Answers the end of the stretch now marked "deleted" (start when nothing was
// left to mark); positions after the range move back by the bytes removed. The story must
// already be private to the caller.
std::size_t mark_deleted(doc::Story& story, std::size_t start, std::size_t end);

// The byte ranges of the runs carrying `mark`, one per run, the last first.
std::vector<doc::ByteRange> ranges(const doc::Story& story, doc::ChangeMark mark);

// Accepts (deleted text goes) or rejects (inserted text goes) every change of the story, then
// unsets every run's mark; answers the number of changes the story had.
std::size_t resolve(doc::Story& story, bool accept);

// `changes.accept` (accept) and `changes.reject`: {story, start}, the change at that position;
// answers its range before the change.
EngineResult<json::Value> one(Session& session, const json::Value& params, bool accept);

}  // namespace brivane::engine::cmd::changes
