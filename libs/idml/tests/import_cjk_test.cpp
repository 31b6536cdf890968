/*
 * Checks the import of document-wide tables: kinsoku and mojikumi tables, composite fonts,
 * footnote options and cross-reference formats. Each test parses a list of XML elements, hands it
 * to one or two Importer methods and reads the result from the importer's public members. Those
 * members persist between calls, so several tests call a method on prepared state to show what is
 * replaced and what survives. One test also places the imported styles in a document and runs the
 * document's own check.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc/xref.h"
#include "idml/import.h"
#include "idml/tests/import_helpers.h"

namespace import_cjk_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::elements;
using import_helpers::importer;

// Kinsoku sets are kept in a map keyed by Self, so a later table with the same key replaces the
// earlier one as a whole.
TEST(ImportCjk, KinsokuTables) {
    Importer im = importer();
    im.kinsoku_tables(elements(R"(
        <KinsokuTable Self="k1" Name="Only Inseparable" CantBeSeparatedChars="—"/>
        <KinsokuTable Self="k2" Name="End Only" CantEndLineChars="（"/>
        <KinsokuTable Self="k3" Name="First" CantBeginLineChars="、"/>
        <KinsokuTable Self="k3" Name="Second" CantBeginLineChars="。" HangingPunctuationChars="、"/>
        <KinsokuTable CantBeginLineChars="!"/>)"));
    // Five tables leave three sets: k1 is skipped because it has nothing but CantBeSeparatedChars,
    // and the two k3 tables share one key.
    EXPECT_EQ(im.kinsoku_sets.size(), 3u);
    EXPECT_FALSE(im.kinsoku_sets.contains("k1"));
    EXPECT_EQ(im.kinsoku_sets.at("k2"), (doc::Kinsoku{"End Only", "", "（", "", ""}));
    EXPECT_EQ(im.kinsoku_sets.at("k3"), (doc::Kinsoku{"Second", "。", "", "", "、"}));
    // A table without Self or Name is still stored, under the empty key.
    EXPECT_EQ(im.kinsoku_sets.at(""), (doc::Kinsoku{"", "!", "", "", ""}));
}

TEST(ImportCjk, CompositeFontsAndMojikumiTables) {
    Importer im = importer();
    // One mixed list goes to both methods, so each must pick out its own kind of element and pass
    // over the other.
    const std::vector<El> list = elements(R"(
        <CompositeFont Self="c1" Name="Mixed%3aOne">
          <CompositeFontEntry Name="Base" FontStyle="Regular"><Properties><AppliedFont>Serif</AppliedFont></Properties>
          </CompositeFontEntry>
        </CompositeFont>
        <CompositeFont Self="c2"/>
        <MojikumiTable Self="m1" Name="Loose%3A1" BasedOnMojikumiSet="$ID/Space">
          <Properties><OverrideMojikumiAkiList type="list">
            <OverrideMojikumiAkiType TargetMojikumiClass="3" Desired="50"/>
          </OverrideMojikumiAkiList></Properties>
        </MojikumiTable>
        <MojikumiTable/>)");
    im.composite_fonts(list);
    im.mojikumi_tables(list);
    ASSERT_EQ(im.styles.compositeFonts.size(), 2u);
    // Names are percent-decoded, with the hex digits in either case: %3a here and %3A in the
    // mojikumi table below both give a colon.
    EXPECT_EQ(im.styles.compositeFonts[0].name, "Mixed:One");
    ASSERT_EQ(im.styles.compositeFonts[0].entries.size(), 1u);
    EXPECT_EQ(im.styles.compositeFonts[0].entries[0].family, "Serif");
    // An element with no name and no entries is kept with empty values, so the vector has one item
    // for each element.
    EXPECT_EQ(im.styles.compositeFonts[1], (doc::CompositeFont{"", {}}));
    ASSERT_EQ(im.styles.mojikumiTables.size(), 2u);
    // Only the class 3 and the desired value 50 were given; the other numbers are 0 and the flags
    // false. BasedOnMojikumiSet keeps its $ID/ prefix, unlike the language of a character.
    EXPECT_EQ(im.styles.mojikumiTables[0],
              (doc::MojikumiTable{"Loose:1", "$ID/Space", {doc::MojikumiAki{3, 0, false, 0, 50, 0, 0, false}}}));
    EXPECT_EQ(im.styles.mojikumiTables[1], doc::MojikumiTable{});
}

// Entries with a size or scale that could set no text are left out, and sizes that are not
// finite take their defaults, so an imported document always passes the check.
TEST(ImportCjk, CompositeFontEntriesPassTheDocumentCheck) {
    // Zero, negative zero and negative sizes or scales drop the entry. Infinity and nan are
    // replaced, so the entry stays, and the extremes 1e-300 and 1e308 are finite and positive and
    // stay too.
    const struct {
        const char* attribute;
        bool kept;
    } cases[] = {
        {R"(RelativeSize="0")", false},      {R"(RelativeSize="-1")", false},   {R"(RelativeSize="inf")", true},
        {R"(RelativeSize="nan")", true},     {R"(HorizontalScale="0")", false}, {R"(VerticalScale="-50")", false},
        {R"(VerticalScale="1e-300")", true}, {R"(BaselineShift="-inf")", true}, {R"(RelativeSize="1e308")", true},
        {R"(HorizontalScale="-0")", false},
    };
    for (const auto& c : cases) {
        Importer im = importer();
        // The Base entry is valid in each case, so one entry left means that Odd alone was
        // dropped.
        im.composite_fonts(elements(std::string("<CompositeFont Name=\"F\"><CompositeFontEntry Name=\"Base\"/>"
                                                "<CompositeFontEntry Name=\"Odd\" ") +
                                    c.attribute + "/></CompositeFont>"));
        ASSERT_EQ(im.styles.compositeFonts.size(), 1u);
        EXPECT_EQ(im.styles.compositeFonts[0].entries.size(), c.kept ? 2u : 1u) << c.attribute;

        doc::Document d;
        // The check runs for dropped and kept entries alike, so it also covers the defaults that
        // replaced non-finite values.
        d.styles = doc::make_shared_part<doc::Styles>(im.styles);
        EXPECT_TRUE(d.check()) << c.attribute;
    }
}

TEST(ImportCjk, FootnoteOptions) {
    Importer im = importer();
    // Values that differ from the defaults, set so that the test can tell untouched options from
    // reset ones.
    im.footnoteOptions.prefix = "[";
    im.footnoteOptions.rule.width = 20;
    im.footnote_options({});
    EXPECT_EQ(im.footnoteOptions.prefix, "[");  // no element: nothing changes

    im.para_style_names["ParagraphStyle/Note"] = "Note Text";
    // A FootnoteOption starts from the defaults, not from the current options: the prefix and
    // width set above are lost, though the element names neither. RuleTint 150 is limited to 100
    // percent, stored as 1.0.
    im.footnote_options(elements(R"(<FootnoteOption Self="f" RuleTint="150"/>)"));
    doc::FootnoteOptions want = doc::FootnoteOptions::default_();
    want.rule.tint = 1.0f;
    EXPECT_EQ(im.footnoteOptions, want);
    EXPECT_EQ(im.footnoteOptions.prefix, "");
    EXPECT_EQ(im.footnoteOptions.rule.width, 72.0);

    // The raw string needs the X delimiter because the Suffix attribute contains a closing
    // parenthesis followed by a quote, which would otherwise end it. Of the two elements the first
    // wins, so StartAt 9 has no effect.
    im.footnote_options(elements(R"X(
        <FootnoteOption StartAt="-4.5" Prefix=" (" Suffix=")" FootnoteTextStyle="ParagraphStyle/Note"
            FootnoteMarkerStyle="CharacterStyle/Marker%3aA" SeparatorText=". " SpaceBetween="3" Spacer="4"
            FootnoteFirstBaselineOffset=" CapHeight" FootnoteMinimumFirstBaselineOffset="2" EnableStraddling="true"
            RuleOn="false" RuleLineWeight="0.5" RuleTint="-20" RuleLeftIndent="1" RuleWidth="100" RuleOffset="6"
            RuleColor="Color/Paper" FootnoteNumberingStyle="LowerRoman" RestartNumbering="PageRestart"
            ShowPrefixSuffix="PrefixSuffixBoth" MarkerPositioning="SubscriptMarker"/>
        <FootnoteOption StartAt="9"/>)X"));
    const doc::FootnoteOptions& o = im.footnoteOptions;
    // -4.5 is raised to 0, as the field is unsigned.
    EXPECT_EQ(o.startAt, 0u);
    EXPECT_EQ(o.prefix, " (");
    EXPECT_EQ(o.suffix, ")");
    // This style is found in para_style_names. The marker style below was never registered, so its
    // name comes from the reference itself, where the encoded colon turns into a slash.
    EXPECT_EQ(o.paraStyle, "Note Text");
    EXPECT_EQ(o.refCharStyle, "Marker/A");
    EXPECT_EQ(o.separator, ". ");
    EXPECT_EQ(o.spaceBetween, 3.0);
    EXPECT_EQ(o.spaceBefore, 4.0);
    EXPECT_EQ(o.firstBaseline, doc::FirstBaseline::CapHeight);
    EXPECT_EQ(o.firstBaselineMin, 2.0);
    EXPECT_TRUE(o.spanColumns);
    // In order: on, weight, colour, tint, width, offset, left indent. Here a tint of -20 is raised
    // to 0, whereas a negative FillTint on a character becomes 1.0.
    EXPECT_EQ(o.rule, (doc::NoteRule{false, 0.5, "[Paper]", 0.0f, 100.0, 6.0, 1.0}));
    EXPECT_EQ(o.style, doc::NumberStyle::LowerRoman);
    EXPECT_EQ(o.restart, doc::NoteRestart::Page);
    EXPECT_EQ(o.affixIn, doc::AffixIn::Both);
    EXPECT_EQ(o.refPosition, doc::Position::Subscript);

    // Unknown words fall back to a fixed value instead of keeping PageRestart, PrefixSuffixBoth
    // and the others from the previous call. StartAt 1e12 stops at the largest 32-bit number.
    im.footnote_options(elements(R"(<FootnoteOption FootnoteFirstBaselineOffset="Other" RestartNumbering="Often"
        ShowPrefixSuffix="Some" MarkerPositioning="Middle" StartAt="1e12"/>)"));
    EXPECT_EQ(im.footnoteOptions.firstBaseline, doc::FirstBaseline::Ascent);
    EXPECT_EQ(im.footnoteOptions.restart, doc::NoteRestart::Never);
    EXPECT_EQ(im.footnoteOptions.affixIn, doc::AffixIn::None);
    EXPECT_EQ(im.footnoteOptions.refPosition, doc::Position::Normal);
    EXPECT_EQ(im.footnoteOptions.startAt, 4294967295u);
}

TEST(ImportCjk, CrossReferenceFormats) {
    Importer im = importer();
    // A copy, because the import below changes the vector and the test needs the old size and the
    // first name.
    const std::vector<doc::XrefFormat> defaults = im.xrefFormats;
    ASSERT_FALSE(defaults.empty());
    const std::string first = defaults[0].name;
    std::string escaped;  // the name as an XML attribute
    // Escaping the ampersand alone is enough only while the name has no quote and no less-than
    // sign.
    for (const char c : first) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    // The first format reuses the name of a built-in one, to be replaced in place. The first raw
    // string ends right after the opening quote of Name, so that the escaped name can be joined
    // in.
    im.xref_formats(elements(R"(
        <CrossReferenceFormat Self="x1" Name=")" +
                             escaped + R"(">
          <BuildingBlock BlockType="CustomStringBuildingBlock" CustomText="See &quot;&lt;&amp;&gt;&quot; on "/>
          <BuildingBlock BlockType="PageNumberBuildingBlock"/>
        </CrossReferenceFormat>
        <CrossReferenceFormat Self="x2" Name="Partial">
          <BuildingBlock BlockType="PartialParagraphBuildingBlock" AppliedDelimiter="$ID/"/>
          <BuildingBlock BlockType="PartialParagraphBuildingBlock" AppliedDelimiter="," IncludeDelimiter="true"/>
          <BuildingBlock BlockType="CustomStringBuildingBlock" CustomText="$ID/"/>
          <BuildingBlock BlockType="MysteryBuildingBlock"/>
          <BuildingBlock CustomText="no type"/>
          <Other BlockType="FileNameBuildingBlock"/>
          <BuildingBlock BlockType="FileNameBuildingBlock"/><BuildingBlock BlockType="BookmarkNameBuildingBlock"/>
          <BuildingBlock BlockType="FullParagraphBuildingBlock"/><BuildingBlock BlockType="ParagraphTextBuildingBlock"/>
          <BuildingBlock BlockType="ChapterNumberBuildingBlock"/><BuildingBlock BlockType="ParagraphNumberBuildingBlock"/>
        </CrossReferenceFormat>
        <CrossReferenceFormat/>
        <CrossReferenceFormat Name=""/>)"));
    // Four elements add three formats, since the first replaces a default.
    ASSERT_EQ(im.xrefFormats.size(), defaults.size() + 3);
    EXPECT_EQ(im.xrefFormats[0].name, first);
    // Custom text enters the definition unescaped, next to the tags made from the other blocks.
    EXPECT_EQ(im.xrefFormats[0].definition, R"(See "<&>" on <pageNum />)");
    const std::size_t n = defaults.size();
    EXPECT_EQ(im.xrefFormats[n].name, "Partial");
    // Blocks follow in document order. Custom text of just $ID/ adds nothing, and neither does an
    // unknown block type, a block without a type or an element that is not a BuildingBlock.
    // IncludeDelimiter is false when absent.
    EXPECT_EQ(im.xrefFormats[n].definition,
              R"(<partialPara delim="" includeDelim="false" /><partialPara delim="," includeDelim="true" />)"
              "<fileName /><txtAnchrName /><fullPara /><paraText /><chapNum /><paraNum />");
    // A missing Name becomes Format, while a Name that is present but empty stays empty.
    EXPECT_EQ(im.xrefFormats[n + 1], (doc::XrefFormat{"Format", ""}));
    EXPECT_EQ(im.xrefFormats[n + 2], (doc::XrefFormat{"", ""}));
    EXPECT_EQ(im.xref_format_names.at("x1"), first);
    EXPECT_EQ(im.xref_format_names.at("x2"), "Partial");
    // Formats without Self get no entry here, unlike kinsoku sets, which use the empty key.
    EXPECT_EQ(im.xref_format_names.size(), 2u);
}

}  // namespace import_cjk_test
