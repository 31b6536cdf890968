#pragma once
// The 54 character attributes, in two parallel records with one field list:
//   CharAttrs  sparse overrides: every attribute optional; six are three-state (unset,
//              explicitly automatic, or a value);
//   CharProps  resolved: every attribute holds a value; the six three-state attributes are
//              optional values whose absence means automatic.
// Resolution starts from a default-constructed CharProps and applies override records onto it.
// The member names are the JSON keys; the operations (count, merge, apply, delta, common,
// set_json) come from the field lists through doc/attrs/ops.h.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/arabic.h"
#include "doc/attrs/char_values.h"
#include "doc/attrs/kerning.h"
#include "doc/cjk.h"
#include "json/fields.h"
#include "json/tri.h"
#include "json/value.h"

namespace brivane::json {
class Sink;
}

namespace brivane::doc {

// The attribute list: X(key, value type, form, resolved default). Form O is a plain optional
// override, T a three-state one (its resolved default is automatic, written as {}).
#define BRIVANE_CHAR_ATTRIBUTES(X)                                             \
    X(fontFamily, std::string, O, "Source Serif 4")                            \
    X(fontStyle, std::string, O, "Regular")                                    \
    X(size, double, O, 12.0)                                                   \
    X(leading, Leading, O, Leading::automatic())                               \
    X(kerning, Kerning, O, Kerning::metrics())                                 \
    X(tracking, double, O, 0.0)                                                \
    X(leadingAki, double, T, {})                                               \
    X(trailingAki, double, T, {})                                              \
    X(tsume, double, O, 0.0)                                                   \
    X(jidori, std::uint32_t, O, 0)                                             \
    X(characterAlignment, CharacterAlignment, O, CharacterAlignment::Baseline) \
    X(leadingModel, LeadingModel, O, LeadingModel::Roman)                      \
    X(kentenCharacter, std::string, O, "")                                     \
    X(hScale, double, O, 1.0)                                                  \
    X(vScale, double, O, 1.0)                                                  \
    X(baselineShift, double, O, 0.0)                                           \
    X(skew, double, O, 0.0)                                                    \
    X(fill, std::string, O, "[Black]")                                         \
    X(fillTint, float, O, 1.0f)                                                \
    X(stroke, std::string, O, "[None]")                                        \
    X(strokeTint, float, O, 1.0f)                                              \
    X(strokeWeight, double, O, 1.0)                                            \
    X(capitalization, Capitalization, O, Capitalization::Normal)               \
    X(position, Position, O, Position::Normal)                                 \
    X(underline, bool, O, false)                                               \
    X(strikethrough, bool, O, false)                                           \
    X(underlineWeight, double, T, {})                                          \
    X(underlineOffset, double, T, {})                                          \
    X(underlineColor, std::string, O, "")                                      \
    X(underlineTint, float, O, 1.0f)                                           \
    X(strikethroughWeight, double, T, {})                                      \
    X(strikethroughOffset, double, T, {})                                      \
    X(strikethroughColor, std::string, O, "")                                  \
    X(strikethroughTint, float, O, 1.0f)                                       \
    X(glyphForm, std::string, O, "")                                           \
    X(ligatures, bool, O, true)                                                \
    X(noBreak, bool, O, false)                                                 \
    X(tateChuYoko, bool, O, false)                                             \
    X(tateChuYokoXOffset, double, O, 0.0)                                      \
    X(tateChuYokoYOffset, double, O, 0.0)                                      \
    X(ruby, std::string, O, "")                                                \
    X(kenten, bool, O, false)                                                  \
    X(digits, Digits, O, Digits::Default)                                      \
    X(characterDirection, CharacterDirection, O, CharacterDirection::Default)  \
    X(allowKashidas, bool, O, true)                                            \
    X(diacriticPosition, DiacriticPosition, O, DiacriticPosition::Default)     \
    X(diacriticXOffset, double, O, 0.0)                                        \
    X(diacriticYOffset, double, O, 0.0)                                        \
    X(positionalForm, std::string, O, "")                                      \
    X(language, std::string, O, "English: USA")                                \
    X(otfFeatures, std::vector<std::string>, O, {})                            \
    X(conditions, std::vector<std::string>, O, {})                             \
    X(change, ChangeMark, O, ChangeMark::None)                                 \
    X(xmlTag, std::string, O, "")

#define BRIVANE_CHAR_OVERRIDE_O(type) std::optional<type>
#define BRIVANE_CHAR_OVERRIDE_T(type) json::Tri<type>
#define BRIVANE_CHAR_RESOLVED_O(type) type
#define BRIVANE_CHAR_RESOLVED_T(type) std::optional<type>
#define BRIVANE_CHAR_FIELD_O(Class, key, type, opts) BV_FIELD(Class, key, opts)
#define BRIVANE_CHAR_FIELD_T(Class, key, type, opts) BV_FIELD(Class, key)

inline constexpr std::size_t char_attribute_count = 54;

struct CharProps;

struct CharAttrs {
#define BRIVANE_X(key, type, form, def) BRIVANE_CHAR_OVERRIDE_##form(type) key;
    BRIVANE_CHAR_ATTRIBUTES(BRIVANE_X)
#undef BRIVANE_X

