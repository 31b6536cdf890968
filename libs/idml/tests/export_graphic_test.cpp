/*
 * Checks the element tree an export builds for swatches, inks, gradients, colour groups and stroke
 * styles. Small helpers make swatches of each kind, and part runs a new export over a document and
 * returns the tree. The tests then pick elements out by name or position and compare attributes or
 * exact written text. Many positions depend on the fixed elements that even an empty document
 * gets, which come ahead of the document's own colours and inks. Pointers taken from a tree are
 * good only while that tree lives, so each test keeps its root in a local variable or finishes
 * with it in one expression.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "export_helpers.h"
#include "idml/export.h"

namespace export_graphic_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::written;
using V = color::SwatchValue;

color::Swatch swatch(std::string name, V value) {
    color::Swatch s;
    s.name = std::move(name);
    s.value = std::move(value);
    return s;
}

V process(color::Color c) { return V::Color{c, color::ColorType::Process}; }

// Each pair is a stop's colour and its midpoint. Offsets are not passed in: the first stop lies at
// 0 and each later one a whole unit further, so two stops span the full range from 0 to 1.
V gradient(std::vector<std::pair<color::Color, float>> stops, color::GradientKind kind = color::GradientKind::Linear) {
    V::Gradient g;
    g.gradient.kind = kind;
    float offset = 0;
    for (const auto& [c, midpoint] : stops) {
        color::GradientStop s;
        s.color = c;
        s.offset = offset;
        s.midpoint = midpoint;
        offset += 1;
        g.gradient.stops.push_back(s);
    }
    return g;
}

// The written children of the part, by element name, in order.
std::vector<const El*> named(const El& root, std::string_view name) {
    // The pointers refer into root and own nothing, so root has to outlive the result.
    std::vector<const El*> out;
    for (const El* e : root.elements())
        if (e->name == name) out.push_back(e);
    return out;
}

// Copies the text out of the element, so the result stays valid after the tree is gone. A missing
// attribute reads as "(absent)", distinct from an empty one such as AlternateColorValue.
std::string attr(const El& e, std::string_view key) { return std::string(e.get(key).value_or("(absent)")); }

El part(std::shared_ptr<doc::Document> d) {
    // The export therefore counts from 0x10000 and the first identifier it hands out is 0x10001.
    // Setting this on every call gives the same numbers when one document is exported twice.
    d->nextId = 0xff00;  // the export's identifiers start 256 above
    Ex ex(d, false);
    return ex.graphic_part();
}

TEST(ExportGraphic, EmptyDocument) {
    const El root = part(std::make_shared<doc::Document>());
    EXPECT_EQ(lint(part_text(root)), "");
    std::vector<std::string> order;
    for (const El* e : root.elements()) order.push_back(e->name + " " + attr(*e, "Self"));
    std::vector<std::string> expected = {
        "Color Color/Black",         "Color Color/Paper",           "Color Color/Registration",
        "Ink Ink/$ID/Process Cyan",  "Ink Ink/$ID/Process Magenta", "Ink Ink/$ID/Process Yellow",
        "Ink Ink/$ID/Process Black", "Swatch Swatch/None",
    };
    // These 18 styles follow the eight elements above in exactly this order, so a document with no
    // content still yields 26 elements.
    for (const char* s :
         {"Triple_Stroke", "ThickThinThick", "ThinThickThin", "ThickThick", "ThickThin", "ThinThick", "ThinThin",
          "Japanese Dots", "White Diamond", "Left Slant Hash", "Right Slant Hash", "Straight Hash", "Wavy",
          "Canned Dotted", "Canned Dashed 3x2", "Canned Dashed 4x4", "Dashed", "Solid"})
        expected.push_back(std::string("StrokeStyle StrokeStyle/$ID/") + s);
    EXPECT_EQ(order, expected);
    // Positions follow the order just compared: 0 to 2 are colours, 3 to 6 inks, 7 the None
    // swatch, and stroke styles start at 8.
    const auto els = root.elements();
    EXPECT_EQ(
        written(*els[0]),
        "<Color Self=\"Color/Black\" Model=\"Process\" Space=\"CMYK\" ColorValue=\"0 0 0 100\" "
        "ColorOverride=\"Specialblack\" AlternateSpace=\"NoAlternateColor\" AlternateColorValue=\"\" Name=\"Black\" "
        "ColorEditable=\"false\" ColorRemovable=\"false\" Visible=\"true\" SwatchCreatorID=\"7937\"/>\n");
    EXPECT_EQ(written(*els[3]),
              "<Ink Self=\"Ink/$ID/Process Cyan\" Name=\"$ID/Process Cyan\" Angle=\"75\" ConvertToProcess=\"false\" "
              "Frequency=\"70\" NeutralDensity=\"0.61\" PrintInk=\"true\" TrapOrder=\"1\" InkType=\"Normal\"/>\n");
    EXPECT_EQ(written(*els[7]),
              "<Swatch Self=\"Swatch/None\" Name=\"None\" ColorEditable=\"false\" "
              "ColorRemovable=\"false\" Visible=\"true\" SwatchCreatorID=\"7937\"/>\n");
    EXPECT_EQ(written(*els[8]), "<StrokeStyle Self=\"StrokeStyle/$ID/Triple_Stroke\" Name=\"$ID/Triple_Stroke\"/>\n");
}

TEST(ExportGraphic, ColourValues) {
    // One document's swatches, the Self of the colour to look for, and the Space and ColorValue it
    // must have. The label is printed on failure to tell which row broke.
    struct Case {
        const char* label;
        std::vector<color::Swatch> swatches;
        std::string self, space, value;
    };
    // White RGB paper turns into CMYK with no ink, while other RGB paper keeps its space, scaled
    // by 255 without rounding: 0.5 gives 127.5. A [Paper] swatch that is not a paper value falls
    // back to no ink. Gray counts ink rather than light, so 0.25 becomes 25 of black. The long
    // CMYK digits are float error kept in double: 0.1f is about 0.10000000149, and times 100 that
    // is 10.000000149.
    const Case cases[] = {
        {"paper RGB white",
         {swatch("[Paper]", V::Paper{color::Color::rgb(1, 1, 1)})},
         "Color/Paper",
         "CMYK",
         "0 0 0 0"},
        {"paper RGB orange",
         {swatch("[Paper]", V::Paper{color::Color::rgb(1, 0.5f, 0)})},
         "Color/Paper",
         "RGB",
         "255 127.5 0"},
        {"paper of another kind",
         {swatch("[Paper]", process(color::Color::rgb(1, 0, 0)))},
         "Color/Paper",
         "CMYK",
         "0 0 0 0"},
        {"gray", {swatch("G", process(color::Color::gray(0.25f)))}, "Color/G", "CMYK", "0 0 0 25"},
        {"cmyk",
         {swatch("C", process(color::Color::cmyk(0.1f, 0.2f, 0.3f, 0.4f)))},
         "Color/C",
         "CMYK",
         "10.000000149 20.000000298 30.000001192 40.000000596"},
    };
    for (const Case& c : cases) {
        auto d = std::make_shared<doc::Document>();
        d->swatches = c.swatches;
        const El root = part(d);
        const El* found = nullptr;
        // Keeps the first match. The pointer stays valid because root lives until the end of this
        // pass of the loop.
        for (const El* e : named(root, "Color"))
            if (!found && attr(*e, "Self") == c.self) found = e;
        // Stops the whole test when the colour is missing, since the checks below dereference the
        // pointer.
        ASSERT_NE(found, nullptr) << c.label;
        EXPECT_EQ(attr(*found, "Space"), c.space) << c.label;
        EXPECT_EQ(attr(*found, "ColorValue"), c.value) << c.label;
    }
}

TEST(ExportGraphic, SpotInksAndTints) {
    auto d = std::make_shared<doc::Document>();
    // Proc is the only process colour here that adds an element; the two spot colours each add
    // both a colour and an ink. The colon in Gold:1 has to be escaped as %3a in Self and in
    // references, but stays as it is in Name.
    d->swatches = {
        swatch("[Black]", process(color::Color::gray(1))),
        swatch("Proc", process(color::Color::rgb(0, 1, 0))),
        swatch("Gold:1", V::Color{color::Color::cmyk(0, 0.2f, 1, 0), color::ColorType::Spot}),
        swatch("Silver", V::Color{color::Color::cmyk(0, 0, 0, 0.3f), color::ColorType::Spot}),
        swatch("Half", V::Tint{"Gold:1", 0.5f}),
    };
    d->inks.mut().toProcess = {"Silver"};
    // Two aliases for the same ink: the first one counts, so Yellow is written and Other is not.
    d->inks.mut().aliases = {{"Gold:1", "Yellow"}, {"Gold:1", "Other"}};
    const El root = part(d);
    EXPECT_EQ(lint(part_text(root)), "");
    const auto colors = named(root, "Color");
    ASSERT_EQ(colors.size(), 6u);  // the document's "[Black]" is the fixed black
    EXPECT_EQ(attr(*colors[3], "Model"), "Process");
    EXPECT_EQ(attr(*colors[4], "Model"), "Spot");
    EXPECT_EQ(attr(*colors[4], "Self"), "Color/Gold%3a1");
    const auto inks = named(root, "Ink");
    // Four process inks come first, then Gold:1 at 4 and Silver at 5. Trap orders run on from the
    // process inks, giving 5 and 6.
    ASSERT_EQ(inks.size(), 6u);
    EXPECT_EQ(
        written(*inks[4]),
        "<Ink AliasInkName=\"Yellow\" Self=\"Ink/Gold%3a1\" Name=\"Gold:1\" Angle=\"45\" ConvertToProcess=\"false\" "
        "Frequency=\"70\" NeutralDensity=\"0.5\" PrintInk=\"true\" TrapOrder=\"5\" InkType=\"Normal\"/>\n");
    EXPECT_EQ(attr(*inks[5], "TrapOrder"), "6");
    // Silver is listed in toProcess and Gold:1 is not, so the flag is decided ink by ink.
    EXPECT_EQ(attr(*inks[5], "ConvertToProcess"), "true");
    EXPECT_EQ(attr(*inks[5], "AliasInkName"), "(absent)");
    const auto tints = named(root, "Tint");
    ASSERT_EQ(tints.size(), 1u);
    EXPECT_EQ(
        written(*tints[0]),
        "<Tint Self=\"Tint/Half\" TintValue=\"50\" BaseColor=\"Color/Gold%3a1\" Name=\"Half\" ColorOverride=\"Normal\" "
        "AlternateSpace=\"NoAlternateColor\" AlternateColorValue=\"\" ColorEditable=\"true\" ColorRemovable=\"true\" "
        "Visible=\"true\" SwatchCreatorID=\"7937\"/>\n");
    // Overrides the list of names: Gold:1, written as false above, now converts too. The second
    // tree is a temporary that lasts until the end of the statement, long enough for attr to copy
    // the text.
    d->inks.mut().allToProcess = true;
    EXPECT_EQ(attr(*named(part(d), "Ink")[4], "ConvertToProcess"), "true");
}

TEST(ExportGraphic, GradientStops) {
    const color::Color red = color::Color::rgb(1, 0, 0), blue = color::Color::rgb(0, 0, 1);
    const color::Color black = color::Color::gray(1), odd = color::Color::rgb(0.2f, 0.4f, 0.6f);
    auto d = std::make_shared<doc::Document>();
    // Red and Blue match swatches, so the first gradient can refer to them by name. The odd colour
    // matches none and is used in two gradients, which shows whether a colour made for one stop is
    // used again for the next.
    d->swatches = {
        swatch("[Black]", process(black)),
        swatch("Red", process(red)),
        swatch("Blue", process(blue)),
        swatch("Two Tone", gradient({{red, 0.25f}, {blue, 0.5f}})),
        swatch("Odd", gradient({{odd, 0.5f}, {black, 0.5f}}, color::GradientKind::Radial)),
        swatch("Odd again", gradient({{odd, 0.5f}}, color::GradientKind::Freeform)),
    };
    const El root = part(d);
    EXPECT_EQ(lint(part_text(root)), "");
    const auto gradients = named(root, "Gradient");
    ASSERT_EQ(gradients.size(), 3u);
    // A midpoint is stored on the stop that begins a span but written on the stop that ends it.
    // Red's 0.25 appears as 25 on the blue stop, the first stop has no Midpoint, and the last
    // stop's 0.5 is not written.
    EXPECT_EQ(written(*gradients[0]),
              "<Gradient Self=\"Gradient/Two Tone\" Type=\"Linear\" Name=\"Two Tone\" ColorEditable=\"true\" "
              "ColorRemovable=\"true\" Visible=\"true\" SwatchCreatorID=\"7937\">\n"
              "\t<GradientStop Self=\"Gradient_Two_ToneGradientStop0\" StopColor=\"Color/Red\" Location=\"0\"/>\n"
              "\t<GradientStop Self=\"Gradient_Two_ToneGradientStop1\" StopColor=\"Color/Blue\" Location=\"100\" "
              "Midpoint=\"25\"/>\n"
              "</Gradient>\n");
    EXPECT_EQ(attr(*gradients[1], "Type"), "Radial");
    // This one is Freeform in the document and is written as Linear.
    EXPECT_EQ(attr(*gradients[2], "Type"), "Linear");
    // the unmatched colour and the black (the fixed black is not looked up) each get one new colour
    const auto stop_color = [&](std::size_t g, std::size_t i) {
        return attr(*gradients[g]->elements()[i], "StopColor");
    };
    EXPECT_EQ(stop_color(1, 0), "Color/u10001");
    EXPECT_EQ(stop_color(1, 1), "Color/u10002");
    // The same identifier as in the gradient before, so equal colours share one element.
    EXPECT_EQ(stop_color(2, 0), "Color/u10001");
    const auto colors = named(root, "Color");
    // Three fixed colours, Red and Blue, then the two made for stops. The made ones come last,
    // have no name beyond the $ID/ prefix and are not visible.
    ASSERT_EQ(colors.size(), 7u);
    EXPECT_EQ(
        written(*colors[5]),
        "<Color Self=\"Color/u10001\" Model=\"Process\" Space=\"RGB\" ColorValue=\"51.00000076 102.00000152 "
        "153.00000608\" ColorOverride=\"Normal\" AlternateSpace=\"NoAlternateColor\" AlternateColorValue=\"\" "
        "Name=\"$ID/\" ColorEditable=\"true\" ColorRemovable=\"true\" Visible=\"false\" SwatchCreatorID=\"7937\"/>\n");
}

TEST(ExportGraphic, GroupsAndStrokeStyles) {
    auto d = std::make_shared<doc::Document>();
    d->swatches = {swatch("Red", process(color::Color::rgb(1, 0, 0)))};
    // Missing names no swatch and is left out, yet the written entries keep their places in this
    // list, so the numbers are 0 and 2. [Black] resolves to the fixed black although the document
    // has no such swatch.
    d->colorGroups = {{"Warm:1", {"Red", "Missing", "[Black]"}}};
    // Stripes hold a start and a width but are written as start and end in percent: 0.75 with
    // width 0.25 becomes 75 100. Dashes keep their lengths unscaled.
    d->strokeStyles = {
        {"Dash", doc::StrokeType::Dashed{{6, 2.5}}},
        {"Dots", doc::StrokeType::Dotted{}},
        {"Bands", doc::StrokeType::Stripes{{{0, 0.5}, {0.75, 0.25}}}},
        {"Wave", doc::StrokeType::Wavy{}},
        {"Hash", doc::StrokeType::Hashed{}},
    };
    const El root = part(d);
    EXPECT_EQ(lint(part_text(root)), "");
    const auto groups = named(root, "ColorGroup");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(written(*groups[0]),
              "<ColorGroup Self=\"ColorGroup/Warm%3a1\" Name=\"Warm:1\" IsRootColorGroup=\"false\">\n"
              "\t<ColorGroupSwatch Self=\"u0ColorGroupSwatch0\" SwatchItemRef=\"Color/Red\"/>\n"
              "\t<ColorGroupSwatch Self=\"u0ColorGroupSwatch2\" SwatchItemRef=\"Color/Black\"/>\n"
              "</ColorGroup>\n");
    const auto els = root.elements();
    std::vector<std::string> custom;
    // Takes elements whose name has something before StrokeStyle, which leaves out the plain fixed
    // ones. Wave and Hash must add nothing to this list.
    for (const El* e : els)
        if (e->name != "StrokeStyle" && e->name.ends_with("StrokeStyle")) custom.push_back(written(*e));
    EXPECT_EQ(custom, (std::vector<std::string>{
                          "<DashedStrokeStyle DashArray=\"6 2.5\" Self=\"CustomStrokeStyle/Dash\" Name=\"Dash\"/>\n",
                          "<DottedStrokeStyle DotArray=\"0 200\" Self=\"CustomStrokeStyle/Dots\" Name=\"Dots\"/>\n",
                          "<StripedStrokeStyle StripeArray=\"0 50 75 100\" Self=\"CustomStrokeStyle/Bands\" "
                          "Name=\"Bands\"/>\n",
                      }));
    EXPECT_EQ(els.back()->name, "StrokeStyle");
}

// A document swatch under one of the fixed names, of whatever kind, is written once: the fixed
// element stands for it and no second element takes its `Self`.
TEST(ExportGraphic, FixedNamesWrittenOnce) {
    for (const char* name : {"[Paper]", "[Black]", "[Registration]", "[None]"}) {
        // The tint is wrapped in V because all values in a braced loop list must have one type.
        // With four names and three kinds of value, twelve documents are exported.
        for (const V& value : {process(color::Color::rgb(1, 0, 0)), V{V::Tint{"Red", 0.5f}},
                               gradient({{color::Color::rgb(1, 0, 0), 0.5f}})}) {
            auto d = std::make_shared<doc::Document>();
            d->swatches = {swatch("Red", process(color::Color::rgb(1, 0, 0))), swatch(name, value)};
            const El root = part(d);
            std::map<std::string, int> seen;
            // Counts only the top level of the tree, and elements without a Self are passed over.
            for (const El* e : root.elements())
                if (auto self = e->get("Self")) ++seen[std::string(*self)];
            for (const auto& [self, n] : seen) EXPECT_EQ(n, 1) << name << " " << self;
            EXPECT_EQ(lint(part_text(root)), "") << name;
        }
    }
}

}  // namespace export_graphic_test
