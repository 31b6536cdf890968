/*
 * Checks shaping, the step from text to positioned glyphs, for horizontal text, vertical text and
 * lists of words. Expected glyphs come mostly from oracle, which calls HarfBuzz directly on the
 * same face, so the tests do not fix glyph numbers of a given font. A font patched to hold no
 * glyphs forces the second way, where glyphs come from the character map alone. The serif and
 * DejaVu faces are made once and shared by the tests and their threads.
 */
#include "fonts/shape.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "fonts/fontdb.h"
#include "fonts/vertical.h"
#include "helpers.h"

namespace shape_test {

using namespace brivane::fonts;
using namespace fonts_test;

namespace {

// The bytes move into a shared buffer that the face's data is built on, so the caller need not
// keep them.
std::shared_ptr<FontFace> face_from(Bytes bytes) {
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return make_face(FontBytes::shared(buffer), FontSource::builtin(), 0, "Fixture", "Regular", {});
}

// Made on first use and kept to the end of the run, so the reference stays valid. C++ lets only
// one thread run the setup of such a static.
const FontFace& serif() {
    static auto face = face_from(compiled_font("SourceSerif4-Regular.ttf"));
    return *face;
}

// Used for Hebrew and Arabic. It is read from a system folder, so the font must be installed there
// or the read throws.
const FontFace& dejavu() {
    static auto face = face_from(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return *face;
}

// The same font with a glyph count of 0: the engine shapes nothing, the character map still works.
std::shared_ptr<FontFace> unopenable(Bytes bytes) {
    // The glyph count is at byte 4 of maxp. The font must have that table: for a missing one
    // table_offset gives 0, and the write would hit the table count in the file header.
    put16(bytes, table_offset(bytes, "maxp") + 4, 0);
    return face_from(std::move(bytes));
}

// Raw engine shaping of a whole text in one direction, with the same features and context.
std::vector<ShapedGlyph> oracle(const FontFace& face, const std::string& text, std::vector<hb_feature_t> features,
                                hb_direction_t dir, const std::string& before = "", const std::string& after = "") {
    hb_buffer_t* buf = hb_buffer_create();
    // Adds no characters: an item of length 0 at the end of the string only gives the buffer the
    // text before. This must come first, since HarfBuzz takes leading context only while the
    // buffer is empty.
    hb_buffer_add_utf8(buf, before.data(), int(before.size()), unsigned(before.size()), 0);
    hb_buffer_add_utf8(buf, text.data(), int(text.size()), 0, int(text.size()));
    // Again adds no characters, only the text after. It must come last, because each added piece
    // replaces the trailing context. Clusters still count from the start of the text itself.
    hb_buffer_add_utf8(buf, after.data(), int(after.size()), 0, 0);
    hb_buffer_guess_segment_properties(buf);
    // The guess fills in script, language and a direction, and the caller's direction then
    // replaces the guessed one.
    hb_buffer_set_direction(buf, dir);
    hb_shape(face.hb_font(), buf, features.data(), unsigned(features.size()));
    unsigned n = 0;
    // Both arrays belong to the buffer, so the glyphs are copied out before it is destroyed.
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, nullptr);
    std::vector<ShapedGlyph> out;
    // Glyphs stay in the engine's visual order, which for right-to-left text runs from the last
    // cluster to the first. The tatweel mark is always false here.
    for (unsigned i = 0; i < n; ++i)
        out.push_back({info[i].cluster, info[i].codepoint, pos[i].x_advance, 0, pos[i].x_offset, pos[i].y_offset,
                       false, dir == HB_DIRECTION_RTL});
    hb_buffer_destroy(buf);
    return out;
}

// Works on its own copy. The mark is cleared because oracle never sets it, and equality would
// otherwise fail on it.
std::vector<ShapedGlyph> without_tatweel(std::vector<ShapedGlyph> v) {
    for (ShapedGlyph& g : v) g.safe_to_insert_tatweel = false;
    return v;
}

}  // namespace

TEST(ShapeWithContext, EmptyTextGivesNothing) {
    EXPECT_TRUE(shape_with_context(serif(), "").empty());
    EXPECT_TRUE(shape_vertical(serif(), "").empty());
}

// Left-to-right text gives what the engine gives on the same text and features.
TEST(ShapeWithContext, MatchesTheEngine) {
    struct Case {
        std::string text;
        std::vector<FeatureSetting> features;
    };
    const Case cases[] = {
        {"office affluent", {}},
        {"office affluent", {{"liga", 0}}},
        {"AVATAR Today", {}},
        {"AVATAR Today", {{"kern", 0}}},
        {"Small caps", {{"smcp", 1}, {"c2sc", 1}}},
        {"H2O (x)", {{"sups", 1}, {"case", 1}}},
    };
    for (const Case& c : cases) {
        std::vector<hb_feature_t> raw;
        // The range goes along with tag and value, so both sides apply a feature to the same
        // bytes.
        for (const FeatureSetting& f : c.features) raw.push_back({f.tag.u32(), f.value, f.start, f.end});
        EXPECT_EQ(without_tatweel(shape_with_context(serif(), c.text, c.features)),
                  oracle(serif(), c.text, raw, HB_DIRECTION_LTR))
            << c.text;
    }
    // The ligature really forms, and turning it off really splits it.
    EXPECT_LT(shape_with_context(serif(), "office").size(), 6u);
    // With ligatures off, the six letters of the word must give six glyphs again.
    const FeatureSetting no_liga[] = {{"liga", 0}};
    EXPECT_EQ(shape_with_context(serif(), "office", no_liga).size(), 6u);
}

TEST(ShapeWithContext, DirectionRunsAndTheirContexts) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shalom, 8 bytes
    // The Hebrew word takes bytes 3 to 10, between three Latin bytes on each side.
    const std::string text = "ab " + hebrew + " cd";
    auto glyphs = shape_with_context(dejavu(), text);
    ASSERT_EQ(glyphs.size(), 10u);  // one glyph per character
    // Clusters rise through the Hebrew word too, so glyphs come in the order of the text and not
    // in the order seen on the page.
    for (std::size_t i = 1; i < glyphs.size(); ++i) EXPECT_LT(glyphs[i - 1].cluster, glyphs[i].cluster);
    for (const ShapedGlyph& g : glyphs) {
        // The spaces on both sides, at bytes 2 and 11, belong to the left-to-right runs.
        bool in_hebrew = g.cluster >= 3 && g.cluster < 11;
        EXPECT_EQ(g.rtl, in_hebrew) << g.cluster;
    }
    // Arabic joins with the caller's context: beh alone is isolated, between two behs medial.
    const std::string beh = "\xD8\xA8";
    auto alone = shape_with_context(dejavu(), beh);
    auto joined = shape_with_context(dejavu(), beh, {}, identity_mapping, {.before = beh, .after = beh});
    ASSERT_EQ(alone.size(), 1u);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_NE(alone[0].glyph_id, joined[0].glyph_id);
    // The engine given the same context must choose the same form, which proves more than a mere
    // difference from the isolated one.
    EXPECT_EQ(joined[0].glyph_id, oracle(dejavu(), beh, {}, HB_DIRECTION_RTL, beh, beh)[0].glyph_id);
    // A run in the middle sees the text around it, not the caller's context: Latin before an
    // Arabic word does not join, so the caller's joining context is not used.
    auto inner = shape_with_context(dejavu(), "a" + beh, {}, identity_mapping, {.before = beh, .after = ""});
    ASSERT_EQ(inner.size(), 2u);
    // The isolated form is expected although the caller's context is a joining letter.
    EXPECT_EQ(inner[1].glyph_id, alone[0].glyph_id);
}

