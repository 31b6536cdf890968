#pragma once
// Type on a path: the composed single line of a type-on-a-path frame bent onto the frame's path.
// Every visible glyph's outline is set at the path point under the glyph's centre, turned to the
// path's direction there, and the outlines are gathered per run style so that the caller fills
// and strokes each group in its style's colours (the renderer and the PDF writer).

#include <cstdint>
#include <utility>
#include <vector>

#include "compose/composed.h"
#include "doc/item/wrap.h"
#include "geom/bezier.h"

namespace brivane::fonts {
class FontDb;
}

namespace brivane::compose {

// The height of `line` that runs along the path for an alignment.
double path_reference_height(const Line& line, doc::PathAlign align);

// (run style index into `composed.styles`, the outlines of all glyphs of that style in the
// frame's text space), in the order each style is first met. Glyphs without an outline (spaces),
// invisible glyphs and glyphs that cannot be placed (an empty path) are left out; glyphs beyond
// the path's end pile up at its end. Outlines come from `fonts` (the process-wide database when
// none is given).
std::vector<std::pair<std::uint32_t, geom::BezPath>> path_glyphs(const ComposedStory& composed,
                                                                   const FrameText& frame, const geom::BezPath& path,
                                                                   const doc::PathType& type,
                                                                   const fonts::FontDb* fonts = nullptr);

}  // namespace brivane::compose
