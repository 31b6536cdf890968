/*
 * Checks the recording rasteriser by drawing small scenes and comparing read-back pixels. A scene
 * is a function that issues calls on a context; the shared helper runs it, flushes, and copies the
 * result out, so the same scene can be replayed with other sizes or worker counts and compared
 * byte for byte. Zero workers serves as the reference for the threaded runs. Other tests feed in
 * bad or huge input and check that neighbouring operations still draw, and a few drive the context
 * directly to check its layer and buffer rules.
 */
#include "render/raster.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace raster_test {

using namespace brivane::render::raster;
using brivane::geom::Affine;
using brivane::geom::BezPath;
using brivane::geom::Point;
using brivane::geom::Rect;

namespace {

using Buffer = std::vector<std::uint8_t>;
using Scene = std::function<void(Context&)>;

// Runs a scene on a fresh context, so no paint, transform or clip carries over between two calls.
Buffer draw(std::uint16_t w, std::uint16_t h, std::uint16_t threads, const Scene& scene) {
    Context ctx(w, h, threads);
    scene(ctx);
    ctx.flush();
    Resources res;
    // Widening before multiplying matters: two 16-bit sizes promote to int, and their product can
    // exceed its range.
    Buffer out(std::size_t(w) * h * 4, 0);
    ctx.read_back(res, out);
    return out;
}

// Premultiplied R, G, B, A of a pixel of a read-back buffer (stored B, G, R, A).
Pixmap::Rgba at(const Buffer& b, std::uint32_t w, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &b[(std::size_t(y) * w + x) * 4];
    return {p[2], p[1], p[0], p[3]};
}

// Compares as many bytes as the first buffer holds, so the second must be at least as long. The
// result is the worst single channel, not a sum, which lets a test set a tolerance per channel.
int max_difference(const Buffer& a, const Buffer& b) {
    int d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    return d;
}

BezPath circle(Point c, double r) {
    // The usual handle length for a quarter circle drawn as one cubic, 4/3 * (sqrt(2) - 1), as a
    // fraction of the radius.
    constexpr double K = 0.5522847498;
    BezPath p;
    p.move_to({c.x + r, c.y});
    p.curve_to({c.x + r, c.y + K * r}, {c.x + K * r, c.y + r}, {c.x, c.y + r});
    p.curve_to({c.x - K * r, c.y + r}, {c.x - r, c.y + K * r}, {c.x - r, c.y});
    p.curve_to({c.x - r, c.y - K * r}, {c.x - K * r, c.y - r}, {c.x, c.y - r});
    p.curve_to({c.x + K * r, c.y - r}, {c.x + r, c.y - K * r}, {c.x + r, c.y});
    p.close_path();
    return p;
}

BezPath line(Point a, Point b) {
    BezPath p;
    p.move_to(a);
    p.line_to(b);
    return p;
}

std::shared_ptr<const Pixmap> checker() {
    Buffer rgba;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool on = (x + y) % 2 == 0;
            // Values are premultiplied, so no colour may exceed its alpha: the odd squares are
            // full blue at alpha 100, stored as 100.
            rgba.insert(rgba.end(), {std::uint8_t(on ? 200 : 0), 0, std::uint8_t(on ? 0 : 100), std::uint8_t(on ? 255 : 100)});
        }
    }
    // The result is dereferenced unchecked, which holds because the loops produce exactly 8 * 8 *
    // 4 = 256 bytes.
    return std::make_shared<const Pixmap>(*Pixmap::from_rgba(8, 8, rgba));
}

}  // namespace

