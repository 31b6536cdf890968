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
// 0.
ComposedStory compose_story(const doc::Document& document, doc::StoryId story, const ComposeOptions& options = {});

// Composes `story` into `frames` (in thread order; may be empty) with `fonts`. `pool` prepares
// paragraphs ahead of placement; null composes everything on the calling thread.
ComposedStory compose_with_db(const doc::Document& document, const doc::Story& story, std::span<const FrameSpec> frames,
                              const ComposeOptions& options, fonts::FontDb& fonts, WorkerPool* pool);
ComposedStory compose_with_db(const doc::Document& document, const doc::Story& story, std::span<const FrameSpec> frames,
                              const ComposeOptions& options, fonts::FontDb& fonts);

}  // namespace brivane::compose
