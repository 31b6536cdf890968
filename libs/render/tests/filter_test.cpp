// The rasteriser's layer filters: the blur against a direct Gaussian convolution, the shadow-only
// filter, and how filtered lists replay.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "render/raster.h"

namespace filter_test {

using namespace brivane::render::raster;
using brivane::geom::Affine;
using brivane::geom::BezPath;
using brivane::geom::Rect;

namespace {

using Buffer = std::vector<std::uint8_t>;

// A straightforward separable convolution with the sampled Gaussian, nothing beyond the edges.
std::vector<double> convolve(const std::vector<double>& in, std::size_t w, std::size_t h, double sigma) {
    const int r = int(std::ceil(sigma * 5));
    std::vector<double> k(std::size_t(2 * r + 1));
    double total = 0;
    for (int i = -r; i <= r; ++i) total += k[std::size_t(i + r)] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& v : k) v /= total;
    std::vector<double> tmp(in.size(), 0.0), out(in.size(), 0.0);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (int i = -r; i <= r; ++i) {
                const long xx = long(x) + i;
                if (xx >= 0 && xx < long(w)) tmp[y * w + x] += k[std::size_t(i + r)] * in[y * w + std::size_t(xx)];
            }
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (int i = -r; i <= r; ++i) {
                const long yy = long(y) + i;
                if (yy >= 0 && yy < long(h)) out[y * w + x] += k[std::size_t(i + r)] * tmp[std::size_t(yy) * w + x];
            }
    return out;
}

// A few shapes of premultiplied grey in one channel plane: a block, a thin line and a dot.
std::vector<double> scene(std::size_t w, std::size_t h) {
    std::vector<double> v(w * h, 0.0);
    for (std::size_t y = 10; y < 40; ++y)
        for (std::size_t x = 12; x < 30; ++x) v[y * w + x] = 255;
    for (std::size_t y = 5; y < 60; ++y) v[y * w + 45] = 200;
    v[50 * w + 20] = 255;
    for (std::size_t x = 0; x < 6; ++x) v[x] = 255;  // at the very edge
    return v;
}

}  // namespace

TEST(Filter, BlurMatchesAGaussianWithinTwoLevels) {
    constexpr std::size_t W = 64, H = 64;
    const std::vector<double> plane = scene(W, H);
    for (const double sigma : {0.4, 1.0, 2.5, 2.99, 3.0, 4.2, 5.0, 7.7, 11.3}) {
        for (const bool alpha_only : {false, true}) {
            Buffer px(W * H * 4, 0);
            for (std::size_t i = 0; i < plane.size(); ++i) {
                const auto v = std::uint8_t(plane[i]);
                // Premultiplied: colour at most alpha; alpha carries the plane.
                px[i * 4 + 0] = std::uint8_t(v / 2), px[i * 4 + 1] = v, px[i * 4 + 2] = 0, px[i * 4 + 3] = v;
            }
            gaussian_blur(px.data(), W, H, W * 4, sigma, alpha_only);
            const std::vector<double> want = convolve(plane, W, H, sigma);
            int worst = 0;
            for (std::size_t i = 0; i < plane.size(); ++i) {
                worst = std::max(worst, std::abs(int(px[i * 4 + 3]) - int(std::lround(want[i]))));
                if (alpha_only) {
                    EXPECT_EQ(px[i * 4 + 1], std::uint8_t(plane[i])) << "colour untouched";
                } else {
                    worst = std::max(worst, std::abs(int(px[i * 4 + 1]) - int(std::lround(want[i]))));
                }
            }
            EXPECT_LE(worst, 2) << "sigma " << sigma << (alpha_only ? " alpha only" : "");
        }
    }
}

TEST(Filter, BlurOfContentAwayFromTheEdges) {
    // Rows and columns with nothing in them, before, between and after the content: the blur
    // still matches the convolution there, and stays zero beyond its reach.
    constexpr std::size_t W = 97, H = 83;
    std::vector<double> plane(W * H, 0.0);
    for (std::size_t y = 30; y < 47; ++y)
        for (std::size_t x = 40; x < 53; ++x) plane[y * W + x] = 255;
    plane[70 * W + 80] = 255;
    for (const double sigma : {1.0, 3.0, 5.0}) {
        for (const bool alpha_only : {false, true}) {
            Buffer px(W * H * 4, 0);
            for (std::size_t i = 0; i < plane.size(); ++i) px[i * 4 + 1] = px[i * 4 + 3] = std::uint8_t(plane[i]);
            gaussian_blur(px.data(), W, H, W * 4, sigma, alpha_only);
            const std::vector<double> want = convolve(plane, W, H, sigma);
            int worst = 0;
            for (std::size_t i = 0; i < plane.size(); ++i) {
                worst = std::max(worst, std::abs(int(px[i * 4 + 3]) - int(std::lround(want[i]))));
                if (!alpha_only) worst = std::max(worst, std::abs(int(px[i * 4 + 1]) - int(std::lround(want[i]))));
            }
            EXPECT_LE(worst, 2) << "sigma " << sigma << (alpha_only ? " alpha only" : "");
            for (const std::size_t corner : {std::size_t(0), W - 1, (H - 1) * W})
                for (int c = 0; c < 4; ++c)
                    EXPECT_EQ(px[corner * 4 + std::size_t(c)], 0) << "sigma " << sigma << " pixel " << corner;
        }
    }
}

