/*
 * Writes the document-wide settings as the Preferences part. Ex::preferences_part adds one element
 * per group of settings in a fixed order, borrowing margin_el for the margins of a representative
 * page and Ex::footnote_option_el for the footnotes. Settings that are a choice among fixed values
 * are turned into IDML words through the constant tables, each paired with its setting at the call
 * to word. Both methods are const and take their values from the document.
 */
#include <array>
#include <cmath>
#include <string>

#include "doc/document.h"
#include "doc/notes.h"
#include "doc/page.h"
#include "idml/export.h"
#include "idml/names.h"

namespace brivane::idml::export_ {

namespace {

// In these tables the position of a word is its meaning, so the order must match the numbering of
// the setting that is looked up. Inserting a word in the middle would shift the meaning of those
// after it.
constexpr std::array<std::string_view, 3> INTENTS{"PrintIntent", "WebIntent", "MobileIntent"};
constexpr std::array<std::string_view, 11> UNITS{"Points",      "Picas",       "Inches",  "InchesDecimal",
                                                 "Millimeters", "Centimeters", "Ciceros", "Agates",
                                                 "Pixels",      "U",           "Ha"};
constexpr std::array<std::string_view, 2> GRID_RELATIVE{"TopOfPageOfBaselineGridRelativeOption",
                                                        "TopOfMarginOfBaselineGridRelativeOption"};
constexpr std::array<std::string_view, 2> BLEND_SPACES{"CMYK", "RGB"};
constexpr std::array<std::string_view, 5> FOOTNOTE_FIRST_BASELINES{"AscentOffset", "CapHeight", "LeadingOffset", "XHeight",
                                                          "FixedHeight"};
constexpr std::array<std::string_view, 7> NUMBER_STYLES{
    "Arabic", "UpperRoman", "LowerRoman", "UpperLetters", "LowerLetters", "SingleLeadingZeros", "Symbols"};
constexpr std::array<std::string_view, 4> RESTARTS{"DontRestart", "PageRestart", "SpreadRestart", "SectionRestart"};
constexpr std::array<std::string_view, 4> AFFIXES{"NoPrefixSuffix", "PrefixSuffixReference", "PrefixSuffixMarker",
                                                  "PrefixSuffixBoth"};
// By `Position`: normal, superscript, subscript, OpenType superscript, subscript, numerator, denominator.
constexpr std::array<std::string_view, 7> MARKER_POSITIONS{"NormalMarker",      "SuperscriptMarker", "SubscriptMarker",
                                                           "SuperscriptMarker", "SubscriptMarker",   "NormalMarker",
                                                           "NormalMarker"};

// Equal sides, none of them NaN.
std::string_view uniform(const std::array<double, 4>& sides) {
    // The comparison is exact: 9, 9, 9 and 9.0001 are not uniform, while four zeros are. The
    // result is already the attribute's text, not a bool.
    for (double v : sides)
        if (std::isnan(v) || v != sides[0]) return "false";
    return "true";
}

// Some choices are stored as child properties instead of attributes. Such a property carries its
// word as text content and declares its kind in the type attribute.
El enum_prop(std::string_view name, std::string_view text) {
    El e{std::string(name)};
    e.set("type", "enumeration");
    e.children.emplace_back(Node::Text{std::string(text)});
    return e;
}

// The page that gives the default margins: the first parent spread's first page, else the first
// page of the spreads.
const doc::Page* margin_page(const doc::Document& d) {
    // Only the first parent spread is tried. If it is null or has no pages, the search moves on to
    // the ordinary spreads, not to the second parent. The pointer returned refers into the
    // document and must not outlive it.
    if (!d.parents.empty() && d.parents.front() && !d.parents.front()->pages.empty())
        return &d.parents.front()->pages.front();
    // Here empty and null spreads are passed over until one has a page; null is returned if none
    // does.
    for (const auto& spread : d.spreads)
        if (spread && !spread->pages.empty()) return &spread->pages.front();
    return nullptr;
}

}  // namespace

El Ex::footnote_option_el() const {
    const doc::FootnoteOptions& o = doc->footnoteOptions;
    El e("FootnoteOption");
    e.set("StartAt", o.startAt);
    e.set("Prefix", o.prefix);
    e.set("Suffix", o.suffix);
    e.set("FootnoteTextStyle", names::style_self("ParagraphStyle", names::PARAGRAPH_STYLES, o.paraStyle));
    // The document's "[None]" has a different built-in name among IDML character styles, so it is
    // mapped by hand before style_self is asked for the others.
    e.set("FootnoteMarkerStyle", o.refCharStyle == "[None]"
                                     ? std::string("CharacterStyle/$ID/[No character style]")
                                     : names::style_self("CharacterStyle", names::CHARACTER_STYLES, o.refCharStyle));
    e.set("SeparatorText", o.separator);
    e.set("SpaceBetween", names::num(o.spaceBetween));
    e.set("Spacer", names::num(o.spaceBefore));
    e.set("FootnoteFirstBaselineOffset", word(FOOTNOTE_FIRST_BASELINES, o.firstBaseline));
    e.set("FootnoteMinimumFirstBaselineOffset", names::num(o.firstBaselineMin));
    e.set("EnableStraddling", bool_s(o.spanColumns));
    e.set("RuleOn", bool_s(o.rule.on));
    e.set("RuleLineWeight", names::num(o.rule.weight));
    // The tint is a fraction, so 0.25 is written as 25.
    e.set("RuleTint", names::num(static_cast<double>(o.rule.tint) * 100));
    e.set("RuleLeftIndent", names::num(o.rule.leftIndent));
    e.set("RuleWidth", names::num(o.rule.width));
    e.set("RuleOffset", names::num(o.rule.offset));
    // The numbering style, restart rule, affix placement and marker position go in as
    // enumerations, whereas the rule's colour is an object reference to a swatch. That is why the
    // last entry uses prop_el and not enum_prop.
    return with_props(std::move(e), {
                                        Node(enum_prop("FootnoteNumberingStyle", word(NUMBER_STYLES, o.style))),
                                        Node(enum_prop("RestartNumbering", word(RESTARTS, o.restart))),
                                        Node(enum_prop("ShowPrefixSuffix", word(AFFIXES, o.affixIn))),
                                        Node(enum_prop("MarkerPositioning", word(MARKER_POSITIONS, o.refPosition))),
                                        Node(prop_el("RuleColor", "object", std::string(sw(o.rule.color)))),
                                    });
}

El Ex::preferences_part() const {
    const doc::DocSettings& s = doc->settings;
    El root = pkg_root("Preferences");

    El d("DocumentPreference");
    d.set("PageHeight", names::num(s.pageHeight));
    d.set("PageWidth", names::num(s.pageWidth));
    // This is fixed at 1 whatever the document's length, since the actual pages are written with
    // their spreads.
    d.set("PagesPerDocument", "1");
    d.set("FacingPages", bool_s(s.facingPages));
    // Bleed and slug are stored as top, bottom, inside, outside. This is not the top, left,
    // bottom, right order of an item's wrap offsets, so the indices can't be carried over from
    // there.
    d.set("DocumentBleedTopOffset", names::num(s.bleed[0]));
    d.set("DocumentBleedBottomOffset", names::num(s.bleed[1]));
    d.set("DocumentBleedInsideOrLeftOffset", names::num(s.bleed[2]));
    d.set("DocumentBleedOutsideOrRightOffset", names::num(s.bleed[3]));
    d.set("DocumentBleedUniformSize", uniform(s.bleed));
    d.set("SlugTopOffset", names::num(s.slug[0]));
    d.set("SlugBottomOffset", names::num(s.slug[1]));
    d.set("SlugInsideOrLeftOffset", names::num(s.slug[2]));
    // The slug's attribute says RightOrOutside where the bleed's says OutsideOrRight. The names
    // belong to the format and must stay as they are.
    d.set("SlugRightOrOutsideOffset", names::num(s.slug[3]));
    d.set("DocumentSlugUniformSize", uniform(s.slug));
    d.set("PreserveLayoutWhenShuffling", "true");
    d.set("AllowPageShuffle", "true");
    d.set("OverprintBlack", bool_s(s.overprintBlack));
    d.set("PageBinding", s.rightToLeftBinding ? "RightToLeft" : "LeftToRight");
    d.set("ColumnDirection", "Horizontal");
    d.set("Intent", word(INTENTS, s.intent));
    // One setting feeds both this attribute and MasterTextFrame below, so the two can't disagree.
    d.set("CreatePrimaryTextFrame", bool_s(s.primaryTextFrame));
    d.set("ColumnGuideLocked", "true");
    d.set("MasterTextFrame", bool_s(s.primaryTextFrame));
    d.set("SnippetImportUsesOriginalLocation", "false");
    root.children.emplace_back(std::move(d));

    // A document without a page to take margins from gets no MarginPreference element at all.
    if (const doc::Page* page = margin_page(*doc)) root.children.emplace_back(margin_el(*page));

    El view("ViewPreference");
    // The two rulers have separate settings, so a document may measure across in one unit and down
    // in another.
    view.set("HorizontalMeasurementUnits", word(UNITS, s.horizontalUnits));
    view.set("VerticalMeasurementUnits", word(UNITS, s.verticalUnits));
    view.set("RulerOrigin", "SpreadOrigin");
    view.set("CursorKeyIncrement", names::num(s.keyboardIncrement));
    view.set("PointsPerInch", "72");
    root.children.emplace_back(std::move(view));

    El grid("GridPreference");
    grid.set("HorizontalGridlineDivision", names::num(s.grid.horizontal));
    grid.set("VerticalGridlineDivision", names::num(s.grid.vertical));
    // The document keeps a single subdivision count, which serves both directions, while the
    // gridline distances are held separately.
    grid.set("HorizontalGridSubdivision", s.grid.subdivisions);
    grid.set("VerticalGridSubdivision", s.grid.subdivisions);
    grid.set("GridsInBack", bool_s(s.grid.inBack));
    grid.set("BaselineStart", names::num(s.baselineGrid.start));
    grid.set("BaselineDivision", names::num(s.baselineGrid.increment));
    // The threshold is held as a fraction and written as a percentage: 0.75 becomes 75.
    grid.set("BaselineViewThreshold", names::num(s.baselineGrid.viewThreshold * 100));
    grid.set("BaselineGridRelativeOption", word(GRID_RELATIVE, s.baselineGrid.relativeTo));
    root.children.emplace_back(std::move(grid));

    El paste("PasteboardPreference");
    // Both pasteboard margins go into one attribute as a pair, in the order in which they are
    // stored.
    paste.set("PasteboardMargins", names::pt(s.pasteboard[0], s.pasteboard[1]));
    root.children.emplace_back(std::move(paste));

    root.children.emplace_back(footnote_option_el());

    El transparency("TransparencyPreference");
    transparency.set("BlendingSpace", word(BLEND_SPACES, s.blendSpace));
    root.children.emplace_back(std::move(transparency));

    El text("TextPreference");
    // Unlike the tints and the view threshold, these four values are written without scaling, so
    // the settings must already hold them in the unit the attribute expects.
    text.set("SuperscriptSize", names::num(s.advancedType.superscriptSize));
    text.set("SuperscriptPosition", names::num(s.advancedType.superscriptPosition));
    text.set("SubscriptSize", names::num(s.advancedType.subscriptSize));
    text.set("SubscriptPosition", names::num(s.advancedType.subscriptPosition));
    root.children.emplace_back(std::move(text));
    return root;
}

}  // namespace brivane::idml::export_
