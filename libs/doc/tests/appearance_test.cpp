/*
 * Pins down the defaults, geometry and JSON format of fills, strokes, stroke types and effects.
 * The first half works on values in memory: what counts as painted, how a stroke type splits into
 * bands and outlines, how named styles resolve, and how far strokes, soft edges and shadows
 * extend. The second half goes through the small helpers written, read, read_error and must_read,
 * which turn values into text without layout and text into values or error messages. Most tests
 * are tables of cases, and the error texts are compared whole, so a change of wording in the
 * reader shows up here. The order of names, members and enum values matters, because arrays and
 * buffered kinds are read by position.
 */
#include "doc/appearance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/record.h"

#include <cmath>
#include <limits>

namespace appearance_test {

namespace {

using namespace brivane::doc;
using Kind = StrokeType::Kind;

// Fill and stroke differ in their default: a fill starts as "[None]" and paints nothing, while a
// stroke starts as "[Black]" with weight 1 and does paint.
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
    // Setting the one differing member makes the two equal, which proves that none() changes
    // nothing else. From here on `none` no longer describes an unpainted stroke, so the check
    // below calls Stroke::none() afresh.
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

    // A stroke is painted when it has a swatch other than "[None]" and a weight above zero. Both
    // conditions are tried separately: first the swatch with the default weight, then weights of
    // -2 and 0 with a black swatch.
    EXPECT_TRUE(def.painted());
    EXPECT_FALSE(Stroke::none().painted());
    def.weight = -2;
    EXPECT_FALSE(def.painted());
    def.weight = 0;
    EXPECT_FALSE(def.painted());
}

// A band is a start and a width, both as fractions of the stroke's weight. ThickThin, for example,
// covers 0 to 0.5 and 0.75 to 1, leaving a gap of a quarter between them. Stripes hands back its
// list as given, even with values outside 0 to 1 or a negative width, so callers cannot rely on
// bands being in range.
TEST(Appearance, StrokeTypeBands) {
    // The optional separates kinds that have no bands at all (nullopt) from a stripes type whose
    // list happens to be empty.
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
        // Names the kind in any failure message, since the rows have no label of their own.
        SCOPED_TRACE(to_string(c.type.kind()));
        EXPECT_EQ(c.type.bands(), c.bands);
    }
}

TEST(Appearance, StrokeTypeOutlines) {
    // An S-shaped curve bends both ways, so the outlines are tried on either side of a turn rather
    // than on a straight line.
    brivane::geom::BezPath path;
    path.move_to({0, 0});
    path.curve_to({30, -20}, {70, 20}, {100, 0});
    const double w = 4, tol = 0.01;
    // Kinds drawn by stroking the path have no outline; a named style must be resolved first.
    for (const StrokeType& t : {StrokeType(StrokeType::Solid{}), StrokeType(StrokeType::Dashed{{6, 3}}),
                                StrokeType(StrokeType::Dotted{}), StrokeType(StrokeType::Style{"Fancy"})})
        EXPECT_FALSE(t.outline(path, w, tol)) << to_string(t.kind());

    // ThickThin must give the very same outline as a stripes type carrying its band list, so the
    // built-in kinds and user-made stripes have to agree exactly, not just nearly.
    const auto thick_thin = StrokeType(StrokeType::ThickThin{}).outline(path, w, tol);
    const auto stripes = StrokeType(StrokeType::Stripes{{{0, 0.5}, {0.75, 0.25}}}).outline(path, w, tol);
    // Fatal, because the lines below dereference both optionals.
    ASSERT_TRUE(thick_thin && stripes);
    EXPECT_EQ(*thick_thin, *stripes);
    // Two bands of 2 and 1 points along a path about 108 points long.
    EXPECT_NEAR(std::abs(thick_thin->area()), 3 * 108, 20);

    // A stripes type with no bands still counts as a kind that has an outline, so the caller gets
    // an empty path instead of being told to stroke the original one.
    auto empty = StrokeType(StrokeType::Stripes{}).outline(path, w, tol);
    ASSERT_TRUE(empty);  // an empty outline, not nothing
    EXPECT_TRUE(empty->is_empty());

    // The decorated kinds stay within half the weight of the path.
    for (const StrokeType& t :
         {StrokeType(StrokeType::Wavy{}), StrokeType(StrokeType::Hashed{}), StrokeType(StrokeType::ThinThickThin{})}) {
        const auto outline = t.outline(path, w, tol);
        ASSERT_TRUE(outline && !outline->is_empty()) << to_string(t.kind());
        const auto box = outline->bounding_box();
        const auto path_box = path.bounding_box();
        // With a weight of 4 the outline may pass the path's own box by 2 above and below, plus
        // 0.1 of slack for the approximation. The x range is not checked.
        EXPECT_GE(box.y0, path_box.y0 - w / 2 - 0.1) << to_string(t.kind());
        EXPECT_LE(box.y1, path_box.y1 + w / 2 + 0.1) << to_string(t.kind());
    }
}

// The names are listed in the order of the enum, since the loop casts the index to a kind.
// Inserting or moving a kind shifts its number, which also changes what buffered JSON such as
// `{"kind": 3}` means.
TEST(Appearance, StrokeKindNames) {
    const char* names[] = {"solid",    "dashed",     "dotted",        "thickThin",      "thinThick",
                           "thinThin", "thickThick", "thinThickThin", "thickThinThick", "wavy",
                           "hashed",   "stripes",    "style"};
    // The bound must match both the array and the number of kinds: 13 entries, indexes 0 to 12.
    // Each pass checks name from kind, kind from name, and that of_kind builds a type that reports
    // the same kind.
    for (int i = 0; i < 13; ++i) {
        auto kind = static_cast<Kind>(i);
        EXPECT_EQ(to_string(kind), names[i]);
        EXPECT_EQ(stroke_kind_from_name(names[i]), kind);
        EXPECT_EQ(StrokeType::of_kind(kind).kind(), kind);
    }
    // The lookup is case-sensitive and reports an unknown name as an empty result.
    EXPECT_FALSE(stroke_kind_from_name("Solid"));
}

