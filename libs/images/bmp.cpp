// Our own reader of Windows bitmaps: the core and info headers (12 to 124 bytes), 1 to 32 bits
// a pixel, palettes, bit-field masks and run-length compression.

#include <bit>
#include <cstring>

#include "images/detail.h"

namespace brivane::images::detail {

namespace {

constexpr std::uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;

// The header fields in one form for both header families. Offsets count from the start of the file
// and are 64 bits wide, so adding 32-bit values from the file cannot wrap them.
struct Header {
    std::uint32_t width = 0, height = 0;
    bool top_down = false;
    std::uint16_t bpp = 0;
    std::uint32_t compression = BI_RGB;
    std::uint64_t pixel_offset = 0;
    std::uint64_t palette_offset = 0;
    std::uint32_t palette_entry = 4;  // bytes a palette entry
    std::uint32_t colours_used = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

// A field that cannot be read ends in an empty result. The header size at offset 14 chooses the
// layout: 12 bytes has 16-bit dimensions and three-byte palette entries, 40 and more has 32-bit
// dimensions and four-byte entries.
std::optional<Header> read_header(Bytes b) {
    auto offset = le32(b, 10), size = le32(b, 14);
    if (!offset || !size) return std::nullopt;
    Header h;
    h.pixel_offset = *offset;
    if (*size == 12) {
        auto w = le16(b, 18), ht = le16(b, 20), bpp = le16(b, 24);
        if (!w || !ht || !bpp) return std::nullopt;
        h.width = *w, h.height = *ht, h.bpp = *bpp;
        h.palette_entry = 3;
        h.palette_offset = 14 + 12;
    } else if (*size >= 40) {
        auto w = le32(b, 18), ht = le32(b, 22), comp = le32(b, 30), used = le32(b, 46);
        auto bpp = le16(b, 28);
        if (!w || !ht || !bpp || !comp || !used) return std::nullopt;
        // Dimensions are signed here, and a negative height marks rows stored from the top: -480
        // becomes 480 with top_down set. INT32_MIN is refused because its negation does not fit.
        const auto sw = std::int32_t(*w), sh = std::int32_t(*ht);
        if (sw <= 0 || sh == 0 || sh == INT32_MIN) return std::nullopt;
        h.width = std::uint32_t(sw);
        h.top_down = sh < 0;
        h.height = std::uint32_t(sh < 0 ? -sh : sh);
        h.bpp = *bpp, h.compression = *comp, h.colours_used = *used;
        h.palette_offset = 14 + std::uint64_t(*size);
        if (h.compression == BI_BITFIELDS || h.compression == BI_ALPHABITFIELDS) {
            // Masks live inside headers of 52 bytes and more, else right after the header.
            const int count = h.compression == BI_ALPHABITFIELDS ? 4 : 3;
            for (int i = 0; i < count; ++i) {
                // Offset 54 is 14 bytes of file header plus 40, which is where the masks begin in
                // both cases: as fields of a longer header or as data after a 40-byte one.
                auto m = le32(b, 54 + 4 * std::uint64_t(i));
                if (!m) return std::nullopt;
                h.masks[i] = *m;
            }
            // The alpha mask follows the three colour masks, at 54 + 12 = 66.
            if (*size >= 56) {
                if (auto a = le32(b, 66)) h.masks[3] = *a;
            }
            // Masks after a 40-byte header push the palette back: three of them move it from 54 to
            // 66.
            if (*size == 40) h.palette_offset += 4 * std::uint64_t(count);
        }
    } else {
        return std::nullopt;
    }
    // Needed for the 12-byte header, whose dimensions have not been checked for zero yet.
    if (h.width == 0 || h.height == 0) return std::nullopt;
    return h;
}

// Colours in red, green, blue order. Only the first count entries came from the file, and both
// decoding paths compare an index with count before using it.
struct Palette {
    std::uint8_t rgb[256][3] = {};
    std::uint32_t count = 0;
};

std::optional<Palette> read_palette(Bytes b, const Header& h) {
    Palette p;
    // Zero colours used means the full palette, 16 entries at 4 bits a pixel. The shift relies on
    // the caller asking only for depths up to 8, and the cap at 256 keeps a larger declared number
    // inside the array.
    std::uint32_t n = h.colours_used ? h.colours_used : (1u << h.bpp);
    n = std::min<std::uint32_t>(n, 256);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t at = h.palette_offset + std::uint64_t(i) * h.palette_entry;
        // The first comparison guards the subtraction in the second, which would wrap for an
        // offset past the end.
        if (at > b.size() || b.size() - at < 3) break;  // a short palette keeps what it has
        p.rgb[i][0] = b[at + 2], p.rgb[i][1] = b[at + 1], p.rgb[i][2] = b[at];
        p.count = i + 1;
    }
    if (p.count == 0) return std::nullopt;
    return p;
}

// One channel through its bit-field mask, scaled to 8 bits; no mask gives `none`.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    explicit Field(std::uint32_t m) : mask(m) {
        if (!m) return;
        // For the mask 0x03E0 the shift is 5 and max is 31, the largest value the channel can
        // hold. A mask that is not zero gives a max of at least 1, so get can divide by it.
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    std::uint8_t get(std::uint32_t v, std::uint8_t none) const {
        if (!mask) return none;
        // Adding half of max rounds to the nearest: 16 of 31 gives (4080 + 15) / 31 = 132. The
        // product is 64 bits wide because a channel may fill all 32 bits.
        return std::uint8_t((std::uint64_t((v & mask) >> shift) * 255 + max / 2) / max);
    }
};

void put(RgbaImage& img, const Header& h, std::uint32_t x, std::uint32_t row, const std::uint8_t* rgb,
         std::uint8_t a) {
    // Rows are counted in file order, so in a bottom-up image of height 3 row 0 lands on y = 2.
    // There is no bounds check: callers pass x and row inside the image.
    const std::uint32_t y = h.top_down ? row : h.height - 1 - row;
    std::uint8_t* p = img.pixels.data() + (std::size_t(y) * h.width + x) * 4;
    p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = a;
}

// Run-length data: rows from the bottom; pixels the runs skip stay transparent.
bool decode_rle(Bytes b, const Header& h, const Palette& pal, RgbaImage& img) {
    const bool four = h.compression == BI_RLE4;
    std::uint64_t at = h.pixel_offset;
    std::uint32_t x = 0, row = 0;
    // The position moves on even when nothing is drawn, so an index outside the palette leaves one
    // transparent pixel and the rest of the row keeps its place.
    auto set = [&](std::uint8_t index) {
        if (x < h.width && row < h.height && index < pal.count) put(img, h, x, row, pal.rgb[index], 255);
        ++x;
    };
    while (at + 2 <= b.size() && row < h.height) {
        const std::uint8_t n = b[at], v = b[at + 1];
        at += 2;
        if (n > 0) {
            // A run repeats one byte; with 4 bits a pixel its two halves alternate, so count 3
            // with 0x5A draws 5, 10, 5. What goes past the right edge is dropped, not wrapped to
            // the next row.
            for (std::uint32_t i = 0; i < n && x < h.width; ++i) set(four ? (i % 2 ? v & 15 : v >> 4) : v);
            continue;
        }
        // After a zero count the second byte is a command: 0 ends the row, 1 ends the image, 2
        // moves the position right and on by rows, and 3 or more announces that many literal
        // pixels. Data that stops between commands keeps what was drawn, while a cut inside a move
        // or a literal run fails.
        if (v == 0) {
            x = 0, ++row;
        } else if (v == 1) {
            return true;
        } else if (v == 2) {
            if (at + 2 > b.size()) return false;
            x += b[at], row += b[at + 1];
            at += 2;
        } else {
            // Five literal pixels at 4 bits take 3 bytes, and the padding below then moves on by
            // 4.
            const std::uint64_t len = four ? (v + 1) / 2 : v;
            if (b.size() - at < len) return false;
            for (std::uint32_t i = 0; i < v && x < h.width; ++i) {
                set(four ? (i % 2 ? b[at + i / 2] & 15 : b[at + i / 2] >> 4) : b[at + i]);
            }
            at += (len + 1) & ~std::uint64_t(1);  // runs are padded to 16 bits
        }
    }
    return true;
}

// Whether run-length data could code an image of the declared size, so that a few bytes cannot
// ask for a huge raster: every row but the last ends in an end-of-line (2 bytes) or is skipped
// by a delta (at most 255 rows in 4 bytes), and a row's pixels come in runs (at most 255 pixels
// in 2 bytes) or are skipped by deltas (at most 255 columns in 4 bytes).
bool reachable(Bytes b, const Header& h) {
    if (h.pixel_offset >= b.size()) return false;
    // With 10 bytes of data the limits are 1 + 2 * 255 + 1 = 512 rows and 5 * 255 = 1275 columns.
    const std::uint64_t data = b.size() - h.pixel_offset;
    return h.height <= 1 + data / 4 * 255 + data % 4 / 2 && h.width <= data / 2 * 255;
}

}  // namespace

