/*
 * Feeds small XML fragments through the importer and checks the style, condition and numbering
 * lists it builds. The helper imported() reads graphics and then styles from one element list and
 * returns the importer, whose lists and lookup maps the tests then inspect. Built-in styles come
 * first in the lists, so the expected names are compared before or alongside checks by index. Much
 * of the checking concerns references: how a Self value leads to a display name, and when a
 * reference is stored as no value at all.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "idml/import.h"
#include "idml/tests/import_helpers.h"

namespace import_styles_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::elements;
using import_helpers::importer;

// Runs both passes over the same parsed elements, graphics first. The importer is returned whole
// because tests need its lookup maps as well as its styles.
Importer imported(std::string_view text) {
    Importer im = importer();
    const std::vector<El> list = elements(text);
    im.graphics(list);
    im.read_styles(list);
    return im;
}

// Works for any style type with a name field. Comparing the full list of names checks order, count
// and absence in one step, which the index-based checks after it rely on.
template <class S>
std::vector<std::string> names_of(const std::vector<S>& styles) {
    std::vector<std::string> out;
    for (const S& s : styles) out.push_back(s.name);
    return out;
}

// Covers nested groups, references to styles that appear later, and the spelling changes between a
// Self value and a name.
TEST(ImportStyles, ParagraphStylesAndReferences) {
    const Importer im = imported(R"(
        <RootParagraphStyleGroup>
          <ParagraphStyle Self="ParagraphStyle/$ID/NormalParagraphStyle" Name="$ID/NormalParagraphStyle"
              NextStyle="ParagraphStyle/$ID/NormalParagraphStyle" PointSize="10" Justification="CenterAlign"/>
          <ParagraphStyleGroup Self="G" Name="Heads">
            <ParagraphStyle Self="ParagraphStyle/Heads%3aH1" Name="Heads:H1" NextStyle="ParagraphStyle/Body"
                BasedOn="$ID/[No paragraph style]">
              <ParagraphStyle Self="Inner" Name="Nested"/>
            </ParagraphStyle>
            <ParagraphStyleGroup><ParagraphStyle Self="ParagraphStyle/Deep" Name="Deep"
                BasedOn="ParagraphStyle/Heads%3aH1"/></ParagraphStyleGroup>
          </ParagraphStyleGroup>
          <ParagraphStyle Self="ParagraphStyle/Body" Name="Body Text" BasedOn=" ParagraphStyle/Later "/>
          <ParagraphStyle Self="ParagraphStyle/Later" Name="Later" NextStyle="ParagraphStyle/Heads%3aH1"/>
        </RootParagraphStyleGroup>)");
    const auto& list = im.styles.paragraph;
    // "[No Paragraph Style]" is present though the XML does not define it, and
    // $ID/NormalParagraphStyle lands in the "[Basic Paragraph]" entry. Groups are searched at any
    // depth shown here, but a style nested inside another style is not read, so "Nested" is
    // missing. The colon in "Heads:H1" becomes a slash.
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"[No Paragraph Style]", "[Basic Paragraph]", "Heads/H1", "Deep",
                                                        "Body Text", "Later"}));
    EXPECT_FALSE(list[1].nextStyle);  // names itself
    EXPECT_FALSE(list[1].basedOn);
    EXPECT_EQ(list[1].chars.size, 10.0);
    EXPECT_EQ(list[1].para.align, doc::Align::Center);
    EXPECT_EQ(list[2].nextStyle, "Body Text");  // a reference further down resolves through the map
    // The reference has no "ParagraphStyle/" prefix and still resolves. For paragraph styles this
    // built-in base is kept as a name; character styles drop theirs.
    EXPECT_EQ(list[2].basedOn, "[No Paragraph Style]");
    EXPECT_EQ(list[3].basedOn, "Heads/H1");
    // The attribute has spaces on both sides and names a style defined further down; neither
    // prevents it from resolving.
    EXPECT_EQ(list[4].basedOn, "Later");
    EXPECT_EQ(list[5].nextStyle, "Heads/H1");

    // A reference missing from the map is turned into a name from its own text:
    // "ParagraphStyle/Absent%3AStyle" loses its prefix, %3A is decoded to a colon, and the colon
    // becomes a slash. A doubled prefix still reaches the built-in name. The lookup itself does
    // not trim, so a leading space leaves the text unchanged, even though BasedOn accepts one.
    const struct {
        const char* reference;
        const char* name;
    } refs[] = {
        {"ParagraphStyle/Heads%3aH1", "Heads/H1"},
        {"ParagraphStyle/Body", "Body Text"},
        {"ParagraphStyle/Absent%3AStyle", "Absent/Style"},
        {"ParagraphStyle/ParagraphStyle/$ID/[No paragraph style]", "[No Paragraph Style]"},
        {" ParagraphStyle/Body", " ParagraphStyle/Body"},
    };
    for (const auto& r : refs) EXPECT_EQ(im.para_style_ref(r.reference), r.name) << r.reference;
}

TEST(ImportStyles, CharacterStyles) {
    const Importer im = imported(R"(
        <RootCharacterStyleGroup>
          <CharacterStyle Self="CharacterStyle/$ID/[No character style]" Name="$ID/[No character style]"
              BasedOn="CharacterStyle/Em"/>
          <CharacterStyle Self="CharacterStyle/Em" Name="Emphasis" BasedOn="$ID/[No character style]"
              FontStyle="Italic"/>
          <CharacterStyleGroup><CharacterStyle Self="CharacterStyle/Strong" Name="Group:Strong">
            <Properties><BasedOn type="object">CharacterStyle/Em</BasedOn></Properties>
          </CharacterStyle></CharacterStyleGroup>
        </RootCharacterStyleGroup>)");
    const auto& list = im.styles.character;
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"[None]", "Emphasis", "Group/Strong"}));
    // The XML bases the built-in style on Emphasis, but the built-in entry does not take that
    // over.
    EXPECT_FALSE(list[0].basedOn);
    // A base of "[No character style]" is stored as no base, not as the name "[None]".
    EXPECT_FALSE(list[1].basedOn);
    EXPECT_EQ(list[1].chars.fontStyle, "Italic");
    // Here BasedOn comes from a Properties child instead of an attribute.
    EXPECT_EQ(list[2].basedOn, "Emphasis");
    EXPECT_EQ(im.char_style_ref("CharacterStyle/$ID/[No character style]"), "[None]");
    EXPECT_EQ(im.char_style_ref("CharacterStyle/Em"), "Emphasis");
}

// A name identifies a paragraph style within the list, so a repeated name updates the existing
// entry instead of adding another. Styles from a second root group are appended to the same list.
TEST(ImportStyles, SameNamesAndNamelessStyles) {
    const Importer im = imported(R"(
        <RootParagraphStyleGroup>
          <ParagraphStyle Self="a" Name="Twice" PointSize="9"/>
          <ParagraphStyle Self="b" Name="Between"/>
          <ParagraphStyle Self="c" Name="Twice" PointSize="14"/>
          <ParagraphStyle Self="d" PointSize="5"/>
          <ParagraphStyle PointSize="6"/>
        </RootParagraphStyleGroup>
        <RootParagraphStyleGroup><ParagraphStyle Self="e" Name="Second Root"/></RootParagraphStyleGroup>)");
    const auto& list = im.styles.paragraph;
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"[No Paragraph Style]", "[Basic Paragraph]", "Twice", "Between",
                                                        "", "Second Root"}));
    // The second "Twice" supplies size 14 but stays in the first one's place, ahead of "Between".
    EXPECT_EQ(list[2].chars.size, 14.0);
    // The two styles without a name share the empty name, so they also collapse into one entry,
    // and the later size 6 replaces 5.
    EXPECT_EQ(list[4].chars.size, 6.0);
    // A style with no Self is registered under the empty key.
    EXPECT_EQ(im.para_style_names.at(""), "");
}

TEST(ImportStyles, CellStyles) {
    const Importer im = imported(R"(
        <RootCellStyleGroup>
          <CellStyle Self="CellStyle/$ID/[None]" Name="$ID/[None]" FillColor="Color/Black"/>
          <CellStyle Self="CellStyle/Half" Name="Half" TopInset="1" LeftInset="2" VerticalJustification="TopAlign"/>
          <CellStyle Self="CellStyle/Full" Name="Full" TopInset="1" LeftInset="2" BottomInset="3" RightInset="4"
              FillColor="Color/Paper" FillTint="-1" VerticalJustification="BottomAlign" TopEdgeStrokeWeight="-2"
              AppliedParagraphStyle="ParagraphStyle/$ID/[No paragraph style]"/>
          <CellStyle Self="CellStyle/Edge" Name="Edge" TopEdgeStrokeColor="Color/Paper" FillTint="25"
              AppliedParagraphStyle="ParagraphStyle/Body"/>
        </RootCellStyleGroup>)");
    const auto& list = im.styles.cell;
    ASSERT_EQ(names_of(list), (std::vector<std::string>{"[None]", "Half", "Full", "Edge"}));
    EXPECT_EQ(list[0], doc::Styles::default_().cell[0]);  // the built-in one stays
    // Insets are set only when all four sides are given; this style has just top and left.
    EXPECT_FALSE(list[1].insets);
    EXPECT_EQ(list[1].vj, doc::VerticalJustification::Top);
    // The four values run top, left, bottom, right, following the numbers given in the XML.
    EXPECT_EQ(list[2].insets, (doc::Sides{1, 2, 3, 4}));
    EXPECT_EQ(list[2].fill, "[Paper]");
    // A negative tint counts as not given, which here means full strength.
    EXPECT_EQ(list[2].fillTint, 1.0f);
    EXPECT_EQ(list[2].vj, doc::VerticalJustification::Bottom);
    // A negative edge weight is raised to 0, whereas a page item stroke keeps its negative weight.
    // With no colour given, the edge is black.
    EXPECT_EQ(list[2].stroke, (doc::CellStroke{0.0, "[Black]", 1.0f, {}}));
    // In a cell style, a reference to the built-in "[No paragraph style]" means that no paragraph
    // style is set.
    EXPECT_FALSE(list[2].paragraphStyle);
    // Either edge attribute is enough to create a stroke; with only a colour, the weight is 1.
    EXPECT_EQ(list[3].stroke, (doc::CellStroke{1.0, "[Paper]", 1.0f, {}}));
    // The tint is kept even though the style has no fill colour.
    EXPECT_EQ(list[3].fillTint, 0.25f);
    EXPECT_FALSE(list[3].fill);
    EXPECT_EQ(list[3].paragraphStyle, "Body");
}

TEST(ImportStyles, TableStyles) {
    const Importer im = imported(R"(
        <RootTableStyleGroup>
          <TableStyle Self="TableStyle/$ID/[Basic Table]" Name="$ID/[Basic Table]" SpaceBefore="9"/>
          <TableStyle Self="TableStyle/$ID/[No table style]" Name="[No table style]"/>
          <TableStyle Self="TableStyle/Alt" Name="Alt" StartRowFillCount="2"/>
          <TableStyle Self="TableStyle/Full" Name="Full" HeaderRegionCellStyle="CellStyle/Head%3aer"
              BodyRegionCellStyle="CellStyle/$ID/[None]" TopBorderStrokeWeight="3" TopBorderStrokeColor="Color/Paper"
              StartRowFillCount="1e20" StartRowFillColor="Color/Black" StartRowFillTint="50" EndRowFillCount="-4"
              EndRowFillTint="-1" SpaceBefore="4" SpaceAfter="nan"/>
        </RootTableStyleGroup>)");
    const auto& list = im.styles.table;
    // "[No table style]" is left out of the list entirely, while "[Basic Table]" keeps its
    // built-in entry.
    ASSERT_EQ(names_of(list), (std::vector<std::string>{"[Basic Table]", "Alt", "Full"}));
    // The SpaceBefore of 9 in the XML does not reach the built-in style.
    EXPECT_FALSE(list[0].spaceBefore);
    // One row count is enough to create alternating fills. The end count, which is not given,
    // becomes 1, and both fills default to "[None]" at full tint.
    EXPECT_EQ(list[1].altRows, (doc::AltFills{2, "[None]", 1.0f, 1, "[None]", 1.0f, 0, 0}));
    EXPECT_FALSE(list[1].border);
    // The name is worked out from the reference text alone, as no cell style is defined in this
    // fragment.
    EXPECT_EQ(list[2].header, "Head/er");
    // A region that points at the built-in "[None]" cell style is stored as unset.
    EXPECT_FALSE(list[2].body);
    EXPECT_EQ(list[2].border, (doc::CellStroke{3.0, "[Paper]", 1.0f, {}}));
    // The start count 1e20 saturates at the 32-bit maximum, and the end count -4 becomes 0. Tint
    // 50 is stored as 0.5, while -1 falls back to 1.0.
    EXPECT_EQ(list[2].altRows, (doc::AltFills{4294967295u, "[Black]", 0.5f, 0, "[None]", 1.0f, 0, 0}));
    EXPECT_EQ(list[2].spaceBefore, 4.0);
    EXPECT_FALSE(list[2].spaceAfter);
}

// Each category can carry an Enable flag. False suppresses the values beside it, true makes the
// category explicit, and with no flag the presence of the values decides.
TEST(ImportStyles, ObjectStyles) {
    const Importer im = imported(R"(
        <RootObjectStyleGroup>
          <ObjectStyle Self="ObjectStyle/$ID/[None]" Name="$ID/[None]" BasedOn="ObjectStyle/$ID/[None]"/>
          <ObjectStyle Self="ObjectStyle/Off" Name="Off" EnableFill="false" FillColor="Color/Black"
              BasedOn="$ID/[None]"/>
          <ObjectStyle Self="ObjectStyle/On" Name="On" FillColor="Color/Black" FillTint="40" BasedOn="ObjectStyle/On"/>
          <ObjectStyle Self="ObjectStyle/Forced" Name="Forced" EnableFill="true" EnableStroke="true" StrokeWeight="3"
              EnableParagraphStyle="true" AppliedParagraphStyle="ParagraphStyle/$ID/[No paragraph style]"
              BasedOn="ObjectStyle/On" EnableTextFrameGeneralOptions="true"/>
          <ObjectStyle Self="ObjectStyle/Frame" Name="Frame" EnableTextFrameGeneralOptions="true"
              StrokeColor="Color/Black" EnableParagraphStyle="false" AppliedParagraphStyle="ParagraphStyle/X">
            <Properties/><TextFramePreference TextColumnCount="3"/>
          </ObjectStyle>
          <ObjectStyle Self="ObjectStyle/Para" Name="Para" AppliedParagraphStyle="ParagraphStyle/X"
              BasedOn="ObjectStyle/Elsewhere%3aY"/>
        </RootObjectStyleGroup>)");
    const auto& list = im.styles.object;
    // The three built-in object styles take the first indices, so styles from the XML start at 3.
    ASSERT_EQ(names_of(list), (std::vector<std::string>{"[None]", "[Basic Graphics Frame]", "[Basic Text Frame]", "Off",
                                                        "On", "Forced", "Frame", "Para"}));
    EXPECT_EQ(list[0], doc::Styles::default_().object[0]);
    // EnableFill="false" wins over the FillColor that is also present.
    EXPECT_FALSE(list[3].fill);
    EXPECT_FALSE(list[3].basedOn);
    EXPECT_EQ(list[4].fill, (doc::Fill{"[Black]", 0.4f, {}, {}, false}));
    EXPECT_FALSE(list[4].basedOn);  // based on itself
    EXPECT_FALSE(list[4].stroke);
    // Enabled without a colour gives an explicit empty fill, which is different from the unset
    // fill of "Off".
    EXPECT_EQ(list[5].fill, doc::Fill::none());
    ASSERT_TRUE(list[5].stroke);
    EXPECT_EQ(list[5].stroke->weight, 3.0);
    // With the flag on, "[No Paragraph Style]" is kept as a real choice, unlike in cell styles.
    EXPECT_EQ(list[5].paragraphStyle, "[No Paragraph Style]");
    EXPECT_EQ(list[5].basedOn, "On");
    EXPECT_FALSE(list[5].textFrame);  // no TextFramePreference child
    ASSERT_TRUE(list[6].textFrame);
    EXPECT_EQ(list[6].textFrame->columns, 3u);
    // A stroke colour alone creates the stroke; EnableStroke is not needed.
    ASSERT_TRUE(list[6].stroke);
    EXPECT_EQ(list[6].stroke->swatch, "[Black]");
    EXPECT_FALSE(list[6].paragraphStyle);
    // The same reference that "Frame" drops because of its false flag is kept here, where no flag
    // is given.
    EXPECT_EQ(list[7].paragraphStyle, "X");
    EXPECT_EQ(list[7].basedOn, "Elsewhere/Y");
    // The source elements are kept by Self as well, which is the map that page items use for their
    // stroke fallback.
    EXPECT_TRUE(im.object_style_elements.contains("ObjectStyle/Frame"));
    // The built-in style keeps its own content, but its Self still has to be registered so that
    // references to it resolve.
    EXPECT_EQ(im.object_style_names.at("ObjectStyle/$ID/[None]"), "[None]");
}

TEST(ImportStyles, ConditionsAndNumberedLists) {
    const Importer im = imported(R"(
        <Condition Self="Condition/A" Name="Alpha" IndicatorColor="LightBlue"/>
        <Condition Self="Condition/B" Name="Beta" IndicatorColor="255 0 0" Visible="False"/>
        <Condition Self="Condition/C" Name="Gamma" IndicatorColor="300 -5 12.7" Visible="false"/>
        <Condition Self="Condition/D" Name="Alpha" IndicatorColor="1 2"/>
        <Condition Name="No Self"/>
        <Condition Self="Condition/E"/>
        <NumberingList Self="l1" Name="$ID/[Default]"/>
        <NumberingList Self="l2" Name="Steps" ContinueNumbersAcrossStories="false"/>
        <NumberingList Self="l3" Name="Steps"/>
        <NumberingList Self="l4" Name="Notes" ContinueNumbersAcrossStories="False"/>
        <NumberingList Self="l5"/>)");
    // Colour components are clamped to 0..255 and cut to whole numbers, so "300 -5 12.7" gives
    // 255, 0, 12. The incomplete "1 2" yields the same colour as "LightBlue". Only the lower-case
    // "false" hides a condition; "False" leaves it visible.
    const std::vector<doc::Condition> want{
        {"Alpha", {79, 153, 255}, true},
        {"Beta", {255, 0, 0}, true},
        {"Gamma", {255, 0, 12}, false},
        {"Alpha", {79, 153, 255}, true},
    };
    // Unlike styles, conditions that share a name stay separate entries. Those lacking a Self or a
    // Name are skipped.
    EXPECT_EQ(im.conditions, want);
    EXPECT_EQ(im.condition_names.size(), 4u);
    EXPECT_EQ(im.condition_names.at("Condition/D"), "Alpha");
    // The "$ID/[Default]" list and the nameless one are left out, and the two lists called "Steps"
    // become one entry. "False" is again not read as false, so "Notes" continues across stories.
    EXPECT_EQ(im.lists, (std::vector<doc::NumberedList>{{"Steps", false}, {"Notes", true}}));
}

}  // namespace import_styles_test
