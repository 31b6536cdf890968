#pragma once
// Imposed output: booklets (two document pages side by side on every sheet side, in the order
// of a saddle-stitched booklet or of consecutive two-up printing) and folded notebooks (two
// booklet strips above each other on each side of a sheet twice the page size, with strip
// labels and cut and fold marks). Both draw the pages through the exporter's `spread`, each
// page under a clip to its own rectangle, and write a plain PDF 1.7.

#include <array>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdf/options.h"

namespace brivane::compose {
class Cache;
}
namespace brivane::doc {
struct Document;
}

namespace brivane::pdf {

enum class BookletKind : std::uint8_t { SaddleStitch, TwoUpConsecutive };

struct BookletOptions {
    std::optional<std::string> title;  // absent: the document's own title
    double space_between = 0;          // points between the two pages; negative counts as 0
    BookletKind imposition = BookletKind::SaddleStitch;
    // What the pages are drawn with, as the plain export draws them: the soft effects and the
    // CMYK pictures the caller prepared (`PdfOptions::effect_masks`, `cmyk_rasters`); the rest
    // of it is not read. Absent: none.
    std::shared_ptr<const PdfOptions> drawing;
};

// A slot of a sheet side: a 0-based page number in document order, or blank.
using Slot = std::optional<std::size_t>;
// Left and right slots.
using Side = std::array<Slot, 2>;

// The sheet sides of a booklet of `pages` pages, in print order (front and back of each sheet
// follow each other, the outermost sheet first).
std::vector<Side> booklet_sides(std::size_t pages, BookletKind kind);

// The document's pages imposed as booklet sheet sides; the report counts the sides written.
// Fails with NothingToExport (no pages, or a sheet size that is not a positive finite
// single-precision number) and Writer (a placed PDF newer than PDF 1.7, a writer failure).
std::expected<ExportReport, PdfError> export_booklet(std::shared_ptr<const doc::Document> document,
                                                     const compose::Cache& cache, const BookletOptions& options);

struct FoldedOptions {
    std::optional<std::string> title;                          // absent: the document's own title
    std::optional<std::string> strip_label;                    // absent: "strip {n}/{count} · {side}"
    std::optional<std::pair<std::string, std::string>> sides;  // front and back words
    bool flip = false;                                         // turn every back side by half a turn
    std::shared_ptr<const PdfOptions> drawing;                 // as `BookletOptions::drawing`
};

// One printed sheet of a folded notebook: front and back, each a top and a bottom strip.
struct FoldedSide {
    Side top, bottom;
    bool operator==(const FoldedSide&) const = default;
};
struct FoldedSheet {
    FoldedSide front, back;
    bool operator==(const FoldedSheet&) const = default;
};

// The printed sheets of a folded notebook of `pages` pages.
std::vector<FoldedSheet> folded_sheets(std::size_t pages);

// A strip label: every "{n}", then "{count}", then "{side}" of the template replaced.
std::string strip_label(std::string_view tmpl, std::size_t n, std::size_t count, std::string_view side);

// The document as a folded notebook: two PDF pages (front and back) of 2W × 2H for every printed
// sheet. Fails like `export_booklet`.
std::expected<ExportReport, PdfError> export_folded(std::shared_ptr<const doc::Document> document,
                                                    const compose::Cache& cache, const FoldedOptions& options);

}  // namespace brivane::pdf
