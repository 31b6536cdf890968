// Stroke attributes of page items and object styles, and the preferences of text frames.

#include "idml/export.h"

#include <array>
#include <string>

#include "doc/appearance.h"
#include "doc/item/frame.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

using Kind = doc::StrokeType::Kind;

// By kind; a named style is written from its name.
constexpr std::array<std::string_view, 12> STROKE_TYPES{
    "StrokeStyle/$ID/Solid",      "StrokeStyle/$ID/Dashed",        "StrokeStyle/$ID/Canned Dotted",
    "StrokeStyle/$ID/ThickThin",  "StrokeStyle/$ID/ThinThick",     "StrokeStyle/$ID/ThinThin",
    "StrokeStyle/$ID/ThickThick", "StrokeStyle/$ID/ThinThickThin", "StrokeStyle/$ID/ThickThinThick",
    "StrokeStyle/$ID/Wavy",       "StrokeStyle/$ID/Straight Hash",
    "StrokeStyle/$ID/Solid",  // stripes: the bands have no IDML form
};

// word() picks an entry by the enumerator's position, so this table and the ones below must keep
// the order of the doc enum they serve. An extra word fails to compile, but a dropped one compiles
// and leaves an empty entry at the end.
constexpr std::array<std::string_view, 12> ARROWHEADS{
    "None",
    "SimpleWideArrowHead",
    "SimpleArrowHead",
    "TriangleArrowHead",
    "TriangleWideArrowHead",
    "BarbedArrowHead",
    "CurvedArrowHead",
    "CircleArrowHead",
    "CircleSolidArrowHead",
    "SquareArrowHead",
    "SquareSolidArrowHead",
    "BarArrowHead",
};

constexpr std::array<std::string_view, 3> ALIGNMENTS{"CenterAlignment", "InsideAlignment", "OutsideAlignment"};
constexpr std::array<std::string_view, 3> CAPS{"ButtEndCap", "RoundEndCap", "ProjectingEndCap"};
constexpr std::array<std::string_view, 3> JOINS{"MiterEndJoin", "RoundEndJoin", "BevelEndJoin"};

constexpr std::array<std::string_view, 5> FIRST_BASELINES{"AscentOffset", "CapHeight", "LeadingOffset", "XHeight",
                                                          "FixedHeight"};
constexpr std::array<std::string_view, 4> VERTICAL_JUSTIFICATIONS{"TopAlign", "CenterAlign", "BottomAlign",
                                                                  "JustifyAlign"};
constexpr std::array<std::string_view, 5> AUTO_SIZES{"Off", "HeightOnly", "WidthOnly", "HeightAndWidth",
                                                     "HeightAndWidthProportionally"};
// Runs row by row from the top left, so an index is row × 3 + column: the bottom left corner is 2
// × 3 + 0 = 6.
constexpr std::array<std::string_view, 9> REFERENCE_POINTS{
    "TopLeftPoint",     "TopCenterPoint",  "TopRightPoint",     "LeftCenterPoint",  "CenterPoint",
    "RightCenterPoint", "BottomLeftPoint", "BottomCenterPoint", "BottomRightPoint",
};

}  // namespace

// Cell edges and table borders take their stroke type from here too. The named style is tested
// first because STROKE_TYPES holds no word for it.
std::string stroke_type_ref(const doc::StrokeType& type) {
    if (const auto* style = type.get<doc::StrokeType::Style>()) return "CustomStrokeStyle/" + style->name;
    return std::string(word(STROKE_TYPES, type.kind()));
}

// Writes the whole set whatever the stroke holds, so a stroke without colour still states its
// caps, joins and gap. Object styles call this only when they carry a stroke.
void Ex::stroke_attrs(El& e, const doc::Stroke& s) const {
    e.set("StrokeColor", sw(s.swatch));
    // Without a swatch the weight goes out as 0, even if the model keeps 2. The negated comparison
    // also turns a NaN weight into 0, which a test for `<= 0.0` would let through.
    e.set("StrokeWeight", names::num(s.swatch == doc::SWATCH_NONE || !(s.weight > 0.0) ? 0.0 : s.weight));
    e.set("StrokeTint", names::num(static_cast<double>(s.tint) * 100.0));
    e.set("StrokeType", stroke_type_ref(s.type));
    e.set("StrokeAlignment", word(ALIGNMENTS, s.align));
    e.set("EndCap", word(CAPS, s.cap));
    e.set("EndJoin", word(JOINS, s.join));
    e.set("MiterLimit", names::num(s.miterLimit));
    e.set("LeftLineEnd", word(ARROWHEADS, s.start));
    e.set("RightLineEnd", word(ARROWHEADS, s.end));
    e.set("GapColor", sw(s.gapSwatch));
    e.set("GapTint", names::num(static_cast<double>(s.gapTint) * 100.0));
    e.set("OverprintStroke", bool_s(s.overprint));
    e.set("OverprintGap", bool_s(s.gapOverprint));
}

El text_frame_pref(const doc::TextFrameOptions& o) {
    El e("TextFramePreference");
    // A frame with a column count of 0 is written as having one column.
    e.set("TextColumnCount", o.columns > 0 ? o.columns : std::uint32_t{1});
    e.set("TextColumnGutter", names::num(o.gutter));
    // Both flags come from the same enum value, so at most one of them is true; any other kind
    // writes both as false.
    e.set("UseFixedColumnWidth", bool_s(o.columnsKind == doc::ColumnsKind::FixedWidth));
    e.set("UseFlexibleColumnWidth", bool_s(o.columnsKind == doc::ColumnsKind::FlexibleWidth));
    e.set("VerticalBalanceColumns", bool_s(o.balanceColumns));
    e.set("FirstBaselineOffset", word(FIRST_BASELINES, o.firstBaseline));
    e.set("MinimumFirstBaselineOffset", names::num(o.firstBaselineMin));
    e.set("VerticalJustification", word(VERTICAL_JUSTIFICATIONS, o.verticalJustification));
    e.set("VerticalThreshold", names::num(o.vjParagraphSpacingLimit));
    e.set("IgnoreWrap", bool_s(o.ignoreWrap));
    e.set("AutoSizingType", word(AUTO_SIZES, o.autoSize));
    e.set("AutoSizingReferencePoint", word(REFERENCE_POINTS, o.autoSizeRef));
    // Left out when the width is zero, negative or NaN, so the attribute appears only with a
    // usable value.
    if (o.columnWidth > 0.0) e.set("TextColumnFixedWidth", names::num(o.columnWidth));

    // The insets are a list of values, so they go into a property element with one ListItem each,
    // in the order the model holds them, and with_props attaches it to the finished element.
    El inset("InsetSpacing");
    inset.set("type", "list");
    for (double v : o.inset) inset.children.emplace_back(prop_el("ListItem", "unit", names::num(v)));
    std::vector<Node> props;
    props.emplace_back(std::move(inset));
    return with_props(std::move(e), std::move(props));
}

}  // namespace brivane::idml::export_
