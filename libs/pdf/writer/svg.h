#pragma once
// SVG as vector content: a parsed SVG document is drawn by librsvg into cairo's PDF surface in
// memory, at its natural size (user units at 96 per inch, so a page of 0.75 points a unit), and
// that one-page PDF is embedded like a placed page. Text stays text (cairo subsets the fonts);
// what cairo cannot express as vectors (filters) is rasterised at 288 dpi. Colours are RGB.

#include <optional>

#include "pdf/bytes.h"

namespace brivane::images {
struct SvgTree;
}

namespace brivane::pdf::writer {

struct SvgPdf {
    Bytes bytes;           // a one-page PDF 1.5
    bool complete = true;  // false when librsvg reported parts it could not draw
};

// Draws the tree under the lock the vector readers share and with the program's fonts; none
// when cairo cannot make the file.
std::optional<SvgPdf> svg_to_pdf(const images::SvgTree& tree);

}  // namespace brivane::pdf::writer
