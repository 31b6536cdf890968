// Face names from the name table, and the enumeration of the faces a font file offers.

#include "fonts/fontdb.h"
#include "fonts/sfnt.h"

#include <hb-ot.h>
#include <hb.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "json/log.h"
#include "json/utf8.h"

namespace brivane::fonts {

namespace {

using sfnt::Bytes;
namespace utf8 = json::utf8;

constexpr const char* LOGGER = "brivane_fonts";

// Mac OS Roman, bytes 0x80 to 0xFF.
constexpr char16_t MAC_ROMAN_HIGH[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

std::string decode_mac_roman(Bytes b) {
    std::string out;
    // ASCII bytes stand for themselves. A higher byte is an index less 0x80: 0x80 reads entry 0,
    // U+00C4.
    for (std::uint8_t c : b) utf8::append(out, c < 0x80 ? char32_t(c) : char32_t(MAC_ROMAN_HIGH[c - 0x80]));
    return out;
}

enum class Lang { Other, En, EnUs };

bool ieq(std::string_view a, std::string_view b) { return same_family(a, b); }

Lang lang_of_tag(std::string_view t) {
    if (ieq(t, "en-US")) return Lang::EnUs;
    // "en" and "en-GB" count as English, but "eng" does not, because its third character is not a
    // hyphen.
    if (t.size() >= 2 && ieq(t.substr(0, 2), "en") && (t.size() == 2 || t[2] == '-')) return Lang::En;
    return Lang::Other;
}

// `text` is a view into the font's bytes, so a record must not outlive them.
struct NameRecord {
    std::uint16_t platform, encoding, language, name_id;
    Bytes text;
};

// The texts of the name table that this reader can decode: Unicode-platform and Windows Unicode
// or symbol entries (UTF-16BE) and Macintosh Roman entries.
class NameTable {
public:
    // An absent table leaves `t_` empty. The header reads in `each` then fail and no record is
    // visited.
    explicit NameTable(std::optional<Bytes> table) {
        if (table) t_ = *table;
    }

    template <class F>
    void each(F&& f) const {
        auto format = sfnt::u16(t_, 0);
        auto count = sfnt::u16(t_, 2);
        auto storage = sfnt::u16(t_, 4);
        if (!format || !count || !storage) return;
        for (std::uint64_t i = 0; i < *count; ++i) {
            // Records of 12 bytes follow the 6-byte header, so record 2 starts at byte 30.
            std::uint64_t rec = 6 + 12 * i;
            auto platform = sfnt::u16(t_, rec);
            auto encoding = sfnt::u16(t_, rec + 2);
            auto language = sfnt::u16(t_, rec + 4);
            auto name_id = sfnt::u16(t_, rec + 6);
            auto length = sfnt::u16(t_, rec + 8);
            auto offset = sfnt::u16(t_, rec + 10);
            // The offset is the record's last field. When it can be read, so can the five before
            // it, which is why they are dereferenced unchecked below. A cut-off record ends the
            // walk.
            if (!offset) return;
            auto text = sfnt::slice(t_, std::uint64_t(*storage) + *offset, *length);
            // A text outside the table costs this one record, and the walk goes on.
            if (!text) continue;
            f(NameRecord{*platform, *encoding, *language, *name_id, *text});
        }
    }

    static bool decodable(const NameRecord& r) {
        return r.platform == 0 || (r.platform == 3 && (r.encoding == 0 || r.encoding == 1 || r.encoding == 10)) ||
               (r.platform == 1 && r.encoding == 0);
    }

    // Needs a record that passed `decodable`: the encoding is not looked at here, and any platform
    // but 1 is read as UTF-16BE.
    static std::string decode(const NameRecord& r) {
        return r.platform == 1 ? decode_mac_roman(r.text) : utf8::from_utf16be(r.text);
    }

    Lang language(const NameRecord& r) const {
        if (r.platform == 3) {
            if (r.language == 0x0409) return Lang::EnUs;
            // The low ten bits hold the primary language: 0x0809 gives 0x09, so it is English but
            // not en-US.
            if (r.language < 0x8000) return (r.language & 0x3FF) == 0x09 ? Lang::En : Lang::Other;
            // Language-tag records of format 1 names.
            auto count = sfnt::u16(t_, 2);
            auto storage = sfnt::u16(t_, 4);
            if (sfnt::u16(t_, 0) != 1 || !count || !storage) return Lang::Other;
            // The tag records follow the name records. With 20 names their count is at byte 246.
            std::uint64_t tags = 6 + 12 * std::uint64_t(*count);
            auto tag_count = sfnt::u16(t_, tags);
            // Language 0x8001 gives k = 1, whose length is at `tags + 6` and offset at `tags + 8`.
            std::uint64_t k = r.language - 0x8000u;
            if (!tag_count || k >= *tag_count) return Lang::Other;
            auto len = sfnt::u16(t_, tags + 2 + 4 * k);
            auto off = sfnt::u16(t_, tags + 4 + 4 * k);
            if (!len || !off) return Lang::Other;
            auto text = sfnt::slice(t_, std::uint64_t(*storage) + *off, *len);
            if (!text) return Lang::Other;
            return lang_of_tag(utf8::from_utf16be(*text));
        }
        // Unicode-platform records have no language here, so they fall to Other and can be chosen
        // just as the first entry.
        if (r.platform == 1 && r.language == 0) return Lang::En;
        return Lang::Other;
    }

    // The chosen text for one name ID: the en-US entry, else an "en" one, else the first.
    std::optional<std::string> pick(std::uint16_t id) const {
        std::optional<NameRecord> first, en, en_us;
        each([&](const NameRecord& r) {
            if (r.name_id != id || !decodable(r)) return;
            // Each slot keeps the first record that fits, so table order settles duplicates.
            // Decoding waits until one record is chosen.
            if (!first) first = r;
            Lang l = language(r);
            if (l == Lang::EnUs && !en_us) en_us = r;
            if (l == Lang::En && !en) en = r;
        });
        const std::optional<NameRecord>& chosen = en_us ? en_us : en ? en : first;
        if (!chosen) return std::nullopt;
        return decode(*chosen);
    }

private:
    Bytes t_;
};

// The chosen record of every name ID, found in one pass over the table: what a variable font
// with many named instances needs, where `NameTable::pick` would scan the table once each.
class NameIndex {
public:
    // Applies the same preference as `NameTable::pick`. The stored records view the font's bytes
    // and not the `NameTable`, so the index may outlive the temporary one it is built from, but
    // not the font data.
    explicit NameIndex(const NameTable& names) {
        names.each([&](const NameRecord& r) {
            if (!NameTable::decodable(r)) return;
            Choice& c = chosen_[r.name_id];
            if (!c.first) c.first = r;
            const Lang l = names.language(r);
            if (l == Lang::EnUs && !c.en_us) c.en_us = r;
            if (l == Lang::En && !c.en) c.en = r;
        });
    }

    // As `NameTable::pick`.
    std::optional<std::string> pick(std::uint16_t id) const {
        const auto it = chosen_.find(id);
        if (it == chosen_.end()) return std::nullopt;
        const Choice& c = it->second;
        // An entry is made only together with its `first`, so that last choice is present.
        return NameTable::decode(c.en_us ? *c.en_us : c.en ? *c.en : *c.first);
    }

private:
    struct Choice {
        std::optional<NameRecord> first, en, en_us;
    };
    std::unordered_map<std::uint16_t, Choice> chosen_;
};

// The IDs are in order of preference. A name that is present but empty counts as missing and the
// next ID is tried.
std::optional<std::string> pick_name(const NameTable& names, std::array<std::uint16_t, 2> ids) {
    for (std::uint16_t id : ids) {
        auto text = names.pick(id);
        if (text && !text->empty()) return text;
    }
    return std::nullopt;
}

// Releases the face on every way out of a scope. A copy would release it twice, so it must not be
// copied.
struct HbFaceHolder {
    hb_face_t* face;
    ~HbFaceHolder() { hb_face_destroy(face); }
};

}  // namespace

std::optional<std::string> name(std::span<const std::uint8_t> font, std::uint32_t index,
                                std::array<std::uint16_t, 2> name_ids) {
    return pick_name(NameTable(sfnt::face_table(font, index, sfnt::tag("name"))), name_ids);
}

// The result has one entry per requested ID, in the same order, which lets callers match them by
// index. Missing and empty names both give nothing.
std::vector<std::optional<std::string>> names(std::span<const std::uint8_t> font, std::uint32_t index,
                                              std::span<const std::uint16_t> name_ids) {
    std::vector<std::optional<std::string>> out;
    out.reserve(name_ids.size());
    if (name_ids.empty()) return out;
    const NameIndex index_of(NameTable(sfnt::face_table(font, index, sfnt::tag("name"))));
    for (std::uint16_t id : name_ids) {
        auto text = index_of.pick(id);
        out.push_back(text && !text->empty() ? std::move(text) : std::nullopt);
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> face_names(std::span<const std::uint8_t> font, std::uint32_t index) {
    NameTable names(sfnt::face_table(font, index, sfnt::tag("name")));
    // IDs 16 and 17 are the typographic names, 1 and 2 the older ones limited to four styles. A
    // light face may be "X Light" and "Regular" in the older pair but "X" and "Light" in the
    // newer, so the newer is asked first.
    auto family = pick_name(names, {16, 1});
    if (!family) return std::nullopt;
    auto style = pick_name(names, {17, 2});
    return std::pair(std::move(*family), style ? std::move(*style) : std::string("Regular"));
}

// Yields one entry per named instance of a variable face, or one for the face itself when it has
// no usable instance. Faces that do not parse or have no family name are skipped, and the total is
// held to `MAX_FACES_PER_FILE`.
std::vector<FaceEntry> enumerate_faces(std::span<const std::uint8_t> bytes) {
    std::vector<FaceEntry> out;
    bool capped = false;
    auto take = [&](FaceEntry e) {
        if (out.size() < MAX_FACES_PER_FILE) out.push_back(std::move(e));
        else capped = true;
    };
    // The 12 bytes required here make the read of the collection's count at byte 8 valid. The
    // upper limit fits the blob's 32-bit length.
    if (bytes.size() <= 11 || bytes.size() > UINT32_MAX) return out;
    std::uint32_t count = 1;
    if (sfnt::is_collection(bytes)) {
        count = *sfnt::u32(bytes, 8);
        // The offset list must fit before the count is cut to 1024. The 64-bit product matters: a
        // count of 0x40000000 times 4 would wrap to 0 in 32 bits.
        if (bytes.size() < 12 + 4 * std::uint64_t(count)) return out;
        count = std::min<std::uint32_t>(count, 1024);
    }
    // The blob borrows `bytes` without a copy, so they must stay in place until it and its faces
    // are released.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    for (std::uint32_t index = 0; index < count; ++index) {
        if (!sfnt::parses(bytes, index)) continue;
        auto names = face_names(bytes, index);
        if (!names) continue;
        const NameIndex name_index(NameTable(sfnt::face_table(bytes, index, sfnt::tag("name"))));

        HbFaceHolder face{hb_face_create(blob, index)};
        unsigned axis_count = hb_ot_var_get_axis_count(face.face);
        std::vector<hb_ot_var_axis_info_t> axes(axis_count);
        unsigned got = axis_count;
        if (axis_count) hb_ot_var_get_axis_infos(face.face, 0, &got, axes.data());
        // `got` returns how many axes were filled in, which may be fewer than asked for.
        axes.resize(got);

        std::vector<std::pair<std::string, std::vector<Variation>>> instances;
        std::unordered_set<std::string> seen;  // instance names in the comparison form of same_family
        unsigned instance_count = axes.empty() ? 0 : hb_ot_var_get_named_instance_count(face.face);
        unsigned i = 0;
        // Counts the instances waiting in `instances` as well as those in `out`, so the list
        // cannot grow past the cap before it is handed over.
        for (; i < instance_count && out.size() + instances.size() < MAX_FACES_PER_FILE; ++i) {
            hb_ot_name_id_t id = hb_ot_var_named_instance_get_subfamily_name_id(face.face, i);
            if (id == HB_OT_NAME_ID_INVALID || id > 0xFFFF) continue;
            auto inst_name = name_index.pick(std::uint16_t(id));
            if (!inst_name || inst_name->empty()) continue;
            // Of names that differ just in ASCII case, such as "Bold" and "BOLD", the first is
            // kept.
            if (!seen.insert(json::utf8::ascii_lower(*inst_name)).second) continue;
            std::vector<float> coords(axes.size());
            unsigned n = unsigned(coords.size());
            // `n` returns the number of coordinates written. Axes beyond it take their default
            // value below.
            hb_ot_var_named_instance_get_design_coords(face.face, i, &n, coords.data());
            std::vector<Variation> vars;
            for (std::size_t a = 0; a < axes.size(); ++a)
                vars.push_back({Tag::from_u32(axes[a].tag), a < n ? coords[a] : axes[a].default_value});
            instances.emplace_back(std::move(*inst_name), std::move(vars));
        }
        // Stopping before the last instance means that the cap was reached.
        if (i < instance_count) capped = true;
        if (instances.empty()) {
            take({index, names->first, names->second, {}});
        } else {
            // The family name is copied for each entry because the next one needs it too.
            for (auto& [inst_name, vars] : instances) take({index, names->first, std::move(inst_name), std::move(vars)});
        }
        if (capped) break;
    }
    hb_blob_destroy(blob);
    if (capped)
        json::module_logger(LOGGER)->warn("font file offers more than {} faces; the first {} are taken",
                                          MAX_FACES_PER_FILE, MAX_FACES_PER_FILE);
    return out;
}

}  // namespace brivane::fonts
