// The maths typesetter: the expression reader's trees, the layout's measures (worked at size 10)
// and the SVG it writes, checked by independent XML and SVG readers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/math.h"

namespace math_test {

using namespace brivane::engine::math;

// Trees are compared through dump. It prints a row in square brackets and Scripts as base;
// superscript; subscript, whichever was written first, so x_1^2 and x^2_1 give the same tree. A
// script that isn't there prints as a dash. A change to dump's notation breaks these rows just as
// a change to the parser does.
TEST(MathParser, Trees) {
    const struct {
        // A run of digits is one number, so \frac12 takes 12 as its numerator and leaves an empty
        // row below. A second superscript replaces the first: x^2^3 keeps the 3. A command's name
        // runs over letters, so \alphax is one unknown name while \alpha2 is α and then 2.
        const char* input;
        // Broken input still gives a tree. A group left open closes at the end of the input, a
        // stray brace becomes Ord(}), an unclosed \left prints an empty closing delimiter, and an
        // unknown command stays as text with its backslash.
        const char* tree;
    } cases[] = {
        {"", "[]"},
        {"  \t", "[]"},
        {"a b", "[Var(a) Var(b)]"},
        {"ab", "[Var(a) Var(b)]"},
        {"x^2^3", "[Scripts(Var(x); Num(3); -)]"},
        {"x_1^2", "[Scripts(Var(x); Num(2); Num(1))]"},
        {"x^2_1", "[Scripts(Var(x); Num(2); Num(1))]"},
        {"x^12", "[Scripts(Var(x); Num(12); -)]"},
        {"3.14", "[Num(3.14)]"},
        {"\\frac12", "[Frac(Num(12); [])]"},
        {"{a+b}^2", "[Scripts([Var(a) Bin(+) Var(b)]; Num(2); -)]"},
        {"\\left( \\frac{a}{b} \\right)", "[Delim((; [Frac([Var(a)]; [Var(b)])]; ))]"},
        {"\\left. x \\right|", "[Delim(; [Var(x)]; |)]"},
        {"\\left( a \\rightarrow b \\right)", "[Delim((; [Var(a) Rel(→) Var(b)]; ))]"},
        {"\\left\\langle x \\right\\| y", "[Delim(⟨; [Var(x)]; ‖) Var(y)]"},
        {"\\left( x", "[Delim((; [Var(x)]; )]"},
        {"\\left( ^2 x^3 \\right)", "[Delim((; [Ord(^) Num(2) Scripts(Var(x); Num(3); -)]; ))]"},
        {"^2", "[Scripts([]; Num(2); -)]"},
        {"\\sqrt[3]{x}", "[Sqrt([Var(x)]; [Num(3)])]"},
        {"\\sqrt[3", "[Sqrt([]; [Num(3)])]"},
        {"\\sqrt x", "[Sqrt(Var(x))]"},
        {"\\text{a {b} c}", "[Text(\"a {b} c\")]"},
        {"\\text{x^2}", "[Text(\"x^2\")]"},
        {"\\text x", "[Text(\"x\")]"},
        {"\\foo", "[Text(\"\\foo\")]"},
        {"\\", "[Text(\"\\\")]"},
        {"\\\\", "[Text(\"\\\\\")]"},
        {"\\|", "[Text(\"\\|\")]"},
        {"\\{x\\}", "[Punct({) Var(x) Punct(})]"},
        {"-x", "[Bin(−) Var(x)]"},
        {"\\alphax", "[Text(\"\\alphax\")]"},
        {"\\alpha2", "[Var(α) Num(2)]"},
        {"\\alpha x", "[Var(α) Var(x)]"},
        {"\\Omega\\varphi", "[Ord(Ω) Var(φ)]"},
        {"a}b", "[Var(a) Ord(}) Var(b)]"},
        {"{a", "[[Var(a)]]"},
        {"\\frac", "[Frac([]; [])]"},
        {"\\frac^_", "[Frac(Ord(^); Ord(_))]"},
        {"é∞'", "[Var(é) Ord(∞) Ord(′)]"},
        {"a*b;c<d", "[Var(a) Bin(∗) Var(b) Punct(;) Var(c) Rel(<) Var(d)]"},
        {"\\, \\! \\quad \\;", "[Space(0.1667) Space(-0.1667) Space(1) Space(0.2778)]"},
        {"\\ \\:\\>", "[Space(0.25) Space(0.2222) Space(0.2222)]"},
        {"\\#\\%\\_", "[Ord(#) Ord(%) Ord(_)]"},
        {"\\sin x", "[Text(\"sin\") Var(x)]"},
        {"\\sum_{i}^{n}", "[Scripts(BigOp(∑); [Var(n)]; [Var(i)])]"},
        {"\\pm\\le\\to\\ldots", "[Bin(±) Rel(≤) Rel(→) Ord(…)]"},
    };
    // The input is streamed as the message because the rows share this one assertion, and the tree
    // alone wouldn't tell which row failed.
    for (const auto& c : cases) EXPECT_EQ(dump(parse(c.input)), c.tree) << c.input;
}

// Nesting to the bound reads normally; one level more turns the rest of the input into text.
TEST(MathParser, NestingBound) {
    // No brace is closed here, so the test also leans on the parser closing open groups at the
    // end.
    const std::string at_bound = std::string(MAX_DEPTH, '{') + "x";
    std::string want = "[Var(x)]";
    // The string starts with one level, so the loop adds MAX_DEPTH - 1 more, and the comparison
    // adds the top row's own pair. With a bound of 2 the input {{x would give [[[Var(x)]]].
    for (std::size_t i = 1; i < MAX_DEPTH; ++i) want = "[" + want + "]";
    EXPECT_EQ(dump(parse(at_bound)), "[" + want + "]");

    // The brace past the bound opens nothing and isn't in the text either. From there on a closing
    // brace is plain text too, so x}y stays whole instead of ending a level.
    const std::string past = std::string(MAX_DEPTH + 1, '{') + "x}y";
    const std::string tree = dump(parse(past));
    // The message holds just the tail, as the tree begins with a long run of opening brackets.
    EXPECT_NE(tree.find("[Text(\"x}y\")]"), std::string::npos) << tree.substr(tree.size() - 40);

    // Deep inputs of every nesting kind are read, laid out, written and dropped within the bound.
    std::string fracs;
    // Each \frac reads the next one as its numerator, so this nests without a single brace.
    for (int i = 0; i < 100000; ++i) fracs += "\\frac";
    std::string roots, lefts, scripts;
    for (int i = 0; i < 20000; ++i) {
        roots += "\\sqrt[";
        lefts += "\\left(";
        scripts += "x^{";
    }
    // The inputs go far past the bound by different routes: groups, fraction arguments, root
    // indices, delimiters and scripts. A route that recursed without counting its depth could
    // exhaust the stack, which would end the whole test program, not just fail an expectation.
    for (const std::string& deep : {std::string(100000, '{'), fracs, roots, lefts, scripts}) {
        const Svg svg = to_svg(deep, 12);
        EXPECT_TRUE(svg.svg.ends_with("</svg>"));
        EXPECT_GT(svg.width, 0.0);
    }
}

// ---- layout at S = 10

struct Laid {
    // The whole laid-out box, kept beside the sorted copies because its first element and its
    // measures are tested as well.
    MBox box;
    // Glyphs keep the order they have in the box. The tests index by it: base first, then
    // superscript, then subscript.
    std::vector<Glyph> glyphs;
    std::vector<Rect> rects;
};

// The default size of 10 lets factors be read straight off the numbers: a raise of 4.2 is 0.42 S.
Laid laid(const char* latex, double size = 10) {
    Laid out{layout(parse(latex), Fonts::global(), size), {}, {}};
    // get_if gives null for another kind of element, so a polyline lands in neither list. The root
    // test takes its sign from box.elems directly.
    for (const Elem& e : out.box.elems) {
        if (const Glyph* g = std::get_if<Glyph>(&e)) out.glyphs.push_back(*g);
        if (const Rect* r = std::get_if<Rect>(&e)) out.rects.push_back(*r);
    }
    return out;
}

// Widths come from the same fonts the layout uses, so expected positions don't depend on one
// font's figures. The italic flag must match what the layout picks, true for variables, or the
// widths differ.
double adv(const char* text, bool italic = false, double size = 10) {
    return text_box(Fonts::global(), text, italic, size).width;
}

TEST(MathLayout, RowSpacing) {
    // Spaces are eighteenths of the size: at 10 they are about 1.667, 2.222 and 2.778.
    constexpr double S = 10, thin = 3 * S / 18, medium = 4 * S / 18, thick = 5 * S / 18;
    // The minus is measured as the sign −, which the parser puts in place of the typed hyphen.
    const double a = adv("a", true), minus = adv("−"), plus = adv("+"), eq = adv("="), comma = adv(",");
    const struct {
        const char* latex;
        // Expected left edges of the glyphs. A binary sign has medium space on both sides, but a
        // minus at the start or after a relation is a prefix and sits tight against its operand:
        // in a=-b the thick space before it belongs to the equals sign. A comma has space after it
        // and none before.
        std::vector<double> xs;
    } cases[] = {
        {"a+b", {0, a + medium, a + medium + plus + medium}},
        {"-a", {0, minus}},
        {"a=-b", {0, a + thick, a + thick + eq + thick, a + thick + eq + thick + minus}},
        {"a,b", {0, a, a + comma + thin}},
    };
    for (const auto& c : cases) {
        const Laid l = laid(c.latex);
        ASSERT_EQ(l.glyphs.size(), c.xs.size()) << c.latex;
        for (std::size_t i = 0; i < c.xs.size(); ++i) EXPECT_NEAR(l.glyphs[i].x, c.xs[i], 1e-9) << c.latex << " " << i;
    }
    // A glyph run's box: fixed ascent and descent, italic for variables only.
    const Laid x = laid("x");
    // These are 0.72 S and 0.22 S whatever the letter, so even a low x counts as 7.2 high. The
    // script, root and SVG figures below build on them.
    EXPECT_DOUBLE_EQ(x.box.ascent, 7.2);
    EXPECT_DOUBLE_EQ(x.box.descent, 2.2);
    EXPECT_TRUE(x.glyphs[0].italic);
    EXPECT_FALSE(laid("2").glyphs[0].italic);
}

TEST(MathLayout, ScriptsAndLimits) {
    const Laid sq = laid("x^2");
    ASSERT_EQ(sq.glyphs.size(), 2u);
    // The script starts 0.05 S after the base.
    EXPECT_NEAR(sq.glyphs[1].x, adv("x", true) + 0.5, 1e-9);
    // y grows downwards, so a raise is negative. The two candidates are 4.2 and 7.2 - 3.024 =
    // 4.176, and the first just wins.
    EXPECT_NEAR(sq.glyphs[1].y, -4.2, 1e-9);  // max(0.42 S, 0.72 S - 0.6 * 0.504 S)
    EXPECT_DOUBLE_EQ(sq.glyphs[1].size, 7);

    // Limits centred on the operator, whose glyph sits 0.32 S below the baseline at 1.5 S.
    const Laid sum = laid("\\sum_{i=1}^{n}");
    ASSERT_EQ(sum.glyphs.size(), 5u);  // ∑, n, i, =, 1
    const double op = adv("∑", false, 15), n = adv("n", true, 7);
    // The lower limit is a row of its own at 7 pt, so its thick spaces shrink too, to 5/18 of 7,
    // about 1.944 each.
    const double sub = adv("i", true, 7) + 5.0 / 18 * 7 + adv("=", false, 7) + 5.0 / 18 * 7 + adv("1", false, 7);
    // The widest of the three sets the box, and the others are centred in it.
    const double W = std::max({op, n, sub});
    EXPECT_NEAR(sum.box.width, W, 1e-9);
    EXPECT_NEAR(sum.glyphs[0].x, (W - op) / 2, 1e-9);
    EXPECT_NEAR(sum.glyphs[0].y, 3.2, 1e-9);
    EXPECT_NEAR(sum.glyphs[1].x, (W - n) / 2, 1e-9);
    EXPECT_NEAR(sum.glyphs[2].x, (W - sub) / 2, 1e-9);
    // Each limit keeps the 0.1 S gap from the operator's ink, which reaches below the fixed
    // 0.35 S descent: the lower limit's top lies 1 pt under the sign's foot.
    const auto [top, bottom] = Fonts::global().ink_extent("∑", false, 15);
    const double foot = 3.2 + bottom, head = top + 3.2;
    // This makes sure the ink does reach past the fixed descent. Otherwise the max below would
    // pick 3.5 and the ink rule would go untested.
    EXPECT_GT(foot, 3.5);
    // Taking the limit's ascent, 0.72 * 7 = 5.04, from its baseline gives its top edge.
    EXPECT_NEAR(sum.glyphs[2].y - 0.72 * 7, std::max(3.5, foot) + 1, 1e-9);
    // Here the limit's descent, 0.22 * 7 = 1.54, is added to reach its bottom edge, which lies 1
    // above the higher of the fixed ascent and the ink.
    EXPECT_NEAR(sum.glyphs[1].y + 0.22 * 7, std::min(-10.5, head) - 1, 1e-9);
    EXPECT_GE(sum.box.descent, sum.glyphs[2].y + 0.22 * 7 - 1e-9);
    const Laid integral = laid("\\int_{0}^{1}");
    ASSERT_EQ(integral.glyphs.size(), 3u);
    const auto [itop, ibottom] = Fonts::global().ink_extent("∫", false, 15);
    // Glyph 2 is the lower limit, as the upper one is laid first. A bound is enough because the
    // fixed extent may win over the ink.
    EXPECT_GE(integral.glyphs[2].y - 0.72 * 7, 3.2 + ibottom + 1 - 1e-9);
    EXPECT_LE(integral.glyphs[1].y + 0.22 * 7, itop + 3.2 - 1 + 1e-9);

    // A function name takes its subscript at the side.
    const Laid lim = laid("\\lim_{x\\to0}");
    // The name lim is one glyph run here, followed by x, → and 0. Splitting it into letters
    // happens when the SVG is written.
    ASSERT_EQ(lim.glyphs.size(), 4u);
    EXPECT_NEAR(lim.glyphs[1].x, adv("lim") + 0.5, 1e-9);
    // The candidates are 2.0 and 1.76, and a positive y lowers the script.
    EXPECT_NEAR(lim.glyphs[1].y, 2.0, 1e-9);  // max(0.2 S, 0.8 * 0.22 S)
}

TEST(MathLayout, FractionsRootsDelimiters) {
    const Laid f = laid("\\frac{1}{2}");
    // Both parts of a fraction are set at 0.85 S.
    const double one = adv("1", false, 8.5), two = adv("2", false, 8.5);
    EXPECT_NEAR(f.box.width, std::max(one, two) + 2, 1e-9);
    ASSERT_EQ(f.rects.size(), 1u);
    EXPECT_NEAR(f.rects[0].height, 0.6, 1e-12);
    // The rule is centred 2.5 above the baseline, and a rect's y is its top edge, hence the
    // further half thickness.
    EXPECT_NEAR(f.rects[0].y, -2.5 - 0.3, 1e-12);
    // The rule is never thinner than 0.4 pt.
    EXPECT_NEAR(laid("\\frac{1}{2}", 5).rects[0].height, 0.4, 1e-12);
    // Scaled down from 0.6 at size 10, the rule would be 0.12 here.
    EXPECT_NEAR(laid("\\frac{1}{2}", 2).rects[0].height, 0.4, 1e-12);

    const Laid r = laid("\\sqrt{x}");
    // The sign takes 0.55 S before the body, and 0.1 S follows it.
    EXPECT_NEAR(r.box.width, 5.5 + adv("x", true) + 1, 1e-9);
    EXPECT_NEAR(r.box.ascent, 7.2 + 1.2 + 0.5, 1e-9);
    const Polyline& sign = std::get<Polyline>(r.box.elems[0]);
    ASSERT_EQ(sign.points.size(), 5u);
    EXPECT_NEAR(sign.points[1].first, 1.375, 1e-12);
    EXPECT_NEAR(sign.points[2].second, 2.2, 1e-12);
    // The top stroke's centre lies half its 0.5 width below the box's top at -8.9, so the ink
    // stays inside the box.
    EXPECT_NEAR(sign.points[4].second, 0.25 - 8.9, 1e-12);

    // Parentheses keep the size over a short body and grow to a tall one.
    const Laid p = laid("\\left( x \\right)", 12);
    ASSERT_EQ(p.glyphs.size(), 3u);
    EXPECT_DOUBLE_EQ(p.glyphs[0].size, 12);
    EXPECT_DOUBLE_EQ(p.glyphs[2].size, 12);
    // The gap between delimiter and body is 0.05 S, 0.6 at this size.
    EXPECT_NEAR(p.glyphs[1].x, adv("(", false, 12) + 0.6, 1e-9);
    const Laid tall = laid("\\left( \\frac{a}{b} \\right)", 12);
    // The body is laid out alone to learn its height, which becomes the size of the parentheses.
    const MBox body = layout(parse("\\frac{a}{b}"), Fonts::global(), 12);
    EXPECT_NEAR(tall.glyphs.front().size, body.ascent + body.descent, 1e-9);
    // Without this the check above could pass on a body too short to make anything grow.
    EXPECT_GT(tall.glyphs.front().size, 12);
}

// ---- SVG

TEST(MathSvg, Bounds) {
    const struct {
        std::string latex;
        std::size_t max_svg;
        const char* refusal;  // empty: the SVG is `to_svg`'s
    } cases[] = {
        {"x^2", MAX_SVG_BYTES, ""},
        {std::string(MAX_EXPRESSION_BYTES, 'x'), MAX_SVG_BYTES, ""},
        {std::string(MAX_EXPRESSION_BYTES + 1, 'x'), MAX_SVG_BYTES, "the expression is longer than 16384 bytes"},
        {"\\frac{1}{2}", 100, "the expression's SVG would pass 100 bytes"},
        {"\\text{" + std::string(1000, 'a') + "}", 2000, "the expression's SVG would pass 2000 bytes"},
    };
    for (const auto& c : cases) {
        // Length is counted in bytes and is inclusive: 16384 pass and 16385 don't.
        const auto got = bounded_svg(c.latex, 12, c.max_svg);
        if (*c.refusal) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().text(), c.refusal);
        } else {
            ASSERT_TRUE(got) << got.error().text();
            EXPECT_EQ(got->svg, to_svg(c.latex, 12).svg);
        }
    }
    // The SVG bound is inclusive as well: a limit equal to the exact size is accepted.
    EXPECT_TRUE(bounded_svg("\\frac{1}{2}", 12, to_svg("\\frac{1}{2}", 12).svg.size()));
}

