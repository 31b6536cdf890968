#pragma once
// The export commands: the reading of the PDF export parameters (shared with printing), writing
// an export to a path, the small readers of finished PDFs and placed text that exports share,
// and the PDF export with the preparations of its export copy.
//
// The session's document is never changed: every image made here lives in a copy of it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/error.h"
#include "engine/layout.h"
#include "json/value.h"
#include "pdf/options.h"

namespace brivane::doc {
struct Document;
struct Item;
}  // namespace brivane::doc
namespace brivane::compose {
class Cache;
}
namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::export_ {

// The session's composition cache; without one, a cache made into `own` for this command.
const compose::Cache& session_cache(const Session& session, std::unique_ptr<compose::Cache>& own);

// The number of pages of the document spreads (parent spreads do not count).
std::uint64_t page_count(const doc::Document& document);

// The PDF writer's settings from the export parameters, read in a fixed order so that a bad
// `pages` is reported before a bad `standard`; every failure is the invalid-parameters error of
// `file.exportPdf`. `page_count` counts the pages of the document spreads.
EngineResult<pdf::PdfOptions> options(const json::Value& params, std::uint64_t page_count);

// Writes the bytes to `path` whole or not at all: a temporary file beside it, flushed to disk,
// then renamed over it, so a failed export leaves an existing file as it was. The document
// error "{path}: {reason}" on failure.
EngineResult<void> write_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The object number of the first entry of the first page tree's kids, or none.
std::optional<std::uint64_t> first_page_ref(std::span<const std::uint8_t> pdf);

// The plain text placed on page `page` (over all document spreads): each composed line of the
// stories' frames on that page, private-use marks removed, one "\n" after each line that is
// not blank; stories in id order, frames in thread order. A table's cells follow the line that
// holds it, and a frame's footnotes, each opened by its number, follow its lines.
std::string page_text(const doc::Document& document, const compose::Cache& cache, std::uint64_t page);

// The flattener's resolution in pixels per inch from `flatten`: none when not asked for.
EngineResult<std::optional<double>> flatten_ppi(const json::Value& params);

// A step of the export's preparation: the document after it (the one given when it had nothing
// to do), how many regions, placed pages or objects it turned into images, and its warnings.
struct Prepared {
    DocPtr doc;
    std::uint64_t images = 0;
    std::vector<std::string> warnings;
    // The same warnings as their templates and values, one each, for the interface to translate.
    std::vector<Said> reasons;
};

// Flattens transparency at `ppi`: a spread whose pages show parent items with transparency
// becomes one image a page; otherwise each visible item with transparency becomes an image of
// its region with everything beneath it. Regions beyond 80 million pixels, and items whose
// bounds are not finite, stay vectors. Always works on a copy.
Prepared flatten(const DocPtr& document, const compose::Cache& cache, double ppi);
// Placed PDF pages with hidden layers drawn as PNG images at 300 ppi (64 to 8,000 pixels on
// the longer side) without those layers.
Prepared rasterize_placed_pdfs(const DocPtr& document);

// Which top-level items `rasterize_where` draws as images.
using Qualifies = bool (*)(const doc::Document& document, const doc::Item& item);
// Every visible top-level item that qualifies drawn alone, with its effects, at `ppi` on a
// transparent background and put in its place as an image (rasters beyond 60 million pixels,
// and items whose bounds are not finite, stay vectors).
Prepared rasterize_where(const DocPtr& document, const compose::Cache& cache, Qualifies qualifies, double ppi = 300.0);
// Items with soft effects (shadows, glows, feathers, bevels, satin, knockout groups), except
// text frames whose story runs on into other frames.
bool rasterize_effects(const doc::Document& document, const doc::Item& item);

// The soft effects of the PDF export: an item that is not a group stays as it is, vectors,
// inks and pictures, and each of its effects goes to `settings` as its coverage over the
// effect's swatch (beneath the item, over it inside its path, or as the mask a feathered body
// is shown through); a group that `rasterize_effects` takes becomes a picture as in
// `rasterize_where`, its pixels also in CMYK in `settings` when `cmyk` (the print's blend
// space), and the warning names those objects as the Layers panel does, with their pages.
Prepared separate_effects(const DocPtr& document, const compose::Cache& cache, pdf::PdfOptions& settings, bool cmyk);
// The document as every road that writes PDF pages draws it (the export, the booklet, the
// folded notebook, a book's PDF, printing): placed PDFs with hidden layers as pictures, then the
// soft effects prepared in `settings` (`separate_effects`, in the blend space of `settings`'
// standard and the document). The warnings are those of both steps, the effects' first.
Prepared prepare_pages(const DocPtr& document, const compose::Cache& cache, pdf::PdfOptions& settings);
// The warnings of a PDF written from prepared pages, the writer's and then the preparation's,
// set on `out` as "warnings" (when there are any, or `always`) with their templates in
// "warningReasons".
void put_warnings(json::Value& out, const pdf::ExportReport& report, const Prepared& drawn, bool always);

// The handler of `file.exportPdf`.
EngineResult<json::Value> export_pdf(Session& session, const json::Value& params);

// Items whose export options ask for a picture of themselves in EPUB, except text frames whose
// story runs on into other frames.
bool rasterize_marked(const doc::Document& document, const doc::Item& item);

// The handler of `file.exportEpub`: a reflowable book (marked items as pictures, optionally the
// first page as the cover) or, with `fixedLayout`, a book of page images with their text.
EngineResult<json::Value> export_epub(Session& session, const json::Value& params);
// The handler of `file.exportFixedEpub`: `export_epub` with `fixedLayout` forced on.
EngineResult<json::Value> export_fixed_epub(Session& session, const json::Value& params);

// The handler of `file.exportHtml`: one self-contained page.
EngineResult<json::Value> export_html(Session& session, const json::Value& params);

// The availability of `file.exportText`: the story the selection or the text cursor addresses
// (the first selected item when items are selected); "edit text or select a text frame" when
// there is none.
std::optional<std::string> has_story_target(const Session& session);

// The handler of `file.printBooklet`: every page imposed into printer spreads, by saddle stitch
// or two-up consecutive, with `spaceBetween` points between the pages of a spread.
EngineResult<json::Value> print_booklet(Session& session, const json::Value& params);

// The handler of `file.exportText`: one story as plain text, RTF or tagged text.
EngineResult<json::Value> export_text(Session& session, const json::Value& params);

// How an export without a path returns its content.
enum class Inline { Base64, Text };

// The output of an export: with a string `path` in `params` the bytes are written there (as
// `write_file` does) and `result` gains `path`; otherwise it gains `base64` or `text`. `result`
// always gains `bytes`, the content's length.
EngineResult<json::Value> deliver(const json::Value& params, std::span<const std::uint8_t> bytes, json::Value result,
                                  Inline form);

}  // namespace brivane::engine::cmd::export_
