// Composed text in PDF over hand-built composition records (Source Serif 4 glyph ids, no
// shaping), read back with qpdf, pdffonts and pdftotext.

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "color/swatch.h"
#include "compose/cache.h"
#include "compose/composed.h"
#include "compose/story.h"
#include "content.h"
#include "doc/document.h"
#include "doc/item/graphic.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "fixtures.h"
#include "images/images.h"
#include "fonts/fontdb.h"
#include "fonts/shape.h"
#include "json/utf8.h"
#include "pdf/export.h"
#include "pdf/text.h"

namespace brivane::pdf {
namespace text_test {
namespace {

using compose::ComposedStory;
using compose::FrameText;
using compose::Line;
using compose::PlacedGlyph;
using compose::RunStyle;

// Builds composed stories by hand, glyph by glyph, has an exporter draw them on a one-page PDF and
// checks what comes back. Small builders go from glyph to line to one-frame story; draw() then
// runs the exporter and copies its operators, warnings, tags and final story into an Out. Tests
// check the operator stream there, or hand the PDF bytes to outside tools that report the
// extracted text and the fonts. A few tests skip the page and call the functions that turn a run's
// glyphs into text directly. A glyph's byte offset counts from the start of its line, so a
// builder's offsets and the line's start must agree.
const compose::Cache CACHE;

// Looks the face up in the process-wide font database under scope 0, so the tests depend on the
// families that this database offers there.
std::shared_ptr<fonts::FontFace> face_of(std::string_view family, std::string_view style) {
    return fonts::FontDb::global().scoped(0).face(family, style);
}

// The lookup runs once, on the first call, and later calls share the same face. Returning a
// reference lets it serve as a default argument without a new lookup.
const std::shared_ptr<fonts::FontFace>& serif() {
    static const auto f = face_of("Source Serif 4", "Regular");
    return f;
}

// Paints a fill and no stroke at 10 units, the same size that glyph() assumes by default. Tests
// that want another paint, a skew or rules start from this and change single fields.
RunStyle black() {
    RunStyle s;
    s.fill = "[Black]";
    s.stroke = "[None]";
    s.size = 10;
    return s;
}

// The scale turns font units into page units: at size 10 a face of 1000 units per em gets 0.01, so
// an advance of 500 units becomes 5. The advance is fixed here, so a test that changes scale_x
// later must scale the advance as well. The style is an index into the story's styles.
PlacedGlyph glyph(const std::shared_ptr<fonts::FontFace>& face, std::uint32_t id, double x, std::size_t offset,
                  std::size_t len, double size = 10, std::uint32_t style = 0) {
    PlacedGlyph g{fonts::FaceRef::of(face)};
    g.x = x;
    g.scale_x = g.scale_y = size / face->units_per_em;
    g.advance = face->advance(id) * g.scale_x;
    g.offset = static_cast<std::uint32_t>(offset);
    g.byte_len = static_cast<std::uint32_t>(len);
    g.glyph_id = id;
    g.style = style;
    return g;
}

// The glyphs of text[start, end) one per character through the face's map, from x.
std::vector<PlacedGlyph> glyphs_of(std::string_view text, std::size_t start, std::size_t end, double x = 10,
                                   const std::shared_ptr<fonts::FontFace>& face = serif(), std::uint32_t style = 0) {
    std::vector<PlacedGlyph> out;
    // The loop has no step of its own because next() moves i past the character it decodes. That
    // is why the start is saved first: i - at is then the character's length in bytes, 2 for "é".
    for (std::size_t i = start; i < end;) {
        const std::size_t at = i;
        const char32_t ch = json::utf8::next(text, i);
        // Offsets count from this slice's start, not from the text's. A slice that does not begin
        // its line must have its offsets shifted by the caller, or its glyphs would point at the
        // wrong bytes.
        out.push_back(glyph(face, face->glyph_for(ch), x, at - start, i - at, 10, style));
        x += out.back().advance;
    }
    return out;
}

// The baseline is measured down from the top of the page. The start given here is what the glyph
// offsets are added to, so a line from 14 whose first glyph has offset 0 points at byte 14 of the
// story.
Line line_of(std::vector<PlacedGlyph> glyphs, double baseline, std::size_t start, std::size_t end,
             std::size_t para = 0) {
    Line l;
    l.glyphs = compose::LineGlyphs(std::move(glyphs));
    l.baseline = baseline;
    l.raw_start = start;
    l.raw_end = end;
    l.raw_para = para;
    return l;
}

// Puts the lines in a single frame, which exists even when there are no lines, so tests may reach
// for frames[0] at once. The default style list has one entry, so glyphs with another style index
// need a longer list.
ComposedStory story_of(std::vector<Line> lines, std::vector<RunStyle> styles = {black()}) {
    ComposedStory cs;
    FrameText f;
    f.lines = std::move(lines);
    cs.frames.push_back(std::move(f));
    cs.styles = std::move(styles);
    return cs;
}

// Holds what is needed after the exporter is gone, since that lives no longer than the drawing
// callback. The tags map a story and paragraph index to the marked spans filed there, and being an
// ordered map it lists a story's paragraphs in ascending order.
struct Out {
    test::Drawn drawn;
    std::vector<std::string> warnings;
    std::map<std::pair<doc::StoryId, std::size_t>, std::vector<writer::MarkedId>> tags;
    std::optional<doc::StoryId> story_after;

