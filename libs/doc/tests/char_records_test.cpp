/*
 * Pins the value behaviour of the character records: what a resolved record starts with, when two
 * override records are equal, that a copy owns its data, and how enum values turn into text. The
 * defaults are written out as literals, so a changed default must be changed here too. The
 * equality cases form a table in which each side is built from an empty record by a small setter,
 * and one loop compares them all.
 */
#include "doc/attrs/char_attrs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace char_records_test {

using namespace brivane::doc;
using brivane::json::Tri;

TEST(CharProps, Defaults) {
    const CharProps d = CharProps::defaults();
    EXPECT_EQ(d.fontFamily, "Source Serif 4");
    EXPECT_EQ(d.fontStyle, "Regular");
    EXPECT_EQ(d.size, 12.0);
    // Leading and kerning start as kinds without a number, not as a number such as 0;
    // Kerning::manual(0) would be a different value.
    EXPECT_EQ(d.leading, Leading::automatic());
    EXPECT_EQ(d.kerning, Kerning::metrics());
    EXPECT_EQ(d.tracking, 0.0);
    // nullopt is the resolved form of automatic, so it must not be confused with an offset or
    // weight of 0.0.
    EXPECT_EQ(d.leadingAki, std::nullopt);
    EXPECT_EQ(d.trailingAki, std::nullopt);
    EXPECT_EQ(d.tsume, 0.0);
    EXPECT_EQ(d.jidori, 0u);
    EXPECT_EQ(d.characterAlignment, CharacterAlignment::Baseline);
    EXPECT_EQ(d.leadingModel, LeadingModel::Roman);
    // Text has no such absent state in the resolved record; an empty string is the starting value.
    EXPECT_EQ(d.kentenCharacter, "");
    EXPECT_EQ(d.hScale, 1.0);
    EXPECT_EQ(d.vScale, 1.0);
    EXPECT_EQ(d.baselineShift, 0.0);
    EXPECT_EQ(d.skew, 0.0);
    // The square brackets are part of the stored name, here and in the stroke default.
    EXPECT_EQ(d.fill, "[Black]");
    // Tints are single precision. 1.0f is exact in that type, so plain equality is enough.
    EXPECT_EQ(d.fillTint, 1.0f);
    EXPECT_EQ(d.stroke, "[None]");
    EXPECT_EQ(d.strokeTint, 1.0f);
    EXPECT_EQ(d.strokeWeight, 1.0);
    EXPECT_EQ(d.capitalization, Capitalization::Normal);
    EXPECT_EQ(d.position, Position::Normal);
    EXPECT_FALSE(d.underline);
    EXPECT_FALSE(d.strikethrough);
    EXPECT_EQ(d.underlineWeight, std::nullopt);
    EXPECT_EQ(d.underlineOffset, std::nullopt);
    EXPECT_EQ(d.underlineColor, "");
    EXPECT_EQ(d.underlineTint, 1.0f);
    EXPECT_EQ(d.strikethroughWeight, std::nullopt);
    EXPECT_EQ(d.strikethroughOffset, std::nullopt);
    EXPECT_EQ(d.strikethroughColor, "");
    EXPECT_EQ(d.strikethroughTint, 1.0f);
    EXPECT_EQ(d.glyphForm, "");
    // Ligatures start on, as allowKashidas does further down, while the other flags start off. A
    // record with every flag cleared is therefore not the default one.
    EXPECT_TRUE(d.ligatures);
    EXPECT_FALSE(d.noBreak);
    EXPECT_FALSE(d.tateChuYoko);
    EXPECT_EQ(d.tateChuYokoXOffset, 0.0);
    EXPECT_EQ(d.tateChuYokoYOffset, 0.0);
    EXPECT_EQ(d.ruby, "");
    EXPECT_FALSE(d.kenten);
    EXPECT_EQ(d.digits, Digits::Default);
    EXPECT_EQ(d.characterDirection, CharacterDirection::Default);
    EXPECT_TRUE(d.allowKashidas);
    EXPECT_EQ(d.diacriticPosition, DiacriticPosition::Default);
    EXPECT_EQ(d.diacriticXOffset, 0.0);
    EXPECT_EQ(d.diacriticYOffset, 0.0);
    EXPECT_EQ(d.positionalForm, "");
    EXPECT_EQ(d.language, "English: USA");
    EXPECT_TRUE(d.otfFeatures.empty());
    EXPECT_TRUE(d.conditions.empty());
    EXPECT_EQ(d.change, ChangeMark::None);
    EXPECT_EQ(d.xmlTag, "");
}

