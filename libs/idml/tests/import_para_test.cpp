/*
 * Checks how `para_attrs` turns the attributes and properties of one element into a sparse
 * paragraph record. The tests are tables of XML and expected JSON that `check_table` runs row by
 * row, comparing the whole record each time. A row therefore also proves that nothing beyond its
 * listed keys was set. Rows with malformed, infinite or unknown values record whether the key is
 * left out, clamped or given a default, which differs from one attribute to the next.
 */
#include <string>

#include <gtest/gtest.h>

#include "idml/import.h"
#include "idml/tests/import_helpers.h"
#include "json/parse.h"
#include "json/record.h"

namespace import_para_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;
using import_helpers::importer;

// One row: an element and the complete record expected from it. A key missing from `want` must be
// missing from the result too, so `{}` says that nothing was imported.
struct Case {
    const char* idml;
    const char* want;  // the sparse record as JSON
};

// Imports each row and compares the two sides as JSON values, so spacing in the expected text
// doesn't matter. Expected text that doesn't parse ends the table at that row, as the fatal check
// returns from this function; a plain mismatch is reported with its XML and the remaining rows
// still run.
void check_table(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        // A fresh importer per row keeps one row from affecting the next.
        Importer im = importer();
        // The rows that use `CharacterStyle/Em` and `KinsokuTable/Mine` depend on these two
        // entries; other references count as unknown.
        im.char_style_names["CharacterStyle/Em"] = "Emphasis";
        im.kinsoku_sets["KinsokuTable/Mine"] = doc::Kinsoku{"Mine", "a", "b", "", ""};
        const auto want = json::parse(c.want);
        ASSERT_TRUE(want) << c.want;
        EXPECT_EQ(json::to_value(im.para_attrs(element(c.idml))), *want) << c.idml;
    }
}

// Tolerance differs by attribute. `CenterAlign ` with a trailing space still centres, but ` None`
// for GridAlignment is not taken as `None` and gives allLines. An unknown Justification sets
// nothing, while an unknown ParagraphDirection gives leftToRight. GridAlignFirstLineOnly changes
// the result only when there is a grid to align to, so with `None` it has no effect.
TEST(ImportPara, AlignmentIndentsAndSpacing) {
    // DropCapLines 3.9 is cut to 3, DropCapCharacters -2 is raised to 0, and AutoLeading 120
    // becomes the factor 1.2. An infinite SpaceAfter is left out. A split needs at least two
    // columns, so a count of 1 gives 2, and a span across `All` is stored as 0. SingleColumn
    // ignores the count, and a count without a SpanColumnType sets nothing.
    check_table({
        {R"(<E/>)", R"({})"},
        {R"(<E Justification="ToBindingSide"/>)", R"({"align": "towardsSpine"})"},
        {R"(<E Justification="CenterAlign "/>)", R"({"align": "center"})"},
        {R"(<E Justification="Middle"/>)", R"({})"},
        {R"(<E ParagraphDirection="LeftToRightDirection"/>)", R"({"direction": "leftToRight"})"},
        {R"(<E ParagraphDirection="Sideways"/>)", R"({"direction": "leftToRight"})"},
        {R"(<E ParagraphDirection=" RightToLeftDirection"/>)", R"({"direction": "rightToLeft"})"},
        {R"(<E LeftIndent="6" RightIndent="7" FirstLineIndent="-6" LastLineIndent="1" SpaceBefore="3" SpaceAfter="inf"/>)",
         R"({"leftIndent": 6, "rightIndent": 7, "firstLineIndent": -6, "lastLineIndent": 1, "spaceBefore": 3})"},
        {R"(<E DropCapLines="3.9" DropCapCharacters="-2"/>)", R"({"dropCapLines": 3, "dropCapChars": 0})"},
        {R"(<E GridAlignment="AlignToBaseline"/>)", R"({"gridAlign": "allLines"})"},
        {R"(<E GridAlignment="AlignToBaseline" GridAlignFirstLineOnly="true"/>)", R"({"gridAlign": "firstLineOnly"})"},
        {R"(<E GridAlignment="None" GridAlignFirstLineOnly="true"/>)", R"({"gridAlign": "none"})"},
        {R"(<E GridAlignment=" None"/>)", R"({"gridAlign": "allLines"})"},
        {R"(<E Composer="HL Single-line Composer"/>)", R"({"composer": "singleLine"})"},
        {R"(<E Composer="$ID/HL Composer"/>)", R"({"composer": "paragraph"})"},
        {R"(<E SingleWordJustification="LeftAlign" AutoLeading="120" StartParagraph="NextOddPage"/>)",
         R"({"singleWordJustify": "left", "autoLeading": 1.2, "startParagraph": "nextOddPage"})"},
        {R"(<E SpanColumnType="SplitColumns" SpanSplitColumnCount="1"/>)",
         R"({"spanColumns": {"kind": "split", "columns": 2}})"},
        {R"(<E SpanColumnType="SpanColumns" SpanSplitColumnCount="All"/>)",
         R"({"spanColumns": {"kind": "span", "columns": 0}})"},
        {R"(<E SpanColumnType="SpanColumns" SpanSplitColumnCount=" +3 "/>)",
         R"({"spanColumns": {"kind": "span", "columns": 3}})"},
        {R"(<E SpanColumnType="SingleColumn" SpanSplitColumnCount="3"/>)", R"({"spanColumns": {"kind": "single"}})"},
        {R"(<E SpanSplitColumnCount="3"/>)", R"({})"},
    });
}

