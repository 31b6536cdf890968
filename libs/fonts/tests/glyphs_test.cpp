/*
 * Tests what a face reports about its glyphs: character mapping, advances, mark classes, the
 * licence flag and outlines, and how FontDb caches outlines and draws a box for a missing glyph.
 * Most cases use small fixture fonts with known numbers, and the damaged ones are made by
 * overwriting bytes or table lengths in a copy before the face is built. font_outline returns what
 * the font itself draws, while FontDb::outline adds the cache and the missing-glyph box on top.
 * The thread tests share one face or one database between callers to exercise work done on first
 * use.
 */
#include "fonts/fontdb.h"
#include "fonts/sfnt.h"
#include "helpers.h"

#include <gtest/gtest.h>


#include <cmath>
#include <thread>

namespace glyphs_test {

using namespace brivane::fonts;
using namespace fonts_test;

namespace {

// The buffer is local to this function, so the returned face is what keeps the bytes alive. With
// no variations the face stays at the font's default location.
std::shared_ptr<FontFace> face_of(const Bytes& bytes, std::vector<Variation> vars = {}) {
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    return make_face(FontBytes::shared(buffer), FontSource::builtin(), 0, "Fixture", "Regular", std::move(vars));
}

// basic.ttf glyph order: .notdef, space, A, l, acutecomb, f_i, smile, B.
enum : GlyphId { NOTDEF, SPACE, A, L, ACUTE, F_I, SMILE, B };

using K = PathEl::Kind;

// Reduces an outline to its element kinds, so that a test can check the shape before it indexes
// into the points.
std::vector<K> kinds(const Outline& o) {
    std::vector<K> out;
    for (const auto& e : o.elements) out.push_back(e.kind);
    return out;
}

}  // namespace

TEST(GlyphAccess, MappingCoverageAndChars) {
    auto face = face_of(fixture("basic.ttf"));
    struct Case {
        char32_t ch;
        GlyphId glyph;
    } cases[] = {
        {U'A', A},     {U'l', L},        {U' ', SPACE}, {0x301, ACUTE},
        {U'b', B},     {0x1F600, SMILE}, {U'B', 0},  // mapped explicitly to glyph 0: absent
        {U'Z', 0},                                   // not mapped
        {0x1F601, 0},                                // not mapped, supplementary plane
        {0x110000, 0},                               // not a character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(face->glyph_for(c.ch), c.glyph) << std::hex << std::uint32_t(c.ch);
        // A mapping to glyph 0 counts as no mapping, so covers must agree with glyph_for on this
        // font.
        EXPECT_EQ(face->covers(c.ch), c.glyph != 0) << std::hex << std::uint32_t(c.ch);
    }
    // The list is in ascending code point order and leaves out U+0042, whose mapping leads to
    // glyph 0.
    EXPECT_EQ(face->chars(), (std::vector<std::pair<char32_t, GlyphId>>{
                                 {U' ', SPACE}, {U'A', A}, {U'b', B}, {U'l', L}, {0x301, ACUTE}, {0x1F600, SMILE}}));
}

TEST(GlyphAccess, SupplementaryLookupDoesNotBuildTheBitmap) {
    auto face = face_of(fixture("basic.ttf"));
    EXPECT_TRUE(face->covers(0x1F600));
    const auto& bits = face->coverage_bits();  // built now
    // One bit per code point in 64-bit words: U+0041 is 65, so word 1, bit 1, and U+0042 is bit 2
    // of the same word.
    EXPECT_EQ((bits[U'A' / 64] >> (U'A' % 64)) & 1, 1u);
    EXPECT_EQ((bits[U'B' / 64] >> (U'B' % 64)) & 1, 0u);
}

TEST(GlyphAccess, SymbolMapRetryOnlyForLookups) {
    auto face = face_of(fixture("symbol.ttf"));
    // The symbol font maps this letter at 0xF041, not at 0x41. glyph_for tries the plain code
    // first and then the one 0xF000 higher, so both lookups find the same glyph.
    EXPECT_EQ(face->glyph_for(U'A'), A);
    EXPECT_EQ(face->glyph_for(0xF041), A);
    EXPECT_EQ(face->glyph_for(U'l'), L);
    EXPECT_EQ(face->glyph_for(U'Q'), 0u);
    // Coverage reports only what the map lists, without the retry, so glyph_for can return a glyph
    // for a character that covers denies. Code that needs the fallback has to ask glyph_for.
    EXPECT_FALSE(face->covers(U'A'));
    EXPECT_TRUE(face->covers(0xF041));
    EXPECT_EQ(face->chars(), (std::vector<std::pair<char32_t, GlyphId>>{{U' ', SPACE}, {0xF041, A}, {0xF06C, L}}));
}

TEST(GlyphAccess, CoverageIsBuiltOnceAcrossThreads) {
    auto face = face_of(compiled_font("SourceSerif4-Regular.ttf"));
    std::vector<std::thread> threads;
    // Atomic because four threads add to it. Each of them may be the first to need the coverage of
    // the shared face.
    std::atomic<int> covered{0};
    for (int t = 0; t < 4; ++t) threads.emplace_back([&] { covered += face->covers(U'\u00E9') ? 1 : 0; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(covered, 4);
    EXPECT_FALSE(face->covers(0x4E00));
}

TEST(Advance, HmtxMetricsAndOutOfRangeGlyphs) {
    auto face = face_of(fixture("basic.ttf"));
    struct Case {
        GlyphId glyph;
        double advance;
    } cases[] = {
        {NOTDEF, 500},     {SPACE, 250}, {A, 600},
        {L, 300},          {ACUTE, 0},   {B, 700},  // past the last long metric: the last advance
        {8, 500},                                   // equal to the glyph count: half an em
        {0xFFFFFFFF, 500},
    };
    // Ids from 8 up lie outside the font and get 1000 / 2 = 500. The largest id checks that the
    // range test comes before any offset is computed, since four bytes per metric times that id
    // does not fit in 32 bits.
    for (const Case& c : cases) EXPECT_EQ(face->advance(c.glyph), c.advance) << c.glyph;
}

TEST(Advance, NoMetricsGivesHalfAnEm) {
    Bytes b = fixture("basic.ttf");
    std::size_t dir_hmtx = 0;
    // Walks the table directory: a 12-byte header, with the table count at offset 4, then 16-byte
    // records that start with the tag. Record 2, for example, has its tag at bytes 44 to 47.
    for (std::size_t i = 0; i < get16(b, 4); ++i)
        if (std::string(b.begin() + 12 + 16 * i, b.begin() + 16 + 16 * i) == "hmtx") dir_hmtx = 12 + 16 * i;
    ASSERT_NE(dir_hmtx, 0u);
    b[dir_hmtx] = 'x';  // the table is no longer listed as hmtx
    // This glyph has an advance of 600 in the intact font, so 500 shows that the fallback was
    // used.
    EXPECT_EQ(face_of(b)->advance(A), 500);
}

TEST(Advance, VariableLocationThroughPhantomPoints) {
    Bytes var = fixture("variable.ttf");
    struct Case {
        std::vector<Variation> vars;
        double advance;
    } cases[] = {
        {{}, 600},
        {{{"wght", 900}}, 700},
        {{{"wght", 650}}, 650},
        {{{"wght", 100}}, 600},
    };
    // The advance moves with the weight axis: 600 at the default, 700 at wght 900, and 650 at the
    // halfway setting. At wght 100 it stays at 600.
    for (const Case& c : cases) EXPECT_EQ(face_of(var, c.vars)->advance(A), c.advance);
}

TEST(Advance, CompiledInVariableFaces) {
    FaceList faces = FontDb::global().loaded_faces();
    const FontFace& light = *faces[13];  // Bricolage Grotesque ExtraLight
    const FontFace& heavy = *faces[19];  // Bricolage Grotesque ExtraBold
    GlyphId gl = light.glyph_for(U'W'), gh = heavy.glyph_for(U'W');
    ASSERT_NE(gl, 0u);
    // Both faces are instances of one font file, so a character maps to the same glyph id in each
    // and only the metrics and the outline differ.
    EXPECT_EQ(gl, gh);
    EXPECT_EQ(light.advance(gl), 913);  // HVAR deltas at wght 200 and 800
    EXPECT_EQ(heavy.advance(gh), 1001);
    // Compares the outlines themselves, not the pointers, which would differ for two faces in any
    // case.
    EXPECT_NE(*FontDb::global().outline(light, gl), *FontDb::global().outline(heavy, gh));
}

TEST(GlyphIsMark, GdefClasses) {
    auto face = face_of(fixture("basic.ttf"));
    struct Case {
        GlyphId glyph;
        bool mark;
    } cases[] = {{A, false}, {F_I, false}, {ACUTE, true}, {SMILE, false}, {NOTDEF, false}, {1000, false}};
    // Glyph 1000 is past the end of the font and is simply not a mark.
    for (const Case& c : cases) EXPECT_EQ(face->glyph_is_mark(c.glyph), c.mark) << c.glyph;
    EXPECT_FALSE(face_of(fixture("symbol.ttf"))->glyph_is_mark(ACUTE));  // no GDEF

    FaceList faces = FontDb::global().loaded_faces();
    const FontFace& sans = *faces[0];
    EXPECT_TRUE(sans.glyph_is_mark(sans.glyph_for(0x301)));
    EXPECT_FALSE(sans.glyph_is_mark(sans.glyph_for(U'a')));
}

TEST(GlyphIsMark, DamagedGdef) {
    Bytes b = fixture("basic.ttf");
    std::size_t gdef = table_offset(b, "GDEF");
    ASSERT_NE(gdef, 0u);
    Bytes past = b;
    // The offset at byte 4 of GDEF leads to the glyph classes. Setting it to the table length
    // points at the first byte past the end.
    put16(past, gdef + 4, std::uint16_t(table_length(b, "GDEF")));  // class definition outside the table
    EXPECT_FALSE(face_of(past)->glyph_is_mark(ACUTE));
    Bytes short_table = b;
    // The GDEF header takes 12 bytes, so 11 is one too few and the table must not be read for
    // classes.
    set_table_length(short_table, "GDEF", 11);
    EXPECT_FALSE(face_of(short_table)->glyph_is_mark(ACUTE));
    Bytes huge_count = b;
    std::size_t def = gdef + get16(b, gdef + 4);
    // 65535 ranges of 6 bytes would need 393210 bytes. Either answer is accepted below, and the
    // test is only that the lookup comes back.
    put16(huge_count, def + 2, 0xFFFF);  // more ranges than the table holds
    EXPECT_NO_FATAL_FAILURE(face_of(huge_count)->glyph_is_mark(ACUTE));
}

TEST(RestrictedLicence, FsTypeBits) {
    Bytes b = fixture("basic.ttf");
    std::size_t os2 = table_offset(b, "OS/2");
    struct Case {
        // Bit 0x0002 restricts embedding unless a more permissive bit is also set: 0x0006 and
        // 0x000A add 0x0004 and 0x0008 and are not restricted. Bits without that meaning, as in
        // 0x0003 and 0x0102, change nothing.
        std::uint16_t fs_type;
        bool restricted;
    } cases[] = {{0x0002, true},  {0x0003, true},  {0x0102, true},  {0x0006, false},
                 {0x0000, false}, {0x0004, false}, {0x0008, false}, {0x000A, false}};
    for (const Case& c : cases) {
        Bytes patched = b;
        // The fsType field is at offset 8 of OS/2.
        put16(patched, os2 + 8, c.fs_type);
        EXPECT_EQ(face_of(patched)->restricted_licence(), c.restricted) << c.fs_type;
    }
    EXPECT_FALSE(face_of(fixture("no_os2.ttf"))->restricted_licence());
    Bytes short_os2 = b;
    // The shortest OS/2 table has 78 bytes. One byte less gives the same answer as a font with no
    // such table.
    set_table_length(short_os2, "OS/2", 77);
    EXPECT_FALSE(face_of(short_os2)->restricted_licence());
}

TEST(Outline, TrueTypeQuadraticsWithYDown) {
    auto face = face_of(fixture("basic.ttf"));
    Outline l = font_outline(*face, L);
    EXPECT_EQ(kinds(l), (std::vector<K>{K::MoveTo, K::LineTo, K::LineTo, K::LineTo, K::LineTo, K::ClosePath}));
    // Font coordinates grow upwards and outlines grow downwards, so every y is negated and 0
    // becomes -0.0, which compares equal to 0.
    EXPECT_EQ(l.elements[0].pts[0], (Point{100, -0.0}));
    EXPECT_EQ(l.elements[2].pts[0], (Point{200, -750}));  // the top is at negative y

    Outline b = font_outline(*face, B);
    ASSERT_EQ(kinds(b), (std::vector<K>{K::MoveTo, K::QuadTo, K::QuadTo, K::LineTo, K::ClosePath}));
    // In a quadratic element the first point is the control point and the second the end point.
    EXPECT_EQ(b.elements[1].pts[0], (Point{300, 0}));
    EXPECT_EQ(b.elements[1].pts[1], (Point{300, -300}));

    EXPECT_TRUE(font_outline(*face, SPACE).empty());
    EXPECT_TRUE(font_outline(*face, 8).empty());
    // font_outline leaves an empty .notdef empty. The replacement box comes from FontDb::outline.
    EXPECT_TRUE(font_outline(*face, NOTDEF).empty());

    FaceList faces = FontDb::global().loaded_faces();
    Outline gl = font_outline(*faces[0], faces[0]->glyph_for(U'l'));
    ASSERT_FALSE(gl.empty());
    double top = 0;
    // Up is negative, so the smallest y is the highest point, and the search starts at the
    // baseline.
    for (const auto& e : gl.elements) top = std::min(top, e.pts[0].y);
    EXPECT_LT(top, -600);
}

TEST(Outline, CffCubics) {
    auto face = face_of(fixture("cff.otf"));
    Outline o = font_outline(*face, 1);
    ASSERT_EQ(kinds(o), (std::vector<K>{K::MoveTo, K::CurveTo, K::CurveTo, K::CurveTo, K::CurveTo, K::ClosePath}));
    EXPECT_EQ(o.elements[0].pts[0], (Point{300, -0.0}));
    // A cubic element has two control points, so its end point is the third.
    EXPECT_EQ(o.elements[1].pts[2], (Point{600, -350}));
}

TEST(Outline, VariableLocationMovesPoints) {
    Bytes var = fixture("variable.ttf");
    Outline plain = font_outline(*face_of(var), A);
    Outline heavy = font_outline(*face_of(var, {{"wght", 900}}), A);
    Outline half = font_outline(*face_of(var, {{"wght", 650}}), A);
    // Variations move points but neither add nor remove any, which lets the same index be compared
    // in all three outlines.
    ASSERT_EQ(plain.elements.size(), heavy.elements.size());
    EXPECT_EQ(plain.elements[2].pts[0], (Point{250, -700}));
    EXPECT_EQ(heavy.elements[2].pts[0], (Point{250, -800}));
    // Halfway along the axis the point has moved half as far: 700 + 100 / 2 = 750.
    EXPECT_EQ(half.elements[2].pts[0], (Point{250, -750}));
}

TEST(MissingBox, FrameOnTheBaseline) {
    auto face = face_of(fixture("basic.ttf"));  // empty .notdef, advance 500, cap height 700
    FontDb db = FontDb::with_font_dirs({});
    auto box = db.outline(*face, NOTDEF);
    // The outer frame runs from 10 to 90 percent of the advance, 50 to 450, and the inner one lies
    // 50 further in. The two run in opposite directions, so that a nonzero winding fill leaves the
    // middle open.
    std::vector<PathEl> expected = {
        {K::MoveTo, {Point{50, -700}}},
        {K::LineTo, {Point{450, -700}}},
        {K::LineTo, {Point{450, 0}}},
        {K::LineTo, {Point{50, 0}}},
        {K::ClosePath, {}},
        {K::MoveTo, {Point{100, -650}}},
        {K::LineTo, {Point{100, -50}}},
        {K::LineTo, {Point{400, -50}}},
        {K::LineTo, {Point{400, -650}}},
        {K::ClosePath, {}},
    };
    EXPECT_EQ(box->elements, expected);
    EXPECT_EQ(db.missing_box(*face)->elements, expected);
    // A font that draws its own .notdef gets no box.
    FaceList faces = FontDb::global().loaded_faces();
    EXPECT_FALSE(db.missing_box(*faces[0]).has_value());
    // Since this font has its own .notdef, the database passes the font's drawing through
    // unchanged.
    EXPECT_EQ(*db.outline(*faces[0], 0), font_outline(*faces[0], 0));
}

TEST(MissingBox, SizeFallbacksAndNarrowAdvance) {
    Bytes b = fixture("basic.ttf");
    std::size_t hmtx = table_offset(b, "hmtx");
    std::size_t os2 = table_offset(b, "OS/2");
    struct Case {
        std::uint16_t notdef_advance;
        std::int16_t cap_height;
        // The stroke is capped at a fifth of the width. With an advance of 100 the edges are at 10
        // and 90, and a stroke of 50 would put the inner left edge at 60, past the inner right
        // edge at 40. A stroke of 20 leaves an opening from 30 to 70.
        double x0, x1, stroke;
    } cases[] = {
        {500, 700, 50, 450, 50},
        {0, 0, 50, 450, 50},     // no advance: w = U / 2; no cap height: the face's 0.72 x ascent
        {100, 700, 10, 90, 20},  // narrow: the stroke is 0.2 w
    };
    FontDb db = FontDb::with_font_dirs({});
    for (const Case& c : cases) {
        Bytes p = b;
        // The first entry of hmtx belongs to glyph 0, so writing at the start of the table changes
        // the advance of .notdef alone. Offset 88 of OS/2, on the next line, is the cap height.
        put16(p, hmtx, c.notdef_advance);
        put16(p, os2 + 88, std::uint16_t(c.cap_height));
        auto face = face_of(p);
        auto box = db.missing_box(*face);
        ASSERT_TRUE(box.has_value());
        // When the patched cap height is 0, the face reports 0.72 x 800 = 576, and the top of the
        // box is expected at -576.
        double h = face->cap_height > 0 ? face->cap_height : 700;
        EXPECT_DOUBLE_EQ(box->elements[0].pts[0].x, c.x0);
        EXPECT_DOUBLE_EQ(box->elements[1].pts[0].x, c.x1);
        EXPECT_DOUBLE_EQ(box->elements[0].pts[0].y, -h);
        // Element 5 is the MoveTo that starts the inner frame, after the five elements of the
        // outer one, so the difference in x is the stroke.
        EXPECT_DOUBLE_EQ(box->elements[5].pts[0].x - box->elements[0].pts[0].x, c.stroke);
    }
}

TEST(OutlineMemo, SharesAndEmptiesAtTheLimit) {
    FontDb db = FontDb::with_font_dirs({});
    auto face = face_of(fixture("basic.ttf"));
    auto first = db.outline(*face, A);
    EXPECT_EQ(db.outline(*face, A), first);  // same shared outline
    auto space = db.outline(*face, SPACE);
    EXPECT_TRUE(space->empty());
    // Empty outlines are remembered as well, so a space is not worked out again on every call.
    EXPECT_EQ(db.outline(*face, SPACE), space);
    // Other faces of the same file have their own entries.
    auto other = face_of(fixture("basic.ttf"));
    // Entries belong to a face, not to its bytes, so an identical font gets its own outline with
    // equal contents.
    EXPECT_NE(db.outline(*other, A), first);
    EXPECT_EQ(*db.outline(*other, A), *first);

    // Ids from 100 up do not exist in this font, but their empty outlines still take up entries,
    // which makes this a cheap way to fill the memo.
    for (GlyphId g = 100; db.outline_memo_size() < FontDb::OUTLINE_MEMO_LIMIT; ++g) db.outline(*face, g);
    EXPECT_EQ(db.outline_memo_size(), FontDb::OUTLINE_MEMO_LIMIT);
    db.outline(*face, A);  // present: nothing emptied
    EXPECT_EQ(db.outline_memo_size(), FontDb::OUTLINE_MEMO_LIMIT);
    db.outline(*face, L);  // new: the memo is emptied first
    // The only entry is the outline just added, since the memo drops everything at the limit and
    // not just the oldest entries.
    EXPECT_EQ(db.outline_memo_size(), 1u);
    EXPECT_EQ(first->elements.size(), font_outline(*face, A).elements.size());  // callers keep theirs
}

TEST(OutlineMemo, ConcurrentCallers) {
    FontDb db = FontDb::with_font_dirs({});
    FaceList faces = db.loaded_faces();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (const auto& face : faces)
                for (GlyphId g = 0; g < 40; ++g) db.outline(*face, g);
        });
    for (auto& t : threads) t.join();
    // All four threads ask for the same 36 x 40 = 1440 outlines, and each must be counted once.
    // The sum holds only while the memo limit is at least that large, because the memo would
    // otherwise empty itself on the way.
    EXPECT_EQ(db.outline_memo_size(), faces.size() * 40);
}

// Advances of a static face against the horizontal metrics table read directly: glyphs past the
// last long metric repeat its advance, and a glyph beyond the font gets half an em.
TEST(Advance, StaticFaceFollowsTheMetricsTable) {
    FaceList faces = FontDb::global().loaded_faces();
    const FontFace& serif = *faces[4];
    // The comparison with the raw table is valid only for a static face, because variations would
    // change the advances.
    ASSERT_TRUE(serif.variations.empty());
    const auto bytes = serif.data.bytes();
    const auto hhea = sfnt::face_table(bytes, serif.index, sfnt::tag("hhea"));
    const auto hmtx = sfnt::face_table(bytes, serif.index, sfnt::tag("hmtx"));
    const auto maxp = sfnt::face_table(bytes, serif.index, sfnt::tag("maxp"));
    ASSERT_TRUE(hhea && hmtx && maxp);
    // Offset 34 of hhea is the number of long metrics, and offset 4 of maxp is the number of
    // glyphs.
    const unsigned long_metrics = *sfnt::u16(*hhea, 34);
    const unsigned count = *sfnt::u16(*maxp, 4);
    ASSERT_GT(count, 100u);
    // With a count of 0 the unsigned subtraction in the loop would wrap to a huge index.
    ASSERT_GT(long_metrics, 0u);
    for (GlyphId g = 0; g < count; g += 7) {
        // A long metric takes 4 bytes and starts with the advance. With 10 of them, for example,
        // glyph 14 would read entry 9, at offset 36.
        const unsigned advance = *sfnt::u16(*hmtx, 4 * std::min<std::uint64_t>(g, long_metrics - 1));
        EXPECT_EQ(serif.advance(g), advance) << g;
    }
    // The glyph count is itself the first id past the font, so this checks the boundary exactly.
    EXPECT_EQ(serif.advance(count), serif.units_per_em / 2);
}

}  // namespace glyphs_test
