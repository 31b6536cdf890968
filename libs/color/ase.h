#pragma once
// Swatch-exchange (.ase) files: colour swatches from and to their bytes.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "color/swatch.h"

namespace brivane::color::ase {

enum class AseError { NotAse, Truncated };

// "not a swatch exchange file", "the file ends early".
std::string_view message(AseError e);
std::string_view to_string(AseError e);

// Longest name written, in UTF-16 code units (the terminator makes it 65,535).
inline constexpr std::size_t MAX_NAME_UNITS = 65534;

// The colour entries of a file in file order (groups are flattened). Names are repaired where
// they enter: an unpaired UTF-16 surrogate becomes U+FFFD.
std::expected<std::vector<Swatch>, AseError> read(std::span<const std::uint8_t> bytes);
// The file of the list's colour swatches that are neither locked nor hidden.
std::vector<std::uint8_t> write(std::span<const Swatch> swatches);

}  // namespace brivane::color::ase
