#pragma once
// Story composition: one story of a document set into the chain of its frames, as a
// `ComposedStory`. The paragraphs are resolved, given their generated texts (list labels, page
// numbers, note numbers, endnote numbers), shaped, hyphenated, broken into lines and placed
// column by column, with tables, footnotes, anchored objects, keep options, decorations and
// vertical justification.
//
// A pure function of its inputs: it runs on any thread, several at once. Paragraphs whose
// preparation does not depend on where they land are prepared ahead on the worker pool; the
// result is the same as composing inline. Nothing fails: text that finds no room is reported as
// the story's `overset` offset, and every loop is bounded (see place.h and prepare.h).

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "compose/composed.h"
#include "compose/frames.h"

namespace brivane::doc {
struct Document;
struct Story;
}  // namespace brivane::doc

namespace brivane::fonts {
class FontDb;
}

namespace brivane::compose {

class WorkerPool;

// Composes the story `story` of `document` into its frames (`frame_specs`) with the process-wide
// font database. A story the document does not hold gives no frames, no styles, `rev` and `len`
// 0. A pass over many stories of one snapshot passes `index`, built once from it (see
// `frame_specs`).
ComposedStory compose_story(const doc::Document& document, doc::StoryId story, const ComposeOptions& options = {},
                            const ItemLocations* index = nullptr);

// What a composition keeps so that the next composition of the same story after a text or format
// edit can start again shortly before the edit: the working state at the start of every
// paragraph, the lines as placed before the finishing steps, and each paragraph's lines as broken
// for its measure, so that later paragraphs are placed again without being shaped and broken
// again. Immutable once made.
struct Trail;

// An earlier composition of the story with its trail, and the story it was made from.
// `same_frames`: everything the frames take from the document is as it was then (the two
// signatures differ only in the story), so their specifications are the earlier ones.
struct Resume {
    std::shared_ptr<const doc::Story> story;
    std::shared_ptr<const ComposedStory> composed;
    std::shared_ptr<const Trail> trail;
    bool same_frames = false;
};

// A composition with its trail.
struct Traced {
    ComposedStory composed;
    std::shared_ptr<const Trail> trail;
};

// `trail` for the same composition with its thread cut after `frames` frames, all of the
// story's text lying before the cut; null when a paragraph's state lies past the cut.
std::shared_ptr<const Trail> cut_trail(const std::shared_ptr<const Trail>& trail, std::size_t frames);

// Process-wide counts and times of `compose_traced` calls (the cache's compositions): those
// composed in full and those that resumed an earlier composition; and, over every composition,
// the paragraphs prepared (shaped and broken) and those of them prepared ahead on the pool that
// the composition never placed. For benchmarks and statistics.
struct TracedStats {
    std::atomic<std::uint64_t> full{0};
    std::atomic<std::uint64_t> resumed{0};
    std::atomic<std::uint64_t> full_ns{0};
    std::atomic<std::uint64_t> resumed_ns{0};
    std::atomic<std::uint64_t> prepared{0};
    std::atomic<std::uint64_t> prepared_unused{0};
};
extern TracedStats TRACED_STATS;

// `compose_story` that also keeps its trail. With `from` (a composition of an earlier state of
// the same story in a document that differs only in that story's text and formats), the
// paragraphs before the edit and, from the first later paragraph whose working state equals the
// earlier composition's, the rest of the lines are taken over from `from`. The result equals
// `compose_story`'s.
// `index` finds the frames (see `frame_specs`).
Traced compose_traced(const doc::Document& document, doc::StoryId story, const ComposeOptions& options,
                      const Resume* from, const ItemLocations* index = nullptr);

// Composes `story` into `frames` (in thread order; may be empty) with `fonts`. `pool` prepares
// paragraphs ahead of placement; null composes everything on the calling thread.
ComposedStory compose_with_db(const doc::Document& document, const doc::Story& story, std::span<const FrameSpec> frames,
                              const ComposeOptions& options, fonts::FontDb& fonts, WorkerPool* pool);
ComposedStory compose_with_db(const doc::Document& document, const doc::Story& story, std::span<const FrameSpec> frames,
                              const ComposeOptions& options, fonts::FontDb& fonts);

}  // namespace brivane::compose
