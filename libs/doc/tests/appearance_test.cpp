#include "doc/appearance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace brivane::doc;
using Kind = StrokeType::Kind;

TEST(Appearance, FillAndStrokeDefaults) {
    Fill f = Fill::default_();
    EXPECT_EQ(f, Fill::none());
    EXPECT_EQ(f.swatch, "[None]");
    EXPECT_EQ(f.tint, 1.0f);
    EXPECT_FALSE(f.gradientAngle);
    EXPECT_FALSE(f.gradientVector);
    EXPECT_FALSE(f.overprint);
    EXPECT_FALSE(f.painted());

    Fill paper = Fill::of_swatch("[Paper]");
    EXPECT_EQ(paper.swatch, "[Paper]");
    EXPECT_EQ(paper.tint, 1.0f);
    EXPECT_FALSE(paper.gradientAngle || paper.gradientVector || paper.overprint);

    Stroke none = Stroke::none(), def = Stroke::default_();
    EXPECT_EQ(def.swatch, "[Black]");
    EXPECT_EQ(none.swatch, "[None]");
    EXPECT_NE(none, def);
    none.swatch = "[Black]";
    EXPECT_EQ(none, def);  // they differ in the swatch alone
    EXPECT_EQ(def.weight, 1.0);
    EXPECT_EQ(def.type.kind(), Kind::Solid);
    EXPECT_EQ(def.align, StrokeAlign::Center);
    EXPECT_EQ(def.cap, Cap::Butt);
    EXPECT_EQ(def.join, Join::Miter);
    EXPECT_EQ(def.miterLimit, 4.0);
    EXPECT_EQ(def.start, Arrowhead::None);
    EXPECT_EQ(def.end, Arrowhead::None);
    EXPECT_EQ(def.gapSwatch, "[None]");
    EXPECT_EQ(def.gapTint, 1.0f);
    EXPECT_FALSE(def.overprint || def.gapOverprint);

    EXPECT_TRUE(def.painted());
    EXPECT_FALSE(Stroke::none().painted());
    def.weight = -2;
    EXPECT_FALSE(def.painted());
    def.weight = 0;
    EXPECT_FALSE(def.painted());
}

TEST(Appearance, StrokeTypeBands) {
    struct Case {
        StrokeType type;
        std::optional<std::vector<StrokeBand>> bands;
    } cases[] = {
        {StrokeType::Solid{}, std::nullopt},
        {StrokeType::Dashed{{6, 3}}, std::nullopt},
        {StrokeType::Dotted{}, std::nullopt},
        {StrokeType::Wavy{}, std::nullopt},
        {StrokeType::Hashed{}, std::nullopt},
        {StrokeType::Style{"Fancy"}, std::nullopt},
        {StrokeType::ThickThin{}, std::vector<StrokeBand>{{0, 0.5}, {0.75, 0.25}}},
        {StrokeType::ThinThick{}, std::vector<StrokeBand>{{0, 0.25}, {0.5, 0.5}}},
        {StrokeType::ThinThin{}, std::vector<StrokeBand>{{0, 1.0 / 3.0}, {2.0 / 3.0, 1.0 / 3.0}}},
        {StrokeType::ThickThick{}, std::vector<StrokeBand>{{0, 0.4}, {0.6, 0.4}}},
        {StrokeType::ThinThickThin{}, std::vector<StrokeBand>{{0, 0.2}, {0.35, 0.3}, {0.8, 0.2}}},
        {StrokeType::ThickThinThick{}, std::vector<StrokeBand>{{0, 0.35}, {0.45, 0.1}, {0.65, 0.35}}},
        {StrokeType::Stripes{{{1.2, 0.5}, {0, -1}}}, std::vector<StrokeBand>{{1.2, 0.5}, {0, -1}}},
        {StrokeType::Stripes{}, std::vector<StrokeBand>{}},  // an empty list, not nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_string(c.type.kind()));
        EXPECT_EQ(c.type.bands(), c.bands);
    }
}

TEST(Appearance, StrokeKindNames) {
    const char* names[] = {"solid",     "dashed",        "dotted",         "thickThin", "thinThick",
                           "thinThin",  "thickThick",    "thinThickThin",  "thickThinThick",
                           "wavy",      "hashed",        "stripes",        "style"};
    for (int i = 0; i < 13; ++i) {
        auto kind = static_cast<Kind>(i);
        EXPECT_STREQ(to_string(kind), names[i]);
        EXPECT_EQ(stroke_kind_from_name(names[i]), kind);
        EXPECT_EQ(StrokeType::of_kind(kind).kind(), kind);
    }
    EXPECT_FALSE(stroke_kind_from_name("Solid"));
}