TEST(MathSvg, Bytes) {
    // With nothing to draw just the margin is left, 0.1 S on each side: 2 * 1.2 = 2.4.
    const Svg empty = to_svg("", 12);
    EXPECT_EQ(empty.svg,
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2.40pt\" height=\"2.40pt\" viewBox=\"0 0 2.400 "
              "2.400\"></svg>");
    EXPECT_DOUBLE_EQ(empty.width, 2.4);
    EXPECT_DOUBLE_EQ(empty.height, 2.4);

    // "x^2" at 10: the italic x on the baseline 1 + 7.2 below the top, the 2 at 7 pt raised 4.2.
    const double x = adv("x", true);
    const double w = x + 0.5 + adv("2", false, 7) + 2;
    // The raised 2 reaches 4.2 + 5.04 = 9.24 above the baseline, more than the x's own 7.2, so it
    // sets the top. With the margin the baseline falls at y = 10.24 and the script's at 6.04.
    const double h = 4.2 + 0.72 * 7 + 2.2 + 2;
    EXPECT_EQ(to_svg("x^2", 10).svg,
              fmt::format("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{:.2f}pt\" height=\"{:.2f}pt\" "
                          "viewBox=\"0 0 {:.3f} {:.3f}\"><text x=\"1.000\" y=\"{:.3f}\" font-family=\"'Source Serif "
                          "4'\" font-size=\"10.000\" font-style=\"italic\">x</text><text x=\"{:.3f}\" y=\"{:.3f}\" "
                          "font-family=\"'Source Serif 4'\" font-size=\"7.000\">2</text></svg>",
                          w, h, w, h, 1 + 4.2 + 0.72 * 7, 1 + x + 0.5, 1 + 0.72 * 7));

    // A fraction's rule and a root's sign.
    const std::string frac = to_svg("\\frac{1}{2}", 10).svg;
    EXPECT_NE(frac.find("<rect x=\"1.000\" y=\""), std::string::npos) << frac;
    // The rule spans the fraction's full width, its side space included.
    EXPECT_NE(frac.find("\" width=\"" + fmt::format("{:.3f}", std::max(adv("1", false, 8.5), adv("2", false, 8.5)) + 2) +
                        "\" height=\"0.600\"/>"),
              std::string::npos)
        << frac;
    const std::string root = to_svg("\\sqrt{x}", 10).svg;
    EXPECT_NE(root.find("<polyline points=\"1.000,"), std::string::npos) << root;
    EXPECT_NE(root.find("\" fill=\"none\" stroke=\"black\" stroke-width=\"0.500\" stroke-linejoin=\"round\"/>"),
              std::string::npos)
        << root;

    // Letters of a function name each in their own element; escapes; the sans face for what the
    // serif faces lack, never italic.
    const std::string sin = to_svg("\\sin x", 10).svg;
    // The match includes the start of the next element, so it fails if two letters share one.
    EXPECT_NE(sin.find(">s</text><text"), std::string::npos);
    EXPECT_NE(sin.find(">i</text><text"), std::string::npos);
    EXPECT_NE(sin.find(">n</text><text"), std::string::npos);
    EXPECT_NE(to_svg("a<b", 10).svg.find(">&lt;</text>"), std::string::npos);
    EXPECT_NE(to_svg("\\text{&>}", 10).svg.find(">&amp;</text>"), std::string::npos);
    const std::string cjk = to_svg("x\xe6\xbc\xa2", 10).svg;  // x and 漢, both variables (italic)
    // The tag closes right after the size, which shows that no font-style is written although the
    // character is a variable.
    EXPECT_NE(cjk.find("font-family=\"'Source Sans 3'\" font-size=\"10.000\">漢</text>"), std::string::npos) << cjk;
    // A control character (no XML text may hold it) is drawn as U+FFFD.
    EXPECT_EQ(to_svg("\\text{a\x01}", 10).svg.find('\x01'), std::string::npos);
}

