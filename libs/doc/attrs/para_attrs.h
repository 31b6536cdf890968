#pragma once
// The 74 paragraph attributes, in two parallel records with one field list:
//   ParaAttrs  sparse overrides: every attribute optional; three are three-state (unset, the
//              middle state, or a value): paragraphKashidaWidth (explicitly automatic),
//              startAt and kinsoku (explicitly none);
//   ParaProps  resolved: every attribute holds a value; the three three-state attributes are
//              optional values whose absence means automatic / none.
// Resolution starts from ParaProps::defaults() and applies override records onto it. The
// member names are the JSON keys; the operations (count, merge, apply, delta, common,
// set_json) come from the field lists through doc/attrs/ops.h.
//
// JSON: ParaAttrs is written with its set attributes only, the middle state as null, and read
// back the same way (null under one of the three-state keys is the middle state, under any
// other key unset). ParaProps is written with all 74 keys; reading starts from the defaults.
// Both also read from an array of the values in declaration order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "doc/attrs/para_enums.h"
#include "doc/attrs/para_records.h"
#include "doc/cjk.h"
#include "json/fields.h"
#include "json/tri.h"
#include "json/value.h"

namespace brivane::json {
class Sink;
}

namespace brivane::doc {

// Four lengths or weights in the order top, left, bottom, right.
using Sides = std::array<double, 4>;

// The attribute list: X(key, value type, form, resolved default). Form O is a plain optional
// override, T a three-state one (its resolved default is absent), Q four numbers, F a tint
// (32-bit, finite).
#define BRIVANE_PARA_ATTRIBUTES(X)                                 \
    X(align, Align, O, Align::Left)                                \
    X(direction, TextDirection, O, TextDirection::LeftToRight)     \
    X(leftIndent, double, O, 0.0)                                  \
    X(rightIndent, double, O, 0.0)                                 \
    X(firstLineIndent, double, O, 0.0)                             \
    X(lastLineIndent, double, O, 0.0)                              \
    X(spaceBefore, double, O, 0.0)                                 \
    X(spaceAfter, double, O, 0.0)                                  \
    X(dropCapLines, std::uint32_t, O, 0)                           \
    X(dropCapChars, std::uint32_t, O, 0)                           \
    X(nestedStyles, std::vector<NestedStyle>, O, {})               \
    X(grepStyles, std::vector<GrepStyle>, O, {})                   \
    X(nestedLineStyles, std::vector<NestedLineStyle>, O, {})       \
    X(gridAlign, GridAlign, O, GridAlign::None)                    \
    X(composer, Composer, O, Composer::Paragraph)                  \
    X(hyphenate, bool, O, true)                                    \
    X(hyphMinWord, std::uint32_t, O, 5)                            \
    X(hyphAfterFirst, std::uint32_t, O, 2)                         \
    X(hyphBeforeLast, std::uint32_t, O, 2)                         \
    X(hyphLimit, std::uint32_t, O, 3)                              \
    X(hyphZone, double, O, 36.0)                                   \
    X(hyphCapitalized, bool, O, true)                              \
    X(hyphLastWord, bool, O, true)                                 \
    X(hyphAcrossColumn, bool, O, true)                             \
    X(hyphWeight, double, O, 0.5)                                  \
    X(wordSpaceMin, double, O, 0.8)                                \
    X(wordSpaceDesired, double, O, 1.0)                            \
    X(wordSpaceMax, double, O, 1.33)                               \
    X(letterSpaceMin, double, O, 0.0)                              \
    X(letterSpaceDesired, double, O, 0.0)                          \
    X(letterSpaceMax, double, O, 0.0)                              \
    X(glyphScaleMin, double, O, 1.0)                               \
    X(glyphScaleDesired, double, O, 1.0)                           \
    X(glyphScaleMax, double, O, 1.0)                               \
    X(autoLeading, double, O, 1.2)                                 \
    X(singleWordJustify, Align, O, Align::FullyJustified)          \
    X(kashidas, bool, O, true)                                     \
    X(arabicJustification, std::string, O, "")                     \
    X(paragraphKashidaWidth, double, T, {})                        \
    X(koreanCharBreaks, bool, O, false)                            \
    X(keepWithNext, std::uint32_t, O, 0)                           \
    X(keepLinesTogether, bool, O, false)                           \
    X(keepAllLines, bool, O, true)                                 \
    X(keepFirst, std::uint32_t, O, 2)                              \
    X(keepLast, std::uint32_t, O, 2)                               \
    X(startParagraph, StartParagraph, O, StartParagraph::Anywhere) \
    X(spanColumns, SpanColumns, O, SpanColumns::single())          \
    X(ruleAbove, Rule, O, Rule{})                                  \
    X(ruleBelow, Rule, O, Rule{})                                  \
    X(tabs, std::vector<TabStop>, O, {})                           \
    X(listType, ListType, O, ListType::None)                       \
    X(listName, std::string, O, "")                                \
    X(startAt, std::uint32_t, T, {})                               \
    X(bulletChar, std::string, O, "\u2022")                        \
    X(numberStyle, NumberStyle, O, NumberStyle::Arabic)            \
    X(listSeparator, std::string, O, "\t")                         \
    X(balanceRagged, bool, O, false)                               \
    X(opticalMargin, bool, O, false)                               \
    X(kinsoku, Kinsoku, T, {})                                     \
    X(mojikumi, std::string, O, "")                                \
    X(kinsokuType, std::string, O, "")                             \
    X(kinsokuHang, KinsokuHang, O, KinsokuHang::None)              \
    X(bunriKinshi, bool, O, false)                                 \
    X(rensuuji, bool, O, true)                                     \
    X(treatIdeographicSpaceAsSpace, bool, O, false)                \
    X(shadingOn, bool, O, false)                                   \
    X(shadingColor, std::string, O, "[Black]")                     \
    X(shadingTint, float, F, 0.2f)                                 \
    X(shadingOffsets, Sides, Q, (Sides{0.0, 0.0, 0.0, 0.0}))       \
    X(borderOn, bool, O, false)                                    \
    X(borderWeights, Sides, Q, (Sides{1.0, 1.0, 1.0, 1.0}))        \
    X(borderColor, std::string, O, "[Black]")                      \
    X(borderTint, float, F, 1.0f)                                  \
    X(borderOffsets, Sides, Q, (Sides{0.0, 0.0, 0.0, 0.0}))

#define BRIVANE_PARA_OVERRIDE_O(type) std::optional<type>
#define BRIVANE_PARA_OVERRIDE_Q(type) std::optional<type>
#define BRIVANE_PARA_OVERRIDE_T(type) json::Tri<type>
#define BRIVANE_PARA_OVERRIDE_F(type) std::optional<type>
#define BRIVANE_PARA_RESOLVED_O(type) type
#define BRIVANE_PARA_RESOLVED_Q(type) type
#define BRIVANE_PARA_RESOLVED_T(type) std::optional<type>
#define BRIVANE_PARA_RESOLVED_F(type) type
#define BRIVANE_PARA_FIELD_O(Class, key, opts) BV_FIELD(Class, key, opts)
#define BRIVANE_PARA_FIELD_T(Class, key, opts) BV_FIELD(Class, key)
#define BRIVANE_PARA_FIELD_Q(Class, key, opts) BV_FIELD(Class, key, opts)
#define BRIVANE_PARA_FIELD_F(Class, key, opts) BV_FIELD(Class, key, opts)

inline constexpr std::size_t para_attribute_count = 74;

struct ParaProps;

struct ParaAttrs {
#define BRIVANE_X(key, type, form, def) BRIVANE_PARA_OVERRIDE_##form(type) key;
    BRIVANE_PARA_ATTRIBUTES(BRIVANE_X)
#undef BRIVANE_X

