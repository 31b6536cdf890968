// Right-to-left labels: the right-to-left test, visual lines against Unicode's conformance data,
// the greedy wrap on grapheme clusters, elision, flush-right rows and the layout cache.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "json/utf8.h"
#include "ui/kit/text.h"
#include "ui/rtl.h"
#include "ui/theme_fonts.h"

namespace rtl_test {

namespace kit = brivane::ui::kit;
namespace rtl = brivane::ui::rtl;
namespace theme = brivane::ui::theme;
namespace utf8 = brivane::json::utf8;

std::string from_cps(const std::vector<char32_t>& cps) {
    std::string s;
    for (char32_t c : cps) utf8::append(s, c);
    return s;
}

std::vector<char32_t> split_hex(const std::string& field) {
    std::vector<char32_t> out;
    std::stringstream ss(field);
    for (std::string h; ss >> h;) out.push_back(static_cast<char32_t>(std::stoul(h, nullptr, 16)));
    return out;
}

// A context with the interface fonts, at one pixel a point.
struct Fonts {
    kit::TextContext ctx;
    Fonts() {
        theme::install_fonts(ctx, "fr");
        ctx.begin_frame(1);
    }
};

kit::TextFormat format(std::string family = "proportional", float size = 14) {
    kit::TextFormat f;
    f.font = {std::move(family), size};
    return f;
}

TEST(Rtl, RightToLeftTestAndIsolation) {
    struct Case {
        const char* text;
        bool may_have;
        bool isolated;
    };
    const Case cases[] = {
        {"report.qdrl", false, false},
        {"Caf\xC3\xA9 \xE2\x82\xAC", false, false},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.qdrl", true, true},            // Hebrew: R
        {"a \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A", true, true},               // Arabic: AL
        {"page \xD9\xA1\xD9\xA2", true, false},                           // Arabic-Indic digits: AN
        {"a\xE2\x81\xA7" "b\xE2\x81\xA9", true, false},                   // RLI … PDI
        {"a\xE2\x80\xAB" "b\xE2\x80\xAC", true, false},                   // RLE … PDF
        {"a\xE2\x80\x8F", true, true},                                    // RLM is of class R
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rtl::may_have_rtl(c.text), c.may_have) << c.text;
        const std::string iso = rtl::isolate(c.text);
        EXPECT_EQ(iso, c.isolated ? "\xE2\x81\xA8" + std::string(c.text) + "\xE2\x81\xA9" : std::string(c.text)) << c.text;
    }
}

// Digits of class AN inside Latin text pass the quick test but not the level test: the toolkit
// lays them out as they are.
TEST(Rtl, TextsWithoutOddLevelsTakeTheToolkitRoad) {
    Fonts f;
    for (const char* text : {"page \xD9\xA1\xD9\xA2 of 3", "plain ASCII text"}) {
        const kit::TextJob job = kit::TextJob::single(text, format());
        const kit::GalleyRef ours = rtl::layout(f.ctx, job), toolkit = f.ctx.layout(job);
        EXPECT_EQ(ours->text(), toolkit->text()) << text;
        EXPECT_EQ(ours->rect, toolkit->rect) << text;
    }
}