// Resolving replaces a Style by the definition of that name; other types pass through unchanged.
// Whatever cannot be resolved becomes Solid, so the result is a kind that can be drawn without
// another lookup.
TEST(Appearance, ResolveNamedStyles) {
    // "Loop" is defined as a reference to another style and the second "Wave" is a duplicate.
    // Asking for "Wave" must give Wavy, from the first entry, and asking for "Loop" gives Solid,
    // because lookup stops after one step and so cannot run in circles.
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
    // The defaults describe an effect that is ready to be switched on: sizes, colours and angles
    // are filled in while every effect is off.
    EXPECT_FALSE(e.any_on());
    EXPECT_EQ(e.dropShadow.size, 5.0);
    EXPECT_EQ(e.innerShadow.size, 7.0);
    EXPECT_EQ(e.innerGlow.color, "[Paper]");
    // The global light default differs between effects: on for the bevel, off for the drop shadow.
    // The writer depends on this, since it leaves the member out when it has its default.
    EXPECT_TRUE(e.bevel.globalLight);
    EXPECT_FALSE(e.dropShadow.globalLight);
    EXPECT_EQ(e.satin.opacity, 0.5f);
    EXPECT_FALSE(e.gradientFeather.vector);
    EXPECT_EQ(e.gradientFeather.start, 1.0f);

    // is_default compares a whole effect with a freshly made one, not just its `on` flag, so an
    // effect that is off but edited is told apart and its settings can be kept.
    EXPECT_TRUE(is_default(e.satin));
    Satin s;
    // 0.75 is the default opacity of other effects, but satin starts at 0.5, so here it counts as
    // a change.
    s.opacity = 0.75f;
    EXPECT_FALSE(is_default(s));
    OuterGlow g;
    g.size = 10;
    EXPECT_FALSE(is_default(g));  // off, but changed
    InnerShadow sh;
    // Swatch names are compared exactly: "[black]" is not "[Black]".
    sh.color = "[black]";
    EXPECT_FALSE(is_default(sh));
    sh = {};
    // Comparison follows floating-point rules. Negative zero equals the default 0, so the effect
    // still counts as untouched, whereas NaN equals nothing, itself included, and so counts as
    // changed.
    sh.choke = -0.0;
    EXPECT_TRUE(is_default(sh));
    sh.size = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(is_default(sh));

    // Feather is a bare number with no `on` flag: a value above zero switches it on. It is set
    // back to 0 before the next check, so that directionalFeather alone is what makes any_on true.
    e.feather = 0.5;
    EXPECT_TRUE(e.any_on());
    e.feather = 0;
    e.directionalFeather.on = true;
    EXPECT_TRUE(e.any_on());
}

// Reach is how far the stroke extends beyond its path: half the weight when centred, nothing when
// inside, the full weight when outside. A bar arrowhead raises it on open paths, at either end. An
// unpainted stroke reaches 0 whatever its heads or alignment, and a negative weight does not give
// a negative reach.
TEST(Appearance, StrokeReach) {
    struct Case {
        double weight;
        StrokeAlign align;
        Arrowhead start, end;
        bool open;
        const char* swatch;
        double reach;
    } cases[] = {
        {2, StrokeAlign::Center, Arrowhead::None, Arrowhead::None, true, "[Black]", 1},
        {2, StrokeAlign::Inside, Arrowhead::None, Arrowhead::None, true, "[Black]", 0},
        {2, StrokeAlign::Outside, Arrowhead::None, Arrowhead::None, true, "[Black]", 2},
        {2, StrokeAlign::Center, Arrowhead::None, Arrowhead::Bar, true, "[Black]", 9},       // 5.5 * 2 - 2
        {0.2, StrokeAlign::Center, Arrowhead::Bar, Arrowhead::None, true, "[Black]", 2.55},  // 5.5 * 0.5 - 0.2
        {2, StrokeAlign::Center, Arrowhead::None, Arrowhead::Bar, false, "[Black]", 1},      // closed: no heads
        {2, StrokeAlign::Center, Arrowhead::Bar, Arrowhead::Bar, true, "[None]", 0},
        {0, StrokeAlign::Outside, Arrowhead::Bar, Arrowhead::Bar, true, "[Black]", 0},
        {-1, StrokeAlign::Outside, Arrowhead::None, Arrowhead::None, true, "[Black]", 0},
    };
    for (const auto& c : cases) {
        // A new stroke for each row, so nothing carries over; the members not set here keep their
        // defaults.
        Stroke s;
        s.weight = c.weight;
        s.align = c.align;
        s.start = c.start;
        s.end = c.end;
        s.swatch = c.swatch;
        // 2.55 and 0.2 have no exact binary form, so the result is compared within a tiny
        // tolerance.
        EXPECT_NEAR(s.reach(c.open), c.reach, 1e-12) << c.weight << " " << to_string(c.align);
    }
}

// The size is split into a solid part and a blurred one. The percentage is held to 0 to 100 and a
// negative size counts as 0; then grow = size * percent / 100 and sigma = (size - grow) / 2. For
// size 10 and 40 percent that is grow 4 and sigma (10 - 4) / 2 = 3. At 100 percent the edge is
// hard, with sigma 0.
TEST(Appearance, SoftEdges) {
    struct Case {
        double size, percent, grow, sigma;
    } cases[] = {
        {5, 0, 0, 2.5}, {5, 100, 5, 0}, {5, 150, 5, 0}, {5, -20, 0, 2.5}, {10, 40, 4, 3}, {-3, 50, 0, 0}, {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto e = soft_edge(c.size, c.percent);
        EXPECT_DOUBLE_EQ(e.grow, c.grow) << c.size << " " << c.percent;
        EXPECT_DOUBLE_EQ(e.sigma, c.sigma) << c.size << " " << c.percent;
    }
}

// The angle says where the light comes from, counted anticlockwise, and the shadow falls the
// opposite way with y pointing down: dx = -cos(angle) * distance, dy = sin(angle) * distance.
// Light from straight above, 90 degrees, gives (0, 7). In the last row the global flag makes the
// 120 degrees of the global light replace the shadow's own 10, so dx = 0.5 * 7 = 3.5.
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
    // The default drop shadow has its own angle of 135 and does not use the global light, so the
    // 30 passed in has no effect: 7 * 0.70711 = 4.9497 both ways.
    DropShadow d;
    auto off = shadow_offset(d, 30);
    EXPECT_NEAR(off.dx, 4.9497, 1e-4);
    EXPECT_NEAR(off.dy, 4.9497, 1e-4);

    // A zero offset has no direction, so the angle falls back to 135, the default angle of a drop
    // shadow, rather than some arbitrary value.
    auto [angle, dist] = shadow_angle_distance(0, 0);
    EXPECT_EQ(angle, 135);
    EXPECT_EQ(dist, 0);
    // The inverse of shadow_offset: (3, 4) has length 5, and feeding the angle and distance back
    // must return the same offset.
    std::tie(angle, dist) = shadow_angle_distance(3, 4);
    EXPECT_NEAR(dist, 5, 1e-12);
    auto back = shadow_offset(angle, false, 0, dist);
    EXPECT_NEAR(back.dx, 3, 1e-12);
    EXPECT_NEAR(back.dy, 4, 1e-12);
    // The angle is reported as a positive number. Here -cos = 0.6 and sin = -0.8, which is about
    // 233 degrees, where a plain arctangent would give about -127.
    std::tie(angle, dist) = shadow_angle_distance(3, -4);  // light from below: angle above 180
    EXPECT_GT(angle, 180);
    EXPECT_LT(angle, 360);
}

