#pragma once
// The small records inside the paragraph attributes: tab stops, paragraph rules, nested styles
// and what ends them, nested line styles, GREP styles and the column span of a paragraph.
// Plain values: each owns its texts and names styles by text.
//
// JSON: TabStop, Rule, NestedStyle, NestedLineStyle and GrepStyle are records (an object by
// key, or an array of the fields in order). NestedUntil and SpanColumns are adjacently tagged:
// {"kind": "words"}, {"kind": "chars", "chars": ", "}, {"kind": "span", "columns": 2}, or the
// two-element array ["span", 2].

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "doc/attrs/para_enums.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::json {
class Sink;
}

namespace brivane::doc {

// One tab stop of a paragraph.
struct TabStop {
    double position = 0.0;  // points; required when read
    TabAlign align = TabAlign::Left;
    std::string leader;   // fills the space the tab opens; empty: no leader
    std::string alignOn;  // the text a stop of alignment "char" aligns on

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<TabStop>("TabStop", BV_FIELD(TabStop, position, required), BV_FIELD(TabStop, align),
                                     BV_FIELD(TabStop, leader, skip_empty), BV_FIELD(TabStop, alignOn, skip_empty));
    }
    friend bool operator==(const TabStop&, const TabStop&) = default;
};

// The rule drawn above or below a paragraph.
struct Rule {
    bool on = false;
    double weight = 1.0;            // points
    std::string color = "[Black]";  // swatch name
    float tint = 1.0f;              // 1.0 = full colour; finite (a number beyond the 32-bit range is refused)
    bool columnWidth = true;        // true: as wide as the column; false: as wide as the text
    double offset = 0.0;
    double leftIndent = 0.0;
    double rightIndent = 0.0;

    static constexpr auto json_fields() {
        return json::fields<Rule>("Rule", BV_FIELD(Rule, on), BV_FIELD(Rule, weight), BV_FIELD(Rule, color),
                                  BV_FIELD(Rule, tint), BV_FIELD(Rule, columnWidth), BV_FIELD(Rule, offset),
                                  BV_FIELD(Rule, leftIndent), BV_FIELD(Rule, rightIndent));
    }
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

    static constexpr auto json_fields() {
        return json::fields<NestedStyle>("NestedStyle", BV_FIELD(NestedStyle, style), BV_FIELD(NestedStyle, through),
                                         BV_FIELD(NestedStyle, count), BV_FIELD(NestedStyle, until));
    }
    friend bool operator==(const NestedStyle&, const NestedStyle&) = default;
};

// A character style for the first `lines` lines of a paragraph.
struct NestedLineStyle {
    std::string style;
    std::uint32_t lines = 1;

    static constexpr auto json_fields() {
        return json::fields<NestedLineStyle>("NestedLineStyle", BV_FIELD(NestedLineStyle, style),
                                             BV_FIELD(NestedLineStyle, lines));
    }
    friend bool operator==(const NestedLineStyle&, const NestedLineStyle&) = default;
};

// A character style laid over every match of a regular expression. The pattern is kept as
// entered; compiling it is the composer's business.
struct GrepStyle {
    std::string style;
    std::string pattern;

    static constexpr auto json_fields() {
        return json::fields<GrepStyle>("GrepStyle", BV_FIELD(GrepStyle, style), BV_FIELD(GrepStyle, pattern));
    }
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
    "sentences", "words", "characters", "letters", "digits", "tab", "forcedLineBreak", "emSpace", "enSpace", "chars"};
inline constexpr std::array<std::string_view, 3> span_columns_names{"single", "span", "split"};

std::string_view to_string(NestedUntil::Kind k);
std::string_view to_string(SpanColumns::Kind k);

}  // namespace brivane::doc

namespace brivane::json {

template <>
struct Codec<doc::NestedUntil> {
    static Status read(const Value& v, doc::NestedUntil& out, ReadMode mode);
    static void write(const doc::NestedUntil& x, Sink& s);
};

template <>
struct Codec<doc::SpanColumns> {
    static Status read(const Value& v, doc::SpanColumns& out, ReadMode mode);
    static void write(const doc::SpanColumns& x, Sink& s);
};

}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/attrs/para_records.cpp.
extern template struct Codec<doc::Rule>;
extern template struct Codec<doc::NestedStyle>;
extern template struct Codec<doc::NestedLineStyle>;
extern template struct Codec<doc::GrepStyle>;

}  // namespace brivane::json
