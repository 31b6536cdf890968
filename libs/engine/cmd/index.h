#pragma once
// Index markers and the generated index. A marker is the mark U+E00D in a story's text; the k-th
// mark of a story stands for its k-th `IndexRef`. Markers take their pages from the shared
// composition cache, read on the current snapshot before any edit begins.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc/ids.h"
#include "doc/index.h"
#include "engine/error.h"
#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::compose {
class Cache;
}

namespace brivane::doc {
struct Document;
}

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::index {

// One marker: its story, the byte offset of its mark and the pages it covers.
struct Marker {
    doc::StoryId story;
    std::size_t pos = 0;
    doc::index::Resolved resolved;
};

// The markers of every story holding any, by story id then text order, with their pages; the
// story `skip` (the index story) is left out. Never changes the document.
std::vector<Marker> resolve(const compose::Cache& cache, const doc::Document& document,
                            std::optional<doc::StoryId> skip);

// Where a new index frame goes: a document page index and, optionally, its rectangle.
struct Placement {
    std::uint64_t page = 0;
    std::optional<geom::Rect> rect;
};

// Writes the index of `spec` into its story (a new frame and story when the document has no
// index story), making the missing index styles; {"story", "entries"}.
EngineResult<json::Value> fill_index(Session& session, const doc::IndexSpec& spec,
                                     const std::optional<Placement>& placement);

// Rewrites the index of a document outside the session (a book's member) from its own markers,
// composed afresh; the number of entries, 0 for a document without an index story.
EngineResult<std::size_t> refill(doc::Document& document);

// Adds the six index paragraph styles the document lacks.
void ensure_styles(doc::Document& document);

// Availability of "index.addReference": a caret or text selection in a story's own text, outside
// the endnote story (whose text every edit rebuilds).
std::optional<std::string> in_story_text(const Session& session);
// Availability of "index.update": "the document has no index" unless its settings name a story it has.
std::optional<std::string> has_index(const Session& session);

EngineResult<json::Value> add_reference(Session& session, const json::Value& params);
EngineResult<json::Value> list(Session& session, const json::Value& params);
EngineResult<json::Value> generate(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::index
