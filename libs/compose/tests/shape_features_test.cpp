/*
 * Checks the steps that turn character attributes and text into shaping input: OpenType feature
 * lists, upright or sideways runs, and segment sizes. The tests are mostly tables whose rows set a
 * few attributes on fresh default properties and compare the whole result. Feature lists are
 * compared as ordered text, so a change of order fails as well as a change of value. Nothing here
 * loads a font.
 */
#include "compose/shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc/attrs/char_attrs.h"

namespace shape_features_test {

using namespace brivane;
using namespace brivane::compose::shape;

namespace {

// The settings as "tag=value" texts, checking that each covers the whole run.
std::vector<std::string> settings(const std::vector<fonts::FeatureSetting>& list) {
    // The end value is the largest 32-bit unsigned number, which marks a setting as open-ended.
    // The range checks do not stop the conversion, so a bad range still yields a readable list for
    // the caller's comparison.
    std::vector<std::string> out;
    for (const fonts::FeatureSetting& f : list) {
        EXPECT_EQ(f.start, 0u);
        EXPECT_EQ(f.end, 4294967295u);
        out.push_back(f.tag.str() + "=" + std::to_string(f.value));
    }
    return out;
}

}  // namespace

TEST(FeatureList, FromAttributes) {
    using V = std::vector<std::string>;
    // set is a plain function pointer, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* what;
        void (*set)(doc::CharProps&);
        V expected;
    };
    // A bare tag or one with "+" gives 1 and one with "-" gives 0; entries whose tag is not four
    // characters long, such as "smcp1" or the empty one, are dropped. Tracking of 5e-10 counts as
    // none, while 0.001 already switches off liga and clig. A positional form turns its own tag on
    // and the other three off, and an unknown form adds nothing. Manual kerning disables the
    // font's kern just as no kerning does, but optical kerning leaves it alone.
    const Case cases[] = {
        {"defaults", [](doc::CharProps&) {}, {}},
        {"otf entries", [](doc::CharProps& p) { p.otfFeatures = {"ss01", "-liga", "+zero", "smcp1", ""}; },
         {"ss01=1", "liga=0", "zero=1"}},
        {"tiny tracking", [](doc::CharProps& p) { p.tracking = 5e-10; }, {}},
        {"tracking", [](doc::CharProps& p) { p.tracking = 0.001; }, {"liga=0", "clig=0"}},
        {"ligatures off", [](doc::CharProps& p) { p.ligatures = false; }, {"liga=0", "clig=0"}},
        {"medial", [](doc::CharProps& p) { p.positionalForm = "Medial"; }, {"isol=0", "init=0", "medi=1", "fina=0"}},
        {"other positional form", [](doc::CharProps& p) { p.positionalForm = "Automatic"; }, {}},
        {"kerning none", [](doc::CharProps& p) { p.kerning = doc::Kerning::none(); }, {"kern=0"}},
        {"kerning manual", [](doc::CharProps& p) { p.kerning = doc::Kerning::manual(50); }, {"kern=0"}},
        {"kerning optical", [](doc::CharProps& p) { p.kerning = doc::Kerning::optical(); }, {}},
        {"all caps", [](doc::CharProps& p) { p.capitalization = doc::Capitalization::AllCaps; }, {"case=1"}},
        {"small caps", [](doc::CharProps& p) { p.capitalization = doc::Capitalization::SmallCaps; }, {"smcp=1"}},
        {"all small caps", [](doc::CharProps& p) { p.capitalization = doc::Capitalization::OpenTypeAllSmallCaps; },
         {"smcp=1", "c2sc=1"}},
        {"ot superscript", [](doc::CharProps& p) { p.position = doc::Position::OtSuperscript; }, {"sups=1"}},
        {"ot denominator", [](doc::CharProps& p) { p.position = doc::Position::OtDenominator; }, {"dnom=1"}},
        {"superscript adds nothing", [](doc::CharProps& p) { p.position = doc::Position::Superscript; }, {}},
        {"JIS04", [](doc::CharProps& p) { p.glyphForm = "JIS04Form"; }, {"jp04=1"}},
        {"expert", [](doc::CharProps& p) { p.glyphForm = "ExpertForm"; }, {"expt=1"}},
        {"in table order",
         [](doc::CharProps& p) {
             // The attributes are set in a different order from the expected tags, which shows
             // that the order of the list comes from feature_list and not from the assignments.
             p.positionalForm = "Final";
             p.otfFeatures = {"onum"};
             p.glyphForm = "TraditionalForm";
             p.position = doc::Position::OtNumerator;
             p.capitalization = doc::Capitalization::SmallCaps;
             p.ligatures = false;
             p.kerning = doc::Kerning::none();
         },
         {"kern=0", "liga=0", "clig=0", "smcp=1", "numr=1", "trad=1", "onum=1", "isol=0", "init=0", "medi=0",
          "fina=1"}},
    };
    for (const Case& c : cases) {
        doc::CharProps p;
        c.set(p);
        EXPECT_EQ(settings(feature_list(p)), c.expected) << c.what;
    }
}

// The vertical list keeps the base settings and appends hkna=0 and vkna=1, rather than editing the
// earlier hkna=1 in place. This happens only when the flag is true and the attributes ask for
// hkna; otherwise the base list comes back unchanged.
TEST(FeatureList, VerticalKana) {
    doc::CharProps p;
    p.otfFeatures = {"hkna", "-liga"};
    auto base = feature_list(p);
    EXPECT_EQ(settings(vertical_feature_list(base, p, false)), settings(base));
    EXPECT_EQ(settings(vertical_feature_list(base, p, true)),
              (std::vector<std::string>{"hkna=1", "liga=0", "hkna=0", "vkna=1"}));
    // Without hkna there is nothing to swap, so even the vertical case adds no vkna.
    p.otfFeatures = {"-liga"};
    EXPECT_EQ(settings(vertical_feature_list(feature_list(p), p, true)), (std::vector<std::string>{"liga=0"}));
}

