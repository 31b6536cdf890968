/*
 * Feeds small XML lists of colour, tint, gradient, stroke style, ink and colour group elements to
 * an importer and checks the lists and maps it fills. A test usually goes through `imported`,
 * which parses the text and runs `graphics` once on a fresh importer; `added` and `find` then read
 * the swatch list. Calling `swatch_ref` afterwards turns an element id into a swatch name and may
 * append a swatch that was held back, so tests that use it depend on the order of their calls.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "color/lab.h"
#include "idml/import.h"
#include "idml/tests/import_helpers.h"

namespace import_graphics_test {

using namespace brivane;
using namespace brivane::idml::import_;
using color::Color;
using color::Swatch;
using color::SwatchValue;
using import_helpers::elements;
using import_helpers::importer;

// A fresh importer per call lets the table rows reuse ids such as u1 without clashing. The element
// list dies when this returns, so whatever a later `swatch_ref` needs has to be held by the
// importer itself.
Importer imported(std::string_view xml) {
    Importer im = importer();
    const auto list = elements(xml);
    im.graphics(list);
    return im;
}

// The names of the swatches after the four locked ones.
std::vector<std::string> added(const Importer& im) {
    std::vector<std::string> out;
    // The locked swatches sit at indexes 0 to 3, so an import that adds nothing yields an empty
    // vector. List order is kept, which the ordering tests compare directly.
    for (std::size_t i = 4; i < im.swatches.size(); ++i) out.push_back(im.swatches[i].name);
    return out;
}

// Returns the first swatch with exactly this name, or null. The pointer leads into the importer's
// own list, so the importer must outlive it, and it should be looked up again after a `swatch_ref`
// call that may append.
const Swatch* find(const Importer& im, std::string_view name) {
    for (const Swatch& s : im.swatches)
        if (s.name == name) return &s;
    return nullptr;
}

TEST(ImportGraphics, Colours) {
    const struct {
        std::string xml;
        std::string name;  // empty: no swatch of its own
        // False when the name is just the one the values would spell, as "R=1 G=2 B=3" is for 1 2
        // 3; true for a name of another form, such as "Red" or "C".
        bool named;
        // CMYK components are percentages and RGB ones run to 255, so 10 becomes 0.1 in one and 1
        // becomes 1/255 in the other. A colour without Space is read as CMYK, and a word that is
        // no number is skipped: "10 junk 20 30 40" still gives four components.
        Color color;
        color::ColorType type;
    } cases[] = {
        {R"(<Color Self="u1" Name="C=0 M=100 Y=0 K=0" Space="CMYK" ColorValue="0 100 0 0"/>)", "C=0 M=100 Y=0 K=0",
         false, Color::cmyk(0, 1, 0, 0), color::ColorType::Process},
        {R"(<Color Self="u1" Name="R=1 G=2 B=3" Space="RGB" ColorValue="1 2 3"/>)", "R=1 G=2 B=3", false,
         Color::rgb(1 / 255.0f, 2 / 255.0f, 3 / 255.0f), color::ColorType::Process},
        {R"(<Color Self="u1" Name="Red" Model="Spot" Space="RGB" ColorValue="255 0 0"/>)", "Red", true,
         Color::rgb(1, 0, 0), color::ColorType::Spot},
        {R"(<Color Self="u1" Name="C" ColorValue="10 20 30 40"/>)", "C", true, Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f),
         color::ColorType::Process},
        {R"(<Color Self="u1" Name="X" ColorValue="10 junk 20 30 40"/>)", "X", true, Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f),
         color::ColorType::Process},
        {R"(<Color Self="u1" Name="Hidden" Visible="false" ColorValue="0 0 0 100"/>)", "", false, {}, {}},
        {R"(<Color Self="u1" Name="$ID/" ColorValue="0 0 0 100"/>)", "", false, {}, {}},
        {R"(<Color Self="u1" ColorValue="0 0 0 100"/>)", "", false, {}, {}},
        {R"(<Color Self="u1" Name="Reg" Model="Registration" ColorValue="100 100 100 100"/>)", "", false, {}, {}},
        {R"(<Color Self="u1" Name="Short" Space="RGB" ColorValue="1 2"/>)", "", false, {}, {}},
        {R"(<Color Name="NoSelf" ColorValue="0 0 0 100"/>)", "", false, {}, {}},
        {R"(<Color Self="Color/Black" Name="Black" ColorValue="0 0 0 50"/>)", "", false, {}, {}},
        {R"(<Color Self="u1" Name="Big" ColorValue="1e308 -5 50 inf"/>)", "", false, {}, {}},
    };
    for (const auto& c : cases) {
        const Importer im = imported(c.xml);
        SCOPED_TRACE(c.xml);
        // These rows must add nothing: a hidden colour, a missing name or the bare "$ID/", the
        // registration model, too few components, no Self, the id of the built-in black, and a
        // component that is infinite.
        if (c.name.empty()) {
            EXPECT_EQ(added(im), std::vector<std::string>{});
            // Without this the checks below would look at the last locked swatch, since nothing
            // was added after it.
            continue;
        }
        // Stops the whole test on a mismatch, because `back()` is the imported swatch only when
        // exactly one was added.
        ASSERT_EQ(added(im), std::vector<std::string>{c.name});
        const Swatch& s = im.swatches.back();
        EXPECT_EQ(s.named, c.named);
        EXPECT_FALSE(s.locked);
        EXPECT_FALSE(s.hidden);
        // The value can hold several kinds of swatch, so the pointer is checked before the colour
        // is read through it.
        const auto* v = s.value.get<SwatchValue::Color>();
        ASSERT_TRUE(v);
        EXPECT_EQ(v->color, c.color);
        EXPECT_EQ(v->color_type, c.type);
        // Later references go by Self, not by name, so the id has to lead to the name the swatch
        // ended up with.
        EXPECT_EQ(im.swatch_names.at("u1"), c.name);
    }
}

// Finite values outside the range are limited rather than refused: 1e308 becomes 1 and -5 becomes
// 0, while 50 and 70 give 0.5 and 0.7. 1e308 fits a double but not a float, so it also covers a
// value that cannot simply be narrowed.
TEST(ImportGraphics, OutOfRangeComponentsStayInRange) {
    const Importer im = imported(R"(<Color Self="u1" Name="Big" ColorValue="1e308 -5 50 70"/>)");
    const Swatch* s = find(im, "Big");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->value.get<SwatchValue::Color>()->color, Color::cmyk(1, 0, 0.5f, 0.7f));
}

// Three numbers are too few for the default CMYK space. A reference to such a colour falls back to
// "[None]", and asking for it must not create a swatch, so the count stays at the four locked
// ones.
TEST(ImportGraphics, UnreadableColoursResolveToNone) {
    Importer im = imported(R"(<Color Self="u1" Name="Short" ColorValue="1 2 3"/>)");
    EXPECT_EQ(im.swatch_ref("u1"), "[None]");
    EXPECT_EQ(im.swatches.size(), 4u);
}

// The id Color/Paper changes the locked "[Paper]" swatch in place instead of adding one. The id
// alone decides, as the last row has neither Name nor Space. Zero ink in all four components
// becomes RGB white, but 0 0 0 10 stays CMYK.
TEST(ImportGraphics, Paper) {
    const struct {
        std::string xml;
        Color want;
    } cases[] = {
        {R"(<Color Self="Color/Paper" Name="Paper" Space="CMYK" ColorValue="0 0 0 0"/>)", Color::rgb(1, 1, 1)},
        {R"(<Color Self="Color/Paper" Name="Paper" Space="RGB" ColorValue="240 240 230"/>)",
         Color::rgb(240 / 255.0f, 240 / 255.0f, 230 / 255.0f)},
        {R"(<Color Self="Color/Paper" ColorValue="0 0 0 10"/>)", Color::cmyk(0, 0, 0, 0.1f)},
    };
    for (const auto& c : cases) {
        const Importer im = imported(c.xml);
        EXPECT_EQ(added(im), std::vector<std::string>{}) << c.xml;
        // The result of `find` is used unchecked because "[Paper]" is one of the locked swatches a
        // new importer starts with.
        EXPECT_EQ(find(im, "[Paper]")->value, SwatchValue(SwatchValue::Paper{c.want})) << c.xml;
    }
}

// Works out the Lab to XYZ step here by hand and shares just the last step, XYZ to sRGB, with the
// library, so a mistake in the importer's own Lab arithmetic would show. The rows are black, a
// coloured midtone and white.
TEST(ImportGraphics, LabThroughTheKernel) {
    const struct { float l, a, b; } rows[] = {{0, 0, 0}, {50, 20, -30}, {100, 0, 0}};
    for (const auto& r : rows) {
        const Importer im = imported("<Color Self=\"u1\" Name=\"L\" Space=\"LAB\" ColorValue=\"" + std::to_string(r.l) +
                                     " " + std::to_string(r.a) + " " + std::to_string(r.b) + "\"/>");
        // For 50, 20, -30 this gives fy = 66/116 = 0.569, fx = 0.569 + 0.04 = 0.609 and fz = 0.569
        // + 0.15 = 0.719. The arithmetic stays in float because the result is compared with `==`,
        // where wider types or another order of operations can change the last bits.
        const float fy = (r.l + 16.0f) / 116.0f, fx = fy + r.a / 500.0f, fz = fy - r.b / 200.0f;
        // Undoes the Lab curve: a cube for larger values and a straight line near black. At L = 0,
        // t is 16/116 = 0.138, whose cube 0.0026 is under the limit, so the line applies and gives
        // 0; the cube alone would leave black slightly grey.
        const auto f = [](float t) { return t * t * t > 0.008856452f ? t * t * t : (116.0f * t - 16.0f) / 903.2963f; };
        // Y chooses its branch from L itself, not from the cube. Both limits mark the same point,
        // as 0.008856452 times 903.2963 is about 8.
        const color::Vec3 rgb = color::lab::xyz_to_srgb(
            {0.9642f * f(fx), r.l > 8.0000014f ? fy * fy * fy : r.l / 903.2963f, 0.82521f * f(fz)});
        const Swatch* s = find(im, "L");
        ASSERT_TRUE(s) << r.l;
        EXPECT_EQ(s->value.get<SwatchValue::Color>()->color, Color::rgb(rgb[0], rgb[1], rgb[2])) << r.l;
    }
}

// A tint without a usable name is called after its base and percentage, as in "Blue 35.5%". A
// missing or unreadable TintValue counts as 100. A missing BaseColor means "[Black]", whereas one
// that leads nowhere means "[None]".
TEST(ImportGraphics, Tints) {
    const struct {
        std::string xml;
        std::string name;
        std::string base;
        float tint;
    } cases[] = {
        {R"(<Tint Self="t" BaseColor="b" TintValue="35.5"/>)", "Blue 35.5%", "Blue", 0.355f},
        {R"(<Tint Self="t" BaseColor="b"/>)", "Blue 100%", "Blue", 1.0f},
        {R"(<Tint Self="t" BaseColor="b" TintValue="x"/>)", "Blue 100%", "Blue", 1.0f},
        {R"(<Tint Self="t" BaseColor="b" TintValue="40" Name="Sky"/>)", "Sky", "Blue", 0.4f},
        {R"(<Tint Self="t" TintValue="50"/>)", "[Black] 50%", "[Black]", 0.5f},
        {R"(<Tint Self="t" BaseColor="nowhere" TintValue="50" Name="$ID/"/>)", "[None] 50%", "[None]", 0.5f},
    };
    for (const auto& c : cases) {
        // The base colour goes in front of each row, so the id b is known by the time the tint is
        // read.
        const Importer im = imported(R"(<Color Self="b" Name="Blue" ColorValue="100 0 0 0"/>)" + c.xml);
        const Swatch* s = find(im, c.name);
        ASSERT_TRUE(s) << c.xml;
        // Holds for made-up names too, unlike colours, where a name spelled from the values leaves
        // the flag false.
        EXPECT_TRUE(s->named);
        EXPECT_EQ(s->value, SwatchValue(SwatchValue::Tint{c.base, c.tint})) << c.xml;
        EXPECT_EQ(im.swatch_names.at("t"), c.name);
    }
}

// "6 x 3" loses its unreadable part and keeps 6 and 3. Stripe numbers are pairs of start and end
// in percent, stored as start and width: 70 and 100 become 0.7 and 0.3, and the fifth number,
// having no partner, is dropped. The style without a name and the wavy one leave no entry.
TEST(ImportGraphics, StrokeStyles) {
    const Importer im = imported(R"(
        <DashedStrokeStyle Self="d" Name="Dash" DashArray="6 x 3"/>
        <DottedStrokeStyle Self="o" Name="Dots"/>
        <StripedStrokeStyle Self="s" Name="Rails" StripeArray="0 30 70 100 5"/>
        <StripedStrokeStyle Self="n"/>
        <WavyStrokeStyle Self="w" Name="Wave"/>)");
    using T = doc::StrokeType;
    EXPECT_EQ(im.strokeStyles, (std::vector<doc::StrokeStyleDef>{
                                   {"Dash", T::Dashed{{6, 3}}},
                                   {"Dots", T::Dotted{}},
                                   {"Rails", T::Stripes{{{0, 0.3}, {0.7, 0.3}}}},
                               }));
}

// Gold is the one ink that ends up in both lists, which are filled independently of each other. An
// alias is left out when it is empty, names the ink itself, as for Silver, or starts with "$ID/",
// as for Copper. The ink without a name is skipped.
TEST(ImportGraphics, Inks) {
    const Importer im = imported(R"(
        <Ink Name="Process Cyan" ConvertToProcess="true"/>
        <Ink Name="$ID/Other" ConvertToProcess="true"/>
        <Ink Name="Gold" ConvertToProcess="true" AliasInkName="Yellow"/>
        <Ink Name="Silver" ConvertToProcess="false" AliasInkName="Silver"/>
        <Ink Name="Copper" AliasInkName="$ID/Gold"/>
        <Ink Name="Bronze" AliasInkName=""/>
        <Ink ConvertToProcess="true"/>)");
    EXPECT_EQ(im.inks.toProcess, std::vector<std::string>{"Gold"});
    EXPECT_EQ(im.inks.aliases, (std::vector<doc::InkAlias>{{"Gold", "Yellow"}}));
}

// Stops keep the order they are read in, not the order of their locations: the tint has no
// Location, gets 0 and still stands after the stop at 0.8. A colour that is unknown or missing
// becomes RGB black. The unnamed c1 has no swatch of its own but still supplies its red.
TEST(ImportGraphics, GradientStops) {
    Importer im = imported(R"(
        <Color Self="c1" Space="RGB" ColorValue="255 0 0"/>
        <Color Self="c2" Name="Cyan" ColorValue="100 0 0 0"/>
        <Tint Self="t1" BaseColor="c2" TintValue="50"/>
        <Gradient Self="g" Name="G" Type="Radial">
          <GradientStop StopColor="c1" Location="0" Midpoint="20"/>
          <GradientStop StopColor="Color/Paper" Location="25" Midpoint="30"/>
          <GradientStop StopColor="unknown" Location="50"/>
          <GradientStop StopColor="Color/Registration" Location="60"/>
          <GradientStop StopColor="Color/Black" Location="70"/>
          <GradientStop StopColor="c2" Location="80"/>
          <GradientStop StopColor="t1"/>
          <GradientStop Location="100"/>
        </Gradient>)");
    const Swatch* s = find(im, "G");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->named);
    const auto& g = s->value.get<SwatchValue::Gradient>()->gradient;
    EXPECT_EQ(g.kind, color::GradientKind::Radial);
    // A midpoint moves to the stop before the one that carries it: the 30 on the second stop
    // becomes 0.3 on the first. The 20 on the first stop has no stop before it and is lost, and a
    // stop that receives none gets 0.5.
    const std::vector<color::GradientStop> want{
        {0.0f, Color::rgb(1, 0, 0), 1, 0.3f},
        {0.25f, Color::rgb(1, 1, 1), 1, 0.5f},
        {0.5f, Color::rgb(0, 0, 0), 1, 0.5f},
        {0.6f, Color::cmyk(1, 1, 1, 1), 1, 0.5f},
        {0.7f, Color::cmyk(0, 0, 0, 1), 1, 0.5f},
        {0.8f, Color::cmyk(1, 0, 0, 0), 1, 0.5f},
        {0.0f, color::swatch::apply_tint(Color::cmyk(1, 0, 0, 0), 0.5f), 1, 0.5f},
        {1.0f, Color::rgb(0, 0, 0), 1, 0.5f},
    };
    EXPECT_EQ(g.stops, want);
}

// A gradient that is hidden or has no usable name is kept aside, and becomes a swatch once
// something refers to it.
TEST(ImportGraphics, HeldBackGradientsBecomeSwatchesWhenReferenced) {
    Importer im = imported(R"(
        <Gradient Self="g1"><GradientStop StopColor="Color/Black"/></Gradient>
        <Gradient Self="g2" Name="Shown" Visible="false"/>
        <Gradient Self="g3" Name="$ID/"/>)");
    EXPECT_EQ(added(im), std::vector<std::string>{});
    // Numbers follow the order of the requests, not of the elements: g2 is asked for first and
    // takes the plain "Gradient", although g1 was read earlier. Its own name "Shown" is not used.
    EXPECT_EQ(im.swatch_ref("g2"), "Gradient");
    EXPECT_EQ(im.swatch_ref("g1"), "Gradient 2");
    // Asking again must return the swatch already made; a second copy would show up in the list
    // checked next.
    EXPECT_EQ(im.swatch_ref("g1"), "Gradient 2");
    EXPECT_EQ(added(im), (std::vector<std::string>{"Gradient", "Gradient 2"}));
    EXPECT_FALSE(find(im, "Gradient")->named);
    // Nothing referred to g3, so it is still waiting and has no swatch.
    EXPECT_TRUE(im.hidden_swatches.contains("g3"));
}

TEST(ImportGraphics, SwatchRef) {
    Importer im = imported(R"(
        <Color Self="o" Space="RGB" ColorValue="255 128 0"/>
        <Color Self="k" Name="" ColorValue="12.5 0 0 49.5"/>)");
    EXPECT_EQ(im.swatch_ref(""), "[None]");
    EXPECT_EQ(im.swatch_ref("n"), "[None]");
    EXPECT_EQ(im.swatch_ref("Swatch/None"), "[None]");
    EXPECT_EQ(im.swatch_ref("Color/Black"), "[Black]");
    EXPECT_EQ(im.swatch_ref("nowhere"), "[None]");
    // A failed lookup leaves no entry behind, so an unknown id is not recorded as if it had been
    // resolved.
    EXPECT_FALSE(im.swatch_names.contains("nowhere"));
    // The unnamed colour becomes a swatch on first use, named by its values. The repeat below must
    // find that one, as the list further down holds one entry for it.
    EXPECT_EQ(im.swatch_ref("o"), "R=255 G=128 B=0");
    EXPECT_EQ(im.swatch_ref("o"), "R=255 G=128 B=0");
    // Halves round up in the name: 12.5 becomes 13 and 49.5 becomes 50. Rounding to the even
    // neighbour would give 12 for the first.
    EXPECT_EQ(im.swatch_ref("k"), "C=13 M=0 Y=0 K=50");
    EXPECT_EQ(added(im), (std::vector<std::string>{"R=255 G=128 B=0", "C=13 M=0 Y=0 K=50"}));
    const Swatch* s = find(im, "R=255 G=128 B=0");
    EXPECT_FALSE(s->named);
    EXPECT_EQ(s->value.get<SwatchValue::Color>()->color_type, color::ColorType::Process);
}

TEST(ImportGraphics, GreyLooseColoursAreNamedByTheirInk) {
    Importer im = importer();
    // Puts the grey in directly, without an element. The number counts as ink, not brightness:
    // 0.255 is 25.5 percent and rounds to K=26.
    im.loose_colors["g"] = Color::gray(0.255f);
    EXPECT_EQ(im.swatch_ref("g"), "K=26");
}

// Colliding names are told apart by a number that starts at 2, and the locked swatches count as
// taken, so an imported "[Black]" becomes "[Black] 2". In the grouped row the root group places C
// first, g1 then adds B, its repeated C and its empty entry change nothing, and the ungrouped A
// comes last.
TEST(ImportGraphics, OrderAndNames) {
    const struct {
        std::string xml;
        std::vector<std::string> want;
    } cases[] = {
        // Without colour groups: colours, tints, gradients, each as read.
        {R"(<Gradient Self="g" Name="G"/><Tint Self="t" BaseColor="a" Name="T"/>
            <Color Self="a" Name="A" ColorValue="0 0 0 1"/><Color Self="b" Name="B" ColorValue="0 0 0 2"/>)",
         {"A", "B", "T", "G"}},
        // Group order first (first mention counts), the rest as collected.
        {R"(<Color Self="a" Name="A" ColorValue="0 0 0 1"/><Color Self="b" Name="B" ColorValue="0 0 0 2"/>
            <Color Self="c" Name="C" ColorValue="0 0 0 3"/>
            <ColorGroup Self="root" IsRootColorGroup="true"><ColorGroupSwatch SwatchItemRef="c"/></ColorGroup>
            <ColorGroup Self="g1"><ColorGroupSwatch SwatchItemRef="b"/><ColorGroupSwatch SwatchItemRef="c"/>
            <ColorGroupSwatch/></ColorGroup>)",
         {"C", "B", "A"}},
        {R"(<Color Self="x" Name="[Black]" ColorValue="0 0 0 100"/>)", {"[Black] 2"}},
        {R"(<Color Self="a" Name="Blue" ColorValue="100 0 0 0"/><Color Self="b" Name="Blue" ColorValue="90 0 0 0"/>
            <Color Self="c" Name="Blue" ColorValue="80 0 0 0"/>)",
         {"Blue", "Blue 2", "Blue 3"}},
    };
    // Passing a temporary importer is fine here because `added` returns copies of the names.
    for (const auto& c : cases) EXPECT_EQ(added(imported(c.xml)), c.want) << c.xml;
}

TEST(ImportGraphics, RenamedSwatchesKeepTheirIds) {
    Importer im = imported(R"(
        <Color Self="a" Name="Blue" ColorValue="100 0 0 0"/>
        <Color Self="b" Name="Blue" ColorValue="90 0 0 0"/>
        <ColorGroup Self="g" Name="Mine"><ColorGroupSwatch SwatchItemRef="b"/><ColorGroupSwatch SwatchItemRef="gone"/>
          <ColorGroupSwatch SwatchItemRef="Color/Black"/></ColorGroup>
        <ColorGroup Self="h"/>
        <ColorGroup Self="e" Name=""/>
        <ColorGroup Self="r" Name="Root" IsRootColorGroup="true"/>)");
    // The group's order puts b first, so b keeps the name and a is renamed.
    EXPECT_EQ(added(im), (std::vector<std::string>{"Blue", "Blue 2"}));
    EXPECT_EQ(im.swatch_ref("b"), "Blue");
    EXPECT_EQ(im.swatch_ref("a"), "Blue 2");
    // Groups list final swatch names, so b appears as "Blue". The id that leads nowhere is dropped
    // and the built-in black is kept. A group without a Name is called "Color Group", an empty
    // Name stays empty, and the root group is left out although it has a name.
    EXPECT_EQ(im.colorGroups, (std::vector<doc::ColorGroup>{
                                  {"Mine", {"Blue", "[Black]"}},
                                  {"Color Group", {}},
                                  {"", {}},
                              }));
}

// The group must be written after the names are settled; taken from the elements, it would list
// "Blue" twice and the second entry would point at the wrong swatch.
TEST(ImportGraphics, GroupsListTheRenamedSwatch) {
    Importer im = imported(R"(
        <Color Self="a" Name="Blue" ColorValue="100 0 0 0"/>
        <Color Self="b" Name="Blue" ColorValue="90 0 0 0"/>
        <ColorGroup Self="g" Name="G"><ColorGroupSwatch SwatchItemRef="a"/><ColorGroupSwatch SwatchItemRef="b"/>
        </ColorGroup>)");
    EXPECT_EQ(im.colorGroups, (std::vector<doc::ColorGroup>{{"G", {"Blue", "Blue 2"}}}));
}

TEST(ImportGraphics, TintsFollowTheirRenamedBase) {
    Importer im = importer();
    // This swatch has to be in the list before `graphics` runs, so the test cannot use `imported`.
    // It takes the name "Blue" and forces the colour b to become "Blue 2".
    im.swatches.push_back({"Blue", SwatchValue::Color{Color::cmyk(0, 0, 1, 0)}, false, true, false});
    const auto list = elements(R"(
        <Color Self="b" Name="Blue" ColorValue="100 0 0 0"/>
        <Tint Self="t" BaseColor="b" TintValue="40"/>)");
    im.graphics(list);
    const Swatch* t = find(im, "Blue 40%");
    ASSERT_TRUE(t);
    // The tint's own name still comes from the name as written, "Blue", but its base must be the
    // renamed swatch; otherwise it would tint the yellow one that was there first.
    EXPECT_EQ(t->value, SwatchValue(SwatchValue::Tint{"Blue 2", 0.4f}));
    EXPECT_EQ(im.swatch_ref("b"), "Blue 2");
}

// A base is looked up among the swatches read so far, so the order of the tints in the file
// matters.
TEST(ImportGraphics, TintBasesAreTheSwatchesMetBefore) {
    const struct {
        std::string xml;
        std::string tint;
        std::string base;
    } cases[] = {
        // A tint naming itself, or one read later, has no base yet.
        {R"(<Tint Self="t" BaseColor="t" TintValue="50"/>)", "[None] 50%", "[None]"},
        {R"(<Tint Self="t" BaseColor="u" TintValue="50"/><Tint Self="u" Name="U" BaseColor="Color/Black"/>)",
         "[None] 50%", "[None]"},
        // A second tint reusing the Self keeps the first as its base.
        {R"(<Color Self="b" Name="Blue" ColorValue="1 0 0 0"/><Tint Self="t" BaseColor="b" Name="T"/>
            <Tint Self="t" BaseColor="t" TintValue="50" Name="T2"/>)",
         "T2", "T"},
        // A tint of a renamed tint follows it.
        {R"(<Color Self="b" Name="[Black]" ColorValue="1 0 0 0"/><Tint Self="t" BaseColor="b" TintValue="50"/>
            <Tint Self="t2" BaseColor="t" TintValue="50" Name="Half"/>)",
         "Half", "[Black] 50%"},
    };
    for (const auto& c : cases) {
        const Importer im = imported(c.xml);
        const Swatch* t = find(im, c.tint);
        ASSERT_TRUE(t) << c.xml;
        EXPECT_EQ(t->value.get<SwatchValue::Tint>()->base, c.base) << c.xml;
    }
    // The renamed base itself.
    const Importer im = imported(R"(<Color Self="b" Name="[Black]" ColorValue="1 0 0 0"/>
        <Tint Self="t" BaseColor="b" TintValue="50"/>)");
    // The tint is labelled after the written name "[Black]", but its base is the renamed import
    // and not the locked black.
    EXPECT_EQ(find(im, "[Black] 50%")->value.get<SwatchValue::Tint>()->base, "[Black] 2");
}

// Trying the numbers from 2 upwards for each swatch would take about N * N / 2, or five billion,
// lookups. No time is measured, so a return to that shows only as a very slow run.
TEST(ImportGraphics, ManyEqualNamesInLinearTime) {
    constexpr std::size_t N = 100000;
    std::vector<El> list;
    list.reserve(N);
    for (std::size_t i = 0; i < N; ++i) {
        // Elements are built directly, which keeps XML parsing out of the run time.
        El c("Color");
        c.set("Self", "u" + std::to_string(i));
        c.set("Name", "Blue");
        c.set("ColorValue", "100 0 0 0");
        list.push_back(std::move(c));
    }
    Importer im = importer();
    im.graphics(list);
    ASSERT_EQ(im.swatches.size(), N + 4);
    EXPECT_EQ(im.swatches[4].name, "Blue");
    EXPECT_EQ(im.swatches[5].name, "Blue 2");
    // The first swatch has no number, so the k-th is "Blue k" and the last carries N itself. The
    // id u99999 belongs to that one, since ids count from 0.
    EXPECT_EQ(im.swatches.back().name, "Blue " + std::to_string(N));
    EXPECT_EQ(im.swatch_ref("u99999"), "Blue 100000");
}

// The second "Blue" would become "Blue 2", but a colour already has that name, so the count moves
// on to 3.
TEST(ImportGraphics, NumberedNamesAlreadyTakenAreSkipped) {
    Importer im = imported(R"(
        <Color Self="a" Name="Blue 2" ColorValue="1 0 0 0"/>
        <Color Self="b" Name="Blue" ColorValue="2 0 0 0"/>
        <Color Self="c" Name="Blue" ColorValue="3 0 0 0"/>)");
    EXPECT_EQ(added(im), (std::vector<std::string>{"Blue 2", "Blue", "Blue 3"}));
}

}  // namespace import_graphics_test
