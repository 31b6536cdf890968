#pragma once
// The illustrated image table: one row per image (a square thumbnail and a caption that starts
// with the image's page), laid out on pages of its own after the images. The table keeps no record
// of its own: its items are found again by their labels, so every reader here starts from them.
// Every error of the table names `quendrel.importImages`, whoever calls.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "engine/error.h"
#include "engine/spread_memo.h"

namespace brivane::engine::quendrel {

// The labels that make up the table and the import's frames.
inline constexpr std::string_view TOC_PREFIX = "Table des images · ";  // + the row's caption
inline constexpr std::string_view TOC_CAPTION_LABEL = "qd-image-reference:{}:{}";  // table number, row
inline constexpr std::string_view TOC_CAPTION_PREFIX = "qd-image-reference:";
inline constexpr std::string_view TOC_BACKGROUND = "Fond de la table illustrée";
inline constexpr std::string_view IMPORTED_IMAGE = "qd-imported-image";
// Between a page name and a caption.
inline constexpr std::string_view TOC_SEPARATOR = " · ";
inline constexpr std::string_view TOC_WHITE = "QD Table Blanc";
inline constexpr std::string_view TOC_BLACK = "QD Table Noir absolu";
// The command the table's errors name.
inline constexpr std::string_view IMPORT_IMAGES = "quendrel.importImages";

// One row of an existing table.
struct TocRow {
    doc::ItemId item;  // the row group
    std::uint64_t page = 0;
    double top = 0.0;  // points, spread coordinates
    doc::AssetId asset;
    doc::StoryId story;
};

// The look of a table.
struct TocStyle {
    std::string textColor;
    std::string fontFamily;
    std::optional<std::string> background;  // swatch of the page backgrounds; none: no background
    double thumbnail = 0.0;                 // points
    double fontSize = 10.0;
};

// One row to lay out: the caption goes into the group's label, the label is the text shown.
struct TocEntry {
    doc::AssetId asset;
    std::string caption;
    std::string label;
};

// One listed image: its frame, asset and page index.
struct TocImage {
    doc::ItemId frame;
    doc::AssetId asset;
    std::uint64_t page = 0;
};

// The image table's signature: (page name, asset) per listed image, in table order.
using TocSignature = std::vector<std::pair<std::string, std::uint64_t>>;

// A page's rectangle in its spread: "trim", "margins", or anything else the bleed rectangle
// (facing pages: the inside bleed unused). None for a missing page.
struct PlaceRect {
    std::size_t spread = 0;
    geom::Rect rect;
};
std::optional<PlaceRect> place_rect(const doc::Document& d, std::uint64_t page, std::string_view place);
// A page's bleed rectangle in its spread: the trim grown by the document bleed (top, bottom,
// inside, outside); with facing pages the outside goes to the page's outer edge and the spine
// edge stays at the trim.
geom::Rect page_bleed_rect(const doc::DocSettings& settings, const doc::Page& page);

// The page at `page` over all document spreads (and its spread's index in `spread_index`); null
// past the end.
const doc::Page* find_page(const doc::Document& d, std::uint64_t page, std::size_t* spread_index = nullptr);
// Whether no item of the page's spread has the horizontal centre of its bounds on the page
// (edges included); true for a missing page.
bool page_is_empty(const doc::Document& d, std::uint64_t page);

// The page index of a top-level item with these bounds on spread `spread`, whose pages start at
// index `first`.
std::uint64_t page_of_bounds(const doc::Spread& spread, std::uint64_t first, const geom::Rect& bounds);

std::vector<TocRow> toc_rows(const doc::Document& d);
// The caption without its page part ("12 · Harbour" → "Harbour").
std::string_view toc_caption(std::string_view text);
// The page part of a caption, when it has one ("12" of "12 · Harbour").
std::optional<std::string_view> toc_page_prefix(std::string_view text);
std::vector<TocImage> toc_images(const doc::Document& d, const std::vector<TocRow>& rows,
                                 const std::set<std::uint64_t>& table_pages);
// The signature; `tables` keeps each spread's answer to whether it holds a table's row, so that
// the next call on an edited copy asks only the spreads the edit replaced.
std::optional<TocSignature> image_toc_signature(const doc::Document& d, SpreadVerdicts& tables);
EngineResult<std::uint64_t> toc_rows_per_page(const doc::SpreadList& spreads,
                                              std::uint64_t page, double thumbnail);
EngineResult<void> layout_image_toc(doc::Document& d, const std::vector<std::uint64_t>& pages,
                                    const std::vector<TocEntry>& entries, const TocStyle& style);
// After imported images: (asset, caption, page) per image; the number of table pages added.
struct TocImageEntry {
    doc::AssetId asset;
    std::string caption;
    std::uint64_t page = 0;
};
EngineResult<std::uint64_t> append_image_toc(doc::Document& d, std::uint64_t at,
                                             const std::vector<TocImageEntry>& images, std::string_view background,
                                             double thumbnail_mm, std::string_view text_color,
                                             std::string_view font_family);
// Rebuilds the table: none when there is nothing to rebuild, else (entries, pages).
EngineResult<std::optional<std::pair<std::uint64_t, std::uint64_t>>> refresh_image_toc(doc::Document& d);

}  // namespace brivane::engine::quendrel