TEST(CharAttrs, Equality) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Builds a record from empty, lets the setter change it and returns it by value, so no case
    // can affect another.
    auto with = [](auto set) {
        CharAttrs a;
        set(a);
        return a;
    };
    // The text in what is printed on failure, since the loop gives no other hint of which case
    // broke.
    struct Case {
        const char* what;
        CharAttrs a;
        CharAttrs b;
        bool equal;
    };
    // Equality is about what is set, not what it resolves to: size 12.0 differs from an unset size
    // although 12.0 is the default. Numbers compare as plain doubles do, so -0.0 equals 0.0 and
    // NaN differs from NaN. Automatic equals only automatic, not unset and not 0.0.
    const std::vector<Case> cases = {
        {"empty", {}, {}, true},
        {"set default size", {}, with([](CharAttrs& a) { a.size = 12.0; }), false},
        {"negative zero", with([](CharAttrs& a) { a.size = -0.0; }), with([](CharAttrs& a) { a.size = 0.0; }), true},
        {"nan", with([&](CharAttrs& a) { a.tracking = nan; }), with([&](CharAttrs& a) { a.tracking = nan; }), false},
        {"auto vs unset", with([](CharAttrs& a) { a.underlineOffset = Tri<double>::automatic(); }), {}, false},
        {"auto vs value", with([](CharAttrs& a) { a.underlineOffset = Tri<double>::automatic(); }),
         with([](CharAttrs& a) { a.underlineOffset = 0.0; }), false},
        {"auto vs auto", with([](CharAttrs& a) { a.underlineOffset = Tri<double>::automatic(); }),
         with([](CharAttrs& a) { a.underlineOffset = Tri<double>::automatic(); }), true},
        {"list order", with([](CharAttrs& a) {
             // Lists compare item by item in order, so the same two tags swapped make a different
             // list.
             a.otfFeatures = {{"liga", "-kern"}};
         }),
         with([](CharAttrs& a) {
             a.otfFeatures = {{"-kern", "liga"}};
         }),
         false},
        {"empty list vs unset", with([](CharAttrs& a) { a.otfFeatures = std::vector<std::string>{}; }), {}, false},
        {"case", with([](CharAttrs& a) { a.fontStyle = "Regular"; }),
         with([](CharAttrs& a) { a.fontStyle = "regular"; }), false},
        {"kerning manual", with([](CharAttrs& a) { a.kerning = Kerning::manual(-0.0); }),
         with([](CharAttrs& a) { a.kerning = Kerning::manual(0.0); }), true},
        {"kerning kinds", with([](CharAttrs& a) { a.kerning = Kerning::none(); }),
         with([](CharAttrs& a) { a.kerning = Kerning::manual(0.0); }), false},
        {"leading", with([](CharAttrs& a) { a.leading = Leading::points(14); }),
         with([](CharAttrs& a) { a.leading = Leading::points(14.5); }), false},
    };
    // The result of == is itself compared with the flag, so expected inequality is tested by the
    // same operator. The kind counts too: Kerning::none() differs from Kerning::manual(0.0).
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.what;
    // With a NaN inside, a record is unequal even to its own copy, so == cannot serve to tell that
    // nothing has changed.
    const CharAttrs n = with([&](CharAttrs& a) { a.tracking = nan; });
    const CharAttrs copy = n;
    EXPECT_FALSE(copy == n);
}

TEST(CharAttrs, CopyIsIndependent) {
    CharAttrs source;
    source.otfFeatures = std::vector<std::string>{"liga"};
    CharAttrs copy = source;
    // The new item goes into the list held by the copy. If the two records shared storage, the
    // source would now report 2 items.
    copy.otfFeatures->push_back("smcp");
    EXPECT_EQ(source.otfFeatures->size(), 1u);
    EXPECT_FALSE(copy == source);
}

TEST(Position, DebugString) {
    // debug_string gives the enumerator as spelled in C++, with its capital first letter.
    EXPECT_EQ(debug_string(Position::Normal), "Normal");
    EXPECT_EQ(debug_string(Position::OtDenominator), "OtDenominator");
    // to_string starts in lower case instead; this is the spelling that set_json takes for enum
    // values, so changing it would change which documents can be read.
    EXPECT_EQ(to_string(Position::OtSuperscript), "otSuperscript");
    EXPECT_EQ(to_string(Capitalization::OpenTypeAllSmallCaps), "openTypeAllSmallCaps");
    EXPECT_EQ(to_string(Digits::Default), "default");
    EXPECT_EQ(to_string(ChangeMark::Deleted), "deleted");
}

}  // namespace char_records_test