TEST(ShapeWithContext, RightToLeftClustersInLogicalOrder) {
    // Hebrew letters with points: each base and its marks are one cluster group.
    const std::string text = "\xD7\xA9\xD7\x81\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D";  // shin+dot+qamats, lamed, vav+holam, mem
    auto glyphs = shape_with_context(dejavu(), text);
    auto raw = oracle(dejavu(), text, {}, HB_DIRECTION_RTL);
    ASSERT_EQ(glyphs.size(), raw.size());
    // The engine's visual order regrouped: the groups reversed, each group's glyphs unchanged.
    std::vector<std::vector<ShapedGlyph>> groups;
    for (const ShapedGlyph& g : raw) {
        // A base and its marks share a cluster number, so a new number starts a new group.
        if (groups.empty() || groups.back().front().cluster != g.cluster) groups.emplace_back();
        groups.back().push_back(g);
    }
    // Reversing single glyphs would put marks before their base, so whole groups are reversed.
    std::reverse(groups.begin(), groups.end());
    std::vector<ShapedGlyph> expected;
    for (auto& g : groups) expected.insert(expected.end(), g.begin(), g.end());
    EXPECT_EQ(without_tatweel(glyphs), expected);
    // Makes sure the sample has a group of several glyphs. Without one, reversing groups and
    // reversing glyphs would give the same result.
    EXPECT_TRUE(std::any_of(groups.begin(), groups.end(), [](auto& g) { return g.size() > 1; }));
    // Arabic asks for the tatweel marks.
    auto arabic = shape_with_context(dejavu(), "\xD8\xA8\xD8\xA8\xD8\xA8");
    EXPECT_TRUE(std::any_of(arabic.begin(), arabic.end(), [](auto& g) { return g.safe_to_insert_tatweel; }));
}

