/*
 * Checks how the character attributes of an IDML element become the importer's sparse record. Each
 * test passes rows to check_table, which parses the XML, imports it with a new Importer and
 * compares the result with the expected JSON. A value the importer does not understand is mostly
 * left out, so an empty object is the expected result for a rejected attribute as well as for a
 * missing one. Several rows put two or more attributes together to show that one does not disturb
 * the other, or that one overrides the other.
 */
#include <string>

#include <gtest/gtest.h>

#include "idml/import.h"
#include "idml/tests/import_helpers.h"
#include "json/parse.h"
#include "json/record.h"

namespace import_char_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;
using import_helpers::importer;

// One row: an element with the attributes under test, and the record it must give. The comparison
// is of whole records, so a field that should not be there fails the row just as a missing one
// does.
struct Case {
    const char* idml;
    const char* want;  // the sparse record as JSON
};

// The ASSERT inside returns from this helper alone, so expected JSON that does not parse ends the
// current table at that row.
void check_table(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // A new importer for each row keeps names or state from one row out of the next.
        Importer im = importer();
        // The one condition the importer knows. Rows that refer to Condition/X rely on that name
        // being absent here.
        im.condition_names["Condition/A"] = "Alpha";
        const auto want = json::parse(c.want);
        ASSERT_TRUE(want) << c.want;
        // Going through a JSON value lets one comparison cover all the fields and tells an absent
        // field from one that is null, empty or false.
        EXPECT_EQ(json::to_value(im.char_attrs(element(c.idml))), *want) << c.idml;
    }
}

