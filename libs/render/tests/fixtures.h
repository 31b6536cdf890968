/*
 * Builds small documents in memory and renders them to pixels that tests can probe. A document
 * starts with one layer and named swatches but nothing to draw, so a test adds a spread, puts
 * items on it that refer to swatches by name, then renders and reads single pixels back. Rendering
 * takes the first entry of the document's own spreads, so one has to be added first, and a parent
 * spread does not count.
 */
#pragma once
// Small documents and probes for the renderer's tests.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "geom/shapes.h"
#include "render/renderer.h"

namespace fixtures {

namespace doc = brivane::doc;
namespace color = brivane::color;
namespace geom = brivane::geom;
namespace render = brivane::render;

// Drawing reaches the composition cache only for text frames, which these tests leave out: a
// stand-in reference that is never read.
inline const brivane::compose::Cache& no_cache() {
    alignas(std::max_align_t) static std::byte storage[256];
    return *reinterpret_cast<const brivane::compose::Cache*>(storage);
}

inline color::Swatch colour(std::string name, color::Color c) {
    color::Swatch s;
    s.name = std::move(name);
    s.value = color::SwatchValue::Color{c};
    return s;
}

inline color::Swatch gradient(std::string name, color::GradientKind kind, std::vector<color::GradientStop> stops) {
    color::Swatch s;
    s.name = std::move(name);
    color::Gradient g;
    g.kind = kind;
    g.stops = std::move(stops);
    s.value = color::SwatchValue::Gradient{g};
    return s;
}

// The layer that document() creates and that rect_item() uses by default, so the two match without
// naming an id.
inline constexpr doc::LayerId LAYER{1};

// A document with one layer and a few swatches, no spreads.
inline doc::Document document() {
    doc::Document d;
    doc::Layer layer;
    layer.id = LAYER;
    layer.name = "Layer 1";
    d.layers.push_back(layer);
    d.swatches = {
        colour("[Black]", color::Color::cmyk(0, 0, 0, 1)), colour("Red", color::Color::rgb(1, 0, 0)),
        colour("Green", color::Color::rgb(0, 1, 0)),       colour("Blue", color::Color::rgb(0, 0, 1)),
        colour("Grey", color::Color::rgb(0.5f, 0.5f, 0.5f)),
        gradient("Ramp", color::GradientKind::Linear,
                 {{0, color::Color::rgb(0, 0, 0), 1, 0.5f}, {1, color::Color::rgb(1, 1, 1), 1, 0.5f}}),
        gradient("Empty", color::GradientKind::Linear, {}),
    };
    d.settings.mut().blendSpace = doc::BlendSpace::Rgb;
    return d;
}

inline doc::Page page(double x, double w, double h, doc::PageSide side = doc::PageSide::Single) {
    // One counter for the whole process, so ids differ between documents too, and a page's id
    // depends on how many pages were made before it.
    static std::uint64_t next = 1000;
    doc::Page p;
    p.id = doc::PageId{next++};
    p.x = x;
    p.width = w;
    p.height = h;
    p.side = side;
    return p;
}

inline doc::Spread& add_spread(doc::Document& d, std::vector<doc::Page> pages, bool parent = false) {
    auto s = std::make_shared<doc::Spread>();
    // Counts both lists before the insertion, so document and parent spreads share one sequence:
    // 500 for the first, 501 for the second, whichever list each goes to.
    s->id = doc::SpreadId{500 + d.spreads.size() + d.parents.size()};
    s->pages = std::move(pages);
    (parent ? d.parents : d.spreads).push_back(s);
    // The document holds the spread through a shared pointer, so this reference outlives later
    // growth of the list.
    return *s;
}

inline doc::Item rect_item(std::uint64_t id, const geom::Rect& r, std::string fill, doc::LayerId layer = LAYER) {
    doc::Item item = doc::Item::new_(doc::ItemId{id}, layer, doc::Shape::Rectangle, geom::shapes::rectangle(r));
    item.fill = doc::Fill::of_swatch(std::move(fill));
    return item;
}

inline void add(doc::Spread& s, doc::Item item) { s.items.push_back(std::make_shared<doc::Item>(std::move(item))); }

// Channels are widened from bytes to int, so they print as numbers and can be subtracted without
// wrapping.
struct Px {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Px&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Px& p) {
    return o << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")";
}
inline Px at(const render::Rendered& img, std::uint32_t x, std::uint32_t y) {
    // Rows are packed without padding: in an image 200 wide, pixel (80, 125) starts at byte (125 *
    // 200 + 80) * 4 = 100320. Nothing checks the range, and an x past the width lands in a later
    // row.
    const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A render of the first document spread at `scale` pixels a point, with `opts`.
inline render::Rendered draw(const doc::Document& d, std::uint32_t w, std::uint32_t h, render::RenderOptions opts = {},
                             double scale = 1, std::uint16_t threads = 0) {
    // The scale does not enlarge the output: at scale 2 an image of 200 pixels shows 100 points.
    render::Renderer r;
    r.threads = threads;
    return r.render(d, no_cache(), {render::Placed{doc::SpreadRef::doc(0), geom::Affine::identity()}}, w, h,
                    geom::Affine::scale(scale), opts);
}

}  // namespace fixtures