TEST(Raster, PixmapKeepsCairoOrderBehindAccessors) {
    auto p = Pixmap::from_rgba(2, 1, {10, 20, 30, 255, 1, 2, 3, 4});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->data()[0], 30) << "blue first in memory";
    EXPECT_EQ(p->pixel(0, 0), (Pixmap::Rgba{10, 20, 30, 255}));
    EXPECT_EQ(p->r(1, 0), 1);
    EXPECT_EQ(p->a(1, 0), 4);
    EXPECT_TRUE(p->has_transparency());
    EXPECT_EQ(p->to_rgba(), (Buffer{10, 20, 30, 255, 1, 2, 3, 4}));
    auto opaque = Pixmap::from_rgba(1, 1, {1, 2, 3, 255});
    EXPECT_FALSE(opaque->has_transparency());
    // The serial stands for pixel content: separately built pixmaps get different ones, even when
    // both are blank as in the 3 by 3 pair below, while a copy keeps its source's.
    EXPECT_NE(opaque->serial(), p->serial());
    const Pixmap copy = *opaque;
    EXPECT_EQ(copy.serial(), opaque->serial()) << "a copy holds the same pixels";
    EXPECT_NE(Pixmap(3, 3).serial(), Pixmap(3, 3).serial());
    // Three refusals, each giving an empty result: a zero side, a side of 70,000, and 12 bytes
    // where 2 by 2 pixels need 16.
    EXPECT_FALSE(Pixmap::from_rgba(0, 1, {}));
    EXPECT_FALSE(Pixmap::from_rgba(70000, 1, Buffer(70000 * 4)));
    EXPECT_FALSE(Pixmap::from_rgba(2, 2, Buffer(12)));
}

// pixman samples a scaled image through one of several bilinear paths depending on the extent
// of the surface drawn into, whose weights may differ by 1/128: a sharp edge scaled 12 times
// then moves a channel by up to 3 between a band and the whole image.
constexpr int kImageTolerance = 3;

TEST(Raster, WorkersReplayLikeTheCallingThread) {
    // 203 is 7 * 29, so it doesn't divide by 2, 3 or 8, and bands must differ in height. Errors at
    // a band's edge then can't hide behind an even split.
    const std::uint16_t W = 160, H = 203;  // bands of uneven height
    struct Case {
        std::string what;
        Scene scene;
        // Largest channel difference allowed against the run without workers. Flat fills and
        // strokes must match exactly, gradients and layers may round by one, and scaled images get
        // the wider allowance explained above.
        int tolerance;
    };
    const Case cases[] = {
        {"flat fills and even-odd",
         [](Context& c) {
             c.set_paint(Rgba{1, 0, 0, 1});
             c.fill_path(circle({80, 100}, 70));
             c.set_fill_rule(FillRule::EvenOdd);
             BezPath two = circle({80, 100}, 40);
             // Both circles run the same way round, so the non-zero rule would fill the inner one
             // too. Even-odd leaves it open, and the scene shows whether workers replay the fill
             // rule.
             two.extend(circle({80, 100}, 20));
             c.set_paint(Rgba{0, 0.5f, 1, 0.5f});
             c.fill_path(two);
         },
         0},
        {"strokes with dashes and transforms",
         [](Context& c) {
             c.set_transform(Affine::rotate(0.3) * Affine::scale(1.5));
             c.set_paint(Rgba{0, 0, 0, 1});
             StrokeStyle s;
             s.width = 3;
             s.dashes = {7, 3};
             s.start_cap = s.end_cap = Cap::Round;
             c.stroke_path(circle({60, 60}, 45), s);
             c.stroke_path(line({0, 0}, {100, 120}), StrokeStyle{});
         },
         0},
        {"gradients",
         [](Context& c) {
             c.set_paint(LinearGradient{{0, 0}, {160, 203}, {{0, {1, 0, 0, 1}}, {1, {0, 0, 1, 0.5f}}}});
             c.fill_rect({0, 0, 160, 100});
             c.set_paint(RadialGradient{{80, 150}, 0, {80, 150}, 60, {{0, {1, 1, 0, 1}}, {1, {0, 1, 0, 1}}}});
             // The paint transform affects the paint only, not the rectangle filled next, and it
             // stays set until changed or reset.
             c.set_paint_transform(Affine::scale_non_uniform(1, 0.5));
             c.fill_rect({0, 100, 160, 203});
         },
         1},
        {"images alone",
         [](Context& c) {
             c.set_paint(ImagePaint{checker(), ImageQuality::Bilinear});
             c.set_paint_transform(Affine::scale(12));
             c.fill_path(circle({80, 100}, 90));
         },
         kImageTolerance},
        {"layers alone",
         [](Context& c) {
             c.set_paint(Rgba{1, 0, 0, 0.5});
             c.fill_path(circle({80, 100}, 90));
             BezPath clip = circle({80, 100}, 50);
             LayerGuard layer(c, &clip, BlendMode{Mix::Multiply, Compose::SourceOver}, 0.7f);
             c.set_paint(Rgba{0, 1, 1, 1});
             c.fill_rect({0, 0, 160, 203});
             // Guards pop in reverse order of declaration, so this layer closes first. It cuts a
             // hole of radius 15 in the cyan layer around it, and only then is that layer
             // multiplied onto the red disc at 0.7.
             LayerGuard knock(c, nullptr, BlendMode{Mix::Normal, Compose::DestinationOut}, std::nullopt);
             c.fill_path(circle({80, 100}, 15));
         },
         1},
        {"images and layers",
         [](Context& c) {
             c.set_paint(ImagePaint{checker(), ImageQuality::Bilinear});
             c.set_paint_transform(Affine::scale(12));
             c.fill_path(circle({80, 100}, 90));
             // Drops the scale of 12 before the plain colours are used, so that it belongs to the
             // image alone.
             c.reset_paint_transform();
             BezPath clip = circle({80, 100}, 50);
             LayerGuard layer(c, &clip, BlendMode{Mix::Multiply, Compose::SourceOver}, 0.7f);
             c.set_paint(Rgba{0, 1, 1, 1});
             c.fill_rect({0, 0, 160, 203});
             LayerGuard knock(c, nullptr, BlendMode{Mix::Normal, Compose::DestinationOut}, std::nullopt);
             c.fill_path(circle({80, 100}, 15));
         },
         kImageTolerance},
    };
    for (const Case& c : cases) {
        // The reference is drawn once for each scene and reused for the four worker counts.
        const Buffer single = draw(W, H, 0, c.scene);
        for (std::uint16_t threads : {1, 2, 3, 8}) {
            EXPECT_LE(max_difference(single, draw(W, H, threads, c.scene)), c.tolerance)
                << c.what << " on " << threads << " workers";
        }
    }
}