// The font family is the part before the tab, after trimming: a leading tab is trimmed away, which
// is why a tab followed by Bold gives the family Bold. The rows write the tab as a character
// reference because an XML parser turns a literal tab in an attribute into a space. FontStyle,
// unlike the family, keeps its outer spaces.
TEST(ImportChar, FontSizeAndSpacing) {
    // A recognised KerningMethod wins over KerningValue; an unknown method falls back to the
    // value. Percentages become fractions, so HorizontalScale 80 is 0.8. Tsume and Jidori are
    // limited to their range: 150 percent becomes 1.0, -3 becomes 0 and 20000.7 becomes 10000,
    // while nan is dropped instead of limited. A negative aki is stored as null, which differs
    // from leaving it out. The LeadingModel word is matched exactly, so a leading space makes it
    // unknown.
    check_table({
        {R"(<E/>)", R"({})"},
        {R"(<E AppliedFont=" Minion Pro&#9;Bold"/>)", R"({"fontFamily": "Minion Pro"})"},
        {R"(<E AppliedFont="$ID/"/>)", R"({})"},
        {R"(<E AppliedFont="&#9;Bold"/>)", R"({"fontFamily": "Bold"})"},
        {R"(<E AppliedFont=" &#9; "/>)", R"({})"},
        {R"(<E><Properties><AppliedFont type="string">Arial</AppliedFont></Properties></E>)",
         R"({"fontFamily": "Arial"})"},
        {R"(<E FontStyle=" Bold "/>)", R"({"fontStyle": " Bold "})"},
        {R"(<E PointSize="11.5"/>)", R"({"size": 11.5})"},
        {R"(<E PointSize="inf"/>)", R"({})"},
        {R"(<E><Properties><Leading type="enumeration"> Auto </Leading></Properties></E>)",
         R"({"leading": {"kind": "auto"}})"},
        {R"(<E Leading="14"/>)", R"({"leading": {"kind": "points", "value": 14}})"},
        {R"(<E Leading="tall"/>)", R"({})"},
        {R"(<E KerningMethod="$ID/Optical" KerningValue="20"/>)", R"({"kerning": {"kind": "optical"}})"},
        {R"(<E KerningMethod="$ID/$ID/Metrics - Roman Only"/>)", R"({"kerning": {"kind": "metrics"}})"},
        {R"(<E KerningMethod="Mystery" KerningValue="20"/>)", R"({"kerning": {"kind": "manual", "value": 20}})"},
        {R"(<E KerningValue="-40"/>)", R"({"kerning": {"kind": "manual", "value": -40}})"},
        {R"(<E KerningValue="1e10"/>)", R"({})"},
        {R"(<E Tracking="-25"/>)", R"({"tracking": -25})"},
        {R"(<E LeadingAki="-1" TrailingAki="2"/>)", R"({"leadingAki": null, "trailingAki": 2})"},
        {R"(<E Tsume="150" Jidori="-3"/>)", R"({"tsume": 1.0, "jidori": 0})"},
        {R"(<E Tsume="50" Jidori="20000.7"/>)", R"({"tsume": 0.5, "jidori": 10000})"},
        {R"(<E Tsume="nan" Jidori="nan"/>)", R"({})"},
        {R"(<E LeadingModel="LeadingModelAkiBelow" CharacterAlignment="AlignEmTop"/>)",
         R"({"leadingModel": "akiBelow", "characterAlignment": "emTop"})"},
        {R"(<E LeadingModel=" LeadingModelRoman" CharacterAlignment="alignemtop"/>)", R"({})"},
        {R"(<E HorizontalScale="80" VerticalScale="125" BaselineShift="-2" Skew="12"/>)",
         R"({"hScale": 0.8, "vScale": 1.25, "baselineShift": -2, "skew": 12})"},
        {R"(<E HorizontalScale="nan" VerticalScale="-inf" BaselineShift="inf"/>)", R"({})"},
    });
}

// Colour references are trimmed before lookup, and a fill whose colour is unknown becomes [None]
// instead of being left out. Booleans may have spaces around them but must be lower case, so False
// sets nothing.
TEST(ImportChar, ColourCaseAndLines) {
    // Negative tints differ by field: FillTint -1 gives 1.0, but UnderlineTint -1 gives no field.
    // Line weights and offsets may be negative, so -10 and -8999 are kept, while weights of -9999
    // and -9000 leave the field out. A tint of 0 is a real value and stays in the record.
    check_table({
        {R"(<E FillColor=" Color/Black " FillTint="-1"/>)", R"({"fill": "[Black]", "fillTint": 1.0})"},
        {R"(<E StrokeColor="Swatch/None" StrokeTint="50" StrokeWeight="0.5"/>)",
         R"({"stroke": "[None]", "strokeTint": 0.5, "strokeWeight": 0.5})"},
        {R"(<E FillColor="Color/Nowhere"/>)", R"({"fill": "[None]"})"},
        {R"(<E Capitalization="CapToSmallCap" Position=" Superscript "/>)",
         R"({"capitalization": "openTypeAllSmallCaps", "position": "superscript"})"},
        {R"(<E Capitalization="Small Caps" Position="Sup"/>)", R"({})"},
        {R"(<E Underline="true" StrikeThru=" false " Ligatures="False"/>)",
         R"({"underline": true, "strikethrough": false})"},
        {R"(<E UnderlineTint="-1" UnderlineWeight="-9999" UnderlineColor="Text Color"/>)", R"({})"},
        {R"(<E UnderlineWeight="-10" UnderlineOffset="3" UnderlineTint="50" UnderlineColor="Color/Paper"/>)",
         R"({"underlineWeight": -10, "underlineOffset": 3, "underlineTint": 0.5, "underlineColor": "[Paper]"})"},
        {R"(<E StrikeThruColor="" StrikeThruTint="0" StrikeThruWeight="-9000" StrikeThruOffset="-8999"/>)",
         R"({"strikethroughTint": 0.0, "strikethroughOffset": -8999})"},
    });
}

// An empty otfFeatures list is not the same as no list: it says that a setting was understood but
// adds no feature tag, where an unknown word leaves the field out.
TEST(ImportChar, OpenTypeFeatures) {
    // OTFStylisticSets is a bit mask: 5 is binary 101, so bits 0 and 2 give ss01 and ss03, and a
    // negative mask gives an empty list. For OTFContextualAlternate it is false that adds a tag,
    // with a minus sign, and true that adds none. Tags from several attributes gather in one list.
    check_table({
        {R"(<E OTFFigureStyle="TabularOldstyle"/>)", R"({"otfFeatures": ["tnum", "onum"]})"},
        {R"(<E OTFFigureStyle="Default"/>)", R"({"otfFeatures": []})"},
        {R"(<E OTFFigureStyle="Oldstyle"/>)", R"({})"},
        {R"(<E OTFContextualAlternate="false"/>)", R"({"otfFeatures": ["-calt"]})"},
        {R"(<E OTFContextualAlternate="true"/>)", R"({"otfFeatures": []})"},
        {R"(<E OTFStylisticSets="5"/>)", R"({"otfFeatures": ["ss01", "ss03"]})"},
        {R"(<E OTFStylisticSets="-5"/>)", R"({"otfFeatures": []})"},
        {R"(<E OTFFraction="true" OTFSwash="true" OTFFraction2="false" OTFLocale="false"/>)",
         R"({"otfFeatures": ["frac", "swsh", "-locl"]})"},
        {R"(<E OTFDiscretionaryLigature="yes"/>)", R"({})"},
    });
}

// RubyFlag decides about ruby: false clears the text even when RubyString is set, true without a
// string gives empty text, and a string without the flag is ignored. An unknown KentenKind still
// turns kenten on but sets no character, and None clears both. As a child of Properties,
// KentenKind is not read, in contrast to AppliedFont and Leading.
TEST(ImportChar, EastAsianArabicAndOther) {
    // AppliedConditions is split at spaces and each part looked up: unknown parts are dropped,
    // repeated ones stay repeated, and if nothing is left the field is missing. The $ID/ prefix of
    // a language is removed even when doubled, and the empty rest is kept as a value, whereas an
    // empty font family is left out.
    check_table({
        {R"(<E GlyphForm="JIS04Form" PositionalForm="Initial"/>)",
         R"({"glyphForm": "JIS04Form", "positionalForm": "Initial"})"},
        {R"(<E NoBreak="true" Tatechuyoko="false" TatechuyokoXOffset="1" TatechuyokoYOffset="-1"/>)",
         R"({"noBreak": true, "tateChuYoko": false, "tateChuYokoXOffset": 1, "tateChuYokoYOffset": -1})"},
        {R"(<E RubyFlag="false" RubyString="x"/>)", R"({"ruby": ""})"},
        {R"(<E RubyFlag="true" RubyString=" かな"/>)", R"({"ruby": " かな"})"},
        {R"(<E RubyFlag="true"/>)", R"({"ruby": ""})"},
        {R"(<E RubyString="かな"/>)", R"({})"},
        {R"(<E KentenKind="Custom"/>)", R"({"kenten": true})"},
        {R"(<E KentenKind="Custom" KentenCustomCharacter="*"/>)", R"({"kenten": true, "kentenCharacter": "*"})"},
        {R"(<E KentenKind="None"/>)", R"({"kenten": false, "kentenCharacter": ""})"},
        {R"(<E KentenKind="KentenSesameDot"/>)", R"({"kenten": true, "kentenCharacter": "﹅"})"},
        {R"(<E KentenKind="Sparkles"/>)", R"({"kenten": true})"},
        {R"(<E><Properties><KentenKind type="enumeration">None</KentenKind></Properties></E>)", R"({})"},
        {R"(<E DigitsType=" HindiDigits" CharacterDirection="RightToLeftDirection" Kashidas="KashidasOff"/>)",
         R"({"digits": "hindi", "characterDirection": "rightToLeft", "allowKashidas": false})"},
        {R"(<E Kashidas="DefaultKashidas" DiacriticPosition=" LoosePosition "/>)",
         R"({"allowKashidas": true, "diacriticPosition": "loose"})"},
        {R"(<E Kashidas="Off" DigitsType="Roman" CharacterDirection="Up" DiacriticPosition="Near"/>)", R"({})"},
        {R"(<E XOffsetDiacritic="2" YOffsetDiacritic="inf"/>)", R"({"diacriticXOffset": 2})"},
        {R"(<E AppliedConditions="Condition/A Condition/X"/>)", R"({"conditions": ["Alpha"]})"},
        {R"(<E AppliedConditions=" Condition/A  Condition/A "/>)", R"({"conditions": ["Alpha", "Alpha"]})"},
        {R"(<E AppliedConditions="Condition/X"/>)", R"({})"},
        {R"(<E AppliedLanguage="$ID/English: USA"/>)", R"({"language": "English: USA"})"},
        {R"(<E AppliedLanguage=" $ID/$ID/ "/>)", R"({"language": ""})"},
    });
}

}  // namespace import_char_test
