#include "compose/shape.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "compose/composed.h"

#include "doc/attrs/char_attrs.h"

namespace shape_records_test {

using namespace brivane;
using namespace brivane::compose::shape;

TEST(SubstCtx, DefaultKnowsNoMarks) {
    SubstCtx c;
    EXPECT_TRUE(c.hidden_conditions.empty());
    EXPECT_FALSE(c.page_number || c.section || c.note_ref_style);
    EXPECT_TRUE(!c.variables || c.variables->empty());
    EXPECT_TRUE(c.note_numbers.empty() && c.xref_texts.empty() && c.objects.empty());
    EXPECT_FALSE(c.vertical);
    EXPECT_EQ(c.note_ref_position, doc::Position::Normal);
}

TEST(RunStyle, DerivedFromResolvedAttributes) {
    doc::CharProps p;
    p.size = 14;
    p.fill = "Red";
    p.fillTint = 0.5f;
    RunStyle s = RunStyle::from(p, false);
    EXPECT_DOUBLE_EQ(s.underline_offset, 0.12 * 14);
    EXPECT_DOUBLE_EQ(s.underline_weight, 1.0);
    EXPECT_DOUBLE_EQ(s.strike_offset, -0.3 * 14);
    EXPECT_DOUBLE_EQ(s.strike_weight, 1.0);
    EXPECT_EQ(s.underline_color, "Red");
    EXPECT_EQ(s.strike_color, "Red");
    EXPECT_FLOAT_EQ(s.underline_tint, 0.5f);
    EXPECT_FLOAT_EQ(s.strike_tint, 0.5f);
    EXPECT_FALSE(s.condition || s.xml_tag || s.ruby);
    EXPECT_FALSE(s.custom_spacing || s.inserted || s.missing_font);

    p.underlineOffset = 2;
    p.underlineWeight = 0.5;
    p.strikethroughOffset = 3;
    p.strikethroughWeight = 0.25;
    p.underlineColor = "Blue";
    p.underlineTint = 0.2f;
    p.strikethroughColor = "Green";
    p.strikethroughTint = 0.3f;
    p.conditions = {"Print", "Web"};
    p.xmlTag = "em";
    p.ruby = "かな";
    p.change = doc::ChangeMark::Inserted;
    s = RunStyle::from(p, true);
    EXPECT_DOUBLE_EQ(s.underline_offset, 2);
    EXPECT_DOUBLE_EQ(s.underline_weight, 0.5);
    EXPECT_DOUBLE_EQ(s.strike_offset, -3);
    EXPECT_DOUBLE_EQ(s.strike_weight, 0.25);
    EXPECT_EQ(s.underline_color, "Blue");
    EXPECT_FLOAT_EQ(s.underline_tint, 0.2f);
    EXPECT_EQ(s.strike_color, "Green");
    EXPECT_FLOAT_EQ(s.strike_tint, 0.3f);
    EXPECT_EQ(s.condition, "Print");
    EXPECT_EQ(s.xml_tag, "em");
    EXPECT_EQ(s.ruby, "かな");
    EXPECT_TRUE(s.inserted);
    EXPECT_TRUE(s.missing_font);
    EXPECT_DOUBLE_EQ(s.size, 14);
}

TEST(RunStyle, CustomSpacing) {
    struct Case {
        double tracking;
        doc::Kerning kerning;
        bool custom;
    };
    const Case cases[] = {
        {0, doc::Kerning::metrics(), false},      {5e-10, doc::Kerning::metrics(), false},
        {-0.001, doc::Kerning::optical(), true},  {0, doc::Kerning::manual(0), true},
        {0, doc::Kerning::none(), false},
    };
    for (const Case& c : cases) {
        doc::CharProps p;
        p.tracking = c.tracking;
        p.kerning = c.kerning;
        EXPECT_EQ(RunStyle::from(p, false).custom_spacing, c.custom) << c.tracking;
    }
}

TEST(RunStyle, EqualityIsNumericAndNaNEqualsNothing) {
    doc::CharProps p;
    RunStyle a = RunStyle::from(p, false);
    RunStyle b = a;
    EXPECT_EQ(a, b);
    b.skew = -0.0;
    a.skew = 0.0;
    EXPECT_EQ(a, b);
    a.skew = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(a, a);

    std::vector<RunStyle> list;
    std::unordered_map<std::string, bool> families;
    StyleTable table{list, families};
    EXPECT_EQ(table.intern(b), 0u);
    EXPECT_EQ(table.intern(RunStyle::from(p, true)), 1u);
    EXPECT_EQ(table.intern(b), 0u);
    EXPECT_EQ(list.size(), 2u);
}

TEST(StyleTable, FamilyAnswersAreKept) {
    std::vector<RunStyle> list;
    std::unordered_map<std::string, bool> families;
    StyleTable table{list, families};
    fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(0);
    EXPECT_FALSE(table.missing_font("", fonts));
    EXPECT_FALSE(table.missing_font("Source Serif 4", fonts));
    families["No Such Family"] = false;  // a kept answer is not asked again
    EXPECT_FALSE(table.missing_font("No Such Family", fonts));
    EXPECT_TRUE(families.contains("Source Serif 4"));
    EXPECT_FALSE(families.contains(""));
}

// A glyph refers to its segment's look: looks with the same bits are one reference, from any
// thread, so comparing references compares every value; a value that differs in a single bit
// (−0, another NaN payload, another language view) is another look.
TEST(LookRef, EqualBitsAreOneLook) {
    EXPECT_EQ(LookRef(), LookRef::of(GlyphLook{}));
    EXPECT_EQ(LookRef()->size, 0);
    const GlyphLook a{.scale_y = 0.012, .ascent = 9, .descent = 3, .size = 12, .space_width = 3,
                      .lang = std::string_view("en-US"), .direction = 1, .char_align = 2};
    const LookRef ra = LookRef::of(a);
    EXPECT_EQ(ra, LookRef::of(a));
    EXPECT_EQ(ra->ascent, 9);
    EXPECT_EQ(ra->lang, std::optional<std::string_view>("en-US"));
    EXPECT_NE(ra, LookRef());

    const auto other = [&](auto edit) { return ra.with(edit); };
    EXPECT_EQ(other([](GlyphLook&) {}), ra);
    EXPECT_NE(other([](GlyphLook& l) { l.baseline_shift = -0.0; }), ra);  // −0 keeps its sign
    EXPECT_NE(other([](GlyphLook& l) { l.lang.reset(); }), ra);
    EXPECT_NE(other([](GlyphLook& l) { l.no_break = true; }), ra);
    EXPECT_NE(other([](GlyphLook& l) { l.jidori = true; }), other([](GlyphLook& l) { l.allow_kashidas = true; }));
    EXPECT_NE(other([](GlyphLook& l) { l.leading_model = 1; }), other([](GlyphLook& l) { l.char_align = 1; }));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const LookRef n = other([&](GlyphLook& l) { l.leading = nan; });
    EXPECT_EQ(n, other([&](GlyphLook& l) { l.leading = nan; }));
    EXPECT_TRUE(std::isnan(n->leading));
    EXPECT_EQ(ra->leading, 0);  // the look it was made from is unchanged

    // Many looks, asked for from several threads at once, each twice: one reference per look.
    std::vector<LookRef> seen(4 * 300);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] {
            for (int k = 0; k < 300; ++k) {
                const GlyphLook l{.size = 1000.0 + k};
                seen[std::size_t(t * 300 + k)] = LookRef::of(l);
                EXPECT_EQ(LookRef::of(l), seen[std::size_t(t * 300 + k)]);
            }
        });
    for (std::thread& th : threads) th.join();
    for (int k = 0; k < 300; ++k) {
        EXPECT_EQ(seen[std::size_t(k)]->size, 1000.0 + k);
        for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[std::size_t(t * 300 + k)], seen[std::size_t(k)]);
    }
}