// A ladder limit of 1e20 saturates at 4294967295, the largest unsigned 32-bit value. HyphenWeight
// is divided by ten, so 5 gives 0.5, while the spacing and scaling percentages are divided by a
// hundred, so 133 gives 1.33.
TEST(ImportPara, HyphenationJustificationAndKeeps) {
    // A zero is a real setting and must appear in the record, as DesiredLetterSpacing does; nan
    // leaves its key out. BalanceRaggedLines takes either a keyword or a boolean, and ` false`
    // with a leading space still counts as false.
    check_table({
        {R"(<E Hyphenation="false" HyphenateWordsLongerThan="6" HyphenateAfterFirst="3" HyphenateBeforeLast="4"/>)",
         R"({"hyphenate": false, "hyphMinWord": 6, "hyphAfterFirst": 3, "hyphBeforeLast": 4})"},
        {R"(<E HyphenateLadderLimit="1e20" HyphenationZone="18" HyphenWeight="5"/>)",
         R"({"hyphLimit": 4294967295, "hyphZone": 18, "hyphWeight": 0.5})"},
        {R"(<E HyphenateCapitalizedWords="true" HyphenateLastWord="false" HyphenateAcrossColumns="true"/>)",
         R"({"hyphCapitalized": true, "hyphLastWord": false, "hyphAcrossColumn": true})"},
        {R"(<E MinimumWordSpacing="80" DesiredWordSpacing="100" MaximumWordSpacing="133"/>)",
         R"({"wordSpaceMin": 0.8, "wordSpaceDesired": 1.0, "wordSpaceMax": 1.33})"},
        {R"(<E MinimumLetterSpacing="-5" DesiredLetterSpacing="0" MaximumLetterSpacing="nan"/>)",
         R"({"letterSpaceMin": -0.05, "letterSpaceDesired": 0.0})"},
        {R"(<E MinimumGlyphScaling="95" DesiredGlyphScaling="100" MaximumGlyphScaling="105"/>)",
         R"({"glyphScaleMin": 0.95, "glyphScaleDesired": 1.0, "glyphScaleMax": 1.05})"},
        {R"(<E BalanceRaggedLines="NoBalancing"/>)", R"({"balanceRagged": false})"},
        {R"(<E BalanceRaggedLines=" false"/>)", R"({"balanceRagged": false})"},
        {R"(<E BalanceRaggedLines="FullyBalanced"/>)", R"({"balanceRagged": true})"},
        {R"(<E KeepWithNext="2" KeepLinesTogether="true" KeepAllLinesTogether="false" KeepFirstLines="1" KeepLastLines="nan"/>)",
         R"({"keepWithNext": 2, "keepLinesTogether": true, "keepAllLines": false, "keepFirst": 1})"},
    });
}

// `Nothing` stores a kinsoku record with empty fields, whereas an unknown table leaves the key
// out, so switching the rules off stays distinct from not finding them. A known table is copied in
// full from `kinsoku_sets`, found by its whole reference.
TEST(ImportPara, EastAsianAndArabic) {
    // Mojikumi is passed through with its leading space, but ` None` for KinsokuHangType matches
    // no keyword and sets nothing. Kashidas becomes a boolean, false for `KashidasOff` and true
    // for `DefaultKashidas`.
    check_table({
        {R"(<E KinsokuHangType="KinsokuHangForce" Mojikumi=" Tight" KinsokuType="KinsokuPushInFirst"/>)",
         R"({"kinsokuHang": "force", "mojikumi": " Tight", "kinsokuType": "KinsokuPushInFirst"})"},
        {R"(<E KinsokuHangType=" None"/>)", R"({})"},
        {R"(<E BunriKinshi="true" Rensuuji="false" TreatIdeographicSpaceAsSpace="true"/>)",
         R"({"bunriKinshi": true, "rensuuji": false, "treatIdeographicSpaceAsSpace": true})"},
        {R"(<E KinsokuSet="Nothing"/>)",
         R"({"kinsoku": {"name": "", "noStart": "", "noEnd": "", "inseparable": "", "hanging": ""}})"},
        {R"(<E KinsokuSet="KinsokuTable/Mine"/>)",
         R"({"kinsoku": {"name": "Mine", "noStart": "a", "noEnd": "b", "inseparable": "", "hanging": ""}})"},
        {R"(<E KinsokuSet="KinsokuTable/Unknown"/>)", R"({})"},
        {R"(<E Kashidas="KashidasOff" ParagraphJustification="ArabicJustification" ParagraphKashidaWidth="2"/>)",
         R"({"kashidas": false, "arabicJustification": "ArabicJustification", "paragraphKashidaWidth": 2})"},
        {R"(<E Kashidas="DefaultKashidas" ParagraphKashidaWidth="inf"/>)", R"({"kashidas": true})"},
    });
}