TEST(Raster, WideContextsAreRightAcrossTheTileSeam) {
    // The same drawing across x = 32,767 in a 40,000-pixel context and shifted into a small one.
    auto scene = [](double dx) {
        // The shift is captured by value because the returned scene outlives this call's
        // parameter.
        return [dx](Context& c) {
            c.set_transform(Affine::translate({dx, 0}));
            c.set_paint(Rgba{0.2f, 0.4f, 0.8f, 1});
            c.fill_path(circle({32767.5, 150}, 120));
            StrokeStyle s;
            s.width = 5;
            c.set_paint(Rgba{1, 0, 0, 1});
            // The line crosses the seam as well, from 32,600 to 32,900. At row 150 its centre is
            // at x = 32,750 and it reaches less than 4 pixels to the side, so pixel 32,767 checked
            // below shows only the disc.
            c.stroke_path(line({32600, 10}, {32900, 290}), s);
        };
    };
    const Buffer wide = draw(40000, 300, 2, scene(0));
    const Buffer narrow = draw(1000, 300, 0, scene(-32300));
    int worst = 0;
    for (std::uint32_t y = 0; y < 300; ++y) {
        for (std::uint32_t x = 0; x < 1000; ++x) {
            // Column x of the narrow image is column x + 32,300 of the wide one, so the seam falls
            // at narrow column 467.
            const auto a = at(wide, 40000, x + 32300, y), b = at(narrow, 1000, x, y);
            worst = std::max({worst, std::abs(a.r - b.r), std::abs(a.b - b.b), std::abs(a.a - b.a)});
        }
    }
    EXPECT_EQ(worst, 0);
    EXPECT_EQ(at(wide, 40000, 32767, 150), (Pixmap::Rgba{51, 102, 204, 255}));
}