// The visual order of BidiCharacterTest.txt's lines (one in four) through
// `visual_line`: pieces with strong right-to-left characters are turned round here, as the
// shaper does, and mirrored; the rest must already be in visual order.
TEST(Rtl, VisualLinesFollowBidiCharacterTest) {
    std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
    ASSERT_TRUE(in) << "unicode-data is in scripts/install-deps";
    std::size_t checked = 0, departed = 0, n = 0;
    std::vector<std::string> examples;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string fld; std::getline(ss, fld, ';');) fields.push_back(fld);
        if (fields.size() < 5 || ++n % 4 != 0) continue;
        const std::vector<char32_t> cps = split_hex(fields[0]);
        bool skip = false;
        for (std::size_t i = 0; i < cps.size(); ++i)
            skip |= u_charDirection(static_cast<UChar32>(cps[i])) == U_BLOCK_SEPARATOR && i + 1 < cps.size();
        if (skip) continue;
        std::vector<std::string> levels;
        std::stringstream ls(fields[3]);
        for (std::string l; ls >> l;) levels.push_back(l);
        std::vector<std::size_t> order;
        std::stringstream os(fields[4]);
        for (std::string o; os >> o;) order.push_back(std::stoul(o));

        std::vector<char32_t> want;
        for (std::size_t i : order) {
            const bool odd = std::stoi(levels[i]) & 1;
            const char32_t c = cps[i];
            // Formatting characters are never drawn.
            if (u_charDirection(static_cast<UChar32>(c)) == U_BOUNDARY_NEUTRAL || kit::text::is_bidi_control(c)) continue;
            want.push_back(odd ? static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c))) : c);
        }

        const kit::TextJob job = kit::TextJob::single(from_cps(cps), format());
        const std::optional<std::uint8_t> base =
            fields[1] == "2" ? std::nullopt : std::optional<std::uint8_t>(static_cast<std::uint8_t>(std::stoi(fields[1])));
        const rtl::BidiInfo bidi(job.text, base);
        const kit::TextJob vis = rtl::visual_line(job, bidi, 0, job.text.size());
        std::vector<char32_t> got;
        for (const kit::Section& s : vis.sections) {
            const std::u32string decoded = utf8::decode(std::string_view(vis.text).substr(s.start, s.end - s.start));
            std::vector<char32_t> piece(decoded.begin(), decoded.end());
            bool strong = false;
            for (char32_t c : piece) {
                const auto d = u_charDirection(static_cast<UChar32>(c));
                strong |= d == U_RIGHT_TO_LEFT || d == U_RIGHT_TO_LEFT_ARABIC;
            }
            if (s.format.font.family == "arabic" && strong) {
                std::reverse(piece.begin(), piece.end());
                for (char32_t& c : piece) c = static_cast<char32_t>(u_charMirror(static_cast<UChar32>(c)));
            }
            for (char32_t c : piece)
                if (u_charDirection(static_cast<UChar32>(c)) != U_BOUNDARY_NEUTRAL) got.push_back(c);
        }
        ++checked;
        if (got != want) {
            ++departed;
            if (examples.size() < 5) examples.push_back(line);
        }
        for (char32_t c : got) EXPECT_FALSE(kit::text::is_bidi_control(c)) << line;
    }
    EXPECT_GT(checked, 15000u);
    // ICU 72 departs from Unicode 15's data on lines with explicit embeddings and on paired
    // brackets before combining marks (the fonts tests pin that set); a handful at most here.
    EXPECT_LE(departed, 40u) << ::testing::PrintToString(examples);
}

// Grapheme clusters: ICU's boundaries as GraphemeBreakTest.txt gives them, and the wrap at a
// width of nothing puts every cluster on a line of its own.
TEST(Rtl, WrapFollowsGraphemeBreakTest) {
    std::ifstream in("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    ASSERT_TRUE(in) << "unicode-data is in scripts/install-deps";
    Fonts f;
    std::size_t lines = 0, wrapped = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        line = line.substr(0, line.find('#'));
        std::vector<std::vector<char32_t>> clusters{{}};
        std::stringstream ss(line);
        for (std::string tok; ss >> tok;) {
            if (tok == "\xC3\xB7") {  // ÷
                if (!clusters.back().empty()) clusters.emplace_back();
            } else if (tok != "\xC3\x97") {  // ×
                clusters.back().push_back(static_cast<char32_t>(std::stoul(tok, nullptr, 16)));
            }
        }
        if (clusters.back().empty()) clusters.pop_back();
        std::string text;
        std::vector<std::size_t> want{0};
        bool drawable = true;
        for (const auto& cl : clusters) {
            for (char32_t c : cl) {
                utf8::append(text, c);
                const auto gc = u_charType(static_cast<UChar32>(c));
                drawable &= gc != U_CONTROL_CHAR && gc != U_FORMAT_CHAR && gc != U_LINE_SEPARATOR &&
                            gc != U_PARAGRAPH_SEPARATOR && !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
            }
            want.push_back(text.size());
        }
        ++lines;
        EXPECT_EQ(kit::text::grapheme_boundaries(text), want) << line;
        if (!drawable) continue;
        // A Hebrew paragraph first makes the text right-to-left; the test line is the second.
        kit::TextJob job = kit::TextJob::single("\xD7\x90\n" + text, format());
        job.wrap.max_width = 0;
        const kit::GalleyRef g = rtl::layout_uncached(f.ctx, job);
        ASSERT_EQ(g->rows.size(), 1 + clusters.size()) << line;
        ++wrapped;
    }
    EXPECT_GT(lines, 550u);
    EXPECT_GT(wrapped, 180u);
}

