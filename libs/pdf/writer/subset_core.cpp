/*
 * Cuts a font down to the glyphs in use with HarfBuzz, and packs the same arguments into a byte
 * string for doing that work in another process. `subset_font` fills one subset input with glyphs,
 * tables to drop, flags and axis positions, then runs it once; the order of those settings does
 * not matter, but all must precede the run. Each HarfBuzz object is held by a `unique_ptr`, so the
 * early error returns release everything.
 */
#include "pdf/writer/subset_core.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

namespace brivane::pdf::writer {

namespace {

struct CoreBlobDeleter {
    void operator()(hb_blob_t* b) const noexcept { hb_blob_destroy(b); }
};
struct CoreFaceDeleter {
    void operator()(hb_face_t* f) const noexcept { hb_face_destroy(f); }
};
struct CoreInputDeleter {
    void operator()(hb_subset_input_t* i) const noexcept { hb_subset_input_destroy(i); }
};

// HarfBuzz answers a missing table with an empty blob rather than null, so the length decides. The
// reference taken must be released either way.
bool core_has_table(hb_face_t* face, hb_tag_t tag) {
    std::unique_ptr<hb_blob_t, CoreBlobDeleter> t(hb_face_reference_table(face, tag));
    return hb_blob_get_length(t.get()) > 0;
}

// The type argument fixes the width on the wire, so callers name it: `put_le<std::uint32_t>` of 1
// appends 01 00 00 00.
template <class T>
void put_le(std::string& out, T value) {
    char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));  // the platforms built for are little-endian
    out.append(b, sizeof(T));
}

}  // namespace

std::expected<std::string, std::string> subset_font(std::span<const std::uint8_t> bytes, std::uint32_t index,
                                                    std::span<const std::pair<std::uint32_t, float>> variations,
                                                    std::span<const std::uint32_t> glyphs) {
    // The blob points at the caller's bytes without copying them, so they must stay unchanged
    // until this function returns. HarfBuzz takes the length as unsigned, hence the cap.
    std::unique_ptr<hb_blob_t, CoreBlobDeleter> blob(
        hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<unsigned>(std::min<std::size_t>(bytes.size(), UINT32_MAX)), HB_MEMORY_MODE_READONLY,
                       nullptr, nullptr));
    std::unique_ptr<hb_face_t, CoreFaceDeleter> owned(hb_face_create(blob.get(), index));
    hb_face_t* face = owned.get();
    std::unique_ptr<hb_subset_input_t, CoreInputDeleter> input(hb_subset_input_create_or_fail());
    if (!input) return std::unexpected("out of memory");
    hb_set_t* gset = hb_subset_input_glyph_set(input.get());
    hb_set_add(gset, 0);
    // Glyph numbers at or past the face's count are dropped silently.
    const unsigned count = hb_face_get_glyph_count(face);
    for (auto g : glyphs)
        if (g < count) hb_set_add(gset, g);
    hb_set_t* drop = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (auto t : dropped_tables()) hb_set_add(drop, t);
    // Retained glyph numbers let codes already written into page content go on selecting the same
    // glyphs; dropped glyphs leave empty slots.
    hb_subset_input_set_flags(input.get(), HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    // A variable face becomes its static instance: every axis pinned, the given ones at their values.
    if (core_has_table(face, HB_TAG('f', 'v', 'a', 'r'))) {
        // `axes` goes in as the room in `infos` and comes back as the number filled in, hence the
        // second resize.
        unsigned axes = hb_ot_var_get_axis_count(face);
        std::vector<hb_ot_var_axis_info_t> infos(axes);
        hb_ot_var_get_axis_infos(face, 0, &axes, infos.data());
        infos.resize(axes);
        for (const auto& axis : infos) {
            // The first pair with the axis's tag wins, and pairs for axes the face lacks are never
            // looked at.
            const auto given =
                std::find_if(variations.begin(), variations.end(), [&](const auto& v) { return v.first == axis.tag; });
            const bool ok = given != variations.end()
                                ? hb_subset_input_pin_axis_location(input.get(), face, axis.tag, given->second)
                                : hb_subset_input_pin_axis_to_default(input.get(), face, axis.tag);
            if (!ok) return std::unexpected("a variation axis cannot be pinned");
        }
    }
    std::unique_ptr<hb_face_t, CoreFaceDeleter> out(hb_subset_or_fail(face, input.get()));
    if (!out) return std::unexpected("the font could not be subset");
    std::unique_ptr<hb_blob_t, CoreBlobDeleter> made(hb_face_reference_blob(out.get()));
    unsigned n = 0;
    const char* d = hb_blob_get_data(made.get(), &n);
    // An empty result counts as failure, so a returned string is never empty.
    if (!d || n == 0) return std::unexpected("the font could not be subset");
    // Copied, because `d` points into `made`, which is released on return.
    return std::string(d, n);
}

// The array is static, so the span stays valid after the call.
std::span<const std::uint32_t> dropped_tables() {
    static constexpr std::uint32_t TABLES[] = {
        HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'), HB_TAG('G', 'D', 'E', 'F'), HB_TAG('B', 'A', 'S', 'E'),
        HB_TAG('J', 'S', 'T', 'F'), HB_TAG('M', 'A', 'T', 'H'), HB_TAG('k', 'e', 'r', 'n'), HB_TAG('D', 'S', 'I', 'G'),
        HB_TAG('S', 'T', 'A', 'T'), HB_TAG('C', 'O', 'L', 'R'), HB_TAG('C', 'P', 'A', 'L'), HB_TAG('S', 'V', 'G', ' '),
        HB_TAG('C', 'B', 'D', 'T'), HB_TAG('C', 'B', 'L', 'C'), HB_TAG('s', 'b', 'i', 'x'), HB_TAG('E', 'B', 'D', 'T'),
        HB_TAG('E', 'B', 'L', 'C'), HB_TAG('E', 'B', 'S', 'C'), HB_TAG('m', 'o', 'r', 'x'), HB_TAG('k', 'e', 'r', 'x'),
        HB_TAG('V', 'O', 'R', 'G'), HB_TAG('v', 'h', 'e', 'a'), HB_TAG('v', 'm', 't', 'x'), HB_TAG('V', 'V', 'A', 'R'),
    };
    return TABLES;
}

// Each list is preceded by its count and the font by its length, so a reader can tell where each
// part ends. One axis and two glyphs take 5 + 4 + 4 + 8 + 4 + 8 + 8 = 41 bytes before the font.
// Glyph numbers go in unchecked; `subset_font` filters them.
std::string subset_request(std::span<const std::uint8_t> bytes, std::uint32_t index,
                           std::span<const std::pair<std::uint32_t, float>> variations,
                           std::span<const std::uint32_t> glyphs) {
    std::string out = "BSUB1";
    // Room for everything at once, so that the font, by far the largest part as a rule, is
    // appended without the string growing again.
    out.reserve(out.size() + 24 + 8 * variations.size() + 4 * glyphs.size() + bytes.size());
    put_le<std::uint32_t>(out, index);
    put_le<std::uint32_t>(out, static_cast<std::uint32_t>(variations.size()));
    for (const auto& [tag, value] : variations) {
        put_le<std::uint32_t>(out, tag);
        put_le<float>(out, value);
    }
    put_le<std::uint32_t>(out, static_cast<std::uint32_t>(glyphs.size()));
    for (auto g : glyphs) put_le<std::uint32_t>(out, g);
    put_le<std::uint64_t>(out, bytes.size());
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return out;
}

}  // namespace brivane::pdf::writer
