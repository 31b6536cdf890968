#pragma once
// The text selection on the canvas, the first part of the selection's drawing: a range of
// table cells tinted; text inside one cell or footnote tinted line by line; text in a story's
// frames shown in inverse video (black bands with the selected glyphs over them in the inverse
// of their colour), rasterised on the CPU into a texture kept per pane until the selection, the
// document or the view changes; and the blinking caret of a collapsed selection. The bands and
// glyphs of each frame are kept from draw to draw until the selection or the frame's lines
// change, so that a draw makes those of the frames that changed only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "geom/primitives.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"

namespace brivane::compose {
struct FrameText;
}
namespace brivane::doc {
struct Document;
}
namespace brivane::tools {
struct SpreadSlot;
}
namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::canvas {

struct Xf;
struct FrameInfo;

inline constexpr kit::Rgba CELL_RANGE_TINT{28, 49, 90, 90};
inline constexpr kit::Rgba CELL_TEXT_TINT{35, 60, 110, 110};
// The largest side of the inverse image, in device pixels.
inline constexpr std::uint32_t INVERSE_MAX_SIDE = 8192;
// The caret's phases a second, and how soon a frame with a caret asks for the next one.
inline constexpr double CARET_PHASES = 1.6;
inline constexpr double CARET_REPAINT_MS = 330;

// Draws the active document's text selection, cells and caret; gives the screen rectangle of
// the frame holding the selection (none without a text selection, or when that frame has no
// place on the canvas).
std::optional<kit::Rect> draw_text_selection(BrivaneApp& app, kit::Painter& painter, const Xf& xf,
                                             const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                             const FrameInfo& frame);

// The number of the story's frames the last draw of a text selection in a story's frames
// looked at: those in view (for tests and statistics).
extern std::size_t SELECTION_FRAMES_DRAWN;

// The highlight of a selection in one composed frame, in the frame's text space: the bands under
// the selected text, and the selected glyphs drawn over them in inverse (line, glyph of the line).
struct FrameHighlight {
    std::vector<std::array<geom::Point, 4>> bands;
    std::vector<std::pair<std::size_t, std::size_t>> glyphs;
    bool operator==(const FrameHighlight&) const = default;
};

// The highlight of the selection [lo, hi) in `frame`, made afresh.
FrameHighlight frame_highlight(const compose::FrameText& frame, std::size_t lo, std::size_t hi);

// The highlight of composed frame `index` the interface keeps from its last draws; none when it
// keeps none (for tests).
const FrameHighlight* kept_highlight(std::size_t index);

// The number of frames whose highlight the last draw of a text selection in a story's frames
// made, rather than took as kept (for tests and statistics).
extern std::size_t SELECTION_BANDS_BUILT;

// Whether the caret shows at `time` seconds of input time.
bool caret_visible(double time);

// Where the inverse image of bands whose screen box is `bands` lands: the box cut by `clip`,
// snapped out to whole device pixels, and its size in pixels (each side 1 to INVERSE_MAX_SIDE);
// a box cut down to the largest side is shrunk to match, so the image is never stretched. None
// when nothing of it is inside the clip.
struct InverseBox {
    kit::Rect dest;
    std::uint32_t width = 1, height = 1;
};
std::optional<InverseBox> inverse_box(kit::Rect bands, kit::Rect clip, double ppp);

// The memory entry of a pane's inverse image.
kit::MemoryKey inverse_texture_key(std::uint8_t pane);

}  // namespace brivane::ui::canvas