TEST(Rtl, VisualLinePieces) {
    const char* shalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    const std::string arabic_number = "\xD8\xB9\xD8\xAF\xD8\xAF 123 \xD9\x87\xD9\x86\xD8\xA7";  // "عدد 123 هنا"
    struct Piece {
        std::string text, family;
        bool bold = false;
    };
    struct Case {
        const char* name;
        kit::TextJob job;
        std::vector<Piece> want;
    };
    kit::TextJob brackets;  // "שלום " then "(" in a section of its own
    brackets.append(std::string(shalom) + " ", 0, format());
    brackets.append("(", 0, format());
    kit::TextJob bold = kit::TextJob::single(shalom, format("semibold"));
    kit::TextJob controls = kit::TextJob::single(std::string("a\xE2\x81\xA7") + shalom + "\xE2\x81\xA9" + "b", format());
    const Case cases[] = {
        // A run of "(" and spaces is turned round and mirrored; one with letters is left to the
        // shaper, and the run's pieces go in reverse order.
        {"brackets", brackets, {{")", "arabic"}, {std::string(shalom) + " ", "arabic"}}},
        // European digits keep their order in a run of their own.
        {"digits", kit::TextJob::single(arabic_number, format()),
         {{" \xD9\x87\xD9\x86\xD8\xA7", "arabic"}, {"123", "proportional"}, {"\xD8\xB9\xD8\xAF\xD8\xAF ", "arabic"}}},
        {"semibold", bold, {{shalom, "arabic-semibold", true}}},
        // The isolate controls order the runs and are gone.
        {"controls", controls, {{"a", "proportional"}, {shalom, "arabic"}, {"b", "proportional"}}},
    };
    for (const Case& c : cases) {
        const rtl::BidiInfo bidi(c.job.text);
        const kit::TextJob vis = rtl::visual_line(c.job, bidi, 0, c.job.text.size());
        ASSERT_EQ(vis.sections.size(), c.want.size()) << c.name << ": " << vis.text;
        for (std::size_t i = 0; i < c.want.size(); ++i) {
            const kit::Section& s = vis.sections[i];
            EXPECT_EQ(vis.text.substr(s.start, s.end - s.start), c.want[i].text) << c.name << " " << i;
            EXPECT_EQ(s.format.font.family, c.want[i].family) << c.name << " " << i;
            const std::vector<kit::Variation> bold_axis{{kit::axis_tag("wght"), 600}};
            EXPECT_EQ(s.format.variations, c.want[i].bold ? bold_axis : std::vector<kit::Variation>()) << c.name;
        }
        EXPECT_FALSE(vis.break_on_newline);
        EXPECT_FALSE(std::isfinite(vis.wrap.max_width));
    }
    // An empty line keeps the format of the section holding its start.
    const rtl::BidiInfo bidi(brackets.text);
    const std::size_t paren = brackets.text.size() - 1;
    const kit::TextJob empty = rtl::visual_line(brackets, bidi, paren, paren);
    ASSERT_EQ(empty.sections.size(), 1u);
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.sections[0].format, brackets.sections[1].format);
}

