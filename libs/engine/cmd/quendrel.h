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

#include "engine/error.h"
#include "json/value.h"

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

}  // namespace brivane::engine::cmd::quendrel
