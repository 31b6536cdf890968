#pragma once
// What every PDF export is asked with and what it answers: the options record, the conformance
// level, the PDF versions, the export's error and report, and the page-list grammar that turns
// a user's text ("1-3, 7") into page indices. Parsing never fails on odd text: it answers with a
// `PdfError` carrying the text as given.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color/blend.h"
#include "pdf/bytes.h"
#include "pdf/warning.h"

namespace brivane::pdf {

// The PDF versions the writer knows, in order; the names come from one table.
enum class Version : std::uint8_t { V1_4, V1_5, V1_6, V1_7, V2_0 };

// "PDF 1.4", "PDF 1.5", "PDF 1.6", "PDF 1.7", "PDF 2.0": the names used in messages.
std::string_view version_name(Version version);
// "1.4" ... "2.0": as written after "%PDF-".
std::string_view version_number(Version version);

// Conformance level of an export.
enum class Standard : std::uint8_t { None, X4, A2b };

namespace standard {
// Keeps the ASCII letters and digits of the text, lower-cased, and matches them exactly:
// "" and "none" give None; "x4", "pdfx4", "pdfx42008", "pdfx42010" give X4; "a2b", "pdfa2b" give
// A2b; anything else gives nothing (the caller words the message).
std::optional<Standard> parse(std::string_view text);
// The version an export of this standard writes (1.6 for PDF/X-4, 1.7 otherwise).
Version version(Standard s);
}  // namespace standard

// Printer's marks drawn outside the trim box.
struct PrinterMarks {
    double weight = 0.25;  // points; drawn at least 0.05
    double offset = 6.0;   // points from the trim box; negative counts as 0
    bool crop = false;
    bool bleed = false;
    bool page_info = false;
};

// Where a prepared effect is painted: beneath the item (shadows, glows), over it and clipped
// to its path (inner shadows and glows, satin, bevels), or as the mask the item's own drawing
// is shown through (feathers).
enum class EffectPlace : std::uint8_t { Beneath, Inside, Body };

// An effect prepared for the writer: its coverage (one gray byte a pixel, 255 fully covered,
// rows from the top) over `rect` of the item's container, painted in the effect's swatch at its
// opacity and blend mode where it lies (`place`), so the item itself keeps its own inks. A body
// mask has no swatch: the item is drawn through the coverage.
struct EffectMask {
    std::string swatch;
    float opacity = 1.0f;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> coverage;
    EffectPlace place = EffectPlace::Beneath;
    color::BlendMode blend = color::BlendMode::Normal;
};

// Pixels in CMYK (4 bytes a pixel) with an optional alpha byte a pixel, standing for an image
// asset of the document handed to the writer.
struct CmykRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> cmyk;
    std::shared_ptr<const std::vector<std::uint8_t>> alpha;
};

struct PdfOptions {
    // The instant written as creation and modification date, in seconds since 1970-01-01 UTC;
    // absent: the time the export starts.
    std::optional<std::int64_t> fixed_time;
    // 0-based page indices in the order to export (an index may repeat); absent: every page.
    std::optional<std::vector<std::size_t>> pages;
    std::optional<std::string> title;   // absent: the document's own title
    std::optional<std::string> author;  // absent: no author written
    PrinterMarks marks;
    bool spreads = false;
    bool bleed = false;
    bool compress_images = false;
    bool compress_streams = true;
    bool tagged = false;
    bool media = false;
    Standard standard = Standard::None;
    // Effects drawn beneath items, by item identifier; the writer's own flat shadow is left out
    // for an item that has any.
    std::map<std::uint64_t, std::vector<EffectMask>> effect_masks;
    // Assets written from these CMYK pixels in place of their own bytes, by asset identifier.
    std::map<std::uint64_t, CmykRaster> cmyk_rasters;
};

// Failure of an export (or of reading its page list).
struct PdfError {
    enum class Kind : std::uint8_t { NothingToExport, PageMissing, BadRange, Writer, NotPdfx4 };
    Kind kind = Kind::NothingToExport;
    std::uint64_t page = 0;  // PageMissing: the 1-based page
    std::string text;        // BadRange: the caller's text, untrimmed; Writer: the writer's error;
                             // NotPdfx4: what keeps the file from PDF/X-4, "; " between

    static PdfError nothing_to_export() { return {}; }
    static PdfError page_missing(std::uint64_t page) { return {Kind::PageMissing, page, {}}; }
    static PdfError bad_range(std::string text) { return {Kind::BadRange, 0, std::move(text)}; }
    static PdfError writer(std::string text) { return {Kind::Writer, 0, std::move(text)}; }
    static PdfError not_pdfx4(std::string text) { return {Kind::NotPdfx4, 0, std::move(text)}; }

    // "nothing to export (no pages selected)", "page {} does not exist", "bad page range `{}`",
    // "PDF writer error: {}", "the file can't be PDF/X-4: {}".
    std::string message() const;
    bool operator==(const PdfError&) const = default;
};

// A finished export.
struct ExportReport {
    Bytes bytes;
    std::vector<std::string> warnings;  // in the order first raised
    // The warnings made from templates, each as its template and values.
    std::vector<Warning> reasons;
    std::uint64_t pages = 0;            // PDF pages written
};

// The user's page list ("all", "", "1-3, 7", "5-", "-2") as 0-based indices in order of first
// appearance, each once. Fails with BadRange for malformed text and with PageMissing for the
// first page beyond `count`.
std::expected<std::vector<std::size_t>, PdfError> parse_page_range(std::string_view text, std::size_t count);

}  // namespace brivane::pdf
