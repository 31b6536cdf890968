/*
 * Builds small documents in memory, exports their preferences and checks the resulting XML
 * elements. Most tests go through preferences_part() and pick a child of the returned root by
 * name, while the footnote test calls footnote_option_el() directly. A fresh exporter is made for
 * every document, so no state carries over between cases. Whole-element text comparisons pin the
 * defaults, and table-driven cases pin the values that are derived from document settings.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "doc/page.h"
#include "export_helpers.h"
#include "idml/export.h"

namespace export_prefs_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::written;

// A missing attribute reads as "(absent)", so it shows up in the failure message and stays
// distinct from an attribute that is present but empty.
std::string attr(const El& e, std::string_view key) { return std::string(e.get(key).value_or("(absent)")); }

// Looks at direct children only and returns the first match, or null when there is none. The
// callers keep the root in a local variable for as long as they use the result.
const El* find(const El& e, std::string_view name) {
    for (const El* c : e.elements())
        if (c->name == name) return c;
    return nullptr;
}

// Makes one page per entry, and an empty list gives a spread without pages. The top margin doubles
// as a tag: a test that reads back Top="4" knows which page the exporter chose.
std::shared_ptr<doc::Spread> spread_of(std::vector<double> page_tops) {
    auto s = std::make_shared<doc::Spread>();
    for (double top : page_tops) {
        doc::Page p;
        p.width = 100;
        p.height = 100;
        p.margins.top = top;
        s->pages.push_back(p);
    }
    return s;
}

TEST(ExportPrefs, WholePartOfDefaultDocument) {
    auto d = std::make_shared<doc::Document>();
    d->spreads = {spread_of({5})};
    const El root = Ex(d, false).preferences_part();
    EXPECT_EQ(lint(part_text(root)), "");
    std::vector<std::string> names;
    for (const El* e : root.elements()) names.push_back(e->name);
    // Comparing the full list pins the order and the number of elements. MarginPreference appears
    // here because the document has a page; MarginPage covers the case without one.
    EXPECT_EQ(names, (std::vector<std::string>{"DocumentPreference", "MarginPreference", "ViewPreference",
                                               "GridPreference", "PasteboardPreference", "FootnoteOption",
                                               "TransparencyPreference", "TextPreference"}));
    // Comparing serialized text pins attribute order as well as values, so adding or moving an
    // attribute in the exporter means updating this string. The 792 by 612 size does not come from
    // the spread, whose page is 100 by 100.
    EXPECT_EQ(
        written(*find(root, "DocumentPreference")),
        "<DocumentPreference PageHeight=\"792\" PageWidth=\"612\" PagesPerDocument=\"1\" FacingPages=\"true\" "
        "DocumentBleedTopOffset=\"0\" DocumentBleedBottomOffset=\"0\" DocumentBleedInsideOrLeftOffset=\"0\" "
        "DocumentBleedOutsideOrRightOffset=\"0\" DocumentBleedUniformSize=\"true\" SlugTopOffset=\"0\" "
        "SlugBottomOffset=\"0\" SlugInsideOrLeftOffset=\"0\" SlugRightOrOutsideOffset=\"0\" "
        "DocumentSlugUniformSize=\"true\" PreserveLayoutWhenShuffling=\"true\" AllowPageShuffle=\"true\" "
        "OverprintBlack=\"true\" PageBinding=\"LeftToRight\" ColumnDirection=\"Horizontal\" Intent=\"PrintIntent\" "
        "CreatePrimaryTextFrame=\"false\" ColumnGuideLocked=\"true\" MasterTextFrame=\"false\" "
        "SnippetImportUsesOriginalLocation=\"false\"/>\n");
    EXPECT_EQ(written(*find(root, "ViewPreference")),
              "<ViewPreference HorizontalMeasurementUnits=\"Picas\" VerticalMeasurementUnits=\"Picas\" "
              "RulerOrigin=\"SpreadOrigin\" CursorKeyIncrement=\"1\" PointsPerInch=\"72\"/>\n");
    EXPECT_EQ(written(*find(root, "GridPreference")),
              "<GridPreference HorizontalGridlineDivision=\"72\" VerticalGridlineDivision=\"72\" "
              "HorizontalGridSubdivision=\"8\" VerticalGridSubdivision=\"8\" GridsInBack=\"true\" BaselineStart=\"36\" "
              "BaselineDivision=\"12\" BaselineViewThreshold=\"75\" "
              "BaselineGridRelativeOption=\"TopOfPageOfBaselineGridRelativeOption\"/>\n");
    EXPECT_EQ(written(*find(root, "PasteboardPreference")), "<PasteboardPreference PasteboardMargins=\"72 72\"/>\n");
    EXPECT_EQ(written(*find(root, "TransparencyPreference")), "<TransparencyPreference BlendingSpace=\"CMYK\"/>\n");
    EXPECT_EQ(written(*find(root, "TextPreference")),
              "<TextPreference SuperscriptSize=\"58.3\" SuperscriptPosition=\"33.3\" SubscriptSize=\"58.3\" "
              "SubscriptPosition=\"33.3\"/>\n");
    // The tab separator is expected as a character reference because an XML parser turns a literal
    // tab inside an attribute into a space. Enumerations and the colour reference go into the
    // nested Properties element, except for the first baseline offset, which is an attribute.
    EXPECT_EQ(
        written(*find(root, "FootnoteOption")),
        "<FootnoteOption StartAt=\"1\" Prefix=\"\" Suffix=\"\" "
        "FootnoteTextStyle=\"ParagraphStyle/$ID/NormalParagraphStyle\" "
        "FootnoteMarkerStyle=\"CharacterStyle/$ID/[No character style]\" SeparatorText=\"&#x9;\" SpaceBetween=\"0\" "
        "Spacer=\"0\" FootnoteFirstBaselineOffset=\"LeadingOffset\" FootnoteMinimumFirstBaselineOffset=\"0\" "
        "EnableStraddling=\"false\" RuleOn=\"true\" RuleLineWeight=\"1\" RuleTint=\"100\" RuleLeftIndent=\"0\" "
        "RuleWidth=\"72\" RuleOffset=\"0\">\n"
        "\t<Properties>\n"
        "\t\t<FootnoteNumberingStyle type=\"enumeration\">Arabic</FootnoteNumberingStyle>\n"
        "\t\t<RestartNumbering type=\"enumeration\">DontRestart</RestartNumbering>\n"
        "\t\t<ShowPrefixSuffix type=\"enumeration\">NoPrefixSuffix</ShowPrefixSuffix>\n"
        "\t\t<MarkerPositioning type=\"enumeration\">SuperscriptMarker</MarkerPositioning>\n"
        "\t\t<RuleColor type=\"object\">Color/Black</RuleColor>\n"
        "\t</Properties>\n"
        "</FootnoteOption>\n");
}

TEST(ExportPrefs, UniformBleedAndSlug) {
    // NaN compares unequal to everything, itself included, so a side holding it can never count as
    // equal to the others.
    const double nan = std::nan("");
    struct Case {
        std::array<double, 4> sides;
        std::string uniform;
    };
    // The odd value is tried in the first and the last place, so the result may not depend on
    // which side the others are compared with.
    const Case cases[] = {
        {{9, 9, 9, 9}, "true"}, {{9, 9, 9, 0}, "false"}, {{nan, 9, 9, 9}, "false"}, {{9, 9, 9, nan}, "false"}};
    for (const Case& c : cases) {
        auto d = std::make_shared<doc::Document>();
        // Bleed and slug get the same sides, so one table checks both flags.
        d->settings.mut().bleed = c.sides;
        d->settings.mut().slug = c.sides;
        const El root = Ex(d, false).preferences_part();
        const El& pref = *find(root, "DocumentPreference");
        // The first and last sides are enough to tell the four cases apart in a failure message.
        EXPECT_EQ(attr(pref, "DocumentBleedUniformSize"), c.uniform) << c.sides[0] << " " << c.sides[3];
        EXPECT_EQ(attr(pref, "DocumentSlugUniformSize"), c.uniform) << c.sides[0] << " " << c.sides[3];
    }
}

TEST(ExportPrefs, MarginPage) {
    struct Case {
        const char* label;
        std::vector<std::vector<double>> parents, spreads;
        std::string top;  // of the chosen page's margins; empty for no element
    };
    // Parents and spreads are searched differently. In the second case the first parent has no
    // page, and the second parent's page (3) is not used; the search moves on to the spreads,
    // passes over the empty one and takes 4.
    const Case cases[] = {
        {"first parent's first page", {{1, 2}, {3}}, {{4}}, "1"},
        {"page-less first parent: the spreads", {{}, {3}}, {{}, {4, 5}}, "4"},
        {"no parents", {}, {{6}}, "6"},
        {"no pages", {{}}, {{}}, ""},
    };
    for (const Case& c : cases) {
        auto d = std::make_shared<doc::Document>();
        for (const auto& tops : c.parents) d->parents.push_back(spread_of(tops));
        for (const auto& tops : c.spreads) d->spreads.push_back(spread_of(tops));
        const El root = Ex(d, false).preferences_part();
        const El* margins = find(root, "MarginPreference");
        // A missing element maps to "", whereas an element without Top would give "(absent)", so
        // the last case passes only when the element is left out.
        EXPECT_EQ(margins ? attr(*margins, "Top") : "", c.top) << c.label;
        if (!margins) {
            // Index 1 is the slot MarginPreference would hold, so the next element must move up
            // into it.
            EXPECT_EQ(root.elements()[1]->name, "ViewPreference") << c.label;
        }
    }
}

TEST(ExportPrefs, FootnoteOptions) {
    using P = doc::Position;
    struct Case {
        P position;
        std::string marker;
    };
    // Seven positions fold into three markers: the OpenType superscript and subscript share the
    // plain ones, and numerator and denominator become the normal marker.
    const Case cases[] = {
        {P::Normal, "NormalMarker"},         {P::Superscript, "SuperscriptMarker"},
        {P::Subscript, "SubscriptMarker"},   {P::OtSuperscript, "SuperscriptMarker"},
        {P::OtSubscript, "SubscriptMarker"}, {P::OtNumerator, "NormalMarker"},
        {P::OtDenominator, "NormalMarker"},
    };
    for (const Case& c : cases) {
        auto d = std::make_shared<doc::Document>();
        d->footnoteOptions.mut().refPosition = c.position;
        EXPECT_EQ(Ex(d, false).footnote_option_el().prop("MarkerPositioning"), c.marker);
    }
    auto d = std::make_shared<doc::Document>();
    auto& o = d->footnoteOptions.mut();
    // Neither style is added to the document, yet both references are still written from the
    // names. The colon here and the slash in the next name both come out as %3a, which keeps them
    // apart from the slash after the style kind.
    o.refCharStyle = "Note:Ref";
    o.paraStyle = "Notes/Small";
    o.style = doc::NumberStyle::ArabicLeadingZero;
    o.restart = doc::NoteRestart::Section;
    o.affixIn = doc::AffixIn::Text;
    // A colour name that matches no swatch is exported as Swatch/None.
    o.rule.color = "No such swatch";
    o.rule.tint = 0.3f;
    o.firstBaseline = doc::FirstBaseline::Fixed;
    const El e = Ex(d, false).footnote_option_el();
    EXPECT_EQ(attr(e, "FootnoteMarkerStyle"), "CharacterStyle/Note%3aRef");
    EXPECT_EQ(attr(e, "FootnoteTextStyle"), "ParagraphStyle/Notes%3aSmall");
    EXPECT_EQ(attr(e, "FootnoteFirstBaselineOffset"), "FixedHeight");
    // The tint is a float fraction written as a percentage: 0.3f is really 0.3000000119, and times
    // 100 with nine decimals that gives 30.000001192.
    EXPECT_EQ(attr(e, "RuleTint"), "30.000001192");
    EXPECT_EQ(e.prop("FootnoteNumberingStyle"), "SingleLeadingZeros");
    EXPECT_EQ(e.prop("RestartNumbering"), "SectionRestart");
    EXPECT_EQ(e.prop("ShowPrefixSuffix"), "PrefixSuffixMarker");
    EXPECT_EQ(e.prop("RuleColor"), "Swatch/None");
}

}  // namespace export_prefs_test
