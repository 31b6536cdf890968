#pragma once
// The print-workflow commands: the table of the seven starter templates, the overrides a new
// document can be given, and the handlers of `quendrel.templates` and
// `quendrel.newFromTemplate`. The builder that turns a template into a document is
// engine/quendrel/builder.h.
//
// Parameters are read leniently: an ill-typed override counts as absent and the template's value
// applies; only a missing or unknown template key is refused.

#include <array>
#include <cstdint>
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
std::optional<std::vector<std::pair<std::string, std::uint64_t>>> image_toc_signature(const doc::Document& d);
EngineResult<bool> refresh_image_toc(doc::Document& d);

// ---- image references (quendrel_refs.cpp)

// The caption stories of the image tables, in table then row order.
std::vector<doc::StoryId> reference_stories(const std::vector<doc::Shared<doc::Spread>>& spreads);
// `quendrel.imageReferences` → {entries, table, text}.
EngineResult<json::Value> image_references(Session& session, const json::Value& params);
// `quendrel.updateImageReferences` {text} → {entries, unknown?}.
EngineResult<json::Value> update_image_references(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::quendrel
