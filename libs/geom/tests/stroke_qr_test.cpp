#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <qrcodegen.hpp>

#include "geom/qr.h"
#include "geom/stroke.h"
#include "geom/stroke_style.h"
#include "json/utf8.h"

namespace stroke_qr_test {

using namespace brivane::geom;
using namespace brivane::geom::stroke_style;

namespace {

BezPath hline(double len) {
    BezPath p;
    p.move_to({0, 0});
    p.line_to({len, 0});
    return p;
}

BezPath closed_square(double s) {
    BezPath p;
    p.move_to({0, 0});
    p.line_to({s, 0});
    p.line_to({s, s});
    p.line_to({0, s});
    p.close_path();
    return p;
}

double filled_area(const BezPath& p) {
    // The stroker's polygons do not overlap (nonzero union), so the signed areas add up.
    return std::abs(p.area());
}

}  // namespace

TEST(StrokeStyle, Samples) {
    const auto s = samples(hline(10), 2.5);
    ASSERT_EQ(s.size(), 5u);
    for (std::size_t i = 0; i < s.size(); ++i) {
        EXPECT_NEAR(s[i].point.x, 2.5 * i, 1e-3);
        EXPECT_NEAR(s[i].tangent.x, 1.0, 1e-12);
    }
    EXPECT_EQ(samples(hline(1), 2.0).size(), 1u);  // shorter than the spacing: one sample
    EXPECT_TRUE(samples(hline(0), 2.0).empty());   // zero length: none
    EXPECT_TRUE(samples(hline(10), 0.0).empty());  // a spacing that never advances
    // The carry runs on across contours: 3 + 3 with spacing 2 gives samples at 0, 2, and 1 on
    // the second line (4 − 3), then 3.
    BezPath two = hline(3);
    two.move_to({0, 10});
    two.line_to({3, 10});
    const auto t = samples(two, 2.0);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_NEAR(t[2].point.x, 1.0, 1e-3);
    EXPECT_NEAR(t[2].point.y, 10.0, 1e-12);
    // Equal arc-length steps on a curve.
    BezPath arc;
    arc.move_to({0, 0});
    arc.curve_to({0, 50}, {100, 50}, {100, 0});
    const auto c = samples(arc, 5.0);
    for (std::size_t i = 1; i < c.size(); ++i) EXPECT_NEAR(c[i].point.distance(c[i - 1].point), 5.0, 0.05);
}

TEST(StrokeStyle, Wavy) {
    const BezPath out = wavy(hline(64), 4, 0.01);
    ASSERT_FALSE(out.is_empty());
    // λ = 16, spacing 1: the wave's points; the outline is a band about 4/3 wide around them.
    const auto s = samples(hline(64), 1.0);
    EXPECT_EQ(s.size(), 65u);
    // Fourth sample: 1.32 below the line (the normal (−ty, tx) points down the page).
    const double a4 = std::sin(4 * 0.0625 * 6.283185307179586) * 4 * 0.33;
    EXPECT_NEAR(a4, 1.32, 1e-12);
    EXPECT_TRUE(out.contains({4.0, 1.32}));
    EXPECT_TRUE(out.contains({0.0, 0.0}));
    EXPECT_FALSE(out.contains({4.0, -0.5}));
    const Rect b = out.bounding_box();
    EXPECT_NEAR(b.y1, 1.32 + 4.0 / 6, 0.02);
    EXPECT_NEAR(b.y0, -1.32 - 4.0 / 6, 0.02);
    // A weight of 0.25 still samples every 0.125.
    EXPECT_EQ(samples(hline(1), std::max(4 * 0.25, 2.0) * 0.0625).size(), 9u);
}

TEST(StrokeStyle, Hashed) {
    const BezPath out = hashed(hline(64), 4, 0.01);
    // Spacing 2.4: 27 hashes, 4 long, 0.72 wide, butt ends.
    EXPECT_NEAR(filled_area(out), 27 * 4 * 0.72, 0.05);
    EXPECT_TRUE(out.contains({0.0, 1.9}));
    EXPECT_FALSE(out.contains({0.0, 2.1}));
    EXPECT_TRUE(out.contains({2.4, -1.9}));
    EXPECT_FALSE(out.contains({1.2, 0.0}));
    // Hashes every 1 for a weight of 0.25.
    EXPECT_EQ(samples(hline(10), std::max(0.6 * 0.25, 1.0)).size(), 11u);
}

TEST(StrokeStyle, StripesAndOffset) {
    // Thick–thin on a line: two bands, the 0-width band skipped.
    const std::vector<Band> bands{{0.0, 0.5}, {0.5, 0.0}, {0.75, 0.25}};
    const BezPath out = stripes(hline(100), bands, 8, 0.01);
    EXPECT_NEAR(filled_area(out), 100 * 4 + 100 * 2, 0.5);
    // Band 1 covers offsets 0.5w … 0 (the −n side is up the page), band 3 covers −0.25w … −0.5w.
    EXPECT_TRUE(out.contains({50, -2}));
    EXPECT_FALSE(out.contains({50, 1}));
    EXPECT_TRUE(out.contains({50, 3}));
    // Offset by 0 returns the path unchanged, close elements included.
    const BezPath sq = closed_square(10);
    EXPECT_EQ(offset_path(sq, 0.0, 0.01), sq);
    // A closed square offset by a positive d: one open run on the −n side (outside for this
    // clockwise square), corners bridged by straight lines.
    const BezPath off = offset_path(sq, 2, 0.01);
    int moves = 0, closes = 0;
    for (const auto& e : off.elements()) {
        moves += e.kind == PathElKind::MoveTo;
        closes += e.kind == PathElKind::ClosePath;
    }
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(closes, 0);
    const Rect b = off.bounding_box();
    EXPECT_NEAR(b.x0, -2, 1e-9);
    EXPECT_NEAR(b.y0, -2, 1e-9);
    EXPECT_NEAR(b.x1, 12, 1e-9);
    EXPECT_NEAR(b.y1, 12, 1e-9);
}

TEST(Stroke, OffsetCubicWithinTolerance) {
    const CubicBez c{{0, 0}, {30, 60}, {70, -40}, {100, 20}};
    for (double d : {-5.0, 3.0, 10.0}) {
        const auto pieces = offset_cubic(c, d, 0.01);
        ASSERT_FALSE(pieces.empty());
        for (std::size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i].p0, pieces[i - 1].p3);
        // Every true offset point lies within the tolerance (plus a little) of the pieces.
        for (int k = 0; k <= 100; ++k) {
            const double t = k / 100.0;
            const Vec2 tan = c.deriv(t).normalize();
            const Point want = c.eval(t) + d * Vec2{tan.y, -tan.x};
            double best = 1e9;
            for (const auto& p : pieces) best = std::min(best, std::sqrt(p.nearest(want).distance_sq));
            EXPECT_LT(best, 0.05) << d << " " << t;
        }
    }
}

