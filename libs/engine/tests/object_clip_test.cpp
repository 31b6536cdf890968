// Clipping paths traced from placed graphics: how images are sampled into masks, which pixels
// count, what the traced outline replaces, and the refusals that change nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include "engine/cmd/object_clip.h"
#include "object_fixture.h"
#include "placed_fixtures.h"
#include "render/pixmap.h"

namespace object_clip_test {

using namespace brivane;
using namespace brivane::engine::testing;
using engine::cmd::object::clip_mask;
using engine::cmd::object::ClipType;

// A premultiplied pixmap, transparent but for the listed pixels.
render::Pixmap pixmap(std::uint32_t w, std::uint32_t h, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& lit,
                      std::array<std::uint8_t, 4> rgba = {0, 0, 0, 255}) {
    Bytes px(std::size_t(w) * h * 4, 0);
    for (auto [x, y] : lit)
        std::copy(rgba.begin(), rgba.end(), px.begin() + std::ptrdiff_t((std::size_t(y) * w + x) * 4));
    return *render::Pixmap::from_rgba(w, h, std::move(px));
}

// The cells of a mask that are inside, as (column, row).
std::vector<std::pair<std::uint32_t, std::uint32_t>> inside(const engine::cmd::object::ClipMask& m) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::size_t i = 0; i < m.cells.size(); ++i)
        if (m.cells[i]) out.emplace_back(std::uint32_t(i % m.columns), std::uint32_t(i / m.columns));
    return out;
}

TEST(ClipMask, SamplingAndSize) {
    const struct {
        std::uint32_t w, h;
        std::pair<std::uint32_t, std::uint32_t> lit;  // the one opaque pixel
        std::uint32_t columns, rows;
        double factor;
        std::pair<std::uint32_t, std::uint32_t> cell;  // the one cell that samples it
    } cases[] = {
        {800, 200, {20, 6}, 400, 100, 2.0, {10, 3}},
        {1001, 1, {998, 0}, 400, 1, 2.5025, {399, 0}},
        {400, 300, {399, 299}, 400, 300, 1.0, {399, 299}},  // used whole
        {37, 1, {36, 0}, 37, 1, 1.0, {36, 0}},
        {3, 1201, {0, 1197}, 1, 400, 3.0025, {0, 399}},
    };
    for (const auto& c : cases) {
        const auto m = clip_mask(pixmap(c.w, c.h, {c.lit}), ClipType::alpha, 25);
        EXPECT_EQ(m.columns, c.columns) << c.w << "×" << c.h;
        EXPECT_EQ(m.rows, c.rows) << c.w << "×" << c.h;
        EXPECT_DOUBLE_EQ(m.factor, c.factor) << c.w << "×" << c.h;
        ASSERT_EQ(m.cells.size(), std::size_t(m.columns) * m.rows);
        EXPECT_EQ(inside(m), (std::vector{c.cell})) << c.w << "×" << c.h;
    }
    // A pixel between two samples is never seen.
    EXPECT_TRUE(inside(clip_mask(pixmap(800, 200, {{21, 6}}), ClipType::alpha, 25)).empty());
}

TEST(ClipMask, WhichPixelsCount) {
    const struct {
        ClipType type;
        double threshold;
        std::array<std::uint8_t, 4> premultiplied;
        bool in;
    } cases[] = {
        {ClipType::alpha, 25, {0, 0, 0, 26}, true},
        {ClipType::alpha, 25, {0, 0, 0, 25}, false},
        {ClipType::alpha, 255, {255, 255, 255, 255}, false},
        {ClipType::alpha, 0, {0, 0, 0, 1}, true},
        {ClipType::edges, 25, {229, 229, 229, 255}, true},   // luminance 229 over white
        {ClipType::edges, 25, {230, 230, 230, 255}, false},  // 230 is not below 230
        {ClipType::edges, 25, {0, 0, 0, 128}, true},         // half-covered black: 127
        {ClipType::edges, 0, {0, 0, 0, 0}, false},           // transparent: white, whatever the threshold
        {ClipType::edges, 25, {0, 0, 0, 0}, false},
        {ClipType::edges, 25, {255, 0, 0, 255}, true},  // red: 0.299 · 255
    };
    for (const auto& c : cases) {
        const auto m = clip_mask(pixmap(1, 1, {{0, 0}}, c.premultiplied), c.type, c.threshold);
        EXPECT_EQ(m.cells.at(0) != 0, c.in) << int(c.type) << " " << c.threshold << " a " << int(c.premultiplied[3]);
    }
}