TEST(PlacedGlyph, DrawnAndPlacedFromTheGlyph) {
    const std::pair<char32_t, bool> chars[] = {
        {U'a', true},       {U'\t', false},     {U'\n', false},     {U'\u00AD', false}, {U'\u2028', false},
        {U'\u2060', false}, {U'\uE001', true},  {U'\uE002', false}, {U'\uE006', false}, {U'\uE007', true},
        {U'\uE009', false}, {U'\uE00A', true},  {U' ', true},
    };
    for (auto [ch, drawn] : chars) EXPECT_EQ(is_drawn(ch), drawn) << std::hex << std::uint32_t(ch);

    auto face = fonts::FaceRef::of(fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular"));
    Glyph g{.face = face};
    g.offset_across = 1;
    g.look = g.look.with([&](auto& l) { l.baseline_shift = 3; });
    g.byte_pos = 7;
    g.byte_len = 2;
    g.glyph_id = 42;
    g.style = 3;
    g.look = g.look.with([&](auto& l) { l.scale_y = 0.01; });
    g.rtl = true;
    g.ch = U'\u00AD';
    g.source = U'\u2019';
    g.tcy = Tcy{1, 2, 3};
    g.has_tcy = true;
    LineTables tables;
    tables.tcys = {Tcy{}};
    PlacedGlyph pg = place(g, 5, 10, 4, 0.02, tables);
    EXPECT_DOUBLE_EQ(pg.y, -2);
    EXPECT_DOUBLE_EQ(pg.x, 10);
    EXPECT_DOUBLE_EQ(pg.advance, 4);
    EXPECT_DOUBLE_EQ(pg.scale_x, 0.02);
    EXPECT_DOUBLE_EQ(pg.scale_y, 0.01);
    EXPECT_EQ(pg.offset, 2u);  // relative to the line's start
    EXPECT_EQ(pg.tcy, 2u);
    EXPECT_EQ(tables.tcys.back(), (Tcy{1, 2, 3}));
    EXPECT_EQ(place(g, 9, 0, 0, 1, tables).offset, 0u);  // never before the line's start
    EXPECT_EQ(pg.byte_len, 2u);
    EXPECT_EQ(pg.glyph_id, 42u);
    EXPECT_EQ(pg.style, 3u);
    EXPECT_FALSE(pg.drawn);
    EXPECT_TRUE(pg.rtl);
    EXPECT_EQ(pg.source, U'\u2019');
    EXPECT_EQ(pg.face, face);

    // The source of a cluster of generated text: its one character; for several, their text's
    // entry in the table (each text once), or a mark without one.
    std::vector<std::string> texts{"ffl"};
    EXPECT_EQ(source_of("l\u2019eau", 1, 4, &texts), U'\u2019');
    EXPECT_EQ(source_of("a fine", 2, 4, &texts), SOURCE_TEXT + 1);
    EXPECT_EQ(source_of("fi", 0, 2, &texts), SOURCE_TEXT + 1);
    EXPECT_EQ(source_of("waffle", 2, 5, &texts), SOURCE_TEXT);
    EXPECT_EQ(texts, (std::vector<std::string>{"ffl", "fi"}));
    EXPECT_EQ(source_of("fi", 0, 2, nullptr), SOURCE_CLUSTER);
    EXPECT_EQ(source_of("ab", 1, 1, &texts), U'\0');
    EXPECT_EQ(source_of("ab", 1, 9, &texts), U'b');
    // What each source says: its character, its cluster's text, nothing for none or a text not kept.
    const std::pair<char32_t, std::string> said[] = {
        {U'\u2019', "\u2019"}, {SOURCE_TEXT + 1, "fi"}, {SOURCE_TEXT + 2, ""}, {SOURCE_CLUSTER, ""}, {0, ""}};
    for (const auto& [source, text] : said) EXPECT_EQ(source_text(source, texts), text) << std::hex << std::uint32_t(source);

    // Placed, a glyph of a cluster names its text in the line's table, which keeps each text once.
    g.has_tcy = false;
    std::vector<std::string> para{"e\u0301", "fi"};
    LineTables line;
    line.texts = {"ffl"};
    for (const char32_t source : {char32_t(SOURCE_TEXT + 1), SOURCE_TEXT, char32_t(SOURCE_TEXT + 1)}) {
        g.source = source;
        const char32_t placed = place(g, 0, 0, 0, 1, line, para).source;
        EXPECT_EQ(source_text(placed, line.texts), para[source - SOURCE_TEXT]);
    }
    EXPECT_EQ(line.texts, (std::vector<std::string>{"ffl", "fi", "e\u0301"}));
    g.source = SOURCE_TEXT + 2;  // past the paragraph's table
    EXPECT_EQ(place(g, 0, 0, 0, 1, line, para).source, SOURCE_CLUSTER);
    g.source = U'x';
    EXPECT_EQ(place(g, 0, 0, 0, 1, line, para).source, U'x');
    EXPECT_EQ(line.texts.size(), 3u);
}

// Every field of a glyph, numbers by their bits (−0 is not 0, a NaN equals itself).
bool same_bits(const PlacedGlyph& a, const PlacedGlyph& b) {
    const auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    return a.face == b.face && bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.advance) == bits(b.advance) &&
           bits(a.scale_x) == bits(b.scale_x) && bits(a.scale_y) == bits(b.scale_y) && a.offset == b.offset &&
           a.byte_len == b.byte_len && a.glyph_id == b.glyph_id && a.style == b.style && a.tcy == b.tcy &&
           a.source == b.source && a.drawn == b.drawn && a.upright == b.upright && a.rtl == b.rtl;
}

