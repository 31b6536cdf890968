#pragma once
// Value enumerations of the character attributes.

#include <string_view>

namespace brivane::doc {

// Vertical position of characters.
enum class Position { normal, superscript, subscript, otSuperscript, otSubscript, otNumerator, otDenominator };

// Case of a run.
enum class Capitalization { normal, allCaps, smallCaps, openTypeAllSmallCaps };

// Digit set of a run (the substitution is `digits_map` in doc/attrs/lang.h).
enum class Digits { default_, arabic, hindi, farsi, native };

// Tracked-change state of a run.
enum class ChangeMark { none, inserted, deleted };

// Diagnostic form of a position ("Normal", "OtSuperscript"); used only in cache keys.
std::string_view debug_string(Position position);

}  // namespace brivane::doc
