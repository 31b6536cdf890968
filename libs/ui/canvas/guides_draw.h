#pragma once
// The non-printing aids of layout work over the page image: per spread the bleed box, per page
// the baseline grid, the margins, the column edges and the ruler guides; and the frame edges:
// parent-page items outlined where the pages that use them stand, every item's edge, and the
// outlines of XML-tagged frames. Colours come from the document's settings, layers and tags.

#include "ui/kit/painter.h"

namespace brivane::doc {
struct Document;
}
namespace brivane::tools {
struct CanvasLayout;
}
namespace brivane::ui {
struct UiState;
}

namespace brivane::ui::canvas {

struct Xf;

inline constexpr kit::Rgba GUIDE_COLOUR{74, 227, 255, 255};
// Liquid guides are dashed 6 on, 3 off; parent-page item edges 2 on, 2 off (screen points).
inline constexpr kit::Dash LIQUID_DASH{6, 3, 0};
inline constexpr kit::Dash PARENT_EDGE_DASH{2, 2, 0};
inline constexpr float TAGGED_WIDTH = 2.5f;

// Bleed box, baseline grids, margins, columns and ruler guides of every slot, as the `guides`
// and `baselineGrid` keys of `ui` allow.
void draw_guides(kit::Painter& painter, const Xf& xf, const tools::CanvasLayout& layout, const doc::Document& doc,
                 const UiState& ui);
// Parent-page item edges on document pages, every item's edge and, with `taggedFrames`, the
// outlines of tagged frames.
void draw_frames(kit::Painter& painter, const Xf& xf, const tools::CanvasLayout& layout, const doc::Document& doc,
                 const UiState& ui);

}  // namespace brivane::ui::canvas