// Whether two glyphs differ only in their own fields: position, advance, text offset and the
// glyph id's low 16 bits.
bool alike(const PlacedGlyph& a, const PlacedGlyph& b) {
    PlacedGlyph c = b;
    c.x = a.x;
    c.advance = a.advance;
    c.offset = a.offset;
    c.glyph_id = (b.glyph_id & ~0xFFFFu) | (a.glyph_id & 0xFFFFu);
    return same_bits(a, c);
}

// A line reads back exactly the glyphs it was made of, by index, by iteration and whole (also
// over a buffer a longer line filled), and tells each glyph's stretch of alike neighbours.
void expect_kept(const std::vector<PlacedGlyph>& glyphs, const compose::LineGlyphs& line, const char* what) {
    ASSERT_EQ(line.size(), glyphs.size()) << what;
    std::size_t i = 0;
    for (const PlacedGlyph& g : line) {
        ASSERT_TRUE(same_bits(g, glyphs[i])) << what << " glyph " << i;
        ASSERT_TRUE(same_bits(line[i], glyphs[i])) << what << " glyph " << i;
        ++i;
    }
    const std::vector<PlacedGlyph> whole = line.expanded();
    ASSERT_EQ(whole.size(), glyphs.size()) << what;
    for (std::size_t k = 0; k < whole.size(); ++k)
        ASSERT_TRUE(same_bits(whole[k], glyphs[k])) << what << " glyph " << k;
    std::vector<PlacedGlyph> reused(glyphs.size() + 5, glyphs.back());
    reused[0].x = 1234;
    const std::span<const PlacedGlyph> again = line.expand(reused);
    ASSERT_EQ(again.size(), glyphs.size()) << what;
    for (std::size_t k = 0; k < again.size(); ++k)
        ASSERT_TRUE(same_bits(again[k], glyphs[k])) << what << " glyph " << k << " expanded again";
    // Neighbours share a placement exactly when they are alike.
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        std::size_t e = i + 1;
        while (e < glyphs.size() && alike(glyphs[i], glyphs[e])) ++e;
        ASSERT_EQ(line.alike_until(i), e) << what << " glyph " << i;
    }
}

