/*
 * Checks how index settings are read and written, and how topic references become index
 * paragraphs. The settings test gets either the rewritten JSON or the error text from round_trip,
 * so one expected string covers both outcomes. The index tests then go up in steps: the key a
 * topic sorts by, the text of one entry, and whole lists from build, first without a language and
 * then in French and Swedish. The number helper formats the pages, and lines joins the paragraphs
 * into one string to compare.
 */
#include <gtest/gtest.h>

#include "doc/index.h"
#include "json/record.h"
#include "record_forms.h"

namespace brivane::doc {
namespace index_test {
namespace {

using forms::round_trip;

// Absent fields take their defaults, so an empty object writes out the complete default settings.
// An array fills the fields from the front and may stop early; there are nine fields, so ten
// elements are an error.
TEST(IndexSpec, JsonForms) {
    struct Case {
        const char* text;
        std::string want;
    };
    const Case cases[] = {
        {"{}",
         R"({"story":0,"title":"Index","sectionHeadings":true,"runIn":false,"followingTopic":"  ",)"
         R"("betweenPages":", ","pageRange":"–","betweenEntries":"; ","beforeCrossRef":". "})"},
        {R"({"runIn": true, "title": "", "story": 12, "pageRange": "-"})",
         R"({"story":12,"title":"","sectionHeadings":true,"runIn":true,"followingTopic":"  ",)"
         R"("betweenPages":", ","pageRange":"-","betweenEntries":"; ","beforeCrossRef":". "})"},
        {R"([5, "Register", false])",
         R"({"story":5,"title":"Register","sectionHeadings":false,"runIn":false,"followingTopic":"  ",)"
         R"("betweenPages":", ","pageRange":"–","betweenEntries":"; ","beforeCrossRef":". "})"},
        {R"({"title": null})", "invalid type: null, expected a string"},
        {R"({"story": -1})", "invalid value: integer `-1`, expected u64"},
        {R"([0, "", true, true, "", "", "", "", "", 1])", "invalid length 10, expected fewer elements in array"},
        {R"("Index")", "invalid type: string \"Index\", expected struct IndexSpec"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip<IndexSpec>(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace index_test
}  // namespace brivane::doc

namespace brivane::doc::index {
namespace index_test {
namespace {

// Page formatter handed to entry_text and build. It prints the value unchanged, so page 0 shows as
// 0 in the expected texts.
std::string number(size_t page) { return std::to_string(page); }

// Builds one reference: its topics from the outermost level inwards, and the pages it covers, or
// nullopt for none. The sort texts come last here because few cases need them, yet they are the
// second field of IndexRef, so the order changes on the way in.
Resolved ref(std::vector<std::string> topics, std::optional<PageSpan> pages, IndexRange range = {},
             std::vector<std::string> sort = {}) {
    return {IndexRef{std::move(topics), std::move(sort), std::move(range)}, pages};
}

// Writes each paragraph as style, bar, text and newline, so a single comparison covers styles,
// texts, order and count. An empty list gives an empty string.
std::string lines(const std::vector<Paragraph>& paras) {
    std::string out;
    for (const auto& [style, text] : paras) out += style + "|" + text + "\n";
    return out;
}

// The key drops outer white space and leading punctuation or symbols, then goes to lower case. If
// nothing would remain, the text comes back untouched, spaces included, as with "  #  ".
// Punctuation at the end stays, as the last Greek case shows.
TEST(Index, SortKeys) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"  The Cat ", "the cat"},
        {"...and", "and"},
        {"#1 hits", "1 hits"},
        {"#", "#"},
        {"  #  ", "  #  "},
        {"\xC2\xBD" "x", "\xC2\xBD" "x"},  // ½ is a number (No)
        {"\xE2\x85\xA0", "\xE2\x85\xB0"},  // Ⅰ is a number (Nl) and lowers to ⅰ
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final ς
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},
        {"\xCE\xA3\xCE\x91\xCE\xA3 \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3.", "\xCF\x83\xCE\xB1\xCF\x82 \xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(sort_key(c.text), c.want) << c.text;
}

// Spans are sorted, and a span that lies within another is dropped: 3, 5-7, 6, 3 becomes 3, 5-7.
// Spans that merely overlap stay apart, as 2-6 and 4-8 do, and neighbouring pages such as 3, 4, 5
// are not joined into a range.
TEST(Index, EntryTexts) {
    const IndexSpec spec;
    struct Case {
        std::vector<PageSpan> pages;
        std::vector<std::string> see, see_also;
        const char* want;
    };
    // What stands before a cross-reference depends on the pages: a "See" without pages follows the
    // topic after the two spaces that otherwise precede page numbers, while after pages it follows
    // ". ". A "See also" gets ". " even without pages. Repeated targets are kept, as in "See A;
    // A".
    const Case cases[] = {
        {{{3, 3}, {5, 7}, {6, 6}, {3, 3}}, {}, {}, "Cats  3, 5\xE2\x80\x93" "7"},
        {{}, {"Cats"}, {}, "Cats  See Cats"},
        {{{3, 3}}, {"Felines"}, {}, "Cats  3. See Felines"},
        {{}, {}, {"Dogs"}, "Cats. See also Dogs"},
        {{{3, 3}, {4, 4}, {5, 5}}, {}, {}, "Cats  3, 4, 5"},
        {{{2, 6}, {4, 8}}, {}, {}, "Cats  2\xE2\x80\x93" "6, 4\xE2\x80\x93" "8"},
        {{{4, 4}, {2, 6}, {0, 0}, {9, 9}}, {}, {}, "Cats  0, 2\xE2\x80\x93" "6, 9"},
        {{{0, 1}, {0, 0}}, {"A", "A"}, {"B", "C"}, "Cats  0\xE2\x80\x93" "1. See A; A. See also B; C"},
    };
    for (const auto& c : cases) {
        // The last, empty member leaves the node without subentries.
        Node node{"Cats", c.pages, c.see, c.see_also, {}};
        EXPECT_EQ(entry_text(spec, node, number), c.want);
    }
}

// References with the same topic text and the same sort text share an entry. "Apple" and " Apple "
// join as pages 1 and 4, but "apple" stays separate, and so does the "Apple" sorted as "Zed",
// which moves to section Z.
TEST(Index, Build) {
    IndexSpec spec;
    IndexSpec run_in;
    run_in.runIn = true;
    IndexSpec plain;
    // An empty title leaves out the title paragraph. Together with the section headings switched
    // off, the expected text holds entries only.
    plain.title = "";
    plain.sectionHeadings = false;
    struct Case {
        const IndexSpec& spec;
        // The references are deliberately out of order in several cases, since build has to sort
        // them.
        std::vector<Resolved> refs;
        const char* want;
    };
    // An empty sort text means that the topic sorts by itself. In the case with the blank topic,
    // "zz" therefore belongs to B and puts it after Bb. Levels end at the fourth: a, b, c, d, e
    // puts page 5 on d. A "See" reference and a suppressed page range show no page although a span
    // is given, while "See also" keeps its page 5. Run-in joins the second level to the first in
    // one paragraph, as in "Cats  3: black  4; white  5".
    const Case cases[] = {
        {spec, {}, "Index Title|Index\n"},
        {plain, {ref({}, PageSpan{1, 1}), ref({" ", "\t"}, PageSpan{1, 1})}, ""},
        // Blank topics make no level; sort entries pair with the kept levels.
        {plain,
         {ref({"A", " ", "B"}, PageSpan{1, 1}, {}, {"", "zz"}), ref({"A", "Bb"}, PageSpan{2, 2})},
         "Index Level 1|A\nIndex Level 2|Bb  2\nIndex Level 2|B  1\n"},
        {plain,
         {ref({"a", "b", "c", "d", "e"}, PageSpan{5, 5})},
         "Index Level 1|a\nIndex Level 2|b\nIndex Level 3|c\nIndex Level 4|d  5\n"},
        {spec,
         {ref({"Apple"}, PageSpan{1, 1}), ref({"Apple"}, PageSpan{2, 2}, {}, {"Zed"}), ref({"apple"}, PageSpan{3, 3}),
          ref({" Apple "}, PageSpan{4, 4})},
         "Index Title|Index\nIndex Section Head|A\nIndex Level 1|Apple  1, 4\nIndex Level 1|apple  3\n"
         "Index Section Head|Z\nIndex Level 1|Apple  2\n"},
        // A sort text of spaces files the topic under "Symbols".
        {spec,
         {ref({"Cats"}, PageSpan{1, 1}, {}, {"  "}), ref({"Bats"}, PageSpan{2, 2})},
         "Index Title|Index\nIndex Section Head|Symbols\nIndex Level 1|Cats  1\nIndex Section Head|B\n"
         "Index Level 1|Bats  2\n"},
        {plain,
         {ref({"Cats"}, PageSpan{3, 3}, IndexRange{IndexRange::Kind::SuppressPageRange, 0, {}}),
          ref({"Felines"}, PageSpan{4, 4}, IndexRange::see("Cats")),
          ref({"Felines"}, PageSpan{4, 4}, IndexRange::see("Cats")),
          ref({"Dogs"}, PageSpan{5, 5}, IndexRange::see_also("Wolves")), ref({"Ants"}, std::nullopt),
          ref({"Eels"}, PageSpan{6, 9}, IndexRange{IndexRange::Kind::ToEndOfStory, 0, {}})},
         "Index Level 1|Ants\nIndex Level 1|Cats\nIndex Level 1|Dogs  5. See also Wolves\nIndex Level 1|Eels  6\xE2\x80\x93"
         "9\nIndex Level 1|Felines  See Cats; Cats\n"},
        {run_in,
         {ref({"Cats"}, PageSpan{3, 3}), ref({"Cats", "white"}, PageSpan{5, 5}), ref({"Cats", "black"}, PageSpan{4, 4}),
          ref({"Cats", "black", "tabby"}, PageSpan{6, 6}), ref({"Dogs", "x"}, PageSpan{7, 7})},
         "Index Title|Index\nIndex Section Head|C\nIndex Level 1|Cats  3: black  4; white  5\n"
         "Index Section Head|D\nIndex Level 1|Dogs: x  7\n"},
        // Topics sort by the language's collation: symbols and digits first under "Symbols",
        // accented initials with their letter (É under E), ß with S.
        {spec,
         {ref({"Zoo"}, PageSpan{1, 1}), ref({"\xC3\x89t\xC3\xA9"}, PageSpan{2, 2}), ref({"2nd"}, PageSpan{3, 3}),
          ref({"Sun"}, PageSpan{4, 4}), ref({"\xC3\x9F" "a"}, PageSpan{5, 5}), ref({"~"}, PageSpan{6, 6}),
          ref({"\xC3\xA9" "cole"}, PageSpan{7, 7})},
         "Index Title|Index\nIndex Section Head|Symbols\nIndex Level 1|~  6\nIndex Level 1|2nd  3\n"
         "Index Section Head|E\nIndex Level 1|\xC3\xA9" "cole  7\nIndex Level 1|\xC3\x89t\xC3\xA9  2\n"
         "Index Section Head|S\nIndex Level 1|\xC3\x9F" "a  5\nIndex Level 1|Sun  4\nIndex Section Head|Z\n"
         "Index Level 1|Zoo  1\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(lines(build(c.spec, c.refs, number)), c.want);
}

// A French index: É files with E, in the collation's order, under French styles and texts; in
// Swedish Ä is a letter of its own, after Z.
TEST(Index, ByTheLanguage) {
    // Left at its defaults: the title "Index" comes from the settings and stays as it is, while
    // the style names and the word "Voir" follow the language.
    IndexSpec spec;
    // An accent does not separate é from e, so the next letters decide: eau, ébullition,
    // évaporation. The reference for fer has page 5, but as a "See" it shows only its target.
    const std::vector<Resolved> french{ref({"\xC3\xA9vaporation"}, PageSpan{3, 3}), ref({"Thermom\xC3\xA8tre"}, PageSpan{1, 1}),
                                       ref({"eau"}, PageSpan{2, 2}), ref({"\xC3\xA9" "bullition"}, PageSpan{4, 4}),
                                       ref({"fer"}, PageSpan{5, 5}, IndexRange::see("m\xC3\xA9tal"))};
    EXPECT_EQ(lines(build(spec, french, number, "fr-FR")),
              "Titre d\xE2\x80\x99index|Index\nT\xC3\xAAte de section d\xE2\x80\x99index|E\nIndex niveau 1|eau  2\n"
              "Index niveau 1|\xC3\xA9" "bullition  4\nIndex niveau 1|\xC3\xA9vaporation  3\n"
              "T\xC3\xAAte de section d\xE2\x80\x99index|F\nIndex niveau 1|fer  Voir m\xC3\xA9tal\n"
              "T\xC3\xAAte de section d\xE2\x80\x99index|T\nIndex niveau 1|Thermom\xC3\xA8tre  1\n");
    // Section headings stay on here, unlike in the plain settings of the Build test, because the
    // heading for Ä is what this case checks.
    IndexSpec plain;
    plain.title = "";
    const std::vector<Resolved> swedish{ref({"\xC3\xA4pple"}, PageSpan{1, 1}), ref({"zon"}, PageSpan{2, 2}),
                                        ref({"apa"}, PageSpan{3, 3})};
    // The style names are the English ones here, so only the order and the headings show the
    // effect of the language.
    EXPECT_EQ(lines(build(plain, swedish, number, "sv-SE")),
              "Index Section Head|A\nIndex Level 1|apa  3\nIndex Section Head|Z\nIndex Level 1|zon  2\n"
              "Index Section Head|\xC3\x84\nIndex Level 1|\xC3\xA4pple  1\n");
}

}  // namespace
}  // namespace index_test
}  // namespace brivane::doc::index
