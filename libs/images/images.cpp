/*
 * Identifies placed files from their leading bytes and hands them to the reader for that format.
 * Measuring and decoding take the same route: Photoshop files are picked out by their own
 * signature first, and what remains goes through one signature table to a per-format function. The
 * public calls pixel_size, decode_rgba and decode_premultiplied wrap that dispatch in
 * detail::guarded, so the helpers inside the anonymous namespace are reached through them. Nothing
 * is kept between calls; an unknown format or an unreadable header comes back as an empty
 * optional.
 */
#include "images/images.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <gif_lib.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include "images/detail.h"
#include "images/libtiff.h"
#include "images/psd.h"
#include "json/utf8.h"

namespace brivane::images {

using detail::starts_with;

namespace {

constexpr std::size_t SNIFF_LENGTH = 4096;

// Only what the signature table can tell apart. Photoshop, PDF and SVG have no entry, so callers
// that care about them must test for them before calling signature().
enum class Format { None, Png, Jpeg, Gif, Webp, Tiff, Bmp };

// The raster decoders' signature table, first match wins.
Format signature(Bytes b) {
    static constexpr std::uint8_t PNG[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (b.size() >= 8 && std::memcmp(b.data(), PNG, 8) == 0) return Format::Png;
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Format::Jpeg;
    if (starts_with(b, "GIF89a") || starts_with(b, "GIF87a")) return Format::Gif;
    if (b.size() >= 12 && starts_with(b, "RIFF") && std::memcmp(b.data() + 8, "WEBP", 4) == 0) return Format::Webp;
    // The explicit length 4 is needed because each literal holds a NUL, at which a plain
    // conversion to string_view would stop. The asterisk is 42, classic TIFF's version number;
    // BigTIFF has 43 there, so it falls through to None.
    if (starts_with(b, std::string_view("MM\0*", 4)) || starts_with(b, std::string_view("II*\0", 4))) {
        return Format::Tiff;
    }
    if (starts_with(b, "BM")) return Format::Bmp;
    return Format::None;
}

// Common gate for the sizes the raster readers report. The 64-bit parameters also catch negative
// ints: a width of -1 cast by the caller becomes a huge number and fails the UINT32_MAX test.
std::optional<PixelSize> sized(std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0 || w > UINT32_MAX || h > UINT32_MAX) return std::nullopt;
    return PixelSize{std::uint32_t(w), std::uint32_t(h)};
}

std::optional<PixelSize> png_size(Bytes b) {
    // IHDR must be the first chunk: 8 signature bytes and a 4-byte length put its name at 12, the
    // width at 16 and the height at 20. The 24-byte minimum is what makes the two dereferences
    // below valid.
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    return sized(*detail::be32(b, 16), *detail::be32(b, 20));
}

std::optional<PixelSize> jpeg_size(Bytes b) {
    tjhandle tj = tjInitDecompress();
    if (!tj) return std::nullopt;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    const int rc = tjDecompressHeader3(tj, b.data(), b.size(), &w, &h, &subsamp, &colorspace);
    // The handle is released before the result is looked at, so no return path below can leak it.
    tjDestroy(tj);
    if (rc != 0 || w <= 0 || h <= 0) return std::nullopt;
    return sized(std::uint64_t(w), std::uint64_t(h));
}

std::optional<PixelSize> gif_size(Bytes b) {
    // These fields are the logical screen's size, right after the 6-byte signature, not the size
    // of the first frame.
    auto w = detail::le16(b, 6), h = detail::le16(b, 8);
    if (!w || !h) return std::nullopt;
    return sized(*w, *h);
}

std::optional<PixelSize> webp_size(Bytes b) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(b.data(), b.size(), &f) != VP8_STATUS_OK) return std::nullopt;
    return sized(std::uint64_t(f.width), std::uint64_t(f.height));
}

std::optional<PixelSize> tiff_size(Bytes b) {
    auto dec = tiff_decoder(b);
    if (!dec) return std::nullopt;
    std::uint32_t w = 0, h = 0;
    const auto get = detail::libtiff()->TIFFGetField;  // open: the decoder was made through it
    // TIFFGetField is variadic, so the compiler can't check the pointers: both tags need a 32-bit
    // unsigned target. `dec` owns the handle and must stay alive across these calls.
    if (!get(dec->handle(), TIFFTAG_IMAGEWIDTH, &w) || !get(dec->handle(), TIFFTAG_IMAGELENGTH, &h)) {
        return std::nullopt;
    }
    return sized(w, h);
}