// Connected parts (four-neighbour) of the cells that are `on`, found by flooding: an answer
// reached without tracing, to hold the tracer's outlines against. Each part's box in cells.
std::vector<geom::Rect> parts(const std::vector<std::uint8_t>& cells, int w, int h, bool on) {
    std::vector<char> seen(cells.size(), 0);
    std::vector<geom::Rect> out;
    for (int start = 0; start < w * h; ++start) {
        if (seen[start] || (cells[start] != 0) != on) continue;
        geom::Rect box{1e9, 1e9, -1e9, -1e9};
        bool edge = false;
        std::deque<int> todo{start};
        seen[start] = 1;
        while (!todo.empty()) {
            const int i = todo.front();
            todo.pop_front();
            const int x = i % w, y = i / w;
            box = {std::min(box.x0, double(x)), std::min(box.y0, double(y)), std::max(box.x1, x + 1.0),
                   std::max(box.y1, y + 1.0)};
            edge = edge || x == 0 || y == 0 || x == w - 1 || y == h - 1;
            const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (auto [nx, ny] : next) {
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const int k = ny * w + nx;
                if (!seen[k] && (cells[k] != 0) == on) seen[k] = 1, todo.push_back(k);
            }
        }
        // The background that reaches the image's edge is outside, not a hole.
        if (on || !edge) out.push_back(box);
    }
    return out;
}

bool box_less(const geom::Rect& a, const geom::Rect& b) {
    return std::tie(a.x0, a.y0, a.x1, a.y1) < std::tie(b.x0, b.y0, b.x1, b.y1);
}

struct ClippingPath : ObjectSession {
    // A graphic frame showing `bytes` at its natural size, in a frame of the same size.
    doc::ItemId graphic(Bytes bytes, std::array<double, 2> size, geom::Affine xf = {}, std::string name = "a.png") {
        return change([&](doc::Document& d) {
            return add_graphic(d, std::move(bytes), std::move(name), {0, 0, size[0], size[1]}, size, xf);
        });
    }
    std::vector<geom::Rect> subpath_boxes(doc::ItemId id) const {
        std::vector<geom::Rect> out;
        for (const auto& sub : item(id).path.subpaths) {
            geom::Rect box{1e9, 1e9, -1e9, -1e9};
            for (const auto& a : sub.anchors)
                box = {std::min(box.x0, a.point.x), std::min(box.y0, a.point.y), std::max(box.x1, a.point.x),
                       std::max(box.y1, a.point.y)};
            out.push_back(box);
        }
        std::sort(out.begin(), out.end(), box_less);
        return out;
    }
};