// Reads the header only, so a size can come back for a bitmap that decode_bmp refuses, for example
// because of its compression.
std::optional<PixelSize> bmp_size(Bytes b) {
    auto h = read_header(b);
    if (!h) return std::nullopt;
    return PixelSize{h->width, h->height};
}

std::optional<RgbaImage> decode_bmp(Bytes b, bool premultiplied) {
    auto h = read_header(b);
    if (!h || !fits(h->width, h->height)) return std::nullopt;
    // Run-length codes count only with their own depth. Every unsupported mix of compression and
    // depth is refused before the image is allocated.
    const bool rle = (h->compression == BI_RLE8 && h->bpp == 8) || (h->compression == BI_RLE4 && h->bpp == 4);
    const bool fields = h->compression == BI_BITFIELDS || h->compression == BI_ALPHABITFIELDS;
    if (!rle && h->compression != BI_RGB && !fields) return std::nullopt;
    if (fields && h->bpp != 16 && h->bpp != 32) return std::nullopt;
    if (h->bpp != 1 && h->bpp != 4 && h->bpp != 8 && h->bpp != 16 && h->bpp != 24 && h->bpp != 32) {
        return std::nullopt;
    }
    std::optional<Palette> pal;
    if (h->bpp <= 8) {
        pal = read_palette(b, *h);
        if (!pal) return std::nullopt;
    }
    if (rle) {
        if (h->top_down || !reachable(b, *h)) return std::nullopt;
        RgbaImage img = blank(h->width, h->height);
        if (!decode_rle(b, *h, *pal, img)) return std::nullopt;
        return img;
    }
    // Rows are padded to 4 bytes: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32 * 4 = 16
    // bytes.
    const std::uint64_t stride = (std::uint64_t(h->width) * h->bpp + 31) / 32 * 4;
    // Dividing the bytes left by the stride avoids a product that could overflow. It also proves
    // that each row read below lies inside the data.
    if (h->pixel_offset > b.size() || (b.size() - h->pixel_offset) / stride < h->height) return std::nullopt;

    std::uint32_t masks[4] = {h->masks[0], h->masks[1], h->masks[2], h->masks[3]};
    // Without masks in the file, 16-bit pixels have 5 bits a channel and 32-bit pixels 8. The zero
    // alpha mask makes each pixel opaque, whatever the spare bits hold.
    if (!fields && h->bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
    if (!fields && h->bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0;
    const Field red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);

    RgbaImage img = blank(h->width, h->height);
    for (std::uint32_t row = 0; row < h->height; ++row) {
        const std::uint8_t* in = b.data() + h->pixel_offset + row * stride;
        for (std::uint32_t x = 0; x < h->width; ++x) {
            std::uint8_t rgb[3];
            std::uint8_t a = 255;
            if (h->bpp <= 8) {
                const std::uint32_t per_byte = 8 / h->bpp;
                // The leftmost pixel sits in the highest bits: at 4 bits a pixel x = 0 shifts by 4
                // and x = 1 by 0.
                const std::uint32_t shift = 8 - h->bpp * (x % per_byte + 1);
                const std::uint32_t index = (in[x / per_byte] >> shift) & ((1u << h->bpp) - 1);
                // An index past the palette becomes opaque black here, whereas the run-length path
                // leaves such a pixel transparent.
                if (index >= pal->count) {
                    rgb[0] = rgb[1] = rgb[2] = 0;
                } else {
                    std::memcpy(rgb, pal->rgb[index], 3);
                }
            } else if (h->bpp == 24) {
                rgb[0] = in[3 * x + 2], rgb[1] = in[3 * x + 1], rgb[2] = in[3 * x];
            } else {
                const std::uint32_t v = h->bpp == 16 ? std::uint32_t(in[2 * x] | in[2 * x + 1] << 8)
                                                     : std::uint32_t(in[4 * x]) | std::uint32_t(in[4 * x + 1]) << 8 |
                                                           std::uint32_t(in[4 * x + 2]) << 16 |
                                                           std::uint32_t(in[4 * x + 3]) << 24;
                rgb[0] = red.get(v, 0), rgb[1] = green.get(v, 0), rgb[2] = blue.get(v, 0);
                a = alpha.get(v, 255);
            }
            put(img, *h, x, row, rgb, a);
        }
    }
    // Without an alpha mask each alpha is 255 and premultiplying would change nothing.
    if (premultiplied && masks[3]) premultiply(img.pixels);
    return img;
}

}  // namespace brivane::images::detail