TEST(ShapeWithContext, AllCapsMapsOneCharacterForOne) {
    struct Case {
        // Where the full capital form has two characters only the first is kept: U+00DF would be
        // SS and gives S, and U+0149 gives U+02BC. Characters without a capital, such as digits
        // and Hebrew letters, stay as they are.
        char32_t in, out;
    } cases[] = {{U'a', U'A'}, {U'z', U'Z'}, {U'1', U'1'}, {U'\u00DF', U'S'}, {U'\u00E9', U'\u00C9'},
                 {U'\u0149', U'\u02BC'}, {U'\u05D0', U'\u05D0'}, {U'\u03C3', U'\u03A3'}};
    for (const Case& c : cases) EXPECT_EQ(all_caps_mapping(c.in), c.out) << std::hex << std::uint32_t(c.in);

    // The literal is split because e is a hex digit and would be read as part of the escape before
    // it.
    const std::string street = "Stra\xC3\x9F" "e";  // 7 bytes, 6 characters
    auto glyphs = shape_with_context(serif(), street, {}, all_caps_mapping);
    auto upper = shape_with_context(serif(), "STRASE");
    ASSERT_EQ(glyphs.size(), 6u);
    // Clusters point into the text before mapping. The sharp s takes bytes 4 and 5 there, so the
    // last letter is at 6, although S needs one byte.
    const std::size_t clusters[] = {0, 1, 2, 3, 4, 6};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(glyphs[i].cluster, clusters[i]);
        EXPECT_EQ(glyphs[i].glyph_id, upper[i].glyph_id);
    }
}

TEST(ShapeWithContext, CharacterMapFallback) {
    auto face = unopenable(compiled_font("SourceSerif4-Regular.ttf"));
    const FeatureSetting no_liga[] = {{"liga", 0}};
    auto glyphs = shape_with_context(*face, "fi \xC3\xA9", no_liga);
    ASSERT_EQ(glyphs.size(), 3u + 1u);
    // The accented letter is the only one of two bytes and comes last, so the clusters are simply
    // 0 to 3.
    const std::size_t clusters[] = {0, 1, 2, 3};
    const char32_t chars[] = {U'f', U'i', U' ', U'\u00E9'};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(glyphs[i].cluster, clusters[i]);
        EXPECT_EQ(glyphs[i].glyph_id, face->glyph_for(chars[i]));
        // Glyph 0 stands for a missing character, so this shows that the map really found each
        // one.
        EXPECT_NE(glyphs[i].glyph_id, 0u);
        // The width from the face is converted to engine units, so both ways of shaping give
        // advances on the same scale.
        EXPECT_EQ(glyphs[i].x_advance, vertical::engine_units(face->advance(glyphs[i].glyph_id)));
        EXPECT_EQ(glyphs[i].y_advance, 0);
        EXPECT_FALSE(glyphs[i].rtl || glyphs[i].safe_to_insert_tatweel);
    }
}

TEST(ShapeVertical, OriginsAddedToTheEngineOffsets) {
    auto face = face_from(fixture("vert_vorg.ttf"));
    vertical::VerticalFuncs funcs(*face);
    // Three ASCII letters, then one character of three bytes that starts at byte 3.
    const std::string text = "AlB\xE4\xB8\x80";
    auto glyphs = shape_vertical(*face, text);
    ASSERT_EQ(glyphs.size(), 4u);
    const std::size_t clusters[] = {0, 1, 2, 3};
    for (std::size_t i = 0; i < 4; ++i) {
        const ShapedGlyph& g = glyphs[i];
        EXPECT_EQ(g.cluster, clusters[i]);
        // The engine puts the vertical origin at the offsets' negation; adding it back leaves 0.
        EXPECT_EQ(g.x_offset, 0) << i;
        EXPECT_EQ(g.y_offset, 0) << i;
        // A vertical line moves along y only, so the whole advance is there and x stays 0.
        EXPECT_EQ(g.y_advance, funcs.v_advance(g.glyph_id));
        EXPECT_EQ(g.x_advance, 0);
    }

    // The same font without glyphs takes the character map way, and its results are set against
    // those above.
    auto fallback_face = unopenable(fixture("vert_vorg.ttf"));
    vertical::VerticalFuncs ff(*fallback_face);
    auto fallback = shape_vertical(*fallback_face, text);
    ASSERT_EQ(fallback.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const ShapedGlyph& g = fallback[i];
        // Here no engine offsets exist to cancel the origin, so the glyph is moved by its negation
        // on both axes.
        auto [ox, oy] = ff.origin(g.glyph_id);
        EXPECT_EQ(g.cluster, clusters[i]);
        EXPECT_EQ(g.glyph_id, glyphs[i].glyph_id);
        EXPECT_EQ(g.x_advance, 0);
        // The metric is a positive length and is negated because the line runs down while y grows
        // upwards.
        EXPECT_EQ(g.y_advance, vertical::engine_units(-ff.metrics.advance(g.glyph_id)));
        EXPECT_EQ(g.x_offset, -ox);
        EXPECT_EQ(g.y_offset, -oy);
    }
}