TEST(Raster, UnbalancedLayersAreAProgrammingError) {
    Context ctx(10, 10, 0);
    // Leaves one layer open on purpose, so the guard class can't be used here.
    ctx.push_layer(nullptr, std::nullopt, 0.5f);
    Resources res;
    Buffer out(400);
    try {
        ctx.read_back(res, out);
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "some layers haven't been popped yet");
    }
    // The refused read-back leaves the context usable: once the layer is closed the same call
    // succeeds. With nothing left open, a further pop is an error.
    ctx.pop_layer();
    EXPECT_NO_THROW(ctx.read_back(res, out));
    EXPECT_THROW(ctx.pop_layer(), std::logic_error);
    {
        LayerGuard a(ctx, nullptr, std::nullopt, std::nullopt);
        LayerGuard b(ctx, nullptr, std::nullopt, std::nullopt);
        EXPECT_EQ(ctx.layer_depth(), 2u);
    }
    EXPECT_EQ(ctx.layer_depth(), 0u);
    // Ten by ten pixels need 400 bytes, and a shorter buffer is refused rather than partly filled.
    Buffer small(12);
    EXPECT_THROW(ctx.read_back(res, small), std::invalid_argument);
}

TEST(Raster, BadOperationsAreSkippedAlone) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string what;
        // Most of these would paint from the top left corner, which the good drawing leaves empty,
        // so a bad operation that drew anyway would show up there.
        Scene bad;
    };
    const Case cases[] = {
        {"singular transform", [](Context& c) { c.set_transform(Affine::scale(0)); c.fill_rect({0, 0, 20, 20}); }},
        {"non-finite transform",
         [&](Context& c) { c.set_transform(Affine(1, 0, 0, 1, nan, 0)); c.fill_rect({0, 0, 20, 20}); }},
        {"non-finite coordinate", [&](Context& c) { c.fill_path(line({0, 0}, {inf, 5})); }},
        {"NaN stroke width",
         [&](Context& c) {
             StrokeStyle s;
             s.width = nan;
             c.stroke_path(line({0, 5}, {20, 5}), s);
         }},
        {"an image wider than cairo draws",
         [](Context& c) {
             // Building a pixmap 40,000 wide succeeds; only drawing with it is skipped, as cairo's
             // image surfaces end at 32,767 pixels a side.
             c.set_paint(ImagePaint{std::make_shared<const Pixmap>(40000, 2), ImageQuality::Nearest});
             c.fill_rect({0, 0, 20, 20});
         }},
        {"singular paint transform",
         [](Context& c) {
             c.set_paint(LinearGradient{{0, 0}, {10, 0}, {{0, {1, 0, 0, 1}}}});
             c.set_paint_transform(Affine::scale(0));
             c.fill_rect({0, 0, 20, 20});
             // The good drawing sets its own transform and paint but not the paint transform, so
             // this case has to clear what it set.
             c.reset_paint_transform();
         }},
    };
    // What follows a bad operation still draws.
    auto good = [](Context& c) {
        c.set_transform(Affine::identity());
        c.set_paint(Rgba{0, 1, 0, 1});
        c.fill_rect({10, 10, 20, 20});
    };
    const Buffer want = draw(20, 20, 0, good);
    for (const Case& c : cases) {
        // Both parts record into one context, so the comparison also shows that no error state
        // survives the bad part.
        EXPECT_EQ(draw(20, 20, 0, [&](Context& ctx) { c.bad(ctx), good(ctx); }), want) << c.what;
    }
}

TEST(Raster, BadDashPatternsStrokeContinuous) {
    auto stroke = [](std::vector<double> dashes) {
        return draw(40, 10, 0, [&](Context& c) {
            StrokeStyle s;
            s.width = 4;
            s.dashes = dashes;
            c.stroke_path(line({0, 5}, {40, 5}), s);
        });
    };
    const Buffer continuous = stroke({});
    // A negative length, a sum of zero, a NaN and an infinity each make the whole pattern void,
    // even when the other length is valid.
    for (auto dashes : std::vector<std::vector<double>>{{-1, 3}, {0, 0}, {std::nan(""), 2}, {3, INFINITY}}) {
        EXPECT_EQ(stroke(dashes), continuous) << dashes[0] << ", " << dashes[1];
    }
    // The control: without it, a stroker that ignored dashes altogether would pass the loop above.
    EXPECT_NE(stroke({3, 3}), continuous);
}