// ---------------------------------------------------------------------------
// JSON

namespace json = brivane::json;

// The file text without the pretty printer's layout (the tests keep spaces out of strings).
std::string flat(const std::string& text) {
    std::string out;
    // Tracks whether the current character lies inside a JSON string, so that layout is dropped
    // while text within strings is kept.
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A quote with a backslash before it belongs to the string's content and must not flip the
        // state. The index test comes first, so text[i - 1] is not read at position 0.
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) in_string = !in_string;
        if (!in_string && (c == ' ' || c == '\n')) continue;
        out += c;
    }
    return out;
}

// A failed write comes back as text starting with "(error)", so a comparison shows the reason as
// an ordinary mismatch instead of dereferencing a result that holds no value.
template <class T>
std::string written(const T& x) {
    auto text = json::to_file_text(x);
    return text ? flat(*text) : "(error) " + text.error().message();
}

// Reads in two steps, text to value tree and tree to T, and either step can fail with its own
// error. `buffered` selects the looser rules that apply to buffered content.
template <class T>
json::Result<T> read(std::string_view text, bool buffered = false) {
    auto v = json::parse(text);
    if (!v) return std::unexpected(v.error());
    return json::from_value<T>(*v, json::ReadMode{buffered});
}

// Returns "(no error)" when reading succeeds, which matches none of the expected messages, so an
// input that is wrongly accepted fails the comparison.
template <class T>
std::string read_error(std::string_view text, bool buffered = false) {
    auto r = read<T>(text, buffered);
    return r ? std::string("(no error)") : r.error().message();
}

// A fatal assertion cannot be used in a function that returns a value, so a failure is recorded
// and a default T handed back. The test then carries on, and later checks may fail as a result of
// the first. T must be default-constructible.
template <class T>
T must_read(std::string_view text, bool buffered = false) {
    auto r = read<T>(text, buffered);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message());
    return r ? *r : T{};
}

// Every member is optional when reading a fill or a stroke, in object form as well as in array
// form, where a short array leaves the remaining members at their defaults.
TEST(AppearanceJson, FillAndStrokeReading) {
    EXPECT_EQ(must_read<Fill>("{}"), Fill::default_());
    EXPECT_EQ(must_read<Fill>("[]"), Fill::default_());
    EXPECT_EQ(must_read<Stroke>("{}"), Stroke::default_());  // a present, empty stroke is 1 pt black
    EXPECT_EQ(must_read<Stroke>("[]"), Stroke::default_());

    // The elements stand for swatch, tint and gradientAngle, in member order.
    Fill f = must_read<Fill>(R"(["[Paper]", 0.5, 30])");
    EXPECT_EQ(f.swatch, "[Paper]");
    EXPECT_EQ(f.tint, 0.5f);
    EXPECT_EQ(f.gradientAngle, 30.0);
    EXPECT_FALSE(f.gradientVector);
    EXPECT_FALSE(f.overprint);

    // Null is accepted for the optional gradientAngle and means unset. A whole number such as 1 is
    // accepted where a floating-point member is expected.
    f = must_read<Fill>(R"({"gradientAngle": null, "gradientVector": [0, 1, 2.5, 3], "tint": 1})");
    EXPECT_FALSE(f.gradientAngle);
    EXPECT_EQ(f.gradientVector, (std::array<double, 4>{0, 1, 2.5, 3}));
    EXPECT_EQ(f.tint, 1.0f);

    // Unknown keys are skipped and key names are case-sensitive. An enumeration may also be
    // written as an object with its name as the key and null as the value, as `cap` is here. A
    // negative weight is read as it stands and merely makes the stroke unpainted.
    Stroke s = must_read<Stroke>(
        R"({"weight": -2, "color": "[Paper]", "cap": {"round": null}, "Swatch": "x", "end": "circleSolid",
            "type": {"kind": "thinThick"}, "gapOverprint": true})");
    EXPECT_EQ(s.weight, -2.0);
    EXPECT_FALSE(s.painted());
    EXPECT_EQ(s.swatch, "[Black]");  // "color" and "Swatch" are not keys of a stroke
    EXPECT_EQ(s.cap, Cap::Round);
    EXPECT_EQ(s.end, Arrowhead::CircleSolid);
    EXPECT_EQ(s.type, StrokeType{StrokeType::ThinThick{}});
    EXPECT_TRUE(s.gapOverprint);

    // All 14 members in order. gapOverprint can be left out of written text, but it still holds
    // the last place in an array, so inserting a member in the middle would change the meaning of
    // existing arrays.
    s = must_read<Stroke>(R"(["[Paper]", 0.5, 2, ["dotted"], "outside", "projecting", "bevel", 10, "bar",
                               "simple", "Gap", 0.25, true, true])");
    EXPECT_EQ(s.swatch, "[Paper]");
    EXPECT_EQ(s.weight, 2.0);
    EXPECT_EQ(s.type.kind(), StrokeType::Kind::Dotted);
    EXPECT_EQ(s.align, StrokeAlign::Outside);
    EXPECT_EQ(s.join, Join::Bevel);
    EXPECT_EQ(s.miterLimit, 10.0);
    EXPECT_EQ(s.start, Arrowhead::Bar);
    EXPECT_EQ(s.end, Arrowhead::Simple);
    EXPECT_EQ(s.gapSwatch, "Gap");
    EXPECT_EQ(s.gapTint, 0.25f);
    EXPECT_TRUE(s.overprint && s.gapOverprint);
}

