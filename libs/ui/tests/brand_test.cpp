// Brand painters: the images decoded once and cached, their painted rectangles, the name's two
// parts and its width, the test-card emblem's bands and the backdrop mesh with its scanlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

#include "ui/brand.h"
#include "ui/kit/gl.h"
#include "ui/kit/text.h"
#include "ui/theme_fonts.h"

namespace brand_test {

namespace kit = brivane::ui::kit;
namespace brand = brivane::ui::brand;
namespace qd = brivane::ui::theme::qd;
using Rec = kit::RecordingPainter;

struct Env {
    kit::FakeTextureStore store;  // outlives everything holding its textures
    kit::IdMemory memory;
    kit::TextContext text;
    Rec painter;
    brand::Ui ui{painter, memory, store, text};
    Env() {
        brivane::ui::theme::install_fonts(text, "");
        text.begin_frame(1);
    }
};

template <class T>
std::vector<T> calls_of(const Rec& p) {
    std::vector<T> out;
    for (const auto& c : p.calls)
        if (auto* t = std::get_if<T>(&c)) out.push_back(*t);
    return out;
}

TEST(BrandImages, DecodedOnceAndCached) {
    Env e;
    auto first = brand::texture(e.ui, brand::LOGO, brand::logo_png());
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)->width(), 256);
    EXPECT_EQ((*first)->height(), 256);
    auto again = brand::texture(e.ui, brand::LOGO, brand::logo_png());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->get(), first->get());
    EXPECT_EQ(e.store.count(), 1u);
    const auto* stored = e.store.find((*first)->id());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->filter, kit::Filter::Linear);

    auto icon = brand::texture(e.ui, brand::FAVICONE, brand::favicone_png());
    ASSERT_TRUE(icon);
    EXPECT_EQ((*icon)->width(), 128);
    EXPECT_EQ((*icon)->height(), 130);
    EXPECT_EQ(e.store.count(), 2u);

    // Textures evicted from the memory (and held by no one else) are released, and made again
    // on the next call.
    first.reset();
    again.reset();
    icon.reset();
    EXPECT_EQ(e.memory.evict_all<brand::Texture>(), 2u);
    EXPECT_TRUE(brand::texture(e.ui, brand::LOGO, brand::logo_png()));
    e.store.collect();
    EXPECT_EQ(e.store.count(), 1u);
}

TEST(BrandImages, UndecodableBytesCacheNothing) {
    Env e;
    const std::uint8_t junk[] = {0x89, 'P', 'N', 'G', 0, 1, 2, 3};
    EXPECT_FALSE(brand::texture(e.ui, "broken", junk));
    EXPECT_EQ(e.memory.size(), 0u);
    EXPECT_EQ(e.store.count(), 0u);
    // Tried again on the next call: good bytes under the same name now decode.
    EXPECT_TRUE(brand::texture(e.ui, "broken", brand::favicone_png()));
}