    // Matches the whole operator name, so counting "f" does not pick up other painting operators
    // that contain the letter.
    std::size_t count(std::string_view op) const {
        return static_cast<std::size_t>(
            std::count_if(drawn.ops.begin(), drawn.ops.end(), [&](const test::Op& o) { return o.op == op; }));
    }
    // Returns null when the operator does not occur, which callers must check before use. The
    // pointer leads into drawn.ops and is valid only as long as this Out is.
    const test::Op* first(std::string_view op) const {
        for (const auto& o : drawn.ops)
            if (o.op == op) return &o;
        return nullptr;
    }
    // The operators as text from the first `from` on.
    std::string listing() const {
        std::string s;
        for (const auto& o : drawn.ops) s += o.text() + "\n";
        return s;
    }
};

// The default document carries the default swatches, against which colour names such as "[Black]"
// can be resolved. Leave the story unset for plain drawing; tests that look at tagged spans set
// it.
struct Context {
    std::shared_ptr<doc::Document> document = [] {
        auto d = std::make_shared<doc::Document>();
        d->swatches = color::swatch::default_swatches();
        return d;
    }();
    std::optional<doc::StoryId> story;
};

// Draws every frame of the stories on one page (each composed from `text`).
Out draw(const std::vector<const ComposedStory*>& stories, std::string_view text, const Context& context = {}) {
    Out out;
    out.drawn = test::draw_page(
        [&](writer::Surface& s, writer::Document& pdf) {
            // One exporter serves all the stories passed in, so state that it gathers, such as a
            // font already reported as refused, carries over from one story to the next. Drawing
            // them in separate calls would start afresh each time.
            Exporter ex(context.document, CACHE, std::make_shared<PdfOptions>(), pdf);
            ex.story = context.story;
            for (const auto* cs : stories)
                for (const auto& f : cs->frames) ex.frame_text(s, *cs, f, text);
            out.warnings = ex.warnings;
            out.tags = ex.paragraph_tags;
            // Read after the last frame, so a test can tell whether drawing nested text such as
            // table cells or notes left the exporter on the story it began with.
            out.story_after = ex.story;
        },
        400, 200);
    return out;
}

Out draw(const ComposedStory& cs, std::string_view text, const Context& context = {}) { return draw({&cs}, text, context); }

// Failures use EXPECT because a fatal assertion cannot leave a function that returns a value; the
// output is returned regardless and shows up in the caller's message. The trailing "-" sends the
// text to standard output instead of a file. The name also becomes the temporary file's name, so
// tests should not share one.
std::string pdftotext(const Out& out, std::string_view name) {
    const auto path = test::write_temp(std::string(name) + ".pdf", out.drawn.bytes);
    const auto r = test::run("pdftotext -layout '" + path + "' -");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

std::string pdffonts(const Out& out, std::string_view name) {
    const auto r = test::run("pdffonts '" + test::write_temp(std::string(name) + ".pdf", out.drawn.bytes) + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
}

// The ligature glyph of "fi" in Source Serif 4.
std::uint32_t fi_ligature() {
    const auto shaped = fonts::shape_with_context(*serif(), "fi");
    EXPECT_EQ(shaped.size(), 1u);
    return shaped.at(0).glyph_id;
}

// In the first line the letters "fi" are bytes 2 and 3, the mark takes bytes 10 to 12 and the line
// break is byte 13, so the second line starts at 14. Extraction must give both letters back from
// the one ligature glyph, and the digit "1" where the story holds the mark.
TEST(FrameText, EndToEndWithLigatureAndMarks) {
    // "fine" with its "fi" ligature; a footnote mark (U+E001) showing the digit 1.
    const std::string text = "A fine day\xEE\x80\x81\nSecond line";
    auto first = glyphs_of(text, 0, 2);
    auto fi = glyph(serif(), fi_ligature(), first.back().x + first.back().advance, 2, 2);
    first.push_back(fi);
    auto rest = glyphs_of(text, 4, 10, fi.x + fi.advance);
    // The slice starts at byte 4 but numbers its glyphs from 0, so "n" must move to offset 4 to
    // sit after the ligature's two bytes.
    for (auto& g : rest) g.offset += 4;
    first.insert(first.end(), rest.begin(), rest.end());
    auto one = glyph(serif(), serif()->glyph_for('1'), first.back().x + first.back().advance, 10, 3);
    one.y = -3;  // superscript
    first.push_back(one);
    // No shift is needed here: this slice and its line both start at 14, so the offsets already
    // count from the line's start.
    auto second = glyphs_of(text, 14, text.size());
    const auto cs = story_of({line_of(first, 40, 0, 14), line_of(second, 60, 14, text.size(), 1)});
    const auto out = draw(cs, text);
    test::expect_valid("text_end_to_end", out.drawn.bytes);
    const auto words = pdftotext(out, "text_end_to_end");
    EXPECT_NE(words.find("A fine day1"), std::string::npos) << words;
    EXPECT_NE(words.find("Second line"), std::string::npos) << words;
    EXPECT_LT(words.find("A fine"), words.find("Second"));
    const auto fonts = pdffonts(out, "text_end_to_end");
    // The three "yes" columns of pdffonts say that the font is embedded, is a subset and has a map
    // back to Unicode.
    EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << fonts;
    // The superscript is a run of its own: three runs in all.
    EXPECT_EQ(out.count("BT"), 3u);
    EXPECT_TRUE(out.warnings.empty());
}

// Takes its glyphs from the real composer instead of the builders, so line breaks and glyph
// choices are whatever composition makes of the frame.
TEST(FrameText, RealComposition) {
    auto d = std::make_shared<doc::Document>(doc::Document::new_(doc::NewDocument{}));
    const std::string text =
        "A fine and final offer: waffles for five fishing friends.\nThe second paragraph follows on a line of its own, "
        "long enough to break into several lines of the frame.";
    const auto made = d->add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 400}, d->layers.front().id, text, {});
    ASSERT_TRUE(made) << made.error().message();
    const auto composed = compose::compose_story(*d, made->second);
    ASSERT_EQ(composed.frames.size(), 1u);
    // Two paragraphs give at least two lines, so a third proves that a paragraph was broken to the
    // frame's width.
    ASSERT_GT(composed.frames[0].lines.size(), 2u);
    Context context;
    context.document = d;
    context.story = made->second;
    const auto out = draw(composed, d->stories.at(made->second)->text.str(), context);
    test::expect_valid("text_composed", out.drawn.bytes);
    std::string words = pdftotext(out, "text_composed");
    // Words in order, whitespace aside.
    std::string flat, want;
    for (char c : words)
        if (!std::isspace(static_cast<unsigned char>(c))) flat.push_back(c);
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) want.push_back(c);
    // Comparing whole strings catches lost, doubled and reordered letters at once. Whitespace is
    // left out because a broken line turns a space into a line break, and the layout mode may add
    // padding.
    EXPECT_EQ(flat, want) << words;
    const auto fonts = pdffonts(out, "text_composed");
    EXPECT_NE(fonts.find("CID TrueType      Identity-H       yes yes yes"), std::string::npos) << fonts;
    // The two paragraphs' spans are filed apart.
    ASSERT_EQ(out.tags.size(), 2u);
    EXPECT_EQ(out.tags.begin()->first, std::make_pair(made->second, std::size_t{0}));
    EXPECT_EQ(out.tags.rbegin()->first, std::make_pair(made->second, std::size_t{1}));
}

// Checks the text made for a run and the byte range of that text which belongs to each glyph. In
// the sample, "a" is byte 0, "b" byte 1, "é" bytes 2 and 3, the mark bytes 4 to 6 and "x" byte 7.
// Where a glyph has no usable bytes in the story, the reverse map from glyph to character steps
// in; here it knows just glyphs 1 and 7.
TEST(RunText, GlyphRanges) {
    const std::string text = "ab\xC3\xA9\xEE\x80\x81x";  // a b é <mark> x
    const GlyphChars reverse = {{1, U'a'}, {7, U'7'}};
    auto g = [](std::uint32_t id, std::size_t offset, std::size_t len) {
        PlacedGlyph p{fonts::FaceRef::of(serif())};
        p.glyph_id = id;
        p.offset = static_cast<std::uint32_t>(offset);
        p.byte_len = static_cast<std::uint32_t>(len);
        return p;
    };
    // Sets the character a glyph was shaped from, for text that the story does not hold itself. A
    // value of SOURCE_TEXT + i stands for entry i of the line's cluster texts instead of a
    // character.
    auto src = [&](std::uint32_t id, std::size_t offset, std::size_t len, char32_t source) {
        PlacedGlyph p = g(id, offset, len);
        p.source = source;
        return p;
    };
    auto rtl = [](PlacedGlyph p) {
        p.rtl = true;
        return p;
    };
    using compose::shape::SOURCE_TEXT;
    using R = std::vector<std::pair<std::size_t, std::size_t>>;
    // Ranges are half-open byte ranges in the expected text, one for each glyph in order. Glyphs
    // of one cluster may share a range, as a ligature's further glyph does.
    struct Case {
        std::string name;
        std::vector<PlacedGlyph> glyphs;
        std::size_t line_start;
        std::string text;
        R ranges;
    };
    // Some traces: with line start 1, offset 0 means byte 1 and gives "b". Offset 3 falls inside
    // "é" and offset 40 beyond the text, so both take the reverse map's character. A glyph of
    // length 0 repeats the range before it when it has the same offset, as glyph 5 does after "a",
    // but glyph 7 at offset 1 after the cluster at 0 adds its own "7". U+2019 takes three bytes
    // and U+02BC two, hence the ranges 0 to 3 and 3 to 5.
    const Case cases[] = {
        {"own bytes", {g(1, 0, 1), g(2, 1, 1)}, 0, "ab", {{0, 1}, {1, 2}}},
        // Letters of one ASCII byte and the glyphs between and after them in any other case.
        {"letters around a two-byte one", {g(1, 0, 1), g(2, 1, 1), g(4, 2, 2), g(8, 7, 1)}, 0, "ab\xC3\xA9x",
         {{0, 1}, {1, 2}, {2, 4}, {4, 5}}},
        {"a letter's further glyph", {g(1, 0, 1), g(5, 0, 0), g(2, 1, 1)}, 0, "ab", {{0, 1}, {0, 1}, {1, 2}}},
        {"right to left among letters", {g(1, 0, 1), rtl(g(2, 1, 1)), g(8, 7, 1)}, 0, "abx", {{0, 1}, {1, 2}, {2, 3}}},
        {"ligature", {g(3, 0, 2)}, 0, "ab", {{0, 2}}},
        {"decomposed cluster", {g(4, 2, 2), g(5, 2, 0)}, 0, "\xC3\xA9", {{0, 2}, {0, 2}}},
        {"line start", {g(2, 0, 1)}, 1, "b", {{0, 1}}},
        {"mark from the reverse map", {g(7, 4, 3)}, 0, "7", {{0, 1}}},
        {"no character: U+FFFD first", {g(9, 4, 3), g(9, 4, 3)}, 0, "\xEF\xBF\xBD", {{0, 3}, {0, 3}}},
        {"no character later: previous range", {g(1, 0, 1), g(9, 7, 0)}, 0, "a", {{0, 1}, {0, 1}}},
        {"off a boundary", {g(1, 3, 1)}, 0, "a", {{0, 1}}},
        {"past the text", {g(7, 40, 2)}, 0, "7", {{0, 1}}},
        {"inserted glyph after another cluster", {g(1, 0, 1), g(7, 1, 0)}, 0, "a7", {{0, 1}, {1, 2}}},
        // Generated text (the story holds a mark): the character each glyph was shaped from,
        // not the reverse map's; a cluster's further glyph says its range; a ligature of several
        // characters falls to the reverse map; the story's own bytes come first.
        {"generated character", {src(7, 4, 3, U'\u2019'), src(7, 4, 0, U'\u02BC')}, 0, "\u2019\u02BC",
         {{0, 3}, {3, 5}}},
        {"generated cluster's further glyph", {src(9, 4, 3, U'x'), src(5, 4, 0, 0)}, 0, "x", {{0, 1}, {0, 1}}},
        // A ligature or a letter with its mark: its cluster's text from the line's table,
        // backwards when right to left (as a story's cluster); a cluster whose text was not kept
        // falls to the reverse map.
        {"generated ligature", {src(7, 4, 3, SOURCE_TEXT)}, 0, "ffi", {{0, 3}}},
        {"generated ligature's further glyph", {src(7, 4, 3, SOURCE_TEXT), g(5, 4, 0)}, 0, "ffi", {{0, 3}, {0, 3}}},
        {"generated right-to-left cluster", {rtl(src(9, 4, 3, SOURCE_TEXT + 1)), rtl(g(5, 4, 0))}, 0,
         "\u0650\u0628", {{0, 4}, {0, 4}}},
        {"generated cluster not kept", {src(7, 4, 3, compose::shape::SOURCE_CLUSTER)}, 0, "7", {{0, 1}}},
        {"generated cluster past the table", {src(7, 4, 3, SOURCE_TEXT + 2)}, 0, "7", {{0, 1}}},
        {"own bytes before the source", {src(1, 0, 1, U'z')}, 0, "a", {{0, 1}}},
    };
    // Entry 0 is reached through SOURCE_TEXT and entry 1 through SOURCE_TEXT + 1. The second is
    // stored in reading order and expected back reversed, because its glyph is marked right to
    // left. SOURCE_TEXT + 2 lies past the end and falls back to the reverse map.
    const std::vector<std::string> texts{"ffi", "\u0628\u0650"};  // the line's cluster texts
    for (const auto& c : cases) {
        const auto got = run_text(c.glyphs, c.line_start, text, reverse, texts);
        EXPECT_EQ(got.text, c.text) << c.name;
        EXPECT_EQ(got.ranges, c.ranges) << c.name;
    }
    // The reverse map keeps the lowest character of a glyph.
    const std::pair<char32_t, std::uint32_t> chars[] = {{U'A', 5}, {U'B', 5}, {U'C', 6}};
    EXPECT_EQ(reverse_map(chars), (GlyphChars{{5, U'A'}, {6, U'C'}}));
}

// A run's text as the story stores it, whatever order its glyphs stand in.
TEST(RunText, StoredTextInStoryOrder) {
    auto g = [](std::size_t offset, std::size_t len, char32_t source = 0, bool rtl = false) {
        PlacedGlyph p{fonts::FaceRef::of(serif())};
        p.glyph_id = 1;
        p.offset = static_cast<std::uint32_t>(offset);
        p.byte_len = static_cast<std::uint32_t>(len);
        p.source = source;
        p.rtl = rtl;
        return p;
    };
    struct Case {
        std::string name;
        std::string text;
        std::vector<PlacedGlyph> glyphs;
        std::string stored;
    };
    // In the first case the glyphs run from offset 7 down to 0, yet the text comes out from 0 up.
    // The direction mark at bytes 2 to 4 has no glyph and is still kept, while the "b" of "abc",
    // also without a glyph here, is dropped. In the last case two glyphs share the mark at byte 1
    // and stand as "y", "x"; read backwards they give "xy" between "a" and "b".
    const Case cases[] = {
        {"visual order", "\u05D0\u05D1 \u05D2\u05D3", {g(7, 2), g(5, 2), g(4, 1), g(2, 2), g(0, 2)},
         "\u05D0\u05D1 \u05D2\u05D3"},
        {"a direction mark between", "\u05D0\u200F12", {g(5, 1), g(6, 1), g(0, 2)}, "\u05D0\u200F12"},
        {"another run's letter left out", "abc", {g(2, 1), g(0, 1)}, "ac"},
        {"tab as a space, composition's mark dropped", "a\tb\uE001c", {g(0, 1), g(1, 1), g(2, 1), g(6, 1)}, "a bc"},
        {"a cluster of two glyphs said once", "\u05D1\u05BC", {g(0, 4), g(0, 4)}, "\u05D1\u05BC"},
        {"generated text at its anchor, backwards when right to left", "a\uE001b",
         {g(4, 1), g(1, 3, U'y', true), g(1, 0, U'x', true), g(0, 1)}, "axyb"},
    };
    for (const auto& c : cases) EXPECT_EQ(stored_text(c.glyphs, {}, 0, c.text), c.stored) << c.name;
    // A generated cluster says its whole text.
    const std::string texts[] = {"ffi"};
    EXPECT_EQ(stored_text(std::vector{g(0, 1), g(1, 3, compose::shape::SOURCE_TEXT)}, texts, 0, "a\uE001"), "affi");
}

// Shows where a line is split into separate text objects, and when a glyph is filled as an outline
// instead of being shown as text.
TEST(FrameText, Runs) {
    const std::string text = "abcdef";
    const auto italic = face_of("Source Serif 4", "Italic");
    auto plain = [&] { return glyphs_of(text, 0, 6); };
    struct Case {
        std::string name;
        std::vector<PlacedGlyph> glyphs;
        std::size_t texts;   // BT ... ET
        std::size_t fills;   // outline runs
    };
    std::vector<Case> cases;
    cases.push_back({"one run", plain(), 1, 0});
    {
        auto g = plain();
        // Keeps the x of the upright glyph, so only the face differs from the third letter on and
        // position plays no part in the split.
        for (std::size_t i = 3; i < 6; ++i) g[i] = glyph(italic, italic->glyph_for(text[i]), g[i].x, i, 1);
        cases.push_back({"two faces", g, 2, 0});
    }
    {
        auto g = plain();
        // The glyph in the middle takes another style, giving "ab", "c" and "def", three runs.
        // Both styles in the list are equal, so it is the index that splits the run, not a visible
        // difference.
        g[2].style = 1;
        cases.push_back({"two styles", g, 3, 0});
    }
    {
        auto g = plain();
        g[5].y = -4;
        cases.push_back({"superscript", g, 2, 0});
    }
    {
        auto g = plain();
        // Glyph 0 is the face's missing-glyph shape. It is painted as an outline, which parts "a"
        // from "cdef": two text runs and one fill.
        g[1].glyph_id = 0;
        cases.push_back({"missing glyph", g, 2, 1});
    }
    {
        // Three kinds of glyph that must leave no outline behind: one marked as not drawn, one
        // with no width and one with a negative height scale.
        auto g = plain();
        g[0].drawn = false;
        g[3].scale_x = 0;
        g[5].scale_y = -1;
        cases.push_back({"undrawn and zero scale", g, 2, 0});
    }
    for (const auto& c : cases) {
        const auto cs = story_of({line_of(c.glyphs, 40, 0, 6)}, {black(), black()});
        const auto out = draw(cs, text);
        EXPECT_EQ(out.count("BT"), c.texts) << c.name << "\n" << out.listing();
        EXPECT_EQ(out.count("f"), c.fills) << c.name;
        EXPECT_TRUE(out.warnings.empty()) << c.name;
    }
}

// Checks that skew and horizontal scale go into the run's matrix while the font size stays as it
// is.
TEST(FrameText, RunGeometry) {
    const std::string text = "Tilt";
    struct Case {
        double skew;
        double h;
        float c;
    };
    // A skew of 12 degrees gives about -0.2126. The sign is negative because y grows downwards
    // here, so a point above the baseline has a negative y and moves to the right.
    const Case cases[] = {{12, 1, static_cast<float>(-std::tan(12 * std::numbers::pi / 180))}, {0, 1, 0}, {0, 0.8, 0}};
    for (const auto& c : cases) {
        auto g = glyphs_of(text, 0, 4, 20);
        double x = 20;
        for (auto& p : g) {
            // Scale, advance and position change together, as composition would have them. Were
            // the advances left at full width, the glyphs would stand apart and the run would need
            // adjustments between them.
            p.scale_x *= c.h;
            p.advance *= c.h;
            p.x = x;
            x += p.advance;
        }
        auto style = black();
        style.skew = c.skew;
        const auto out = draw(story_of({line_of(g, 50, 0, 4)}, {style}), text);
        const test::Op* cm = nullptr;
        for (const auto& o : out.drawn.ops)
            if (o.op == "cm" && o.num(0) != 1) cm = &o;
        if (c.h != 1) {
            ASSERT_NE(cm, nullptr);
        }
        const auto* tf = out.first("Tf");
        ASSERT_NE(tf, nullptr);
        // The size remains 10 even at a width of 0.8, since the narrowing is carried by the matrix
        // checked below.
        EXPECT_FLOAT_EQ(tf->num(1), 10.0f);
        // The transform of the run is the one cm after the page's flip.
        std::vector<const test::Op*> cms;
        for (const auto& o : out.drawn.ops)
            if (o.op == "cm") cms.push_back(&o);
        ASSERT_EQ(cms.size(), 2u);
        EXPECT_FLOAT_EQ(cms[1]->num(0), static_cast<float>(c.h));
        EXPECT_EQ(cms[1]->num(2), c.c) << c.skew;
        EXPECT_FLOAT_EQ(cms[1]->num(4), 20.0f);
        EXPECT_FLOAT_EQ(cms[1]->num(5), 50.0f);
        // At h 0.8 the glyphs land on the composed x: no adjustments needed.
        const auto* tj = out.first("TJ");
        ASSERT_NE(tj, nullptr);
        // A TJ array mixes strings with spacing numbers, so a single item means one string with no
        // corrections.
        EXPECT_EQ(tj->operands[0].getArrayNItems(), 1) << tj->text();
    }
}

// The text rendering mode follows from which paints are present. Mode 0, plain fill, is the PDF
// default and so needs no Tr operator; a stroke of weight 0 counts as no stroke and leaves that
// default in place.
TEST(FrameText, FillAndStroke) {
    const std::string text = "Ink";
    struct Case {
        std::string name;
        std::string fill, stroke;
        double weight;
        std::string mode;  // the Tr operator, or "" for none; "none" when nothing is drawn
    };
    const Case cases[] = {
        {"fill", "[Black]", "[None]", 1, ""},
        {"stroke weight 0", "[Black]", "[Black]", 0, ""},
        {"stroke only", "[None]", "[Black]", 1, "1 Tr"},
        {"both", "[Black]", "[Black]", 0.5, "2 Tr"},
        {"neither", "[None]", "[None]", 1, "none"},
    };
    Context tagged;
    tagged.story = doc::StoryId{7};
    for (const auto& c : cases) {
        auto style = black();
        style.fill = c.fill;
        style.stroke = c.stroke;
        style.stroke_weight = c.weight;
        const auto cs = story_of({line_of(glyphs_of(text, 0, 3), 40, 0, 3)}, {style});
        const auto out = draw(cs, text, tagged);
        const auto* tr = out.first("Tr");
        if (c.mode == "none") {
            EXPECT_EQ(out.count("BT"), 0u) << c.name;
        } else {
            EXPECT_EQ(out.count("BT"), 1u) << c.name;
            EXPECT_EQ(tr ? tr->text() : "", c.mode) << c.name;
        }
        // A tagged run opens, closes and records its span even when it draws nothing.
        ASSERT_EQ(out.tags.size(), 1u) << c.name;
        EXPECT_EQ(out.tags.begin()->second.size(), 1u) << c.name;
        EXPECT_EQ(out.story_after, tagged.story) << c.name;
        EXPECT_EQ(out.count("BDC"), 1u) << c.name;
        // Both kinds of marked content, with and without properties, end with EMC, so the totals
        // must agree or the page's nesting is broken.
        EXPECT_EQ(out.count("EMC"), out.count("BDC") + out.count("BMC")) << c.name;
    }
}

// Source Sans 3 with the restricted-licence embedding permission.
std::shared_ptr<fonts::FontFace> restricted_face() {
    static const auto face = [] {
        const auto& base = *face_of("Source Sans 3", "Regular");
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(base.data.bytes().begin(), base.data.bytes().end());
        auto& b = *bytes;
        // An OpenType file holds its table count as a big-endian 16-bit number at byte 4. The
        // table records follow from byte 12, 16 bytes apiece, so record 2 starts at 44.
        const std::size_t tables = (b[4] << 8) | b[5];
        for (std::size_t i = 0; i < tables; ++i) {
            const std::size_t rec = 12 + 16 * i;
            if (std::string_view(reinterpret_cast<const char*>(&b[rec]), 4) != "OS/2") continue;
            // The table's offset stands 8 bytes into its record, high byte first. The top byte is
            // widened before the shift, since shifting a value of 128 or more by 24 would not fit
            // an int.
            const std::size_t at = (std::size_t(b[rec + 8]) << 24) | (b[rec + 9] << 16) | (b[rec + 10] << 8) | b[rec + 11];
            b[at + 8] = 0, b[at + 9] = 2;  // fsType: restricted licence
        }
        // The face gets a family name of its own, which lets the warning be matched exactly and
        // told apart from the font it was copied from.
        return fonts::make_face(fonts::FontBytes::shared(bytes), fonts::FontSource::builtin(), 0, "Locked Sans",
                                "Regular", {});
    }();
    return face;
}

// Mixes a refused face and an embeddable one on a line, then uses the refused face again in a
// second story. The warning is expected once, while the outlines are expected in both places.
TEST(FrameText, RefusedFaceDrawnAsOutlines) {
    const auto face = restricted_face();
    ASSERT_TRUE(face && face->restricted_licence());
    const std::string text = "Locked Open";
    auto g = glyphs_of(text, 0, 6, 10, face);
    auto open = glyphs_of(text, 7, 11, 80);
    // "Open" starts at byte 7 of the line, so its offsets of 0 to 3 become 7 to 10.
    for (auto& p : open) p.offset += 7;
    g.insert(g.end(), open.begin(), open.end());
    const auto one = story_of({line_of(g, 40, 0, 11)});
    const auto two = story_of({line_of(glyphs_of(text, 0, 6, 10, face), 80, 0, 6)});
    const auto out = draw({&one, &two}, text);
    EXPECT_EQ(out.warnings, std::vector<std::string>{
                                "font `Locked Sans Regular` could not be embedded; its text was drawn as outlines"});
    EXPECT_EQ(out.count("BT"), 1u);  // only "Open"
    EXPECT_EQ(out.count("f"), 2u);   // "Locked " in both frames
    test::expect_valid("text_refused", out.drawn.bytes);
    const auto fonts = pdffonts(out, "text_refused");
    EXPECT_NE(fonts.find("SourceSerif4-Regular"), std::string::npos) << fonts;
    // "Sans" occurs in both the new name and the name of the font it was copied from, so its
    // absence shows that neither was written to the file.
    EXPECT_EQ(fonts.find("Sans"), std::string::npos) << fonts;
}

// Counts the filled rectangles that draw the rules. The letters are shown as text and add no fill
// of their own, so each "f" is a rule.
TEST(FrameText, UnderlinesAndStrikeThroughs) {
    const std::string text = "under line";
    auto underlined = [] {
        auto s = black();
        s.underline = true;
        s.underline_color = "[Black]";
        s.underline_offset = 1.2;
        s.underline_weight = 0.7;
        return s;
    };
    auto heavier = underlined();
    heavier.underline_weight = 1.5;
    auto both = underlined();
    both.strikethrough = true;
    both.strike_color = "[Black]";
    both.strike_offset = -3;
    both.strike_weight = 0.7;
    struct Case {
        std::string name;
        std::function<void(std::vector<PlacedGlyph>&)> change;
        std::size_t rects;
    };
    // Five glyphs of "under" are drawn. Moving glyphs 3 and 4 by the same amount opens one gap,
    // between glyphs 2 and 3: 0.4 is bridged by a single rectangle and 0.6 splits it into two. A
    // change of weight splits it too. With both rules on, the count is 10, which is 5 glyphs times
    // 2 rules.
    const Case cases[] = {
        {"one word", [](auto&) {}, 1},
        {"weight changes", [](auto& g) { for (std::size_t i = 3; i < g.size(); ++i) g[i].style = 1; }, 2},
        {"gap", [](auto& g) { for (std::size_t i = 3; i < g.size(); ++i) g[i].x += 0.6; }, 2},
        {"small gap", [](auto& g) { for (std::size_t i = 3; i < g.size(); ++i) g[i].x += 0.4; }, 1},
        {"both rules", [](auto& g) { for (auto& p : g) p.style = 2; }, 10},
    };
    for (const auto& c : cases) {
        auto g = glyphs_of(text, 0, 5);
        c.change(g);
        const auto out = draw(story_of({line_of(g, 40, 0, 5)}, {underlined(), heavier, both}), text);
        EXPECT_EQ(out.count("f"), c.rects) << c.name;
    }
}

// The paragraph comes from a run's position in the story text, not from the line's own paragraph
// number, which is 0 for all the lines here. "One" is paragraph 0, "Twoé" starts at byte 4 and
// "Three" at byte 10 of 15.
TEST(FrameText, TaggedRunsFiledByParagraph) {
    Context context;
    auto story = std::make_shared<doc::Story>(doc::Story::new_(doc::StoryId{5}));
    story->text = "One\nTwo\xC3\xA9\nThree";
    context.document->stories[story->id] = story;
    context.story = story->id;
    const std::string text = story->text.str();
    auto at = [&](std::size_t start, std::size_t end) {
        auto g = glyphs_of(text, start, end);
        return line_of(g, 40, start, end);
    };
    // A run whose start lies inside "é" counts from the character's start; one past the text
    // clamps to its end.
    auto inside = at(4, 7);
    std::vector<PlacedGlyph> odd = {glyph(serif(), 5, 10, 4, 0)};
    auto far = line_of({glyph(serif(), 5, 10, 100, 0)}, 60, 0, 0);
    auto mid = line_of(odd, 50, 4, 5);
    // Byte 8 is the second byte of "é", which starts at 7, so that run joins paragraph 1. Offset
    // 100 is held to the end at 15 and joins "Three" in paragraph 2. With the ordinary lines this
    // gives 1, 2 and 2 spans.
    const auto cs = story_of({at(0, 3), inside, line_of({glyph(serif(), 5, 10, 8, 0)}, 45, 0, 0), at(10, 15), far});
    const auto out = draw(cs, text, context);
    std::vector<std::pair<std::size_t, std::size_t>> counts;
    for (const auto& [key, ids] : out.tags) counts.emplace_back(key.second, ids.size());
    EXPECT_EQ(counts, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1}, {1, 2}, {2, 2}}));
    EXPECT_EQ(out.story_after, context.story);
    (void)mid;
}

