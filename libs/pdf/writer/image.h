#pragma once
// Image XObjects: JPEG data passed through after our own bounds-checked marker scan, PNG read
// by libpng (8-bit samples, palettes kept as Indexed), decoded RGBA pixels, CMYK rasters, and
// JPEGs encoded from pixels at a given quality. Transparency goes into a Flate /SMask, and only
// when some alpha is below 255. Each distinct image (by a hash over its dictionary and data) is
// written once per document.
//
// Outside input: the JPEG scan never reads past the end and refuses what it cannot describe;
// the PNG reader keeps within MAX_DECODED_BYTES and answers damage with none. PDF/A-2b
// documents never get /Interpolate true, and their CMYK images an ICCBased space on the generic
// CMYK profile.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdf/bytes.h"
#include "pdf/writer/object.h"

namespace brivane::images {
struct RgbaImage;
struct IndexedImage;
}

namespace brivane::pdf::writer {

class Document;

// What a JPEG's frame header says.
struct JpegInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t components = 0;  // 1, 3 or 4
    bool inverted = false;        // CMYK stored inverted (an Adobe APP14 marker)
    bool operator==(const JpegInfo&) const = default;
};

// The frame of a baseline, extended or progressive Huffman JPEG with 8-bit samples and 1, 3 or 4
// components; none for anything else (12-bit, arithmetic, lossless, no frame header, damage).
std::optional<JpegInfo> scan_jpeg(ByteView bytes);

// A decoded CMYK raster shared between the exporter and the writer: 4 bytes a pixel, chunky,
// and an optional alpha channel of one byte a pixel.
struct CmykImage {
    std::vector<std::uint8_t> cmyk;
    std::optional<std::vector<std::uint8_t>> alpha;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The image objects of one document.
class Images {
public:
    explicit Images(Document& doc);
    ~Images();
    Images(const Images&) = delete;
    Images& operator=(const Images&) = delete;

    // JPEG bytes written unchanged (/DCTDecode); none when `scan_jpeg` refuses them.
    std::optional<Ref> jpeg(ByteView bytes, bool interpolate);
    // A PNG through libpng; none when libpng refuses it.
    std::optional<Ref> png(ByteView bytes, bool interpolate);
    // Palette indices as an Indexed image, with a soft mask when some pixel is transparent.
    std::optional<Ref> indexed(const images::IndexedImage& image, bool interpolate);
    // Straight-alpha RGBA pixels as RGB, with a soft mask when some alpha is below 255.
    std::optional<Ref> rgba(const images::RgbaImage& image, bool interpolate);
    // One gray byte a pixel (DeviceGray); none when the sample count does not match the size.
    std::optional<Ref> gray(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                            bool interpolate);
    // CMYK with its alpha as a soft mask; none when the sample counts do not match the size.
    std::optional<Ref> cmyk(const CmykImage& image, bool interpolate);

    // The ICCBased space on the generic CMYK profile, written on first use.
    Ref cmyk_profile();

private:
    // Writes the image (and its mask) unless an equal one is written already.
    Ref put(Dict dict, std::string_view data, bool flate, std::optional<Ref> smask);
    Ref put_mask(std::uint32_t width, std::uint32_t height, std::string_view alpha, bool interpolate);
    // /Interpolate true when asked for, never in PDF/A-2b.
    void interpolation(Dict& dict, bool interpolate) const;

    Document& doc_;
    std::unordered_map<std::string, Ref> written_;
    std::optional<Ref> cmyk_profile_;
};

// RGB pixels (3 bytes a pixel) as a JPEG of the given quality (TurboJPEG); none on failure.
std::optional<std::string> encode_jpeg(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                                       int quality);

}  // namespace brivane::pdf::writer
