#pragma once
// The settings of a new document and the named page-size presets that fill them; the document
// itself is made by `Document::new_` (doc/document.h).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/page.h"
#include "doc/settings.h"
#include "geom/units.h"

namespace brivane::doc {

// A named page size: in points, written in `units` where a size is shown, with the intent of the
// documents it is for.
struct PagePreset {
    std::string_view name;
    double width;
    double height;
    geom::Unit units;
    Intent intent;
};

// The sixteen presets, in menu order: the names `NewDocument::from_preset` takes and the lists
// of the page-size drop-downs.
std::span<const PagePreset> page_presets();

// Lengths in points.
struct NewDocument {
    std::string name = "Untitled-1";  // the document's title
    double width = 612.0;
    double height = 792.0;
    std::uint64_t pages = 1;  // 0 counts as 1
    double gutter = 12.0;     // of the pages, the parent pages and the primary text frames
    Margins margins{36.0, 36.0, 36.0, 36.0};
    std::array<double, 4> bleed{};  // top, bottom, inside, outside
    std::array<double, 4> slug{};
    std::uint32_t startNumber = 1;  // 0 counts as 1
    std::uint32_t columns = 1;      // 0 counts as 1
    bool facingPages = true;
    bool primaryTextFrame = false;  // a threaded text frame in the margins of every page
    Intent intent = Intent::Print;
    geom::Unit units = geom::Unit::picas;
    // The language name of the document's text, which the texts the program writes into it
    // follow; empty: the default paragraph style's own ("English: USA").
    std::string language;

    static NewDocument default_() { return {}; }
    // The default settings with the page size, units and intent of the named preset, facing
    // pages exactly for print. The name matches byte for byte after folding ASCII capitals
    // only; none when no preset has it.
    static std::optional<NewDocument> from_preset(std::string_view name);
};

}  // namespace brivane::doc