    static constexpr auto json_fields() {
#define BRIVANE_X(key, type, form, def) , BRIVANE_PARA_FIELD_##form(ParaAttrs, key, json::opt::skip_absent)
        return json::fields<ParaAttrs>("ParaAttrs" BRIVANE_PARA_ATTRIBUTES(BRIVANE_X));
#undef BRIVANE_X
    }

    // Number of set attributes (0 to 74); the middle state, empty texts and lists count.
    std::size_t count() const;
    bool is_empty() const;
    // Lays `other` onto this record: every attribute set there replaces this one's whole.
    void merge(const ParaAttrs& other);
    // Sets one attribute from a command-protocol key (underscores and ASCII case ignored) and a
    // JSON value; null clears it (never the middle state). Fails with "unknown attribute `{}`"
    // or "{key}: {message}", leaving the record unchanged.
    json::Status set_json(std::string_view key, const json::Value& value);

    // Field by field, in declaration order; unset equals only unset, a NaN nothing.
    bool operator==(const ParaAttrs&) const;

    // Compiled once, in the source file: inline, the copies and comparisons of this many fields
    // would be compiled again in every file that copies a record.
    ParaAttrs();
    ParaAttrs(const ParaAttrs&);
    ParaAttrs(ParaAttrs&&) noexcept;
    ParaAttrs& operator=(const ParaAttrs&);
    ParaAttrs& operator=(ParaAttrs&&) noexcept;
    ~ParaAttrs();
};

struct ParaProps {
#define BRIVANE_X(key, type, form, def) BRIVANE_PARA_RESOLVED_##form(type) key = def;
    BRIVANE_PARA_ATTRIBUTES(BRIVANE_X)
#undef BRIVANE_X

    static constexpr auto json_fields() {
#define BRIVANE_X(key, type, form, def) , BRIVANE_PARA_FIELD_##form(ParaProps, key, json::opt::none)
        return json::fields<ParaProps>("ParaProps" BRIVANE_PARA_ATTRIBUTES(BRIVANE_X));
#undef BRIVANE_X
    }

    // The resolved defaults (the same as a default-constructed record).
    static ParaProps defaults() { return ParaProps{}; }

    // Lays override record `overrides` onto this resolved record; the middle state makes the
    // attribute absent.
    void apply(const ParaAttrs& overrides);
    // The overrides that turn this record into `other` (an absent value becomes the middle
    // state).
    ParaAttrs delta(const ParaProps& other) const;
    // An override record of what the records have in common: with one record, every attribute
    // set from it (absent ones as the middle state); with several, the attributes on which all
    // agree; with none, nothing.
    static ParaAttrs common(std::span<const ParaProps> records);

    // Compiled once, in the source file (see ParaAttrs).
    ParaProps();
    ParaProps(const ParaProps&);
    ParaProps(ParaProps&&) noexcept;
    ParaProps& operator=(const ParaProps&);
    ParaProps& operator=(ParaProps&&) noexcept;
    ~ParaProps();
};

// Document-file form: one object of the set attributes, in declaration order ({} when none).
void write_json(json::Sink& out, const ParaAttrs& attrs);
// Reads the "para" of paragraph formats and styles (object or array form).
json::Result<ParaAttrs> read_para_attrs(const json::Value& v);

// Command-result form: an object value with all 74 members (absent ones as null).
json::Value to_json(const ParaProps& props);
// Reads the object or array form; keys not given keep the defaults.
json::Result<ParaProps> read_para_props(const json::Value& v);

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/attrs/para_attrs.cpp.
extern template struct Codec<doc::ParaAttrs>;
extern template struct Codec<doc::ParaProps>;

}  // namespace brivane::json
