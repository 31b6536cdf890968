// Face lookup and style matching: family and style to face, variable instances from axis values in
// braces, style lists, variation axes, and the long-lived face handle.

#include "fonts/fontdb.h"

#include "json/utf8.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <compare>

namespace brivane::fonts {

namespace {

// Walks the document's faces, then the loaded ones, as one sequence; `f` returns true to stop.
template <class F>
void each_face(const ScopedFonts& view, const FaceList& loaded, F&& f) {
    // Document faces come first, so on an equal match they win over loaded ones. The pointer may
    // be null when there are none.
    if (view.document_faces) {
        for (const auto& face : *view.document_faces)
            if (f(face)) return;
    }
    for (const auto& face : loaded)
        if (f(face)) return;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A decimal number: optional sign, digits with an optional fraction, optional exponent. Hexadecimal,
// "inf" and "nan" do not read, nor does a value out of the float range.
std::optional<float> decimal(std::string_view s) {
    // `from_chars` does not take a leading plus, so it is dropped here.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    // Counts digits on both sides of the point: "5." and ".5" read, "." does not.
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    // This scan keeps out "inf" and "nan", which `from_chars` would accept.
    if (i != s.size()) return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The axis settings in braces applied over `base`; nothing when a piece is malformed.
std::optional<std::vector<Variation>> brace_settings(std::string_view style, std::vector<Variation> base) {
    // For "Bold{wght:650,wdth:80}" the text left is "wght:650,wdth:80".
    std::string_view text = style.substr(style.find('{') + 1);
    while (!text.empty() && text.back() == '}') text.remove_suffix(1);
    while (true) {
        std::size_t comma = text.find(',');
        std::string_view piece = text.substr(0, comma);
        std::size_t colon = piece.find(':');
        // The loop runs at least once, so empty braces end here, as does the empty piece after a
        // trailing comma.
        if (colon == std::string_view::npos) return std::nullopt;
        std::string_view tag = trim(piece.substr(0, colon));
        auto value = decimal(trim(piece.substr(colon + 1)));
        if (tag.size() != 4 || !value) return std::nullopt;
        // Packs the four bytes with the first one highest: "wght" becomes 0x77676874.
        Tag t = Tag::from_u32(std::uint32_t(std::uint8_t(tag[0])) << 24 | std::uint32_t(std::uint8_t(tag[1])) << 16 |
                              std::uint32_t(std::uint8_t(tag[2])) << 8 | std::uint32_t(std::uint8_t(tag[3])));
        // A tag already present has its value replaced, so the last setting of a repeated tag
        // wins. Other axes of `base` keep their values.
        auto it = std::ranges::find(base, t, &Variation::tag);
        if (it != base.end()) it->value = *value;
        else base.push_back({t, *value});
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return base;
}

}  // namespace

// A plain style takes two passes inside one read, so both see the same loaded list: first for an
// exact style name, then for the nearest weight and slant. A style with braces goes to `instance`,
// which calls back here for its base style.
std::shared_ptr<FontFace> ScopedFonts::find(std::string_view family, std::string_view style) const {
    if (style.find('{') != std::string_view::npos) return instance(family, style);
    std::string wanted = norm(style);
    return db.faces.read([&](const FaceList& loaded) -> std::shared_ptr<FontFace> {
        std::shared_ptr<FontFace> exact;
        bool any = false;
        each_face(*this, loaded, [&](const std::shared_ptr<FontFace>& f) {
            if (!same_family(f->family, family)) return false;
            any = true;
            if (f->style_norm == wanted) exact = f;
            return exact != nullptr;
        });
        // Null here means that no face has this family. Once the family exists, the second pass
        // returns some face, however far its style is.
        if (exact || !any) return exact;
        float w = style_weight(style);
        bool i = style_italic(style);
        std::shared_ptr<FontFace> best;
        float best_score = 0;
        each_face(*this, loaded, [&](const std::shared_ptr<FontFace>& f) {
            if (!same_family(f->family, family)) return false;
            // A slant mismatch costs 1000, more than usual weight distances. For upright 700, an
            // upright 400 scores 300 and an italic 700 scores 1000, so the upright one wins.
            float score = std::fabs(f->weight - w) + (f->italic != i ? 1000.f : 0.f);
            // A strict comparison keeps the first of equal scores. `strong_order` stays a total
            // order even if a weight is NaN.
            if (!best || std::strong_order(score, best_score) < 0) best = f, best_score = score;
            return false;
        });
        return best;
    });
}

// Finds the base face, then looks for a cached instance, and builds one only when there is none. A
// font without axes returns its base before the braces are read, so even malformed ones do no harm
// there.
std::shared_ptr<FontFace> ScopedFonts::instance(std::string_view family, std::string_view style) const {
    std::shared_ptr<FontFace> base = find(family, base_style(style));
    if (!base) return nullptr;
    // Braces on a static font are ignored.
    if (hb_ot_var_get_axis_count(base->shaper_data.get()) == 0) return base;
    // The style text is part of the key as written, so "{wght:650}" and "{wght: 650}" are cached
    // as two instances.
    std::pair<std::uint32_t, std::string> key{base->id, std::string(style)};
    auto cached = db.instances.read([&](const auto& map) -> std::shared_ptr<FontFace> {
        auto it = map.find(key);
        return it == map.end() ? nullptr : it->second;
    });
    if (cached) return cached;

    // Starting from the base face's variations keeps the axes that the braces do not mention.
    auto settings = brace_settings(style, base->variations);
    if (!settings) return nullptr;
    auto made = make_face(base->data, base->source, base->index, base->family, std::string(style), std::move(*settings));
    if (!made) return nullptr;
    // The face is built outside the lock, so two threads may both make it. `try_emplace` keeps the
    // one stored first, and both callers get that one.
    return db.instances.write([&](auto& map) { return map.try_emplace(std::move(key), std::move(made)).first->second; });
}

// Tries the loaded faces, then the family from the catalog, then a default family, then whatever
// is loaded. The catalog load must come before the second `find`, which sees only document and
// loaded faces.
std::shared_ptr<FontFace> ScopedFonts::face(std::string_view family, std::string_view style) const {
    if (auto f = find(family, style)) return f;
    if (db.load_cataloged(family)) {
        if (auto f = find(family, style)) return f;
    }
    if (auto f = find("Source Sans 3", style)) return f;
    // A plain style finds a face on the line above whenever the default family is present. This
    // line serves a style in braces that could not be read or built.
    if (auto f = find("Source Sans 3", "Regular")) return f;
    auto first = db.faces.read([](const FaceList& list) { return list.empty() ? nullptr : list.front(); });
    return first ? first : last_resort_face();
}

std::vector<std::string> ScopedFonts::styles(std::string_view family) const {
    struct Item {
        bool italic;
        float weight;
        std::string name;
    };
    std::vector<Item> items = db.faces.read([&](const FaceList& loaded) {
        std::vector<Item> out;
        each_face(*this, loaded, [&](const std::shared_ptr<FontFace>& f) {
            if (same_family(f->family, family) && f->style.find('{') == std::string::npos)
                out.push_back({f->italic, f->weight, f->style});
            return false;
        });
        return out;
    });
    if (wait_for_catalog) db.ensure_catalog();
    // Without `wait_for_catalog`, a catalog that is not yet scanned is left out, so the list may
    // hold just document and loaded styles.
    if (wait_for_catalog || db.catalog_scanned()) db.catalog.read([&](const std::vector<CatalogEntry>& c) {
        for (const CatalogEntry& e : c) {
            if (!same_family(e.family, family)) continue;
            // `items` grows in this loop, so a style listed twice in the catalog is also added
            // once.
            bool known = std::ranges::any_of(items, [&](const Item& it) { return same_family(it.name, e.style); });
            if (!known) items.push_back({style_italic(e.style), style_weight(e.style), e.style});
        }
    });
    std::ranges::stable_sort(items, [](const Item& a, const Item& b) {
        if (a.italic != b.italic) return !a.italic;
        if (auto c = std::strong_order(a.weight, b.weight); c != 0) return c < 0;
        return a.name < b.name;
    });
    std::vector<std::string> names;
    // Entries equal in slant, weight and name are neighbours after the sort, so a look at the last
    // name is enough to drop them.
    for (Item& it : items)
        if (names.empty() || names.back() != it.name) names.push_back(std::move(it.name));
    return names;
}

// The braces are dropped first, since reading the axes needs no instance. As `face` falls back, an
// unknown family gives the axes of the substitute face, and a static font gives an empty list.
std::vector<AxisInfo> ScopedFonts::axes(std::string_view family, std::string_view style) const {
    std::shared_ptr<FontFace> f = face(family, base_style(style));
    hb_face_t* hb = f->shaper_data.get();
    unsigned count = hb_ot_var_get_axis_count(hb);
    std::vector<hb_ot_var_axis_info_t> infos(count);
    hb_ot_var_get_axis_infos(hb, 0, &count, infos.data());
    infos.resize(count);
    // One pass over the name table for every axis label: a crafted font can declare thousands of axes.
    std::vector<std::uint16_t> ids;
    ids.reserve(infos.size());
    // An ID too large for 16 bits becomes a placeholder, which keeps `ids` in step with `infos`.
    // The check of `a.name_id` below then uses the tag as the label.
    for (const hb_ot_var_axis_info_t& a : infos) ids.push_back(a.name_id <= 0xFFFF ? std::uint16_t(a.name_id) : 0xFFFF);
    const auto labels = names(f->data.bytes(), f->index, ids);
    std::vector<AxisInfo> out;
    out.reserve(infos.size());
    for (std::size_t i = 0; i < infos.size(); ++i) {
        const hb_ot_var_axis_info_t& a = infos[i];
        // The tag's bytes come from the font and need not be valid UTF-8.
        std::string tag = json::utf8::repair(Tag::from_u32(a.tag).str());
        const bool named = a.name_id <= 0xFFFF && labels[i];
        out.push_back({tag, named ? *labels[i] : tag, a.min_value, a.default_value, a.max_value});
    }
    return out;
}

bool ScopedFonts::has_family(std::string_view family) const {
    if (document_faces &&
        std::ranges::any_of(*document_faces, [&](const auto& f) { return same_family(f->family, family); }))
        return true;
    // The catalog is consulted last, when neither the document nor the loaded faces have the
    // family.
    if (db.is_loaded(family)) return true;
    db.ensure_catalog();
    return db.catalog.read([&](const std::vector<CatalogEntry>& c) {
        return std::ranges::any_of(c, [&](const CatalogEntry& e) { return same_family(e.family, family); });
    });
}

// Registers the face in a process-wide table indexed by its ID and hands out a plain pointer. The
// table's shared pointer keeps the face alive. The first face registered under an ID stays, so IDs
// must be unique.
FaceRef FaceRef::of(const std::shared_ptr<FontFace>& face) {
    // Never destroyed: registered faces live until the process ends.
    static auto* const LEAKED = new RwLock<std::vector<std::shared_ptr<FontFace>>>();
    std::uint32_t id = face->id;
    const FontFace* found = LEAKED->read([&](const auto& slots) -> const FontFace* {
        return id < slots.size() ? slots[id].get() : nullptr;
    });
    if (found) return FaceRef(found);
    return FaceRef(LEAKED->write([&](auto& slots) {
        // Growing moves the shared pointers but not the faces, so handles given out earlier stay
        // valid. ID 7 needs 8 slots, and the wider type keeps the largest ID plus one from
        // wrapping to 0.
        if (slots.size() <= id) slots.resize(std::size_t(id) + 1);
        // Checked again under the write lock, as another thread may have filled the slot since the
        // read.
        if (!slots[id]) slots[id] = face;
        return static_cast<const FontFace*>(slots[id].get());
    }));
}

}  // namespace brivane::fonts
