/*
 * Turns pixmaps into grey images of single CMYK inks, using a lookup table instead of a colour
 * conversion for each pixel. The table samples sRGB on a cube, is rebuilt when the active colour
 * settings change, and carries a generation number that rises with each rebuild. Finished plates
 * are cached by source serial, plate and generation, so a new table makes older entries
 * unreachable. The table and the cache each have their own lock, and the table is fetched before
 * the cache is locked.
 */
#include "render/plates.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace brivane::render {

namespace cmyk_lut {

namespace {

struct Slot {
    std::mutex lock;
    std::shared_ptr<const Table> table;
    std::uint64_t generation = 0;
};

Slot& slot() {
    // Never deleted, so it stays usable by code that runs during static destruction.
    static auto* s = new Slot;
    return *s;
}

}  // namespace

// The lock is held through a build, so concurrent callers wait and share one result. Callers keep
// the table they were given alive even after a newer one replaces it.
std::shared_ptr<const Table> table() {
    const color::ColorSettings settings = color::cms::active_settings();
    Slot& s = slot();
    std::lock_guard g(s.lock);
    if (s.table && s.table->settings == settings) return s.table;
    // Built aside and swapped in whole, so a failure leaves the old table in place.
    auto t = std::make_shared<Table>();
    t->settings = settings;
    t->generation = s.generation + 1;
    t->entries.resize(GRID * GRID * GRID);
    const std::shared_ptr<const color::Cms> engine = color::cms::active();
    const color::CmykSpace& space = engine->cmyk_space();
    const bool bpc = engine->settings().bpc;
    for (std::size_t i = 0; i < t->entries.size(); ++i) {
        // Red varies slowest and blue fastest, the layout both lookups index by: entry GRID + 2 is
        // red 0, green 1/16, blue 2/16.
        const color::Vec3 rgb{float(i / (GRID * GRID)) / 16.0f, float((i / GRID) % GRID) / 16.0f,
                              float(i % GRID) / 16.0f};
        t->entries[i] = engine->srgb_to_cmyk_in(space, rgb, color::Intent::RelativeColorimetric, bpc);
    }
    // Raised only once every entry is filled, so an exception during the build uses up no
    // generation.
    s.generation = t->generation;
    s.table = std::move(t);
    return s.table;
}

// Blends the eight grid entries around the colour, each weighted by its closeness on all three
// axes. NaN counts as 0 and values outside 0 to 1 are clamped.
color::Cmyk4 interpolate(const Table& t, float r, float g, float b) {
    std::size_t i[3];
    float f[3];
    const float v[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
        const float x = (std::isnan(v[k]) ? 0.0f : std::clamp(v[k], 0.0f, 1.0f)) * 16.0f;
        // Capped at 15 so that the upper neighbour exists: 0.3 gives cell 4 with fraction 0.8, and
        // 1.0 gives cell 15 with fraction 1, not cell 16.
        i[k] = std::min<std::size_t>(std::size_t(x), 15);
        f[k] = x - float(i[k]);
    }
    color::Cmyk4 out{0, 0, 0, 0};
    for (int dr = 0; dr < 2; ++dr) {
        for (int dg = 0; dg < 2; ++dg) {
            for (int db = 0; db < 2; ++db) {
                const float w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
                if (w == 0) continue;
                const color::Cmyk4& e = t.entries[(i[0] + dr) * GRID * GRID + (i[1] + dg) * GRID + (i[2] + db)];
                for (int c = 0; c < 4; ++c) out[c] += w * e[c];
            }
        }
    }
    return out;
}

color::Cmyk4 cmyk_lut(float r, float g, float b) { return interpolate(*table(), r, g, b); }

}  // namespace cmyk_lut

