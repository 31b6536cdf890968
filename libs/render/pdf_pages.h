#pragma once
// Pages of placed PDF files: count, natural size, page boxes and rendering. Structure comes from
// qpdf, pixels from poppler; both open the file with the empty password, so a file encrypted
// only against changes reads, and any other encrypted file gives none. Every call parses its
// own copy of the bytes; every failure (damaged file, page out of range) gives none.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/pixmap.h"

namespace brivane::render {

using PdfBytes = std::span<const std::uint8_t>;

// A box relative to the visible page area (crop box within media box), in points: dx from its
// left edge, dy down from its top edge, in the page's unrotated space.
struct BoxOffset {
    double dx = 0, dy = 0, width = 0, height = 0;
    bool operator==(const BoxOffset&) const = default;
};

// A4 in points, the size of pages whose visible area is empty.
inline constexpr float A4_WIDTH_PT = 595.2756f;
inline constexpr float A4_HEIGHT_PT = 841.8898f;

std::optional<std::uint32_t> pdf_page_count(PdfBytes bytes);

// The visible size of page `page` (zero-based) in points, sides at least 1, turned with the
// page's rotation; an empty visible area gives A4.
std::optional<std::pair<double, double>> pdf_page_size(PdfBytes bytes, std::uint32_t page);

// Where the "art", "trim", "bleed" or "media" box lies; any other name gives the visible area.
std::optional<BoxOffset> pdf_page_box(PdfBytes bytes, std::uint32_t page, std::string_view which);

// Why a placed file gives no pixels: its bytes do not read as what they claim to be, or its page
// passed the drawing deadline.
enum class DecodeFailure : std::uint8_t { Unreadable, TooSlow };

// The longest a placed PDF page may take to draw. The page is drawn in a child process, which is
// stopped at the deadline: a page that draws slowly (hundreds of megabytes of content) then gives
// none, as a damaged one does, and holds the lock shared with the other vector readers no longer
// than that.
inline constexpr std::chrono::milliseconds PDF_PAGE_DEADLINE{10'000};
// The deadline the renderer's decoder gives pages: PDF_PAGE_DEADLINE unless set otherwise (tests
// set it near 0 to see a page pass it).
std::chrono::milliseconds pdf_page_deadline();
void set_pdf_page_deadline(std::chrono::milliseconds deadline);

// The page drawn with its longer side at most `max_px` pixels and at most 8 pixels a point, on a
// transparent background, rotated as the page says; at least 1 × 1 pixels. None past `deadline`.
std::optional<Pixmap> render_pdf_page(PdfBytes bytes, std::uint32_t page, std::uint32_t max_px,
                                      std::chrono::milliseconds deadline = PDF_PAGE_DEADLINE);
// The same, saying why there is none.
std::expected<Pixmap, DecodeFailure> draw_pdf_page(PdfBytes bytes, std::uint32_t page, std::uint32_t max_px,
                                                   std::chrono::milliseconds deadline);

// The page as PNG bytes, rendered as render_pdf_page does after the named optional-content
// layers are turned off (names matching no layer, and files without layers, render as they
// are); none when the page cannot be rendered, empty bytes when it cannot be encoded.
std::optional<std::vector<std::uint8_t>> pdf_page_png(PdfBytes bytes, std::uint32_t page, std::uint32_t max_px,
                                                      const std::vector<std::string>& hidden);

}  // namespace brivane::render
