/*
 * Checks how paths, paints and drawing calls turn into PDF operators and resources. The tests that
 * draw hand a callback to draw_page, which runs it on a Surface and gives back the parsed
 * operators, the page's resources and the raw bytes. Expected operator lists are compared after
 * resource names have lost their numbers; positions in those same lists then serve as indexes for
 * following a name to its form, graphics state or pattern. A callback sets its paints before it
 * draws and ends pushes with pops, though some leave pushes open on purpose to see them closed.
 * The remaining tests call the path builder and the colour functions directly, without a page.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <cctype>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "color/blend.h"
#include "content.h"
#include "pdf/writer/paint.h"
#include "pdf/writer/surface.h"

namespace brivane::pdf::writer {
namespace surface_test {
namespace {

using test::draw_page;

constexpr float INF = std::numeric_limits<float>::infinity();

// The path as "M 0 0 L 1 1 Q .. C .. Z" (none: "refused").
std::string describe(const std::optional<Path>& path) {
    if (!path) return "refused";
    std::string s;
    std::size_t i = 0;
    // Appends the next point and advances i, which lives outside the lambda, so the points must be
    // taken in the order of the verbs: one for a move or line, two for a quadratic, three for a
    // cubic and none for a close.
    auto pt = [&] {
        const auto p = path->points()[i++];
        s += fmt::format(" {} {}", p.x, p.y);
    };
    for (auto v : path->verbs()) {
        if (!s.empty()) s += ' ';
        switch (v) {
            case Path::Verb::Move: s += "M", pt(); break;
            case Path::Verb::Line: s += "L", pt(); break;
            case Path::Verb::Quad: s += "Q", pt(), pt(); break;
            case Path::Verb::Cubic: s += "C", pt(), pt(), pt(); break;
            case Path::Verb::Close: s += "Z"; break;
        }
    }
    return s;
}

TEST(PathBuilder, Elements) {
    using Build = std::function<void(PathBuilder&)>;
    // The rules the builder keeps: a later move replaces one that drew nothing, a repeated close
    // is dropped, and a segment after a close gets a new move to the start of the closed subpath,
    // here 1 1. A segment with no move before it starts at 0 0. A path that is empty, holds moves
    // alone or has a coordinate that is infinite or not a number gives no path.
    const std::pair<Build, std::string> cases[] = {
        {[](PathBuilder& b) {
             b.move_to({0, 0}), b.move_to({5, 5}), b.line_to({10, 10});
         },
         "M 5 5 L 10 10"},
        {[](PathBuilder& b) {
             b.move_to({0, 0}), b.line_to({1, 0}), b.close(), b.close();
         },
         "M 0 0 L 1 0 Z"},
        {[](PathBuilder& b) {
             b.move_to({1, 1}), b.line_to({2, 2}), b.close(), b.line_to({3, 3});
         },
         "M 1 1 L 2 2 Z M 1 1 L 3 3"},
        {[](PathBuilder& b) {
             b.move_to({1, 1}), b.line_to({2, 2}), b.close(), b.cubic_to({1, 2}, {3, 4}, {5, 6});
         },
         "M 1 1 L 2 2 Z M 1 1 C 1 2 3 4 5 6"},
        {[](PathBuilder& b) {
             b.line_to({4, 0});
         },
         "M 0 0 L 4 0"},
        {[](PathBuilder& b) {
             b.move_to({0, 0}), b.quad_to({3, 3}, {6, 0});
         },
         "M 0 0 Q 3 3 6 0"},
        {[](PathBuilder&) {}, "refused"},
        {[](PathBuilder& b) {
             b.move_to({3, 3});
         },
         "refused"},
        {[](PathBuilder& b) {
             b.move_to({3, 3}), b.move_to({4, 4});
         },
         "refused"},
        {[](PathBuilder& b) {
             b.move_to({0, 0}), b.line_to({INF, 0});
         },
         "refused"},
        {[](PathBuilder& b) {
             b.move_to({0, 0}), b.line_to({std::nanf(""), 0});
         },
         "refused"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        PathBuilder b;
        cases[i].first(b);
        EXPECT_EQ(describe(b.finish()), cases[i].second) << "case " << i;
    }
}

// Dereferences the result without a check, so the corners must form a rectangle that Path::rect
// accepts; the tests pass finite ones with x0 < x1 and y0 < y1.
Path rect(float x0, float y0, float x1, float y1) { return *Path::rect(x0, y0, x1, y1); }

FillStyle fill_of(Paint p, float opacity = 1, FillRule rule = FillRule::NonZero) {
    return FillStyle{std::move(p), opacity, rule};
}

// The default miter limit of 4 differs from PDF's initial value of 10, so a stroke made with the
// defaults writes "4 M". Cases that pass 10 expect no M operator at all.
StrokeStyle stroke_of(Paint p, float width = 1, float miter = 4, LineCap cap = LineCap::Butt,
                      LineJoin join = LineJoin::Miter, std::optional<Dash> dash = std::nullopt) {
    StrokeStyle s;
    s.paint = std::move(p);
    s.width = width;
    s.miter_limit = miter;
    s.cap = cap;
    s.join = join;
    s.dash = std::move(dash);
    return s;
}

PdfColor rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return DeviceColor::rgb(r, g, b); }

// Resource names carry object numbers; the tables compare the category letter only.
std::vector<std::string> normalised(const test::Drawn& d) {
    std::vector<std::string> out;
    for (const auto& t : d.texts()) {
        std::string s;
        for (std::size_t i = 0; i < t.size(); ++i) {
            s.push_back(t[i]);
            // Copies the slash and the letter, then skips the digits directly behind them: "/X12
            // Do" becomes "/X Do". Names such as /Span and /Pattern also start with one of these
            // letters but come through whole, because no digit follows it, and the 0 in "/MCID 0"
            // is kept for the same reason.
            if (t[i] == '/' && i + 1 < t.size() && std::string_view("GCPSX").find(t[i + 1]) != std::string_view::npos) {
                s.push_back(t[++i]);
                while (i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]))) ++i;
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

using Lines = std::vector<std::string>;
// Puts the origin at the top left of a page 100 high: y becomes 100 - y, so a point at y 20 lands
// at 80. It is the first operator on the page, and path coordinates after it stay as the caller
// gave them.
const std::string FLIP = "1 0 0 -1 0 100 cm";
// The operators of rect(10, 20, 30, 40), the shape that most of the tables draw.
const Lines RECT = {"10 20 m", "30 20 l", "30 40 l", "10 40 l", "h"};

Lines concat(std::initializer_list<Lines> parts) {
    Lines out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Surface, Operators) {
    using Draw = std::function<void(Surface&)>;
    struct Case {
        const char* name;
        Draw draw;
        Lines want;
    };
    // Colour components are bytes divided by 255, so 128 is written as 0.5019608. A path that
    // paints is wrapped in its own q and Q, which keeps its colours and line settings from
    // reaching the next one.
    const Case cases[] = {
        {"fill", [](Surface& s) { s.set_fill(fill_of(rgb(128, 0, 255))), s.draw_path(rect(10, 20, 30, 40)); },
         concat({{FLIP, "q", "0.5019608 0 1 rg"}, RECT, {"f", "Q"}})},
        {"gray and cmyk",
         [](Surface& s) {
             // 191 / 255 gives 0.7490196 and 64 / 255 gives 0.2509804. With both a fill and a
             // stroke set, one operator paints both, and the even-odd rule makes it B* instead of
             // B.
             s.set_fill(fill_of(PdfColor(DeviceColor::gray(191)), 1, FillRule::EvenOdd));
             s.set_stroke(stroke_of(PdfColor(DeviceColor::cmyk(0, 0, 0, 64)), 0.5f));
             s.draw_path(rect(10, 20, 30, 40));
         },
         concat({{FLIP, "q", "0.7490196 g", "0 0 0 0.2509804 K", "0.5 w", "4 M"}, RECT, {"B*", "Q"}})},
        {"stroke",
         [](Surface& s) {
             // The miter limit of 0.5 comes out as "1 M", since PDF allows no limit below 1. The
             // dash array is written as given, with its repeated half left in.
             s.set_stroke(
                 stroke_of(rgb(0, 0, 0), 2, 0.5f, LineCap::Round, LineJoin::Bevel, Dash{{3, 2, 1, 3, 2, 1}, 0}));
             s.draw_path(rect(10, 20, 30, 40));
         },
         concat({{FLIP, "q", "0 0 0 RG", "2 w", "1 J", "2 j", "1 M", "[ 3 2 1 3 2 1 ] 0 d"}, RECT, {"S", "Q"}})},
        {"dash of no length",
         [](Surface& s) {
             // A dash whose lengths add up to zero would be invalid in PDF, so no d operator is
             // expected and the line is solid.
             s.set_stroke(stroke_of(rgb(0, 0, 0), 1, 10, LineCap::Butt, LineJoin::Miter, Dash{{0, 0}, 0}));
             s.draw_path(rect(10, 20, 30, 40));
         },
         concat({{FLIP, "q", "0 0 0 RG", "1 w"}, RECT, {"S", "Q"}})},
        {"dash past single precision",
         [](Surface& s) {
             const float far = std::numeric_limits<float>::infinity();  // a 1e308 pt dash, as a float
             // The infinite length is clamped to 2147483520, the largest float below 2 to the
             // power of 31, so that the array holds a number a reader can parse; the finite length
             // beside it is unchanged.
             s.set_stroke(stroke_of(rgb(0, 0, 0), 1, 10, LineCap::Butt, LineJoin::Miter, Dash{{far, 1}, 0}));
             s.draw_path(rect(10, 20, 30, 40));
         },
         concat({{FLIP, "q", "0 0 0 RG", "1 w", "[ 2147483520 1 ] 0 d"}, RECT, {"S", "Q"}})},
        {"opacity", [](Surface& s) { s.set_fill(fill_of(rgb(0, 0, 0), 0.5f)), s.draw_path(rect(10, 20, 30, 40)); },
         concat({{FLIP, "q", "/G gs", "0 0 0 rg"}, RECT, {"f", "Q"}})},
        {"separation",
         [](Surface& s) {
             // The tint of 102 is written as 102 / 255 = 0.4. The CMYK alternate does not appear
             // among the operators, because it belongs to the colour space that cs selects.
             s.set_fill(fill_of(PdfColor(SeparationColor{"Spot Red", DeviceColor::cmyk(0, 255, 255, 0), 102})));
             s.draw_path(rect(10, 20, 30, 40));
         },
         concat({{FLIP, "q", "/C cs", "0.4 scn"}, RECT, {"f", "Q"}})},
        {"transform and clip",
         [](Surface& s) {
             // The transform and the clip open a q each, and their pops write the matching Q.
             // Together with the path's own pair this gives the three Q at the end.
             s.push_transform(geom::Affine::translate({5, 6}));
             s.push_clip(rect(10, 20, 30, 40), FillRule::EvenOdd);
             s.set_fill(fill_of(rgb(0, 0, 0)));
             s.draw_path(rect(10, 20, 30, 40));
             s.pop();
             s.pop();
         },
         concat({{FLIP, "q", "1 0 0 1 5 6 cm", "q"}, RECT, {"W*", "n", "q", "0 0 0 rg"}, RECT, {"f", "Q", "Q", "Q"}})},
        {"quadratic",
         [](Surface& s) {
             PathBuilder b;
             // PDF has no quadratic operator, so the curve is raised to a cubic whose controls lie
             // two thirds of the way from each end to the quadratic control: from 0 0 towards 3 3
             // gives 2 2, and from 6 0 towards 3 3 gives 4 2.
             b.move_to({0, 0}), b.quad_to({3, 3}, {6, 0});
             s.set_stroke(stroke_of(rgb(0, 0, 0), 1, 10));
             s.draw_path(*b.finish());
         },
         {FLIP, "q", "0 0 0 RG", "1 w", "0 0 m", "2 2 4 2 6 0 c", "S", "Q"}},
        {"hidden under a singular transform",
         [](Surface& s) {
             // A scale of 0 flattens everything drawn below it, so neither the path nor the nested
             // pushes write anything, not even a q. The pushes still count as levels and need
             // their four pops. The transform with a NaN offset further down hides its content in
             // the same way.
             s.push_transform(geom::Affine::scale(0));
             s.set_fill(fill_of(rgb(0, 0, 0)));
             s.draw_path(rect(10, 20, 30, 40));
             s.push_clip(rect(0, 0, 1, 1));
             s.push_opacity(0.5f);
             s.push_luminosity_mask([](Surface& m) { m.draw_path(rect(0, 0, 1, 1)); });
             s.pop();
             s.pop();
             s.pop();
             s.pop();
             s.push_transform(geom::Affine(1, 0, 0, 1, std::nan(""), 0));
             s.draw_path(rect(10, 20, 30, 40));
             s.pop();
         },
         {FLIP}},
        {"nothing set", [](Surface& s) { s.draw_path(rect(10, 20, 30, 40)); }, {FLIP}},
        {"cleared",
         [](Surface& s) {
             s.set_fill(fill_of(rgb(0, 0, 0)));
             s.set_stroke(stroke_of(rgb(0, 0, 0)));
             s.clear_fill();
             s.clear_stroke();
             s.draw_path(rect(10, 20, 30, 40));
         },
         {FLIP}},
        {"left open",
         [](Surface& s) {
             // Two pushes and a span are still open when the callback returns. Finishing the page
             // must balance them: the graphics states are restored first, then the marked content
             // is ended.
             s.push_transform(geom::Affine::translate({1, 1}));
             s.push_clip(rect(0, 0, 5, 5));
             s.begin_span();
         },
         concat({{FLIP, "q", "1 0 0 1 1 1 cm", "q", "0 0 m", "5 0 l", "5 5 l", "0 5 l", "h", "W", "n",
                  "/Span << /MCID 0 >> BDC", "Q", "Q", "EMC"}})},
        {"marked content",
         [](Surface& s) {
             s.begin_artifact();
             s.end_marked();
             s.begin_page_artifact();
             s.end_marked();
             // Marked-content identifiers count up from 0 within the page. The two artifacts
             // before this span took none, so the first span still gets 0.
             EXPECT_EQ(s.begin_span().mcid, 0u);
             s.end_marked();
             EXPECT_EQ(s.begin_span().mcid, 1u);
             s.end_marked();
             s.end_marked();  // nothing open: ignored
         },
         {FLIP, "/Artifact BMC", "EMC", "/Artifact << /Type /Page >> BDC", "EMC", "/Span << /MCID 0 >> BDC", "EMC",
          "/Span << /MCID 1 >> BDC", "EMC"}},
    };
    for (const auto& c : cases) {
        const auto d = draw_page(c.draw);
        EXPECT_EQ(normalised(d), c.want) << c.name;
        test::expect_valid(c.name, d.bytes);
    }
}

// Resolves the object itself, so an indirect one shows its content instead of a reference. qpdf
// keeps dictionary keys sorted, which is why the expected strings list them alphabetically
// whatever order the writer used.
std::string unparsed(QPDFObjectHandle o) { return o.unparseResolved(); }

TEST(Surface, Groups) {
    const auto d = draw_page([](Surface& s) {
        s.push_transform(geom::Affine::translate({10, 20}));
        s.push_clip(rect(0, 0, 50, 30));
        s.push_opacity(0.5f);
        s.set_fill(fill_of(rgb(255, 0, 0)));
        s.draw_path(rect(0, 0, 10, 10));
        s.pop();
        s.push_opacity(0.5f);
        s.push_blend_mode(color::BlendMode::Multiply);
        s.push_isolated();
        s.draw_path(rect(0, 0, 10, 10));
        // The transform, the clip, the second opacity, the blend mode and the isolated group are
        // open here; the first opacity has been popped. All five are left for the end of the page
        // to close.
        EXPECT_EQ(s.depth(), 5u);
    });
    ASSERT_TRUE(d.page.isDictionary());
    // The page: two opacity groups sharing one ExtGState, the blend group nested in the second.
    const Lines want = {FLIP,      "q",      "1 0 0 1 10 20 cm",
                        "q",       "0 0 m",  "50 0 l",
                        "50 30 l", "0 30 l", "h",
                        "W",       "n",      "q",
                        "/G gs",   "/X Do",  "Q",
                        "q",       "/G gs",  "/X Do",
                        "Q",       "Q",      "Q"};
    EXPECT_EQ(normalised(d), want);
    EXPECT_EQ(d.ops[12].text(), d.ops[16].text());  // one ExtGState for equal opacities
    // The operand is a name with its slash, which substr removes because resource is given the
    // bare name. Index 12 is the gs of the first group in the list above, 13 its Do, and 16 and 17
    // are those of the second.
    const auto gs_name = d.ops[12].operands[0].getName().substr(1);
    EXPECT_EQ(unparsed(d.resource("ExtGState", gs_name)), "<< /CA 0.5 /Type /ExtGState /ca 0.5 >>");

    auto form = d.resource("XObject", d.ops[13].operands[0].getName().substr(1));
    // The box is the clip in force when the group was pushed, in the coordinates under the
    // translation, so the 10 20 offset does not show in it.
    EXPECT_EQ(unparsed(form.getDict().getKey("/BBox")), "[ 0 0 50 30 ]");
    EXPECT_EQ(unparsed(form.getDict().getKey("/Group")), "<< /CS /DeviceRGB /S /Transparency /Type /Group >>");

    // Inside the second opacity group: the blend group; inside that, the isolated group.
    auto second = d.resource("XObject", d.ops[17].operands[0].getName().substr(1));
    const auto inner_ops = test::parse_ops(second);
    // The four operators are q, gs, Do and Q, so index 1 names the blend mode's graphics state and
    // index 2 the form it applies to. The size check must come first, as the lines below index
    // without testing.
    ASSERT_EQ(inner_ops.size(), 4u);
    auto blend_gs =
        second.getDict().getKey("/Resources").getKey("/ExtGState").getKey(inner_ops[1].operands[0].getName());
    EXPECT_EQ(unparsed(blend_gs), "<< /BM /Multiply /Type /ExtGState >>");
    auto blend = second.getDict().getKey("/Resources").getKey("/XObject").getKey(inner_ops[2].operands[0].getName());
    const auto blend_ops = test::parse_ops(blend);
    // Isolation is a property of the form's own group dictionary and needs no graphics state, so a
    // bare Do is enough to place it.
    ASSERT_EQ(blend_ops.size(), 1u);
    EXPECT_EQ(blend_ops[0].op, "Do");
    auto isolated = blend.getDict().getKey("/Resources").getKey("/XObject").getKey(blend_ops[0].operands[0].getName());
    EXPECT_EQ(unparsed(isolated.getDict().getKey("/Group")),
              "<< /CS /DeviceRGB /I true /S /Transparency /Type /Group >>");

    // The exact bytes later passes look for.
    const auto text = d.text();
    // Searches the raw bytes because the key order matters here, and the sorted output of unparsed
    // cannot show it.
    EXPECT_NE(text.find("/Group<</Type/Group/S/Transparency/I true/CS/DeviceRGB>>"), std::string_view::npos);
    EXPECT_NE(text.find("/Group<</Type/Group/S/Transparency/CS/DeviceRGB>>"), std::string_view::npos);
    test::expect_valid("groups", d.bytes);
}

TEST(Surface, LuminosityMask) {
    const auto d = draw_page([](Surface& s) {
        s.set_fill(fill_of(rgb(0, 0, 255)));
        // The mask is drawn by its callback on a separate surface. Its fill and its surplus pops
        // must not change the caller's fill or close the caller's levels.
        s.push_luminosity_mask([](Surface& m) {
            m.set_fill(fill_of(PdfColor(DeviceColor::gray(128))));
            m.push_transform(geom::Affine::translate({1, 1}));
            m.draw_path(rect(0, 0, 100, 50));
            m.pop();
            m.pop();  // below the mask's own level: ignored
            m.pop();
        });
        s.draw_path(rect(10, 20, 30, 40));  // the caller's fill survives the mask drawing
        s.pop();
    });
    // The first q and the gs come from pushing the mask and its pop writes the last Q; the inner
    // pair belongs to the path.
    const Lines want = concat({{FLIP, "q", "/G gs", "q", "0 0 1 rg"}, RECT, {"f", "Q", "Q"}});
    EXPECT_EQ(normalised(d), want);
    auto gs = d.resource("ExtGState", d.ops[2].operands[0].getName().substr(1));
    auto smask = gs.getKey("/SMask");
    EXPECT_EQ(smask.getKey("/S").getName(), "/Luminosity");
    auto group = smask.getKey("/G");
    // A luminosity mask needs brightness alone, so its group blends in DeviceGray rather than the
    // DeviceRGB of ordinary groups. With no clip in force, its box is the whole 200 by 100 page.
    EXPECT_EQ(unparsed(group.getDict().getKey("/Group")), "<< /CS /DeviceGray /S /Transparency /Type /Group >>");
    EXPECT_EQ(unparsed(group.getDict().getKey("/BBox")), "[ 0 0 200 100 ]");
    EXPECT_EQ(test::parse_ops(group).size(), 12u);  // q cm q g m l l l h f Q Q
    EXPECT_NE(d.text().find("/Group<</Type/Group/S/Transparency/CS/DeviceGray>>"), std::string_view::npos);
    test::expect_valid("mask", d.bytes);
}

// A cut ends the page's content stream and begins another; the streams read as one. Inside a
// group or an open marked-content section, and with nothing written since the last cut, it
// does nothing.
TEST(Surface, Cut) {
    // Five cuts yield two streams. The first one splits the page; the second has nothing new to
    // end, and those inside the opacity group and the artifact are ignored. The last comes after
    // the final operator and must not leave an empty third stream.
    const auto d = draw_page([](Surface& s) {
        s.push_transform(geom::Affine::translate({1, 2}));
        s.set_fill(fill_of(rgb(0, 0, 255)));
        s.draw_path(rect(10, 20, 30, 40));
        s.cut();  // inside a push: the graphics state carries over to the next stream
        s.cut();
        s.pop();
        s.push_opacity(0.5f);
        s.set_fill(fill_of(rgb(0, 0, 255)));
        s.draw_path(rect(10, 20, 30, 40));
        s.cut();
        s.pop();
        s.begin_artifact();
        s.cut();
        s.end_marked();
        s.cut();
    });
    auto contents = d.page.getKey("/Contents");
    ASSERT_TRUE(contents.isArray());
    ASSERT_EQ(contents.getArrayNItems(), 2);
    // The transform's q is still open at the end of this stream, and its Q opens the next one.
    // That is valid because a reader joins the streams before interpreting them.
    EXPECT_EQ(test::parse_ops(contents.getArrayItem(0)).size(), 12u);  // cm q cm q rg m l l l h f Q
    const Lines want = concat({{FLIP, "q", "1 0 0 1 1 2 cm", "q", "0 0 1 rg"},
                               RECT,
                               {"f", "Q", "Q", "q", "/G gs", "/X Do", "Q", "/Artifact BMC", "EMC"}});
    EXPECT_EQ(normalised(d), want);
    auto form = d.resource("XObject", d.ops[15].operands[0].getName().substr(1));
    EXPECT_EQ(test::parse_ops(form).size(), 9u);  // the group's content whole: q rg m l l l h f Q
    test::expect_valid("cut", d.bytes);
}

TEST(Paint, SeparationSpaces) {
    const SeparationColor red{"Spot Red", DeviceColor::cmyk(0, 255, 255, 0), 102};
    const SeparationColor all{"All", DeviceColor::cmyk(255, 255, 255, 255), 255};
    const auto d = draw_page([&](Surface& s) {
        // Red is filled twice here and stroked once below, to show that the three uses share a
        // single colour space.
        for (const auto& c : {red, red, all}) {
            s.set_fill(fill_of(PdfColor(c)));
            s.draw_path(rect(0, 0, 10, 10));
        }
        s.set_stroke(stroke_of(PdfColor(red)));
        s.draw_path(rect(0, 0, 10, 10));
    });
    const auto text = std::string(d.text());
    // The space in the name is escaped as #20. The function runs from no ink at tint 0 to the full
    // alternate at tint 1, so the colour's own tint of 102 plays no part in it and different tints
    // can share the space.
    const std::string spot =
        "[/Separation/Spot#20Red/DeviceCMYK<</FunctionType 2/Domain[0 1]/C0[0 0 0 0]/C1[0 1 1 0]/N 1>>]";
    EXPECT_NE(text.find(spot), std::string::npos);
    EXPECT_EQ(text.find(spot), text.rfind(spot));  // one space per colorant and alternate
    EXPECT_NE(text.find("[/Separation/All/DeviceCMYK<</FunctionType 2/Domain[0 1]/C0[0 0 0 0]/C1[1 1 1 1]/N 1>>]"),
              std::string::npos);
    // The comparison with false holds when the search finds nothing; three ones in C0 would be
    // white in an RGB alternate.
    EXPECT_NE(text.find("/C0[1 1 1]") == std::string::npos, false);  // no RGB alternates here
    test::expect_valid("separations", d.bytes);
}

TEST(Paint, Quantize) {
    // Values are scaled by 255 and rounded to the nearest: 0.5 gives 127.5 and so 128, 0.75 gives
    // 191.25 and so 191. Out-of-range and infinite values are clamped to 0 or 255, and NaN becomes
    // 0.
    const std::pair<float, int> cases[] = {{0.5f, 128}, {0.4f, 102}, {0.75f, 191},
                                           {1.5f, 255}, {-1.0f, 0},  {std::nanf(""), 0},
                                           {INF, 255},  {-INF, 0},   {0.25f * 255 / 255, 64}};
    for (const auto& [in, want] : cases) EXPECT_EQ(quantize(in), want) << in;
    // Every byte reads back from what is written.
    for (int b = 0; b < 256; ++b) {
        std::string s;
        append_components(s, DeviceColor::gray(static_cast<std::uint8_t>(b)));
        // The written decimals must be precise enough to find the byte again: 128 is written as
        // 0.5019608, and times 255 that rounds back to 128.
        EXPECT_EQ(std::lround(std::stof(s) * 255.0f), b) << s;
    }
}

TEST(Paint, CommonSpace) {
    using S = DeviceColor;
    struct Case {
        std::vector<S> in;
        std::vector<S> want;
    };
    // Stops of one gradient must share a colour space. Grays alone stay gray; beside CMYK a gray
    // turns into black ink, 255 - 191 = 64; beside RGB it fills all three components. CMYK with
    // RGB goes to RGB, where no ink becomes 255 255 255.
    const Case cases[] = {
        {{S::gray(255), S::gray(0)}, {S::gray(255), S::gray(0)}},
        {{S::gray(191), S::cmyk(255, 0, 0, 0)}, {S::cmyk(0, 0, 0, 64), S::cmyk(255, 0, 0, 0)}},
        {{S::gray(0), S::rgb(255, 0, 0)}, {S::rgb(0, 0, 0), S::rgb(255, 0, 0)}},
        {{S::cmyk(0, 0, 0, 0), S::rgb(1, 2, 3)}, {S::rgb(255, 255, 255), S::rgb(1, 2, 3)}},
    };
    for (const auto& c : cases) {
        std::vector<GradientStop> stops;
        // The offset and the opacity are fillers, as the comparison below looks at colours alone.
        for (const auto& col : c.in) stops.push_back({0, col, 1});
        const auto out = common_space(stops);
        ASSERT_EQ(out.size(), c.want.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].color, c.want[i]) << i;
    }
}

TEST(Paint, Gradients) {
    const LinearGradient linear{{50, 50},
                                {50, 0},
                                {{0.5f, DeviceColor::gray(255), 1},
                                 {0.5f, DeviceColor::cmyk(255, 0, 0, 0), 1},
                                 {1, DeviceColor::cmyk(0, 255, 0, 0), 1}}};
    const RadialGradient radial{
        {50, 25}, 0, {50, 25}, 50, {{0, DeviceColor::rgb(255, 0, 0), 0.25f}, {1, DeviceColor::rgb(0, 0, 255), 1}}};
    const auto d = draw_page([&](Surface& s) {
        s.push_transform(geom::Affine::translate({10, 0}));
        s.set_fill(fill_of(linear));
        s.draw_path(rect(0, 0, 100, 50));
        s.set_fill(fill_of(radial));
        s.set_stroke(stroke_of(linear));
        s.draw_path(rect(0, 0, 100, 50));
        s.pop();
    });
    const auto texts = normalised(d);
    // The linear fill: a pattern under the page's flip and the translation.
    const auto cs = std::find(texts.begin(), texts.end(), "/Pattern cs") - texts.begin();
    // If "/Pattern cs" was not found, cs equals the size and this stops the test before the
    // operator behind it, which names the pattern, is read.
    ASSERT_LT(cs + 1, std::ssize(texts));
    auto pattern = d.resource("Pattern", d.ops[cs + 1].operands[0].getName().substr(1));
    // A pattern's matrix maps to the page's default space and ignores the cm operators in force,
    // so it has to carry them itself: x becomes x + 10 and y becomes 100 - y, taking 50 50 to 60
    // 50.
    EXPECT_EQ(unparsed(pattern.getKey("/Matrix")), "[ 1 0 0 -1 10 100 ]");
    auto shading = pattern.getKey("/Shading");
    EXPECT_EQ(shading.getKey("/ShadingType").getIntValue(), 2);
    EXPECT_EQ(unparsed(shading.getKey("/Coords")), "[ 50 50 50 0 ]");
    EXPECT_EQ(unparsed(shading.getKey("/ColorSpace")), "/DeviceCMYK");
    EXPECT_EQ(unparsed(shading.getKey("/Extend")), "[ true true ]");
    EXPECT_EQ(unparsed(shading.getKey("/AntiAlias")), "false");
    // Offsets 0.5, 0.5, 1: a flat piece up to 0.5, the hard edge, then the blend; gray as black ink.
    EXPECT_EQ(unparsed(shading.getKey("/Function")),
              "<< /Bounds [ 0.5 ] /Domain [ 0 1 ] /Encode [ 0 1 0 1 ] /FunctionType 3 /Functions [ "
              "<< /C0 [ 0 0 0 0 ] /C1 [ 0 0 0 0 ] /Domain [ 0 1 ] /FunctionType 2 /N 1 >> "
              "<< /C0 [ 1 0 0 0 ] /C1 [ 0 1 0 0 ] /Domain [ 0 1 ] /FunctionType 2 /N 1 >> ] >>");

    // The translucent radial fill is drawn apart from the stroke, under a soft mask of its opacities.
    std::size_t gs_at = 0;
    // Keeps the last gs on the page. Index 0 can stand for "none" because the first operator is
    // the page's flip.
    for (std::size_t i = 0; i < d.ops.size(); ++i)
        if (d.ops[i].op == "gs") gs_at = i;
    ASSERT_NE(gs_at, 0u);
    auto smask = d.resource("ExtGState", d.ops[gs_at].operands[0].getName().substr(1)).getKey("/SMask");
    auto mask_form = smask.getKey("/G");
    // The mask covers just the bounds of the filled path. The box clips the shading, so a single
    // sh without a path suffices.
    EXPECT_EQ(unparsed(mask_form.getDict().getKey("/BBox")), "[ 0 0 100 50 ]");
    const auto mask_ops = test::parse_ops(mask_form);
    ASSERT_EQ(mask_ops.size(), 1u);
    EXPECT_EQ(mask_ops[0].op, "sh");
    auto mask_shading =
        mask_form.getDict().getKey("/Resources").getKey("/Shading").getKey(mask_ops[0].operands[0].getName());
    EXPECT_EQ(mask_shading.getKey("/ShadingType").getIntValue(), 3);
    EXPECT_EQ(unparsed(mask_shading.getKey("/ColorSpace")), "/DeviceGray");
    EXPECT_EQ(unparsed(mask_shading.getKey("/Coords")), "[ 50 25 0 50 25 50 ]");
    // The mask repeats the radial geometry with opacities in place of colours, so its first piece
    // starts at the 0.25 of the first stop.
    EXPECT_EQ(unparsed(mask_shading.getKey("/Function").getKey("/Functions").getArrayItem(0).getKey("/C0")),
              "[ 0.25 ]");
    std::size_t paints = 0;
    for (const auto& o : d.ops) paints += o.op == "f" || o.op == "S" || o.op == "B";
    // One for the linear fill and two for the second path, whose fill and stroke are painted
    // separately; a combined B would make the count 2.
    EXPECT_EQ(paints, 3u);
    test::expect_valid("gradients", d.bytes);
}

// Ghostscript's separation device: a spot colour gets its own plate and /All marks every plate.
TEST(Paint, Plates) {
    const SeparationColor spot{"Spot Red", DeviceColor::cmyk(0, 255, 255, 0), 255};
    const SeparationColor all{"All", DeviceColor::cmyk(255, 255, 255, 255), 255};
    const auto d = draw_page(
        [&](Surface& s) {
            s.set_fill(fill_of(PdfColor(all)));
            s.draw_path(rect(0, 0, 50, 100));
            s.set_fill(fill_of(PdfColor(spot)));
            s.draw_path(rect(50, 0, 75, 100));
        },
        100, 100);
    const std::filesystem::path dir = std::filesystem::path(BRIVANE_TEST_TMP) / "plates";
    // Removes plates from an earlier run, which could otherwise satisfy the existence checks
    // below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = test::write_temp("plates.pdf", d.bytes);
    // At 72 dots per inch a point is one pixel, so the page gives 100 by 100 pixels. Compression
    // is off so that the pixel bytes can be counted straight from the file.
    const auto r = test::run("gs -q -dSAFER -dBATCH -dNOPAUSE -r72 -sCompression=none -sDEVICE=tiffsep -o '" +
                             (dir / "p.tif").string() + "' '" + file + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* plate : {"p(Cyan).tif", "p(Magenta).tif", "p(Yellow).tif", "p(Black).tif", "p(Spot Red).tif"}) {
        const auto path = dir / plate;
        ASSERT_TRUE(std::filesystem::exists(path)) << plate;
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // 100 × 100 pixels: the left half (All) inked on every plate, the quarter of the spot
        // on its own plate only.
        // 100 × 100 pixels of one byte: the left half (All) is inked on every plate, the next
        // quarter (the spot) on its own plate only; the header adds a few bytes.
        const auto zero = std::count(bytes.begin(), bytes.end(), '\0');
        const auto full = std::count(bytes.begin(), bytes.end(), '\xFF');
        // Ink and paper are 0 and 255 in some order: the spot plate is three quarters inked.
        const auto fewer = std::min(zero, full), more = std::max(zero, full);
        // The smaller count is expected to be the uninked quarter on the spot plate, 2500 of
        // 10000, and one half on the process plates, 5000. The tolerance of 300 leaves room for
        // header bytes that happen to be 0 or 255.
        const double want = std::string_view(plate) == "p(Spot Red).tif" ? 2500 : 5000;
        EXPECT_NEAR(double(fewer), want, 300) << plate << " " << zero << " " << full;
        EXPECT_NEAR(double(more), 10000 - want, 300) << plate;
    }
}

}  // namespace
}  // namespace surface_test
}  // namespace brivane::pdf::writer