    static constexpr auto json_fields() {
#define BRIVANE_X(key, type, form, def) , BRIVANE_CHAR_FIELD_##form(CharAttrs, key, type, json::opt::skip_absent)
        return json::fields<CharAttrs>("CharAttrs" BRIVANE_CHAR_ATTRIBUTES(BRIVANE_X));
#undef BRIVANE_X
    }

    // Number of set attributes (0 to 54); explicitly automatic, empty texts and lists count.
    std::size_t count() const;
    bool is_empty() const;
    // Lays `other` onto this record: every attribute set there replaces this one's.
    void merge(const CharAttrs& other);
    // Sets one attribute from a command-protocol key (underscores and ASCII case ignored) and a
    // JSON value; null clears it. Fails with "unknown attribute `{}`" or "{key}: {message}",
    // leaving the record unchanged.
    json::Status set_json(std::string_view key, const json::Value& value);

    // Field by field, in declaration order; unset equals only unset, a NaN nothing.
    bool operator==(const CharAttrs&) const;

    // Compiled once, in the source file: inline, the copies and comparisons of this many fields
    // would be compiled again in every file that copies a record.
    CharAttrs();
    CharAttrs(const CharAttrs&);
    CharAttrs(CharAttrs&&) noexcept;
    CharAttrs& operator=(const CharAttrs&);
    CharAttrs& operator=(CharAttrs&&) noexcept;
    ~CharAttrs();
};

struct CharProps {
#define BRIVANE_X(key, type, form, def) BRIVANE_CHAR_RESOLVED_##form(type) key = def;
    BRIVANE_CHAR_ATTRIBUTES(BRIVANE_X)
#undef BRIVANE_X

    static constexpr auto json_fields() {
#define BRIVANE_X(key, type, form, def) , BRIVANE_CHAR_FIELD_##form(CharProps, key, type, json::opt::none)
        return json::fields<CharProps>("CharProps" BRIVANE_CHAR_ATTRIBUTES(BRIVANE_X));
#undef BRIVANE_X
    }

    // The resolved defaults (the same as a default-constructed record).
    static CharProps defaults() { return CharProps{}; }

    // Lays override record `overrides` onto this resolved record.
    void apply(const CharAttrs& overrides);
    // The overrides that turn this record into `other`.
    CharAttrs delta(const CharProps& other) const;
    // An override record of what the records have in common: with one record, every attribute
    // set from it (automatic attributes as explicitly automatic); with several, the attributes on
    // which all agree; with none, nothing.
    static CharAttrs common(std::span<const CharProps> records);

    // Compiled once, in the source file (see CharAttrs).
    CharProps();
    CharProps(const CharProps&);
    CharProps(CharProps&&) noexcept;
    CharProps& operator=(const CharProps&);
    CharProps& operator=(CharProps&&) noexcept;
    ~CharProps();
};

// Document-file form: one object of the set attributes, in declaration order.
void write_json(json::Sink& out, const CharAttrs& attrs);
// Reads the "chars" of paragraph formats and styles; with `buffered` mode, a run's "over".
json::Result<CharAttrs> read_char_attrs(const json::Value& v, json::ReadMode mode = {});

// Command-result form: an object value with all 54 members (automatic ones as null).
json::Value to_json(const CharProps& props);
// Reads the object or array form; keys not given keep the defaults.
json::Result<CharProps> read_char_props(const json::Value& v);

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/attrs/char_attrs.cpp.
extern template struct Codec<doc::CharAttrs>;
extern template struct Codec<doc::CharProps>;

}  // namespace brivane::json