TEST(BrandImages, PaintedRectangles) {
    Env e;
    const auto logo = brand::paint_logo(e.ui, 10, 50, 32);
    ASSERT_TRUE(logo);
    EXPECT_EQ(*logo, (kit::Rect{10, 34, 42, 66}));
    const kit::Rgba tint{10, 20, 30, 255};
    const auto icon = brand::paint_favicone(e.ui, tint, 0, 13, 26);
    ASSERT_TRUE(icon);
    EXPECT_NEAR(icon->width(), 25.6f, 1e-4f);
    EXPECT_EQ(icon->y0, 0);
    EXPECT_EQ(icon->y1, 26);
    const auto images = calls_of<Rec::Image>(e.painter);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].uv[0], (kit::Vec2{0, 0}));
    EXPECT_EQ(images[0].uv[2], (kit::Vec2{1, 1}));
    EXPECT_EQ(images[0].tint, (kit::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(images[1].tint, tint);
}

TEST(BrandName, WidthMatchesThePaintedName) {
    Env e;
    for (float size : {11.0f, 15.0f, 24.0f}) {
        const kit::Rect r = brand::paint_name(e.ui, {255, 0, 186, 255}, {255, 255, 255, 255}, 5, 40, size);
        EXPECT_FLOAT_EQ(r.width(), brand::name_width(e.ui, size)) << size;
        EXPECT_FLOAT_EQ((r.y0 + r.y1) / 2, 40) << size;
        EXPECT_GT(r.width(), 0.3f * size) << size;
    }
}

TEST(BrandEmblem, SevenBandsOnWholePoints) {
    {
        Rec p;
        qd::paint_mire(p, {0, 0, 70, 20});
        const auto bands = calls_of<Rec::RectFill>(p);
        ASSERT_EQ(bands.size(), 7u);
        for (std::size_t k = 0; k < 7; ++k) {
            EXPECT_EQ(bands[k].r, (kit::Rect{10.0f * k, 0, 10.0f * (k + 1), 20}));
            EXPECT_EQ(bands[k].colour, qd::MIRE_COLOURS[k]);
            EXPECT_EQ(bands[k].rounding, 0);
        }
    }
    {
        // 10 points: boundaries at the nearest whole point, halves away from zero.
        Rec p;
        qd::paint_mire(p, {100, 5, 110, 9});
        const auto bands = calls_of<Rec::RectFill>(p);
        ASSERT_EQ(bands.size(), 7u);
        const float xs[] = {100, 101, 103, 104, 106, 107, 109, 110};
        for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(bands[k].r, (kit::Rect{xs[k], 5, xs[k + 1], 9})) << k;
    }
}

TEST(BrandBackdrop, MeshAndScanlines) {
    Rec p;
    const kit::Rect r{20, 30, 260, 40};  // 240 wide, 10 high
    qd::paint_screen(p, r);
    const auto meshes = calls_of<Rec::Mesh>(p);
    ASSERT_EQ(meshes.size(), 1u);
    const auto& m = meshes[0];
    ASSERT_EQ(m.vertices.size(), 50u);
    ASSERT_EQ(m.indices.size(), 48u * 3);
    for (std::uint32_t i : m.indices) EXPECT_LT(i, 50u);
    for (const auto& v : m.vertices) {
        EXPECT_TRUE(v.at.x >= r.x0 && v.at.x <= r.x1 && (v.at.y == r.y0 || v.at.y == r.y1));
        EXPECT_LE(v.colour.a, 60);
    }
    // The glow's centre lies at a fifth of the width (x = 68): column 5 (x = 70) is the
    // strongest, its bottom a third as strong.
    EXPECT_EQ(m.vertices[10].at, (kit::Vec2{70, 30}));
    EXPECT_EQ(m.vertices[11].at, (kit::Vec2{70, 40}));
    EXPECT_EQ(m.vertices[10].colour, (kit::Rgba{58, 0, 42, 58}));
    EXPECT_EQ(m.vertices[11].colour, (kit::Rgba{19, 0, 14, 19}));
    for (std::size_t i = 0; i < 50; i += 2) EXPECT_LE(m.vertices[i].colour.a, 58) << i;
    // The first triangles of the first column pair.
    EXPECT_EQ((std::vector<std::uint32_t>(m.indices.begin(), m.indices.begin() + 6)),
              (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2}));
    // The far right is beyond the falloff: fully transparent.
    EXPECT_EQ(m.vertices[48].colour, (kit::Rgba{0, 0, 0, 0}));

    const auto lines = calls_of<Rec::Segments>(p);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].pieces.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(lines[0].pieces[k], (kit::Segment{{20, 30 + 4.0f * k}, {260, 30 + 4.0f * k}}));
    EXPECT_EQ(lines[0].width, 1);
    EXPECT_EQ(lines[0].colour, (kit::Rgba{6, 6, 6, 6}));
}

}  // namespace brand_test
