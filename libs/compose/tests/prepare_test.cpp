#include "compose/prepare.h"

#include <gtest/gtest.h>

#include "docs.h"
#include "doc/styles/styles.h"

namespace prepare_test {

using namespace brivane;
using namespace brivane::compose;
using namespace compose_test;

TEST(Prepare, ForeignRangesAreWholeRuns) {
    doc::Document d = pages_doc(1);
    const auto frame = add_frame(d, 0, {0, 0, 100, 100}, "english words\nmots fran\xC3\xA7" "ais ici\nmore");
    doc::Story& s = *d.story_mut(story_of(d, frame));
    // Runs: [0, 10) English, [10, 30) French across the paragraph break, the rest English.
    s.chars.clear();
    s.chars.push_back({10, {}});
    doc::CharRun french{20, {}};
    french.format.over.mut().language = std::string("French");
    s.chars.push_back(french);
    s.chars.push_back({s.text.size() - 30, {}});
    const doc::CharProps base = d.styles->resolve_para(s.paras[0]).chars;
    using R = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(foreign_ranges(d, s, 0, 8, base), R{});
    EXPECT_EQ(foreign_ranges(d, s, 0, 13, base), (R{{10, 30}}));
    EXPECT_EQ(foreign_ranges(d, s, 14, 30, base), (R{{10, 30}}));
    EXPECT_TRUE(is_english("English: UK"));
    EXPECT_FALSE(is_english("French"));
}

TEST(Prepare, PlaceDependentParagraphs) {
    struct Case {
        const char* text;
        bool dependent;
    };
    const Case cases[] = {
        {"plain words", false},
        {"page \xEE\x80\x80", true},           // current page number
        {"a note\xEE\x80\x8A", true},          // footnote reference
        {"a variable \xEE\x84\x80", true},     // U+E100
        {"an object \xEE\x80\x8E", false},     // anchored object: its size is known beforehand
        {"an endnote \xEE\x80\x8F", false},
        {"object \xEE\x80\x8E then page \xEE\x80\x80", true},
        {"a broken lead \xE2\xEE\x80\x80", true},  // the mark after a byte that starts nothing
        {"cut short \xEE\x80", false},
        {"\xEF\x80\x80 U+F000", false},
    };
    const doc::ParaProps para;
    for (const Case& c : cases) EXPECT_EQ(depends_on_place(c.text, para), c.dependent) << c.text;
    doc::ParaProps nested;
    nested.nestedLineStyles.push_back({"Bold", 1});
    EXPECT_TRUE(depends_on_place("plain", nested));
}

TEST(Prepare, BidiLevelsPerByte) {
    // "ab " then two Hebrew letters (two bytes each): left to right, then right to left.
    const std::string text = "ab \xD7\xA9\xD7\x9C";
    const auto ltr = bidi_levels(text, 0);
    EXPECT_EQ(ltr, (std::vector<std::uint8_t>{0, 0, 0, 1, 1, 1, 1}));
    const auto rtl = bidi_levels(text, 1);
    EXPECT_EQ(rtl.front(), 2);
    EXPECT_EQ(rtl.back(), 1);
    EXPECT_TRUE(bidi_levels("", 1).empty());
    // Left-to-right text with digits, punctuation and accents stays at 0; an explicit override or
    // an Arabic digit run still goes through the full analysis.
    EXPECT_EQ(bidi_levels("Gen 1:1, caf\xC3\xA9 (3)!", 0), std::vector<std::uint8_t>(19, 0));
    const auto overridden = bidi_levels("ab\xE2\x80\xAE" "cd", 0);  // U+202E before "cd"
    EXPECT_EQ(overridden.back(), 1);
    EXPECT_EQ(overridden.front(), 0);
    EXPECT_EQ(bidi_levels("a \xD9\xA1", 0).back(), 2);  // an Arabic-Indic digit
}

TEST(Prepare, LineWidthsNeverBelowOne) {
    doc::ParaProps p;
    p.leftIndent = 10;
    p.rightIndent = 5;
    p.firstLineIndent = 20;
    EXPECT_DOUBLE_EQ(line_width(100, p, true), 65);
    EXPECT_DOUBLE_EQ(line_width(100, p, false), 85);
    EXPECT_DOUBLE_EQ(line_width(10, p, true), 1);
    p.leftIndent = std::nan("");
    EXPECT_DOUBLE_EQ(line_width(100, p, false), 1);
}

}  // namespace prepare_test