// Rows: elision, flush right, newlines, long words.
TEST(Rtl, RowsOfTheLayout) {
    Fonts f;
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    const std::string arabic_word = "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9";  // "العربية"
    std::string long_arabic;
    for (int i = 0; i < 12; ++i) long_arabic += arabic_word + " ";
    std::string arabic_run;  // one long word
    for (int i = 0; i < 6; ++i) arabic_run += arabic_word;
    struct Case {
        const char* name;
        std::string text;
        float max_width;
        std::size_t max_rows;
        bool break_on_newline;
        std::size_t rows;  // 0: more than one
        bool elided;
    };
    const Case cases[] = {
        {"one row, cut", long_arabic, 120, 1, true, 1, true},
        {"final newline", hebrew + "\n", INFINITY, SIZE_MAX, true, 2, false},
        {"newline as space", hebrew + "\nabc", INFINITY, SIZE_MAX, false, 1, false},
        {"two paragraphs", hebrew + "\nabc", INFINITY, SIZE_MAX, true, 2, false},
        {"latin with a hebrew word", "Lorem ipsum dolor sit amet " + hebrew + " consectetur adipiscing elit", 90,
         SIZE_MAX, true, 0, false},
        {"long word", arabic_run, 60, SIZE_MAX, true, 0, false},
        {"three rows at most", long_arabic, 80, 3, true, 3, true},
    };
    for (const Case& c : cases) {
        kit::TextJob job = kit::TextJob::single(c.text, format());
        job.wrap.max_width = c.max_width;
        job.wrap.max_rows = c.max_rows;
        job.break_on_newline = c.break_on_newline;
        const kit::GalleyRef g = rtl::layout(f.ctx, job);
        if (c.rows)
            EXPECT_EQ(g->rows.size(), c.rows) << c.name;
        else
            EXPECT_GT(g->rows.size(), 1u) << c.name;
        EXPECT_EQ(g->elided, c.elided) << c.name;
        EXPECT_EQ(g->job, job) << c.name;
        for (const kit::Row& row : g->rows) {
            // Every row fits and is flush right.
            if (std::isfinite(c.max_width)) {
                EXPECT_LE(row.rect.width(), c.max_width + 0.01f) << c.name << ": " << row.text;
            }
            EXPECT_FLOAT_EQ(row.rect.x1, g->rect.x1) << c.name << ": " << row.text;
        }
        if (c.elided) {
            // The overflow character stands at the row's visual end: its left in a
            // right-to-left paragraph.
            EXPECT_TRUE(g->rows.back().text.starts_with("\xE2\x80\xA6")) << c.name << ": " << g->text();
        }
        if (c.name == std::string("final newline")) {
            EXPECT_EQ(g->rows.back().text, "");
        }
    }
    // A single cluster wider than the width keeps a line of its own.
    kit::TextJob narrow = kit::TextJob::single(hebrew + " " + hebrew, format());
    narrow.wrap.max_width = 1;
    EXPECT_EQ(rtl::layout(f.ctx, narrow)->rows.size(), 9u);
    // A line ends at a space only when the space lies after the line's start.
    kit::TextJob words = kit::TextJob::single(hebrew + " " + hebrew, format());
    words.wrap.max_width = f.ctx.layout(kit::TextJob::single(hebrew + " ", format()))->rect.width() + 2;
    const kit::GalleyRef two = rtl::layout(f.ctx, words);
    ASSERT_EQ(two->rows.size(), 2u);
}

TEST(Rtl, CacheEvictsTheLeastRecentlyUsedAndFollowsTheFonts) {
    Fonts f;
    auto job = [](int i) {
        return kit::TextJob::single("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D " + std::to_string(i), format());
    };
    rtl::LayoutCache& cache = rtl::layout_cache(f.ctx);
    for (int i = 0; i < 256; ++i) rtl::layout(f.ctx, job(i));
    EXPECT_EQ(cache.entries.size(), 256u);
    const kit::GalleyRef first = rtl::layout(f.ctx, job(0));  // a hit: now the most recent
    EXPECT_EQ(rtl::layout(f.ctx, job(0)), first);
    rtl::layout(f.ctx, job(256));
    EXPECT_EQ(cache.entries.size(), 256u);
    EXPECT_TRUE(cache.entries.contains(rtl::job_hash(job(0))));
    EXPECT_FALSE(cache.entries.contains(rtl::job_hash(job(1))));
    EXPECT_TRUE(cache.entries.contains(rtl::job_hash(job(256))));
    // A text longer than 4,096 bytes is laid out every time.
    std::string big;
    while (big.size() <= rtl::CACHE_TEXT_LIMIT) big += "\xD7\xA9 ";
    EXPECT_NE(rtl::layout(f.ctx, kit::TextJob::single(big, format())),
              rtl::layout(f.ctx, kit::TextJob::single(big, format())));
    EXPECT_FALSE(cache.entries.contains(rtl::job_hash(kit::TextJob::single(big, format()))));
    // Installing the fonts again empties the cache on the next layout.
    theme::install_fonts(f.ctx, "fr");
    f.ctx.begin_frame(1);
    const kit::GalleyRef again = rtl::layout(f.ctx, job(0));
    EXPECT_NE(again, first);
    EXPECT_EQ(rtl::layout_cache(f.ctx).entries.size(), 1u);
    // So does a change of scale.
    f.ctx.begin_frame(2);
    rtl::layout(f.ctx, job(5));
    EXPECT_EQ(rtl::layout_cache(f.ctx).entries.size(), 1u);
}

}  // namespace rtl_test
