#pragma once
// SVG through librsvg: parsing with the program's own fonts (the compiled-in files, no system
// fonts; serif, sans-serif and monospace mapped to Source Serif 4, Source Sans 3 and JetBrains
// Mono, unknown families to Source Sans 3) and drawing into a premultiplied RGBA canvas.
// Files are read from memory with no base location, so no outside resource is ever fetched, and
// within librsvg's default limits. Damaged or unparsable SVG gives none.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "images/images.h"

struct _RsvgHandle;
struct _cairo;

namespace brivane::images {

// One lock for the vector readers (librsvg here, poppler in the renderer), which share the
// process-wide font and cairo machinery: every parse and draw holds it.
std::mutex& vector_reader_lock();

namespace svg_options {

// The font set the SVG reader draws with, built once on first use (from any thread).
struct Options;
const Options& opts();

// Makes the calling thread's SVG text use the program's font set; done by every SVG draw, and
// by other code that hands SVG to librsvg on its own.
void use_on_this_thread();

}  // namespace svg_options

// A parsed SVG document with its size in user units (96 per inch).
struct SvgTree {
    std::shared_ptr<_RsvgHandle> handle;
    float width = 0;
    float height = 0;
};

// Parses the bytes; none on a parse error. Without width and height the view box gives the
// size; without either it is 100 × 100.
std::optional<SvgTree> svg_tree(Bytes bytes);

// Draws the whole document into `cr`, fitted to the viewport 0, 0, `width`, `height` in its
// units; whether librsvg drew all of it (called with `vector_reader_lock` held and the thread's
// fonts set, see `svg_options::use_on_this_thread`).
bool draw_svg_document(const SvgTree& tree, _cairo* cr, double width, double height);

// The document drawn so that its longer side is `max_side` pixels: premultiplied RGBA, each side
// at least 1 pixel. None when it does not parse or the canvas would exceed MAX_DECODED_BYTES.
std::optional<RgbaImage> render_svg(Bytes bytes, std::uint32_t max_side);

}  // namespace brivane::images
