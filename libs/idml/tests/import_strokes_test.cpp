/*
 * Checks how attribute and element text becomes stroke values, text frame options and anchor
 * words. Most tests run a table of cases: each row pairs input with an expected value built from
 * the defaults plus a few edits, and whole objects are compared, so a row also fails if an
 * unrelated field moves. Rows that expect plain defaults pin down which input is ignored. One
 * further test covers the path where a page item takes missing stroke attributes from the object
 * style it names.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "idml/import.h"
#include "idml/names.h"
#include "idml/tests/import_helpers.h"

namespace import_strokes_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;
using import_helpers::importer;

// Builds a new importer for every call, so no object style registered by one case can affect the
// next.
doc::Stroke stroke(const Attrs& attrs) {
    Importer im = importer();
    return im.stroke_from(attrs, nullptr);
}

// Unusable text leaves a field at its default instead of failing the import. For a stroke weight
// that covers " 2" with its leading space and "inf", while "-3" parses and is kept as a negative
// weight.
TEST(ImportStrokes, Fields) {
    using T = doc::StrokeType;
    // Starts from Stroke::none(), the same value expected for an empty attribute list, so each
    // lambda states only the difference its row should cause.
    const auto with = [](auto change) {
        doc::Stroke s = doc::Stroke::none();
        change(s);
        return s;
    };
    // Tints are percentages stored as fractions: 40 becomes 0.4, 1e300 is capped at 1.0, and -1
    // leaves the default. Keywords are case-sensitive, so "insidealignment" changes nothing. Known
    // $ID stroke styles map to their own types, whereas "StripedStrokeStyle/Rails" is kept as a
    // named style with its prefix removed.
    const struct {
        Attrs attrs;
        doc::Stroke want;
    } cases[] = {
        {{}, doc::Stroke::none()},
        {{{"StrokeColor", "Color/Black"}}, with([](doc::Stroke& s) { s.swatch = "[Black]"; })},
        {{{"StrokeWeight", "2.5"}}, with([](doc::Stroke& s) { s.weight = 2.5; })},
        {{{"StrokeWeight", " 2"}}, doc::Stroke::none()},
        {{{"StrokeWeight", "-3"}}, with([](doc::Stroke& s) { s.weight = -3; })},
        {{{"StrokeWeight", "inf"}}, doc::Stroke::none()},
        {{{"StrokeTint", "-1"}}, doc::Stroke::none()},
        {{{"StrokeTint", "40"}}, with([](doc::Stroke& s) { s.tint = 0.4f; })},
        {{{"GapTint", "25"}}, with([](doc::Stroke& s) { s.gapTint = 0.25f; })},
        {{{"GapTint", "1e300"}}, with([](doc::Stroke& s) { s.gapTint = 1.0f; })},
        {{{"StrokeType", "StrokeStyle/$ID/Canned Dashed 3x2"}}, with([](doc::Stroke& s) { s.type = T::Dashed{}; })},
        {{{"StrokeType", "StrokeStyle/$ID/Thin - Thick - Thin"}},
         with([](doc::Stroke& s) { s.type = T::ThinThickThin{}; })},
        {{{"StrokeType", "StripedStrokeStyle/Rails"}}, with([](doc::Stroke& s) { s.type = T::Style{"Rails"}; })},
        {{{"StrokeType", "StrokeStyle/$ID/Solid"}}, doc::Stroke::none()},
        {{{"StrokeAlignment", "InsideAlignment"}}, with([](doc::Stroke& s) { s.align = doc::StrokeAlign::Inside; })},
        {{{"StrokeAlignment", "OutsideAlignment"}}, with([](doc::Stroke& s) { s.align = doc::StrokeAlign::Outside; })},
        {{{"StrokeAlignment", "insidealignment"}}, doc::Stroke::none()},
        {{{"EndCap", "RoundEndCap"}}, with([](doc::Stroke& s) { s.cap = doc::Cap::Round; })},
        {{{"EndCap", "ProjectingEndCap"}}, with([](doc::Stroke& s) { s.cap = doc::Cap::Projecting; })},
        {{{"EndJoin", "RoundEndJoin"}}, with([](doc::Stroke& s) { s.join = doc::Join::Round; })},
        {{{"EndJoin", "BevelEndJoin"}}, with([](doc::Stroke& s) { s.join = doc::Join::Bevel; })},
        {{{"MiterLimit", "10"}}, with([](doc::Stroke& s) { s.miterLimit = 10; })},
        {{{"MiterLimit", "ten"}}, doc::Stroke::none()},
        {{{"LeftLineEnd", "CircleSolidArrowHead"}},
         with([](doc::Stroke& s) { s.start = doc::Arrowhead::CircleSolid; })},
        {{{"RightLineEnd", "BarbedArrowHead"}}, with([](doc::Stroke& s) { s.end = doc::Arrowhead::Barbed; })},
        {{{"GapColor", "Color/Paper"}}, with([](doc::Stroke& s) { s.gapSwatch = "[Paper]"; })},
        {{{"OverprintStroke", "true"}, {"OverprintGap", "true"}}, with([](doc::Stroke& s) {
             // Two attributes in one row show that each flag is read by itself. The row after this
             // one uses "True", which does not count as true.
             s.overprint = true;
             s.gapOverprint = true;
         })},
        {{{"OverprintStroke", "True"}}, doc::Stroke::none()},
    };
    for (const auto& c : cases) {
        // Spells the attributes out as "key=value " pairs so that a failure message identifies its
        // row; the row without attributes gives an empty message.
        std::string text;
        for (const auto& [k, v] : c.attrs) text += k + "=" + v + " ";
        EXPECT_EQ(stroke(c.attrs), c.want) << text;
    }
}

TEST(ImportStrokes, PageItemsFallBackToTheirObjectStyle) {
    Importer im = importer();
    // The style is put straight into the map, without reading a style group. The key has to equal
    // the item's AppliedObjectStyle text exactly for the lookup to find it.
    im.object_style_elements["ObjectStyle/S"] =
        element(R"(<ObjectStyle StrokeWeight="4" StrokeColor="Color/Black" EndCap="RoundEndCap"/>)");
    const El item = element(R"(<Rectangle AppliedObjectStyle="ObjectStyle/S" StrokeWeight="2"/>)");
    // Passing the element as well as its attributes switches the fallback on. It works per
    // attribute: the item's own weight 2 beats the style's 4, while colour and cap, absent on the
    // item, come from the style.
    const doc::Stroke s = im.stroke_from(item.attrs, &item);
    EXPECT_EQ(s.weight, 2.0);
    EXPECT_EQ(s.swatch, "[Black]");
    EXPECT_EQ(s.cap, doc::Cap::Round);
    // Without the element only the given attributes count.
    EXPECT_EQ(im.stroke_from(item.attrs, nullptr).swatch, "[None]");
}

// Covers numeric limits, settings that depend on each other, and the two places an inset can be
// written: as an attribute or as a child of Properties.
TEST(ImportStrokes, TextFrameOptions) {
    const auto with = [](auto change) {
        doc::TextFrameOptions o;
        change(o);
        return o;
    };
    using O = doc::TextFrameOptions;
    // Each row's XML is both the input and the failure message.
    const struct {
        std::string xml;
        O want;
    } cases[] = {
        {"<TextFramePreference/>", O{}},
        {R"(<TextFramePreference TextColumnCount="0"/>)", O{}},
        {R"(<TextFramePreference TextColumnCount="3.7" TextColumnGutter="9"/>)", with([](O& o) {
             // Column counts are cut down to whole numbers, so 3.7 gives 3. A count of 0 or "nan"
             // keeps the default, and 1e20 saturates at 4294967295, the largest 32-bit unsigned
             // value. A count given as a Properties child may have spaces around it.
             o.columns = 3;
             o.gutter = 9;
         })},
        {R"(<TextFramePreference TextColumnCount="nan"/>)", O{}},
        {R"(<TextFramePreference TextColumnCount="1e20"/>)", with([](O& o) { o.columns = 4294967295u; })},
        {R"(<TextFramePreference><Properties><TextColumnCount> 2 </TextColumnCount></Properties></TextFramePreference>)",
         with([](O& o) { o.columns = 2; })},
        {R"(<TextFramePreference UseFixedColumnWidth="true" UseFlexibleColumnWidth="true" TextColumnFixedWidth="100"/>)",
         with([](O& o) {
             // When both width flags are true, the fixed one wins.
             o.columnsKind = doc::ColumnsKind::FixedWidth;
             o.columnWidth = 100;
         })},
        {R"(<TextFramePreference UseFlexibleColumnWidth="true" TextColumnFixedWidth="80"/>)", with([](O& o) {
             // The width is taken only along with a width flag: the next row gives 80 with no flag
             // and expects plain defaults.
             o.columnsKind = doc::ColumnsKind::FlexibleWidth;
             o.columnWidth = 80;
         })},
        {R"(<TextFramePreference TextColumnFixedWidth="80"/>)", O{}},
        {R"(<TextFramePreference TextColumnGutter="inf"/>)", O{}},
        {R"(<TextFramePreference VerticalBalanceColumns="true" IgnoreWrap="true"/>)", with([](O& o) {
             o.balanceColumns = true;
             o.ignoreWrap = true;
         })},
        {R"(<TextFramePreference><Properties><InsetSpacing type="list"><ListItem type="unit">1</ListItem><ListItem type="unit">2</ListItem><ListItem type="unit"> 3 </ListItem><ListItem type="unit">4</ListItem></InsetSpacing></Properties></TextFramePreference>)",
         with([](O& o) {
             // Four list items fill the inset in document order, with spaces around a number
             // ignored. The list is all or nothing: in the rows below, a non-number, a missing
             // fourth item, a fourth element with another tag, or "inf" discards the three good
             // values too.
             o.inset = {1, 2, 3, 4};
         })},
        {R"(<TextFramePreference><Properties><InsetSpacing type="list"><ListItem>1</ListItem><ListItem>x</ListItem><ListItem>3</ListItem><ListItem>4</ListItem></InsetSpacing></Properties></TextFramePreference>)",
         O{}},
        {R"(<TextFramePreference><Properties><InsetSpacing><ListItem>1</ListItem><ListItem>2</ListItem><ListItem>3</ListItem></InsetSpacing></Properties></TextFramePreference>)",
         O{}},
        {R"(<TextFramePreference><Properties><InsetSpacing><ListItem>1</ListItem><ListItem>2</ListItem><ListItem>3</ListItem><Other>4</Other></InsetSpacing></Properties></TextFramePreference>)",
         O{}},
        {R"(<TextFramePreference><Properties><InsetSpacing><ListItem>1</ListItem><ListItem>2</ListItem><ListItem>3</ListItem><ListItem>inf</ListItem></InsetSpacing></Properties></TextFramePreference>)",
         O{}},
        {R"(<TextFramePreference InsetSpacing="9"><Properties><InsetSpacing type="unit"> 5 </InsetSpacing></Properties></TextFramePreference>)",
         with([](O& o) {
             // A single number applies to all four sides, and the Properties child takes
             // precedence over the attribute's 9. The child does so even when it holds nothing
             // usable: the next row expects the default inset, not 9.
             o.inset = {5, 5, 5, 5};
         })},
        {R"(<TextFramePreference InsetSpacing="9"><Properties><InsetSpacing><X/></InsetSpacing></Properties></TextFramePreference>)",
         O{}},
        {R"(<TextFramePreference InsetSpacing=" 6 "/>)", with([](O& o) {
             // The inset attribute tolerates surrounding spaces, unlike StrokeWeight in the stroke
             // table. Two numbers, as in "6 7", are rejected rather than read as the first one.
             o.inset = {6, 6, 6, 6};
         })},
        {R"(<TextFramePreference InsetSpacing="6 7"/>)", O{}},
        {R"(<TextFramePreference VerticalJustification="CenterAlign" VerticalThreshold="3"/>)", with([](O& o) {
             o.verticalJustification = doc::VerticalJustification::Center;
             o.vjParagraphSpacingLimit = 3;
         })},
        {R"(<TextFramePreference VerticalJustification="BottomAlign"/>)",
         with([](O& o) { o.verticalJustification = doc::VerticalJustification::Bottom; })},
        {R"(<TextFramePreference VerticalJustification="JustifyAlign"/>)",
         with([](O& o) { o.verticalJustification = doc::VerticalJustification::Justify; })},
        {R"(<TextFramePreference FirstBaselineOffset="CapHeight" MinimumFirstBaselineOffset="2"/>)", with([](O& o) {
             o.firstBaseline = doc::FirstBaseline::CapHeight;
             o.firstBaselineMin = 2;
         })},
        {R"(<TextFramePreference FirstBaselineOffset="LeadingOffset"/>)",
         with([](O& o) { o.firstBaseline = doc::FirstBaseline::Leading; })},
        {R"(<TextFramePreference FirstBaselineOffset="XHeight"/>)",
         with([](O& o) { o.firstBaseline = doc::FirstBaseline::XHeight; })},
        {R"(<TextFramePreference FirstBaselineOffset="FixedHeight"/>)",
         with([](O& o) { o.firstBaseline = doc::FirstBaseline::Fixed; })},
        {R"(<TextFramePreference AutoSizingType="HeightOnly" AutoSizingReferencePoint="TopLeftPoint"/>)",
         with([](O& o) {
             // The reference point is stored as an index: the top left is 0 and the bottom right
             // is 8. An unknown point name keeps the default index.
             o.autoSize = doc::AutoSize::HeightOnly;
             o.autoSizeRef = 0;
         })},
        {R"(<TextFramePreference AutoSizingReferencePoint="BottomRightPoint"/>)",
         with([](O& o) { o.autoSizeRef = 8; })},
        {R"(<TextFramePreference AutoSizingReferencePoint="Elsewhere"/>)", O{}},
    };
    for (const auto& c : cases) EXPECT_EQ(text_frame_options(element(c.xml)), c.want) << c.xml;
}

// Matching is exact. The plural "ColumnEdges", lower-case "columnedge" and an empty word all fall
// back to Anchor, the same result that "AnchorLocation" gives.
TEST(ImportStrokes, AnchorRelative) {
    using R = doc::AnchorRelative;
    const std::pair<std::string_view, R> cases[] = {
        {"TextFrame", R::TextFrame},    {"ColumnEdge", R::ColumnEdge},
        {"PageMargins", R::PageMargin}, {"PageEdge", R::PageEdge},
        {"AnchorLocation", R::Anchor},  {"ColumnEdges", R::Anchor},
        {"columnedge", R::Anchor},      {"", R::Anchor},
    };
    for (const auto& [word, want] : cases) EXPECT_EQ(idml::names::anchor_rel_in(word), want) << word;
}

}  // namespace import_strokes_test
