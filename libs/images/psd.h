#pragma once
// Photoshop documents (PSD) and large documents (PSB): the composite image read as 8-bit RGBA.
// Layers are never read; only the sign of the layer count says whether the composite carries
// transparency. Sizes are checked against the header limits (sides of 30,000 or 300,000 pixels,
// at most 2^27 pixels) and the image data against the channels it must hold before the output
// is allocated; every inconsistency gives none, never a partial image.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "images/images.h"

namespace brivane::images::psd {

// The composite of a PSD or PSB file, straight alpha; a CMYK one shown through the working CMYK
// profile.
std::optional<RgbaImage> decode(Bytes bytes);
// The composite of a CMYK PSD or PSB file in its inks (0 is no ink), its alpha beside them when
// some pixel is less than opaque; none for any other colour mode.
std::optional<CmykRaster> decode_cmyk(Bytes bytes);

// The layer count in the layer and mask information section (its content without its own
// length field); none when the section holds none.
std::optional<std::int16_t> layer_count(Bytes section, bool is_psb);

// The image data section as found: the byte-count table (empty for raw data) and the data.
struct ImageData {
    Bytes counts;
    Bytes data;
    std::uint32_t count_width = 2;  // 2 (PSD) or 4 (PSB)
    std::uint64_t row_bytes = 0;
    std::uint32_t height = 0;

    // Whether the data can hold the first `channels` channels.
    bool holds(std::uint32_t channels) const;
    // Decodes channel `index` row by row into `sink`; false on any failure.
    bool channel(std::uint32_t index, const std::function<void(Bytes row)>& sink) const;
};

// PackBits decoding of one row; none unless exactly `expected_length` bytes come out.
std::optional<std::vector<std::uint8_t>> unpack_bits(Bytes packed, std::size_t expected_length);

// Stores one row's samples, converted to 8 bits, into every `step`-th byte of `destination`
// from `start` on; samples the source does not supply leave the destination as it was.
void fill(std::span<std::uint8_t> destination, std::size_t start, std::size_t step, Bytes source,
          std::uint16_t depth);

}  // namespace brivane::images::psd