std::optional<PixelSize> size_of(Bytes bytes) {
    if (starts_with(bytes, "8BPS")) {
        if (bytes.size() < 26) return std::nullopt;
        // Height comes before width in this header, hence 18 and then 14. The values bypass
        // sized(), so a zero side is reported as it stands.
        return PixelSize{*detail::be32(bytes, 18), *detail::be32(bytes, 14)};
    }
    switch (signature(bytes)) {
        case Format::Png: return png_size(bytes);
        case Format::Jpeg: return jpeg_size(bytes);
        case Format::Gif: return gif_size(bytes);
        case Format::Webp: return webp_size(bytes);
        case Format::Tiff: return tiff_size(bytes);
        case Format::Bmp: return detail::bmp_size(bytes);
        case Format::None: break;
    }
    return std::nullopt;
}

std::optional<RgbaImage> decode_raster(Bytes bytes, bool premultiplied) {
    if (starts_with(bytes, "8BPS")) {
        auto img = psd::decode(bytes);
        // psd::decode gives straight alpha only, so this branch premultiplies afterwards, while
        // the readers below that can meet partial alpha take the flag themselves.
        if (img && premultiplied) premultiply(img->pixels);
        return img;
    }
    switch (signature(bytes)) {
        case Format::Png: return detail::decode_png(bytes, premultiplied);
        case Format::Jpeg: return detail::decode_jpeg(bytes);  // always opaque
        case Format::Gif: return detail::decode_gif(bytes);    // opaque or fully transparent pixels
        case Format::Webp: return detail::decode_webp(bytes, premultiplied);
        case Format::Tiff: return detail::decode_tiff(bytes, premultiplied);
        case Format::Bmp: return detail::decode_bmp(bytes, premultiplied);
        case Format::None: break;
    }
    return std::nullopt;
}

}  // namespace

std::string_view mime(Bytes bytes) {
    if (starts_with(bytes, "%PDF")) return "application/pdf";
    if (starts_with(bytes, "8BPS")) return "image/vnd.adobe.photoshop";
    if (is_svg(bytes)) return "image/svg+xml";
    switch (signature(bytes)) {
        case Format::Png: return "image/png";
        case Format::Jpeg: return "image/jpeg";
        case Format::Gif: return "image/gif";
        case Format::Webp: return "image/webp";
        case Format::Tiff: return "image/tiff";
        case Format::Bmp: return "image/bmp";
        case Format::None: break;
    }
    return "application/octet-stream";
}

std::optional<std::string> path_extension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Searching only the last component keeps "a.b/c" without an extension. The name ".." needs
    // its own test because its last dot is at 1, not 0. "x.tar.gz" gives "gz", and "x." gives an
    // empty string rather than none.
    if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
    return std::string(name.substr(dot + 1));
}

bool is_image_path(std::string_view path) {
    static constexpr std::array<std::string_view, 10> IMAGES = {"png", "jpg",  "jpeg", "gif", "tif",
                                                                "tiff", "bmp", "psd",  "svg", "webp"};
    std::optional<std::string> ext = path_extension(path);
    if (!ext) return false;
    *ext = json::utf8::ascii_lower(*ext);
    return std::ranges::find(IMAGES, *ext) != IMAGES.end();
}

bool is_svg(Bytes bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), SNIFF_LENGTH));
    // Byte-order marks, then white space; an ill-formed byte reads as U+FFFD and ends the skip.
    std::size_t i = 0;
    while (i < text.size()) {
        // Decoding moves a copy of the position, so the character that ends the skip is not
        // consumed and `rest` starts with it.
        std::size_t next = i;
        if (json::utf8::next(text, next) != 0xFEFF) break;
        i = next;
    }
    while (i < text.size()) {
        std::size_t next = i;
        if (!json::utf8::is_white_space(json::utf8::next(text, next))) break;
        i = next;
    }
    const std::string_view rest = text.substr(i);
    // The search runs through the rest of the window, so an XML declaration or a comment may stand
    // before the root element. Empty input fails at the first test.
    return rest.starts_with('<') && rest.find("<svg") != std::string_view::npos;
}

std::optional<PixelSize> pixel_size(Bytes bytes) {
    return detail::guarded([&] { return size_of(bytes); });
}

std::optional<RgbaImage> decode_rgba(Bytes bytes) {
    return detail::guarded([&] { return decode_raster(bytes, false); });
}

std::optional<RgbaImage> decode_premultiplied(Bytes bytes) {
    return detail::guarded([&] { return decode_raster(bytes, true); });
}

// Adding 127 before dividing rounds to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100.
// Alpha itself is left alone, so a second call would darken the pixels again. One to three bytes
// left over at the end are not touched.
void premultiply(std::span<std::uint8_t> px) {
    for (std::size_t i = 0; i + 4 <= px.size(); i += 4) {
        const std::uint32_t a = px[i + 3];
        // A shortcut without effect on the result: at alpha 255 the formula returns the colour
        // unchanged.
        if (a == 255) continue;
        px[i] = std::uint8_t((px[i] * a + 127) / 255);
        px[i + 1] = std::uint8_t((px[i + 1] * a + 127) / 255);
        px[i + 2] = std::uint8_t((px[i + 2] * a + 127) / 255);
    }
}

}  // namespace brivane::images
