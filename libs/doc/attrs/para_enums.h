#pragma once
// The value enumerations of the paragraph attributes: alignment, writing direction, where a
// paragraph starts, baseline-grid alignment, list kind, numbering style, composer and tab
// alignment. Each has one name table (JSON names, in declaration order); readers and writers
// go through it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brivane::doc {

enum class Align : std::uint8_t {
    Left,
    Center,
    Right,
    LeftJustified,
    CenterJustified,
    RightJustified,
    FullyJustified,
    TowardsSpine,
    AwayFromSpine,
};

enum class TextDirection : std::uint8_t { LeftToRight, RightToLeft };

enum class StartParagraph : std::uint8_t {
    Anywhere,
    NextColumn,
    NextFrame,
    NextPage,
    NextOddPage,
    NextEvenPage,
};

enum class GridAlign : std::uint8_t { None, AllLines, FirstLineOnly };

enum class ListType : std::uint8_t { None, Bullets, Numbers };

enum class NumberStyle : std::uint8_t {
    Arabic,
    UpperRoman,
    LowerRoman,
    UpperLetters,
    LowerLetters,
    ArabicLeadingZero,
    Symbols,
};

enum class Composer : std::uint8_t { Paragraph, SingleLine };

enum class TabAlign : std::uint8_t { Left, Center, Right, Char };

// JSON names in declaration order (index = enumerator value).
inline constexpr std::array<std::string_view, 9> align_names{"left",           "center",          "right",
                                                             "leftJustified",  "centerJustified", "rightJustified",
                                                             "fullyJustified", "towardsSpine",    "awayFromSpine"};
inline constexpr std::array<std::string_view, 2> text_direction_names{"leftToRight", "rightToLeft"};
inline constexpr std::array<std::string_view, 6> start_paragraph_names{"anywhere", "nextColumn",  "nextFrame",
                                                                       "nextPage", "nextOddPage", "nextEvenPage"};
inline constexpr std::array<std::string_view, 3> grid_align_names{"none", "allLines", "firstLineOnly"};
inline constexpr std::array<std::string_view, 3> list_type_names{"none", "bullets", "numbers"};
inline constexpr std::array<std::string_view, 7> number_style_names{
    "arabic", "upperRoman", "lowerRoman", "upperLetters", "lowerLetters", "arabicLeadingZero", "symbols"};
inline constexpr std::array<std::string_view, 2> composer_names{"paragraph", "singleLine"};
inline constexpr std::array<std::string_view, 4> tab_align_names{"left", "center", "right", "char"};

// The name tables as the JSON layer finds them (written as the name; read from the name or
// from {"name": null}).
constexpr std::span<const std::string_view> json_names(Align) { return align_names; }
constexpr std::span<const std::string_view> json_names(TextDirection) { return text_direction_names; }
constexpr std::span<const std::string_view> json_names(StartParagraph) { return start_paragraph_names; }
constexpr std::span<const std::string_view> json_names(GridAlign) { return grid_align_names; }
constexpr std::span<const std::string_view> json_names(ListType) { return list_type_names; }
constexpr std::span<const std::string_view> json_names(NumberStyle) { return number_style_names; }
constexpr std::span<const std::string_view> json_names(Composer) { return composer_names; }
constexpr std::span<const std::string_view> json_names(TabAlign) { return tab_align_names; }

// The JSON name of a value.
std::string_view to_string(Align v);
std::string_view to_string(TextDirection v);
std::string_view to_string(StartParagraph v);
std::string_view to_string(GridAlign v);
std::string_view to_string(ListType v);
std::string_view to_string(NumberStyle v);
std::string_view to_string(Composer v);
std::string_view to_string(TabAlign v);

// Diagnostic form of a numbering style ("Arabic", "UpperRoman", ...): hashed into cache keys,
// never shown to users and never stored.
std::string_view debug_string(NumberStyle v);

}  // namespace brivane::doc
