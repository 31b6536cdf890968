// The font database: the compiled-in faces, adding faces, the outline memo and the missing-glyph
// box, and the process-wide statics.

#include "fonts/fontdb.h"

#include "fonts/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace brivane::fonts {

// Fills a font database with its compiled-in faces and serves lookups, additions and glyph
// outlines from it. Each loaded face sits both in the flat list and in the by-family index, and
// code that writes both locks the list first, then the index. Faces from a file arrive in two
// steps: `new_faces` parses them and drops those already present, then `insert_faces` checks again
// under the write locks. Outlines go through a memo with a mutex of its own, and scopes are handed
// out as shared pointers.
FontDb::FontDb(std::vector<std::filesystem::path> d) : dirs(std::move(d)) {
    FaceList list;
    auto add_file = [&](std::span<const std::uint8_t> bytes) {
        for (FaceEntry& e : enumerate_faces(bytes)) {
            auto face = make_face(FontBytes::compiled_in(bytes), FontSource::builtin(), e.index, std::move(e.family),
                                  std::move(e.style), std::move(e.variations));
            if (face) list.push_back(std::move(face));
        }
    };
    for (const CompiledFont& f : compiled_in_fonts()) add_file(f.bytes);
    for (const BrivaneFont* f : japanese_document_fonts()) add_file(f->data);
    faces.write([&](FaceList& v) {
        family_index.write([&](FaceIndex& index) {
            for (const auto& face : list) index.by_family[face->family].push_back(face);
        });
        // Moved last, since the loop above copies its pointers out of `list`; moving first would
        // leave the index empty.
        v = std::move(list);
    });
}

// The cache key is the address of the first name, not its text, so a chain must stay at one
// address and keep its content. The reference holds until `faces_added` clears the cache, so use
// it while still inside the index's read lock.
const std::vector<const FaceList*>& FaceIndex::chain(std::span<const std::string> names) const {
    std::lock_guard lock(chains_mutex_);
    auto [it, made] = chains.try_emplace(names.data());
    if (made)
        for (const std::string& name : names)
            if (const FaceList* same = family(name); same && !same->empty()) it->second.push_back(same);
    // Still valid once the mutex is released: later insertions into an `unordered_map` do not move
    // its elements.
    return it->second;
}

// Folds the same letters as `same_family`, because names that compare equal must hash equal:
// "ARIAL" and "Arial" share a hash.
std::size_t FamilyHash::operator()(std::string_view family) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a over the bytes, ASCII letters lower-cased
    for (char c : family) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return static_cast<std::size_t>(h);
}

FontDb FontDb::with_font_dirs(std::vector<std::filesystem::path> dirs) { return FontDb(std::move(dirs)); }

FontDb& FontDb::global() {
    // Never destroyed: the detached "font-scan" thread may still use it while the process exits.
    static FontDb* const DB = new FontDb(system_font_dirs());
    return *DB;
}

ScopedFonts FontDb::scoped(std::uint32_t scope) {
    std::shared_ptr<const FaceList> list;
    if (scope != 0) {
        // Copying the pointer under the lock lets the view keep its list even if the scope is
        // removed from the map afterwards.
        scopes.read([&](const auto& map) {
            auto it = map.find(scope);
            if (it != map.end()) list = it->second;
        });
    }
    return ScopedFonts{*this, std::move(list)};
}

bool has_face(const FaceList& list, std::string_view family, std::string_view style) {
    return std::ranges::any_of(list, [&](const std::shared_ptr<FontFace>& f) {
        // Styles follow the family rule: "bold" matches "Bold", but "Semi-Bold" and "SemiBold"
        // stay distinct.
        return same_family(f->family, family) && same_family(f->style, style);
    });
}

FaceList FontDb::new_faces(std::vector<std::uint8_t> bytes, const FontSource& source) const {
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    FontBytes shared = FontBytes::shared(buffer);
    FaceList out;
    for (FaceEntry& e : enumerate_faces(*buffer)) {
        // The lock covers just this check, so faces are built without holding up writers. Two
        // entries of one file with equal names both pass here; `insert_faces` keeps the first.
        bool present = family_index.read([&](const FaceIndex& index) {
            const FaceList* same = index.family(e.family);
            return same && has_face(*same, e.family, e.style);
        });
        if (present) continue;
        auto face =
            make_face(shared, source, e.index, std::move(e.family), std::move(e.style), std::move(e.variations));
        if (face) out.push_back(std::move(face));
    }
    return out;
}

std::size_t FontDb::insert_faces(FaceList added) {
    return faces.write([&](FaceList& list) {
        std::size_t n = 0;
        family_index.write([&](FaceIndex& index) {
            for (auto& face : added) {
                if (!face) continue;
                // Creates the list for a new family. It cannot stay empty, as `has_face` is then
                // false and the face is added below.
                FaceList& same = index.by_family[face->family];
                if (has_face(same, face->family, face->style)) continue;
                // Copied here before the move on the next line, which leaves `face` null.
                same.push_back(face);
                list.push_back(std::move(face));
                ++n;
            }
            // Cached chains omit families that had no faces, so an addition can make them
            // incomplete. With nothing added they remain correct.
            if (n > 0) index.faces_added();
        });
        return n;
    });
}

