#pragma once
// Placed files as raw bytes: what they are (MIME type by signature, SVG sniffing), how large
// they are (pixel size from the header alone), and their pixels (8-bit RGBA through the codec
// libraries, with our own BMP and Photoshop readers), plus CMYK TIFF read as CMYK for PDF export.
//
// Every function takes the whole file as a read-only span, keeps nothing of it, and answers
// damaged, truncated, unsupported or oversized input with an empty result: never a crash and
// never a partial image. Decoded output is bounded by MAX_DECODED_BYTES, checked from the header
// before anything is allocated. All functions may run on any thread at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct tiff;  // libtiff's handle (TIFF)

namespace brivane::images {

using Bytes = std::span<const std::uint8_t>;

// The most bytes one decoded raster may take (512 MiB).
inline constexpr std::uint64_t MAX_DECODED_BYTES = 536'870'912;

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PixelSize&) const = default;
};

// An 8-bit RGBA raster, rows top to bottom; straight alpha unless a function says otherwise.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4 bytes R, G, B, A
};

// One CMYK TIFF image as stored: 4 bytes a pixel C, M, Y, K (16-bit samples narrowed to the
// nearest byte); `alpha` one byte a pixel, absent when the file has none or it is fully opaque.
struct CmykRaster {
    std::vector<std::uint8_t> cmyk;
    std::optional<std::vector<std::uint8_t>> alpha;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The MIME type by signature: "application/pdf", "image/vnd.adobe.photoshop", "image/svg+xml",
// "image/png", "image/jpeg", "image/gif", "image/webp", "image/tiff", "image/bmp", else
// "application/octet-stream" (BigTIFF included). Looks at no more than the first 4096 bytes.
std::string_view mime(Bytes bytes);

// The extension of a path: the text after the last dot of its last component; none when there
// is no dot, the only dot begins the name, or the name is "..".
std::optional<std::string> path_extension(std::string_view path);
// Whether the path names an image by its extension (ASCII case ignored): png, jpg, jpeg, gif,
// tif, tiff, bmp, psd, svg, webp.
bool is_image_path(std::string_view path);

// Whether the first 4096 bytes, after byte-order marks and white space, begin with "<" and hold
// "<svg" from there on (case-sensitive).
bool is_svg(Bytes bytes);

// The natural pixel size from the header alone: Photoshop files as their header says (even
// zero), raster formats by signature; none for anything else or an unreadable header.
std::optional<PixelSize> pixel_size(Bytes bytes);

// The resolution a raster file stores, in pixels per inch across and down: a JPEG's JFIF
// density, a PNG's pHYs, a TIFF's X and Y resolution. None when the file stores none (an aspect
// ratio only, a zero or an unreadable value): the caller takes 72.
struct Resolution {
    double x = 72.0;
    double y = 72.0;
    bool operator==(const Resolution&) const = default;
};
std::optional<Resolution> stored_resolution(Bytes bytes);

// The first image of a PNG, JPEG, GIF, WebP, TIFF or BMP file, or the composite of a Photoshop
// file, as RGBA with straight alpha. None on any failure or above MAX_DECODED_BYTES.
std::optional<RgbaImage> decode_rgba(Bytes bytes);

// The first frame of a GIF on its logical screen, as palette indices (one byte a pixel), the
// palette (RGB triples, 1 to 256 entries) and an alpha of 0 or 255 a pixel: 0 where the frame
// leaves the screen uncovered or shows its transparent index (the index is then 0). None on any
// failure or above MAX_DECODED_BYTES.
struct IndexedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> palette;
    std::vector<std::uint8_t> alpha;
};
std::optional<IndexedImage> decode_gif_indexed(Bytes bytes);

// The same image with premultiplied alpha (each colour byte c becomes (c × a + 127) / 255),
// premultiplied row by row while decoding.
std::optional<RgbaImage> decode_premultiplied(Bytes bytes);

// Premultiplies straight-alpha RGBA pixels in place.
void premultiply(std::span<std::uint8_t> rgba);

// A TIFF decoder open over the caller's bytes (which must outlive it), on the first image.
class TiffDecoder {
public:
    TiffDecoder(TiffDecoder&& other) noexcept;
    TiffDecoder& operator=(TiffDecoder&& other) noexcept;
    ~TiffDecoder();

    // libtiff's handle; its read position is the decoder's own.
    ::tiff* handle() const { return tif_; }

    struct Source;  // the bytes and the read position

private:
    friend std::optional<TiffDecoder> tiff_decoder(Bytes bytes);
    TiffDecoder(::tiff* tif, Source* source) : tif_(tif), source_(source) {}
    ::tiff* tif_ = nullptr;
    Source* source_ = nullptr;
};

// Opens classic TIFF and BigTIFF in either byte order; none for anything else or a bad header.
std::optional<TiffDecoder> tiff_decoder(Bytes bytes);

// Whether the first image of a TIFF has the colour type CMYK (with or without alpha).
bool is_cmyk_tiff(Bytes bytes);

// The first image of a CMYK TIFF (8- or 16-bit, contiguous samples, InkSet CMYK, unassociated
// alpha); none for anything else.
std::optional<CmykRaster> decode_cmyk_tiff(Bytes bytes);

// CMYK pictures are shown through the active working CMYK space sampled on a grid of
// CMYK_GRID points a side and interpolated between them. The same samples for a reader that
// converts CMYK itself (poppler drawing a placed PDF, as a PDF sampled function): red, green and
// blue bytes of each point, cyan varying fastest, then magenta, yellow and black.
inline constexpr int CMYK_GRID = 17;
std::shared_ptr<const std::string> cmyk_to_rgb_samples();

}  // namespace brivane::images