namespace plate_pixmap {

namespace {

// (source serial, plate, table generation).
using Key = std::tuple<std::uint64_t, std::uint8_t, std::uint64_t>;

struct Plates {
    std::mutex lock;
    std::map<Key, std::shared_ptr<const Pixmap>> map;
};

Plates& plates() {
    static auto* p = new Plates;
    return *p;
}

}  // namespace

namespace {

// One component of the table's trilinear lookup, all that a plate needs.
float one_ink(const cmyk_lut::Table& t, float r, float g, float b, std::size_t component) {
    // Same cells and fractions as interpolate, but without its NaN test: convert skips alpha 0, so
    // its divisions give finite values.
    std::size_t i[3];
    float f[3];
    const float v[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
        const float x = std::clamp(v[k], 0.0f, 1.0f) * 16.0f;
        i[k] = std::min<std::size_t>(std::size_t(x), 15);
        f[k] = x - float(i[k]);
    }
    constexpr std::size_t G = cmyk_lut::GRID;
    const color::Cmyk4* e = t.entries.data() + i[0] * G * G + i[1] * G + i[2];
    auto at = [&](std::size_t dr, std::size_t dg, std::size_t db) { return e[dr * G * G + dg * G + db][component]; };
    // Collapses blue first, then green, then red: seven linear blends of one component in place of
    // eight weighted sums of four.
    const float c00 = at(0, 0, 0) + (at(0, 0, 1) - at(0, 0, 0)) * f[2];
    const float c01 = at(0, 1, 0) + (at(0, 1, 1) - at(0, 1, 0)) * f[2];
    const float c10 = at(1, 0, 0) + (at(1, 0, 1) - at(1, 0, 0)) * f[2];
    const float c11 = at(1, 1, 0) + (at(1, 1, 1) - at(1, 1, 0)) * f[2];
    const float c0 = c00 + (c01 - c00) * f[1], c1 = c10 + (c11 - c10) * f[1];
    return c0 + (c1 - c0) * f[0];
}

}  // namespace

Pixmap convert(const Pixmap& source, std::uint8_t plate, const cmyk_lut::Table& table) {
    // Plates above 3 are read as 3, the last component of an entry.
    const std::size_t ink_index = std::min<std::uint8_t>(plate, 3);
    std::vector<std::uint8_t> out(source.data().begin(), source.data().end());
    for (std::size_t p = 0; p < out.size(); p += 4) {
        // Cairo's order: B, G, R, A.
        const std::uint8_t a = out[p + 3];
        // Fully transparent pixels keep their bytes, and the division below never meets 0.
        if (a == 0) continue;
        const float k = 255.0f / a;
        // Undoes the premultiplication: a byte of 100 at alpha 200 gives 0.5. The cap covers
        // colour bytes larger than their alpha.
        const float r = std::min(out[p + 2] * k / 255.0f, 1.0f);
        const float g = std::min(out[p + 1] * k / 255.0f, 1.0f);
        const float b = std::min(out[p] * k / 255.0f, 1.0f);
        const float ink = std::clamp(one_ink(table, r, g, b, ink_index), 0.0f, 1.0f);
        // More ink is darker, and multiplying by alpha premultiplies again: ink 0.25 at alpha 200
        // gives 150. Alpha itself is unchanged.
        const auto grey = std::uint8_t(std::min(std::round((1 - ink) * a), 255.0f));
        out[p] = out[p + 1] = out[p + 2] = grey;
    }
    auto pix = Pixmap::from_native(source.width(), source.height(), std::move(out));
    // Sides and byte count come from an existing pixmap, so from_native has no reason to refuse
    // them.
    return std::move(*pix);
}

std::shared_ptr<const Pixmap> plate_pixmap(const std::shared_ptr<const Pixmap>& source, std::uint8_t plate) {
    if (!source) return nullptr;
    const std::shared_ptr<const cmyk_lut::Table> table = cmyk_lut::table();
    const Key key{source->serial(), plate, table->generation};
    Plates& p = plates();
    {
        std::lock_guard g(p.lock);
        if (const auto found = p.map.find(key); found != p.map.end()) return found->second;
    }
    // Converted with the cache unlocked, so other lookups need not wait. Two threads missing the
    // same key may both convert; the later result replaces an equal one.
    auto made = std::make_shared<const Pixmap>(convert(*source, plate, *table));
    std::lock_guard g(p.lock);
    // A full cache is emptied whole, which also drops plates of old generations; pixmaps already
    // handed out live on through their shared pointers.
    if (p.map.size() >= MAX_ENTRIES) p.map.clear();
    p.map.insert_or_assign(key, made);
    return made;
}

std::size_t cached() {
    std::lock_guard g(plates().lock);
    return plates().map.size();
}

}  // namespace plate_pixmap

}  // namespace brivane::render