TEST(Stroke, Outline) {
    // A 100-long line stroked 10 wide with butt caps: a 100 × 10 rectangle.
    const BezPath butt = stroke(hline(100), {10, Join::miter, Cap::butt, Cap::butt, 4}, 0.01);
    EXPECT_NEAR(filled_area(butt), 1000, 0.5);
    const BezPath round = stroke(hline(100), {10, Join::round, Cap::round, Cap::round, 4}, 0.01);
    EXPECT_NEAR(filled_area(round), 1000 + 3.14159265 * 25, 1.0);
    // A closed square is stroked on both sides: outer 12 × 12 minus inner 8 × 8 (miter joins).
    const BezPath ring = stroke(closed_square(10), {2, Join::miter, Cap::butt, Cap::butt, 4}, 0.01);
    EXPECT_NEAR(filled_area(ring), 144 - 64, 0.5);
    EXPECT_FALSE(ring.contains({5, 5}));
    EXPECT_TRUE(ring.contains({0, 5}));
    // Nothing to stroke.
    EXPECT_TRUE(stroke(BezPath{}, {}, 0.1).is_empty());
    EXPECT_TRUE(stroke(hline(10), {0, Join::miter, Cap::butt, Cap::butt, 4}, 0.1).is_empty());
    BezPath bad = hline(10);
    bad.line_to({NAN, 3});
    EXPECT_TRUE(stroke(bad, {1, Join::miter, Cap::butt, Cap::butt, 4}, 0.1).is_empty());
}

