/*
 * Reads the flattened composite of a Photoshop file, in the ordinary (PSD) or large (PSB) layout.
 * read_composite checks the header, steps over the length-prefixed sections, and interleaves the
 * separately stored channels into four bytes a pixel. ImageData first proves that enough data is
 * there and then feeds rows to fill(), unpacking them if they are compressed. Both public decoders
 * share that result: decode turns it into RGBA by colour mode, decode_cmyk keeps the inks. The
 * sections must be walked in file order, since each one's end is where the next begins.
 */
#include "images/psd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "color/lab.h"
#include "images/detail.h"

namespace brivane::images::psd {

namespace {

using detail::be16;
using detail::be32;
using detail::be64;

// At four bytes a pixel, 2^27 pixels take 536,870,912 bytes, which is exactly MAX_DECODED_BYTES;
// the two limits have to move together.
constexpr std::uint64_t MAX_PIXELS = std::uint64_t(1) << 27;

// The values are the numbers stored in the file's mode field, so they must not be renumbered.
// Modes without an entry are refused by mode_info.
enum Mode : std::uint16_t { Bitmap = 0, Grayscale = 1, Indexed = 2, Rgb = 3, Cmyk = 4, Duotone = 8, Lab = 9 };

// How a mode is stored: the number of colour channels, and the backdrop that semi-transparent
// pixels were blended with, if it has to be taken out again.
struct ModeInfo {
    std::uint32_t colours;
    bool matte;
    // White in the mode's stored form, one value a channel. CMYK is stored inverted, so 255 is no
    // ink; for Lab, 255, 128, 128 is full lightness with neutral a and b.
    std::uint8_t matte_value[4];
};

// Also the filter for supported combinations: 1 bit only for Bitmap, 8 only for Indexed, 8 or 16
// for the others. 32-bit documents get none.
std::optional<ModeInfo> mode_info(std::uint16_t mode, std::uint16_t depth) {
    const bool deep = depth == 8 || depth == 16;
    switch (mode) {
        case Bitmap: return depth == 1 ? std::optional(ModeInfo{1, false, {}}) : std::nullopt;
        case Grayscale:
        case Duotone: return deep ? std::optional(ModeInfo{1, true, {255}}) : std::nullopt;
        case Indexed: return depth == 8 ? std::optional(ModeInfo{1, false, {}}) : std::nullopt;
        case Rgb: return deep ? std::optional(ModeInfo{3, true, {255, 255, 255}}) : std::nullopt;
        case Cmyk: return deep ? std::optional(ModeInfo{4, true, {255, 255, 255, 255}}) : std::nullopt;
        case Lab: return deep ? std::optional(ModeInfo{3, true, {255, 128, 128}}) : std::nullopt;
        default: return std::nullopt;
    }
}

// One length-prefixed section at `at`: its content, and `at` moved past it.
std::optional<Bytes> section(Bytes b, std::uint64_t& at, bool wide_length) {
    auto len = wide_length ? be64(b, at) : std::optional<std::uint64_t>(be32(b, at));
    if (!len) return std::nullopt;
    at += wide_length ? 8 : 4;
    // The length was read successfully, so `at` is within the file and the subtraction cannot
    // wrap. Comparing with what remains also avoids the overflow that `at + *len` could have with
    // a 64-bit length.
    if (*len > b.size() - at) return std::nullopt;
    Bytes content = b.subspan(at, *len);
    at += *len;
    return content;
}

// PackBits. A negative header h repeats the next byte 1 - h times, a non-negative one copies h + 1
// bytes, and -128 does nothing. So FE AA 02 80 00 2A unpacks to AA AA AA 80 00 2A. True only when
// the input yields exactly `expected` bytes; on false, `out` may be partly written.
bool unpack_into(Bytes packed, std::uint8_t* out, std::size_t expected) {
    std::size_t n = 0, i = 0;
    while (i < packed.size()) {
        const auto h = std::int8_t(packed[i++]);
        if (h == -128) continue;
        if (h < 0) {
            const std::size_t run = std::size_t(1 - h);
            // n never exceeds `expected`, so the subtraction can't wrap, and this test comes
            // before the write, so a run that is too long never leaves the buffer.
            if (i >= packed.size() || expected - n < run) return false;
            std::memset(out + n, packed[i++], run);
            n += run;
        } else {
            const std::size_t run = std::size_t(h) + 1;
            if (packed.size() - i < run || expected - n < run) return false;
            std::memcpy(out + n, packed.data() + i, run);
            i += run;
            n += run;
        }
    }
    return n == expected;
}

std::uint8_t round_byte(float v) {
    const float r = std::round(v);  // half away from zero
    return std::uint8_t(r < 0 ? 0 : r > 255 ? 255 : r);
}

// Whether the additional layer information key has an 8-byte length in PSB files.
bool long_key(Bytes key) {
    static constexpr const char* KEYS[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                           "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    for (const char* k : KEYS) {
        // Reads four bytes without looking at the span's size; layer_count makes sure that they
        // exist.
        if (std::memcmp(key.data(), k, 4) == 0) return true;
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> unpack_bits(Bytes packed, std::size_t expected_length) {
    std::vector<std::uint8_t> out(expected_length);
    if (!unpack_into(packed, out.data(), expected_length)) return std::nullopt;
    return out;
}

// Spreads one row of a single channel over interleaved pixels: `start` is the channel's byte
// within a pixel and `step` the distance between pixels. It stops at whichever of source and
// target ends first, and writes nothing for a depth other than 1, 8 or 16.
void fill(std::span<std::uint8_t> dst, std::size_t start, std::size_t step, Bytes src, std::uint16_t depth) {
    if (step == 0) return;
    std::size_t o = start;
    if (depth == 1) {
        for (std::size_t i = 0; i < src.size() * 8 && o < dst.size(); ++i, o += step) {
            // Bits run from the highest down, and a set bit is black. A row 10 pixels wide takes 2
            // bytes; its 6 padding bits are dropped because `o` has passed the end of `dst` by
            // then.
            dst[o] = (src[i / 8] >> (7 - i % 8)) & 1 ? 0 : 255;
        }
    } else if (depth == 8) {
        for (std::size_t i = 0; i < src.size() && o < dst.size(); ++i, o += step) dst[o] = src[i];
    } else if (depth == 16) {
        for (std::size_t i = 0; i + 1 < src.size() && o < dst.size(); i += 2, o += step) {
            dst[o] = detail::narrow16(std::uint32_t(src[i]) << 8 | src[i + 1]);
        }
    }
}

// Tells whether the first `channels` channels can be present in full, without unpacking them.
// read_composite asks this before it allocates the raster, so a short file that claims a large
// size is refused cheaply.
bool ImageData::holds(std::uint32_t channels) const {
    const std::uint64_t rows = std::uint64_t(channels) * height;
    if (counts.empty()) return row_bytes != 0 && data.size() / row_bytes >= rows;
    if (counts.size() / count_width < rows) return false;
    // Two packed bytes yield at most 128 bytes, which sets a floor for a row's packed length: a
    // 1000-byte row needs at least 8 pairs, or 16 bytes.
    const std::uint64_t shortest = 2 * ((row_bytes + 127) / 128);
    std::uint64_t sum = 0;
    for (std::uint64_t r = 0; r < rows; ++r) {
        const std::uint64_t c = count_width == 4 ? *be32(counts, r * 4) : *be16(counts, r * 2);
        if (c < shortest) return false;
        sum += c;
        // Tested at each row, so the sum stays bounded by the data size and the loop ends at the
        // first row that runs past it.
        if (sum > data.size()) return false;
    }
    return true;
}

// Channels are stored one after another, each as `height` rows, so channel `index` begins at row
// index × height. Rows go to `sink` from top to bottom. A damaged row is noticed only when it is
// reached, after earlier ones were delivered, so on false the caller must discard what it
// collected.
bool ImageData::channel(std::uint32_t index, const std::function<void(Bytes row)>& sink) const {
    if (row_bytes == 0) return false;
    if (counts.empty()) {
        const std::uint64_t first = std::uint64_t(index) * height;
        if (data.size() / row_bytes < first + height) return false;
        for (std::uint32_t r = 0; r < height; ++r) sink(data.subspan((first + r) * row_bytes, row_bytes));
        return true;
    }
    auto count = [&](std::uint64_t r) -> std::optional<std::uint64_t> {
        if (count_width == 4) return be32(counts, r * 4);
        auto v = be16(counts, r * 2);
        return v ? std::optional<std::uint64_t>(*v) : std::nullopt;
    };
    std::uint64_t at = 0;
    const std::uint64_t first = std::uint64_t(index) * height;
    // Packed rows vary in length, so the start of this channel is found by adding up the counts of
    // all the rows before it.
    for (std::uint64_t r = 0; r < first; ++r) {
        auto c = count(r);
        if (!c) return false;
        at += *c;
        if (at > data.size()) return false;
    }
    // One buffer serves all the packed rows, so the span given to `sink` holds its contents only
    // until the next row.
    std::vector<std::uint8_t> row(row_bytes);
    for (std::uint32_t r = 0; r < height; ++r) {
        auto c = count(first + r);
        if (!c || *c > data.size() - at) return false;
        if (!unpack_into(data.subspan(at, *c), row.data(), row.size())) return false;
        at += *c;
        sink(row);
    }
    return true;
}

// Finds the signed layer count in the layer and mask section. read_composite needs just its sign:
// a negative count means that the first channel after the colours is the composite's transparency.
// None when the section is empty, cut short or has no layer block.
std::optional<std::int16_t> layer_count(Bytes s, bool is_psb) {
    const std::uint64_t len_width = is_psb ? 8 : 4;
    auto len = is_psb ? be64(s, 0) : std::optional<std::uint64_t>();
    if (!is_psb) {
        if (auto v = be32(s, 0)) len = *v;
    }
    if (!len || *len > s.size() - len_width) return std::nullopt;
    if (*len >= 2) return std::int16_t(*be16(s, len_width));
    // A single byte is too short for the 16-bit count. Only a length of 0 sends the search on to
    // the additional blocks.
    if (*len == 1) return std::nullopt;
    // The layer info of 16- and 32-bit documents lives in an additional block.
    std::uint64_t at = len_width;
    auto mask = be32(s, at);
    // Four bytes were just read at `at`, so subtracting them as well cannot wrap. The mask block
    // is stepped over unread.
    if (!mask || *mask > s.size() - at - 4) return std::nullopt;
    at += 4 + *mask;
    while (s.size() - at >= 4) {
        if (std::memcmp(s.data() + at, "8BIM", 4) != 0 && std::memcmp(s.data() + at, "8B64", 4) != 0) {
            return std::nullopt;
        }
        if (s.size() - at < 8) return std::nullopt;
        const Bytes key = s.subspan(at + 4, 4);
        at += 8;
        // The width of the length depends on the key, and only in PSB files. A wrong choice here
        // would misplace each block that follows.
        const bool wide = is_psb && long_key(key);
        auto block = wide ? be64(s, at) : std::optional<std::uint64_t>();
        if (!wide) {
            if (auto v = be32(s, at)) block = *v;
        }
        if (!block) return std::nullopt;
        at += wide ? 8 : 4;
        if (*block > s.size() - at) return std::nullopt;
        if (std::memcmp(key.data(), "Lr16", 4) == 0 || std::memcmp(key.data(), "Lr32", 4) == 0 ||
            std::memcmp(key.data(), "Layr", 4) == 0) {
            if (*block < 2) return std::nullopt;
            return std::int16_t(*be16(s, at));
        }
        // Blocks may be followed by zero padding. Skipping zeros cannot eat into the next block,
        // whose signature begins with the character 8.
        at += *block;
        while (at < s.size() && s[at] == 0) ++at;
        if (at >= s.size()) return std::nullopt;
    }
    return std::nullopt;
}

namespace {

// The composite as stored: each pixel's channels in its four bytes (for CMYK the inks inverted,
// with the alpha in `cmyk_alpha`), the matte taken out.
struct Composite {
    // For CMYK the four bytes are C, M, Y and K, not RGBA, until decode_unguarded converts them.
    RgbaImage image;
    std::vector<std::uint8_t> cmyk_alpha;  // CMYK with transparency only
    std::uint16_t mode = 0;
    bool transparent = false;
    // Points into the caller's bytes, so it is usable only while they live. It is set in the other
    // modes too, where nothing guarantees 768 bytes behind it.
    const std::uint8_t* palette = nullptr;  // Indexed: 768 bytes of the file
};
std::optional<Composite> read_composite(Bytes b);
std::optional<RgbaImage> decode_unguarded(Bytes b);

}  // namespace

std::optional<RgbaImage> decode(Bytes b) {
    return detail::guarded([&] { return decode_unguarded(b); });
}

std::optional<CmykRaster> decode_cmyk(Bytes b) {
    return detail::guarded([&]() -> std::optional<CmykRaster> {
        auto read = read_composite(b);
        if (!read || read->mode != Cmyk) return std::nullopt;
        CmykRaster out;
        out.width = read->image.width;
        out.height = read->image.height;
        out.cmyk = std::move(read->image.pixels);
        // Turns the stored form into ink amounts: 255 in the file becomes 0, no ink.
        for (auto& v : out.cmyk) v = std::uint8_t(255 - v);
        // An alpha plane that is 255 throughout is dropped, so callers see one only where it
        // changes the picture.
        if (read->transparent && std::ranges::any_of(read->cmyk_alpha, [](std::uint8_t a) { return a != 255; }))
            out.alpha = std::move(read->cmyk_alpha);
        return out;
    });
}

namespace {

std::optional<RgbaImage> decode_unguarded(Bytes b) {
    auto read = read_composite(b);
    if (!read) return std::nullopt;
    RgbaImage& out = read->image;
    const std::uint16_t mode = read->mode;
    const std::size_t n = std::size_t(out.width) * out.height;
    if (mode == Cmyk) {
        // Converts in place and must come before the alpha is copied in: until then byte 3 of each
        // pixel is black ink.
        detail::managed_cmyk_to_rgba(out.pixels, true);
        if (read->transparent)
            for (std::size_t i = 0; i < n; ++i) out.pixels[i * 4 + 3] = read->cmyk_alpha[i];
        // `out` is a reference into `read`, so without the move the whole raster would be copied.
        return std::move(out);
    }
    const std::uint8_t* palette = read->palette;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* p = out.pixels.data() + i * 4;
        switch (mode) {
            case Bitmap:
            case Grayscale:
            case Duotone: p[1] = p[2] = p[0]; break;
            case Indexed: {
                const std::uint8_t index = p[0];
                // The palette is planar: 256 reds, then 256 greens, then 256 blues. The index is
                // saved first because p[0] is overwritten.
                p[0] = palette[index], p[1] = palette[256 + index], p[2] = palette[512 + index];
                break;
            }
            case Lab: {
                // Bytes to Lab units: lightness 0 to 255 becomes 0 to 100, and a and b are centred
                // on 128, so 255, 128, 128 is L 100 with a and b at 0.
                const auto rgb = color::lab::lab_to_srgb({p[0] * 100.0f / 255.0f, p[1] - 128.0f, p[2] - 128.0f});
                for (int c = 0; c < 3; ++c) p[c] = round_byte(std::clamp(rgb[c], 0.0f, 1.0f) * 255.0f);
                break;
            }
            default: break;
        }
        if (!read->transparent) p[3] = 255;
    }
    return std::move(out);
}

// Validates everything it can before allocating pixels. Any failed step gives none, never a partly
// filled raster.
std::optional<Composite> read_composite(Bytes b) {
    // The header is 26 bytes long; this test is what makes the unchecked field reads below valid.
    if (b.size() < 26 || !detail::starts_with(b, "8BPS")) return std::nullopt;
    const std::uint16_t version = *be16(b, 4);
    if (version != 1 && version != 2) return std::nullopt;
    const bool psb = version == 2;
    const std::uint16_t channels = *be16(b, 12);
    const std::uint32_t height = *be32(b, 14), width = *be32(b, 18);
    const std::uint16_t depth = *be16(b, 22), mode = *be16(b, 24);
    const std::uint32_t max_side = psb ? 300'000 : 30'000;
    if (width < 1 || height < 1 || width > max_side || height > max_side) return std::nullopt;
    if (std::uint64_t(width) * height > MAX_PIXELS) return std::nullopt;
    const auto info = mode_info(mode, depth);
    // More channels than the mode needs are accepted; fewer are not.
    if (!info || channels < 1 || channels > 56 || channels < info->colours) return std::nullopt;
    const std::uint32_t n = info->colours;

    std::uint64_t at = 26;
    auto mode_data = section(b, at, false);
    auto resources = mode_data ? section(b, at, false) : std::nullopt;
    auto layers = resources ? section(b, at, psb) : std::nullopt;
    if (!layers) return std::nullopt;
    bool transparent = false;
    // An extra channel alone does not mean transparency, since it may be a saved selection. It is
    // taken as alpha only when the layer count is negative and is otherwise ignored.
    if (channels > n) {
        auto count = layer_count(*layers, psb);
        transparent = count && *count < 0;
    }
    auto compression = be16(b, at);
    if (!compression || *compression > 1) return std::nullopt;
    at += 2;
    ImageData img;
    img.count_width = psb ? 4 : 2;
    // Rows are padded to whole bytes: 10 pixels take 2 bytes at 1 bit and 20 at 16 bits.
    img.row_bytes = (std::uint64_t(depth) * width + 7) / 8;
    img.height = height;
    if (*compression == 1) {
        // The table has a count for each row of each channel in the file, including those not
        // read, and the pixel data starts after it: 5 channels of 100 rows at 2 bytes take 1000
        // bytes. It can't be empty here, which lets ImageData take empty `counts` to mean
        // uncompressed rows.
        const std::uint64_t table = std::uint64_t(channels) * height * img.count_width;
        if (table > b.size() - at) return std::nullopt;
        img.counts = b.subspan(at, table);
        at += table;
    }
    img.data = b.subspan(at);
    // The highest palette read is at 512 + 255 = 767.
    if (mode == Indexed && mode_data->size() < 768) return std::nullopt;
    if (!img.holds(transparent ? n + 1 : n)) return std::nullopt;

    RgbaImage out = detail::blank(width, height);
    const std::size_t stride = std::size_t(width) * 4;
    for (std::uint32_t c = 0; c < n; ++c) {
        std::uint32_t r = 0;
        const bool ok = img.channel(c, [&](Bytes row) {
            // The sink is called at most `height` times, so `r` never leads past the last row of
            // the raster.
            fill(std::span(out.pixels.data() + r++ * stride, stride), c, 4, row, depth);
        });
        if (!ok) return std::nullopt;
    }
    // Alpha goes into byte 3 of the output, except for CMYK, whose K is byte 3 until converted.
    std::vector<std::uint8_t> cmyk_alpha;
    if (transparent) {
        std::span<std::uint8_t> target(out.pixels);
        std::size_t start = 3, step = 4, row_len = stride;
        if (n == 4) {
            cmyk_alpha.assign(std::size_t(width) * height, 255);
            // The separate plane has one byte a pixel, so start, step and row length change
            // together with the target.
            target = cmyk_alpha, start = 0, step = 1, row_len = width;
        }
        std::uint32_t r = 0;
        // Channel n is the first one after the colours; holds() was asked about n + 1 channels for
        // its sake.
        const bool ok = img.channel(n, [&](Bytes row) {
            fill(target.subspan(r++ * row_len, row_len), start, step, row, depth);
        });
        if (!ok) return std::nullopt;
    }

    if (info->matte && transparent)
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
            std::uint8_t* p = out.pixels.data() + i * 4;
            const std::uint8_t a = n == 4 ? cmyk_alpha[i] : p[3];
            // At alpha 0 the division below would be by zero, and at 255 the formula returns the
            // stored value.
            if (a == 0 || a == 255) continue;
            for (std::uint32_t c = 0; c < n; ++c) {
                const float m = info->matte_value[c];
                // Undoes the blend with the backdrop. A stored grey of 191 at alpha 128 over 255
                // gives (191 - 255) × 255 / 128 + 255 = 127.5, rounded to 128. Results outside the
                // byte range are clamped by round_byte.
                p[c] = round_byte((float(p[c]) - m) * 255.0f / float(a) + m);
            }
        }
    return Composite{std::move(out), std::move(cmyk_alpha), mode, transparent, mode_data->data()};
}

}  // namespace

}  // namespace brivane::images::psd
