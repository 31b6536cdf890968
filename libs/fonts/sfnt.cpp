/*
 * Finds tables inside an OpenType file without copying them: the results are views into the
 * caller's bytes, valid as long as those are. `directory` turns a face index into the offset of
 * its table directory, and `table` searches from that offset for a tag. The other lookups join
 * these two steps.
 */
#include "fonts/sfnt.h"

namespace brivane::fonts::sfnt {

// Data under four bytes gives an empty optional, which is unequal to the tag.
bool is_collection(Bytes data) { return u32(data, 0) == tag("ttcf"); }

std::optional<std::uint64_t> directory(Bytes data, std::uint32_t index) {
    std::uint64_t dir = 0;
    if (is_collection(data)) {
        auto count = u32(data, 8);
        if (!count || index >= *count) return std::nullopt;
        auto off = u32(data, 12 + 4 * std::uint64_t(index));
        if (!off) return std::nullopt;
        dir = *off;
    } else if (index != 0) {
        return std::nullopt;
    }
    auto version = u32(data, dir);
    if (!version) return std::nullopt;
    if (*version != 0x00010000 && *version != tag("OTTO") && *version != tag("true")) return std::nullopt;
    auto num_tables = u16(data, dir + 4);
    // Header and records must fit as a whole: 10 tables need 172 bytes from `dir`.
    if (!num_tables || !slice(data, dir, 12 + 16 * std::uint64_t(*num_tables))) return std::nullopt;
    return dir;
}

std::optional<Bytes> table(Bytes data, std::uint64_t dir, std::uint32_t wanted) {
    auto num_tables = u16(data, dir + 4);
    if (!num_tables) return std::nullopt;
    for (std::uint64_t i = 0; i < *num_tables; ++i) {
        std::uint64_t rec = dir + 12 + 16 * i;
        auto t = u32(data, rec);
        if (!t) return std::nullopt;
        // The first record with the tag decides, even if its range turns out to lie outside the
        // data.
        if (*t != wanted) continue;
        auto off = u32(data, rec + 8);
        auto len = u32(data, rec + 12);
        if (!off || !len) return std::nullopt;
        return slice(data, *off, *len);
    }
    return std::nullopt;
}

std::optional<Bytes> face_table(Bytes data, std::uint32_t index, std::uint32_t wanted) {
    auto dir = directory(data, index);
    if (!dir) return std::nullopt;
    return table(data, *dir, wanted);
}

std::optional<Bytes> Font::table(std::uint32_t wanted) const { return sfnt::table(data, dir, wanted); }

std::optional<Font> open(Bytes data, std::uint32_t index) {
    auto dir = directory(data, index);
    if (!dir) return std::nullopt;
    return Font{data, index, *dir};
}

bool parses(Bytes data, std::uint32_t index) {
    auto dir = directory(data, index);
    if (!dir) return false;
    auto head = table(data, *dir, tag("head"));
    auto hhea = table(data, *dir, tag("hhea"));
    auto maxp = table(data, *dir, tag("maxp"));
    // Sizes are tested, not contents.
    return head && head->size() >= 54 && hhea && hhea->size() >= 36 && maxp && maxp->size() >= 6;
}

}  // namespace brivane::fonts::sfnt
