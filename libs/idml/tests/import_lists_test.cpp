/*
 * Checks the readers that turn list-like IDML properties into document values: nested, line and
 * GREP styles, mojikumi overrides, composite font entries, per-side numbers, and plain number,
 * byte and name lists. A test parses a small XML fragment with `element`, hands it to a reader and
 * compares the result with literal values. Readers that resolve character styles also take an
 * `Importer`, whose name map has to be filled before the call. Many rows feed malformed input,
 * because a bad value gives a default or a dropped item instead of an error.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "idml/import.h"
#include "idml/tests/import_helpers.h"

namespace import_lists_test {

using namespace brivane;
using namespace brivane::idml::import_;
using import_helpers::element;
using import_helpers::importer;

// A nested-styles property element of one list item made of `children`.
El nested_item(const std::string& children) {
    // The children are pasted in as raw markup, so any text in them must already be valid XML.
    return element("<AllNestedStyles><ListItem>" + children + "</ListItem></AllNestedStyles>");
}

// Repetition is an unsigned 32-bit count: spaces around it and one leading plus are accepted, and
// 0 stays 0. Anything else gives 1. So "4294967295" is kept, while "4294967296" is one past the
// range and gives 1 instead of wrapping to 0.
TEST(ImportLists, NestedStyleCountsAndInclusion) {
    const Importer im = importer();
    const struct {
        std::string repetition;
        std::uint32_t count;
    } counts[] = {
        {" 3 ", 3}, {"+3", 3}, {"0", 0},   {"4294967295", 4294967295u}, {"-1", 1},          {"1.5", 1},
        {"x", 1},   {"", 1},   {"++3", 1}, {"4294967296", 1},           {"99999999999", 1},
    };
    for (const auto& c : counts) {
        const auto list = nested_styles_in(nested_item("<Repetition>" + c.repetition + "</Repetition>"), im);
        // Stops the test here, since `list[0]` below must not be read from an empty list.
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].count, c.count) << c.repetition;
    }
    const struct {
        std::string inclusive;
        bool through;
    } inclusion[] = {{"false", false}, {" false\n", false}, {"False", true}, {"0", true}, {"true", true}};
    // Only a lowercase "false", with or without space around it, turns `through` off; "False" and
    // "0" leave it on.
    for (const auto& c : inclusion) {
        const auto list = nested_styles_in(nested_item("<Inclusive>" + c.inclusive + "</Inclusive>"), im);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].through, c.through) << c.inclusive;
    }
}

TEST(ImportLists, NestedStyleDefaultsAndDelimiters) {
    Importer im = importer();
    // The key is the full reference with its prefix; the padded reference in the table below still
    // finds it, so the reader trims before the lookup.
    im.char_style_names["CharacterStyle/B"] = "Bold";
    // An empty ListItem still yields an entry, made of defaults, so items are not lost when their
    // properties are.
    const auto empty = nested_styles_in(nested_item(""), im);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0], (doc::NestedStyle{"", true, 1, doc::NestedUntil::of(doc::NestedUntil::Kind::Words)}));

    using K = doc::NestedUntil::Kind;
    // A delimiter typed as a string is kept verbatim, trailing space included. Otherwise, even
    // with no type, it is trimmed and read as a keyword.
    const struct {
        std::string delimiter;
        doc::NestedUntil until;
    } cases[] = {
        {R"(<Delimiter type="string">, </Delimiter>)", doc::NestedUntil::of_chars(", ")},
        {R"(<Delimiter type="enumeration"> Tabs </Delimiter>)", doc::NestedUntil::of(K::Tab)},
        {R"(<Delimiter>EmSpaces</Delimiter>)", doc::NestedUntil::of(K::EmSpace)},
        {R"(<Delimiter type="enumeration">AnyWord</Delimiter>)", doc::NestedUntil::of(K::Words)},
    };
    for (const auto& c : cases) {
        const auto list = nested_styles_in(
            nested_item("<AppliedCharacterStyle> CharacterStyle/B </AppliedCharacterStyle>" + c.delimiter), im);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].style, "Bold");
        EXPECT_EQ(list[0].until, c.until) << c.delimiter;
    }
}

// A style missing from the name map takes its name from the reference: the prefix goes and the
// encoded colon becomes a slash, so `CharacterStyle/A%3aB` gives "A/B". A LineCount of -2 falls
// back to 1, and elements other than ListItem are skipped.
TEST(ImportLists, LineAndGrepStyles) {
    const Importer im = importer();
    const auto lines = nested_line_styles_in(element(R"(<P><ListItem><LineCount> +2</LineCount></ListItem>
        <ListItem><AppliedCharacterStyle>CharacterStyle/A%3aB</AppliedCharacterStyle><LineCount>-2</LineCount></ListItem>
        <Other/></P>)"),
                                             im);
    EXPECT_EQ(lines, (std::vector<doc::NestedLineStyle>{{"", 2}, {"A/B", 1}}));

    // Spaces are significant in a pattern, so the expression is not trimmed.
    const auto greps = grep_styles_in(element(R"(<P><ListItem><GrepExpression>  a b  </GrepExpression></ListItem>
        <ListItem/></P>)"),
                                      im);
    EXPECT_EQ(greps, (std::vector<doc::GrepStyle>{{"", "  a b  "}, {"", ""}}));
}

// Classes are cut to whole numbers and held to the signed 16-bit range: 40000 gives 32767, -40000
// gives -32768 and -1.9 gives -1. Non-finite values become 0. A class may also stand as a child of
// Properties instead of an attribute.
TEST(ImportLists, MojikumiOverrides) {
    const auto list = mojikumi_overrides_in(element(R"(<L>
        <OverrideMojikumiAkiType TargetMojikumiClass="40000" SideMojikumiClass="-1.9" CompressionPriority="nan"
            SideIsAfterTarget="true" Minimum="0.5" Desired="inf" Maximum="2" AkiDoesNotFloat="true"/>
        <OverrideMojikumiAkiType><Properties><TargetMojikumiClass>-40000</TargetMojikumiClass></Properties>
        </OverrideMojikumiAkiType>
        <Other TargetMojikumiClass="3"/></L>)"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (doc::MojikumiAki{32767, -1, true, 0.5, 0.0, 2.0, 0, true}));
    EXPECT_EQ(list[1], (doc::MojikumiAki{-32768, 0, false, 0, 0, 0, 0, false}));
}

// Percentages become fractions, so 110 gives 1.1 and a shift of -5 gives -0.05. Non-finite or
// overflowing numbers such as 1e400 leave the default. The name is not decoded: "%3a" stays as
// written.
TEST(ImportLists, CompositeFontEntries) {
    const auto entries = composite_font_entries_in(element(R"(<CompositeFont>
        <CompositeFontEntry Name="Kanji" CustomCharacters="漢" FontStyle="$ID/W3" RelativeSize="110"
            HorizontalScale="90" VerticalScale="120" BaselineShift="-5" ScaleOption="false">
          <Properties><AppliedFont type="string">Kozuka Mincho</AppliedFont></Properties>
        </CompositeFontEntry>
        <CompositeFontEntry Name="%3a"/>
        <CompositeFontEntry RelativeSize="inf" HorizontalScale="nan" BaselineShift="1e400"/>
        <Other Name="x"/></CompositeFont>)"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (doc::CompositeFontEntry{"Kanji", "漢", "Kozuka Mincho", "W3", 1.1, 0.9, 1.2, -0.05, false}));
    EXPECT_EQ(entries[1], (doc::CompositeFontEntry{"%3a", "", "", "Regular", 1.0, 1.0, 1.0, 0.0, true}));
    EXPECT_EQ(entries[2], (doc::CompositeFontEntry{"", "", "", "Regular", 1.0, 1.0, 1.0, 0.0, true}));
}

TEST(ImportLists, SideNumbersAndInsets) {
    const El e =
        element(R"(<E ParagraphBorderTopOffset="2" TopInset="1" LeftInset="x" BottomInset="3" RightInset="inf"/>)");
    // The side's name replaces `{}` in the pattern, and results come in the order top, left,
    // bottom, right. An unreadable or infinite side stays empty, which keeps it distinct from 0.
    EXPECT_EQ(side_numbers_in(e, "ParagraphBorder{}Offset"),
              (SideNumbers{2.0, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(side_numbers_in(e, "ParagraphShading{}Offset"), SideNumbers{});
    EXPECT_EQ(cell_insets_in(e), (SideNumbers{1.0, std::nullopt, 3.0, std::nullopt}));
}

TEST(ImportLists, NumbersBytesAndNames) {
    EXPECT_EQ(numbers_in("1 x 2.5"), (std::vector<double>{1, 2.5}));
    // No-break and ideographic spaces separate numbers too; non-finite words are dropped.
    EXPECT_EQ(numbers_in("\u00a0 -3\t\n4e1\u3000inf nan "), (std::vector<double>{-3, 40}));
    EXPECT_EQ(numbers_in(""), std::vector<double>{});
    EXPECT_EQ(bytes_in("300 -5 12.7"), (std::vector<std::uint8_t>{255, 0, 12}));
    // Unlike `numbers_in`, bytes keep non-finite words: nan gives 0 and the infinities clamp to
    // 255 and 0. Only "red", which is no number, is dropped.
    EXPECT_EQ(bytes_in("nan inf -inf red"), (std::vector<std::uint8_t>{0, 255, 0}));
    EXPECT_EQ(list_numbers_in(element("<L><ListItem> 1 </ListItem><ListItem>x</ListItem><ListItem>2</ListItem>"
                                      "<ListItem>nan</ListItem></L>")),
              (std::vector<double>{1, 2}));
    const std::unordered_map<std::string, std::string> map{{"Condition/B", "Bee"}};
    // Unknown references are dropped and matching is case-sensitive, but repeats are kept.
    EXPECT_EQ(names_in("Condition/A Condition/B", map), std::vector<std::string>{"Bee"});
    EXPECT_EQ(names_in(" Condition/B\nCondition/B condition/b", map), (std::vector<std::string>{"Bee", "Bee"}));
}

}  // namespace import_lists_test
