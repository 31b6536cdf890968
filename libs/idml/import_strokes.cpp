// Strokes of page items and object styles, and the options of text frames.

#include <array>
#include <cmath>

#include "idml/import.h"
#include "idml/import_values.h"
#include "idml/names.h"
#include "json/utf8.h"
#include "pkg/numtext.h"

namespace brivane::idml::import_ {

namespace {

using values::finite_num;
using values::tint_of;

// A number written exactly, without surrounding white space; none when it is not finite.
std::optional<double> exact_number(std::string_view text) {
    // Text that trimming would shorten is refused, so " 2" yields nothing and the caller keeps the
    // value it already had.
    if (json::utf8::trim(text).size() != text.size()) return std::nullopt;
    const auto v = pkg::parse_number(text);
    // Infinity and NaN stop here, so neither reaches a stroke's weight, tint or miter limit.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// A trimmed text that is one finite number.
std::optional<double> trimmed_number(std::string_view text) {
    const auto v = pkg::parse_number(text);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// The four insets of an "InsetSpacing" property element, all 0 when it is not one of the
// written forms.
std::array<double, 4> inset_of(const El& spacing) {
    const std::vector<const El*> children = spacing.elements();
    // Either sign is enough for the list form: the type attribute or a single ListItem child. An
    // element typed as a list that holds just a number therefore meets the count check below and
    // gives zeros, not a uniform inset.
    bool list = spacing.get("type") == "list";
    for (const El* c : children) list = list || c->local() == "ListItem";
    if (list) {
        // The list is all or nothing. Items 4, 4, 4 give four zeros, as does one nested, misnamed
        // or unreadable item among four, so a partly read inset never gets out.
        if (children.size() != 4) return {};
        std::array<double, 4> out{};
        for (std::size_t i = 0; i < 4; ++i) {
            const El& item = *children[i];
            if (item.local() != "ListItem" || !item.elements().empty()) return {};
            const auto v = trimmed_number(item.text_content());
            if (!v) return {};
            out[i] = *v;
        }
        return out;
    }
    // In the single-value form the text "6" becomes 6 on all four sides; any child element rules
    // this form out.
    if (!children.empty()) return {};
    const auto v = trimmed_number(spacing.text_content());
    if (!v) return {};
    return {*v, *v, *v, *v};
}

// The result is the word's index in the table, row by row from the top left: CenterPoint gives 4
// and BottomRightPoint 8. Reordering the table would change the stored values. An unknown or empty
// word gives 1, the index of TopCenterPoint.
std::uint8_t reference_point_in(std::string_view word) {
    static constexpr std::array<std::string_view, 9> POINTS{
        "TopLeftPoint",     "TopCenterPoint",  "TopRightPoint",     "LeftCenterPoint",  "CenterPoint",
        "RightCenterPoint", "BottomLeftPoint", "BottomCenterPoint", "BottomRightPoint",
    };
    for (std::size_t i = 0; i < POINTS.size(); ++i)
        if (POINTS[i] == word) return static_cast<std::uint8_t>(i);
    return 1;
}

}  // namespace

// Starts from a stroke of none and overrides what the attributes state. With an element, each
// value is looked up through attr_or_style; with a null element, as read_styles passes for object
// styles, only the given attributes count.
doc::Stroke Importer::stroke_from(const Attrs& attributes, const El* element) {
    const auto get = [&](std::string_view name) -> std::optional<std::string> {
        if (element) return attr_or_style(attributes, name);
        // The first entry of a name wins.
        for (const auto& [k, v] : attributes)
            if (k == name) return v;
        return std::nullopt;
    };
    doc::Stroke s = doc::Stroke::none();
    if (const auto v = get("StrokeColor")) s.swatch = swatch_ref(*v);
    // A weight that is present but unreadable leaves the starting weight alone; the tints and the
    // miter limit behave the same way.
    if (const auto v = get("StrokeWeight"))
        if (const auto n = exact_number(*v)) s.weight = *n;
    if (const auto v = get("StrokeTint"))
        if (const auto n = exact_number(*v)) s.tint = tint_of(*n);
    if (const auto v = get("StrokeType")) s.type = names::stroke_type_in(*v);
    // An absent alignment keeps the starting value, while an unrecognised word sets Center. Cap
    // and join follow the same pattern with Butt and Miter.
    if (const auto v = get("StrokeAlignment"))
        s.align = *v == "InsideAlignment"    ? doc::StrokeAlign::Inside
                  : *v == "OutsideAlignment" ? doc::StrokeAlign::Outside
                                             : doc::StrokeAlign::Center;
    if (const auto v = get("EndCap"))
        s.cap = *v == "RoundEndCap"        ? doc::Cap::Round
                : *v == "ProjectingEndCap" ? doc::Cap::Projecting
                                           : doc::Cap::Butt;
    if (const auto v = get("EndJoin"))
        s.join = *v == "RoundEndJoin" ? doc::Join::Round : *v == "BevelEndJoin" ? doc::Join::Bevel : doc::Join::Miter;
    if (const auto v = get("MiterLimit"))
        if (const auto n = exact_number(*v)) s.miterLimit = *n;
    if (const auto v = get("LeftLineEnd")) s.start = names::arrow_in(*v);
    if (const auto v = get("RightLineEnd")) s.end = names::arrow_in(*v);
    if (const auto v = get("GapColor")) s.gapSwatch = swatch_ref(*v);
    if (const auto v = get("GapTint"))
        if (const auto n = exact_number(*v)) s.gapTint = tint_of(*n);
    // Both overprint flags are assigned unconditionally: a missing attribute compares unequal to
    // "true" and so gives false.
    s.overprint = get("OverprintStroke") == "true";
    s.gapOverprint = get("OverprintGap") == "true";
    return s;
}

doc::TextFrameOptions text_frame_options(const El& element) {
    doc::TextFrameOptions o = doc::TextFrameOptions::default_();
    if (const auto v = element.num("TextColumnCount")) o.columns = whole_count(*v);
    if (const auto v = finite_num(element, "TextColumnGutter")) o.gutter = *v;
    // Fixed width wins when both switches are true.
    if (element.get("UseFixedColumnWidth") == "true") o.columnsKind = doc::ColumnsKind::FixedWidth;
    else if (element.get("UseFlexibleColumnWidth") == "true") o.columnsKind = doc::ColumnsKind::FlexibleWidth;
    // The width is read only once the kind is settled, and is ignored for a fixed number of
    // columns.
    if (o.columnsKind != doc::ColumnsKind::FixedNumber)
        if (const auto v = finite_num(element, "TextColumnFixedWidth")) o.columnWidth = *v;
    o.balanceColumns = element.get("VerticalBalanceColumns") == "true";

    // The property element takes precedence over the attribute. Even a malformed one replaces the
    // default inset with zeros, and the attribute is then not tried; a malformed attribute leaves
    // the default in place.
    if (const El* spacing = element.prop_el("InsetSpacing")) {
        o.inset = inset_of(*spacing);
    } else if (const auto attr = element.get("InsetSpacing")) {
        if (const auto v = trimmed_number(*attr)) o.inset = {*v, *v, *v, *v};
    }

    // A missing attribute compares unequal to each word, so absent and unknown values both end as
    // Top; the first baseline below falls back to Ascent likewise.
    const auto vj = element.get("VerticalJustification");
    o.verticalJustification = vj == "CenterAlign"    ? doc::VerticalJustification::Center
                              : vj == "BottomAlign"  ? doc::VerticalJustification::Bottom
                              : vj == "JustifyAlign" ? doc::VerticalJustification::Justify
                                                     : doc::VerticalJustification::Top;
    if (const auto v = finite_num(element, "VerticalThreshold")) o.vjParagraphSpacingLimit = *v;
    const auto fb = element.get("FirstBaselineOffset");
    o.firstBaseline = fb == "CapHeight"       ? doc::FirstBaseline::CapHeight
                      : fb == "LeadingOffset" ? doc::FirstBaseline::Leading
                      : fb == "XHeight"       ? doc::FirstBaseline::XHeight
                      : fb == "FixedHeight"   ? doc::FirstBaseline::Fixed
                                              : doc::FirstBaseline::Ascent;
    if (const auto v = finite_num(element, "MinimumFirstBaselineOffset")) o.firstBaselineMin = *v;
    o.ignoreWrap = element.get("IgnoreWrap") == "true";
    if (const auto v = element.get("AutoSizingType")) o.autoSize = names::auto_size_in(*v);
    // A missing reference point is looked up as empty text and so stores 1, whatever the default
    // was.
    o.autoSizeRef = reference_point_in(element.get("AutoSizingReferencePoint").value_or(""));
    return o;
}

}  // namespace brivane::idml::import_
