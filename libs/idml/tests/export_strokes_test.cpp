/*
 * Turns document strokes and text frame options into XML elements and compares the result with
 * expected text. The table-driven tests start from a default value, let the case's function change
 * it, run the exporter and compare the whole written element, then expect an empty result from
 * lint. Shorter loops go through the remaining enum words one attribute at a time. The stroke
 * tests share a document to which a Red swatch was added, so that name resolves to a color. The
 * text frame tests need no document, because text_frame_pref works from the options alone.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "doc/appearance.h"
#include "doc/document.h"
#include "doc/item/frame.h"
#include "export_helpers.h"
#include "idml/export.h"

namespace export_strokes_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::written;

// The Red swatch gives the strokes below one name that resolves to Color/Red. A name without a
// swatch, such as "Missing", ends as Swatch/None instead.
Ex state() {
    auto d = std::make_shared<doc::Document>();
    color::Swatch red;
    red.name = "Red";
    red.value = color::SwatchValue::Color{color::Color::rgb(1, 0, 0), color::ColorType::Process};
    d->swatches.push_back(red);
    return Ex(d, false);
}

// The attributes after the first four, for a default stroke.
constexpr const char* REST =
    " StrokeAlignment=\"CenterAlignment\" EndCap=\"ButtEndCap\" EndJoin=\"MiterEndJoin\" MiterLimit=\"4\""
    " LeftLineEnd=\"None\" RightLineEnd=\"None\" GapColor=\"Swatch/None\" GapTint=\"100\""
    " OverprintStroke=\"false\" OverprintGap=\"false\"/>\n";

// The golden strings pin the order of the attributes as well as their values. Cases that change
// just color, weight, tint or type share REST for the tail; the last case spells out the whole
// element because its tail differs too.
TEST(ExportStrokes, Attributes) {
    struct Case {
        const char* what;
        std::function<void(doc::Stroke&)> change;
        std::string golden;
    };
    using ST = doc::StrokeType;
    const Case cases[] = {
        {"default", [](doc::Stroke&) {},
         std::string("<E StrokeColor=\"Color/Black\" StrokeWeight=\"1\" StrokeTint=\"100\" "
                     "StrokeType=\"StrokeStyle/$ID/Solid\"") +
             REST},
        {"no swatch, weight 3",
         [](doc::Stroke& s) {
             // The swatch "[None]" forces the weight to 0, so the 3 set on the next line must not
             // appear. Tint and type are still written.
             s.swatch = "[None]";
             s.weight = 3;
         },
         std::string("<E StrokeColor=\"Swatch/None\" StrokeWeight=\"0\" StrokeTint=\"100\" "
                     "StrokeType=\"StrokeStyle/$ID/Solid\"") +
             REST},
        {"negative weight",
         [](doc::Stroke& s) {
             s.swatch = "Red";
             // A weight below zero is written as 0, while the color stays Color/Red.
             s.weight = -1;
         },
         std::string("<E StrokeColor=\"Color/Red\" StrokeWeight=\"0\" StrokeTint=\"100\" "
                     "StrokeType=\"StrokeStyle/$ID/Solid\"") +
             REST},
        {"stripes",
         [](doc::Stroke& s) {
             // Stripes are written as the plain Solid type; the stripe positions leave no trace in
             // the element.
             s.type = ST::Stripes{{{0, 0.5}}};
             s.weight = 2.5;
             // The float 0.3f is slightly more than 0.3. Widened to double and multiplied by 100
             // it gives 30.0000011920..., written with nine decimals as 30.000001192. A golden
             // value of 30 would fail.
             s.tint = 0.3f;
         },
         std::string("<E StrokeColor=\"Color/Black\" StrokeWeight=\"2.5\" StrokeTint=\"30.000001192\" "
                     "StrokeType=\"StrokeStyle/$ID/Solid\"") +
             REST},
        {"named style",
         [](doc::Stroke& s) {
             // The style name goes into the reference without a matching style in the document:
             // Rail becomes CustomStrokeStyle/Rail.
             s.type = ST::Style{"Rail"};
             // An unknown swatch also gives Swatch/None, but unlike "[None]" it leaves the weight
             // alone, so StrokeWeight stays 1.
             s.swatch = "Missing";
         },
         std::string("<E StrokeColor=\"Swatch/None\" StrokeWeight=\"1\" StrokeTint=\"100\" "
                     "StrokeType=\"CustomStrokeStyle/Rail\"") +
             REST},
        {"everything else",
         [](doc::Stroke& s) {
             // The type contributes just the word Dashed; the lengths 3 and 2 are not among the
             // attributes.
             s.type = ST::Dashed{{3, 2}};
             s.align = doc::StrokeAlign::Outside;
             s.cap = doc::Cap::Projecting;
             s.join = doc::Join::Bevel;
             s.miterLimit = 2.25;
             // The start of the line maps to LeftLineEnd and the end to RightLineEnd. Two
             // different heads are used so that a swap would show.
             s.start = doc::Arrowhead::CircleSolid;
             s.end = doc::Arrowhead::Bar;
             s.gapSwatch = "Red";
             // 0.5f is exact in binary, so the tint comes out as a clean 50, unlike 0.3f above.
             s.gapTint = 0.5f;
             s.overprint = true;
             s.gapOverprint = true;
         },
         "<E StrokeColor=\"Color/Black\" StrokeWeight=\"1\" StrokeTint=\"100\" StrokeType=\"StrokeStyle/$ID/Dashed\""
         " StrokeAlignment=\"OutsideAlignment\" EndCap=\"ProjectingEndCap\" EndJoin=\"BevelEndJoin\""
         " MiterLimit=\"2.25\" LeftLineEnd=\"CircleSolidArrowHead\" RightLineEnd=\"BarArrowHead\""
         " GapColor=\"Color/Red\" GapTint=\"50\" OverprintStroke=\"true\" OverprintGap=\"true\"/>\n"},
    };
    const Ex ex = state();
    for (const Case& c : cases) {
        doc::Stroke s;
        c.change(s);
        // Each case needs a new element, because stroke_attrs keeps attributes that are already
        // there and replaces them in place.
        El e("E");
        ex.stroke_attrs(e, s);
        EXPECT_EQ(written(e), c.golden) << c.what;
        // The four leading attributes plus the ten in REST make 14. The count holds for every
        // case, since defaults are written too.
        EXPECT_EQ(e.attrs.size(), 14u) << c.what;
        EXPECT_EQ(lint(part_text(e)), "") << c.what;
    }
}

// Covers the stroke kinds and arrowheads that the golden strings of the Attributes test leave out.
// Most words equal the enum name, but Dotted becomes "Canned Dotted" and Hashed becomes "Straight
// Hash".
TEST(ExportStrokes, KindsAndArrowheads) {
    using K = doc::StrokeType::Kind;
    const std::pair<K, const char*> kinds[] = {
        {K::Dotted, "StrokeStyle/$ID/Canned Dotted"},          {K::ThickThin, "StrokeStyle/$ID/ThickThin"},
        {K::ThinThick, "StrokeStyle/$ID/ThinThick"},           {K::ThinThin, "StrokeStyle/$ID/ThinThin"},
        {K::ThickThick, "StrokeStyle/$ID/ThickThick"},         {K::ThinThickThin, "StrokeStyle/$ID/ThinThickThin"},
        {K::ThickThinThick, "StrokeStyle/$ID/ThickThinThick"}, {K::Wavy, "StrokeStyle/$ID/Wavy"},
        {K::Hashed, "StrokeStyle/$ID/Straight Hash"},
    };
    const Ex ex = state();
    for (const auto& [kind, word] : kinds) {
        doc::Stroke s;
        s.type = doc::StrokeType::of_kind(kind);
        El e("E");
        ex.stroke_attrs(e, s);
        EXPECT_EQ(e.get("StrokeType"), word);
    }
    using A = doc::Arrowhead;
    const std::pair<A, const char*> heads[] = {
        {A::SimpleWide, "SimpleWideArrowHead"},   {A::Simple, "SimpleArrowHead"},
        {A::Triangle, "TriangleArrowHead"},       {A::TriangleWide, "TriangleWideArrowHead"},
        {A::Barbed, "BarbedArrowHead"},           {A::Curved, "CurvedArrowHead"},
        {A::Circle, "CircleArrowHead"},           {A::Square, "SquareArrowHead"},
        {A::SquareSolid, "SquareSolidArrowHead"},
    };
    for (const auto& [head, word] : heads) {
        doc::Stroke s;
        // Setting the end alone is enough here; the Attributes test already tells the two ends
        // apart.
        s.end = head;
        El e("E");
        ex.stroke_attrs(e, s);
        EXPECT_EQ(e.get("RightLineEnd"), word);
    }
}

// An attribute that exists keeps its position and gets the new value; the others are appended
// after the last one. This matters for elements that already carry attributes when the stroke is
// added.
TEST(ExportStrokes, ReplacesInPlace) {
    const Ex ex = state();
    El e("Rectangle");
    e.set("Self", "u1");
    e.set("StrokeColor", "Color/Old");
    // ItemLayer stands behind StrokeColor, so a writer that removed the old color and appended the
    // new one would change the order and fail.
    e.set("ItemLayer", "u2");
    doc::Stroke s;
    s.swatch = "Red";
    ex.stroke_attrs(e, s);
    // Three attributes were there and 14 are written, one of them over the old StrokeColor: 3 + 14
    // - 1 = 16. The check is an ASSERT because the lines below index into the list.
    ASSERT_EQ(e.attrs.size(), 16u);
    EXPECT_EQ(e.attrs[0].first, "Self");
    EXPECT_EQ(e.attrs[1], (std::pair<std::string, std::string>{"StrokeColor", "Color/Red"}));
    EXPECT_EQ(e.attrs[2].first, "ItemLayer");
    EXPECT_EQ(e.attrs[3].first, "StrokeWeight");
}

TEST(ExportStrokes, TextFramePreference) {
    struct Case {
        const char* what;
        std::function<void(doc::TextFrameOptions&)> change;
        std::string golden;
    };
    // Starts with the ">" that closes the start tag, because it is appended straight after the
    // attributes of a golden string.
    const std::string insets =
        ">\n"
        "\t<Properties>\n"
        "\t\t<InsetSpacing type=\"list\">\n"
        "\t\t\t<ListItem type=\"unit\">0</ListItem>\n"
        "\t\t\t<ListItem type=\"unit\">0</ListItem>\n"
        "\t\t\t<ListItem type=\"unit\">0</ListItem>\n"
        "\t\t\t<ListItem type=\"unit\">0</ListItem>\n"
        "\t\t</InsetSpacing>\n"
        "\t</Properties>\n"
        "</TextFramePreference>\n";
    const Case cases[] = {
        {"no columns",
         [](doc::TextFrameOptions& o) {
             // Zero columns are written as one, so TextColumnCount is never 0 here.
             o.columns = 0;
             // The reference points run from 0 to 8. The value 12 lies past the end and is written
             // as the last one, BottomRightPoint.
             o.autoSizeRef = 12;
         },
         "<TextFramePreference TextColumnCount=\"1\" TextColumnGutter=\"12\" UseFixedColumnWidth=\"false\""
         " UseFlexibleColumnWidth=\"false\" VerticalBalanceColumns=\"false\" FirstBaselineOffset=\"AscentOffset\""
         " MinimumFirstBaselineOffset=\"0\" VerticalJustification=\"TopAlign\" VerticalThreshold=\"0\""
         " IgnoreWrap=\"false\" AutoSizingType=\"Off\" AutoSizingReferencePoint=\"BottomRightPoint\"" +
             insets},
        {"everything set",
         [](doc::TextFrameOptions& o) {
             o.columns = 3;
             // A fixed width sets UseFixedColumnWidth and also adds TextColumnFixedWidth as the
             // last attribute. The case before has no such attribute.
             o.columnsKind = doc::ColumnsKind::FixedWidth;
             o.gutter = 9.5;
             o.columnWidth = 100;
             o.balanceColumns = true;
             // The four insets become list items in the order given here; distinct values reveal a
             // swapped pair.
             o.inset = {1, 2, 3, 4.25};
             o.verticalJustification = doc::VerticalJustification::Justify;
             o.vjParagraphSpacingLimit = 6;
             o.firstBaseline = doc::FirstBaseline::Fixed;
             o.firstBaselineMin = 14;
             o.ignoreWrap = true;
             o.autoSize = doc::AutoSize::HeightAndWidthProportionally;
             o.autoSizeRef = 4;
             // The column rule and the baseline grid below are set on purpose without a
             // counterpart in the golden string: this element does not carry them.
             o.columnRule = true;
             o.baselineGrid = std::array<double, 2>{0, 12};
         },
         "<TextFramePreference TextColumnCount=\"3\" TextColumnGutter=\"9.5\" UseFixedColumnWidth=\"true\""
         " UseFlexibleColumnWidth=\"false\" VerticalBalanceColumns=\"true\" FirstBaselineOffset=\"FixedHeight\""
         " MinimumFirstBaselineOffset=\"14\" VerticalJustification=\"JustifyAlign\" VerticalThreshold=\"6\""
         " IgnoreWrap=\"true\" AutoSizingType=\"HeightAndWidthProportionally\" AutoSizingReferencePoint=\"CenterPoint\""
         " TextColumnFixedWidth=\"100\">\n"
         "\t<Properties>\n"
         "\t\t<InsetSpacing type=\"list\">\n"
         "\t\t\t<ListItem type=\"unit\">1</ListItem>\n"
         "\t\t\t<ListItem type=\"unit\">2</ListItem>\n"
         "\t\t\t<ListItem type=\"unit\">3</ListItem>\n"
         "\t\t\t<ListItem type=\"unit\">4.25</ListItem>\n"
         "\t\t</InsetSpacing>\n"
         "\t</Properties>\n"
         "</TextFramePreference>\n"},
    };
    for (const Case& c : cases) {
        doc::TextFrameOptions o;
        c.change(o);
        const El e = text_frame_pref(o);
        EXPECT_EQ(written(e), c.golden) << c.what;
        EXPECT_EQ(lint(part_text(e)), "") << c.what;
    }
    // The other words, one each.
    using AS = doc::AutoSize;
    // Off and HeightAndWidthProportionally are missing here because the two golden strings above
    // contain them.
    const std::pair<AS, const char*> sizes[] = {
        {AS::HeightOnly, "HeightOnly"}, {AS::WidthOnly, "WidthOnly"}, {AS::HeightAndWidth, "HeightAndWidth"}};
    for (const auto& [size, word] : sizes) {
        doc::TextFrameOptions o;
        o.autoSize = size;
        EXPECT_EQ(text_frame_pref(o).get("AutoSizingType"), word);
    }
    // The position in this array is the autoSizeRef value, counted row by row from the top left: 2
    // is TopRightPoint, 4 is CenterPoint, 6 is BottomLeftPoint.
    const char* points[] = {"TopLeftPoint",    "TopCenterPoint",    "TopRightPoint",
                            "LeftCenterPoint", "CenterPoint",       "RightCenterPoint",
                            "BottomLeftPoint", "BottomCenterPoint", "BottomRightPoint"};
    for (std::uint8_t i = 0; i < 9; ++i) {
        doc::TextFrameOptions o;
        o.autoSizeRef = i;
        EXPECT_EQ(text_frame_pref(o).get("AutoSizingReferencePoint"), points[i]);
    }
    const std::pair<doc::FirstBaseline, const char*> baselines[] = {{doc::FirstBaseline::CapHeight, "CapHeight"},
                                                                    {doc::FirstBaseline::Leading, "LeadingOffset"},
                                                                    {doc::FirstBaseline::XHeight, "XHeight"}};
    for (const auto& [b, word] : baselines) {
        doc::TextFrameOptions o;
        o.firstBaseline = b;
        // Flexible columns and centered justification ride along in each pass, since no case above
        // uses them. They do not affect the baseline word.
        o.columnsKind = doc::ColumnsKind::FlexibleWidth;
        o.verticalJustification = doc::VerticalJustification::Center;
        const El e = text_frame_pref(o);
        EXPECT_EQ(e.get("FirstBaselineOffset"), word);
        EXPECT_EQ(e.get("UseFlexibleColumnWidth"), "true");
        EXPECT_EQ(e.get("VerticalJustification"), "CenterAlign");
    }
}

}  // namespace export_strokes_test