TEST(Filter, BlurOfNothingAndEdgeCases) {
    Buffer px(16 * 4, 0);
    px[3] = 255;
    const Buffer before = px;
    for (const double sigma : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        gaussian_blur(px.data(), 4, 4, 16, sigma);
        EXPECT_EQ(px, before) << sigma;
    }
    // A blur far wider than the layer costs linear time and spreads the content thin.
    for (const double huge : {1e9, 1e300}) {
        Buffer wide = before;
        gaussian_blur(wide.data(), 4, 4, 16, huge);
        for (std::size_t i = 3; i < wide.size(); i += 4) EXPECT_LE(wide[i], 1) << huge;
    }
}

TEST(Filter, LayersBlurInDevicePixels) {
    // A 20-point square under a scale of 2 blurred by 1.5 points: the same as a 40-pixel square
    // blurred by 3 pixels, outside the layer counting as transparent.
    auto square = [](Context& c, const Affine& xf, double sigma) {
        c.set_transform(xf);
        LayerGuard blur(c, nullptr, std::nullopt, std::nullopt, Filter::blur(sigma));
        c.set_paint(Rgba{1, 0, 0, 1});
        c.fill_rect({10, 10, 30, 30});
    };
    for (const std::uint16_t threads : {std::uint16_t(0), std::uint16_t(3)}) {
        Context a(80, 80, threads), b(80, 80, threads);
        square(a, Affine::scale(2), 1.5);
        square(b, Affine::identity(), 0);  // unblurred, blurred by hand below
        Resources res;
        Buffer got(80 * 80 * 4, 0), sharp(80 * 80 * 4, 0);
        a.read_back(res, got);
        Context c(80, 80, 0);
        c.set_transform(Affine::scale(2));
        c.set_paint(Rgba{1, 0, 0, 1});
        c.fill_rect({10, 10, 30, 30});
        c.read_back(res, sharp);
        gaussian_blur(sharp.data(), 80, 80, 320, 3.0);
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(sharp[i])));
        EXPECT_LE(worst, 1) << "threads " << threads;
        EXPECT_EQ(got[(40 * 80 + 40) * 4 + 3], 255);
        EXPECT_GT(got[(40 * 80 + 18) * 4 + 3], 0) << "blurred past the edge at x = 20";
    }
}

TEST(Filter, ShadowOnlyIsTheColourTimesTheBlurredAlpha) {
    // Half-transparent green content; a blue shadow at 0.5 moved by (10, 0) points at scale 2.
    Context ctx(100, 60, 0);
    ctx.set_transform(Affine::scale(2));
    {
        LayerGuard shadow(ctx, nullptr, std::nullopt, std::nullopt, Filter::shadow({10, 0}, 0, Rgba{0, 0, 1, 0.5f}));
        ctx.set_paint(Rgba{0, 1, 0, 0.5f});
        ctx.fill_rect({5, 5, 15, 15});
    }
    EXPECT_EQ(ctx.layer_depth(), 0u);
    Resources res;
    Buffer out(100 * 60 * 4, 0);
    ctx.read_back(res, out);
    auto px = [&](int x, int y) { return &out[std::size_t(y * 100 + x) * 4]; };
    EXPECT_EQ(px(15, 15)[3], 0) << "the content itself is not shown";
    const std::uint8_t* s = px(35, 15);  // 20 device pixels to the right
    EXPECT_NEAR(s[3], 64, 1);
    EXPECT_NEAR(s[0], 64, 1) << "blue, premultiplied";
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 0);
}

TEST(Filter, WideListsHaveNoSeams) {
    // Past cairo's side a filtered list replays in tiles with a margin: a blurred bar across a
    // tile seam matches the same bar drawn in a narrow context.
    auto bar = [](Context& c, double x) {
        c.set_transform(Affine::identity());
        LayerGuard blur(c, nullptr, std::nullopt, std::nullopt, Filter::blur(4));
        c.set_paint(Rgba{0, 0, 1, 1});
        c.fill_rect({x, 10, x + 200, 30});
    };
    constexpr std::uint16_t WIDE = 33000, NARROW = 600, H = 40;
    Context wide(WIDE, H, 0), narrow(NARROW, H, 0);
    bar(wide, 8100);
    bar(narrow, 200);
    Resources res;
    Buffer a(std::size_t(WIDE) * H * 4, 0), b(std::size_t(NARROW) * H * 4, 0);
    wide.read_back(res, a);
    narrow.read_back(res, b);
    int worst = 0;
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < NARROW * 4; ++x)
            worst = std::max(worst, std::abs(int(a[y * WIDE * 4 + 7900 * 4 + x]) - int(b[y * NARROW * 4 + x])));
    EXPECT_EQ(worst, 0);
    EXPECT_GT(a[(20 * std::size_t(WIDE) + 8192) * 4 + 3], 200) << "the seam itself is drawn";
}

}  // namespace filter_test
