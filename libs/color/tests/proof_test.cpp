/*
 * Checks proof targets from their text form to the rendered colour, using the active engine. A
 * target goes through proof_setup, which adds intent and paper choice, and then either to
 * proof_srgb for a single colour or to proof_lut for a sampled table. Tables sit in a cache that
 * outlives a single call, so the table test clears it before counting entries or comparing
 * identities.
 */
#include <gtest/gtest.h>

#include "color/cms.h"
#include "color/proof.h"
#include "test_support.h"

namespace proof_test {

using namespace brivane::color;
using namespace color_test;

namespace {
// A tolerance of 0 turns this into an exact comparison, which the clamp and pass-through cases
// rely on.
void expect_near3(const Vec3& got, const Vec3& want, float tol) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << "component " << i;
}
}  // namespace

TEST(ProofTarget, IdsAndParsing) {
    const struct {
        const char* text;
        std::optional<ProofTarget> want;
    } cases[] = {
        {"workingCmyk", ProofTarget{ProofTarget::Kind::WorkingCmyk, {}}},
        {"cmyk", ProofTarget{ProofTarget::Kind::WorkingCmyk, {}}},
        {"cmyk:", ProofTarget::cmyk("")},
        {"cmyk:Some Press", ProofTarget::cmyk("Some Press")},
        {"legacyMacRgb", ProofTarget{ProofTarget::Kind::LegacyMacRgb, {}}},
        {"macRgb", ProofTarget{ProofTarget::Kind::LegacyMacRgb, {}}},
        {"srgb", ProofTarget{ProofTarget::Kind::Srgb, {}}},
        {"sRGB", ProofTarget{ProofTarget::Kind::Srgb, {}}},
        {"monitor", ProofTarget{ProofTarget::Kind::MonitorRgb, {}}},
        {"monitorRgb", ProofTarget{ProofTarget::Kind::MonitorRgb, {}}},
        {"protanopia", ProofTarget{ProofTarget::Kind::Protanopia, {}}},
        {"deuteranopia", ProofTarget{ProofTarget::Kind::Deuteranopia, {}}},
        {"SRGB", std::nullopt},
        {"Cmyk:x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ProofTarget::parse(c.text), c.want) << c.text;
    for (const auto& c : cases) {
        if (c.want) {
            // The round trip starts from the target, not the text, because aliases such as cmyk
            // and workingCmyk give equal targets and one id cannot match both texts.
            EXPECT_EQ(ProofTarget::parse(c.want->id()), c.want);
        }
    }
    EXPECT_EQ(ProofTarget::cmyk("X").id(), "cmyk:X");
}

TEST(Proof, SingleValues) {
    const auto e = cms::active();
    const struct {
        ProofTarget target;
        Vec3 in, want;
        float tol;
    } cases[] = {
        {{ProofTarget::Kind::Protanopia, {}}, {1, 0, 0}, {0.427f, 0.373f, 0}, 0.001f},
        {{ProofTarget::Kind::Protanopia, {}}, {1, 1, 1}, {1, 1, 1}, 1e-6f},
        {{ProofTarget::Kind::Deuteranopia, {}}, {1, 1, 1}, {1, 1, 1}, 1e-6f},
        {{ProofTarget::Kind::LegacyMacRgb, {}}, {0.5f, 0, 1}, {0.572f, 0, 1}, 0.001f},
        {{ProofTarget::Kind::Srgb, {}}, {0.3f, 1.5f, -2}, {0.3f, 1, 0}, 0},
        {{ProofTarget::Kind::MonitorRgb, {}}, {0.3f, 0.2f, 0.1f}, {0.3f, 0.2f, 0.1f}, 0},
        {ProofTarget::cmyk(""), {0.3f, 0.2f, 0.1f}, {0.3f, 0.2f, 0.1f}, 0},
        {ProofTarget::cmyk("No Such Press"), {0.3f, 0.2f, 0.1f}, {0.3f, 0.2f, 0.1f}, 0},
        {ProofTarget::cmyk("Device CMYK (uncalibrated)"), {0.3f, 0.2f, 0.1f}, {0.3f, 0.2f, 0.1f}, 1e-6f},
        {{ProofTarget::Kind::WorkingCmyk, {}}, {1, 1, 1}, {1, 1, 1}, 1e-5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.id());
        // The setup defaults to relative colorimetric without paper. An empty or unknown press
        // name returns the input unchanged, and the sRGB target clamps 1.5 to 1 and -2 to 0.
        expect_near3(e->proof_srgb(c.in, proof_setup(c.target)), c.want, c.tol);
    }
    // Paper simulation keeps the paper colour.
    const Vec3 paper =
        e->proof_srgb({1, 1, 1}, proof_setup({ProofTarget::Kind::WorkingCmyk, {}}, Intent::RelativeColorimetric, true));
    // Without paper simulation white stays white within 1e-5, so a blue component under 0.99 comes
    // from the paper flag.
    EXPECT_LT(paper[2], 0.99f);
    // Through the generic model a saturated blue loses chroma.
    const Vec3 blue = e->proof_srgb({0, 0, 1}, proof_setup({ProofTarget::Kind::WorkingCmyk, {}}));
    EXPECT_GT(blue[0], 0.05f);
}

TEST(Proof, TablesAndCache) {
    const auto e = cms::active();
    cms::clear_proof_cache();
    const auto identity = e->proof_lut(proof_setup({ProofTarget::Kind::Srgb, {}}));
    ASSERT_EQ(identity->table.size(), 4913u);
    // With 17 nodes per channel the table has 17 * 17 * 17 = 4913 entries. Red varies slowest and
    // blue fastest, so index 867 + 85 + 7 = 959 is the node for 3/16, 5/16, 7/16.
    EXPECT_EQ(identity->table[289 * 3 + 17 * 5 + 7], (Vec3{3 / 16.0f, 5 / 16.0f, 7 / 16.0f}));
    expect_near3(identity->apply({0.3f, 0.61f, 0.97f}), {0.3f, 0.61f, 0.97f}, 1e-5f);
    EXPECT_EQ(identity->apply({1, 1, 1}), identity->table.back());
    EXPECT_EQ(identity->apply({0, 0, 0}), identity->table.front());
    // Inputs are clamped before the lookup, so -3 reads as 0 and 7 as 1.
    EXPECT_EQ(identity->apply({-3, 7, 0.5f}), identity->apply({0, 1, 0.5f}));

    const auto protan = e->proof_lut(proof_setup({ProofTarget::Kind::Protanopia, {}}));
    // Pure red falls on a grid node, so the table must return the directly computed colour with no
    // interpolation error.
    EXPECT_EQ(protan->apply({1, 0, 0}), e->proof_srgb({1, 0, 0}, proof_setup({ProofTarget::Kind::Protanopia, {}})));

    // Same setup: the same table; separations are not part of the key.
    ProofSetup with_seps = proof_setup({ProofTarget::Kind::Srgb, {}});
    with_seps.separations = std::vector<std::string>{"Cyan"};
    EXPECT_EQ(e->proof_lut(with_seps), identity);
    EXPECT_EQ(cms::proof_cache_size(), 2u);

    // Nine setups in turn: the first is evicted and rebuilt.
    cms::clear_proof_cache();
    std::vector<ProofSetup> setups;
    // Three intents times three kinds give nine distinct keys, one more than the cache holds.
    for (Intent i : {Intent::Perceptual, Intent::RelativeColorimetric, Intent::Saturation})
        for (auto k : {ProofTarget::Kind::Srgb, ProofTarget::Kind::MonitorRgb, ProofTarget::Kind::LegacyMacRgb})
            setups.push_back(proof_setup({k, {}}, i));
    const auto first = e->proof_lut(setups[0]);
    for (std::size_t i = 1; i < 8; ++i) (void)e->proof_lut(setups[i]);
    // Eight setups still fit, so this is a hit. It must not renew the entry: the next insertion
    // evicts setups[0] although it was used last, so eviction follows insertion order rather than
    // recency.
    EXPECT_EQ(e->proof_lut(setups[0]), first);
    (void)e->proof_lut(setups[8]);
    EXPECT_EQ(cms::proof_cache_size(), 8u);
    EXPECT_NE(e->proof_lut(setups[0]), first);
}

}  // namespace proof_test