TEST(ImportPara, Lists) {
    // List names lose the `NumberingList/` prefix, even when it is repeated, and are then
    // percent-decoded, so `100%25` gives "100%". Unlike in style names, a decoded colon stays a
    // colon: `Steps%3aA` gives "Steps:A". The built-in default list is stored as an empty name.
    check_table({
        {R"(<E BulletsAndNumberingListType="NumberedList"/>)", R"({"listType": "numbers"})"},
        {R"(<E BulletsAndNumberingListType="BulletList"/>)", R"({"listType": "bullets"})"},
        {R"(<E BulletsAndNumberingListType="NoList"/>)", R"({"listType": "none"})"},
        {R"(<E AppliedNumberingList="NumberingList/$ID/[Default]"/>)", R"({"listName": ""})"},
        {R"(<E AppliedNumberingList="NumberingList/Steps%3aA"/>)", R"({"listName": "Steps:A"})"},
        {R"(<E AppliedNumberingList="NumberingList/NumberingList/100%25"/>)", R"({"listName": "100%"})"},
        {R"(<E NumberingContinue="false" NumberingStartAt="0"/>)", R"({"startAt": 1})"},
        {R"(<E NumberingContinue="false" NumberingStartAt="7.8"/>)", R"({"startAt": 7})"},
        {R"(<E NumberingContinue="false"/>)", R"({"startAt": null})"},
        {R"(<E NumberingContinue=" true" NumberingStartAt="4"/>)", R"({"startAt": null})"},
        {R"(<E NumberingContinue="maybe" NumberingStartAt="4"/>)", R"({})"},
    });
}

// Runs the list readers through the whole paragraph import. A present but empty list gives `[]`,
// which differs from a missing key. The built-in `[No character style]` is stored as "[None]",
// `Em` resolves through the importer's map, and an unmapped `Other%3aX` falls back to "Other/X".
TEST(ImportPara, NestedLineAndGrepStyles) {
    // The GREP pattern keeps its outer spaces. Its backslash is doubled only on the JSON side,
    // where it has to be escaped.
    check_table({
        {R"(<E><Properties><AllNestedStyles type="list"><ListItem type="record">
              <AppliedCharacterStyle type="object">CharacterStyle/Em</AppliedCharacterStyle>
              <Delimiter type="string">,</Delimiter></ListItem></AllNestedStyles></Properties></E>)",
         R"({"nestedStyles": [{"style": "Emphasis", "through": true, "count": 1,
                               "until": {"kind": "chars", "chars": ","}}]})"},
        {R"(<E><Properties><AllNestedStyles type="list"><ListItem type="record">
              <AppliedCharacterStyle type="object">CharacterStyle/Other%3aX</AppliedCharacterStyle>
              <Inclusive type="boolean">false</Inclusive><Repetition type="long"> 3 </Repetition>
              <Delimiter type="enumeration">Sentence</Delimiter></ListItem></AllNestedStyles></Properties></E>)",
         R"({"nestedStyles": [{"style": "Other/X", "through": false, "count": 3, "until": {"kind": "sentences"}}]})"},
        {R"(<E><Properties><AllNestedStyles type="list"/></Properties></E>)", R"({"nestedStyles": []})"},
        {R"(<E><Properties><AllNestedLineStyles type="list"><ListItem type="record">
              <AppliedCharacterStyle type="object">CharacterStyle/$ID/[No character style]</AppliedCharacterStyle>
              <LineCount type="long">2</LineCount></ListItem></AllNestedLineStyles></Properties></E>)",
         R"({"nestedLineStyles": [{"style": "[None]", "lines": 2}]})"},
        {R"(<E><Properties><AllGREPStyles type="list"><ListItem type="record">
              <AppliedCharacterStyle type="object">CharacterStyle/Em</AppliedCharacterStyle>
              <GrepExpression type="string"> \d+ </GrepExpression></ListItem></AllGREPStyles></Properties></E>)",
         R"({"grepStyles": [{"style": "Emphasis", "pattern": " \\d+ "}]})"},
    });
}

