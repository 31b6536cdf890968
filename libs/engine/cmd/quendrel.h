#pragma once
// The print-workflow commands: the table of the seven starter templates, the overrides a new
// document can be given, and the handlers of `quendrel.templates` and
// `quendrel.newFromTemplate`. The builder that turns a template into a document is
// engine/quendrel/builder.h.
//
// Parameters are read leniently: an ill-typed override counts as absent and the template's value
// applies; only a missing or unknown template key is refused.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "doc/shared.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
struct Item;
struct Spread;
}  // namespace brivane::doc

namespace brivane::geom {
struct Affine;
struct Rect;
}  // namespace brivane::geom

namespace brivane::engine {
class Session;
class SpreadVerdicts;
struct BleedChecks;
}

namespace brivane::pdf {
struct FoldedOptions;
}

namespace brivane::engine::cmd::quendrel {

// One starter template; lengths in millimetres.
struct Template {
    std::array<double, 4> margins;  // top, bottom, inside, outside
    std::string_view key;
    std::string_view name;  // English; the title of an English document
    std::string_view description;
    double width = 0.0;
    double height = 0.0;
    std::uint32_t pages = 1;
    double bleed = 0.0;  // the same on all four sides
    bool facing = false;
    bool folio = false;  // page-number folios on the parent spread
};

// The seven templates in table order: carnet, dossier, livret, zine, portfolio, affiche, vierge.
std::span<const Template> templates();
// The template whose key equals `key` byte for byte; none otherwise.
const Template* template_(std::string_view key);
// The French title of a new document from the template `key` ("Document vierge" for any key
// without its own).
std::string_view french_title(std::string_view key);

// What a template takes of each override, in millimetres and pages: a value past an end is taken
// there, and the answer says so.
inline constexpr double TEMPLATE_SIZE_LEAST = 20, TEMPLATE_SIZE_MOST = 2000;
inline constexpr double TEMPLATE_MARGIN_MOST = 200, TEMPLATE_BLEED_MOST = 20;
inline constexpr std::uint64_t TEMPLATE_PAGES_MOST = 999;

// Overrides handed to the builder; absent fields take the template's values.
struct TemplateOptions {
    std::optional<double> width;  // mm
    std::optional<double> height;
    std::optional<std::uint64_t> pages;
    std::optional<bool> facing;
    std::optional<std::array<double, 4>> margins;  // mm: top, bottom, inside, outside
    std::optional<double> bleed;                   // mm
    std::string lang = "fr";                       // the empty text selects English
    bool layout = true;                            // the ready-to-fill frames
};

// The overrides of `quendrel.newFromTemplate`'s parameters (everything but "template"), each
// taken only when well typed.
TemplateOptions read_options(const json::Value& params);

// `quendrel.templates`: the seven templates as objects, parameters ignored.
EngineResult<json::Value> list_templates(Session& session, const json::Value& params);
// `quendrel.newFromTemplate`: builds the document and adds it, unsaved-change free, as the
// active document → {"index"}.
EngineResult<json::Value> new_from_template(Session& session, const json::Value& params);

// The largest reference text "quendrel.updateImageReferences" takes, in bytes.
inline constexpr std::size_t MAX_REFERENCE_TEXT = 8'388'608;

// ---- image import (quendrel_images.cpp)

// The natural sort key of a file name: (0, value, digits) per run of ASCII digits (the largest
// value when it does not fit), (1, 0, lower-cased text) per other run; compared as a list.
using NaturalKey = std::vector<std::tuple<std::uint8_t, std::uint64_t, std::string>>;
NaturalKey natural_key(std::string_view name);
// A readable title from a file path: "photos/03 - Le port.jpg" → "Le port".
std::string title_from_filename(std::string_view path);
// The image files of a folder (regular files with an image extension, no hidden names, no
// symbolic links, no names that are not UTF-8), joined to it, in natural order.
EngineResult<std::vector<std::string>> folder_images(std::string_view folder);
// Appends (box in spread coordinates, pixels per inch) for each raster image in `item`, whose
// parent space `transform` maps into its spread.
void graphic_ppi(const doc::Document& d, const doc::Item& item, const geom::Affine& transform, unsigned depth,
                 std::vector<std::pair<geom::Rect, double>>& out);
// `quendrel.importImages`: one image per page, optionally with titles and an image table.
EngineResult<json::Value> import_images(Session& session, const json::Value& params);
// `quendrel.updateImageToc`: rebuilds the image table → {entries, pages}.
EngineResult<json::Value> update_image_toc(Session& session, const json::Value& params);
// The edit hooks of the image table.
std::optional<std::vector<std::pair<std::string, std::uint64_t>>> image_toc_signature(const doc::Document& d,
                                                                                      SpreadVerdicts& tables);
EngineResult<bool> refresh_image_toc(doc::Document& d);

// ---- image references (quendrel_refs.cpp)

// The caption stories of the image tables, in table then row order.
std::vector<doc::StoryId> reference_stories(const doc::SpreadList& spreads);
// `quendrel.imageReferences` → {entries, table, text}.
EngineResult<json::Value> image_references(Session& session, const json::Value& params);
// `quendrel.updateImageReferences` {text} → {entries, unknown?}.
EngineResult<json::Value> update_image_references(Session& session, const json::Value& params);

// ---- bleed on every page and bleed backgrounds (quendrel_bleed.cpp)

// The labels the workflow finds its bleed backgrounds and printer-template guides by.
inline constexpr std::string_view BLEED_BACKGROUND = "qd-bleed-background";
inline constexpr std::string_view PRINTER_TEMPLATE = "qd-printer-template";
// The swatches of the black backgrounds: rich black and the black of RGB images.
inline constexpr std::string_view RICH_BLACK = "QD Noir riche C60 M40 Y40 K100";
inline constexpr std::string_view RGB_BLACK = "QD Noir RVB 0 0 0";

// The sides of an object to grow to the bleed.
struct EdgeFlags {
    bool left = false, top = false, right = false, bottom = false;
    bool any() const { return left || top || right || bottom; }
};
// Which sides of a box `b` touch the trim `trim` within `tolerance` (points) and stop short of
// the bleed `bleed`, on the sides where the spread has a bleed.
EdgeFlags touch_flags(const geom::Rect& b, const geom::Rect& trim, const geom::Rect& bleed, double tolerance);
// Grows an unrotated rectangular empty or graphic frame to the bleed bounds on the flagged
// sides; a graphic that filled the frame still fills it. False (nothing changed) for any other
// item.
bool extend_to_bleed(doc::Item& item, const EdgeFlags& flags, const geom::Rect& bleed);
// `quendrel.applyBleed` → {bleed, extended, backgrounds, gaps, textNearTrim, lowResolution, locked}.
EngineResult<json::Value> apply_bleed(Session& session, const json::Value& params);
// Whether the document has bleed backgrounds that no longer give exactly one fitted rectangle a
// page: one pass over the top-level items, no copy. `checks` keeps the verdicts on the spreads
// (made when null), so that the next call, on an edited copy, checks only the spreads the edit
// replaced.
bool bleed_backgrounds_stale(const doc::Document& d, std::shared_ptr<BleedChecks>& checks);
// Brings the bleed backgrounds in step with the pages; true when anything changed. A document
// without backgrounds is left alone.
EngineResult<bool> refresh_bleed_backgrounds(doc::Document& d);

// ---- printer templates (quendrel_printer.cpp)

// `quendrel.printerTemplate` → {trimWidth, trimHeight, bleed, source, warning, pdfPages}.
EngineResult<json::Value> printer_template(Session& session, const json::Value& params);

// ---- folded notebooks (quendrel_folded.cpp)

// The imposition options of both folded-notebook commands; `title` is the document's.
pdf::FoldedOptions folded_options(const json::Value& params, std::string title);
// The eight-page test document: big page numbers and an arrow to the top edge (`french`: French
// texts); width and height in millimetres.
std::expected<doc::Document, doc::DocError> folded_test_document(bool french, double width_mm, double height_mm);
// Delivers the PDF: written whole to `path` → {path, bytes, sheets}, else {base64, bytes, sheets}.
EngineResult<json::Value> write_out(const json::Value& params, std::span<const std::uint8_t> bytes,
                                    std::uint64_t sheets);
// `file.exportFolded` and `quendrel.foldedTest`.
EngineResult<json::Value> export_folded(Session& session, const json::Value& params);
EngineResult<json::Value> folded_test(Session& session, const json::Value& params);

// ---- quick table of contents (quendrel_toc.cpp)

// `quendrel.insertToc` → the result of `toc.generate`.
EngineResult<json::Value> insert_toc(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::quendrel