TEST(LineGlyphs, KeepEveryGlyphBitForBit) {
    const auto serif = fonts::FaceRef::of(fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular"));
    const auto italic = fonts::FaceRef::of(fonts::FontDb::global().scoped(0).face("Source Serif 4", "Italic"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto glyph = [&](fonts::FaceRef face, double x, double y, std::uint32_t id) {
        PlacedGlyph g{.face = face};
        g.x = x;
        g.y = y;
        g.advance = 5.25;
        g.scale_x = 0.01;
        g.scale_y = 0.01;
        g.offset = std::uint32_t(x);
        g.byte_len = 1;
        g.glyph_id = id;
        return g;
    };
    std::vector<PlacedGlyph> glyphs;
    for (int k = 0; k < 40; ++k) glyphs.push_back(glyph(serif, 10.0 * k + 0.1, 0, 100 + std::uint32_t(k)));
    glyphs[3].y = -0.0;                 // its sign is kept, apart from the 0 around it
    glyphs[4].face = italic;            // runs of another face, style and size come and go
    glyphs[5].style = 7;
    glyphs[6].scale_x = glyphs[6].scale_y = 0.012;
    glyphs[7].scale_x = 0.01 * 1.02;    // justification's glyph scaling
    glyphs[8].glyph_id = 0x12345;       // beyond 16 bits
    glyphs[9].glyph_id = 0xFFFF;
    glyphs[10].byte_len = 0;            // inserted: a hyphen, a leader
    glyphs[11].byte_len = 200'000;      // one cluster of many marks
    glyphs[12].offset = UINT32_MAX;
    glyphs[13].tcy = 1;
    glyphs[14].drawn = false;
    glyphs[15].upright = true;
    glyphs[16].rtl = true;
    glyphs[17].advance = -0.0;
    glyphs[18].scale_y = nan;
    glyphs[19].x = nan;
    glyphs[20].y = -1.5;                // a mark set lower
    glyphs[21] = glyphs[4];             // a placement seen before, after others
    glyphs[22].x = -1e300;
    glyphs[23].source = U'\u2019';     // generated text: the character it was shaped from
    glyphs[24].source = SOURCE_CLUSTER;
    glyphs[25].source = U'\U0010FFFF';
    glyphs[26].source = SOURCE_TEXT + 1;  // a ligature's text in the line's table
    glyphs[27].source = SOURCE_TEXT + char32_t(MAX_SOURCE_TEXTS - 1);
    const compose::LineGlyphs line(glyphs, {Tcy{1, 2, 3}}, {"fi", "ffl"});
    expect_kept(glyphs, line, "mixed");
    EXPECT_EQ(line.source_text(line[26]), "ffl");
    EXPECT_EQ(line.source_text(line[23]), "\u2019");
    EXPECT_EQ(line.source_text(line[27]), "");
    EXPECT_EQ(line.source_text(line[1]), "");
    ASSERT_NE(line.tcy(line[13]), nullptr);
    EXPECT_EQ(*line.tcy(line[13]), (Tcy{1, 2, 3}));
    EXPECT_EQ(line.tcy(line[12]), nullptr);
    // Glyph 0 stands for text the face lacks only where it has bytes of its own.
    EXPECT_FALSE(line.draws_missing());
    EXPECT_FALSE(compose::LineGlyphs().draws_missing());
    std::vector<PlacedGlyph> lacking = glyphs;
    lacking[10].glyph_id = 0;  // inserted, no bytes
    EXPECT_FALSE(compose::LineGlyphs(lacking).draws_missing());
    lacking[30].glyph_id = 0;
    EXPECT_TRUE(compose::LineGlyphs(lacking).draws_missing());
    // A copy shares the arrays.
    const compose::LineGlyphs copy = line;
    EXPECT_TRUE(copy.same(line));
    EXPECT_EQ(compose::LineGlyphs().size(), 0u);

    // Text of one face and size: a glyph costs its own few bytes, not a whole record.
    std::vector<PlacedGlyph> text;
    for (int k = 0; k < 1000; ++k) text.push_back(glyph(k % 7 ? serif : italic, 5.0 * k, 0, std::uint32_t(k % 90)));
    const compose::LineGlyphs packed(text);
    expect_kept(text, packed, "text");
    EXPECT_LT(packed.heap_bytes(), text.size() * 32);
    EXPECT_EQ(compose::LineGlyphs(text), packed);  // glyph by glyph
    EXPECT_EQ(compose::LineGlyphs(text, {}, {"fi"}), compose::LineGlyphs(text, {}, {"fi"}));  // and the texts
    EXPECT_NE(compose::LineGlyphs(text, {}, {"fi"}), compose::LineGlyphs(text, {}, {"ffi"}));
    text[999].x += 1;
    EXPECT_NE(compose::LineGlyphs(text), packed);

    // More distinct placements than the search for a shared one looks back over, cycling; then
    // more than a 16-bit index names: still every glyph as given.
    std::vector<PlacedGlyph> cycling, distinct;
    for (int k = 0; k < 5000; ++k) cycling.push_back(glyph(serif, k, 0.01 * (k % 200), 3));
    for (int k = 0; k < 70'000; ++k) distinct.push_back(glyph(serif, k, 0.001 * k, 3));
    expect_kept(cycling, compose::LineGlyphs(cycling), "cycling");
    const compose::LineGlyphs whole(distinct, {}, {"fi"});
    expect_kept(distinct, whole, "distinct");
    EXPECT_EQ(whole.texts().size(), 1u);  // the cluster texts with the glyphs kept whole
}

}  // namespace shape_records_test