TEST(AppearanceJson, FillAndStrokeErrors) {
    // `stroke` picks the type the text is read as; false reads it as a Fill.
    struct Case {
        bool stroke;
        const char* text;
        const char* error;
    } cases[] = {
        {false, R"("[Black]")", "invalid type: string \"[Black]\", expected struct Fill"},
        {true, "null", "invalid type: null, expected struct Stroke"},
        {true,
         R"(["a", 1, 1, {"kind": "solid"}, "center", "butt", "miter", 4, "none", "none", "b", 1, false, false, 1])",
         "invalid length 15, expected fewer elements in array"},
        {false, R"(["a", 1, null, null, false, 1])", "invalid length 6, expected fewer elements in array"},
        {false, R"({"gradientVector": [0, 0, 10]})", "invalid length 3, expected an array of length 4"},
        {false, R"({"gradientVector": 5})", "invalid type: integer `5`, expected an array of length 4"},
        {false, R"({"swatch": 5})", "invalid type: integer `5`, expected a string"},
        {false, R"({"overprint": 1})", "invalid type: integer `1`, expected a boolean"},
        {true, R"({"align": "Center"})", "unknown variant `Center`, expected one of `center`, `inside`, `outside`"},
        {true, R"({"join": {"round": 1}})", "invalid type: integer `1`, expected unit"},
        {true, R"({"start": "arrow"})",
         "unknown variant `arrow`, expected one of `none`, `simpleWide`, `simple`, `triangle`, `triangleWide`, "
         "`barbed`, `curved`, `circle`, `circleSolid`, `square`, `squareSolid`, `bar`"},
        {true, R"({"weight": null})", "invalid type: null, expected f64"},
        {true, R"({"tint": "1"})", "invalid type: string \"1\", expected f32"},
        {true, R"({"type": "solid"})", "invalid type: string \"solid\", expected internally tagged enum StrokeType"},
        // values that could not be written back are refused where they enter
        {true, R"({"tint": 1e39})",
         "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected a finite f32"},
        {false, R"({"tint": -1e39})",
         "invalid value: floating point `-1000000000000000000000000000000000000000.0`, expected a finite f32"},
    };
    for (const auto& c : cases) {
        // Null is refused for a plain number such as weight, unlike for the optional members of a
        // fill. 1e39 is valid JSON, but above the largest 32-bit float, about 3.4e38, so it is
        // refused rather than turned into infinity; 15 elements are one more than a stroke has.
        EXPECT_EQ(c.stroke ? read_error<Stroke>(c.text) : read_error<Fill>(c.text), c.error) << c.text;
    }
    // A tree built in memory (command parameters) can hold what JSON text cannot.
    json::Value v = json::Value::object();
    // NaN and infinity have no JSON spelling, so the check must also sit in from_value, past the
    // parser; otherwise such a number could get into a document that could then no longer be
    // saved.
    v["weight"] = std::numeric_limits<double>::quiet_NaN();
    auto r = json::from_value<Stroke>(v);
    // Fatal, since asking a successful result for its error is undefined behaviour.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid value: floating point `NaN`, expected a finite f64");
    v = json::Value::object();
    v["gradientVector"] = {0.0, std::numeric_limits<double>::infinity(), 1.0, 2.0};
    EXPECT_EQ(json::from_value<Fill>(v).error().message(),
              "invalid value: floating point `inf`, expected a finite f64");
}