TEST(Raster, CoordinatesBeyondFixedPointMeetAGuard) {
    // Huge shapes covering the image draw as if they were cut to it.
    const Buffer huge = draw(50, 50, 0, [](Context& c) {
        c.set_paint(Rgba{1, 0, 0, 1});
        // Cairo keeps path coordinates in 24.8 fixed point, which ends near 8.4 million, so 1e9
        // can't be handed over as it is.
        c.fill_rect({-1e9, -1e9, 25, 1e9});
        StrokeStyle s;
        s.width = 10;
        s.dashes = {5, 5};
        c.set_paint(Rgba{0, 0, 1, 1});
        c.stroke_path(line({-3e8 - 0.0, 40}, {3e8, 40}), s);
        BezPath clip;
        clip.move_to({-1e10, 0});
        clip.line_to({1e10, 0});
        clip.line_to({1e10, 10});
        clip.line_to({-1e10, 10});
        clip.close_path();
        // Only rows 0 to 10 lie inside this clip, so the full-size green fill must leave row 25
        // and row 30 untouched.
        LayerGuard layer(c, &clip, std::nullopt, std::nullopt);
        c.set_paint(Rgba{0, 1, 0, 1});
        c.fill_rect({0, 0, 50, 50});
    });
    EXPECT_EQ(at(huge, 50, 5, 25), (Pixmap::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(huge, 50, 30, 25).a, 0);
    EXPECT_EQ(at(huge, 50, 30, 5), (Pixmap::Rgba{0, 255, 0, 255})) << "huge clip";
    EXPECT_EQ(at(huge, 50, 30, 30).a, 0) << "outside the clip";
    int blue = 0;
    // Dashes of 5 on and 5 off make about 25 of the 50 columns blue. The bounds of 15 and 35 leave
    // room for any dash phase and for edge pixels that are only partly blue.
    for (std::uint32_t x = 0; x < 50; ++x) blue += at(huge, 50, x, 40).b == 255;
    EXPECT_GT(blue, 15) << "the dashed line shows";
    EXPECT_LT(blue, 35) << "with its gaps";
}

TEST(Raster, CapsPerEnd) {
    const Buffer b = draw(60, 20, 0, [](Context& c) {
        StrokeStyle s;
        // Half the width is 5, so the square cap carries the line from 40 to 45: column 43 is
        // covered and 46 is not. The butt start stays at 20.
        s.width = 10;
        s.start_cap = Cap::Butt;
        s.end_cap = Cap::Square;
        c.stroke_path(line({20, 10}, {40, 10}), s);
    });
    EXPECT_EQ(at(b, 60, 17, 10).a, 0) << "butt start";
    EXPECT_EQ(at(b, 60, 43, 10).a, 255) << "square end reaches half the width on";
    EXPECT_EQ(at(b, 60, 46, 10).a, 0);
}

TEST(Raster, ThousandsOfWorkersReportTheirCount) {
    // Far more workers than the 64 rows could use; the count is reported as asked, and the last
    // pixel must still be drawn.
    Context ctx(64, 64, 5000);
    EXPECT_EQ(ctx.threads(), 5000);
    ctx.set_paint(Rgba{1, 1, 1, 1});
    ctx.fill_rect({0, 0, 64, 64});
    Resources res;
    Buffer out(64 * 64 * 4, 0);
    // No flush comes first here, unlike in the helper, so the read-back itself has to wait for the
    // recorded work.
    ctx.read_back(res, out);
    EXPECT_EQ(at(out, 64, 63, 63), (Pixmap::Rgba{255, 255, 255, 255}));
    ctx.reset();
    Buffer again(64 * 64 * 4, 0);
    ctx.read_back(res, again);
    EXPECT_EQ(again, Buffer(64 * 64 * 4, 0)) << "reset drops the recording";
}

}  // namespace raster_test
