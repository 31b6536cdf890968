// Embedded fonts: subsets, widths against the embedded font's own metrics (python3-fonttools),
// the readers' view of them (pdffonts, pdftotext), text drawing with actual text, refusals.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "content.h"
#include "fonts/fontdb.h"
#include "fonts/fonts.h"
#include "json/utf8.h"
#include "pdf/writer/font.h"
#include "pdf/writer/surface.h"

namespace brivane::pdf::writer {
namespace font_test {
namespace {

using test::draw_page;

std::span<const std::uint8_t> compiled(std::string_view file) {
    for (const auto& f : fonts::compiled_in_fonts())
        if (f.file == file) return f.bytes;
    ADD_FAILURE() << "no compiled-in font " << file;
    return {};
}

FontProgram program_of(std::string_view file, std::vector<std::pair<std::uint32_t, float>> variations = {}) {
    return FontProgram{compiled(file), nullptr, 0, std::move(variations)};
}

FontProgram program_from_disk(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                              std::istreambuf_iterator<char>());
    return FontProgram{std::span<const std::uint8_t>(*buffer), buffer, 0, {}};
}

// The glyphs of `text` in Source Serif 4 Regular through its character map, one record per
// character, each standing for its own bytes, with the font's advances.
std::vector<GlyphRecord> records(const fonts::FontFace& face, std::string_view text) {
    std::vector<GlyphRecord> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t ch = json::utf8::next(text, i);
        const auto id = face.glyph_for(ch);
        out.push_back({id, start, i, static_cast<float>(face.advance(id) / face.units_per_em), 0, 0, 0});
    }
    return out;
}

const fonts::FontFace& serif() {
    static const auto face = fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
    return *face;
}

const FillStyle BLACK{PdfColor{DeviceColor::gray(0)}, 1.0f, FillRule::NonZero};

// A page with one line of `text` in `file`.
test::Drawn draw_line(FontProgram program, const std::vector<GlyphRecord>& glyphs, std::string_view text,
                      std::optional<std::string_view> actual = std::nullopt) {
    return draw_page([&](Surface& s, Document& doc) {
        auto font = doc.fonts().make(std::move(program));
        ASSERT_TRUE(font) << font.error();
        s.set_fill(BLACK);
        s.draw_glyphs({10, 50}, glyphs, *font, text, 12, actual);
        s.clear_fill();
    });
}

// The one font of the page.
QPDFObjectHandle page_font(const test::Drawn& d) {
    auto fonts = d.page.getKey("/Resources").getKey("/Font");
    EXPECT_EQ(fonts.getKeys().size(), 1u);
    return fonts.getKey(*fonts.getKeys().begin());
}

std::string tool(const std::string& command, const test::Drawn& d, std::string_view name) {
    const auto path = test::write_temp(std::string(name) + ".pdf", d.bytes);
    const auto r = test::run(command + " '" + path + "'" + (command == "pdftotext" ? " -" : ""));
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

TEST(Fonts, TrueTypeSubsetWithWidthsOfTheEmbeddedFont) {
    const auto glyphs = records(serif(), "Hello, world");
    const auto d = draw_line(program_of("SourceSerif4-Regular.ttf"), glyphs, "Hello, world");
    test::expect_valid("font_truetype", d.bytes);

    auto type0 = page_font(d);
    EXPECT_EQ(type0.getKey("/Subtype").getName(), "/Type0");
    EXPECT_EQ(type0.getKey("/Encoding").getName(), "/Identity-H");
    const std::string base = type0.getKey("/BaseFont").getName();
    ASSERT_GE(base.size(), 8u);
    EXPECT_EQ(base[7], '+');
    EXPECT_TRUE(std::all_of(base.begin() + 1, base.begin() + 7, [](char c) { return c >= 'A' && c <= 'Z'; }));
    auto cid = type0.getKey("/DescendantFonts").getArrayItem(0);
    EXPECT_EQ(cid.getKey("/Subtype").getName(), "/CIDFontType2");
    EXPECT_EQ(cid.getKey("/CIDToGIDMap").getName(), "/Identity");
    EXPECT_FALSE(cid.getKey("/FontDescriptor").hasKey("/CIDSet"));

    const std::string listing = tool("pdffonts", d, "font_truetype");
    EXPECT_NE(listing.find("CID TrueType"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Identity-H       yes yes yes"), std::string::npos) << listing;
    EXPECT_EQ(tool("pdftotext", d, "font_truetype").substr(0, 12), "Hello, world");

    // /W against the embedded font's hmtx, read by an independent reader.
    auto file = cid.getKey("/FontDescriptor").getKey("/FontFile2");
    const auto data = file.getStreamData(qpdf_dl_generalized);
    const auto path = test::write_temp("font_truetype.ttf", {data->getBuffer(), data->getSize()});
    std::string gids;
    auto w = cid.getKey("/W");
    std::vector<std::pair<int, double>> widths;
    for (int i = 0; i + 1 < w.getArrayNItems(); i += 2) {
        const int first = static_cast<int>(w.getArrayItem(i).getIntValue());
        auto run = w.getArrayItem(i + 1);
        for (int k = 0; k < run.getArrayNItems(); ++k)
            widths.emplace_back(first + k, run.getArrayItem(k).getNumericValue());
    }
    ASSERT_FALSE(widths.empty());
    for (const auto& [g, _] : widths) gids += fmt::format("{},", g);
    const auto hmtx = test::run(
        fmt::format("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f=TTFont('{}'); u=f['head'].unitsPerEm; "
                    "o=f.getGlyphOrder(); print(' '.join('%g' % (f['hmtx'].metrics[o[g]][0]*1000.0/u) for g in [{}])); "
                    "print(sorted(f.keys()))\"",
                    path, gids));
    ASSERT_EQ(hmtx.status, 0) << hmtx.output;
    std::string expected;
    for (const auto& [_, width] : widths) expected += fmt::format("{}{:g}", expected.empty() ? "" : " ", width);
    EXPECT_EQ(hmtx.output.substr(0, hmtx.output.find('\n')), expected);
    // Layout tables and hinting stay out of the embedded file.
    EXPECT_EQ(hmtx.output.find("GSUB"), std::string::npos) << hmtx.output;
    EXPECT_EQ(hmtx.output.find("fpgm"), std::string::npos) << hmtx.output;
}

TEST(Fonts, AdvancesReachThePageThroughAdjustments) {
    auto glyphs = records(serif(), "AVA");
    // The font's own advances: one string, no numbers.
    auto d = draw_line(program_of("SourceSerif4-Regular.ttf"), glyphs, "AVA");
    auto tj = std::find_if(d.ops.begin(), d.ops.end(), [](const auto& o) { return o.op == "TJ"; });
    ASSERT_NE(tj, d.ops.end());
    EXPECT_EQ(tj->operands[0].getArrayNItems(), 1);
    // A kerned pair (the first advance 50 units short) and a wider last glyph (no effect).
    glyphs[0].x_advance -= 0.05f;
    glyphs[2].x_advance += 1.0f;
    d = draw_line(program_of("SourceSerif4-Regular.ttf"), glyphs, "AVA");
    tj = std::find_if(d.ops.begin(), d.ops.end(), [](const auto& o) { return o.op == "TJ"; });
    ASSERT_NE(tj, d.ops.end());
    ASSERT_EQ(tj->operands[0].getArrayNItems(), 3);
    EXPECT_FLOAT_EQ(static_cast<float>(tj->operands[0].getArrayItem(1).getNumericValue()), 50.0f);
    // The text matrix undoes the page's flip.
    auto tm = std::find_if(d.ops.begin(), d.ops.end(), [](const auto& o) { return o.op == "Tm"; });
    ASSERT_NE(tm, d.ops.end());
    EXPECT_EQ(tm->text(), "1 0 0 -1 10 50 Tm");
}

TEST(Fonts, AdjustmentsKeepGlyphsWithinAHundredthOfAPoint) {
    // Advances a fraction of a unit off the font's: written in whole steps (1, 0.1 or 0.01
    // thousandths of an em by size) whose error never adds up along the line.
    const auto& face = serif();
    std::vector<GlyphRecord> glyphs;
    std::string text;
    for (int i = 0; i < 300; ++i) {
        const auto id = face.glyph_for(i % 7 == 6 ? ' ' : U'a' + i % 5);
        const float off = i % 7 == 6 ? 0.0734f : 0.00037f * static_cast<float>(i % 3);
        glyphs.push_back({id, text.size(), text.size() + 1,
                          static_cast<float>(face.advance(id) / face.units_per_em) + off, 0, 0, 0});
        text.push_back('x');
    }
    struct Case {
        float size;
        int decimals;
    };
    for (const Case c : {Case{12, 0}, Case{60, 1}, Case{400, 2}}) {
        const auto d = draw_page([&](Surface& s, Document& doc) {
            auto font = doc.fonts().make(program_of("SourceSerif4-Regular.ttf"));
            ASSERT_TRUE(font) << font.error();
            s.set_fill(BLACK);
            s.draw_glyphs({10, 50}, glyphs, *font, text, c.size);
            s.clear_fill();
        });
        const auto tj = std::find_if(d.ops.begin(), d.ops.end(), [](const auto& o) { return o.op == "TJ"; });
        ASSERT_NE(tj, d.ops.end());
        // Walk the array as a reader does, against the composed pen, in thousandths of an em.
        const double scale = std::pow(10.0, c.decimals);
        const double allowed = 0.01 / c.size * 1000.0;
        double at = 0, pen = 0, worst = 0;
        std::size_t next = 0, numbers = 0;
        for (int i = 0; i < tj->operands[0].getArrayNItems(); ++i) {
            auto item = tj->operands[0].getArrayItem(i);
            if (item.isNumber()) {
                const double n = item.getNumericValue();
                EXPECT_NEAR(n * scale, std::round(n * scale), 1e-3) << c.size << ": " << n;
                at -= n;
                ++numbers;
                continue;
            }
            const std::string codes = item.getStringValue();
            for (std::size_t k = 0; k + 1 < codes.size(); k += 2, ++next) {
                ASSERT_LT(next, glyphs.size());
                worst = std::max(worst, std::abs(at - pen));
                const auto id = static_cast<std::uint32_t>(static_cast<unsigned char>(codes[k]) << 8 |
                                                           static_cast<unsigned char>(codes[k + 1]));
                at += face.advance(id) * 1000.0 / face.units_per_em;
                pen += double(glyphs[next].x_advance) * 1000.0;
            }
        }
        EXPECT_EQ(next, glyphs.size()) << c.size;
        EXPECT_GT(numbers, 40u) << c.size;
        EXPECT_LE(worst, allowed) << c.size;
    }
}

TEST(Fonts, GlyphCodesAreEscapedTwoByteStrings) {
    // Glyph ids whose bytes are "(", ")", "\" and a carriage return, at their own advances.
    std::vector<GlyphRecord> glyphs;
    std::size_t at = 0;
    for (std::uint32_t id : {0x0128u, 0x0229u, 0x015Cu, 0x000Du}) {
        glyphs.push_back({id, at, at + 1, static_cast<float>(serif().advance(id) / serif().units_per_em), 0, 0, 0});
        ++at;
    }
    const auto d = draw_line(program_of("SourceSerif4-Regular.ttf"), glyphs, "abcd");
    test::expect_valid("font_escapes", d.bytes);
    std::string codes;
    for (const auto& o : d.ops)
        if (o.op == "TJ")
            for (int i = 0; i < o.operands[0].getArrayNItems(); ++i)
                if (o.operands[0].getArrayItem(i).isString()) codes += o.operands[0].getArrayItem(i).getStringValue();
    EXPECT_EQ(codes, std::string("\x01(\x02)\x01\\\x00\r", 8));
    using namespace std::string_view_literals;
    EXPECT_NE(d.text().find("(\x01\\(\x02\\)\x01\\\\\x00\\r)"sv), std::string_view::npos);
}

// mutool's text of a file, without its notices (it says on stderr that it has no colour
// management).
constexpr const char* MUTOOL = "sh -c 'mutool draw -q -F txt -o - \"$0\" 2>/dev/null'";

// Each glyph's text in the map of a font variant of its own where it was drawn for another
// text before; the glyphs of a cluster share its characters out; actual text where the parts, in
// drawing order, do not say the cluster. pdftotext reads actual text, mutool only the maps.
TEST(Fonts, EveryGlyphMapsToItsOwnText) {
    const auto& face = serif();
    const auto f = face.glyph_for('f'), i = face.glyph_for('i'), a = face.glyph_for('a'), q = face.glyph_for('q'),
               e = face.glyph_for('e'), acute = face.glyph_for(0x0301);
    ASSERT_NE(acute, 0u);
    const auto em = [&](fonts::GlyphId g) { return static_cast<float>(face.advance(g) / face.units_per_em); };
    struct Case {
        std::string name;
        std::vector<GlyphRecord> glyphs;
        std::string text;
        std::string pdftotext, mutool;
        int spans;  // actual-text spans in the content
        int fonts;  // font selections (Tf)
    };
    const Case cases[] = {
        // A ligature-like glyph standing for two characters: its map says both.
        {"ligature", {{f, 0, 2, em(f), 0, 0, 0}, {a, 2, 3, em(a), 0, 0, 0}}, "fia", "fia", "fia", 0, 1},
        // A letter with a combining accent: each glyph its own character, the "q" alone later.
        {"combining",
         {{q, 0, 3, em(q), 0, 0, 0}, {acute, 0, 3, 0, 0, 0, 0}, {q, 3, 4, em(q), 0, 0, 0}},
         "q\u0301q",
         "q\u0301q",
         "q\u0301q",
         0,
         1},
        // The accent drawn before its letter: the glyphs' parts out of order, so actual text.
        {"mark first", {{acute, 0, 3, 0, 0, 0, 0}, {q, 0, 3, em(q), 0, 0, 0}}, "q\u0301", "q\u0301", "\u0301q", 1, 1},
        // A letter drawn decomposed, as a base and its accent: the parts of its decomposition, and
        // its own text as actual text.
        {"decomposed",
         {{e, 0, 2, em(e), 0, 0, 0}, {acute, 0, 2, 0, 0, 0, 0}},
         "\u00E9",
         "\u00E9",
         "e\u0301",
         1,
         1},
        // A cluster of two glyphs neither of which is a character's own: the parts of its
        // decomposition one on each, and actual text.
        {"cluster",
         {{a, 0, 2, em(a), 0, 0, 0}, {i, 0, 2, 0, 0, 0, 0}, {f, 2, 3, em(f), 0, 0, 0}},
         "\u00E9f",
         "\u00E9f",
         "e\u0301f",
         1,
         1},
        // Two characters on two glyphs that are neither's own: one character each, which says
        // the cluster without actual text.
        {"shared", {{a, 0, 2, em(a), 0, 0, 0}, {i, 0, 2, 0, 0, 0, 0}}, "xy", "xy", "xy", 0, 1},
        // A ligature character drawn as its letters: the letters of its compatibility
        // decomposition, each on its own glyph.
        {"ligature drawn as letters",
         {{f, 0, 3, em(f), 0, 0, 0}, {f, 0, 3, em(f), 0, 0, 0}, {i, 0, 3, em(i), 0, 0, 0}},
         "\uFB03",
         "\uFB03",
         "ffi",
         1,
         1},
        // One character drawn with two glyphs, neither its own and nothing to share: both say
        // it, never a replacement character.
        {"unshared", {{a, 0, 1, em(a), 0, 0, 0}, {i, 0, 1, 0, 0, 0, 0}}, "z", "z", "zz", 1, 1},
        // The same glyph drawn for another text after its first: a second variant of the font.
        {"remapped", {{a, 0, 1, em(a), 0, 0, 0}, {a, 1, 2, em(a), 0, 0, 0}}, "aZ", "aZ", "aZ", 0, 2},
    };
    for (const auto& c : cases) {
        const auto d = draw_line(program_of("SourceSerif4-Regular.ttf"), c.glyphs, c.text);
        test::expect_valid("font_actual_" + c.name, d.bytes);
        int spans = 0, fonts = 0;
        for (const auto& o : d.ops) spans += o.op == "BDC", fonts += o.op == "Tf";
        EXPECT_EQ(spans, c.spans) << c.name;
        EXPECT_EQ(fonts, c.fonts) << c.name;
        EXPECT_EQ(tool("pdftotext", d, "font_actual_" + c.name).substr(0, c.pdftotext.size()), c.pdftotext) << c.name;
        EXPECT_EQ(tool(MUTOOL, d, "font_actual_" + c.name).substr(0, c.mutool.size()), c.mutool)
            << c.name;
    }
    // A whole run's text in logical order.
    const auto d = draw_line(program_of("SourceSerif4-Regular.ttf"), records(face, "ba"), "ba", "ab");
    EXPECT_NE(d.text().find("/Span<</ActualText<FEFF00610062>>>BDC"), std::string_view::npos);
}

TEST(Fonts, OtherOutlinesAndInstances) {
    // CFF outlines: a CIDFontType0 over the OpenType file.
    const std::string cff_path = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
    auto cff = program_from_disk(cff_path);
    std::vector<GlyphRecord> glyphs = {{36, 0, 1, 0.6f, 0, 0, 0}, {37, 1, 2, 0.6f, 0, 0, 0}};
    auto d = draw_line(cff, glyphs, "AB");
    test::expect_valid("font_cff", d.bytes);
    auto cid = page_font(d).getKey("/DescendantFonts").getArrayItem(0);
    EXPECT_EQ(cid.getKey("/Subtype").getName(), "/CIDFontType0");
    auto file = cid.getKey("/FontDescriptor").getKey("/FontFile3");
    EXPECT_EQ(file.getDict().getKey("/Subtype").getName(), "/OpenType");
    EXPECT_NE(tool("pdffonts", d, "font_cff").find("yes yes yes"), std::string::npos);

    // The second member of a collection.
    const std::string ttc = test::write_temp("pair.ttc", {});
    const auto made = test::run(fmt::format(
        "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; from fontTools.ttLib.ttCollection import "
        "TTCollection; c=TTCollection(); c.fonts=[TTFont('{0}/SourceSans3-Regular.ttf'), "
        "TTFont('{0}/SourceSerif4-Regular.ttf')]; c.save('{1}')\"",
        BRIVANE_SOURCE_DIR "/libs/fonts/data", ttc));
    ASSERT_EQ(made.status, 0) << made.output;
    auto member = program_from_disk(ttc);
    member.index = 1;
    d = draw_line(member, records(serif(), "Hi"), "Hi");
    test::expect_valid("font_collection", d.bytes);
    EXPECT_NE(page_font(d).getKey("/BaseFont").getName().find("+SourceSerif4-Regular"), std::string::npos);
    member.index = 2;
    EXPECT_FALSE(writer::Document(Settings{}).fonts().make(member));

    // A variable face as its bold instance: a static font with the instance's widths.
    const std::uint32_t wght = fonts::Tag("wght").u32();
    d = draw_line(program_of("Newsreader-Variable.ttf", {{wght, 700.0f}}), {{20, 0, 1, 0.6f, 0, 0, 0}}, "x");
    test::expect_valid("font_variable", d.bytes);
    cid = page_font(d).getKey("/DescendantFonts").getArrayItem(0);
    const auto data = cid.getKey("/FontDescriptor").getKey("/FontFile2").getStreamData(qpdf_dl_generalized);
    const auto path = test::write_temp("font_variable.ttf", {data->getBuffer(), data->getSize()});
    const auto tables = test::run("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; print(sorted(TTFont('" +
                                  path + "').keys()))\"");
    ASSERT_EQ(tables.status, 0) << tables.output;
    EXPECT_EQ(tables.output.find("gvar"), std::string::npos) << tables.output;
    EXPECT_EQ(tables.output.find("fvar"), std::string::npos) << tables.output;
}

TEST(Fonts, Refusals) {
    writer::Document doc(Settings{});
    const std::vector<std::uint8_t> type1 = {'%', '!', 'P', 'S', '-', 'A', 'd', 'o', 'b', 'e', 'F', 'o', 'n', 't'};
    const std::vector<std::uint8_t> junk(64, 0x41);
    const std::vector<std::uint8_t> empty;
    const std::pair<std::span<const std::uint8_t>, std::string> cases[] = {
        {type1, "Type 1 fonts are not embedded"},
        {junk, "the font file cannot be read"},
        {empty, "the font file cannot be read"},
    };
    for (const auto& [bytes, why] : cases) {
        auto font = doc.fonts().make(FontProgram{bytes, nullptr, 0, {}});
        ASSERT_FALSE(font);
        EXPECT_EQ(font.error(), why);
    }
    // A collection index past its members.
    auto font = doc.fonts().make(FontProgram{compiled("SourceSerif4-Regular.ttf"), nullptr, 3, {}});
    EXPECT_FALSE(font);
    // A font made but never drawn leaves nothing behind.
    ASSERT_TRUE(doc.fonts().make(program_of("SourceSans3-Regular.ttf")));
    writer::Page page;
    page.width = page.height = 10;
    doc.add_page(page);
    EXPECT_TRUE(doc.finish());
}

// A font that makes the subsetter free memory it never allocated: the subsetter's own process
// ends, the font is refused (its text drawn as outlines) with a warning, and the document is
// written.
// A font that makes the subsetter free memory it never allocated once glyphs are drawn: the
// subsetter's own process ends, never the program; the font is embedded whole when it can be,
// else left out with a warning, and the document is written either way.
TEST(Fonts, SubsetterCrashIsTheFontsNotTheProgram) {
    const struct {
        std::vector<std::pair<std::uint32_t, float>> variations;
        bool embedded;  // whole: one static face, small enough
        std::vector<std::string> warnings;
    } cases[] = {
        {{}, true, {}},
        {{{0x77676874u, 700.0f}},  // 'wght': an instance cannot be embedded whole
         false,
         {"the font _wght700 could not be embedded (the font subsetter failed on this font) and was left out"}},
    };
    for (const auto& c : cases) {
        FontProgram hostile = program_from_disk(BRIVANE_SOURCE_DIR "/fuzz/corpus/pdf_font/pdf_font-subset-bad-free.bin");
        ASSERT_FALSE(hostile.bytes.empty());
        hostile.variations = c.variations;
        writer::Document doc(Settings{});
        auto font = doc.fonts().make(hostile);
        ASSERT_TRUE(font) << font.error();
        writer::Resources res(doc);
        const writer::Ref ref = doc.reserve();
        writer::Surface surface(res, ref, 100, 100);
        std::vector<GlyphRecord> glyphs;
        for (std::uint32_t g = 0; g < 6; ++g) glyphs.push_back({g * 7 % (font->glyph_count() + 1), g, g + 1, 0.5f, 0, 0, 0});
        surface.set_fill(FillStyle{PdfColor{DeviceColor::gray(0)}});
        surface.draw_glyphs({10, 50}, glyphs, *font, "abcdef", 12);
        writer::Page page;
        page.width = page.height = 100;
        surface.finish(page);
        doc.put_page(ref, page);
        auto bytes = doc.finish();
        ASSERT_TRUE(bytes) << bytes.error();
        const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        EXPECT_EQ(text.find("/FontFile2") != std::string_view::npos, c.embedded) << c.embedded;
        EXPECT_EQ(doc.warnings(), c.warnings);
        test::expect_valid(c.embedded ? "hostile_font_whole" : "hostile_font_left_out", *bytes);
    }
}

TEST(Fonts, SameInputSameFile) {
    const auto glyphs = records(serif(), "Same");
    const auto a = draw_line(program_of("SourceSerif4-Regular.ttf"), glyphs, "Same");
    const auto b = draw_line(program_of("SourceSerif4-Regular.ttf"), glyphs, "Same");
    EXPECT_EQ(a.bytes, b.bytes);
    const std::uint32_t one[] = {3, 4}, other[] = {3, 5};
    EXPECT_EQ(subset_tag("Name", one), subset_tag("Name", one));
    EXPECT_NE(subset_tag("Name", one), subset_tag("Name", other));
    EXPECT_NE(subset_tag("Name", one), subset_tag("Other", one));
}

}  // namespace
}  // namespace font_test
}  // namespace brivane::pdf::writer
