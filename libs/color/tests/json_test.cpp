/*
 * Pins down the JSON form of the colour types: what is written, what is accepted and the exact
 * message for each refusal. Two small helpers parse a text and convert it, one returning the error
 * message and the other the value. Writing has two routes, file text and compact text, which
 * differ in key order and in how floats are printed. Several tests go through a written form and
 * back to show that nothing is lost.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <bit>
#include <cstdint>

#include "color/blend.h"
#include "color/cms.h"
#include "color/color.h"
#include "color/icc.h"
#include "color/proof.h"
#include "json/record.h"

namespace json_test {

using namespace brivane;
using namespace brivane::color;

namespace {

// The text must be valid JSON, since only the conversion to T is meant to fail. If it succeeds,
// the result is "(accepted)", so the comparison in the caller fails with a readable text.
template <class T>
std::string read_error(const char* text, json::ReadMode mode = {}) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    auto r = json::from_value<T>(*v, mode);
    return r ? std::string("(accepted)") : r.error().message();
}

// Records a failure and returns a default T, so the caller's remaining checks still run. T must be
// default-constructible for that.
template <class T>
T read_ok(const char* text, json::ReadMode mode = {}) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    auto r = json::from_value<T>(*v, mode);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message());
    return r ? *r : T{};
}

// The model and the bit patterns of the components.
std::vector<std::uint32_t> bits(const Color& c) {
    std::vector<float> f;
    if (const auto* v = c.as_rgb()) f = {v->r, v->g, v->b};
    if (const auto* v = c.as_cmyk()) f = {v->c, v->m, v->y, v->k};
    if (const auto* v = c.as_gray()) f = {v->k};
    std::vector<std::uint32_t> out = {static_cast<std::uint32_t>(c.model())};
    for (float x : f) out.push_back(std::bit_cast<std::uint32_t>(x));
    return out;
}

}  // namespace

TEST(BlendModeJson, WritesAndReads) {
    // The index is cast straight to the enum, so the table of names must keep the order of the
    // enumerators.
    for (std::size_t i = 0; i < BLEND_MODE_NAMES.size(); ++i) {
        const auto mode = static_cast<BlendMode>(i);
        EXPECT_EQ(json::to_compact_text(mode), "\"" + std::string(BLEND_MODE_NAMES[i]) + "\"");
        EXPECT_EQ(json::from_value<BlendMode>(json::to_value(mode)), mode);
    }
    // The map form, with the name as its only key and null as its value, is accepted as well as
    // the plain string.
    EXPECT_EQ(read_ok<BlendMode>(R"({"Screen": null})"), BlendMode::Screen);
    const std::string all =
        "one of `Normal`, `Darken`, `Multiply`, `ColorBurn`, `Lighten`, `Screen`, `ColorDodge`, `Overlay`, "
        "`SoftLight`, "
        "`HardLight`, `Difference`, `Exclusion`, `Hue`, `Saturation`, `Color`, `Luminosity`";
    // Names are matched exactly, with no help for case or spaces. In the map form the number of
    // keys is held to one, so an empty map and one with two keys give the same message.
    const struct {
        const char* json;
        std::string message;
    } cases[] = {
        {R"("colorBurn")", "unknown variant `colorBurn`, expected " + all},
        {R"("Color Burn")", "unknown variant `Color Burn`, expected " + all},
        {R"({"multiply": null})", "unknown variant `multiply`, expected " + all},
        {R"({"Screen": 1})", "invalid type: integer `1`, expected unit"},
        {R"({"Screen": null, "Hue": null})", "invalid value: map, expected map with a single key"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {"5", "invalid type: integer `5`, expected string or map"},
        {"true", "invalid type: boolean `true`, expected string or map"},
        {"null", "invalid type: null, expected string or map"},
        {R"(["Normal"])", "invalid type: sequence, expected string or map"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<BlendMode>(c.json), c.message) << c.json;
}

TEST(IntentJson, WritesAndReads) {
    EXPECT_EQ(json::to_compact_text(Intent::RelativeColorimetric), "\"relativeColorimetric\"");
    for (Intent i :
         {Intent::Perceptual, Intent::RelativeColorimetric, Intent::Saturation, Intent::AbsoluteColorimetric})
        EXPECT_EQ(json::from_value<Intent>(json::to_value(i)), i);
    // An intent can be given in the map form too, although the messages below ask only for a
    // variant identifier.
    EXPECT_EQ(read_ok<Intent>(R"({"saturation": null})"), Intent::Saturation);
    const std::string all = "one of `perceptual`, `relativeColorimetric`, `saturation`, `absoluteColorimetric`";
    const struct {
        const char* json;
        std::string message;
    } cases[] = {
        {R"("Perceptual")", "unknown variant `Perceptual`, expected " + all},
        {R"("relative")", "unknown variant `relative`, expected " + all},
        {"1", "invalid type: integer `1`, expected variant identifier"},
        {"null", "invalid type: null, expected variant identifier"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<Intent>(c.json), c.message) << c.json;
}

TEST(ColorJson, Writes) {
    // File text keeps the declared order with `model` first, and whole numbers are written with a
    // decimal point.
    EXPECT_EQ(json::to_file_text(Color::cmyk(0, 0, 0, 1)).value(),
              "{\n  \"model\": \"cmyk\",\n  \"c\": 0.0,\n  \"m\": 0.0,\n  \"y\": 0.0,\n  \"k\": 1.0\n}");
    // Floats are written with the fewest digits that still give the same float: 128 / 255 becomes
    // 0.5019608.
    EXPECT_EQ(json::to_file_text(Color::rgb(1, 128.0f / 255.0f, 0.1f)).value(),
              "{\n  \"model\": \"rgb\",\n  \"r\": 1.0,\n  \"g\": 0.5019608,\n  \"b\": 0.1\n}");
    // Compact text sorts the keys, so `k` comes before `model`. It also prints the float after
    // widening to double, which is why 0.1f shows as 0.10000000149011612.
    EXPECT_EQ(json::to_compact_text(Color::gray(0.1f)), R"({"k":0.10000000149011612,"model":"gray"})");
    // A component that is not finite cannot be written to a file.
    EXPECT_FALSE(json::to_file_text(Color::gray(NAN)));
}

TEST(ColorJson, Reads) {
    // Keys may come in any order and unknown ones such as `tint` are ignored. Components are not
    // clamped: 255 and -2 are kept as they are. The array form starts with the model's name,
    // followed by the components in order.
    const struct {
        const char* json;
        Color want;
    } cases[] = {
        {R"({"k": 1, "model": "gray"})", Color::gray(1)},
        {R"({"model": "gray", "k": 1, "tint": 0.5})", Color::gray(1)},
        {R"({"model": "rgb", "r": 1, "g": 0, "b": 255})", Color::rgb(1, 0, 255)},
        {R"({"model": "cmyk", "c": 0.1, "m": -2, "y": 0.3, "k": 1e-3})", Color::cmyk(0.1f, -2, 0.3f, 0.001f)},
        {R"(["cmyk", 0, 0, 0, 1])", Color::cmyk(0, 0, 0, 1)},
        {R"(["gray", 0.25])", Color::gray(0.25f)},
        {R"(["rgb", 0.5, 0.25, 1])", Color::rgb(0.5f, 0.25f, 1)},
    };
    for (const auto& c : cases) EXPECT_EQ(read_ok<Color>(c.json), c.want) << c.json;

    // Within a swatch the tag may be the variant's position.
    const json::ReadMode swatch{true};
    EXPECT_EQ(read_ok<Color>(R"({"model": 1, "c": 0, "m": 0, "y": 0, "k": 1})", swatch), Color::cmyk(0, 0, 0, 1));
    EXPECT_EQ(read_ok<Color>(R"([2, 0.5])", swatch), Color::gray(0.5f));
}

TEST(ColorJson, Refusals) {
    const std::string tags = "one of `rgb`, `cmyk`, `gray`";
    // `swatch` selects the read mode. The same tag 1 that is accepted within a swatch is refused
    // outside it. With positions allowed, 3 is out of range, while -1 is already the wrong type.
    // 1e39 is a valid double but exceeds the largest float, about 3.4e38. Array lengths are
    // counted without the tag, so ["rgb", 1, 0] has length 2.
    const struct {
        const char* json;
        bool swatch;
        std::string message;
    } cases[] = {
        {R"("#ff0000")", false, "invalid type: string \"#ff0000\", expected internally tagged enum Color"},
        {"null", false, "invalid type: null, expected internally tagged enum Color"},
        {"0.5", false, "invalid type: floating point `0.5`, expected internally tagged enum Color"},
        {R"({})", false, "missing field `model`"},
        {R"([])", false, "missing field `model`"},
        {R"({"model": "RGB", "r": 1, "g": 0, "b": 0})", false, "unknown variant `RGB`, expected " + tags},
        {R"({"model": 1, "c": 0, "m": 0, "y": 0, "k": 1})", false,
         "invalid type: integer `1`, expected variant identifier"},
        {R"({"model": 3, "k": 1})", true, "invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {R"({"model": -1, "k": 1})", true, "invalid type: integer `-1`, expected variant identifier"},
        {R"({"model": "rgb", "r": 1, "g": 0})", false, "missing field `b`"},
        {R"({"model": "cmyk", "k": 1})", false, "missing field `c`"},
        {R"({"model": "gray", "k": "1"})", false, "invalid type: string \"1\", expected f32"},
        {R"({"model": "gray", "k": 1e39})", false,
         "invalid value: floating point `1000000000000000000000000000000000000000.0`, expected a finite f32"},
        {R"(["rgb", 1, 0])", false, "invalid length 2, expected struct variant Color::Rgb with 3 elements"},
        {R"(["cmyk", 1])", false, "invalid length 1, expected struct variant Color::Cmyk with 4 elements"},
        {R"(["gray"])", false, "invalid length 0, expected struct variant Color::Gray with 1 element"},
        {R"(["rgb", 1, 0, 0, 0])", false, "invalid length 4, expected 3 elements in sequence"},
        {R"(["gray", 1, 0])", false, "invalid length 2, expected 1 element in sequence"},
        {R"(["gray", null])", false, "invalid type: null, expected f32"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<Color>(c.json, json::ReadMode{c.swatch}), c.message) << c.json;
}

TEST(ColorJson, RoundTripsBitForBit) {
    // Values that show up lost precision or a lost sign: thirds, a very small number, components
    // outside 0 to 1, and a negative zero.
    const Color colors[] = {Color::rgb(0.1f, 1.0f / 3.0f, 128.0f / 255.0f), Color::cmyk(1e-8f, 0.7f, -0.5f, 2.5f),
                            Color::gray(0.30000001f), Color::rgb(0, -0.0f, 1)};
    for (const Color& c : colors) {
        auto text = json::to_file_text(c);
        ASSERT_TRUE(text);
        auto back = json::from_text<Color>(*text);
        ASSERT_TRUE(back) << *text;
        // The text route is compared by bits, because `==` would not notice if -0.0 came back as
        // 0.0.
        EXPECT_EQ(bits(*back), bits(c)) << *text;
        EXPECT_EQ(json::from_value<Color>(json::to_value(c)), c);
    }
}

TEST(ColorSettingsJson, WritesAndReads) {
    // Only three fields are changed, so the expected text also fixes the default RGB space, sRGB.
    ColorSettings s;
    s.cmyk = "Device CMYK (uncalibrated)";
    s.intent = Intent::Perceptual;
    s.bpc = false;
    EXPECT_EQ(json::to_file_text(s).value(),
              "{\n  \"rgb\": \"sRGB IEC61966-2.1\",\n  \"cmyk\": \"Device CMYK (uncalibrated)\",\n"
              "  \"intent\": \"perceptual\",\n  \"bpc\": false\n}");
    EXPECT_EQ(json::from_value<ColorSettings>(json::to_value(s)), s);
    // The array form gives the fields in their declared order: rgb, cmyk, intent, bpc.
    EXPECT_EQ(read_ok<ColorSettings>(R"(["a", "b", "saturation", true])"),
              (ColorSettings{"a", "b", Intent::Saturation, true}));
    // `bpc` has no default when reading, even though a newly made ColorSettings has a value for
    // it.
    EXPECT_EQ(read_error<ColorSettings>(R"({"rgb": "a", "cmyk": "b", "intent": "perceptual"})"), "missing field `bpc`");
    EXPECT_EQ(read_error<ColorSettings>("3"), "invalid type: integer `3`, expected struct ColorSettings");
    // The strict reader works on the text itself and reports a repeated key instead of letting one
    // of the values win. Only the start of the message is compared, as more may follow it.
    auto dup = json::from_text_strict<ColorSettings>(
        R"({"rgb": "a", "rgb": "b", "cmyk": "c", "intent": "perceptual", "bpc": true})");
    ASSERT_FALSE(dup);
    EXPECT_TRUE(dup.error().message().starts_with("duplicate field `rgb`")) << dup.error().message();
}

TEST(ProofJson, TargetsAndSetups) {
    // `profile` is written only for the `cmyk` kind; the other kinds consist of `kind` alone.
    const struct {
        ProofTarget target;
        const char* json;
    } targets[] = {
        {{ProofTarget::Kind::WorkingCmyk, {}}, R"({"kind":"workingCmyk"})"},
        {ProofTarget::cmyk("Press"), R"({"kind":"cmyk","profile":"Press"})"},
        {{ProofTarget::Kind::Deuteranopia, {}}, R"({"kind":"deuteranopia"})"},
    };
    for (const auto& t : targets) {
        EXPECT_EQ(json::to_compact_text(t.target), t.json);
        EXPECT_EQ(read_ok<ProofTarget>(t.json), t.target);
    }
    // The profile may stand before the kind that gives it its meaning, so the reader can't depend
    // on the order of keys.
    EXPECT_EQ(read_ok<ProofTarget>(R"({"profile": "X", "kind": "cmyk"})"), ProofTarget::cmyk("X"));
    EXPECT_EQ(read_ok<ProofTarget>(R"(["cmyk", "X"])"), ProofTarget::cmyk("X"));
    EXPECT_EQ(read_error<ProofTarget>(R"({"profile": "X"})"), "missing field `kind`");
    EXPECT_EQ(read_error<ProofTarget>(R"({"kind": "cmyk"})"), "missing field `profile`");
    EXPECT_EQ(read_error<ProofTarget>(R"({"kind": "sRGB"})"),
              "unknown variant `sRGB`, expected one of `workingCmyk`, `cmyk`, `legacyMacRgb`, `srgb`, `monitorRgb`, "
              "`protanopia`, `deuteranopia`");
    EXPECT_EQ(read_error<ProofTarget>("1"), "invalid type: integer `1`, expected adjacently tagged enum ProofTarget");

    ProofSetup setup;
    setup.target = ProofTarget::cmyk("Press");
    // A setup without separations leaves that key out instead of writing null. The rest shows the
    // defaults: relative colorimetric and no paper simulation.
    EXPECT_EQ(json::to_compact_text(setup),
              R"({"intent":"relativeColorimetric","simulatePaper":false,"target":{"kind":"cmyk","profile":"Press"}})");
    setup.separations = std::vector<std::string>{"Cyan", "Spot 1"};
    EXPECT_EQ(json::from_value<ProofSetup>(json::to_value(setup)), setup);
    // `simulatePaper` and `separations` may be left out and then read as false and none. `intent`
    // and `target` are required, as the next checks show, although a setup made in code has a
    // default intent.
    const ProofSetup read = read_ok<ProofSetup>(R"({"target": {"kind": "srgb"}, "intent": "perceptual"})");
    EXPECT_FALSE(read.simulatePaper);
    EXPECT_FALSE(read.separations);
    EXPECT_EQ(read_error<ProofSetup>(R"({"target": {"kind": "srgb"}})"), "missing field `intent`");
    EXPECT_EQ(read_error<ProofSetup>(R"({"intent": "perceptual"})"), "missing field `target`");
    EXPECT_EQ(read_error<ProofSetup>("[]"), "invalid length 0, expected struct ProofSetup with 4 elements");
}

TEST(ProfileInfoJson, Writes) {
    EXPECT_EQ(json::to_file_text(ProfileInfo{"Press", ProfileKind::Cmyk, false}).value(),
              "{\n  \"name\": \"Press\",\n  \"kind\": \"cmyk\",\n  \"builtin\": false\n}");
    // Uses the live registry, which other tests may have added to. Only the first entry is
    // checked, because the built-in profiles stay in front.
    std::vector<ProfileInfo> list = cms::profiles();
    const auto v = json::to_value(list);
    ASSERT_TRUE(v.is_array());
    EXPECT_EQ(v[0]["name"], "sRGB IEC61966-2.1");
    EXPECT_EQ(v[0]["kind"], "rgb");
    EXPECT_EQ(v[0]["builtin"], true);
}

}  // namespace json_test
