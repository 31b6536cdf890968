#pragma once
// Stroke drawing: `Renderer::draw_stroke` (declared in renderer.h) and the document's stroke
// record as the rasteriser's stroke style.

#include "render/raster.h"

namespace brivane::doc {
struct Stroke;
}

namespace brivane::render {

// Width, miter limit, join and both caps of the stroke; no dashes.
raster::StrokeStyle base_style(const doc::Stroke& stroke);

}  // namespace brivane::render
