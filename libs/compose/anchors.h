#pragma once
// Objects anchored in text (the story's `objects`, each marked by U+E00E). Shaping reserves
// their room; `record_objects` notes each object with the line that carries its mark as the line
// is placed, and `position_objects` gives every noted object its final place once the frame's
// lines have stopped moving (after vertical justification). A mark past the end of the story's
// `objects` has no shaping entry and so no `PlacedObject`.

#include <cstddef>
#include <map>
#include <span>

#include "compose/composed.h"
#include "compose/frames.h"

namespace brivane::doc {
struct Story;
}

namespace brivane::compose {

// Notes the objects of `frame.lines[line]`, just placed: one `PlacedObject` per glyph with
// source text whose offset has an entry in `objects` (the shaping entries by mark offset).
// `shaped` are the line's shaped glyphs, which give the line's ascent for objects (its largest
// glyph ascent not counting object marks, or 0.75 × `base_size` when that is not positive).
void record_objects(FrameText& frame, std::size_t line, std::span<const shape::Glyph> shaped,
                    const std::map<std::size_t, shape::ObjectSpec>& objects, double base_size);

// Sets x and y of every object of `frame` whose line and object index are valid, by its anchor
// position in `story`: inline on the baseline, above the line by its alignment, or custom against
// the anchor, the frame, its column, the page margins or the page (the frame when the frame has
// no page area).
void position_objects(FrameText& frame, const FrameSpec& spec, const doc::Story& story);

}  // namespace brivane::compose