// Puts a frame's other contents around its body text: background decorations, table cells with
// their borders, and a note. Cells and the note hold composed stories of their own, which must
// neither be filed under the body's story nor change it.
TEST(FrameText, TablesDecorationsAndNotes) {
    const std::string cell_text = "Cell";
    auto cell_story = std::make_shared<ComposedStory>(story_of({line_of(glyphs_of(cell_text, 0, 4, 2), 12, 0, 4)}));
    // Has no frames at all, so the cell that uses it is still filled but shows no text.
    auto empty_story = std::make_shared<ComposedStory>();
    auto note_story = cell_story;

    const std::string text = "Body";
    auto cs = story_of({line_of(glyphs_of(text, 0, 4), 40, 0, 4)});
    FrameText& f = cs.frames[0];
    f.decos.push_back({"[Black]", 0, 0, 100, 5, 0.2f});
    // A decoration without colour paints nothing, which leaves three fills: the first decoration
    // and the two cells.
    f.decos.push_back({"[None]", 0, 0, 100, 5, 1});
    compose::TableFrag frag;
    compose::PlacedCell cell;
    cell.fill = "[Black]";
    cell.fill_tint = 0.1f;
    cell.rect = {10, 60, 110, 90};
    cell.origin = {12, 62};
    cell.composed = cell_story;
    // A cell carries its own text because its glyph offsets count within that, not within "Body".
    cell.text = std::make_shared<const std::string>(cell_text);
    frag.cells.push_back(cell);
    compose::PlacedCell empty = cell;
    empty.rect = {110, 60, 210, 90};
    empty.composed = empty_story;
    frag.cells.push_back(empty);
    auto seg = [](doc::StrokeType kind) {
        compose::StrokeSeg s;
        s.kind = std::move(kind);
        s.color = "[Black]";
        s.weight = 2;
        s.x0 = 10, s.y0 = 60, s.x1 = 210, s.y1 = 60;
        return s;
    };
    frag.strokes.push_back(seg(doc::StrokeType::Solid{}));
    // An odd pattern is written out twice, so 3 2 1 becomes 3 2 1 3 2 1 and keeps dashes and gaps
    // alternating as before.
    frag.strokes.push_back(seg(doc::StrokeType::Dashed{{3, 2, 1}}));
    // Dots are dashes of length 0 with round caps. At weight 2 the pattern is 0 4, so the dots are
    // centred two line widths apart.
    frag.strokes.push_back(seg(doc::StrokeType::Dotted{}));
    // A pattern of zero and negative lengths cannot serve as a dash array, yet the segment must
    // still be stroked: the test expects four strokes for four segments.
    frag.strokes.push_back(seg(doc::StrokeType::Dashed{{0, -1}}));
    f.tables.push_back(frag);
    compose::PlacedNote note;
    note.composed = note_story;
    note.text = std::make_shared<const std::string>(cell_text);
    note.origin = {0, 150};
    f.notes.push_back(note);

    Context context;
    context.story = doc::StoryId{9};
    const auto out = draw(cs, text, context);
    test::expect_valid("text_tables", out.drawn.bytes);
    const std::string ops = out.listing();
    // Decoration, two cell fills, then "Cell" (untagged), the rules, "Body" (tagged), "Cell" of the note.
    EXPECT_EQ(out.count("BT"), 3u);
    EXPECT_EQ(out.count("f"), 3u);
    EXPECT_EQ(out.count("S"), 4u);
    EXPECT_NE(ops.find("2 J\n"), std::string::npos);  // solid: projecting caps
    EXPECT_NE(ops.find("[ 3 2 1 3 2 1 ] 0 d"), std::string::npos) << ops;
    EXPECT_NE(ops.find("[ 0 4 ] 0 d"), std::string::npos) << ops;
    EXPECT_NE(ops.find("1 J\n"), std::string::npos);
    EXPECT_EQ(out.count("BMC"), 2u);  // underlay and overlay artifacts
    EXPECT_EQ(out.count("BDC"), 1u);  // the body's span
    EXPECT_EQ(out.tags.size(), 1u);
    EXPECT_EQ(out.story_after, context.story);
    const auto words = pdftotext(out, "text_tables");
    EXPECT_NE(words.find("Body"), std::string::npos) << words;
    EXPECT_NE(words.find("Cell"), std::string::npos) << words;
}