// Every output is one line of well-formed XML that an SVG renderer draws.
TEST(MathSvg, ReadersAccept) {
    // The process id keeps test runs going on at the same time out of each other's files.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / fmt::format("math_test_{}", ::getpid());
    std::filesystem::create_directories(dir);
    const char* inputs[] = {"",
                            "a+b=-c",
                            "x^2_1 + \\frac{1}{2}",
                            "\\sum_{i=1}^{n} i^2",
                            "\\lim_{x\\to0}\\frac{\\sin x}{x}",
                            "\\left( \\frac{a}{b} \\right)",
                            "\\sqrt[3]{x}",
                            "\\text{\"q\" & <t>} \\alpha\\beta \xe6\xbc\xa2",
                            "\\left\\langle a \\right\\|",
                            "\\text{a\x01\x1f}"};
    int n = 0;
    for (const char* input : inputs) {
        const std::string svg = to_svg(input, 12).svg;
        EXPECT_EQ(svg.find('\n'), std::string::npos);
        const std::filesystem::path file = dir / fmt::format("{}.svg", n++);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the tools open the file.
        std::ofstream(file, std::ios::binary) << svg;
        // The result is 0 just when the tool ran and accepted the file, so the test needs xmllint
        // and rsvg-convert installed.
        EXPECT_EQ(std::system(fmt::format("xmllint --noout '{}'", file.string()).c_str()), 0) << input;
        EXPECT_EQ(std::system(fmt::format("rsvg-convert -o '{}.png' '{}'", file.string(), file.string()).c_str()), 0)
            << input;
    }
    // The loop uses EXPECT rather than ASSERT, so a failed input doesn't return early and skip
    // this removal.
    std::filesystem::remove_all(dir);
}

}  // namespace math_test