TEST(Appearance, ResolveNamedStyles) {
    std::vector<StrokeStyleDef> styles{
        {"Wave", StrokeType::Wavy{}},
        {"Loop", StrokeType::Style{"Wave"}},
        {"Dash", StrokeType::Dashed{{4, 2}}},
        {"Wave", StrokeType::Hashed{}},  // a repeated name: the first wins
    };
    struct Case {
        StrokeType in;
        StrokeType out;
    } cases[] = {
        {StrokeType::Dashed{{1, 2}}, StrokeType::Dashed{{1, 2}}},
        {StrokeType::Stripes{{{0, 0.5}}}, StrokeType::Stripes{{{0, 0.5}}}},
        {StrokeType::Style{"Wave"}, StrokeType::Wavy{}},
        {StrokeType::Style{"Dash"}, StrokeType::Dashed{{4, 2}}},
        {StrokeType::Style{"Loop"}, StrokeType::Solid{}},  // never followed to a second style
        {StrokeType::Style{"wave"}, StrokeType::Solid{}},  // names are case-sensitive
        {StrokeType::Style{"Gone"}, StrokeType::Solid{}},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_stroke_kind(styles, c.in), c.out);
}

TEST(Appearance, EffectDefaults) {
    Effects e = Effects::default_();
    EXPECT_FALSE(e.any_on());
    EXPECT_EQ(e.dropShadow.size, 5.0);
    EXPECT_EQ(e.innerShadow.size, 7.0);
    EXPECT_EQ(e.innerGlow.color, "[Paper]");
    EXPECT_TRUE(e.bevel.globalLight);
    EXPECT_FALSE(e.dropShadow.globalLight);
    EXPECT_EQ(e.satin.opacity, 0.5f);
    EXPECT_FALSE(e.gradientFeather.vector);
    EXPECT_EQ(e.gradientFeather.start, 1.0f);

    EXPECT_TRUE(is_default(e.satin));
    Satin s;
    s.opacity = 0.75f;
    EXPECT_FALSE(is_default(s));
    OuterGlow g;
    g.size = 10;
    EXPECT_FALSE(is_default(g));  // off, but changed
    InnerShadow sh;
    sh.color = "[black]";
    EXPECT_FALSE(is_default(sh));
    sh = {};
    sh.choke = -0.0;
    EXPECT_TRUE(is_default(sh));
    sh.size = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(is_default(sh));

    e.feather = 0.5;
    EXPECT_TRUE(e.any_on());
    e.feather = 0;
    e.directionalFeather.on = true;
    EXPECT_TRUE(e.any_on());
}

TEST(Appearance, ShadowOffsets) {
    struct Case {
        double angle;
        bool global;
        double global_light;
        double distance;
        double dx, dy;
    } cases[] = {
        {135, false, 0, 7, 7 * std::sqrt(0.5), 7 * std::sqrt(0.5)},
        {90, false, 0, 7, 0, 7},
        {0, false, 0, 7, -7, 0},
        {10, true, 120, 7, 3.5, 7 * std::sqrt(3.0) / 2},
    };
    for (const auto& c : cases) {
        auto off = shadow_offset(c.angle, c.global, c.global_light, c.distance);
        EXPECT_NEAR(off.dx, c.dx, 1e-12);
        EXPECT_NEAR(off.dy, c.dy, 1e-12);
    }
    DropShadow d;
    auto off = shadow_offset(d, 30);
    EXPECT_NEAR(off.dx, 4.9497, 1e-4);
    EXPECT_NEAR(off.dy, 4.9497, 1e-4);

    auto [angle, dist] = shadow_angle_distance(0, 0);
    EXPECT_EQ(angle, 135);
    EXPECT_EQ(dist, 0);
    std::tie(angle, dist) = shadow_angle_distance(3, 4);
    EXPECT_NEAR(dist, 5, 1e-12);
    auto back = shadow_offset(angle, false, 0, dist);
    EXPECT_NEAR(back.dx, 3, 1e-12);
    EXPECT_NEAR(back.dy, 4, 1e-12);
    std::tie(angle, dist) = shadow_angle_distance(3, -4);  // light from below: angle above 180
    EXPECT_GT(angle, 180);
    EXPECT_LT(angle, 360);
}

}  // namespace