// The graphic is 100 by 100 while the cell's content box is 46 by 24, so without the clip the
// picture would spill over its neighbours. The clip must follow the content box, not the larger
// cell, and the picture's origin must land on the box's top left corner at 12, 14.
TEST(FrameText, GraphicCellClippedToItsContent) {
    auto a = std::make_shared<doc::Asset>();
    a->id = doc::AssetId{40};
    a->name = "dot.png";
    fixtures::PngSpec spec;
    spec.rows = {{200, 40, 40}};
    a->bytes = std::make_shared<const std::vector<std::uint8_t>>(fixtures::png(spec));
    a->mime = std::string(images::mime(*a->bytes));
    Context context;
    context.document->assets[a->id] = a;

    const std::string text;
    // The frame has no lines, which shows that a table is drawn without any body text beside it.
    auto cs = story_of({});
    compose::TableFrag frag;
    compose::PlacedCell cell;
    cell.rect = {10, 10, 60, 40};
    cell.content = {12, 14, 58, 38};
    doc::Graphic g;
    g.asset = a->id;
    g.size = {100, 100};
    cell.graphic = g;
    frag.cells.push_back(cell);
    cs.frames[0].tables.push_back(frag);
    const auto out = draw(cs, text, context);
    test::expect_valid("text_graphic_cell", out.drawn.bytes);
    const std::string ops = out.listing();
    EXPECT_NE(ops.find("12 14 m\n58 14 l\n58 38 l\n12 38 l\nh\nW\nn\n"), std::string::npos) << ops;
    EXPECT_NE(ops.find("1 0 0 1 12 14 cm"), std::string::npos) << ops;
    EXPECT_EQ(out.count("Do"), 1u) << ops;
}

