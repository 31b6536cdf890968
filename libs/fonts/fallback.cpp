// Per-character font fallback: the script chains, the loaded faces, then the system catalogue;
// and the families of the font menu.

#include "fonts/fontdb.h"

#include "fonts/files.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace brivane::fonts {

const std::vector<std::string> KOREAN_CHAIN = {
    "AppleMyungjo",      "Apple SD Gothic Neo", "Batang",           "Malgun Gothic",    "Noto Serif CJK KR",
    "Source Han Serif K", "Noto Serif KR",      "Noto Sans CJK KR", "Source Han Sans K"};
const std::vector<std::string> SIMPLIFIED_CHINESE_CHAIN = {
    "Songti SC",         "STSong",              "PingFang SC",   "SimSun",           "Microsoft YaHei",
    "Noto Serif CJK SC", "Source Han Serif SC", "Noto Serif SC", "Noto Sans CJK SC", "Source Han Sans SC"};
const std::vector<std::string> TRADITIONAL_CHINESE_CHAIN = {
    "Songti TC",         "PingFang TC",         "PMingLiU",      "MingLiU",          "Microsoft JhengHei",
    "Noto Serif CJK TC", "Source Han Serif TC", "Noto Serif TC", "Noto Sans CJK TC", "Source Han Sans TC"};

namespace {

struct Range {
    char32_t first, last;
};
bool in(char32_t c, std::initializer_list<Range> ranges) {
    return std::ranges::any_of(ranges, [c](Range r) { return c >= r.first && c <= r.last; });
}

}  // namespace

std::span<const std::string> fallback_chain(char32_t c, std::optional<std::string_view> lang) {
    if (in(c, {{0x1100, 0x11FF}, {0x3130, 0x318F}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}, {0xFFA0, 0xFFDC}}))
        return KOREAN_CHAIN;
    if (in(c, {{0x3040, 0x30FF}, {0x31F0, 0x31FF}, {0xFF66, 0xFF9F}, {0x1B000, 0x1B16F}})) return japanese_chain();
    if (in(c, {{0x3100, 0x312F}, {0x31A0, 0x31BF}})) return TRADITIONAL_CHINESE_CHAIN;
    bool han = in(c, {{0x2E80, 0x2FDF},
                      {0x3000, 0x303F},
                      {0x3190, 0x319F},
                      {0x31C0, 0x31EF},
                      {0x3200, 0x33FF},
                      {0x3400, 0x4DBF},
                      {0x4E00, 0x9FFF},
                      {0xF900, 0xFAFF},
                      {0xFE10, 0xFE1F},
                      {0xFE30, 0xFE4F},
                      {0xFF00, 0xFFEF},
                      {0x20000, 0x3FFFF}});
    if (!han || !lang) return {};
    std::string_view primary = lang->substr(0, lang->find('-'));
    if (primary == "ja") return japanese_chain();
    if (primary == "ko") return KOREAN_CHAIN;
    if (primary == "zh") return lang->starts_with("zh-Hant") ? TRADITIONAL_CHINESE_CHAIN : SIMPLIFIED_CHINESE_CHAIN;
    return {};
}

