/*
 * Samples the generic CMYK press model into two lookup tables, CMYK to Lab and Lab to CMYK, and
 * serialises them with a white point and two texts as an ICC profile in memory. The tag payloads
 * are made first; header, tag table and data then go through one big-endian writer, and offsets
 * and sizes are patched in once known. The result is built once per process and shared as a
 * read-only view.
 */
#include "color/icc_out.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "color/generic.h"
#include "json/utf8.h"

namespace brivane::color::icc_out {

namespace {

// Spelled like GENERIC_CMYK_NAME in color/intent.h but repeated here, so changing one leaves the
// other as it was.
constexpr std::string_view DESCRIPTION = "Brivane Generic CMYK (SWOP-like)";
constexpr std::string_view COPYRIGHT = "No copyright; made by Brivane from its parametric press model. Use freely.";

// The D50 illuminant as s15Fixed16 (0.9642, 1.0, 0.8249).
constexpr std::uint32_t D50_FIXED[3] = {0x0000F6D6, 0x00010000, 0x0000D32D};

// Saturates instead of wrapping: the negated test sends NaN to 0 along with negatives, and the
// upper check keeps the cast in range, where it is defined.
std::uint16_t to_u16(float v) {
    const float r = round_half_away(v);
    if (!(r > 0.0f)) return 0;
    if (r >= 65535.0f) return 65535;
    return static_cast<std::uint16_t>(r);
}

class Writer {
public:
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }
    void sig(std::string_view s) {
        for (char c : s) u8(static_cast<std::uint8_t>(c));
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    void pad4() {
        while (bytes.size() % 4 != 0) u8(0);
    }
    // Overwrites in place, so the four bytes from `at` must already have been written as
    // placeholders.
    void put_u32_at(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> encode_xyz(const std::uint32_t xyz[3]) {
    Writer w;
    w.sig("XYZ ");
    w.zeros(4);
    for (int i = 0; i < 3; ++i) w.u32(xyz[i]);
    return std::move(w.bytes);
}

std::vector<std::uint8_t> encode_lut(const Lut& l) {
    Writer w;
    w.sig("mft2");
    w.zeros(4);
    w.u8(l.inputs);
    w.u8(l.outputs);
    w.u8(l.grid);
    w.u8(0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) w.u32(r == c ? 0x00010000u : 0u);
    // Two entries per curve, 0 and 65535, make a straight line, so values reach and leave the CLUT
    // unchanged.
    w.u16(2);
    w.u16(2);
    for (int i = 0; i < l.inputs; ++i) {
        w.u16(0x0000);
        w.u16(0xFFFF);
    }
    for (std::uint16_t v : l.clut) w.u16(v);
    for (int i = 0; i < l.outputs; ++i) {
        w.u16(0x0000);
        w.u16(0xFFFF);
    }
    return std::move(w.bytes);
}

std::vector<std::uint8_t> encode_mluc(const Text& t) {
    Writer w;
    w.sig("mluc");
    w.zeros(4);
    w.u32(1);
    w.u32(12);
    w.sig("en");
    w.sig("US");
    // Length in bytes, then the offset from the start of the tag: 16 bytes of heading plus one
    // 12-byte record is 28. The 32-character description gives a length of 64.
    w.u32(static_cast<std::uint32_t>(t.value.size() * 2));
    w.u32(28);
    for (char16_t c : t.value) w.u16(static_cast<std::uint16_t>(c));
    return std::move(w.bytes);
}

Lut forward_table(const GenericCmyk& model) {
    std::vector<std::uint16_t> clut;
    clut.reserve(9 * 9 * 9 * 9 * 3);
    // In an ICC CLUT the first channel varies slowest, so K has to be the innermost loop. Node 4
    // stands for 4 * 0.125 = 0.5 ink.
    for (int c = 0; c < 9; ++c)
        for (int m = 0; m < 9; ++m)
            for (int y = 0; y < 9; ++y)
                for (int k = 0; k < 9; ++k) {
                    const Cmyk4 inks = {static_cast<float>(c) * 0.125f, static_cast<float>(m) * 0.125f,
                                        static_cast<float>(y) * 0.125f, static_cast<float>(k) * 0.125f};
                    const Vec3 lab = model.media_relative_lab(model.to_xyz(inks));
                    // L 0..100 becomes 0..65280, and a or b of 0 becomes 32768. inverse_table
                    // divides by the same factors, so the two must change together.
                    clut.push_back(to_u16(lab[0] * 652.8f));
                    clut.push_back(to_u16((lab[1] + 128.0f) * 256.0f));
                    clut.push_back(to_u16((lab[2] + 128.0f) * 256.0f));
                }
    return lut(4, 3, 9, std::move(clut));
}

Lut inverse_table(const GenericCmyk& model) {
    float codes[17];
    // Rounding moves node 8 from 32767.5 to 32768, which decodes to exactly a = b = 0, so the
    // neutral axis lies on grid nodes.
    for (int i = 0; i < 17; ++i) codes[i] = round_half_away(static_cast<float>(i) * 65535.0f / 16.0f);
    std::vector<std::uint16_t> clut;
    clut.reserve(17 * 17 * 17 * 4);
    for (int li = 0; li < 17; ++li)
        for (int ai = 0; ai < 17; ++ai)
            for (int bi = 0; bi < 17; ++bi) {
                const Vec3 lab = {codes[li] / 652.8f, codes[ai] / 256.0f - 128.0f, codes[bi] / 256.0f - 128.0f};
                const Cmyk4 inks = model.separate(model.gamut_map(lab, Intent::RelativeColorimetric, true));
                // A NaN fails the first test, passes through std::max and ends as 0 in to_u16.
                for (float v : inks) clut.push_back(v > 1.0f ? 65535 : to_u16(std::max(v, 0.0f) * 65535.0f));
            }
    return lut(3, 4, 17, std::move(clut));
}

std::vector<std::uint8_t> build() {
    const auto model = cms::generic();
    const Lut a2b = forward_table(*model);
    const Lut b2a = inverse_table(*model);

    struct Tag {
        const char* sig;
        std::vector<std::uint8_t> data;
    };
    const auto a2b_bytes = encode_lut(a2b);
    const auto b2a_bytes = encode_lut(b2a);
    const Tag tags[] = {
        {"wtpt", encode_xyz(D50_FIXED)},
        {"A2B0", a2b_bytes},
        {"A2B1", a2b_bytes},
        {"A2B2", a2b_bytes},
        {"B2A0", b2a_bytes},
        {"B2A1", b2a_bytes},
        {"B2A2", b2a_bytes},
        {"desc", encode_mluc(text(DESCRIPTION))},
        {"cprt", encode_mluc(text(COPYRIGHT))},
    };
    constexpr std::size_t TAG_COUNT = std::size(tags);

    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);

    Writer w;
    w.u32(0);  // size, filled in at the end
    w.u32(0);
    w.u32(0x04400000);
    w.sig("prtr");
    w.sig("CMYK");
    w.sig("Lab ");
    w.u16(static_cast<std::uint16_t>(utc.tm_year + 1900));
    w.u16(static_cast<std::uint16_t>(utc.tm_mon + 1));
    w.u16(static_cast<std::uint16_t>(utc.tm_mday));
    w.u16(static_cast<std::uint16_t>(utc.tm_hour));
    w.u16(static_cast<std::uint16_t>(utc.tm_min));
    // tm_sec can be 60 in a leap second; the header gets 59 at most.
    w.u16(static_cast<std::uint16_t>(std::min(utc.tm_sec, 59)));
    w.sig("acsp");
    w.zeros(4 + 4 + 4 + 4 + 8);  // platform, flags, manufacturer, model, attributes
    w.u32(1);                    // media-relative colorimetric
    for (std::uint32_t v : D50_FIXED) w.u32(v);
    w.zeros(4 + 16 + 28);  // creator, profile ID, reserved

    w.u32(static_cast<std::uint32_t>(TAG_COUNT));
    const std::size_t table_at = w.bytes.size();
    w.zeros(TAG_COUNT * 12);
    // Data starts at 240: 128 bytes of header, 4 of tag count and 9 * 12 of table. Each tag must
    // start on a multiple of 4; an A2B table takes 39446 bytes, so two zeros follow it that its
    // recorded size leaves out.
    for (std::size_t i = 0; i < TAG_COUNT; ++i) {
        w.pad4();
        const std::size_t offset = w.bytes.size();
        w.bytes.insert(w.bytes.end(), tags[i].data.begin(), tags[i].data.end());
        const std::size_t entry = table_at + i * 12;
        for (int j = 0; j < 4; ++j)
            w.bytes[entry + static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(tags[i].sig[j]);
        w.put_u32_at(entry + 4, static_cast<std::uint32_t>(offset));
        w.put_u32_at(entry + 8, static_cast<std::uint32_t>(tags[i].data.size()));
    }
    w.pad4();
    w.put_u32_at(0, static_cast<std::uint32_t>(w.bytes.size()));
    return std::move(w.bytes);
}

}  // namespace

// Adding a full 0.5 would round 0.49999997 up to 1, because the float sum itself rounds to 1.0.
// With the slightly smaller constant that value gives 0, while 0.5 still gives 1.
float round_half_away(float v) {
    const float half = std::copysign(0.49999997f, v);
    return std::trunc(v + half);
}

Lut lut(std::uint8_t inputs, std::uint8_t outputs, std::uint8_t grid, std::vector<std::uint16_t> clut) {
    return Lut{inputs, outputs, grid, std::move(clut)};
}

Text text(std::string_view utf8) { return Text{json::utf8::to_utf16(utf8)}; }

std::span<const std::uint8_t> generic_cmyk_icc() {
    static const std::vector<std::uint8_t> P = [] {
        // An exception leaving the initialiser would make the next call build again. Caught here,
        // a failure is kept as an empty vector for the rest of the process, so callers have to
        // expect an empty span.
        try {
            return build();
        } catch (...) {
            return std::vector<std::uint8_t>{};
        }
    }();
    return P;
}

}  // namespace brivane::color::icc_out
