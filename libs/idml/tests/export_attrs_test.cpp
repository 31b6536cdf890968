/*
 * Checks the IDML text that `char_attrs` and `para_attrs` of `Ex` write for character and
 * paragraph attributes. Most tests fill a fresh set of attributes, let the writer work on a bare
 * element named "E", and compare the whole result with a golden text, so an extra attribute or a
 * changed order fails as well. The writers set attributes straight on the element but collect
 * child properties in a separate vector, which `with_props` must join to it before the text is
 * complete. Character attributes also record the faces they use in `ex.fonts`, which is compared
 * too.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/document.h"
#include "export_helpers.h"
#include "idml/export.h"

namespace export_attrs_test {

using namespace brivane;
using namespace brivane::idml::export_;
using export_helpers::lint;
using export_helpers::written;
using Fonts = std::map<std::string, std::set<std::string>>;

// The whole tables: every attribute in its place.
const char* const ROOT_CHAR =
    "<E LeadingAki=\"-1\" TrailingAki=\"-1\" Tsume=\"0\" Jidori=\"0\" LeadingModel=\"LeadingModelRoman\""
    " CharacterAlignment=\"AlignBaseline\" FontStyle=\"Regular\" PointSize=\"12\""
    " KerningMethod=\"$ID/Metrics\" Tracking=\"0\" HorizontalScale=\"100\" VerticalScale=\"100\""
    " BaselineShift=\"0\" Skew=\"0\" FillColor=\"Color/Black\" FillTint=\"100\""
    " StrokeColor=\"Swatch/None\" StrokeTint=\"100\" StrokeWeight=\"1\" Capitalization=\"Normal\""
    " Position=\"Normal\" Underline=\"false\" StrikeThru=\"false\" Ligatures=\"true\""
    " UnderlineWeight=\"-9999\" UnderlineOffset=\"-9999\" UnderlineTint=\"100\""
    " StrikeThruWeight=\"-9999\" StrikeThruOffset=\"-9999\" StrikeThruTint=\"100\""
    " OTFDiscretionaryLigature=\"false\" OTFFraction=\"false\" OTFOrdinal=\"false\" OTFSwash=\"false\""
    " OTFTitling=\"false\" OTFContextualAlternate=\"true\" OTFSlashedZero=\"false\""
    " OTFProportionalMetrics=\"false\" OTFHVKana=\"false\" OTFLocale=\"true\" OTFMark=\"true\""
    " OTFHistorical=\"false\" OTFStylisticAlternate=\"false\" OTFJustificationAlternate=\"false\""
    " OTFRomanItalics=\"false\" OTFFigureStyle=\"Default\" OTFStylisticSets=\"0\" GlyphForm=\"\""
    " NoBreak=\"false\" DigitsType=\"DefaultDigits\" CharacterDirection=\"DefaultDirection\""
    " Kashidas=\"DefaultKashidas\" DiacriticPosition=\"DefaultPosition\" XOffsetDiacritic=\"0\""
    " YOffsetDiacritic=\"0\" PositionalForm=\"\" RubyFlag=\"false\" RubyString=\"\" KentenKind=\"None\""
    " TatechuyokoXOffset=\"0\" TatechuyokoYOffset=\"0\" Tatechuyoko=\"false\" AppliedConditions=\"\""
    " AppliedLanguage=\"$ID/English: USA\">\n"
    "\t<Properties>\n"
    "\t\t<AppliedFont type=\"string\">Source Serif 4</AppliedFont>\n"
    "\t\t<Leading type=\"enumeration\">Auto</Leading>\n"
    "\t</Properties>\n"
    "</E>\n";

// Pairs with the paragraph test EveryAttributeSet, whose chosen values show up here: list "Steps",
// start at 3, kashida width 1.5, two split columns, a red rule above and offsets 1 to 8. The
// shading tint 20.000000298 is the float 0.2 widened to double, times 100, at nine decimals.
const char* const ROOT_PARA =
    "<E KinsokuType=\"\" KinsokuHangType=\"None\" BunriKinshi=\"false\" Rensuuji=\"true\""
    " TreatIdeographicSpaceAsSpace=\"false\" AppliedNumberingList=\"NumberingList/Steps\""
    " NumberingContinue=\"false\" NumberingStartAt=\"3\" Justification=\"LeftAlign\""
    " ParagraphDirection=\"LeftToRightDirection\" Kashidas=\"DefaultKashidas\""
    " ParagraphJustification=\"\" ParagraphKashidaWidth=\"1.5\" LeftIndent=\"0\" RightIndent=\"0\""
    " FirstLineIndent=\"0\" LastLineIndent=\"0\" SpaceBefore=\"0\" SpaceAfter=\"0\" DropCapLines=\"0\""
    " DropCapCharacters=\"0\" GridAlignment=\"AlignToBaseline\" GridAlignFirstLineOnly=\"true\""
    " Composer=\"HL Composer\" Hyphenation=\"true\" HyphenateWordsLongerThan=\"5\""
    " HyphenateAfterFirst=\"2\" HyphenateBeforeLast=\"2\" HyphenateLadderLimit=\"3\""
    " HyphenationZone=\"36\" HyphenateCapitalizedWords=\"true\" HyphenateLastWord=\"true\""
    " HyphenateAcrossColumns=\"true\" HyphenWeight=\"5\" MinimumWordSpacing=\"80\""
    " DesiredWordSpacing=\"100\" MaximumWordSpacing=\"133\" MinimumLetterSpacing=\"0\""
    " DesiredLetterSpacing=\"0\" MaximumLetterSpacing=\"0\" MinimumGlyphScaling=\"100\""
    " DesiredGlyphScaling=\"100\" MaximumGlyphScaling=\"100\" AutoLeading=\"120\""
    " SingleWordJustification=\"FullyJustified\" KeepWithNext=\"0\" KeepLinesTogether=\"false\""
    " KeepAllLinesTogether=\"true\" KeepFirstLines=\"2\" KeepLastLines=\"2\" StartParagraph=\"Anywhere\""
    " SpanColumnType=\"SplitColumns\" RuleAbove=\"true\" RuleAboveLineWeight=\"1\" RuleAboveTint=\"100\""
    " RuleAboveWidth=\"ColumnWidth\" RuleAboveOffset=\"0\" RuleAboveLeftIndent=\"0\""
    " RuleAboveRightIndent=\"0\" RuleBelow=\"false\" RuleBelowLineWeight=\"1\" RuleBelowTint=\"100\""
    " RuleBelowWidth=\"ColumnWidth\" RuleBelowOffset=\"0\" RuleBelowLeftIndent=\"0\""
    " RuleBelowRightIndent=\"0\" BulletsAndNumberingListType=\"NoList\" ParagraphShadingOn=\"false\""
    " ParagraphShadingTint=\"20.000000298\" ParagraphShadingTopOffset=\"1\""
    " ParagraphShadingLeftOffset=\"2\" ParagraphShadingBottomOffset=\"3\""
    " ParagraphShadingRightOffset=\"4\" ParagraphBorderOn=\"false\" ParagraphBorderTint=\"100\""
    " ParagraphBorderTopLineWeight=\"1\" ParagraphBorderLeftLineWeight=\"1\""
    " ParagraphBorderBottomLineWeight=\"1\" ParagraphBorderRightLineWeight=\"1\""
    " ParagraphBorderTopOffset=\"5\" ParagraphBorderLeftOffset=\"6\" ParagraphBorderBottomOffset=\"7\""
    " ParagraphBorderRightOffset=\"8\">\n"
    "\t<Properties>\n"
    "\t\t<Mojikumi type=\"object\">MojikumiTable/Mine</Mojikumi>\n"
    "\t\t<KinsokuSet type=\"object\">KinsokuTable/Hard</KinsokuSet>\n"
    "\t\t<AllNestedStyles type=\"list\"/>\n"
    "\t\t<AllNestedLineStyles type=\"list\"/>\n"
    "\t\t<AllGREPStyles type=\"list\"/>\n"
    "\t\t<SpanSplitColumnCount type=\"long\">2</SpanSplitColumnCount>\n"
    "\t\t<RuleAboveColor type=\"object\">Color/Red</RuleAboveColor>\n"
    "\t\t<RuleBelowColor type=\"object\">Color/Black</RuleBelowColor>\n"
    "\t\t<TabList type=\"list\"/>\n"
    "\t\t<BalanceRaggedLines type=\"enumeration\">NoBalancing</BalanceRaggedLines>\n"
    "\t\t<ParagraphShadingColor type=\"object\">Color/Black</ParagraphShadingColor>\n"
    "\t\t<ParagraphBorderColor type=\"object\">Color/Black</ParagraphBorderColor>\n"
    "\t</Properties>\n"
    "</E>\n";

// Gives an exporter over a new document, so the faces collected in one case cannot reach another.
Ex state() {
    auto d = std::make_shared<doc::Document>();
    color::Swatch red;
    // The cases count on this name: "Red" resolves to "Color/Red", while names such as "Nowhere",
    // "Missing" and "Gone" match no swatch and come out as "Swatch/None".
    red.name = "Red";
    red.value = color::SwatchValue::Color{color::Color::rgb(1, 0, 0), color::ColorType::Process};
    d->swatches.push_back(red);
    return Ex(d, false);
}

// The element "E" with what the writers gave it, its properties first.
template <class Write>
std::string element(Write write) {
    // A bare element, so that what appears in the result came from the writer under test.
    El e("E");
    std::vector<Node> props;
    write(e, props);
    // Both are moved from here on; only `done` holds the element with its properties.
    const El done = with_props(std::move(e), std::move(props));
    // The lint must report nothing. Being an EXPECT, a complaint does not stop the golden
    // comparison, so one run shows both failures.
    EXPECT_EQ(lint(part_text(done)), "");
    return written(done);
}

// Starts with the ">" that ends the start tag, so a golden is written as "<E" or "<E Name=\"x\""
// without its bracket, followed by this call. Each line passed in must bring its own two tabs and
// its newline.
std::string props_of(const std::string& lines) { return ">\n\t<Properties>\n" + lines + "\t</Properties>\n</E>\n"; }

// Covers single attributes and the combinations that affect each other, such as family with style
// or a kenten switch with its own mark.
TEST(ExportCharAttrs, Records) {
    // `what` is printed on failure to tell the cases apart. `fonts` holds the faces the case must
    // record, family by family, and is empty when no family is set.
    struct Case {
        const char* what;
        std::function<void(doc::CharAttrs&)> set;
        std::string golden;
        Fonts fonts;
    };
    using doc::CharAttrs;
    const Case cases[] = {
        {"empty", [](CharAttrs&) {}, "<E/>\n", {}},
        {"family alone",
         [](CharAttrs& a) { a.fontFamily = "Minion Pro"; },
         "<E" + props_of("\t\t<AppliedFont type=\"string\">Minion Pro</AppliedFont>\n"),
         {{"Minion Pro", {"Regular"}}}},
        {"family and style",
         [](CharAttrs& a) {
             // The two halves of a face go to different places: the style becomes an attribute and
             // the family a property. Together they are recorded as one face, "Minion Pro" with
             // "Bold Italic"; a family without a style is recorded as "Regular".
             a.fontStyle = "Bold Italic";
             a.fontFamily = "Minion Pro";
             // Leading in points is written with type "unit", while automatic leading, tested
             // below, is an "enumeration" with the word Auto.
             a.leading = doc::Leading::points(14);
         },
         "<E FontStyle=\"Bold Italic\"" + props_of("\t\t<AppliedFont type=\"string\">Minion Pro</AppliedFont>\n"
                                                   "\t\t<Leading type=\"unit\">14</Leading>\n"),
         {{"Minion Pro", {"Bold Italic"}}}},
        {"style alone records no face", [](CharAttrs& a) { a.fontStyle = "Bold"; }, "<E FontStyle=\"Bold\"/>\n", {}},
        {"leading auto",
         [](CharAttrs& a) { a.leading = doc::Leading::automatic(); },
         "<E" + props_of("\t\t<Leading type=\"enumeration\">Auto</Leading>\n"),
         {}},
        {"kerning manual",
         [](CharAttrs& a) { a.kerning = doc::Kerning::manual(20); },
         "<E KerningValue=\"20\"/>\n",
         {}},
        {"kerning none", [](CharAttrs& a) { a.kerning = doc::Kerning::none(); }, "<E KerningMethod=\"None\"/>\n", {}},
        {"kerning metrics",
         [](CharAttrs& a) { a.kerning = doc::Kerning::metrics(); },
         "<E KerningMethod=\"$ID/Metrics\"/>\n",
         {}},
        {"kerning optical",
         [](CharAttrs& a) { a.kerning = doc::Kerning::optical(); },
         "<E KerningMethod=\"$ID/Optical\"/>\n",
         {}},
        {"scales and tints",
         [](CharAttrs& a) {
             // The tint is a float, and widening it to double shows its error: 0.3f is
             // 0.30000001192, which gives 30.000001192 as a percentage. The golden fixes that
             // digit string on purpose of exactness, not a rounded 30.
             a.fillTint = 0.3f;
             // The scale suffers no such widening and comes out as a plain 90.
             a.hScale = 0.9;
             a.fill = "Red";
             // A name with no swatch must still be written, as "Swatch/None", so that the
             // reference stays valid. The empty name tested further down behaves differently.
             a.stroke = "Nowhere";
         },
         "<E HorizontalScale=\"90\" FillColor=\"Color/Red\" FillTint=\"30.000001192\" StrokeColor=\"Swatch/None\"/>\n",
         {}},
        {"explicitly automatic",
         [](CharAttrs& a) {
             // Automatic is not the same as unset: it writes a marker number, -9999 for line
             // weights and offsets and -1 for aki. An unset attribute writes nothing.
             a.underlineWeight = json::Tri<double>::automatic();
             a.leadingAki = json::Tri<double>::automatic();
             // Ordinary numbers beside the automatic ones show that each attribute picks its form
             // by itself.
             a.trailingAki = 2.5;
             a.strikethroughOffset = json::Tri<double>::automatic();
             a.underlineOffset = -1.5;
         },
         "<E LeadingAki=\"-1\" TrailingAki=\"2.5\" UnderlineWeight=\"-9999\" UnderlineOffset=\"-1.5\""
         " StrikeThruOffset=\"-9999\"/>\n",
         {}},
        {"position normal", [](CharAttrs& a) { a.position = doc::Position::Normal; }, "<E Position=\"Normal\"/>\n", {}},
        {"empty colours write nothing",
         [](CharAttrs& a) {
             // An empty colour name writes no attribute at all, unlike an unknown name, which
             // writes "Swatch/None". The tint next to it is still written.
             a.underlineColor = "";
             a.strikethroughColor = "";
             // One half is exact in a float, so the percentage is a clean 50.
             a.strikethroughTint = 0.5f;
         },
         "<E StrikeThruTint=\"50\"/>\n",
         {}},
        {"features empty",
         [](CharAttrs& a) { a.otfFeatures = std::vector<std::string>{}; },
         "<E OTFDiscretionaryLigature=\"false\" OTFFraction=\"false\" OTFOrdinal=\"false\" OTFSwash=\"false\""
         " OTFTitling=\"false\" OTFContextualAlternate=\"true\" OTFSlashedZero=\"false\""
         " OTFProportionalMetrics=\"false\" OTFHVKana=\"false\" OTFLocale=\"true\" OTFMark=\"true\""
         " OTFHistorical=\"false\" OTFStylisticAlternate=\"false\" OTFJustificationAlternate=\"false\""
         " OTFRomanItalics=\"false\" OTFFigureStyle=\"Default\" OTFStylisticSets=\"0\"/>\n",
         {}},
        {"features set",
         [](CharAttrs& a) {
             // A feature list writes each switch, listed or not. "-calt" turns off a switch that
             // is on for an empty list, while locl and mark stay on. "tnum" and "onum" join into
             // one figure style, and the stylistic sets become bits: ss02 is 2 and ss05 is 16,
             // together 18.
             a.otfFeatures = std::vector<std::string>{"ss02", "dlig", "-calt", "ss05", "tnum", "onum", "ital"};
         },
         "<E OTFDiscretionaryLigature=\"true\" OTFFraction=\"false\" OTFOrdinal=\"false\" OTFSwash=\"false\""
         " OTFTitling=\"false\" OTFContextualAlternate=\"false\" OTFSlashedZero=\"false\""
         " OTFProportionalMetrics=\"false\" OTFHVKana=\"false\" OTFLocale=\"true\" OTFMark=\"true\""
         " OTFHistorical=\"false\" OTFStylisticAlternate=\"false\" OTFJustificationAlternate=\"false\""
         " OTFRomanItalics=\"true\" OTFFigureStyle=\"TabularOldstyle\" OTFStylisticSets=\"18\"/>\n",
         {}},
        {"kenten custom",
         [](CharAttrs& a) {
             // The mark wins over the switch: although kenten is false, a custom kind is written.
             a.kenten = false;
             // This mark is also the one the reading table gives for "KentenWhiteCircle", yet the
             // writer must use "Custom" and the character itself.
             a.kentenCharacter = "\u25CB";
         },
         "<E KentenKind=\"Custom\" KentenCustomCharacter=\"\u25CB\"/>\n",
         {}},
        {"kenten alone", [](CharAttrs& a) { a.kenten = true; }, "<E KentenKind=\"KentenSesameDot\"/>\n", {}},
        {"empty mark alone", [](CharAttrs& a) { a.kentenCharacter = ""; }, "<E/>\n", {}},
        {"ruby empty", [](CharAttrs& a) { a.ruby = ""; }, "<E RubyFlag=\"false\" RubyString=\"\"/>\n", {}},
        {"ruby", [](CharAttrs& a) { a.ruby = "ka<n>"; }, "<E RubyFlag=\"true\" RubyString=\"ka&lt;n&gt;\"/>\n", {}},
        {"conditions",
         [](CharAttrs& a) {
             // Names are joined by one space, and spaces within a name stay as they are. The colon
             // and the percent sign are escaped, so the second name ends as "Teacher%3a notes
             // 50%25".
             a.conditions = std::vector<std::string>{"Draft", "Teacher: notes 50%"};
         },
         "<E AppliedConditions=\"Condition/Draft Condition/Teacher%3a notes 50%25\"/>\n",
         {}},
        {"no conditions",
         [](CharAttrs& a) { a.conditions = std::vector<std::string>{}; },
         "<E AppliedConditions=\"\"/>\n",
         {}},
        {"language",
         [](CharAttrs& a) { a.language = "English: USA"; },
         "<E AppliedLanguage=\"$ID/English: USA\"/>\n",
         {}},
        {"never written",
         [](CharAttrs& a) {
             // These two are set on the attributes but must leave no trace in this element.
             a.change = doc::ChangeMark::Inserted;
             a.xmlTag = "p";
         },
         "<E/>\n",
         {}},
    };
    for (const Case& c : cases) {
        doc::CharAttrs a;
        c.set(a);
        // A new exporter for each case, because char_attrs adds to its fonts and the next line but
        // one compares them whole.
        Ex ex = state();
        EXPECT_EQ(element([&](El& e, std::vector<Node>& p) { ex.char_attrs(e, p, a); }), c.golden) << c.what;
        // Must come after the element is written, since writing is what fills the fonts.
        EXPECT_EQ(ex.fonts, c.fonts) << c.what;
    }
}

// Calls the writer three times on one element that already has attributes, to show what is
// replaced, what is added and what is gathered.
TEST(ExportCharAttrs, KeepsPlaceAndCollectsFaces) {
    Ex ex = state();
    El e("CharacterStyleRange");
    e.set("AppliedCharacterStyle", "CharacterStyle/$ID/[No character style]");
    // Set beforehand so that the writer has to replace it. The golden keeps Position in second
    // place with the new word, which shows that a second setting does not move an attribute to the
    // end.
    e.set("Position", "Superscript");
    std::vector<Node> props;
    doc::CharAttrs a;
    a.size = 9;
    a.position = doc::Position::OtDenominator;
    a.fontFamily = "Serif";
    ex.char_attrs(e, props, a);
    doc::CharAttrs b;
    // The same family with another style, so the family must end up with two styles under one key.
    b.fontFamily = "Serif";
    b.fontStyle = "Italic";
    ex.char_attrs(e, props, b);
    ex.char_attrs(e, props, a);  // a face met again is recorded once
    // Written without its properties, as they were not joined to the element. FontStyle from the
    // second call is still there after the third, since an unset attribute does not erase an
    // earlier one.
    EXPECT_EQ(written(e),
              "<CharacterStyleRange AppliedCharacterStyle=\"CharacterStyle/$ID/[No character style]\""
              " Position=\"OTDenominator\" PointSize=\"9\" FontStyle=\"Italic\"/>\n");
    // `a` has no style and counts as "Regular". The set keeps one entry for it although it was
    // written twice.
    EXPECT_EQ(ex.fonts, (Fonts{{"Serif", {"Italic", "Regular"}}}));
    // Unlike the fonts, the properties are not merged: each of the three calls adds its own
    // AppliedFont.
    EXPECT_EQ(props.size(), 3u);
}

// Protects the full list and its order; a new character attribute that is written by default has
// to be added to ROOT_CHAR.
TEST(ExportCharAttrs, EveryAttributeSet) {
    // What the styles part writes for the root style: every attribute from the defaults.
    const doc::CharProps defaults;
    // With a single set of properties there is nothing to differ from, so every attribute ends up
    // set.
    const doc::CharAttrs all = doc::CharProps::common(std::span(&defaults, 1));
    Ex ex = state();
    EXPECT_EQ(element([&](El& e, std::vector<Node>& p) { ex.char_attrs(e, p, all); }), ROOT_CHAR);
    EXPECT_EQ(ex.fonts, (Fonts{{"Source Serif 4", {"Regular"}}}));
}

// Covers the paragraph attributes whose output depends on their value: those that switch between
// attribute and property, change type, or write nothing.
TEST(ExportParaAttrs, Records) {
    // There is no font field as in the character cases, because these cases compare the text
    // alone.
    struct Case {
        const char* what;
        std::function<void(doc::ParaAttrs&)> set;
        std::string golden;
    };
    using doc::ParaAttrs;
    const Case cases[] = {
        {"empty", [](ParaAttrs&) {}, "<E/>\n"},
        {"continue numbering", [](ParaAttrs& a) { a.startAt = json::Tri<std::uint32_t>::automatic(); },
         "<E NumberingContinue=\"true\"/>\n"},
        {"start at 1", [](ParaAttrs& a) { a.startAt = 1u; },
         "<E NumberingContinue=\"false\" NumberingStartAt=\"1\"/>\n"},
        {"default list", [](ParaAttrs& a) { a.listName = ""; },
         "<E AppliedNumberingList=\"NumberingList/$ID/[Default]\"/>\n"},
        {"named list", [](ParaAttrs& a) { a.listName = "Steps: 100%"; },
         "<E AppliedNumberingList=\"NumberingList/Steps%3a 100%25\"/>\n"},
        {"unnamed kinsoku set", [](ParaAttrs& a) { a.kinsoku = doc::Kinsoku{}; },
         "<E" + props_of("\t\t<KinsokuSet type=\"enumeration\">Nothing</KinsokuSet>\n")},
        {"named kinsoku set",
         [](ParaAttrs& a) {
             // Only the name of the set reaches the output, with its colon escaped. A set without
             // a name is written as the word "Nothing", and an automatic one is not written.
             a.kinsoku = doc::Kinsoku{"Soft:er", "", "", "", ""};
         },
         "<E" + props_of("\t\t<KinsokuSet type=\"object\">KinsokuTable/Soft%3aer</KinsokuSet>\n")},
        {"no kinsoku set", [](ParaAttrs& a) { a.kinsoku = json::Tri<doc::Kinsoku>::automatic(); }, "<E/>\n"},
        {"mojikumi object", [](ParaAttrs& a) { a.mojikumi = "MojikumiTable/Mine"; },
         "<E" + props_of("\t\t<Mojikumi type=\"object\">MojikumiTable/Mine</Mojikumi>\n")},
        {"mojikumi word", [](ParaAttrs& a) { a.mojikumi = "MojikumiTable"; },
         "<E" + props_of("\t\t<Mojikumi type=\"enumeration\">MojikumiTable</Mojikumi>\n")},
        {"grid none", [](ParaAttrs& a) { a.gridAlign = doc::GridAlign::None; }, "<E GridAlignment=\"None\"/>\n"},
        {"grid all lines", [](ParaAttrs& a) { a.gridAlign = doc::GridAlign::AllLines; },
         "<E GridAlignment=\"AlignToBaseline\" GridAlignFirstLineOnly=\"false\"/>\n"},
        {"grid first line", [](ParaAttrs& a) { a.gridAlign = doc::GridAlign::FirstLineOnly; },
         "<E GridAlignment=\"AlignToBaseline\" GridAlignFirstLineOnly=\"true\"/>\n"},
        {"split all", [](ParaAttrs& a) { a.spanColumns = doc::SpanColumns::split(0); },
         "<E SpanColumnType=\"SplitColumns\"" +
             props_of("\t\t<SpanSplitColumnCount type=\"enumeration\">All</SpanSplitColumnCount>\n")},
        {"span 3", [](ParaAttrs& a) { a.spanColumns = doc::SpanColumns::span(3); },
         "<E SpanColumnType=\"SpanColumns\"" +
             props_of("\t\t<SpanSplitColumnCount type=\"long\">3</SpanSplitColumnCount>\n")},
        {"single column", [](ParaAttrs& a) { a.spanColumns = doc::SpanColumns::single(); },
         "<E SpanColumnType=\"SingleColumn\"/>\n"},
        {"hyphen weight and spacing",
         [](ParaAttrs& a) {
             // Word spacing is a ratio in the model and a percentage in IDML, so 1.0 gives 100.
             a.wordSpaceDesired = 1.0;
             // The weight is written in tenths as a whole number: 0.25 is 2.5 tenths, rounded to
             // 3. The next case fixes the direction for negatives, where -3.5 becomes -4.
             a.hyphWeight = 0.25;
             a.shadingTint = 0.3f;
         },
         "<E HyphenWeight=\"3\" DesiredWordSpacing=\"100\" ParagraphShadingTint=\"30.000001192\"/>\n"},
        {"hyphen weight halves away from zero", [](ParaAttrs& a) { a.hyphWeight = -0.35; },
         "<E HyphenWeight=\"-4\"/>\n"},
        {"tabs",
         [](ParaAttrs& a) {
             // The fields are position, alignment, leader and alignment character. The first tab
             // leaves its character empty and gets "." in the output, while its empty leader stays
             // empty. The second gives both, so a swap of the two strings would show.
             a.tabs =
                 std::vector<doc::TabStop>{{36.5, doc::TabAlign::Char, "", ""}, {72, doc::TabAlign::Right, ". ", ","}};
         },
         "<E" + props_of("\t\t<TabList type=\"list\">\n"
                         "\t\t\t<ListItem type=\"record\">\n"
                         "\t\t\t\t<Alignment type=\"enumeration\">CharacterAlign</Alignment>\n"
                         "\t\t\t\t<AlignmentCharacter type=\"string\">.</AlignmentCharacter>\n"
                         "\t\t\t\t<Leader type=\"string\"></Leader>\n"
                         "\t\t\t\t<Position type=\"unit\">36.5</Position>\n"
                         "\t\t\t</ListItem>\n"
                         "\t\t\t<ListItem type=\"record\">\n"
                         "\t\t\t\t<Alignment type=\"enumeration\">RightAlign</Alignment>\n"
                         "\t\t\t\t<AlignmentCharacter type=\"string\">,</AlignmentCharacter>\n"
                         "\t\t\t\t<Leader type=\"string\">. </Leader>\n"
                         "\t\t\t\t<Position type=\"unit\">72</Position>\n"
                         "\t\t\t</ListItem>\n"
                         "\t\t</TabList>\n")},
        {"empty lists",
         [](ParaAttrs& a) {
             // A list that is set but empty must be written as an empty list element. It is not
             // the same as an unset one, which the first case shows to write nothing.
             a.tabs = std::vector<doc::TabStop>{};
             a.nestedStyles = std::vector<doc::NestedStyle>{};
         },
         "<E" + props_of("\t\t<AllNestedStyles type=\"list\"/>\n"
                         "\t\t<TabList type=\"list\"/>\n")},
        {"nested styles",
         [](ParaAttrs& a) {
             // The first entry pairs the built-in "[None]", written under its IDML name, with an
             // empty string delimiter. The second has a group slash in its name, which comes out
             // as "%3a", and a word as delimiter. The counts and the inclusive flags differ too,
             // so mixed-up entries would fail.
             a.nestedStyles = std::vector<doc::NestedStyle>{
                 {"[None]", false, 2, doc::NestedUntil::of_chars("")},
                 {"Lead/In", true, 1, doc::NestedUntil::of(doc::NestedUntil::Kind::Words)},
             };
             a.nestedLineStyles = std::vector<doc::NestedLineStyle>{{"Caps", 3}};
             // The C++ literal holds one backslash, and the expression must arrive in the output
             // as \d+ without further escaping.
             a.grepStyles = std::vector<doc::GrepStyle>{{"Digits", "\\d+"}};
         },
         "<E" + props_of(
                    "\t\t<AllNestedStyles type=\"list\">\n"
                    "\t\t\t<ListItem type=\"record\">\n"
                    "\t\t\t\t<AppliedCharacterStyle type=\"object\">CharacterStyle/$ID/[No character "
                    "style]</AppliedCharacterStyle>\n"
                    "\t\t\t\t<Delimiter type=\"string\"></Delimiter>\n"
                    "\t\t\t\t<Repetition type=\"long\">2</Repetition>\n"
                    "\t\t\t\t<Inclusive type=\"boolean\">false</Inclusive>\n"
                    "\t\t\t</ListItem>\n"
                    "\t\t\t<ListItem type=\"record\">\n"
                    "\t\t\t\t<AppliedCharacterStyle type=\"object\">CharacterStyle/Lead%3aIn</AppliedCharacterStyle>\n"
                    "\t\t\t\t<Delimiter type=\"enumeration\">AnyWord</Delimiter>\n"
                    "\t\t\t\t<Repetition type=\"long\">1</Repetition>\n"
                    "\t\t\t\t<Inclusive type=\"boolean\">true</Inclusive>\n"
                    "\t\t\t</ListItem>\n"
                    "\t\t</AllNestedStyles>\n"
                    "\t\t<AllNestedLineStyles type=\"list\">\n"
                    "\t\t\t<ListItem type=\"record\">\n"
                    "\t\t\t\t<AppliedCharacterStyle type=\"object\">CharacterStyle/Caps</AppliedCharacterStyle>\n"
                    "\t\t\t\t<LineCount type=\"long\">3</LineCount>\n"
                    "\t\t\t</ListItem>\n"
                    "\t\t</AllNestedLineStyles>\n"
                    "\t\t<AllGREPStyles type=\"list\">\n"
                    "\t\t\t<ListItem type=\"record\">\n"
                    "\t\t\t\t<AppliedCharacterStyle type=\"object\">CharacterStyle/Digits</AppliedCharacterStyle>\n"
                    "\t\t\t\t<GrepExpression type=\"string\">\\d+</GrepExpression>\n"
                    "\t\t\t</ListItem>\n"
                    "\t\t</AllGREPStyles>\n")},
        {"rule off",
         [](ParaAttrs& a) {
             // The rule's switch is left alone and the golden expects it off. The details must be
             // written all the same, so that they are not lost while the rule is off.
             doc::Rule r;
             // No swatch has this name, so the colour property falls back to "Swatch/None".
             r.color = "Missing";
             r.tint = 0.3f;
             // Chooses the other width word, "TextWidth"; the full table covers "ColumnWidth".
             r.columnWidth = false;
             r.offset = -2;
             a.ruleBelow = r;
         },
         "<E RuleBelow=\"false\" RuleBelowLineWeight=\"1\" RuleBelowTint=\"30.000001192\" RuleBelowWidth=\"TextWidth\""
         " RuleBelowOffset=\"-2\" RuleBelowLeftIndent=\"0\" RuleBelowRightIndent=\"0\"" +
             props_of("\t\t<RuleBelowColor type=\"object\">Swatch/None</RuleBelowColor>\n")},
        {"never written",
         [](ParaAttrs& a) {
             // These attributes are set to real values and still must write nothing through
             // para_attrs.
             a.bulletChar = "*";
             a.numberStyle = doc::NumberStyle::LowerRoman;
             a.listSeparator = ". ";
             a.opticalMargin = true;
             a.koreanCharBreaks = true;
             // Automatic here leaves no attribute, in contrast to the automatic start number
             // above, which writes NumberingContinue.
             a.paragraphKashidaWidth = json::Tri<double>::automatic();
         },
         "<E/>\n"},
    };
    // One exporter serves all the cases: para_attrs is called on a const object, while the
    // character test needs a fresh one each time for its fonts.
    const Ex ex = state();
    for (const Case& c : cases) {
        doc::ParaAttrs a;
        c.set(a);
        EXPECT_EQ(element([&](El& e, std::vector<Node>& p) { ex.para_attrs(e, p, a); }), c.golden) << c.what;
    }
}

TEST(ExportParaAttrs, EveryAttributeSet) {
    // The root paragraph style: every attribute, from values unlike the defaults where a
    // default would hide a branch.
    doc::ParaProps props = doc::ParaProps::defaults();
    // An explicit number is needed to bring out NumberingStartAt; an automatic one would only
    // write the continue flag.
    props.startAt = 3u;
    // An automatic width writes nothing, so a number is set to get the attribute into the table.
    props.paragraphKashidaWidth = 1.5;
    // A named set takes the "object" form of KinsokuSet, with a reference in place of the word
    // "Nothing".
    props.kinsoku = doc::Kinsoku{"Hard", "", "", "", ""};
    props.gridAlign = doc::GridAlign::FirstLineOnly;
    // Gives both the split type and a numeric column count; a split of 0 would be written as
    // "All".
    props.spanColumns = doc::SpanColumns::split(2);
    // Only the upper rule is switched on and coloured, so exchanging the two rules would break the
    // golden text.
    props.ruleAbove.on = true;
    props.ruleAbove.color = "Red";
    // Eight different numbers, four here and four for the border. The golden reads them as top,
    // left, bottom and right, so a wrong side or a mix of shading and border is seen at once.
    props.shadingOffsets = {1, 2, 3, 4};
    props.borderOffsets = {5, 6, 7, 8};
    props.listName = "Steps";
    props.mojikumi = "MojikumiTable/Mine";
    const doc::ParaAttrs all = doc::ParaProps::common(std::span(&props, 1));
    const Ex ex = state();
    EXPECT_EQ(element([&](El& e, std::vector<Node>& p) { ex.para_attrs(e, p, all); }), ROOT_PARA);
}

// Both writers work on one element and one property list, as a style range needs. The golden shows
// that attributes and properties follow the order of the calls, the paragraph's before the
// characters'.
TEST(ExportAttrs, CharactersAndParagraphShareTheProperties) {
    Ex ex = state();
    El e("ParagraphStyleRange");
    std::vector<Node> props;
    doc::ParaAttrs p;
    // A default rule is enough to get the whole group of rule attributes, written as off, and one
    // property to place ahead of the font.
    p.ruleAbove = doc::Rule{};
    p.align = doc::Align::AwayFromSpine;
    doc::CharAttrs c;
    c.fontFamily = "Sans";
    c.size = 10;
    ex.para_attrs(e, props, p);
    ex.char_attrs(e, props, c);
    EXPECT_EQ(written(with_props(std::move(e), std::move(props))),
              "<ParagraphStyleRange Justification=\"AwayFromBindingSide\" RuleAbove=\"false\""
              " RuleAboveLineWeight=\"1\" RuleAboveTint=\"100\" RuleAboveWidth=\"ColumnWidth\" RuleAboveOffset=\"0\""
              " RuleAboveLeftIndent=\"0\" RuleAboveRightIndent=\"0\" PointSize=\"10\">\n"
              "\t<Properties>\n"
              "\t\t<RuleAboveColor type=\"object\">Color/Black</RuleAboveColor>\n"
              "\t\t<AppliedFont type=\"string\">Sans</AppliedFont>\n"
              "\t</Properties>\n"
              "</ParagraphStyleRange>\n");
}

// Checks the spelling of one word per case and ignores the rest of the element, which keeps the
// list of values short.
TEST(ExportAttrs, Words) {
    struct Case {
        // The setter receives both kinds of attributes, so one list can cover both writers; each
        // case fills just the one it needs.
        std::function<void(doc::CharAttrs&, doc::ParaAttrs&)> set;
        const char* attribute;
        const char* word;
    };
    using C = doc::CharAttrs;
    using P = doc::ParaAttrs;
    const Case cases[] = {
        {[](C& c, P&) { c.capitalization = doc::Capitalization::AllCaps; }, "Capitalization", "AllCaps"},
        {[](C& c, P&) { c.capitalization = doc::Capitalization::SmallCaps; }, "Capitalization", "SmallCaps"},
        {[](C& c, P&) { c.capitalization = doc::Capitalization::OpenTypeAllSmallCaps; }, "Capitalization",
         "CapToSmallCap"},
        {[](C& c, P&) { c.position = doc::Position::Superscript; }, "Position", "Superscript"},
        {[](C& c, P&) { c.position = doc::Position::Subscript; }, "Position", "Subscript"},
        {[](C& c, P&) { c.position = doc::Position::OtSuperscript; }, "Position", "OTSuperscript"},
        {[](C& c, P&) { c.position = doc::Position::OtSubscript; }, "Position", "OTSubscript"},
        {[](C& c, P&) { c.position = doc::Position::OtNumerator; }, "Position", "OTNumerator"},
        {[](C& c, P&) { c.digits = doc::Digits::Arabic; }, "DigitsType", "ArabicDigits"},
        {[](C& c, P&) { c.digits = doc::Digits::Hindi; }, "DigitsType", "HindiDigits"},
        {[](C& c, P&) { c.digits = doc::Digits::Farsi; }, "DigitsType", "FarsiDigits"},
        {[](C& c, P&) { c.digits = doc::Digits::Native; }, "DigitsType", "NativeDigits"},
        {[](C& c, P&) { c.allowKashidas = false; }, "Kashidas", "KashidasOff"},
        {[](C& c, P&) { c.leadingModel = doc::LeadingModel::CenterDown; }, "LeadingModel", "LeadingModelCenterDown"},
        {[](C& c, P&) { c.characterAlignment = doc::CharacterAlignment::IcfBottom; }, "CharacterAlignment",
         "AlignIcfBottom"},
        {[](C& c, P&) { c.characterDirection = doc::CharacterDirection::RightToLeft; }, "CharacterDirection",
         "RightToLeftDirection"},
        {[](C& c, P&) { c.diacriticPosition = doc::DiacriticPosition::OpenTypeFromBaseline; }, "DiacriticPosition",
         "OpentypePositionFromBaseline"},
        {[](C& c, P&) {
             // Width and shape come from two separate features and are joined into one word:
             // tabular with lining here, proportional with oldstyle and with lining in the next
             // two cases.
             c.otfFeatures = std::vector<std::string>{"tnum", "lnum"};
         },
         "OTFFigureStyle", "TabularLining"},
        {[](C& c, P&) {
             c.otfFeatures = std::vector<std::string>{"pnum", "onum"};
         },
         "OTFFigureStyle", "ProportionalOldstyle"},
        {[](C& c, P&) {
             c.otfFeatures = std::vector<std::string>{"pnum", "lnum"};
         },
         "OTFFigureStyle", "ProportionalLining"},
        {[](C& c, P&) {
             // Sets 1 to 20 are bits: ss01 is 1 and ss20 is 2 to the power 19, or 524288, together
             // 524289. "ss21" and "ss0" are outside the range and must add nothing.
             c.otfFeatures = std::vector<std::string>{"ss01", "ss20", "ss21", "ss0"};
         },
         "OTFStylisticSets", "524289"},
        {[](C&, P& p) { p.align = doc::Align::Center; }, "Justification", "CenterAlign"},
        {[](C&, P& p) { p.align = doc::Align::Right; }, "Justification", "RightAlign"},
        {[](C&, P& p) { p.align = doc::Align::LeftJustified; }, "Justification", "LeftJustified"},
        {[](C&, P& p) { p.align = doc::Align::CenterJustified; }, "Justification", "CenterJustified"},
        {[](C&, P& p) { p.align = doc::Align::RightJustified; }, "Justification", "RightJustified"},
        {[](C&, P& p) { p.singleWordJustify = doc::Align::TowardsSpine; }, "SingleWordJustification", "ToBindingSide"},
        {[](C&, P& p) { p.direction = doc::TextDirection::RightToLeft; }, "ParagraphDirection", "RightToLeftDirection"},
        {[](C&, P& p) { p.kashidas = false; }, "Kashidas", "KashidasOff"},
        {[](C&, P& p) { p.kinsokuHang = doc::KinsokuHang::Regular; }, "KinsokuHangType", "KinsokuHangRegular"},
        {[](C&, P& p) { p.kinsokuHang = doc::KinsokuHang::Force; }, "KinsokuHangType", "KinsokuHangForce"},
        {[](C&, P& p) { p.composer = doc::Composer::SingleLine; }, "Composer", "HL Single"},
        {[](C&, P& p) { p.startParagraph = doc::StartParagraph::NextColumn; }, "StartParagraph", "NextColumn"},
        {[](C&, P& p) { p.startParagraph = doc::StartParagraph::NextFrame; }, "StartParagraph", "NextFrame"},
        {[](C&, P& p) { p.startParagraph = doc::StartParagraph::NextPage; }, "StartParagraph", "NextPage"},
        {[](C&, P& p) { p.startParagraph = doc::StartParagraph::NextOddPage; }, "StartParagraph", "NextOddPage"},
        {[](C&, P& p) { p.startParagraph = doc::StartParagraph::NextEvenPage; }, "StartParagraph", "NextEvenPage"},
        {[](C&, P& p) { p.listType = doc::ListType::Bullets; }, "BulletsAndNumberingListType", "BulletList"},
        {[](C&, P& p) { p.listType = doc::ListType::Numbers; }, "BulletsAndNumberingListType", "NumberedList"},
        {[](C&, P& p) { p.dropCapLines = 3; }, "DropCapLines", "3"},
    };
    for (const Case& c : cases) {
        Ex ex = state();
        doc::CharAttrs ca;
        doc::ParaAttrs pa;
        c.set(ca, pa);
        El e("E");
        std::vector<Node> props;
        // Both writers run for every case, though one of them has nothing set. "Kashidas" is
        // written by either of them, and the idle one must not overwrite or add it.
        ex.char_attrs(e, props, ca);
        ex.para_attrs(e, props, pa);
        // The message carries the attribute and the word because the cases have no name.
        EXPECT_EQ(e.get(c.attribute), c.word) << c.attribute << " " << c.word;
    }
    // Those that are properties.
    doc::ParaAttrs pa;
    // These end up as child properties, not attributes, so they cannot go through the list above
    // and are read with `prop` once joined to the element.
    pa.balanceRagged = true;
    pa.shadingColor = "Red";
    // An unknown colour beside a known one checks that properties use the same "Swatch/None"
    // fallback as attributes.
    pa.borderColor = "Gone";
    El e("E");
    std::vector<Node> props;
    state().para_attrs(e, props, pa);
    const El done = with_props(std::move(e), std::move(props));
    EXPECT_EQ(done.prop("BalanceRaggedLines"), "FullyBalanced");
    EXPECT_EQ(done.prop("ParagraphShadingColor"), "Color/Red");
    EXPECT_EQ(done.prop("ParagraphBorderColor"), "Swatch/None");
}

}  // namespace export_attrs_test