namespace {

bool is_control_or_space(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// |weight - 400| truncated toward zero to 32 bits, saturating; NaN gives 0.
std::int32_t distance_from_regular(float weight) {
    double d = std::fabs(double(weight) - 400);
    if (std::isnan(d)) return 0;
    if (d >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(d);
}

// Whether the font at `index` of `bytes` maps `ch` to a glyph other than 0.
bool maps(std::span<const std::uint8_t> bytes, std::uint32_t index, char32_t ch) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    hb_font_t* font = hb_font_create(face);
    hb_codepoint_t glyph = 0;
    bool found = hb_font_get_nominal_glyph(font, ch, &glyph) && glyph != 0;
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return found;
}

}  // namespace

const std::array<std::string_view, 25> SYSTEM_FALLBACK_FAMILIES = {
        "Helvetica Neue", "Arial", "Segoe UI", "Noto Sans", "DejaVu Sans", "PingFang SC", "Hiragino Sans",
        "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo", "Heiti SC", "STHeiti", "Microsoft YaHei", "Yu Gothic",
        "Malgun Gothic", "Noto Sans CJK SC", "Noto Sans CJK JP", "Arial Unicode MS", "Apple Symbols",
        "Segoe UI Symbol", "Noto Sans Symbols", "Noto Sans Symbols2", "Noto Emoji", "Segoe UI Emoji",
        "Apple Color Emoji", "Noto Color Emoji"};

std::shared_ptr<FontFace> ScopedFonts::chain_face(std::string_view family, char32_t ch, std::uint32_t face_id) const {
    return db.faces.read([&](const FaceList& loaded) -> std::shared_ptr<FontFace> {
        FaceList candidates;
        auto take = [&](const FaceList& list) {
            for (const auto& f : list)
                if (f->id != face_id && same_family(f->family, family)) candidates.push_back(f);
        };
        if (document_faces) take(*document_faces);
        take(loaded);
        std::ranges::stable_sort(candidates, {}, [](const auto& f) {
            return std::pair(f->italic, distance_from_regular(f->weight));
        });
        for (const auto& f : candidates)
            if (f->covers(ch)) return f;
        return nullptr;
    });
}

std::shared_ptr<FontFace> ScopedFonts::loaded_fallback(char32_t ch, std::uint32_t face_id) const {
    return db.faces.read([&](const FaceList& loaded) -> std::shared_ptr<FontFace> {
        FaceList candidates;
        auto take = [&](const FaceList& list) {
            for (const auto& f : list)
                if (f->id != face_id) candidates.push_back(f);
        };
        take(loaded);  // loaded faces before document faces, unlike the lookups
        if (document_faces) take(*document_faces);
        std::ranges::stable_sort(candidates, {}, [](const auto& f) {
            return std::tuple(!same_family(f->family, "Source Sans 3"), f->italic, distance_from_regular(f->weight));
        });
        for (const auto& f : candidates)
            if (f->covers(ch)) return f;
        return nullptr;
    });
}

std::shared_ptr<FontFace> ScopedFonts::fallback_for(char32_t ch, std::uint32_t face_id,
                                                    std::optional<std::string_view> lang) const {
    {
        for (const std::string& family : fallback_chain(ch, lang)) {
            if (!db.is_loaded(family)) {
                // Held while loading, so a chain family is loaded once whichever thread meets it.
                db.on_demand.with([&](OnDemand& tried) {
                    if (db.load_on_demand && tried.families_tried.insert(family).second) (void)db.load_cataloged(family);
                });
            }
            if (auto f = chain_face(family, ch, face_id)) return f;
        }
    }
    if (auto f = loaded_fallback(ch, face_id)) return f;
    if (is_control_or_space(ch)) return nullptr;
    if (db.system_fallback(ch)) return loaded_fallback(ch, face_id);
    return nullptr;
}

bool FontDb::system_fallback(char32_t ch) {
    bool skip = on_demand.with([&](OnDemand& tried) { return !load_on_demand || tried.chars_tried.contains(ch); });
    if (skip) return false;
    ensure_catalog();
    auto covered = [&] {
        return faces.read([&](const FaceList& list) {
            return std::ranges::any_of(list, [&](const auto& f) { return f->covers(ch); });
        });
    };

    for (std::string_view name : SYSTEM_FALLBACK_FAMILIES) {
        if (is_loaded(name)) continue;
        bool listed = catalog.read([&](const std::vector<CatalogEntry>& c) {
            return std::ranges::any_of(c, [&](const CatalogEntry& e) { return same_family(e.family, name); });
        });
        if (!listed) continue;
        (void)load_cataloged(name);
        if (covered()) return true;
    }

    // Every file that maps the character, by the coverage records: the others are not opened.
    for (const FileCoverage& file : catalog_coverage()) {
        if (!file.covers(ch)) continue;
        const std::filesystem::path& path = file.path;
        auto stamp = file_stamp(path);
        if (!stamp || stamp->size > FALLBACK_FILE_LIMIT || unused_files.contains(path, *stamp)) continue;
        auto bytes = files::read_limited(path, FALLBACK_FILE_LIMIT);
        if (!bytes) continue;
        std::vector<FaceEntry> entries = enumerate_faces(*bytes);
        if (std::ranges::none_of(entries, [&](const FaceEntry& e) { return maps(*bytes, e.index, ch); })) continue;
        FaceList made = new_faces(std::move(*bytes), FontSource::system(path));
        if (made.empty()) {
            unused_files.add(path, *stamp);
            continue;
        }
        if (insert_faces(std::move(made)) > 0 && covered()) return true;
    }
    on_demand.with([&](OnDemand& tried) { tried.chars_tried.insert(ch); });
    return false;
}

std::vector<group::FamilyInfo> ScopedFonts::family_infos() const {
    std::vector<group::FamilyInfo> out;
    std::unordered_set<std::string> seen;
    db.faces.read([&](const FaceList& loaded) {
        auto take = [&](const FaceList& list) {
            for (const auto& f : list) {
                if (!seen.insert(group::lower(f->family)).second) continue;
                const MenuGroup& g = f->menu_group();
                out.push_back({f->family, g.second_name, g.group});
            }
        };
        if (document_faces) take(*document_faces);
        take(loaded);
    });
    // The face list's lock is released first: waiting for a running scan holds no lock.
    if (wait_for_catalog) db.ensure_catalog();
    else if (!db.catalog_scanned()) return out;
    db.catalog.read([&](const std::vector<CatalogEntry>& c) {
        for (const CatalogEntry& e : c)
            if (seen.insert(group::lower(e.family)).second) out.push_back({e.family, e.second_name, e.group});
    });
    return out;
}

}  // namespace brivane::fonts