// Dark art on white (three bars, a ring with its hole, a disc) and the same art as the only
// opaque pixels of a transparent image trace to one outline per part and per hole, each with
// the part's box.
TEST_F(ClippingPath, OutlinesMatchTheImagesParts) {
    constexpr int W = 240, H = 120;
    const auto dark = [](std::uint32_t x, std::uint32_t y) {
        const double ring = std::hypot(x + 0.5 - 60, y + 0.5 - 60), disc = std::hypot(x + 0.5 - 190, y + 0.5 - 80);
        return (x >= 2 && x < 14 && y >= 10 && y < 110) || (x >= 100 && x < 230 && y >= 10 && y < 30) ||
               (x >= 100 && x < 140 && y >= 40 && y < 50) || (ring >= 20 && ring <= 35) || disc <= 25;
    };
    std::vector<std::uint8_t> art(std::size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) art[std::size_t(y) * W + x] = dark(x, y);
    std::vector<geom::Rect> expected = parts(art, W, H, true);
    const auto holes = parts(art, W, H, false);
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(holes.size(), 1u);
    expected.insert(expected.end(), holes.begin(), holes.end());
    std::sort(expected.begin(), expected.end(), box_less);

    const struct {
        const char* type;
        Bytes png;
    } cases[] = {
        {"edges", png_of(W, H,
                         [&](auto x, auto y) {
                             return dark(x, y) ? Rgba{20, 20, 20, 255} : Rgba{255, 255, 255, 255};
                         })},
        {"alpha", png_of(W, H,
                         [&](auto x, auto y) {
                             return dark(x, y) ? Rgba{200, 0, 0, 255} : Rgba{255, 255, 255, 0};
                         })},
    };
    for (const auto& c : cases) {
        const doc::ItemId id = graphic(c.png, {W, H});
        auto r = run("object.clippingPath", {{"ids", ids({id})}, {"type", c.type}, {"tolerance", 0.1}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (json::Value{{"changed", 1}}));
        EXPECT_EQ(subpath_boxes(id), expected) << c.type;
        for (const auto& sub : item(id).path.subpaths) {
            EXPECT_TRUE(sub.closed);
            for (const auto& a : sub.anchors) EXPECT_EQ(a, geom::Anchor::corner(a.point));
        }
    }
}

// An opaque image gives the graphic's whole rectangle through its transform, whatever the file
// kind (a raster, an SVG drawn at 3000 pixels, a PDF page whose second layer is off).
TEST_F(ClippingPath, OpaqueImagesGiveTheGraphicsRectangle) {
    const geom::Affine xf{2, 0, 0, 1.5, 10, 5};
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                            R"(<rect width="200" height="100" fill="#333"/></svg>)";
    const struct {
        const char* what;
        Bytes bytes;
        std::array<double, 2> size;
        geom::Rect traced;  // in graphic units
    } cases[] = {
        {"png",
         png_of(90, 30,
                [](auto, auto) {
                    return Rgba{9, 9, 9, 255};
                }),
         {90, 30},
         {0, 0, 90, 30}},
        {"svg", Bytes(svg.begin(), svg.end()), {150, 75}, {0, 0, 150, 75}},
        {"pdf", two_layer_pdf(), {100, 50}, {0, 0, 50, 50}},  // Guides, the right half, is off
    };
    for (const auto& c : cases) {
        const doc::ItemId id = change([&](doc::Document& d) {
            const doc::ItemId made = add_graphic(d, c.bytes, c.what, {0, 0, 400, 400}, c.size, xf);
            doc::Item& it = *d.item_mut(made);
            it.corners.corners.fill({geom::corners::CornerShape::rounded, 12});
            it.content.graphic()->autoFit = doc::Fitting::FillProportionally;
            return made;
        });
        const geom::Affine item_xf = item(id).xf;
        auto r = run("object.clippingPath", {{"ids", ids({id})}});
        ASSERT_TRUE(r) << c.what << ": " << r.error().message();
        const doc::Item& now = item(id);
        ASSERT_EQ(now.path.subpaths.size(), 1u) << c.what;
        EXPECT_EQ(now.path.subpaths[0].anchors.size(), 4u) << c.what;
        EXPECT_EQ(*now.path.bounds(), xf.transform_rect_bbox(c.traced)) << c.what;
        EXPECT_EQ(now.shape, doc::Shape::Path);
        EXPECT_TRUE(now.corners == geom::corners::CornerOptions{});
        EXPECT_EQ(now.content.graphic()->autoFit, doc::Fitting::None);
        EXPECT_EQ(now.content.graphic()->xf, xf);
        EXPECT_EQ(now.xf, item_xf);
    }
    EXPECT_EQ(undo_labels(), (std::vector<std::string>(3, "Clipping Path…")));
}

TEST_F(ClippingPath, TargetsThatCannotBeTraced) {
    const doc::ItemId text = change([](doc::Document& d) {
        return d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 50, 50}, d.layers.front().id, "x", doc::ParaFormat{})
            ->first;
    });
    const doc::ItemId box = add();
    const doc::ItemId junk = graphic(Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, {10, 10});
    const doc::ItemId gone = change([&](doc::Document& d) {
        const doc::ItemId made = add_graphic(d,
                                             png_of(4, 4,
                                                    [](auto, auto) {
                                                        return Rgba{0, 0, 0, 255};
                                                    }),
                                             "b.png", {0, 0, 4, 4}, {4, 4});
        d.assets.erase(d.item(made)->content.graphic()->asset);
        return made;
    });
    const doc::ItemId clear = graphic(png_of(20, 20, [](auto, auto) { return Rgba{0, 0, 0, 0}; }), {20, 20});
    const doc::ItemId solid = graphic(png_of(20, 20, [](auto, auto) { return Rgba{0, 0, 0, 255}; }), {20, 20});
    const std::string no_graphic = "invalid parameters for `object.clippingPath`: select a frame with a placed graphic";
    const std::string empty =
        "invalid parameters for `object.clippingPath`: nothing to trace (the image is empty at this threshold)";
    const struct {
        json::Value params;
        std::string message;
    } cases[] = {
        {{{"ids", ids({text})}}, no_graphic},
        {{{"ids", ids({text, box, junk, gone, doc::ItemId{9999}})}}, no_graphic},
        {{{"ids", json::Value::array()}}, no_graphic},
        {{{"ids", ids({solid})}, {"type", "luminance"}},
         "invalid parameters for `object.clippingPath`: unknown type `luminance` (alpha, edges)"},
        {{{"ids", ids({solid})}, {"threshold", 300}},
         "invalid parameters for `object.clippingPath`: `threshold` must be between 0 and 255"},
        {{{"ids", ids({solid, clear})}}, empty},  // the first one traced, but the command fails
        {{{"ids", ids({solid})}, {"type", "edges"}, {"threshold", 255}}, empty},
    };
    select({solid});  // available; the ids name the targets
    const engine::DocPtr before = st->doc;
    for (const auto& c : cases) EXPECT_EQ(error("object.clippingPath", c.params), c.message) << c.params.dump();
    EXPECT_EQ(st->doc, before);
    EXPECT_TRUE(st->history.undo.empty());

    // A type that is no name and a threshold below 0 are refused, naming them; no tolerance is
    // forgiven.
    select({text, solid});
    EXPECT_EQ(error("object.clippingPath", {{"type", 7}}),
              "invalid parameters for `object.clippingPath`: `type` must be one of alpha, edges");
    EXPECT_EQ(error("object.clippingPath", {{"threshold", -4}}),
              "invalid parameters for `object.clippingPath`: `threshold` must be between 0 and 255");
    EXPECT_EQ(error("object.clippingPath", {{"tolerance", -1}}), "(ok) {\"changed\":1}");
    EXPECT_EQ(item(solid).shape, doc::Shape::Path);
    EXPECT_EQ(item(text).shape, doc::Shape::Rectangle);
}