// Draws a label straight from a string, with no composed story behind it. The dash in the sample
// lies outside ASCII, so extraction also proves that multi-byte characters survive.
TEST(PlainText, Labels) {
    const auto draw_label = [](std::string_view label) {
        Out out;
        out.drawn = test::draw_page(
            [&](writer::Surface& s, writer::Document& pdf) {
                Context context;
                Exporter ex(context.document, CACHE, std::make_shared<PdfOptions>(), pdf);
                ex.plain_text(s, label, writer::PdfColor{writer::DeviceColor::gray(0)}, 20, 50, 9);
                out.warnings = ex.warnings;
            },
            300, 100);
        return out;
    };
    auto out = draw_label("Page 3 of 12 – Quendrel");
    test::expect_valid("plain_text", out.drawn.bytes);
    EXPECT_NE(pdftotext(out, "plain_text").find("Page 3 of 12 – Quendrel"), std::string::npos);
    EXPECT_NE(pdffonts(out, "plain_text").find("SourceSans3-Regular"), std::string::npos);
    const auto* tm = out.first("Tm");
    ASSERT_NE(tm, nullptr);
    // The page is flipped so that y grows downwards, and the -1 turns the letters upright again.
    // The last two numbers are the start of the baseline as passed in.
    EXPECT_EQ(tm->text(), "1 0 0 -1 20 50 Tm");
    out = draw_label("");
    // An empty label must not leave an empty text object or a warning behind.
    EXPECT_EQ(out.count("BT"), 0u);
    EXPECT_TRUE(out.warnings.empty());
}

}  // namespace
}  // namespace text_test
}  // namespace brivane::pdf
