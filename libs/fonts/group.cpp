// Script groups of fonts, the reduced font file of the system font scan, and the font menu's order
// and search.

#include "fonts/group.h"

#include "fonts/fontdb.h"
#include "fonts/sfnt.h"
#include "json/utf8.h"

#include <hb.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace brivane::fonts::group {

namespace {

namespace utf8 = json::utf8;

// Only so many name records are looked at per pass, whatever a font claims.
constexpr std::uint64_t MAX_NAME_RECORDS = 512;
// Only so many tags of a meta data map are looked at.
constexpr std::size_t MAX_META_PIECES = 64;
// A localised name is cut to this many characters.
constexpr std::size_t MAX_NAME_CHARS = 256;

// The platform is settled first because the two numbering schemes are unrelated: Japanese is 11
// under platform 1 but 0x0411 under platform 3. Every other platform or language gives no group.
std::optional<FontGroup> language_group(std::uint16_t platform, std::uint16_t language) {
    if (platform == 1) {
        switch (language) {
            case 11: return FontGroup::Japanese;
            case 19: return FontGroup::TraditionalChinese;
            case 23: return FontGroup::Korean;
            case 33: return FontGroup::SimplifiedChinese;
            default: return std::nullopt;
        }
    }
    if (platform == 3) {
        switch (language) {
            case 0x0411: return FontGroup::Japanese;
            case 0x0412: return FontGroup::Korean;
            case 0x0404:
            case 0x0C04:
            case 0x1404: return FontGroup::TraditionalChinese;
            case 0x0804:
            case 0x1004: return FontGroup::SimplifiedChinese;
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// An absent group casts no vote. Comparing the optionals directly would rank an empty one lowest
// and lose the group found so far.
std::optional<FontGroup> smaller(std::optional<FontGroup> a, std::optional<FontGroup> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

struct NameRecord {
    std::uint16_t platform, encoding, language, name_id;
    std::optional<Bytes> text;  // absent when the string does not lie inside the table
};

// Calls `f` for each of the first 512 records of a name table. A table whose record array does not
// fit has no records.
template <class F>
void each_name(Bytes t, F&& f) {
    if (t.size() < 6) return;
    std::uint64_t count = *sfnt::u16(t, 2);
    // The whole claimed array must fit, even though at most 512 records are read: a count of 10
    // needs 6 + 120 = 126 bytes. The unchecked dereferences in the loop rely on this.
    if (6 + 12 * count > t.size()) return;
    std::uint64_t storage = *sfnt::u16(t, 4);
    for (std::uint64_t i = 0; i < std::min(count, MAX_NAME_RECORDS); ++i) {
        std::uint64_t rec = 6 + 12 * i;  // inside the table: checked above
        NameRecord r{*sfnt::u16(t, rec), *sfnt::u16(t, rec + 2), *sfnt::u16(t, rec + 4), *sfnt::u16(t, rec + 6),
                     sfnt::slice(t, storage + *sfnt::u16(t, rec + 10), *sfnt::u16(t, rec + 8))};
        // A callback that returns true ends the walk early; one that must see all the records
        // returns false.
        if (f(r)) return;
    }
}

// UTF-16BE to UTF-8, at most `max_chars` characters; unpaired surrogates become U+FFFD.
std::string from_utf16be(Bytes b, std::size_t max_chars) {
    std::string text = utf8::from_utf16be(b);
    std::size_t i = 0;
    // Steps over whole characters to find the cut, so the resize never splits a multi-byte
    // sequence.
    for (std::size_t n = 0; n < max_chars && i < text.size(); ++n) utf8::next(text, i);
    text.resize(i);
    return text;
}

// The group of one script-language tag such as "zh-Hant-TW".
std::optional<FontGroup> tag_group(std::string_view tag) {
    // The subtags below are views into this lower-cased copy, so it has to outlive them.
    // "zh-Hant-TW" becomes "zh", "hant" and "tw".
    std::string t(utf8::trim(tag));
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    std::vector<std::string_view> subtags;
    std::string_view rest = t;
    while (true) {
        std::size_t cut = rest.find_first_of("-_");
        // The piece is stored before the end test, so the list holds at least one entry, even for
        // an empty tag, and front() has something to return.
        subtags.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    std::string_view language = subtags.front();
    auto has = [&](std::initializer_list<std::string_view> any) {
        return std::ranges::any_of(subtags, [&](std::string_view s) { return std::ranges::find(any, s) != any.end(); });
    };
    if (has({"jpan", "hira", "kana"}) || language == "ja") return FontGroup::Japanese;
    if (has({"kore", "hang"}) || language == "ko") return FontGroup::Korean;
    // Has to precede the next test, which takes any remaining "zh": "zh-TW" is Traditional here,
    // while a bare "zh" falls through to Simplified.
    if (has({"hant"}) || (language == "zh" && has({"tw", "hk", "mo"}))) return FontGroup::TraditionalChinese;
    if (has({"hans"}) || language == "zh") return FontGroup::SimplifiedChinese;
    return std::nullopt;
}

std::optional<FontGroup> name_group(Bytes name) {
    std::optional<FontGroup> best;
    each_name(name, [&](const NameRecord& r) {
        // Looks at family names (ids 1 and 16) in all the records visited, since the smallest
        // group wins: a font with Korean and Japanese names counts as Japanese, whichever comes
        // first.
        if (r.name_id == 1 || r.name_id == 16) best = smaller(best, language_group(r.platform, r.language));
        return false;
    });
    return best;
}

std::optional<FontGroup> code_page_group(Bytes os2) {
    // The code page fields start at byte 78 and do not exist in version 0 of the table. The second
    // word may be cut off and then counts as zero.
    if (os2.size() < 82 || *sfnt::u16(os2, 0) == 0) return std::nullopt;
    std::uint32_t pages1 = *sfnt::u32(os2, 78);
    std::uint32_t pages2 = os2.size() >= 86 ? *sfnt::u32(os2, 82) : 0;
    // With no bit set the font has declared nothing, which leaves the decision to its character
    // coverage.
    if (pages1 == 0 && pages2 == 0) return std::nullopt;
    constexpr std::pair<int, FontGroup> BITS[] = {{17, FontGroup::Japanese},
                                                  {18, FontGroup::SimplifiedChinese},
                                                  {19, FontGroup::Korean},
                                                  {20, FontGroup::TraditionalChinese},
                                                  {21, FontGroup::Korean}};
    std::optional<FontGroup> best;
    for (auto [bit, group] : BITS)
        if (pages1 >> bit & 1) best = smaller(best, group);
    // Some page is declared but none of the five above, as with pages1 = 1. That is a real answer,
    // `Other`, and it keeps classify from probing the characters.
    return best.value_or(FontGroup::Other);
}

// Owns one HarfBuzz font over bytes it does not copy, so the data of the sfnt::Font must outlive
// it. Copying is disabled because both copies would destroy the same handle.
struct HbFont {
    hb_font_t* font = nullptr;
    explicit HbFont(const sfnt::Font& f) {
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(f.data.data()), unsigned(f.data.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, f.index);
        font = hb_font_create(face);
        // The font holds its own reference to the face, and the face to the blob, so the local
        // references can be dropped here.
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    ~HbFont() { hb_font_destroy(font); }
    HbFont(const HbFont&) = delete;
    HbFont& operator=(const HbFont&) = delete;
    bool maps(char32_t ch) const {
        hb_codepoint_t glyph = 0;
        // Glyph 0 is the missing-glyph shape, so a mapping to it counts as not mapped.
        return hb_font_get_nominal_glyph(font, ch, &glyph) && glyph != 0;
    }
};

FontGroup coverage_group(const sfnt::Font& font) {
    auto cmap = font.table(sfnt::tag("cmap"));
    if (!cmap || cmap->size() < 4 || font.data.size() > UINT32_MAX) return FontGroup::Other;
    // The cmap lookup needs no maxp, so this also works on the scan's reduced fonts.
    HbFont hb(font);
    // The order matters: kana, then Hangul, then ideographs. Japanese and Korean fonts often
    // contain ideographs too, and would be taken for Chinese if those were probed first.
    // Traditional Chinese is never concluded from coverage.
    constexpr std::pair<char32_t, FontGroup> PROBES[] = {
        {0x3042, FontGroup::Japanese},          {0x30A2, FontGroup::Japanese},          {0x306E, FontGroup::Japanese},
        {0xAC00, FontGroup::Korean},            {0xD55C, FontGroup::Korean},            {0xC774, FontGroup::Korean},
        {0x4E00, FontGroup::SimplifiedChinese}, {0x4E2D, FontGroup::SimplifiedChinese}, {0x4EBA, FontGroup::SimplifiedChinese},
    };
    for (auto [ch, group] : PROBES)
        if (hb.maps(ch)) return group;
    return FontGroup::Other;
}

std::optional<std::string> localised_name(Bytes name, FontGroup group) {
    std::optional<std::string> found;
    // Each id gets its own pass, so a typographic family name (16) beats a plain family name (1)
    // wherever the two stand in the table.
    for (std::uint16_t id : {16, 1}) {
        each_name(name, [&](const NameRecord& r) {
            bool unicode = r.platform == 0 || (r.platform == 3 && (r.encoding == 0 || r.encoding == 1 || r.encoding == 10));
            // Platform 1 records can decide the group in name_group, but their text is not UTF-16,
            // so they supply no name here.
            if (r.name_id != id || !unicode || !r.text || language_group(r.platform, r.language) != group) return false;
            std::string text = from_utf16be(*r.text, MAX_NAME_CHARS);
            std::string_view trimmed = utf8::trim(text);
            // A blank name does not end the search; a later record may still supply one.
            if (trimmed.empty()) return false;
            found = std::string(trimmed);
            return true;
        });
        if (found) return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<FontGroup> meta_group(Bytes meta, Tag tag) {
    if (meta.size() < 16) return std::nullopt;
    std::uint64_t count = *sfnt::u32(meta, 12);
    if (16 + 12 * count > meta.size()) return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t rec = 16 + 12 * i;
        if (*sfnt::u32(meta, rec) != tag.u32()) continue;
        std::uint64_t off = *sfnt::u32(meta, rec + 4), len = *sfnt::u32(meta, rec + 8);
        // The first record with the tag is final: if it is empty or out of range, a later
        // duplicate is not tried.
        if (off == 0 || len == 0) return std::nullopt;
        auto data = sfnt::slice(meta, off, len);
        if (!data) return std::nullopt;
        std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
        std::optional<FontGroup> best;
        for (std::size_t piece = 0; piece < MAX_META_PIECES; ++piece) {
            std::size_t cut = text.find(',');
            std::string_view p = text.substr(0, cut);
            while (!p.empty() && (p.front() == ' ' || p.front() == ',')) p.remove_prefix(1);
            while (!p.empty() && (p.back() == ' ' || p.back() == ',')) p.remove_suffix(1);
            // A piece that is not valid UTF-8 is passed over without ending the list. For "en, ko,
            // ja" the votes are none, Korean and Japanese, and Japanese wins as the smaller.
            if (utf8::valid(p)) best = smaller(best, tag_group(p));
            // Must come before the removal: npos + 1 wraps to 0, which would leave the text as it
            // is and read the last piece again.
            if (cut == std::string_view::npos) break;
            text.remove_prefix(cut + 1);
        }
        return best;
    }
    return std::nullopt;
}

std::optional<FontGroup> declared_group(const sfnt::Font& font) {
    if (auto meta = font.table(sfnt::tag("meta")); meta && meta->size() >= 16) {
        // A map whose tags name none of the four languages gives no group, so "en" in `dlng` still
        // lets `slng`, the names and the code pages decide.
        if (auto g = meta_group(*meta, "dlng")) return g;
        if (auto g = meta_group(*meta, "slng")) return g;
    }
    if (auto name = font.table(sfnt::tag("name"))) {
        if (auto g = name_group(*name)) return g;
    }
    if (auto os2 = font.table(sfnt::tag("OS/2"))) return code_page_group(*os2);
    return std::nullopt;
}

MenuGroup classify(const sfnt::Font& font, std::string_view family) {
    auto declared = declared_group(font);
    // Tests whether a group was declared, not which one, so a declared `Other` stands.
    FontGroup group = declared ? *declared : coverage_group(font);
    if (group == FontGroup::Other) return {};
    auto name = font.table(sfnt::tag("name"));
    std::optional<std::string> second = name ? localised_name(*name, group) : std::nullopt;
    if (second && *second == family) second.reset();
    return {group, std::move(second)};
}

std::optional<std::vector<std::uint8_t>> sfnt(std::vector<std::pair<Tag, std::vector<std::uint8_t>>> tables) {
    // A table directory is kept in ascending tag order. Tables with equal tags are all kept, in
    // the order given.
    std::ranges::stable_sort(tables, {}, [](const auto& t) { return t.first.u32(); });
    std::uint64_t n = tables.size();
    if (n > 65535) return std::nullopt;
    std::uint64_t total = 12 + 16 * n;
    for (const auto& t : tables) {
        // At this point `total` is the offset at which this table will start, so the check covers
        // each offset before it is written as 32 bits. The end of the last table may lie beyond
        // that.
        if (total > UINT32_MAX || t.second.size() > UINT32_MAX) return std::nullopt;
        total += (t.second.size() + 3) / 4 * 4;
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    auto put16 = [&](std::uint64_t v) {
        out.push_back(std::uint8_t(v >> 8));
        out.push_back(std::uint8_t(v));
    };
    auto put32 = [&](std::uint64_t v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    // Finds the largest power of two not above n, for the directory's search fields. Five tables
    // give power 4 and log 2, hence 64, 2 and 80 - 64 = 16.
    std::uint64_t power = 1, log = 0;
    while (power * 2 <= std::max<std::uint64_t>(n, 1)) power *= 2, ++log;
    put32(0x00010000);
    put16(n);
    // From 4096 tables on, 16 * power is at least 65536 and no longer fits in 16 bits.
    if (n > 4095) {
        put16(0xFFFF), put16(log), put16(0);
    } else {
        // The comparison guards the unsigned subtraction: with no tables, 0 - 16 would wrap.
        put16(16 * power), put16(log), put16(16 * n > 16 * power ? 16 * n - 16 * power : 0);
    }
    std::uint64_t offset = 12 + 16 * n;
    for (const auto& [tag, bytes] : tables) {
        put32(tag.u32()), put32(0), put32(offset), put32(bytes.size());
        // Must round exactly as the writing loop below does, or the offsets would miss their
        // tables. The length written above stays unpadded.
        offset += (bytes.size() + 3) / 4 * 4;
    }
    for (const auto& t : tables) {
        out.insert(out.end(), t.second.begin(), t.second.end());
        // Padding the whole file length works because the header, 12 + 16 * n, is itself a
        // multiple of 4. One table of 5 bytes starts at 28, ends at 33 and is padded to 36.
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out;
    // The root locale keeps the result independent of the user's language; Turkish rules, for one,
    // would lower "I" to a dotless i.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size()))).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

std::string upper(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size()))).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

bool FamilyInfo::matches(std::string_view query) const {
    if (query.empty()) return true;
    // Only the stored name is lowered here, so a query such as "Sans" finds nothing while "sans"
    // finds "Noto Sans".
    if (lower(family).find(query) != std::string::npos) return true;
    return second_name && lower(*second_name).find(query) != std::string::npos;
}

void sort_for_menu(std::vector<FamilyInfo>& families, bool english) {
    if (families.size() < 2) return;
    // Each key is built once, with its own copy of the lowered name and the entry's index, rather
    // than lowered again at every comparison.
    std::vector<std::pair<std::pair<FontGroup, std::string>, std::size_t>> keys;
    keys.reserve(families.size());
    for (std::size_t i = 0; i < families.size(); ++i) {
        const FamilyInfo& f = families[i];
        const std::string& shown = !english && f.second_name ? *f.second_name : f.family;
        keys.push_back({{f.group, lower(shown)}, i});
    }
    std::ranges::stable_sort(keys, {}, [](const auto& k) { return k.first; });
    std::vector<FamilyInfo> sorted;
    sorted.reserve(families.size());
    // Moving is possible because the keys hold no references into `families` and each index occurs
    // once.
    for (const auto& k : keys) sorted.push_back(std::move(families[k.second]));
    families = std::move(sorted);
}

}  // namespace brivane::fonts::group

namespace brivane::fonts {

const MenuGroup& FontFace::menu_group() const {
    // The first call classifies the font and later calls reuse the result; threads arriving
    // meanwhile wait for it. A font that cannot be opened is stored as `Other` with no second
    // name, so there is a value to dereference below.
    std::call_once(group_once_, [this] {
        auto font = sfnt::open(data.bytes(), index);
        group_cache_ = font ? group::classify(*font, family) : MenuGroup{};
    });
    return *group_cache_;
}

}  // namespace brivane::fonts