TEST(Qr, Path) {
    const auto p = qr::qr_path("https://example.com", {0, 0, 100, 60});
    ASSERT_TRUE(p);
    // 60 wide, centred horizontally: the quiet zone lies inside the square from x = 20 to 80.
    const auto b = p->bounds();
    ASSERT_TRUE(b);
    // Version 2 (25 modules) at level M for this text: u = 60 / 29.
    const double u = 60.0 / 29.0;
    EXPECT_NEAR(b->x0, 20 + 2 * u, 1e-9);
    EXPECT_NEAR(b->y0, 2 * u, 1e-9);
    EXPECT_NEAR(b->x1, 80 - 2 * u, 1e-9);
    EXPECT_NEAR(b->y1, 60 - 2 * u, 1e-9);
    // The top row begins with the finder's top edge: one rectangle seven modules wide.
    const auto& first = p->subpaths[0];
    EXPECT_TRUE(first.closed);
    ASSERT_EQ(first.anchors.size(), 4u);
    EXPECT_NEAR(first.anchors[1].point.x - first.anchors[0].point.x, 7 * u, 1e-9);
    EXPECT_NEAR(first.anchors[2].point.y - first.anchors[1].point.y, u, 1e-9);
    // Deterministic.
    EXPECT_EQ(qr::qr_path("https://example.com", {0, 0, 100, 60}), p);
    // Too long for version 40 at level M.
    EXPECT_FALSE(qr::qr_path(std::string(3000, 'x'), {0, 0, 100, 100}));
    EXPECT_TRUE(qr::qr_path(std::string(2000, 'x'), {0, 0, 100, 100}));
    // A text holding a NUL byte is encoded whole.
    EXPECT_NE(qr::qr_path(std::string("a\0b", 3), {0, 0, 10, 10}), qr::qr_path("a", {0, 0, 10, 10}));
    // The grid side the path is drawn on, and nothing where the path fails.
    EXPECT_EQ(qr::module_count("https://example.com"), 25);
    EXPECT_EQ(qr::module_count(std::string(3000, 'x')), std::nullopt);
    EXPECT_EQ(qr::module_count(std::string(2000, 'x')), 169);  // version 38
}

// The symbols are the reference encoder's, module for module, in every mode, at sizes up to
// version 40 and past it, with NUL bytes, and for the codes a data merge draws.
TEST(Qr, SameModulesAsTheReferenceEncoder) {
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const auto reference = [](const std::string& text) -> std::optional<QrCode> {
        try {
            const std::vector<std::uint8_t> bytes(text.begin(), text.end());
            auto segs = text.find('\0') == std::string::npos ? QrSegment::makeSegments(text.c_str())
                                                               : std::vector{QrSegment::makeBytes(bytes)};
            // UTF-8 beyond ASCII carries the ECI designator for UTF-8 first.
            if (std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
                brivane::json::utf8::valid(text))
                segs.insert(segs.begin(), QrSegment::makeEci(26));
            return QrCode::encodeSegments(segs, QrCode::Ecc::MEDIUM, 1, 40, -1, true);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // Empty, one text of each mode, and texts at the edge of version 40.
    std::vector<std::string> texts{"",
                                   "0",
                                   "CODE-1",
                                   "https://example.com",
                                   std::string("a\0b", 3),
                                   "café é",
                                   "日本語のテキスト",
                                   std::string("caf\xe9", 4),  // not UTF-8: bytes alone
                                   std::string(2331, 'x'),
                                   std::string(2332, 'x'),
                                   std::string(5596, '7'),
                                   std::string(5597, '7')};
    for (int i = 0; i < 40; ++i) texts.push_back("CODE-" + std::to_string(i));
    std::mt19937 random(96);
    const std::string alphanumeric = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    for (int i = 0; i < 400; ++i) {
        // Short texts mostly, every eighth up to version 40 and beyond.
        const std::size_t length = i % 8 == 0 ? random() % 4400 : random() % 150;
        std::string text;
        for (std::size_t k = 0; k < length; ++k) {
            switch (i % 4) {
            case 0: text += static_cast<char>('0' + random() % 10); break;
            case 1: text += alphanumeric[random() % alphanumeric.size()]; break;
            case 2: text += static_cast<char>(random() % 256); break;
            default: text += "https://example.org/x?y=1"[random() % 25]; break;
            }
        }
        texts.push_back(std::move(text));
    }
    for (const std::string& text : texts) {
        const auto want = reference(text);
        const auto got = qr::modules(text);
        ASSERT_EQ(got.has_value(), want.has_value()) << text.size();
        if (!want) continue;
        ASSERT_EQ(got->size, want->getSize()) << text.size();
        for (int y = 0; y < got->size; ++y)
            for (int x = 0; x < got->size; ++x)
                ASSERT_EQ(got->at(x, y), want->getModule(x, y)) << text.size() << " bytes, module " << x << ", " << y;
    }
}

}  // namespace stroke_qr_test