// The align-on character is kept only for character tabs: the right-aligned stop also names one,
// yet its expected record has no `alignOn`. Position is trimmed before reading, so ` 72 ` gives
// 72, and `x` gives 0. An item with no properties still becomes a left tab at 0, and the leader
// keeps its trailing space.
TEST(ImportPara, Tabs) {
    check_table({
        {R"(<E><Properties><TabList type="list"/></Properties></E>)", R"({"tabs": []})"},
        {R"(<E><Properties><TabList type="list">
              <ListItem type="record"><Alignment type="enumeration">CharacterAlign</Alignment>
                <AlignmentCharacter type="string">,</AlignmentCharacter><Leader type="string">. </Leader>
                <Position type="unit"> 72 </Position></ListItem>
              <ListItem type="record"><Alignment type="enumeration">RightAlign</Alignment>
                <AlignmentCharacter type="string">.</AlignmentCharacter><Position type="unit">x</Position></ListItem>
              <ListItem type="record"/>
            </TabList></Properties></E>)",
         R"({"tabs": [{"position": 72, "align": "char", "leader": ". ", "alignOn": ","},
                      {"position": 0, "align": "right"}, {"position": 0, "align": "left"}]})"},
    });
}

// A rule is stored whole or not at all. Its switch or its line weight is enough to create it, with
// the other fields at their defaults, so a weight alone gives a rule that is off. A colour alone
// creates nothing. A tint of -1 becomes 1.0, where 50 gives 0.5.
TEST(ImportPara, RulesShadingAndBorders) {
    // Per-side arrays run top, left, bottom, right. One readable side creates the whole array with
    // zeros for the rest, so a left offset of 3 gives [0, 3, 0, 0]. When the only side given is
    // infinite, no side is readable and the key is left out.
    check_table({
        {R"(<E RuleBelow="true"/>)",
         R"({"ruleBelow": {"on": true, "weight": 1.0, "color": "[Black]", "tint": 1.0, "columnWidth": true,
                           "offset": 0, "leftIndent": 0, "rightIndent": 0}})"},
        {R"(<E RuleBelowLineWeight="2"/>)",
         R"({"ruleBelow": {"on": false, "weight": 2.0, "color": "[Black]", "tint": 1.0, "columnWidth": true,
                           "offset": 0, "leftIndent": 0, "rightIndent": 0}})"},
        {R"(<E RuleAbove="true" RuleAboveColor="Color/Paper" RuleAboveTint="50" RuleAboveWidth="TextWidth"
              RuleAboveOffset="3" RuleAboveLeftIndent="1" RuleAboveRightIndent="2"/>)",
         R"({"ruleAbove": {"on": true, "weight": 1.0, "color": "[Paper]", "tint": 0.5, "columnWidth": false,
                           "offset": 3, "leftIndent": 1, "rightIndent": 2}})"},
        {R"(<E RuleAbove="false" RuleAboveColor="Text Color" RuleAboveTint="-1"/>)",
         R"({"ruleAbove": {"on": false, "weight": 1.0, "color": "[Black]", "tint": 1.0, "columnWidth": true,
                           "offset": 0, "leftIndent": 0, "rightIndent": 0}})"},
        {R"(<E RuleAboveColor="Color/Paper"/>)", R"({})"},
        {R"(<E ParagraphBorderTopLineWeight="1"/>)", R"({"borderWeights": [1, 0, 0, 0]})"},
        {R"(<E ParagraphBorderTopOffset="2" ParagraphBorderRightOffset="4" ParagraphBorderOn="true"/>)",
         R"({"borderOffsets": [2, 0, 0, 4], "borderOn": true})"},
        {R"(<E ParagraphShadingOn="true" ParagraphShadingColor="Color/Black" ParagraphShadingTint="-1"
              ParagraphShadingLeftOffset="3"/>)",
         R"({"shadingOn": true, "shadingColor": "[Black]", "shadingTint": 1.0, "shadingOffsets": [0, 3, 0, 0]})"},
        {R"(<E ParagraphBorderColor="Color/Paper" ParagraphBorderTint="50" ParagraphBorderBottomLineWeight="inf"/>)",
         R"({"borderColor": "[Paper]", "borderTint": 0.5})"},
    });
}

}  // namespace import_para_test
