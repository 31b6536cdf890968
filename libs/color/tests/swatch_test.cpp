/*
 * Exercises swatches from three sides: the built-in list, the colour arithmetic and the JSON form.
 * Resolution starts from a name and a tint, follows tint links to a base swatch while multiplying
 * the ratios, and ends in a tinted colour or in none. The JSON tests cover two writers, compact
 * and file text, and readers that accept objects or positional arrays and refuse bad input with
 * exact messages. Each test builds its own data, so none depends on another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "color/swatch.h"
#include "json/record.h"

namespace swatch_test {

using namespace brivane;
using namespace brivane::color;

namespace {

// The three flags after the value are locked, named and hidden, so this makes an unlocked, visible
// swatch with named set.
Swatch color_swatch(std::string name, Color c) {
    return {std::move(name), SwatchValue::Color{c, ColorType::Process}, false, true, false};
}
Swatch tint_swatch(std::string name, std::string base, float tint) {
    return {std::move(name), SwatchValue::Tint{std::move(base), tint}, false, true, false};
}

// Parsing is checked on its own, so the returned message comes from converting the value to T.
// Input that converts returns "(accepted)", which matches none of the expected refusals.
template <class T>
std::string read_error(const char* text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    auto r = json::from_value<T>(*v);
    return r ? std::string("(accepted)") : r.error().message();
}

}  // namespace

TEST(Swatch, Defaults) {
    const auto list = swatch::default_swatches();
    ASSERT_EQ(list.size(), 13u);
    const char* names[] = {"[None]",
                           "[Registration]",
                           "[Paper]",
                           "[Black]",
                           "C=100 M=0 Y=0 K=0",
                           "C=0 M=100 Y=0 K=0",
                           "C=0 M=0 Y=100 K=0",
                           "C=0 M=100 Y=100 K=0",
                           "C=100 M=0 Y=100 K=0",
                           "C=100 M=100 Y=0 K=0",
                           "C=15 M=100 Y=100 K=0",
                           "C=75 M=5 Y=100 K=0",
                           "C=100 M=90 Y=10 K=0"};
    for (std::size_t i = 0; i < 13; ++i) {
        EXPECT_EQ(list[i].name, names[i]);
        EXPECT_EQ(list[i].locked, i < 4);
        EXPECT_EQ(list[i].named, i < 4);
        EXPECT_FALSE(list[i].hidden);
    }
    EXPECT_EQ(list[2].value, SwatchValue(SwatchValue::Paper{Color::rgb(1, 1, 1)}));
    EXPECT_EQ(list[3].value, SwatchValue(SwatchValue::Color{Color::cmyk(0, 0, 0, 1), ColorType::Process}));
    // Names show percentages while components are fractions: M=90 stands for 0.9 and Y=10 for 0.1.
    EXPECT_EQ(list[12].value, SwatchValue(SwatchValue::Color{Color::cmyk(1, 0.9f, 0.1f, 0), ColorType::Process}));
}

// RGB is blended towards white, so 0.2 at half tint is 1 - 0.8 * 0.5 = 0.6. CMYK and gray are
// scaled like ink, so gray 0.8 becomes 0.4. Ratios are clamped first, which makes -2 act as 0 and
// 1.5 as 1.
TEST(Swatch, ApplyTint) {
    const struct {
        Color color;
        float tint;
        Color want;
    } cases[] = {
        {Color::rgb(0.2f, 0.4f, 0.6f), 0.5f, Color::rgb(0.6f, 0.7f, 0.8f)},
        {Color::rgb(0.2f, 0.4f, 0.6f), 0, Color::rgb(1, 1, 1)},
        {Color::rgb(0.2f, 0.4f, 0.6f), -2, Color::rgb(1, 1, 1)},
        {Color::rgb(0.2f, 0.4f, 0.6f), 1.5f, Color::rgb(0.2f, 0.4f, 0.6f)},
        {Color::cmyk(0.2f, 0.4f, 0.6f, 1), 0, Color::cmyk(0, 0, 0, 0)},
        {Color::cmyk(0.2f, 0.4f, 0.6f, 1), 0.5f, Color::cmyk(0.1f, 0.2f, 0.3f, 0.5f)},
        {Color::gray(0.8f), 0.5f, Color::gray(0.4f)},
        {Color::rgb(1.5f, 2, -1), 1.0f - 5e-8f, Color::rgb(1.5f, 2, -1)},
        {Color::cmyk(2, 2, 2, 2), 1, Color::cmyk(2, 2, 2, 2)},
    };
    for (const auto& c : cases) {
        const Color got = swatch::apply_tint(c.color, c.tint);
        // Stopping on a model mismatch matters, because the RGB branch dereferences as_rgb() of
        // the expected colour without a test.
        ASSERT_EQ(got.model(), c.want.model());
        EXPECT_EQ(got.to_hex(), c.want.to_hex()) << c.tint;
        if (const auto* g = got.as_rgb()) {
            EXPECT_NEAR(g->r, c.want.as_rgb()->r, 1e-6f);
            EXPECT_NEAR(g->g, c.want.as_rgb()->g, 1e-6f);
            EXPECT_NEAR(g->b, c.want.as_rgb()->b, 1e-6f);
        }
    }
    // This ratio is a float just below 1, and the result must still equal the input. Ordinary
    // blending would not be sure to give back 1.5, 2 and -1 exactly.
    EXPECT_EQ(swatch::apply_tint(Color::rgb(1.5f, 2, -1), 1.0f - 5e-8f), Color::rgb(1.5f, 2, -1));
}

TEST(Swatch, Resolve) {
    auto list = swatch::default_swatches();
    list.push_back(tint_swatch("Half black", "[Black]", 0.5f));
    list.push_back({"Warm paper", SwatchValue::Paper{Color::rgb(0.9f, 0.8f, 0.7f)}, false, true, false});
    // Names may repeat, and lookup takes the first match, so Dup is gray 0.1.
    list.push_back(color_swatch("Dup", Color::gray(0.1f)));
    list.push_back(color_swatch("Dup", Color::gray(0.9f)));
    // A self-reference, a two-step loop and a missing base must all end with no colour rather than
    // endless recursion.
    list.push_back(tint_swatch("Self", "Self", 0.5f));
    list.push_back(tint_swatch("Ping", "Pong", 0.5f));
    list.push_back(tint_swatch("Pong", "Ping", 0.5f));
    list.push_back(tint_swatch("Lost", "Nowhere", 0.5f));
    // Ratios multiply before clamping: 1 * 3 * 0.5 = 1.5 ends as 1 and full black. Clamping the 3
    // on its own first would give 0.5.
    list.push_back(tint_swatch("Strong", "Half black", 3.0f));
    Gradient g;
    // A gradient resolves to its first stop, here K 0.8, which a tint of 0.5 turns into 0.4; with
    // no stops there is no colour.
    g.stops = {{0, Color::cmyk(0, 0, 0, 0.8f), 1, 0.5f}, {1, Color::rgb(1, 0, 0), 1, 0.5f}};
    list.push_back({"Grad", SwatchValue::Gradient{g}, false, true, false});
    list.push_back({"Empty grad", SwatchValue::Gradient{}, false, true, false});
    // A chain of eight tint links ending on a colour, and one of nine.
    list.push_back(color_swatch("Base", Color::cmyk(0, 0, 0, 1)));
    list.push_back(tint_swatch("T1", "Base", 1));
    // T8 follows eight links down to Base and resolves; T9 needs a ninth, which passes the limit
    // and yields nothing.
    for (int i = 2; i <= 9; ++i) list.push_back(tint_swatch("T" + std::to_string(i), "T" + std::to_string(i - 1), 1));
    // Ratios that overflow a float, then meet a ratio of 0: the product is 0, never NaN.
    list.push_back(tint_swatch("Huge1", "Base", 3e38f));
    // The product 9e76 is far above the float maximum of about 3.4e38, yet Huge2 at tint 1 must
    // still clamp to full black.
    list.push_back(tint_swatch("Huge2", "Huge1", 3e38f));
    list.push_back(tint_swatch("Zero", "Huge2", 0));

    const struct {
        const char* name;
        float tint;
        std::optional<Color> want;
    } cases[] = {
        {"[None]", 1, std::nullopt},
        {"[black]", 1, std::nullopt},
        {"Nowhere", 1, std::nullopt},
        {"[Paper]", 0.5f, Color::rgb(1, 1, 1)},
        {"Warm paper", 0.2f, Color::rgb(0.9f, 0.8f, 0.7f)},
        {"[Registration]", 0.5f, Color::cmyk(0.5f, 0.5f, 0.5f, 0.5f)},
        {"[Black]", 1, Color::cmyk(0, 0, 0, 1)},
        {"Half black", 0.5f, Color::cmyk(0, 0, 0, 0.25f)},
        {"Strong", 1, Color::cmyk(0, 0, 0, 1)},
        {"Dup", 1, Color::gray(0.1f)},
        {"Self", 1, std::nullopt},
        {"Ping", 1, std::nullopt},
        {"Lost", 1, std::nullopt},
        {"Grad", 0.5f, Color::cmyk(0, 0, 0, 0.4f)},
        {"Empty grad", 1, std::nullopt},
        {"T8", 1, Color::cmyk(0, 0, 0, 1)},
        {"T9", 1, std::nullopt},
        {"Zero", 1, Color::cmyk(0, 0, 0, 0)},
        {"Huge2", 0, Color::cmyk(0, 0, 0, 0)},
        {"Huge2", 1, Color::cmyk(0, 0, 0, 1)},
    };
    // Lookup is case-sensitive, so [black] finds nothing. Paper ignores the tint, as Warm paper at
    // 0.2 shows, while registration at 0.5 puts 0.5 in all four inks.
    for (const auto& c : cases) EXPECT_EQ(swatch::resolve(list, c.name, c.tint), c.want) << c.name;
}

TEST(Swatch, CmykName) {
    // Halves round away from zero: 12.5 gives 13. The precision of the product matters: in float,
    // 0.005f * 100 rounds to exactly 0.5 and so gives 1, while in double it stays just below and
    // would give 0.
    EXPECT_EQ(swatch::cmyk_name(0.125f, 0.005f, 0.5f, 1), "C=13 M=1 Y=50 K=100");
    EXPECT_EQ(swatch::cmyk_name(-0.006f, 0, 0, 0), "C=-1 M=0 Y=0 K=0");
    // NaN becomes 0, and values too large for a 32-bit integer saturate at its limits instead of
    // going through an undefined conversion.
    EXPECT_EQ(swatch::cmyk_name(NAN, 1e30f, -1e30f, 0.15f), "C=0 M=2147483647 Y=-2147483648 K=15");
}

TEST(SwatchJson, WritesAndReads) {
    const Swatch s = tint_swatch("Half", "[Black]", 0.5f);
    // File text keeps the order name, value, locked, named and leaves hidden out when it is false.
    EXPECT_EQ(json::to_file_text(s).value(),
              "{\n  \"name\": \"Half\",\n  \"value\": {\n    \"kind\": \"tint\",\n    \"base\": \"[Black]\",\n"
              "    \"tint\": 0.5\n  },\n  \"locked\": false,\n  \"named\": true\n}");
    Swatch hidden = color_swatch("H", Color::gray(1));
    hidden.hidden = true;
    // Compact text sorts the keys at each level, and hidden appears because it is true.
    EXPECT_EQ(
        json::to_compact_text(hidden),
        R"({"hidden":true,"locked":false,"name":"H","named":true,"value":{"color":{"k":1.0,"model":"gray"},"color_type":"process","kind":"color"}})");

    auto list = swatch::default_swatches();
    Gradient g;
    g.kind = GradientKind::Radial;
    g.stops = {{0, Color::cmyk(0, 0, 0, 0.8f), 1, 0.25f}, {1, Color::rgb(1, 0, 0), 0.5f, 0.5f}};
    list.push_back({"Grad", SwatchValue::Gradient{g}, false, true, false});
    list.push_back(hidden);
    list.push_back({"Spot", SwatchValue::Color{Color::rgb(0.1f, 0.2f, 0.3f), ColorType::Spot}, false, true, false});
    auto text = json::to_file_text(list);
    ASSERT_TRUE(text);
    auto back = json::from_text<std::vector<Swatch>>(*text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, list);
    EXPECT_EQ(json::from_value<std::vector<Swatch>>(json::to_value(list)), list);
}

TEST(SwatchJson, ReadForms) {
    auto plain = json::from_text<Swatch>(R"({"name": "X", "value": {"kind": "none"}})");
    ASSERT_TRUE(plain);
    // Only name and value are required; the three flags default to false.
    EXPECT_EQ(*plain, (Swatch{"X", SwatchValue::None{}, false, false, false}));
    auto arr = json::from_text<Swatch>(R"(["X", ["tint", "[Black]", 0.5], true])");
    ASSERT_TRUE(arr);
    EXPECT_EQ(*arr, (Swatch{"X", SwatchValue::Tint{"[Black]", 0.5f}, true, false, false}));
    // The variant's fields are buffered content, where a position may stand for a name; the kind
    // itself must be a string.
    auto numeric = json::from_text<SwatchValue>(
        R"({"kind": "color", "color": {"model": 1, "c": 0, "m": 0, "y": 0, "k": 1}, "color_type": {"spot": null}})");
    ASSERT_TRUE(numeric) << numeric.error().message();
    EXPECT_EQ(*numeric, SwatchValue(SwatchValue::Color{Color::cmyk(0, 0, 0, 1), ColorType::Spot}));
    EXPECT_EQ(json::from_text<SwatchValue>(R"({"kind": 3})").error().message(),
              "invalid type: integer `3`, expected variant identifier");
    // Fields that the chosen kind does not use are ignored without a type check, so a number for
    // color is accepted here.
    auto extra = json::from_text<SwatchValue>(R"({"kind": "registration", "color": 5})");
    ASSERT_TRUE(extra);
    EXPECT_EQ(*extra, SwatchValue(SwatchValue::Registration{}));
    auto grad =
        json::from_text<SwatchValue>(R"(["gradient", ["Linear", [[0, ["gray", 0]], [1, ["gray", 1], 0.5, 0.3]]]])");
    ASSERT_TRUE(grad) << grad.error().message();
    ASSERT_NE(grad->get<SwatchValue::Gradient>(), nullptr);
    EXPECT_EQ(grad->get<SwatchValue::Gradient>()->gradient.stops[1].midpoint, 0.3f);
}

TEST(SwatchJson, Refusals) {
    const std::string kinds = "one of `none`, `paper`, `registration`, `color`, `tint`, `gradient`";
    const struct {
        const char* json;
        std::string message;
    } swatch_cases[] = {
        {R"({"value": {"kind": "none"}})", "missing field `name`"},
        {R"({"name": "X"})", "missing field `value`"},
        {R"(["X"])", "invalid length 1, expected struct Swatch with 5 elements"},
        {R"(["X", {"kind": "none"}, false, false, false, 1])", "invalid length 6, expected fewer elements in array"},
        {R"("X")", "invalid type: string \"X\", expected struct Swatch"},
    };
    for (const auto& c : swatch_cases) EXPECT_EQ(read_error<Swatch>(c.json), c.message) << c.json;

    const struct {
        const char* json;
        std::string message;
    } value_cases[] = {
        {R"({"base": "X"})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"({"kind": "Tint"})", "unknown variant `Tint`, expected " + kinds},
        {R"({"kind": "tint", "base": "[Black]"})", "missing field `tint`"},
        {R"({"kind": "color", "color": {"model": "gray", "k": 1}})", "missing field `color_type`"},
        {R"({"kind": "color", "color": {"model": "gray", "k": 1}, "color_type": "global"})",
         "unknown variant `global`, expected `process` or `spot`"},
        {R"({"kind": "tint", "base": "X", "tint": 1e39})",
         "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected a finite f32"},
        {R"(["paper"])", "invalid length 0, expected struct variant SwatchValue::Paper with 1 element"},
        {R"(["color", {"model": "gray", "k": 1}])",
         "invalid length 1, expected struct variant SwatchValue::Color with 2 elements"},
        {R"(["tint", "X"])", "invalid length 1, expected struct variant SwatchValue::Tint with 2 elements"},
        {R"(["gradient"])", "invalid length 0, expected struct variant SwatchValue::Gradient with 1 element"},
        {"7", "invalid type: integer `7`, expected internally tagged enum SwatchValue"},
        {R"({"kind": "paper", "color": "#fff"})",
         "invalid type: string \"#fff\", expected internally tagged enum Color"},
    };
    // Array lengths are counted without the kind, so ["paper"] has length 0. The number 1e39 is
    // valid JSON but exceeds the float range, so it is refused rather than read as infinity.
    for (const auto& c : value_cases) EXPECT_EQ(read_error<SwatchValue>(c.json), c.message) << c.json;
}

}  // namespace swatch_test