// Members appear in a fixed order. Unset gradient members are left out, and so is gapOverprint
// when false, whereas overprint is written even when false. Whole numbers held as floating point
// keep their ".0".
TEST(AppearanceJson, FillAndStrokeWriting) {
    // The texts are produced while the table is being built; the loop below merely compares
    // strings.
    struct Case {
        std::string got;
        const char* want;
    } cases[] = {
        {written(Fill::default_()), R"({"swatch":"[None]","tint":1.0,"overprint":false})"},
        {written([] {
             Fill f = Fill::of_swatch("Grad");
             f.tint = 0.3f;
             f.gradientAngle = 45;
             f.gradientVector = std::array<double, 4>{0, 0, 10, 0.5};
             f.overprint = true;
             return f;
         }()),
         R"({"swatch":"Grad","tint":0.3,"gradientAngle":45.0,"gradientVector":[0.0,0.0,10.0,0.5],"overprint":true})"},
        {written(Stroke::default_()),
         R"({"swatch":"[Black]","tint":1.0,"weight":1.0,"type":{"kind":"solid"},"align":"center","cap":"butt",)"
         R"("join":"miter","miterLimit":4.0,"start":"none","end":"none","gapSwatch":"[None]","gapTint":1.0,)"
         R"("overprint":false})"},
        {written([] {
             Stroke s = Stroke::none();
             s.weight = -2;
             s.type = StrokeType::Stripes{{{0, 0.25}, {0.5, 0.5}}};
             s.align = StrokeAlign::Inside;
             s.cap = Cap::Projecting;
             s.join = Join::Round;
             s.start = Arrowhead::TriangleWide;
             s.end = Arrowhead::Curved;
             s.gapTint = 0.3f;
             s.gapOverprint = true;
             return s;
         }()),
         R"({"swatch":"[None]","tint":1.0,"weight":-2.0,"type":{"kind":"stripes","bands":[[0.0,0.25],[0.5,0.5]]},)"
         R"("align":"inside","cap":"projecting","join":"round","miterLimit":4.0,"start":"triangleWide",)"
         R"("end":"curved","gapSwatch":"[None]","gapTint":0.3,"overprint":false,"gapOverprint":true})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);

    // Round trips, and a tint read as 0.3 is the nearest 32-bit value, written back as 0.3.
    Stroke s = must_read<Stroke>(R"({"tint": 0.3, "type": ["style", "Fancy"], "gapOverprint": false})");
    // 0.3f and 0.3 are different numbers once widened to 64 bits, so the writer has to print the
    // shortest text for the 32-bit value; printing it as a double would give 0.30000001192092896.
    EXPECT_EQ(s.tint, 0.3f);
    EXPECT_EQ(must_read<Stroke>(*json::to_file_text(s)), s);
    EXPECT_THAT(written(s), ::testing::HasSubstr(R"("tint":0.3,)"));
    // The input said `false` outright, yet the key disappears: the writer looks at the value
    // alone, not at whether it was present in the text.
    EXPECT_THAT(written(s), ::testing::Not(::testing::HasSubstr("gapOverprint")));
    EXPECT_EQ(must_read<Fill>(*json::to_file_text(Fill::default_())), Fill::default_());

    // A value that is not finite never reaches a file.
    s.weight = std::numeric_limits<double>::infinity();
    // The write as a whole fails with an error; the infinite weight is neither skipped nor
    // replaced.
    EXPECT_FALSE(json::to_file_text(s));
}

// Items inside groups are read from buffered content: enumerations also take {"name": {}} and a
// stroke kind may be given by its position there, but not elsewhere.
TEST(AppearanceJson, BufferedStroke) {
    // Both looser forms appear at once: an empty object in place of null after `round`, and the
    // number 3 for the stroke kind, which counts from 0 and so means thickThin.
    const char* text = R"({"cap": {"round": {}}, "type": {"kind": 3}, "end": "bar"})";
    Stroke s = must_read<Stroke>(text, true);
    EXPECT_EQ(s.cap, Cap::Round);
    EXPECT_EQ(s.type.kind(), StrokeType::Kind::ThickThin);
    EXPECT_EQ(s.end, Arrowhead::Bar);
    // The same two forms outside buffered content must still fail, which shows that the flag, not
    // the type, decides.
    EXPECT_EQ(read_error<Stroke>(R"({"type": {"kind": 3}})"), "invalid type: integer `3`, expected variant identifier");
    EXPECT_EQ(read_error<Stroke>(R"({"cap": {"round": {}}})"), "invalid type: map, expected unit");
}

TEST(AppearanceJson, StrokeTypeReading) {
    using T = StrokeType;
    // `buffered` is passed on to must_read, so the rows with numeric kinds can sit in the same
    // table as the strict ones.
    struct Case {
        const char* text;
        bool buffered;
        StrokeType want;
    } cases[] = {
        {R"({"pattern": [4, 2], "kind": "dashed"})", false, T::Dashed{{4, 2}}},
        {R"({"kind": "wavy", "pattern": [1]})", false, T::Wavy{}},
        {R"({"kind": "dashed", "pattern": []})", false, T::Dashed{}},
        {R"(["stripes", [[0, 0.5], [0.75, 0.25]]])", false, T::Stripes{{{0, 0.5}, {0.75, 0.25}}}},
        {R"({"name": "Fancy", "kind": "style", "bands": 5})", false, T::Style{"Fancy"}},
        {R"(["style", ""])", false, T::Style{""}},
        {R"(["hashed"])", false, T::Hashed{}},
        {R"({"kind": {"x": 1}, "kind": "thickThinThick"})", false, T::ThickThinThick{}},  // the later key counts
        // in buffered content a kind may be given by its position
        {R"({"kind": 4})", true, T::ThinThick{}},
        {R"([12, "Fancy"])", true, T::Style{"Fancy"}},
        {R"({"kind": 0})", true, T::Solid{}},
    };
    // The rows show that the tag need not come first, that members of other kinds are skipped
    // without looking at their type (`bands` may be 5 for a style), and that empty patterns and
    // empty names are accepted. In an array the tag is the first element and the payload follows.
    for (const auto& c : cases) EXPECT_EQ(must_read<StrokeType>(c.text, c.buffered), c.want) << c.text;

    const char* names[] = {"solid",    "dashed",     "dotted",        "thickThin",      "thinThick",
                           "thinThin", "thickThick", "thinThickThin", "thickThinThick", "wavy",
                           "hashed",   "stripes",    "style"};
    // Every kind is built with its default payload and read back from both the file text and the
    // compact text, so a kind that one of the writers handles differently is found by its name.
    for (const char* name : names) {
        StrokeType t = StrokeType::of_kind(*stroke_kind_from_name(name));
        EXPECT_EQ(must_read<StrokeType>(*json::to_file_text(t)), t) << name;
        EXPECT_EQ(must_read<StrokeType>(json::to_compact_text(t)), t) << name;
    }
}

TEST(AppearanceJson, StrokeTypeErrors) {
    // The list of kinds in the message follows the order of the enum. A new kind has to be added
    // here, in both name tables and in the count of 13.
    const std::string all_kinds =
        "one of `solid`, `dashed`, `dotted`, `thickThin`, `thinThick`, `thinThin`, `thickThick`, "
        "`thinThickThin`, `thickThinThick`, `wavy`, `hashed`, `stripes`, `style`";
    // The error is a std::string because some rows append the list of kinds to it.
    struct Case {
        const char* text;
        bool buffered;
        std::string error;
    } cases[] = {
        {R"({"kind": "dashed"})", false, "missing field `pattern`"},
        {R"({"kind": "stripes"})", false, "missing field `bands`"},
        {R"({"kind": "style", "pattern": [1]})", false, "missing field `name`"},
        {R"({"pattern": [1]})", false, "missing field `kind`"},
        {"[]", false, "missing field `kind`"},
        {"5", false, "invalid type: integer `5`, expected internally tagged enum StrokeType"},
        {R"("wavy")", false, "invalid type: string \"wavy\", expected internally tagged enum StrokeType"},
        {R"({"kind": "Solid"})", false, "unknown variant `Solid`, expected " + all_kinds},
        {R"(["zigzag"])", false, "unknown variant `zigzag`, expected " + all_kinds},
        {R"({"kind": null})", false, "invalid type: null, expected variant identifier"},
        {R"({"kind": 3})", false, "invalid type: integer `3`, expected variant identifier"},
        {R"({"kind": 13})", true, "invalid value: integer `13`, expected variant index 0 <= i < 13"},
        {R"(["dashed"])", false, "invalid length 0, expected struct variant StrokeType::Dashed with 1 element"},
        {R"(["stripes"])", false, "invalid length 0, expected struct variant StrokeType::Stripes with 1 element"},
        {R"(["style"])", false, "invalid length 0, expected struct variant StrokeType::Style with 1 element"},
        {R"(["dashed", [1], [2]])", false, "invalid length 2, expected 1 element in sequence"},
        {R"(["wavy", 1])", false, "invalid length 1, expected 0 elements in sequence"},
        {R"({"kind": "dashed", "pattern": [1, "2"]})", false, "invalid type: string \"2\", expected f64"},
        {R"({"kind": "dashed", "pattern": 1})", false, "invalid type: integer `1`, expected a sequence"},
        {R"({"kind": "stripes", "bands": [[0]]})", false, "invalid length 1, expected a tuple of size 2"},
        {R"({"kind": "stripes", "bands": [[0, 1, 2]]})", false, "invalid length 3, expected 2 elements in sequence"},
        {R"({"kind": "stripes", "bands": [{"start": 0, "width": 1}]})", false,
         "invalid type: map, expected a tuple of size 2"},
        {R"({"kind": "style", "name": 5})", false, "invalid type: integer `5`, expected a string"},
    };
    // A kind with a payload needs it, although of_kind can build one without: `dashed` alone is
    // refused, while an empty pattern is fine. Lengths are counted without the tag, so `["dashed",
    // [1], [2]]` has length 2. In buffered content 13 is one past the last kind, and the message
    // gives the valid range. A band must be a pair, not an object.
    for (const auto& c : cases) EXPECT_EQ(read_error<StrokeType>(c.text, c.buffered), c.error) << c.text;
}

// Kinds without a payload write the tag alone. An empty pattern is still written, because reading
// requires the key.
TEST(AppearanceJson, StrokeTypeWriting) {
    struct Case {
        StrokeType type;
        const char* want;
    } cases[] = {
        {StrokeType::ThinThick{}, R"({"kind":"thinThick"})"},
        {StrokeType::Dashed{{6, 3}}, R"({"kind":"dashed","pattern":[6.0,3.0]})"},
        {StrokeType::Dashed{}, R"({"kind":"dashed","pattern":[]})"},
        {StrokeType::Stripes{{{0, 0.25}, {0.5, 0.5}}}, R"({"kind":"stripes","bands":[[0.0,0.25],[0.5,0.5]]})"},
        {StrokeType::Style{"Fancy"}, R"({"kind":"style","name":"Fancy"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(written(c.type), c.want);
        // Comparing trees instead of text makes this check independent of layout. The expected
        // text serves twice, once as a string and once parsed.
        EXPECT_EQ(json::to_value(c.type), *json::parse(c.want));  // the same object as a value tree
    }
}

// A definition holds a key `kind` whose value is a stroke type with a `kind` of its own, so the
// word appears at two levels. The outer value must be an object or an array, not the bare name.
TEST(AppearanceJson, StrokeStyleDefs) {
    StrokeStyleDef wave{"Wave", StrokeType::Wavy{}};
    EXPECT_EQ(written(wave), R"({"name":"Wave","kind":{"kind":"wavy"}})");
    EXPECT_EQ(must_read<StrokeStyleDef>(R"({"kind": {"kind": "wavy"}, "name": "Wave", "extra": 1})"), wave);
    EXPECT_EQ(must_read<StrokeStyleDef>(R"(["Wave", ["wavy"]])"), wave);

    auto defs = must_read<std::vector<StrokeStyleDef>>(
        R"([{"name": "A", "kind": {"kind": "dashed", "pattern": [2]}}, ["A", {"kind": "dotted"}]])");
    // Fatal, so that a wrong count stops the test before the lookup. Reading does not merge or
    // refuse repeated names; resolve_stroke_kind settles the matter by taking the first, dashed
    // rather than dotted.
    ASSERT_EQ(defs.size(), 2u);  // a list read from a file may repeat a name
    EXPECT_EQ(resolve_stroke_kind(defs, StrokeType::Style{"A"}), StrokeType(StrokeType::Dashed{{2}}));

    // Both members are required here, unlike in a fill or a stroke, so an array must have exactly
    // two elements.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"name": "Wave", "kind": "wavy"})",
         "invalid type: string \"wavy\", expected internally tagged enum StrokeType"},
        {R"({"kind": {"kind": "wavy"}})", "missing field `name`"},
        {R"({"name": "Wave"})", "missing field `kind`"},
        {R"(["Wave"])", "invalid length 1, expected struct StrokeStyleDef with 2 elements"},
        {R"(["Wave", {"kind": "wavy"}, 3])", "invalid length 3, expected fewer elements in array"},
        {R"("Wave")", "invalid type: string \"Wave\", expected struct StrokeStyleDef"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<StrokeStyleDef>(c.text), c.error) << c.text;
}

// Drop shadow and feather are written in every row, while the other effects appear once they
// differ from their defaults. Within an effect, globalLight follows the same rule: a drop shadow
// shows it when true, a bevel when false.
TEST(AppearanceJson, EffectsWriting) {
    // Takes a function that edits a fresh Effects and returns the written text, so each row states
    // just what it changes.
    auto with = [](auto change) {
        Effects e;
        change(e);
        return written(e);
    };
    // The text of an untouched drop shadow, shared by the rows that do not alter it. It has no
    // globalLight key because false is its default.
    const std::string drop = R"("dropShadow":{"on":false,"color":"[Black]","opacity":0.75,"angle":135.0,)"
                             R"("distance":7.0,"size":5.0,"spread":0.0})";
    struct Case {
        std::string got;
        std::string want;
    } cases[] = {
        {written(Effects::default_()), "{" + drop + R"(,"feather":0.0})"},
        {with([](Effects& e) { e.innerShadow.on = true; }),
         "{" + drop +
             R"(,"feather":0.0,"innerShadow":{"on":true,"color":"[Black]","opacity":0.75,"angle":135.0,)"
             R"("distance":7.0,"size":7.0,"choke":0.0}})"},
        {with([](Effects& e) {
             // The drop shadow stays off but its settings are written all the same; globalLight
             // appears between angle and distance, its place in member order.
             e.dropShadow.globalLight = true;
             e.dropShadow.opacity = 0.3f;
             e.feather = 2.5;
         }),
         R"({"dropShadow":{"on":false,"color":"[Black]","opacity":0.3,"angle":135.0,"globalLight":true,)"
         R"("distance":7.0,"size":5.0,"spread":0.0},"feather":2.5})"},
        {with([](Effects& e) { e.innerShadow.color = "[black]"; }),
         "{" + drop +
             R"(,"feather":0.0,"innerShadow":{"on":false,"color":"[black]","opacity":0.75,"angle":135.0,)"
             R"("distance":7.0,"size":7.0,"choke":0.0}})"},
        {with([](Effects& e) { e.outerGlow.size = 10; }),  // off, but changed: kept
         "{" + drop +
             R"(,"feather":0.0,"outerGlow":{"on":false,"color":"[Black]","opacity":0.75,"size":10.0,)"
             R"("spread":0.0}})"},
        {with([](Effects& e) { e.innerGlow.on = true; }),
         "{" + drop +
             R"(,"feather":0.0,"innerGlow":{"on":true,"color":"[Paper]","opacity":0.75,"size":7.0,)"
             R"("choke":0.0,"center":false}})"},
        {with([](Effects& e) { e.bevel.on = true; }),
         "{" + drop +
             R"(,"feather":0.0,"bevel":{"on":true,"size":7.0,"depth":100.0,"angle":120.0,)"
             R"("highlight":"[Paper]","highlightOpacity":0.75,"shadow":"[Black]","shadowOpacity":0.75}})"},
        {with([](Effects& e) { e.bevel.globalLight = false; }),
         "{" + drop +
             R"(,"feather":0.0,"bevel":{"on":false,"size":7.0,"depth":100.0,"angle":120.0,)"
             R"("globalLight":false,"highlight":"[Paper]","highlightOpacity":0.75,"shadow":"[Black]",)"
             R"("shadowOpacity":0.75}})"},
        {with([](Effects& e) { e.satin.opacity = 0.75f; }),
         "{" + drop +
             R"(,"feather":0.0,"satin":{"on":false,"color":"[Black]","opacity":0.75,"angle":120.0,)"
             R"("distance":7.0,"size":7.0,"invert":false}})"},
        {with([](Effects& e) {
             // Four zeros are a set vector, not an unset one, so the effect differs from its
             // default and the key is written.
             e.gradientFeather.vector = std::array<double, 4>{0, 0, 0, 0};
         }),
         "{" + drop +
             R"(,"feather":0.0,"gradientFeather":{"on":false,"radial":false,"angle":0.0,"start":1.0,)"
             R"("end":0.0,"vector":[0.0,0.0,0.0,0.0]}})"},
        {with([](Effects& e) { e.gradientFeather.on = true; }),
         "{" + drop +
             R"(,"feather":0.0,"gradientFeather":{"on":true,"radial":false,"angle":0.0,"start":1.0,)"
             R"("end":0.0}})"},
        {with([](Effects& e) { e.directionalFeather.widths[2] = 3; }),
         "{" + drop + R"(,"feather":0.0,"directionalFeather":{"on":false,"widths":[0.0,0.0,3.0,0.0]}})"},
        // all members, in declaration order
        {with([](Effects& e) {
             // Switching on the seven effects that are otherwise left out shows their order in the
             // file, which is also the order the array form is read in.
             e.innerShadow.on = e.outerGlow.on = e.gradientFeather.on = e.innerGlow.on = true;
             e.bevel.on = e.satin.on = e.directionalFeather.on = true;
         }),
         "{" + drop +
             R"(,"feather":0.0,)"
             R"("innerShadow":{"on":true,"color":"[Black]","opacity":0.75,"angle":135.0,"distance":7.0,"size":7.0,)"
             R"("choke":0.0},)"
             R"("outerGlow":{"on":true,"color":"[Black]","opacity":0.75,"size":7.0,"spread":0.0},)"
             R"("gradientFeather":{"on":true,"radial":false,"angle":0.0,"start":1.0,"end":0.0},)"
             R"("innerGlow":{"on":true,"color":"[Paper]","opacity":0.75,"size":7.0,"choke":0.0,"center":false},)"
             R"("bevel":{"on":true,"size":7.0,"depth":100.0,"angle":120.0,"highlight":"[Paper]",)"
             R"("highlightOpacity":0.75,"shadow":"[Black]","shadowOpacity":0.75},)"
             R"("satin":{"on":true,"color":"[Black]","opacity":0.5,"angle":120.0,"distance":7.0,"size":7.0,)"
             R"("invert":false},)"
             R"("directionalFeather":{"on":true,"widths":[0.0,0.0,0.0,0.0]}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want);
        auto back = must_read<Effects>(c.got);
        // Reading the text and writing it again must give the same text, so the members left out
        // have to come back as exactly the defaults that allowed them to be omitted.
        EXPECT_EQ(written(back), c.got);
    }
}

TEST(AppearanceJson, EffectsReading) {
    EXPECT_EQ(must_read<Effects>("{}"), Effects::default_());
    EXPECT_EQ(must_read<Effects>("[]"), Effects::default_());

    // `Feather` with a capital and `blur` are not known keys and are skipped, so the feather stays
    // 0 instead of becoming 9.
    Effects e = must_read<Effects>(R"({"dropShadow": {"on": true}, "Feather": 9, "blur": 1})");
    Effects want;
    want.dropShadow.on = true;
    EXPECT_EQ(e, want);

    // The array form takes the drop shadow first and the feather second. `want` still has its drop
    // shadow on from the step before, so just the feather is added.
    e = must_read<Effects>(R"([{"on": true}, 2])");
    want.feather = 2;
    EXPECT_EQ(e, want);
    EXPECT_EQ(must_read<Effects>(R"({"feather": 3})").feather, 3.0);

    // A short array sets the leading members and leaves the rest: the size stays at 5.
    DropShadow d = must_read<DropShadow>(R"([true, "[Paper]"])");
    EXPECT_TRUE(d.on);
    EXPECT_EQ(d.color, "[Paper]");
    EXPECT_EQ(d.size, 5.0);
    d = must_read<DropShadow>(R"({"globalLight": true, "opacity": 0.3})");
    EXPECT_TRUE(d.globalLight);
    EXPECT_EQ(d.opacity, 0.3f);
    // A full array has eight places: on, color, opacity, angle, globalLight, distance, size and
    // the last one, spread here and choke for an inner shadow. globalLight takes its place in an
    // array even though the writer may leave its key out.
    EXPECT_EQ(must_read<DropShadow>(R"([false, "c", 1, 2, true, 3, 4, 5])").spread, 5.0);
    EXPECT_EQ(must_read<InnerShadow>(R"([false, "c", 1, 2, false, 3, 4, 5])").choke, 5.0);

    InnerGlow ig = must_read<InnerGlow>("{}");
    EXPECT_EQ(ig, InnerGlow{});
    EXPECT_EQ(ig.color, "[Paper]");
    EXPECT_FALSE(ig.center);
    EXPECT_EQ(must_read<Satin>("{}").opacity, 0.5f);
    Bevel b = must_read<Bevel>("{}");
    EXPECT_TRUE(b.globalLight);
    EXPECT_EQ(b.depth, 100.0);
    // Two elements set `on` and `size`; depth, angle and the global light keep the bevel's own
    // defaults, including the `true` for globalLight.
    b = must_read<Bevel>("[true, 3]");
    EXPECT_TRUE(b.on);
    EXPECT_EQ(b.size, 3.0);
    EXPECT_EQ(b.depth, 100.0);
    EXPECT_EQ(b.angle, 120.0);
    EXPECT_TRUE(b.globalLight);
    EXPECT_EQ(must_read<Bevel>(R"({"globalLight": false})").globalLight, false);

    EXPECT_EQ(must_read<OuterGlow>("[]"), OuterGlow{});
    EXPECT_TRUE(must_read<OuterGlow>("[true]").on);
    OuterGlow og = must_read<OuterGlow>(R"([true, "Glow", 0.5, 3, 50])");
    EXPECT_EQ(og, (OuterGlow{true, "Glow", 0.5f, 3, 50}));
    EXPECT_EQ(must_read<OuterGlow>(R"({"size": 3})").size, 3.0);
    // `Size` is not `size`, so the key is skipped and the default of 7 remains.
    EXPECT_EQ(must_read<OuterGlow>(R"({"Size": 3})").size, 7.0);
    EXPECT_EQ(must_read<Satin>(R"([true, "S", 1, 2, 3, 4, true])"), (Satin{true, "S", 1, 2, 3, 4, true}));

    GradientFeather gf = must_read<GradientFeather>(R"({"on": true})");
    // In member order: on, radial, angle, start, end and the optional vector. The start of 1 and
    // end of 0 are defaults, not zeros from a missing value.
    EXPECT_EQ(gf, (GradientFeather{true, false, 0, 1, 0, std::nullopt}));
    // Null means that no vector is set, as with the optional members of a fill.
    EXPECT_FALSE(must_read<GradientFeather>(R"({"vector": null})").vector);
    gf = must_read<GradientFeather>(R"([true, true, 45, 0.3, 0.5, [1, 2, 3, 4]])");
    EXPECT_EQ(gf.start, 0.3f);
    EXPECT_EQ(gf.vector, (std::array<double, 4>{1, 2, 3, 4}));
    EXPECT_EQ(must_read<GradientFeather>("[]"), GradientFeather{});
    EXPECT_EQ(must_read<DirectionalFeather>("{}"), DirectionalFeather{});
    DirectionalFeather df = must_read<DirectionalFeather>("[true]");
    EXPECT_TRUE(df.on);
    EXPECT_EQ(df.widths, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(must_read<DirectionalFeather>(R"({"widths": [1, 2, 3, 4.5]})").widths,
              (std::array<double, 4>{1, 2, 3, 4.5}));

    // a round trip of every member set away from its default
    Effects all;
    // Each member gets a value other than its default, and neighbouring numbers differ, so a
    // member that is dropped or swapped with another breaks the comparison. The bevel's
    // globalLight is therefore false while the shadows' are true. A new member needs a value here
    // to be covered.
    all.dropShadow = {true, "A", 0.1f, 1, true, 2, 3, 4};
    all.feather = 1.5;
    all.innerShadow = {true, "B", 0.2f, 5, true, 6, 7, 8};
    all.outerGlow = {true, "C", 0.3f, 9, 10};
    all.gradientFeather = {true, true, 11, 0.4f, 0.6f, std::array<double, 4>{1, 2, 3, 4}};
    all.innerGlow = {true, "D", 0.7f, 12, 13, true};
    all.bevel = {true, 14, 15, 16, false, "E", 0.8f, "F", 0.9f};
    all.satin = {true, "G", 0.25f, 17, 18, 19, true};
    all.directionalFeather = {true, {1, 2, 3, 4}};
    // Both writers are tried, and the values are compared rather than the texts, so a member
    // missing from the writer or the reader shows up as a difference.
    EXPECT_EQ(must_read<Effects>(*json::to_file_text(all)), all);
    EXPECT_EQ(must_read<Effects>(json::to_compact_text(all)), all);
    EXPECT_TRUE(all.any_on());
}

TEST(AppearanceJson, EffectsErrors) {
    // `got` holds the finished message, which lets one table mix errors from different effect
    // types.
    struct Case {
        std::string got;
        const char* error;
    } cases[] = {
        {read_error<Effects>("[{}, 0, {}, {}, {}, {}, {}, {}, {}, {}]"),
         "invalid length 10, expected fewer elements in array"},
        {read_error<Effects>(R"({"feather": "2"})"), "invalid type: string \"2\", expected f64"},
        {read_error<Effects>(R"({"dropShadow": {"on": 1}})"), "invalid type: integer `1`, expected a boolean"},
        {read_error<Effects>(R"({"innerShadow": null})"), "invalid type: null, expected struct InnerShadow"},
        {read_error<Effects>("true"), "invalid type: boolean `true`, expected struct Effects"},
        {read_error<DropShadow>(R"([true, "c", 1, 2, false, 3, 4, 5, 6])"),
         "invalid length 9, expected fewer elements in array"},
        {read_error<DropShadow>("5"), "invalid type: integer `5`, expected struct DropShadow"},
        {read_error<InnerShadow>(R"({"color": null})"), "invalid type: null, expected a string"},
        {read_error<OuterGlow>(R"([true, "c", 1, 2, 3, 4])"), "invalid length 6, expected fewer elements in array"},
        {read_error<OuterGlow>(R"({"on": null})"), "invalid type: null, expected a boolean"},
        {read_error<OuterGlow>(R"("glow")"), "invalid type: string \"glow\", expected struct OuterGlow"},
        {read_error<InnerGlow>(R"({"color": 5})"), "invalid type: integer `5`, expected a string"},
        {read_error<InnerGlow>("null"), "invalid type: null, expected struct InnerGlow"},
        {read_error<Bevel>("1.5"), "invalid type: floating point `1.5`, expected struct Bevel"},
        {read_error<Satin>("false"), "invalid type: boolean `false`, expected struct Satin"},
        {read_error<Effects>(R"({"bevel": {"shadowOpacity": 1e40}})"),
         "invalid value: floating point `10000000000000000000000000000000000000000.0`, expected a finite f32"},
        {read_error<GradientFeather>(R"({"vector": [1, 2, 3]})"), "invalid length 3, expected an array of length 4"},
        {read_error<GradientFeather>("[false, false, 0, 1, 0, null, 1]"),
         "invalid length 7, expected fewer elements in array"},
        {read_error<GradientFeather>("null"), "invalid type: null, expected struct GradientFeather"},
        {read_error<DirectionalFeather>("[true, [0, 0, 0, 0], 1]"),
         "invalid length 3, expected fewer elements in array"},
        {read_error<DirectionalFeather>(R"({"widths": [1, 2]})"), "invalid length 2, expected an array of length 4"},
        {read_error<DirectionalFeather>(R"({"widths": null})"), "invalid type: null, expected an array of length 4"},
        {read_error<DirectionalFeather>("3"), "invalid type: integer `3`, expected struct DirectionalFeather"},
    };
    // Effects has nine members, so ten elements are too many. An effect given as null is refused;
    // leaving out the key is the way to get the default. 1e40 does not fit a 32-bit float, and the
    // vector and the widths need exactly four numbers.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.error);
}

}  // namespace

}  // namespace appearance_test
