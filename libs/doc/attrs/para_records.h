#pragma once
// The small records inside the paragraph attributes: tab stops, paragraph rules, nested styles
// and what ends them, nested line styles, GREP styles and the column span of a paragraph.
// Plain values: each owns its texts and names styles by text.

#include <cstdint>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "doc/attrs/para_enums.h"

namespace brivane::doc {

// One tab stop of a paragraph.
struct TabStop {
  double position = 0.0;          // points; required when read
  TabAlign align = TabAlign::Left;
  std::string leader;             // fills the space the tab opens; empty: no leader
  std::string alignOn;            // the text a stop of alignment "char" aligns on

  friend bool operator==(const TabStop&, const TabStop&) = default;
};

// The rule drawn above or below a paragraph.
struct Rule {
  bool on = false;
  double weight = 1.0;            // points
  std::string color = "[Black]";  // swatch name
  float tint = 1.0f;              // 1.0 = full colour
  bool columnWidth = true;        // true: as wide as the column; false: as wide as the text
  double offset = 0.0;
  double leftIndent = 0.0;
  double rightIndent = 0.0;

  friend bool operator==(const Rule&, const Rule&) = default;
};

// What ends a nested style, i.e. the unit its count counts.
struct NestedUntil {
  enum class Kind : std::uint8_t {
    Sentences,
    Words,
    Characters,
    Letters,
    Digits,
    Tab,
    ForcedLineBreak,
    EmSpace,
    EnSpace,
    Chars,  // any one character of `chars`
  };
  Kind kind = Kind::Words;
  std::string chars;  // meaningful for Kind::Chars only

  static NestedUntil of(Kind k) { return NestedUntil{k, {}}; }
  static NestedUntil of_chars(std::string text) { return NestedUntil{Kind::Chars, std::move(text)}; }

  // The text is compared only for Kind::Chars.
  friend bool operator==(const NestedUntil& a, const NestedUntil& b) {
    return a.kind == b.kind && (a.kind != Kind::Chars || a.chars == b.chars);
  }
};

// A character style that runs up to (or through) the count-th occurrence of `until`.
struct NestedStyle {
  std::string style;
  bool through = true;
  std::uint32_t count = 1;
  NestedUntil until;

  friend bool operator==(const NestedStyle&, const NestedStyle&) = default;
};

// A character style for the first `lines` lines of a paragraph.
struct NestedLineStyle {
  std::string style;
  std::uint32_t lines = 1;

  friend bool operator==(const NestedLineStyle&, const NestedLineStyle&) = default;
};

// A character style laid over every match of a regular expression. The pattern is kept as
// entered; compiling it is the composer's business.
struct GrepStyle {
  std::string style;
  std::string pattern;

  friend bool operator==(const GrepStyle&, const GrepStyle&) = default;
};

// How a paragraph stands in a multi-column frame.
struct SpanColumns {
  enum class Kind : std::uint8_t {
    Single,  // stays in its column
    Span,    // spans `columns` columns (0: all)
    Split,   // is split into `columns` columns
  };
  Kind kind = Kind::Single;
  std::uint32_t columns = 0;  // meaningful for Span and Split only

  static SpanColumns single() { return {}; }
  static SpanColumns span(std::uint32_t n) { return SpanColumns{Kind::Span, n}; }
  static SpanColumns split(std::uint32_t n) { return SpanColumns{Kind::Split, n}; }

  // The count is compared only for the kinds that carry one.
  friend bool operator==(const SpanColumns& a, const SpanColumns& b) {
    return a.kind == b.kind && (a.kind == Kind::Single || a.columns == b.columns);
  }
};

inline constexpr std::array<std::string_view, 10> nested_until_names{
    "sentences", "words",           "characters", "letters", "digits",
    "tab",       "forcedLineBreak", "emSpace",    "enSpace", "chars"};
// Names of the kinds in messages ("unit variant NestedUntil::Words").
inline constexpr std::array<std::string_view, 10> nested_until_debug_names{
    "Sentences", "Words",           "Characters", "Letters", "Digits",
    "Tab",       "ForcedLineBreak", "EmSpace",    "EnSpace", "Chars"};
inline constexpr std::array<std::string_view, 3> span_columns_names{"single", "span", "split"};
inline constexpr std::array<std::string_view, 3> span_columns_debug_names{"Single", "Span",
                                                                          "Split"};

}  // namespace brivane::doc
