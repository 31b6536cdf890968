#pragma once
// Separation plates of placed images: each pixel's RGB turned into CMYK through a 17 × 17 × 17
// table of the active colour settings, and shown as the grey of one ink. Plate pixmaps are
// cached process-wide, at most 33 of them; the cache is emptied whole when full.
//
// A plate entry is keyed on the source pixmap's serial, never reused in the process, and on the
// table's generation, raised at every rebuild: a pixmap made later at the same address never
// finds another's plate, and after the CMYK profile, intent or compensation change the plates
// are made again from the new table.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "color/cms.h"
#include "render/pixmap.h"

namespace brivane::render {

namespace cmyk_lut {

inline constexpr std::size_t GRID = 17;

// A table of GRID³ CMYK entries: entry i for the grid point (⌊i / 289⌋, ⌊i / 17⌋ mod 17, i mod 17)
// / 16 of red, green and blue, red slowest.
struct Table {
    color::ColorSettings settings;
    std::uint64_t generation = 0;
    std::vector<color::Cmyk4> entries;
};

// The table of the active colour settings, rebuilt (under its lock) when they have changed.
std::shared_ptr<const Table> table();
// The table's CMYK of an sRGB colour (each channel held to 0..1), by trilinear interpolation.
color::Cmyk4 interpolate(const Table& table, float r, float g, float b);
// The CMYK of an sRGB colour under the active colour settings.
color::Cmyk4 cmyk_lut(float r, float g, float b);

}  // namespace cmyk_lut

namespace plate_pixmap {

inline constexpr std::size_t MAX_ENTRIES = 33;

// The pixels of `source` as the premultiplied grey of their ink on `plate` (0 cyan, 1 magenta,
// 2 yellow, 3 and above black) under `table`: transparent pixels copied, every other pixel's
// alpha kept.
Pixmap convert(const Pixmap& source, std::uint8_t plate, const cmyk_lut::Table& table);

// The plate pixmap of `source`, from the cache or made now.
std::shared_ptr<const Pixmap> plate_pixmap(const std::shared_ptr<const Pixmap>& source, std::uint8_t plate);

// Entries in the process-wide plate cache.
std::size_t cached();

}  // namespace plate_pixmap

}  // namespace brivane::render
