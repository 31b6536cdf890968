#pragma once
// Where the model's values meet IDML's words, identifiers and number texts. The writing side
// (`num`, `pt`, `style_self`, the `_out` words) serves the exporter; the reading side
// (`unescape_id`, `style_name_in`, the `_in` words) the importer. No function fails: an
// unrecognised word gives the fallback its table names, often no value.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "doc/anchored.h"
#include "doc/appearance.h"
#include "doc/arabic.h"
#include "doc/attrs/char_values.h"
#include "doc/attrs/para_enums.h"
#include "doc/attrs/para_records.h"
#include "doc/cjk.h"
#include "doc/item/frame.h"
#include "doc/item/graphic.h"
#include "doc/item/wrap.h"
#include "geom/corners.h"
#include "geom/units.h"

namespace brivane::idml::names {

// The OpenType switches as (attribute, feature tag), in the order the exporter writes them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> OTF_SWITCHES{{
    {"OTFDiscretionaryLigature", "dlig"},
    {"OTFFraction", "frac"},
    {"OTFOrdinal", "ordn"},
    {"OTFSwash", "swsh"},
    {"OTFTitling", "titl"},
    {"OTFContextualAlternate", "calt"},
    {"OTFSlashedZero", "zero"},
    {"OTFProportionalMetrics", "palt"},
    {"OTFHVKana", "hkna"},
    {"OTFLocale", "locl"},
    {"OTFMark", "mark"},
    {"OTFHistorical", "hist"},
    {"OTFStylisticAlternate", "salt"},
    {"OTFJustificationAlternate", "jalt"},
    {"OTFRomanItalics", "ital"},
}};


// (model name, IDML name) pairs of the built-in styles of one kind.
using StylePair = std::pair<std::string_view, std::string_view>;
using StylePairs = std::span<const StylePair>;

inline constexpr std::array<StylePair, 2> PARAGRAPH_STYLES{{
    {"[No Paragraph Style]", "$ID/[No paragraph style]"},
    {"[Basic Paragraph]", "$ID/NormalParagraphStyle"},
}};
inline constexpr std::array<StylePair, 1> CHARACTER_STYLES{{{"[None]", "$ID/[No character style]"}}};
inline constexpr std::array<StylePair, 3> OBJECT_STYLES{{
    {"[None]", "$ID/[None]"},
    {"[Basic Graphics Frame]", "$ID/[Normal Graphics Frame]"},
    {"[Basic Text Frame]", "$ID/[Normal Text Frame]"},
}};
inline constexpr std::array<StylePair, 1> TABLE_STYLES{{{"[Basic Table]", "$ID/[Basic Table]"}}};
inline constexpr std::array<StylePair, 1> CELL_STYLES{{{"[None]", "$ID/[None]"}}};

using Rgb = std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>;

// ---- writing

// A number: "0" for what is not finite, rounded to nine decimals, without exponent or trailing
// zeros ("0.333333333", "-2.5", "1000000000000000").
std::string num(double value);
// `num(x)`, a space, `num(y)`.
std::string pt(double x, double y);
// The built-in style's IDML name, else the name with "/" (group separator) as ":".
std::string style_name_out(StylePairs pairs, std::string_view name);
// "{kind}/{IDML name}" with "%" as "%25" and ":" as "%3a".
std::string style_self(std::string_view kind, StylePairs pairs, std::string_view name);
// The layer colour word of an exact table colour ("DarkGreen").
std::optional<std::string> layer_color_out(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// The `type` word and the text of the property that ends a nested style.
std::pair<std::string_view, std::string> nested_until_out(const doc::NestedUntil& until);

// ---- reading

// "%3a" and "%3A" as ":", then "%25" as "%".
std::string unescape_id(std::string_view text);
// The model name of a built-in style, else without "$ID/" and with ":" as "/".
std::string style_name_in(StylePairs pairs, std::string_view idml_name);
std::optional<doc::Position> position_in(std::string_view word);
doc::AutoSize auto_size_in(std::string_view word);
doc::WrapSide wrap_side_in(std::string_view word);
doc::NumberStyle note_style_in(std::string_view word);
std::optional<doc::StartParagraph> start_para_in(std::string_view word);
// A stroke-type reference ("StrokeStyle/$ID/Thick - Thin", "DashedStrokeStyle/Name").
doc::StrokeType stroke_type_in(std::string_view reference);
std::optional<Rgb> layer_color_in(std::string_view word);
// `type_word` "string" keeps `value` as the characters, untrimmed; else `value` is a word.
doc::NestedUntil nested_until_in(std::string_view type_word, std::string_view value);
// "U" is q; any word not known is points.
geom::Unit unit_in(std::string_view word);
std::optional<doc::Align> align_in(std::string_view word);
doc::Arrowhead arrow_in(std::string_view word);
// What an anchored object's reference point is relative to; anchor for any other word.
doc::AnchorRelative anchor_rel_in(std::string_view word);
// The reference point 0 to 8, row by row from the top left; 4 (the centre) for other words.
std::uint8_t anchor_in(std::string_view word);
doc::Fitting fitting_in(std::string_view word);
geom::corners::CornerShape corner_in(std::string_view word);
std::optional<doc::Digits> digits_in(std::string_view word);

}  // namespace brivane::idml::names

// The East Asian words: the model's own tables in doc/cjk.h, and the emphasis marks.
namespace brivane::idml::cjk {

using doc::composite_font_style_from_idml;
using doc::from_idml_name;
using doc::idml_name;
using doc::mojikumi_number_from_idml;

// The mark text of an emphasis-mark word: empty for "None", none for an unknown word.
std::optional<std::string> kenten_character(std::string_view word);

}  // namespace brivane::idml::cjk

// The Arabic words: the model's own tables in doc/arabic.h.
namespace brivane::idml::arabic {

using doc::from_idml_name;
using doc::idml_name;

// The diacritic position of a word, trimmed of white space first.
std::optional<doc::DiacriticPosition> diacritic_in(std::string_view word);

}  // namespace brivane::idml::arabic
