/*
 * Checks the functions that read and edit a list of OpenType feature tags, where a bare tag
 * switches a feature on and a leading "-" switches it off. A tag that is not listed has a default,
 * and the setters keep the list short by leaving out what the default already says. Figure styles
 * and stylistic sets are views on the same list, so their setters must leave unrelated entries and
 * their order alone.
 */
#include "doc/otf.h"

#include <gtest/gtest.h>

namespace otf_test {

using brivane::doc::otf::FeatureList;
namespace otf = brivane::doc::otf;

// With an empty list calt, locl and mark are on and liga is off. Tags are case sensitive, so
// "LIGA" does not switch liga on.
TEST(OtfIsOn, DefaultOnAndOffFeatures) {
    struct Case {
        FeatureList list;
        std::string tag;
        bool on;
    };
    const std::vector<Case> cases = {
        {{}, "calt", true},         {{}, "locl", true},
        {{}, "mark", true},         {{}, "liga", false},
        {{"calt"}, "calt", true},   {{"-calt"}, "calt", false},
        {{"-liga"}, "liga", false}, {{"liga"}, "liga", true},
        {{"LIGA"}, "liga", false},  {{"-mark", "mark"}, "mark", false},
        {{"kern"}, "-kern", false},
    };
    for (const auto& c : cases) EXPECT_EQ(otf::is_on(c.list, c.tag), c.on) << c.tag;
}

// Both forms of the tag are removed, duplicates included, and an entry is appended when the wanted
// state differs from the default. Switching calt on therefore leaves an empty list, while
// switching it off appends "-calt".
TEST(OtfSet, RemovesBothFormsAndAppendsLast) {
    struct Case {
        FeatureList list;
        std::string tag;
        bool on;
        FeatureList expected;
    };
    const std::vector<Case> cases = {
        {{"liga", "-calt"}, "calt", true, {"liga"}},
        {{"kern"}, "calt", false, {"kern", "-calt"}},
        {{"smcp", "-smcp", "smcp"}, "smcp", false, {}},
        {{"smcp", "liga"}, "smcp", true, {"liga", "smcp"}},
        {{"calt"}, "calt", true, {}},
        {{"-liga", "x"}, "liga", true, {"x", "liga"}},
    };
    for (const auto& c : cases) {
        FeatureList list = c.list;
        otf::set(list, c.tag, c.on);
        EXPECT_EQ(list, c.expected) << c.tag;
        EXPECT_EQ(otf::is_on(list, c.tag), c.on);
    }
}

TEST(OtfFigures, FirstMatchingStyle) {
    struct Case {
        FeatureList list;
        std::string_view name;
    };
    // A style needs both of its tags: "lnum" next to "-tnum" is still "default". With the four
    // tags present, tabular lining is found first, whatever their order in the list.
    const std::vector<Case> cases = {
        {{"onum", "pnum"}, "proportionalOldstyle"},
        {{"tnum", "lnum", "pnum", "onum"}, "tabularLining"},
        {{"-tnum", "lnum"}, "default"},
        {{"lnum", "pnum"}, "proportionalLining"},
        {{"onum", "tnum"}, "tabularOldstyle"},
        {{}, "default"},
    };
    for (const auto& c : cases) EXPECT_EQ(otf::figures(c.list), c.name);
}

TEST(OtfSetFigures, ReplacesFigureTags) {
    struct Case {
        FeatureList list;
        std::string name;
        bool ok;
        FeatureList expected;
    };
    // The bare figure tags are replaced, but "-onum" stays where it was. An unknown name returns
    // false and leaves the list untouched.
    const std::vector<Case> cases = {
        {{"liga", "tnum", "-onum"}, "proportionalOldstyle", true, {"liga", "-onum", "pnum", "onum"}},
        {{"liga", "tnum", "-onum"}, "Tabular Lining", false, {"liga", "tnum", "-onum"}},
        {{"tnum", "liga", "pnum", "lnum", "onum"}, "default", true, {"liga"}},
        {{}, "tabularOldstyle", true, {"tnum", "onum"}},
    };
    for (const auto& c : cases) {
        FeatureList list = c.list;
        EXPECT_EQ(otf::set_figures(list, c.name), c.ok) << c.name;
        EXPECT_EQ(list, c.expected) << c.name;
    }
}

TEST(OtfStylisticSets, ReadsMask) {
    // Set n maps to bit n - 1 for n from 1 to 20, so "ss20" sets bit 19 while "ss21" and "ss00"
    // are ignored. One digit, a plus sign or leading zeros are accepted.
    const FeatureList list = {"ss01", "ss3", "ss+4", "ss20", "ss21", "ss00", "-ss02", "SS05", "ss-5"};
    EXPECT_EQ(otf::stylistic_sets(list), (1u << 0) | (1u << 2) | (1u << 3) | (1u << 19));
    EXPECT_EQ(otf::stylistic_sets({"ss", "ss+", "ss4294967296", "ss0000000007", "ss1x"}), 1u << 6);
}

TEST(OtfSetStylisticSets, ReplacesTwoDigitEntries) {
    struct Case {
        FeatureList list;
        std::uint32_t mask;
        FeatureList expected;
    };
    // New entries are appended in ascending order with two digits: mask 0b101 gives "ss01" and
    // "ss03". Mask bits from 20 upward add nothing. "ss3", "ss001" and "-ss01" survive the
    // replacement, whereas "ss01", "ss+4" and "ss99" are removed.
    const std::vector<Case> cases = {
        {{"ss3", "ss01", "liga", "ss+4"}, 0b101, {"ss3", "liga", "ss01", "ss03"}},
        {{"ss3", "ss01", "liga", "ss+4"}, 0, {"ss3", "liga"}},
        {{"liga"}, 0xFFF00000u, {"liga"}},
        {{"ss001", "-ss01", "ss99"}, 1u << 19, {"ss001", "-ss01", "ss20"}},
    };
    for (const auto& c : cases) {
        FeatureList list = c.list;
        otf::set_stylistic_sets(list, c.mask);
        EXPECT_EQ(list, c.expected);
    }
}

}  // namespace otf_test
