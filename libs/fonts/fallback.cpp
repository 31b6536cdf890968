// Per-character font fallback: the script chains, the loaded faces, then the system catalogue;
// and the families of the font menu.

#include "fonts/fontdb.h"

#include "fonts/files.h"

#include <hb.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <unordered_set>

namespace brivane::fonts {

// Order is preference: the first family with a covering face wins. The address of a chain's first
// element also serves as its key in chains_tried, so these lists must not be changed or rebuilt
// while the program runs.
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
// Both ends of each range are included.
bool in(char32_t c, std::initializer_list<Range> ranges) {
    return std::ranges::any_of(ranges, [c](Range r) { return c >= r.first && c <= r.last; });
}

}  // namespace

// Picks the chain from the character's script, and asks the language only for characters that
// several scripts share. An empty span means no chain applies, and the caller goes on to the
// loaded faces.
std::span<const std::string> fallback_chain(char32_t c, std::optional<std::string_view> lang) {
    // Hangul and kana are tested before the shared ranges because their halfwidth forms lie inside
    // 0xFF00 to 0xFFEF. U+FF71 therefore gets the Japanese chain whatever the language says.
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
    // Without a hyphen find gives npos and the whole tag is the primary part: both "ja" and
    // "ja-JP" give "ja". The comparison is case-sensitive.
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
    // Converting a double beyond the target's range is undefined, so large values are clamped
    // first. A weight of 350.5 gives 49.5, which becomes 49.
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

// Listed in the order system_fallback tries them. The plan keeps views of these names, which
// remain valid because the literals are static.
const std::array<std::string_view, 25> SYSTEM_FALLBACK_FAMILIES = {
        "Helvetica Neue", "Arial", "Segoe UI", "Noto Sans", "DejaVu Sans", "PingFang SC", "Hiragino Sans",
        "Hiragino Kaku Gothic ProN", "Apple SD Gothic Neo", "Heiti SC", "STHeiti", "Microsoft YaHei", "Yu Gothic",
        "Malgun Gothic", "Noto Sans CJK SC", "Noto Sans CJK JP", "Arial Unicode MS", "Apple Symbols",
        "Segoe UI Symbol", "Noto Sans Symbols", "Noto Sans Symbols2", "Noto Emoji", "Segoe UI Emoji",
        "Apple Color Emoji", "Noto Color Emoji"};

namespace {

// The first face of a sequence that covers `ch` among those of least key: what a stable sort of
// the candidates by key followed by a search for the first that covers gives, without the copy
// and the sort.
template <class Key>
class BestCovering {
public:
    BestCovering(char32_t ch, std::uint32_t face_id, Key key) : ch_(ch), face_id_(face_id), key_(std::move(key)) {}
    void consider(const std::shared_ptr<FontFace>& f) {
        // Leaves out the face the caller is replacing, so it can't be offered as its own fallback.
        if (f->id == face_id_) return;
        if (!best_) {
            // The first candidate needs only coverage, as there is no key to beat yet.
            if (!f->covers(ch_)) return;
            best_key_ = key_(*f);
        } else {
            auto k = key_(*f);
            // Only a strictly smaller key replaces the best, so the earlier face wins a tie. The
            // key is compared first because covers may have to build a face's whole bitmap.
            if (!(k < best_key_) || !f->covers(ch_)) return;
            best_key_ = k;
        }
        best_ = f;
    }
    void consider_all(const FaceList& list) {
        for (const auto& f : list) consider(f);
    }
    // Moves the result out, so it is meant to be called once, at the end. Null when no face covers
    // the character.
    std::shared_ptr<FontFace> take() { return std::move(best_); }

private:
    char32_t ch_;
    std::uint32_t face_id_;
    Key key_;
    std::shared_ptr<FontFace> best_;
    // Meaningful only once best_ is set; the initial value is never compared.
    std::invoke_result_t<Key, const FontFace&> best_key_{};
};

auto fallback_chain_key() {
    // Pairs compare left to right and false sorts before true, so an upright 700 (false, 300)
    // beats an italic 400 (true, 0).
    return [](const FontFace& f) { return std::pair(f.italic, distance_from_regular(f.weight)); };
}

// The chain's choice within one family: the document's faces of the family before the loaded
// ones on equal keys.
std::shared_ptr<FontFace> chain_family_choice(const FaceList* document_faces, const FaceList* loaded, std::string_view family,
                                        char32_t ch, std::uint32_t face_id) {
    BestCovering best(ch, face_id, fallback_chain_key());
    if (document_faces)
        for (const auto& f : *document_faces)
            if (same_family(f->family, family)) best.consider(f);
    if (loaded) best.consider_all(*loaded);
    return best.take();
}

}  // namespace

// The choice is made inside the read, while the index's list for the family can't change.
std::shared_ptr<FontFace> ScopedFonts::chain_face(std::string_view family, char32_t ch, std::uint32_t face_id) const {
    return db.family_index.read([&](const FaceIndex& index) {
        return chain_family_choice(document_faces.get(), index.family(family), family, ch, face_id);
    });
}

// Chooses among all loaded faces: the named family first, then upright, then nearest to weight
// 400. Loaded faces are considered before document faces and so win equal keys.
std::shared_ptr<FontFace> ScopedFonts::loaded_fallback(char32_t ch, std::uint32_t face_id) const {
    BestCovering best(ch, face_id, [](const FontFace& f) {
        return std::tuple(!same_family(f.family, "Source Sans 3"), f.italic, distance_from_regular(f.weight));
    });
    db.faces.read([&](const FaceList& loaded) { best.consider_all(loaded); });  // before document faces
    if (document_faces) best.consider_all(*document_faces);
    return best.take();
}

// Goes from cheap to costly: the script's chain, then any loaded face, then the system catalogue.
// Null means that no stage found a face, or that a control or space character wasn't covered by
// the first two.
std::shared_ptr<FontFace> ScopedFonts::fallback_for(char32_t ch, std::uint32_t face_id,
                                                    std::optional<std::string_view> lang) const {
    std::span<const std::string> chain = fallback_chain(ch, lang);
    if (!chain.empty()) {
        // Once every family of the chain has been loaded or tried, the walk only looks faces up.
        const bool settled = db.on_demand.with(
            [&](OnDemand& tried) { return !db.load_on_demand || tried.chains_tried.contains(chain.data()); });
        if (settled) {
            auto found = db.family_index.read([&](const FaceIndex& index) -> std::shared_ptr<FontFace> {
                if (document_faces) {
                    for (const std::string& family : chain)
                        if (auto f = chain_family_choice(document_faces.get(), index.family(family), family, ch, face_id))
                            return f;
                    return nullptr;
                }
                // Without document faces the index gives the loaded lists for the chain directly,
                // and the family name isn't needed for matching.
                for (const FaceList* loaded : index.chain(chain))
                    if (auto f = chain_family_choice(nullptr, loaded, {}, ch, face_id)) return f;
                return nullptr;
            });
            if (found) return found;
        } else {
            for (const std::string& family : chain) {
                if (!db.is_loaded(family)) {
                    // Held while loading, so a chain family is loaded once whichever thread meets it.
                    db.on_demand.with([&](OnDemand& tried) {
                        // insert reports whether the name is new, so a family is tried once even
                        // if it yields no face. A thread that waited for the lock finds the name
                        // present and goes on to look up what was loaded.
                        if (db.load_on_demand && tried.families_tried.insert(family).second)
                            (void)db.load_cataloged(family);
                    });
                }
                if (auto f = chain_face(family, ch, face_id)) return f;
            }
            // Every family is loaded now or was tried: faces are never removed, so none needs a
            // try again.
            db.on_demand.with([&](OnDemand& tried) {
                if (db.load_on_demand) tried.chains_tried.insert(chain.data());
            });
        }
    }
    // Tried before the space test, so a loaded face can still supply a space.
    if (auto f = loaded_fallback(ch, face_id)) return f;
    // Stops here so that a blank or control character never starts a catalogue scan or opens font
    // files.
    if (is_control_or_space(ch)) return nullptr;
    // True says that some loaded face now covers the character. The second pass picks by the usual
    // keys, so the result isn't bound to be the face just added.
    if (db.system_fallback(ch)) return loaded_fallback(ch, face_id);
    return nullptr;
}

// Built once: the fallback families the catalogue really has, in their listed order, and the union
// of the characters its files map. After that it is only read, so the reference can be used
// without a lock.
const FontDb::FallbackPlan& FontDb::fallback_plan() {
    std::call_once(plan_ready_, [this] {
        ensure_catalog();
        FallbackPlan plan;
        catalog.read([&](const std::vector<CatalogEntry>& c) {
            for (std::string_view name : SYSTEM_FALLBACK_FAMILIES)
                if (std::ranges::any_of(c, [&](const CatalogEntry& e) { return same_family(e.family, name); }))
                    plan.listed.push_back(name);
        });
        hb_set_t* all = hb_set_create();
        // The set merges overlapping ranges of different files, and walking it gives them back
        // sorted and disjoint. Files mapping 10 to 20 and 15 to 30 become the single range 10 to
        // 30.
        for (const FileCoverage& file : catalog_coverage())
            for (const CharRange& r : file.ranges) hb_set_add_range(all, r.first, r.last);
        hb_codepoint_t first = HB_SET_VALUE_INVALID, last = HB_SET_VALUE_INVALID;
        while (hb_set_next_range(all, &first, &last)) plan.any_file.ranges.push_back({char32_t(first), char32_t(last)});
        hb_set_destroy(all);
        plan_ = std::move(plan);
    });
    return plan_;
}

// Loads faces until one covers the character: first the listed families, then single files. A
// failure is remembered in chars_tried, so the same character costs this search once.
bool FontDb::system_fallback(char32_t ch) {
    bool skip = on_demand.with([&](OnDemand& tried) { return !load_on_demand || tried.chars_tried.contains(ch); });
    if (skip) return false;
    const FallbackPlan& plan = fallback_plan();
    auto covered = [&] {
        return faces.read([&](const FaceList& list) {
            return std::ranges::any_of(list, [&](const auto& f) { return f->covers(ch); });
        });
    };

    // Each listed fallback family is loaded once (a family whose files added no face would add
    // none on a later try either); once all are loaded or tried, the stage goes to the files.
    if (!on_demand.with([](OnDemand& tried) { return tried.fallback_families_tried; })) {
        for (std::string_view name : plan.listed) {
            if (is_loaded(name)) continue;
            // Held while loading, as for the chains.
            const bool fresh = on_demand.with([&](OnDemand& tried) {
                if (!tried.families_tried.insert(std::string(name)).second) return false;
                (void)load_cataloged(name);
                return true;
            });
            // Coverage is checked only after a fresh load, and the return leaves the remaining
            // families untried for a later character.
            if (fresh && covered()) return true;
        }
        on_demand.with([](OnDemand& tried) { tried.fallback_families_tried = true; });
    }

    // Every file that maps the character, by the coverage records: the others are not opened.
    if (plan.any_file.covers(ch)) {
        for (const FileCoverage& file : catalog_coverage()) {
            if (!file.covers(ch)) continue;
            const std::filesystem::path& path = file.path;
            auto stamp = file_stamp(path);
            // The stamp is taken before the read. A file that can't be examined, is too large or
            // is known to yield no face is passed over without being opened.
            if (!stamp || stamp->size > FALLBACK_FILE_LIMIT || unused_files.contains(path, *stamp)) continue;
            auto bytes = files::read_limited(path, FALLBACK_FILE_LIMIT);
            if (!bytes) continue;
            std::vector<FaceEntry> entries = enumerate_faces(*bytes);
            // The coverage record may list too much for a damaged file, so the character map
            // itself is asked before any face is made.
            if (std::ranges::none_of(entries, [&](const FaceEntry& e) { return maps(*bytes, e.index, ch); })) continue;
            // Moves the bytes away, so the test above has to come first.
            FaceList made = new_faces(std::move(*bytes), FontSource::system(path));
            if (made.empty()) {
                unused_files.add(path, *stamp);
                continue;
            }
            // Coverage is asked again over the loaded faces, since the file may have added only
            // faces that don't map the character; the search then goes on to the next file.
            if (insert_faces(std::move(made)) > 0 && covered()) return true;
        }
    }
    on_demand.with([&](OnDemand& tried) { tried.chars_tried.insert(ch); });
    return false;
}

// Lists each family once, compared in lower case. The first source to name a family supplies its
// entry: document faces, then loaded faces, then the catalogue.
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
