#pragma once
// Document-wide records: the settings (`DocSettings`) with their grids, superscript settings
// and numbered lists, the layers, and the ink manager.
//
// `doc::Intent` (what the document is made for) is not `color::Intent` (a rendering intent):
// name the namespace wherever both headers meet.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "doc/rgb.h"
#include "geom/units.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::doc {

// ---------------------------------------------------------------------------------------------
// Grids, superscript settings, numbered lists. Every key is always written; an absent key
// takes the default.

enum class GridRelative { TopOfPage, TopMargin };
BV_ENUM_NAMES(GridRelative, "topOfPage", "topMargin");

struct BaselineGrid {
    double start = 36.0;  // from the reference `relativeTo` names
    double increment = 12.0;
    GridRelative relativeTo = GridRelative::TopOfPage;
    Rgb8 color{140, 205, 230};
    double viewThreshold = 0.75;  // the smallest zoom factor showing the grid

    static constexpr auto json_fields() {
        using S = BaselineGrid;
        return json::fields<S>("BaselineGrid", BV_FIELD(S, start), BV_FIELD(S, increment), BV_FIELD(S, relativeTo),
                               BV_FIELD(S, color), BV_FIELD(S, viewThreshold));
    }
    bool operator==(const BaselineGrid&) const = default;
};

struct DocumentGrid {
    double horizontal = 72.0;  // gridline spacing
    double vertical = 72.0;
    std::uint32_t subdivisions = 8;
    Rgb8 color{200, 200, 200};
    bool inBack = true;

    static constexpr auto json_fields() {
        using S = DocumentGrid;
        return json::fields<S>("DocumentGrid", BV_FIELD(S, horizontal), BV_FIELD(S, vertical),
                               BV_FIELD(S, subdivisions), BV_FIELD(S, color), BV_FIELD(S, inBack));
    }
    bool operator==(const DocumentGrid&) const = default;
};

// Size and shift of superscript and subscript characters, in percent of the font size.
struct AdvancedType {
    double superscriptSize = 58.3;
    double superscriptPosition = 33.3;
    double subscriptSize = 58.3;
    double subscriptPosition = 33.3;

    static constexpr auto json_fields() {
        using S = AdvancedType;
        return json::fields<S>("AdvancedType", BV_FIELD(S, superscriptSize), BV_FIELD(S, superscriptPosition),
                               BV_FIELD(S, subscriptSize), BV_FIELD(S, subscriptPosition));
    }
    bool operator==(const AdvancedType&) const = default;
};

// A named numbered list that paragraphs join by name.
struct NumberedList {
    std::string name;
    bool continueAcrossStories = true;