TEST(ShapeWithContext, ThreadsShapeAlike) {
    // Mixed directions make each call shape several runs, not just one.
    const std::string text = "office \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D affluent";
    auto expected = shape_with_context(dejavu(), text);
    std::vector<std::thread> threads;
    // A vector of bool packs its flags into shared bytes, and threads writing neighbouring flags
    // would race. With char each thread writes a byte of its own.
    std::vector<char> same(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            bool ok = true;
            // After the first mismatch the thread shapes nothing more, and the failure stays
            // recorded.
            for (int i = 0; i < 50; ++i) ok = ok && shape_with_context(dejavu(), text) == expected;
            same[t] = ok;
        });
    // All threads must have ended before the flags are read, and the checks then run on the main
    // thread.
    for (auto& t : threads) t.join();
    for (bool s : same) EXPECT_TRUE(s);
}

// Words shaped together come apart as each shapes alone: across spaces, and across boundaries
// the engine marks unsafe (a kerning pair, a ligature, a mark cut from its letter), which shape alone.
TEST(ShapeWords, EachWordAsItShapesAlone) {
    // Words keep their trailing spaces, so joined in order they are the full text. Some cases cut
    // inside a real word, where the neighbour would change the glyphs.
    struct Case {
        const char* name;
        std::vector<std::string_view> words;
    };
    const Case cases[] = {
        {"plain words", {"The ", "quick ", "brown ", "fox ", "jumps ", "over ", "the ", "lazy ", "dog."}},
        {"ligatures and kerning", {"office ", "affluent ", "AVATAR ", "To ", "Wave, ", "\"quoted\" ", "(x) "}},
        {"digits and punctuation", {"1984 ", "3.14 ", "-- ", "... ", "a1b2 ", "x"}},
        {"a kerning pair cut", {"A", "V", "A", "T", "o"}},
        {"a ligature cut", {"f", "i", "f", "f", "l"}},
        {"a mark cut from its letter", {"e", "\xCC\x81 ", "cafe\xCC\x81 ", "caf\xC3\xA9 "}},
        {"scripts mixed", {"word ", "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xBE ", "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 ",
                           "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ", "again ", "\xD0\xB4\xD0\xB0 "}},
        {"empty and lone spaces", {"", " ", "a ", "", "  "}},
    };
    // The range counts from the start of each word, not of the joined text: with "The " and "quick
    // ", small capitals apply to the first two bytes of both.
    const FeatureSetting part{Tag("smcp"), 1, 0, 2};
    const FeatureSetting whole{Tag("liga"), 0};
    // Two faces, two mappings and three feature sets run over the eight cases, 96 combinations in
    // all. The trace below names the case when one fails.
    for (const FontFace* face : {&serif(), &dejavu()})
        for (CharMapping mapping : {CharMapping(identity_mapping), CharMapping(all_caps_mapping)})
            for (const std::vector<FeatureSetting>& features :
                 {std::vector<FeatureSetting>{}, std::vector{whole}, std::vector{part}})
                for (const Case& c : cases) {
                    SCOPED_TRACE(c.name);
                    const auto together = shape_words(*face, c.words, features, mapping, "en");
                    // Empty words get a result as well, so the two lists match index by index. A
                    // wrong size ends the test before the loop can read past the end.
                    ASSERT_EQ(together.size(), c.words.size());
                    // Text before and after stays unset, so each word is shaped as if nothing
                    // stood next to it. Only the language is given, to match the call above.
                    ShapeContext alone;
                    alone.language = "en";
                    for (std::size_t k = 0; k < c.words.size(); ++k)
                        EXPECT_EQ(together[k], shape_with_context(*face, c.words[k], features, mapping, alone))
                            << "word " << k;
                }
}

}  // namespace shape_test
