#pragma once
// Value enumerations of the character attributes: vertical position, capitalization, digit set
// and tracked-change state. Each has one name table (JSON names, in declaration order).

#include <array>
#include <cstdint>
#include <string_view>

#include "json/fields.h"

namespace brivane::doc {

// Vertical position of characters.
enum class Position : std::uint8_t {
    Normal,
    Superscript,
    Subscript,
    OtSuperscript,
    OtSubscript,
    OtNumerator,
    OtDenominator,
};

// Case of a run.
enum class Capitalization : std::uint8_t { Normal, AllCaps, SmallCaps, OpenTypeAllSmallCaps };

// Digit set of a run (the substitution is `digits_map` in doc/attrs/lang.h).
enum class Digits : std::uint8_t { Default, Arabic, Hindi, Farsi, Native };

// Tracked-change state of a run.
enum class ChangeMark : std::uint8_t { None, Inserted, Deleted };

// JSON names in declaration order (index = enumerator value).
BV_ENUM_NAMES(Position, "normal", "superscript", "subscript", "otSuperscript", "otSubscript", "otNumerator",
              "otDenominator");
BV_ENUM_NAMES(Capitalization, "normal", "allCaps", "smallCaps", "openTypeAllSmallCaps");
BV_ENUM_NAMES(Digits, "default", "arabic", "hindi", "farsi", "native");
BV_ENUM_NAMES(ChangeMark, "none", "inserted", "deleted");

// The JSON name of a value.
std::string_view to_string(Position v);
std::string_view to_string(Capitalization v);
std::string_view to_string(Digits v);
std::string_view to_string(ChangeMark v);

// Diagnostic form of a position ("Normal", "OtSuperscript"): hashed into cache keys, never
// shown to users and never stored.
std::string_view debug_string(Position v);

}  // namespace brivane::doc