    static constexpr auto json_fields() {
        using S = NumberedList;
        return json::fields<S>("NumberedList", BV_FIELD(S, name), BV_FIELD(S, continueAcrossStories));
    }
    bool operator==(const NumberedList&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Settings

enum class Intent { Print, Web, Mobile };
BV_ENUM_NAMES(Intent, "print", "web", "mobile");

enum class BlendSpace { Cmyk, Rgb };
BV_ENUM_NAMES(BlendSpace, "cmyk", "rgb");

// The settings of a whole document. The default record is what a new document starts from.
// Every key but `rightToLeftBinding`, `lists` and `primaryStory` is always written; an absent
// key takes the default, except `glyphFallback`, which an absent key turns on (the codec
// reads into a record preset so), while the default record has it off.
struct DocSettings {
    Intent intent = Intent::Print;
    double pageWidth = 612.0;  // US Letter
    double pageHeight = 792.0;
    bool facingPages = true;
    bool rightToLeftBinding = false;
    bool primaryTextFrame = false;
    std::array<double, 4> bleed{};  // top, bottom, inside, outside
    std::array<double, 4> slug{};
    geom::Unit horizontalUnits = geom::Unit::picas;
    geom::Unit verticalUnits = geom::Unit::picas;
    BaselineGrid baselineGrid;
    DocumentGrid grid;
    std::array<double, 2> pasteboard{72.0, 72.0};  // horizontal, vertical
    Rgb8 marginColor{255, 56, 255};
    Rgb8 columnColor{166, 40, 255};
    Rgb8 bleedColor{255, 72, 103};
    Rgb8 slugColor{100, 188, 221};
    double keyboardIncrement = 1.0;
    std::vector<NumberedList> lists;
    std::optional<StoryId> primaryStory;
    std::uint32_t chapterNumber = 1;
    double globalLight = 120.0;  // degrees
    AdvancedType advancedType;
    BlendSpace blendSpace = BlendSpace::Cmyk;
    bool overprintBlack = true;
    bool trackChanges = false;
    bool glyphFallback = false;

    static DocSettings default_() { return DocSettings{}; }

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = DocSettings;
        return json::fields<S>(
            "DocSettings", BV_FIELD(S, intent), BV_FIELD(S, pageWidth), BV_FIELD(S, pageHeight),
            BV_FIELD(S, facingPages), BV_FIELD(S, rightToLeftBinding, skip_default), BV_FIELD(S, primaryTextFrame),
            BV_FIELD(S, bleed), BV_FIELD(S, slug), BV_FIELD(S, horizontalUnits), BV_FIELD(S, verticalUnits),
            BV_FIELD(S, baselineGrid), BV_FIELD(S, grid), BV_FIELD(S, pasteboard), BV_FIELD(S, marginColor),
            BV_FIELD(S, columnColor), BV_FIELD(S, bleedColor), BV_FIELD(S, slugColor), BV_FIELD(S, keyboardIncrement),
            BV_FIELD(S, lists, skip_empty), BV_FIELD(S, primaryStory, skip_absent), BV_FIELD(S, chapterNumber),
            BV_FIELD(S, globalLight), BV_FIELD(S, advancedType), BV_FIELD(S, blendSpace), BV_FIELD(S, overprintBlack),
            BV_FIELD(S, trackChanges), BV_FIELD(S, glyphFallback));
    }
    // All 27 fields; numbers by value (NaN equals nothing).
    bool operator==(const DocSettings&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Layers

// One layer; a document's list holds the topmost first.
struct Layer {
    LayerId id;
    std::string name;
    Rgb8 color;
    bool visible = true;
    bool locked = false;
    bool printable = true;
    bool showGuides = true;
    bool suppressWrapWhenHidden = false;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Layer;
        return json::fields<S>("Layer", BV_FIELD(S, id, required), BV_FIELD(S, name, required),
                               BV_FIELD(S, color, required), BV_FIELD(S, visible), BV_FIELD(S, locked),
                               BV_FIELD(S, printable), BV_FIELD(S, showGuides), BV_FIELD(S, suppressWrapWhenHidden));
    }
    bool operator==(const Layer&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Ink manager

// An ink alias: the first ink prints as the second.
using InkAlias = std::array<std::string, 2>;

// How spot inks come out: all or some converted to process, some printed as another ink.
// Inks are spot-colour swatch names, compared byte for byte.
struct InkManager {
    bool allToProcess = false;
    std::vector<std::string> toProcess;
    std::vector<InkAlias> aliases;  // the first entry for an ink wins

    // The most alias steps `resolve` follows, so that it ends on chains and cycles.
    static constexpr int MAX_ALIAS_STEPS = 8;

    bool is_default() const { return !allToProcess && toProcess.empty() && aliases.empty(); }
    // The ink `name` prints as, following at most MAX_ALIAS_STEPS aliases, and whether that
    // ink prints as process colour.
    std::pair<std::string, bool> resolve(std::string_view name) const;

    static constexpr auto json_fields() {
        using S = InkManager;
        return json::fields<S>("InkManager", BV_FIELD(S, allToProcess), BV_FIELD(S, toProcess), BV_FIELD(S, aliases));
    }
    bool operator==(const InkManager&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

class Sink;
struct ReadMode;

// The record form, read into a record whose `glyphFallback` is on: an absent key turns it on.
template <>
struct Codec<doc::DocSettings> {
    static Status read(const Value& v, doc::DocSettings& out, ReadMode m);
    static void write(const doc::DocSettings& x, Sink& s);
};

}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/settings.cpp.
extern template struct Codec<doc::BaselineGrid>;
extern template struct Codec<doc::DocumentGrid>;
extern template struct Codec<doc::AdvancedType>;
extern template struct Codec<doc::NumberedList>;
extern template struct Codec<doc::Layer>;
extern template struct Codec<doc::InkManager>;

}  // namespace brivane::json