bool FontDb::is_loaded(std::string_view family) const {
    return family_index.read([&](const FaceIndex& index) {
        const FaceList* same = index.family(family);
        return same && !same->empty();
    });
}

FaceList FontDb::loaded_faces() const {
    return faces.read([](const FaceList& list) { return list; });
}

std::shared_ptr<const Outline> FontDb::outline(const FontFace& face, GlyphId glyph) const {
    // Face id in the high half, glyph in the low: face 3, glyph 5 gives 0x0000000300000005.
    std::uint64_t key = std::uint64_t(face.id) << 32 | glyph;
    auto found = outlines.with([&](auto& memo) -> std::shared_ptr<const Outline> {
        auto it = memo.find(key);
        return it == memo.end() ? nullptr : it->second;
    });
    if (found) return found;

    // Made outside the memo's lock, so two threads may both build the same outline; the later one
    // replaces the entry and both results stay usable.
    Outline path = font_outline(face, glyph);
    if (glyph == 0 && path.empty()) {
        if (auto box = missing_box(face)) path = std::move(*box);
    }
    auto shared = std::make_shared<const Outline>(std::move(path));
    outlines.with([&](auto& memo) {
        // Outlines already handed out survive the clearing through their shared pointers.
        if (memo.size() >= OUTLINE_MEMO_LIMIT) memo.clear();
        memo[key] = shared;
    });
    return shared;
}

std::size_t FontDb::outline_memo_size() const {
    return outlines.with([](auto& memo) { return memo.size(); });
}

std::optional<Outline> FontDb::missing_box(const FontFace& face) const {
    if (!font_outline(face, 0).empty()) return std::nullopt;
    double u = face.units_per_em;
    double adv = face.advance(0);
    // A zero, negative, NaN or infinite advance falls back to half an em.
    double w = adv > 0 && std::isfinite(adv) ? adv : u / 2;
    double h = face.cap_height > 0 && std::isfinite(face.cap_height) ? face.cap_height : 0.7 * u;
    // The quarter limits leave the hole at least half the box's width and height. With 1000 units
    // per em, advance 500 and cap height 700, `s` is min(50, 100, 175) = 50: the box spans x 50 to
    // 450 and y -700 to 0, the hole x 100 to 400 and y -650 to -50.
    double s = std::min({0.05 * u, (0.9 * w - 0.1 * w) / 4, h / 4});

    Outline box;
    auto add = [&](PathEl::Kind kind, double x, double y) { box.elements.push_back({kind, {Point{x, y}}}); };
    add(PathEl::Kind::MoveTo, 0.1 * w, -h);
    add(PathEl::Kind::LineTo, 0.9 * w, -h);
    add(PathEl::Kind::LineTo, 0.9 * w, 0);
    add(PathEl::Kind::LineTo, 0.1 * w, 0);
    box.elements.push_back({PathEl::Kind::ClosePath, {}});
    double x0 = std::min(0.1 * w, 0.9 * w), x1 = std::max(0.1 * w, 0.9 * w);
    double y0 = std::min(-h, 0.0), y1 = std::max(-h, 0.0);
    // Runs in the opposite direction to the outer contour, so a non-zero winding fill leaves the
    // middle open.
    add(PathEl::Kind::MoveTo, x0 + s, y0 + s);
    add(PathEl::Kind::LineTo, x0 + s, y1 - s);
    add(PathEl::Kind::LineTo, x1 - s, y1 - s);
    add(PathEl::Kind::LineTo, x1 - s, y0 + s);
    box.elements.push_back({PathEl::Kind::ClosePath, {}});
    return box;
}

std::shared_ptr<FontFace> last_resort_face() {
    static const std::shared_ptr<FontFace> FACE = [] {
        // Relies on the first compiled-in font being the one named here, since the names are given
        // rather than read from the file.
        auto face = make_face(FontBytes::compiled_in(compiled_in_fonts()[0].bytes), FontSource::builtin(), 0,
                              "Source Sans 3", "Regular", {});
        if (!face) throw std::logic_error("the compiled-in Source Sans 3 Regular parses");
        return face;
    }();
    return FACE;
}

const std::vector<std::string>& japanese_chain() {
    static const std::vector<std::string> CHAIN = [] {
        std::vector<std::string> chain;
        for (const BrivaneFont* f : japanese_document_fonts()) {
            // Several fonts of one family add its name once, at its first position.
            if (std::ranges::find(chain, f->family) == chain.end()) chain.emplace_back(f->family);
        }
        for (const char* name :
             {"Hiragino Mincho ProN", "YuMincho", "Hiragino Sans", "Yu Mincho", "MS Mincho", "Yu Gothic",
              "Noto Serif CJK JP", "Source Han Serif JP", "Noto Serif JP", "Noto Sans CJK JP", "Source Han Sans JP"})
            chain.emplace_back(name);
        return chain;
    }();
    // The strings stay at fixed addresses for the whole run, as the address-keyed cache in
    // `FaceIndex::chain` needs.
    return CHAIN;
}

}  // namespace brivane::fonts