TEST(SegmentRuns, UprightAndSideways) {
    struct Case {
        std::string text;
        bool upright_cjk;
        std::vector<SegmentRun> runs;
    };
    // Runs are half-open byte ranges with true for upright: two kanji of three bytes each end at
    // 6. The literals are split before "abc" and "a" because a hex escape takes in every hex digit
    // that follows it. A joiner of three bytes extends the first kana from 3 to 6, and the
    // two-byte accent carries "a" from 7 to 9. With upright_cjk false the whole text is one
    // sideways run.
    const Case cases[] = {
        {"", true, {}},
        {"\xE6\xBC\xA2\xE5\xAD\x97" "abc", true, {{0, 6, true}, {6, 9, false}}},  // two kanji, three letters
        {"\xE6\xBC\xA2\xE5\xAD\x97" "abc", false, {{0, 9, false}}},
        {"ab\xE3\x81\x82", true, {{0, 2, false}, {2, 5, true}}},
        // A joiner and a combining mark stay in the run before them.
        {"\xE3\x81\x82\xE2\x80\x8D" "a\xCC\x81", true, {{0, 6, true}, {6, 9, false}}},
        {"\xE3\x81\x82\xCC\x81", true, {{0, 5, true}}},
        {"\xF0\xA0\x80\x80x", true, {{0, 4, true}, {4, 5, false}}},  // U+20000
    };
    for (const Case& c : cases) EXPECT_EQ(segment_runs(c.text, c.upright_cjk), c.runs) << c.text;
}

TEST(SegmentRuns, EastAsianBlocks) {
    // The values sit on both sides of the range edges: 0x1100 and 0x11FF are in, 0x10FF and 0x1200
    // are out. 0x30FF and 0x3100 are both in, so no gap opens between those neighbours.
    const std::pair<char32_t, bool> chars[] = {
        {0x10FF, false}, {0x1100, true},  {0x11FF, true},  {0x1200, false}, {0x2E7F, false}, {0x2E80, true},
        {0x30FF, true},  {0x3100, true},  {0x9FFF, true},  {0xA95F, false}, {0xA960, true},  {0xA980, false},
        {0xAC00, true},  {0xD7FF, true},  {0xF8FF, false}, {0xF900, true},  {0xFB00, false}, {0xFE10, true},
        {0xFE50, false}, {0xFF00, false}, {0xFF01, true},  {0xFF60, true},  {0xFF61, false}, {0xFFE6, true},
        {0xFFE7, false}, {0x1FFFF, false}, {0x3FFFF, true}, {0x40000, false},
    };
    // The cast makes the failure text show the code point as a hex number; C++20 deletes streaming
    // of char32_t to a narrow stream.
    for (auto [ch, cjk] : chars) EXPECT_EQ(is_cjk(ch), cjk) << std::hex << std::uint32_t(ch);
}

TEST(SegmentSizes, FromAttributes) {
    struct Case {
        const char* what;
        void (*set)(doc::CharProps&);
        SegmentSizes expected;
    };
    // Expected values are size, baseline shift, leading and extra advance, from a default size of
    // 12. Superscript gives 12 * 0.583 = 6.996 and a shift of 12 * 0.333 + 1 = 4.996. Leading
    // stays 12 * 1.2 = 14.4 and tracking of 100 adds 12 * 100 / 1000 = 1.2, so both use the full
    // size and not the reduced one. Manual kerning of 50 at 10 pt adds 0.5 in the same way.
    const Case cases[] = {
        {"plain", [](doc::CharProps&) {}, {12, 0, 14.4, 0}},
        {"superscript", [](doc::CharProps& p) { p.position = doc::Position::Superscript; p.baselineShift = 1; },
         {6.996, 4.996, 14.4, 0}},
        {"subscript with tracking",
         [](doc::CharProps& p) {
             p.position = doc::Position::Subscript;
             p.tracking = 100;
         },
         {6.996, -3.996, 14.4, 1.2}},
        {"ot superscript keeps the size", [](doc::CharProps& p) { p.position = doc::Position::OtSuperscript; },
         {12, 0, 14.4, 0}},
        {"manual kerning and fixed leading",
         [](doc::CharProps& p) {
             p.size = 10;
             p.kerning = doc::Kerning::manual(50);
             p.leading = doc::Leading{doc::Leading::Kind::Points, 13};
         },
         {10, 0, 13, 0.5}},
    };
    // Automatic leading is a factor, while the superscript and subscript values are percentages of
    // the size.
    ShapeMetrics m{.auto_leading = 1.2, .superscript_size = 58.3, .superscript_position = 33.3,
                   .subscript_size = 58.3, .subscript_position = 33.3, .fallback = true};
    for (const Case& c : cases) {
        doc::CharProps p;
        c.set(p);
        SegmentSizes s = segment_sizes(p, m);
        // A small tolerance is needed because products such as 12 * 0.583 are rounded in binary.
        EXPECT_NEAR(s.size, c.expected.size, 1e-12) << c.what;
        EXPECT_NEAR(s.baseline_shift, c.expected.baseline_shift, 1e-12) << c.what;
        EXPECT_NEAR(s.leading, c.expected.leading, 1e-12) << c.what;
        EXPECT_NEAR(s.extra_advance, c.expected.extra_advance, 1e-12) << c.what;
    }
}

}  // namespace shape_features_test