// A PNG whose header promises more than 100 million pixels (10,001 × 10,000 grey, small once
// deflated) is passed over as if it could not be decoded; a sound image beside it still traces.
TEST_F(ClippingPath, OversizedImagesAreNotDecoded) {
    constexpr std::uint32_t W = 10001, H = 10000;
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto chunk = [&](const char* type, const Bytes& data) {
        for (int k = 3; k >= 0; --k) png.push_back(std::uint8_t(data.size() >> (8 * k)));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const uLong crc = crc32(0, body.data(), uInt(body.size()));
        for (int k = 3; k >= 0; --k) png.push_back(std::uint8_t(crc >> (8 * k)));
    };
    chunk("IHDR", {0, 0, W >> 8, W & 0xFF, 0, 0, H >> 8, H & 0xFF, 8, 0, 0, 0, 0});
    Bytes idat(1 << 20);
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    Bytes row(W + 1, 0);  // filter 0, black opaque grey
    Bytes all;
    for (std::uint32_t y = 0; y <= H; ++y) {
        const bool last = y == H;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = idat.data();
            z.avail_out = uInt(idat.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            all.insert(all.end(), idat.data(), idat.data() + (idat.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IDAT", all);
    chunk("IEND", {});
    ASSERT_EQ(images::pixel_size(png), (images::PixelSize{W, H}));

    const doc::ItemId bomb = graphic(png, {100, 100});
    const doc::ItemId sound = graphic(png_of(8, 8, [](auto, auto) { return Rgba{0, 0, 0, 255}; }), {8, 8});
    EXPECT_EQ(error("object.clippingPath", {{"ids", ids({bomb})}}),
              "invalid parameters for `object.clippingPath`: select a frame with a placed graphic");
    EXPECT_EQ(error("object.clippingPath", {{"ids", ids({bomb, sound, bomb})}}), "(ok) {\"changed\":1}");
    EXPECT_EQ(item(bomb).shape, doc::Shape::Rectangle);
    EXPECT_EQ(item(sound).shape, doc::Shape::Path);
}

// Frames sharing one image each get its outline in their own graphic's placing; the result
// counts every traced target.
TEST_F(ClippingPath, SharedImagesTraceForEachFrame) {
    const doc::ItemId a = graphic(png_of(10, 10, [](auto, auto) { return Rgba{0, 0, 0, 255}; }), {10, 10});
    const doc::ItemId b = change([&](doc::Document& d) {
        doc::Item copy = *d.item(a);
        copy.id = doc::ItemId{++d.nextId};
        copy.content.graphic()->size = {30, 20};
        copy.content.graphic()->xf = geom::Affine::translate({5, 5});
        return *d.insert_item(doc::SpreadRef::doc(0), std::move(copy));
    });
    EXPECT_EQ(error("object.clippingPath", {{"ids", ids({a, b, a})}}), "(ok) {\"changed\":3}");
    EXPECT_EQ(*item(a).path.bounds(), (geom::Rect{0, 0, 10, 10}));
    EXPECT_EQ(*item(b).path.bounds(), (geom::Rect{5, 5, 35, 25}));
    // A transform too large for the outline's numbers is refused, not kept.
    change([&](doc::Document& d) {
        d.item_mut(b)->content.graphic()->xf = geom::Affine{1e308, 0, 0, 1e308, 0, 0};
        return 0;
    });
    const engine::DocPtr before = st->doc;
    EXPECT_EQ(error("object.clippingPath", {{"ids", ids({b})}}),
              "invalid parameters for `object.clippingPath`: result out of range");
    EXPECT_EQ(st->doc, before);
}

}  // namespace object_clip_test
