/*
 * Pins the behaviour of the East Asian text settings: line-break character sets found by name,
 * enumeration spellings, composite fonts and mojikumi spacing tables. Many tests run a table of
 * rows through one function and print the row's input or label on failure. The composite font
 * tests go from choosing an entry for a character, through splitting a text into stretches, to
 * applying an entry's factors, and then to the two levels of checking. The JSON tests at the end
 * share small read and write helpers and compare error messages literally, so a changed wording
 * fails them.
 */
#include "doc/cjk.h"

#include "doc/attrs/char_attrs.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "json/record.h"

namespace brivane::doc {
namespace cjk_test {
namespace {

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. The kana
// U+3042 is E3 81 82: the first byte counts, the other two do not, which gives 1.
std::size_t count_chars(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Kinsoku::named

TEST(KinsokuNamed, ResolvesPrefixesAndNames) {
    struct Row {
        std::string_view ref;
        std::optional<std::string_view> name;  // expected set name, or nothing
        bool hard = false;
    };
    // Prefixes may repeat, but "KinsokuTable/" must come before "$ID/". In
    // "$ID/KinsokuTable/HardKinsoku" the table prefix is left over after "$ID/" and the lookup
    // fails. What remains must match in case and spacing, and it becomes the name of the set, so
    // the two spellings of one set keep different names.
    const Row rows[] = {
        {"HardKinsoku", "HardKinsoku", true},
        {"kHardKinsokuName", "kHardKinsokuName", true},
        {"SoftKinsoku", "SoftKinsoku"},
        {"kSoftKinsokuName", "kSoftKinsokuName"},
        {"KoreanKinsoku", "KoreanKinsoku"},
        {"kKoreanKinsokuName", "kKoreanKinsokuName"},
        {"SimplifiedChineseKinsoku", "SimplifiedChineseKinsoku"},
        {"kSimpChineseKinsokuName", "kSimpChineseKinsokuName"},
        {"TraditionalChineseKinsoku", "TraditionalChineseKinsoku"},
        {"kTradChineseKinsokuName", "kTradChineseKinsokuName"},
        {"KinsokuTable/$ID/HardKinsoku", "HardKinsoku", true},
        {"KinsokuTable/KinsokuTable/SoftKinsoku", "SoftKinsoku"},
        {"$ID/$ID/KoreanKinsoku", "KoreanKinsoku"},
        {"KinsokuTable/$ID/$ID/kHardKinsokuName", "kHardKinsokuName", true},
        {"$ID/KinsokuTable/HardKinsoku", std::nullopt},
        {"hardkinsoku", std::nullopt},
        {" HardKinsoku", std::nullopt},
        {"HardKinsoku ", std::nullopt},
        {"KinsokuTable/", std::nullopt},
        {"$ID/", std::nullopt},
        {"", std::nullopt},
        {"None", std::nullopt},
    };
    for (const auto& r : rows) {
        const auto k = Kinsoku::named(r.ref);
        // An ASSERT, because the lines below read both optionals and need them to agree on whether
        // there is a value.
        ASSERT_EQ(k.has_value(), r.name.has_value()) << r.ref;
        if (!k) continue;
        EXPECT_EQ(k->name, *r.name) << r.ref;
        EXPECT_EQ(count_chars(k->noStart), r.hard ? 60u : 31u) << r.ref;
        // Characters and bytes are counted apart to catch a wrongly encoded list. The common part
        // has 22 characters of three bytes and 9 ASCII ones: 31 characters, 75 bytes. The hard set
        // adds 29 of three bytes, which makes 60 characters and 162 bytes.
        EXPECT_EQ(k->noStart.size(), r.hard ? 75u + 87u : 75u) << r.ref;
        EXPECT_EQ(count_chars(k->noEnd), 16u);
        // 13 characters of three bytes and 3 ASCII brackets: 39 + 3 = 42.
        EXPECT_EQ(k->noEnd.size(), 42u);
        EXPECT_EQ(k->inseparable, "");
        EXPECT_EQ(count_chars(k->hanging), 6u);
        // Four wide punctuation marks and two ASCII ones: 12 + 2 = 14 bytes.
        EXPECT_EQ(k->hanging.size(), 14u);
    }
}

// The strings are compared whole, so the order of the characters is fixed along with their choice.
// A list written to a file would change if they were reordered.
TEST(KinsokuNamed, CharacterListsInOrder) {
    const auto hard = Kinsoku::named("HardKinsoku");
    const auto soft = Kinsoku::named("SoftKinsoku");
    ASSERT_TRUE(hard && soft);
    const std::string common =
        "\u3001\u3002\uFF0C\uFF0E\u30FB\uFF1A\uFF1B\uFF1F\uFF01\uFF09\u300D\u300F\u3011\u3015"
        "\u3009\u300B\uFF5D\uFF3D\u3019\u3017\u2019\u201D!),.:;?]}";
    EXPECT_EQ(soft->noStart, common);
    // The hard list is the soft list with its additions at the end, not mixed in.
    EXPECT_EQ(hard->noStart, common +
                                 "\u30FC\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u30A1\u30A3"
                                 "\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u3005\u303B\u309D"
                                 "\u309E\u30FD\u30FE");
    EXPECT_EQ(soft->noEnd, "\uFF08\u300C\u300E\u3010\u3014\u3008\u300A\uFF5B\uFF3B\u3018\u3016\u2018\u201C([{");
    EXPECT_EQ(soft->hanging, "\u3001\u3002\uFF0C\uFF0E,.");
}

TEST(KinsokuNamed, SetsDifferOnlyByNameOrHardAdditions) {
    const auto hard = *Kinsoku::named("HardKinsoku");
    const auto khard = *Kinsoku::named("kHardKinsokuName");
    // The name takes part in equality, so sets with the same characters still differ until one
    // takes the other's name.
    EXPECT_NE(hard, khard);  // same strings, own names
    Kinsoku renamed = khard;
    renamed.name = hard.name;
    EXPECT_EQ(renamed, hard);

    // The Korean and both Chinese sets carry the same characters as the soft set; a change to one
    // list alone fails here.
    const auto soft = *Kinsoku::named("SoftKinsoku");
    for (std::string_view n : {"KoreanKinsoku", "SimplifiedChineseKinsoku", "TraditionalChineseKinsoku"}) {
        Kinsoku k = *Kinsoku::named(n);
        EXPECT_NE(k, soft);
        k.name = soft.name;
        EXPECT_EQ(k, soft) << n;
    }
}

// ---------------------------------------------------------------------------------------------
// Enumeration names

TEST(CjkEnums, NamesRoundTrip) {
    // The cast from an index relies on the enumerators being numbered from 0 in the order of the
    // names table. A value inserted in one place but not in the other shifts the pairs.
    for (std::size_t i = 0; i < kinsoku_hang_names.size(); ++i) {
        const auto v = static_cast<KinsokuHang>(i);
        EXPECT_EQ(from_json_name<KinsokuHang>(to_string(v)), v);
        EXPECT_EQ(from_idml_name<KinsokuHang>(idml_name(v)), v);
    }
    for (std::size_t i = 0; i < leading_model_names.size(); ++i) {
        const auto v = static_cast<LeadingModel>(i);
        EXPECT_EQ(from_json_name<LeadingModel>(to_string(v)), v);
        EXPECT_EQ(from_idml_name<LeadingModel>(idml_name(v)), v);
    }
    for (std::size_t i = 0; i < character_alignment_names.size(); ++i) {
        const auto v = static_cast<CharacterAlignment>(i);
        EXPECT_EQ(from_json_name<CharacterAlignment>(to_string(v)), v);
        EXPECT_EQ(from_idml_name<CharacterAlignment>(idml_name(v)), v);
    }
    // A round trip also succeeds when two names are swapped in both directions, so a few spellings
    // are written out. The IDML name is not always the JSON name with a prefix: None stays "None",
    // while Force becomes "KinsokuHangForce".
    EXPECT_EQ(to_string(KinsokuHang::Regular), "regular");
    EXPECT_EQ(idml_name(KinsokuHang::None), "None");
    EXPECT_EQ(idml_name(KinsokuHang::Force), "KinsokuHangForce");
    EXPECT_EQ(to_string(LeadingModel::CenterDown), "centerDown");
    EXPECT_EQ(idml_name(LeadingModel::AkiBelow), "LeadingModelAkiBelow");
    EXPECT_EQ(to_string(CharacterAlignment::IcfBottom), "icfBottom");
    EXPECT_EQ(idml_name(CharacterAlignment::EmCenter), "AlignEmCenter");
    // Value initialization gives an enumeration the value 0, so the default of each type must stay
    // its first enumerator.
    EXPECT_EQ(KinsokuHang{}, KinsokuHang::None);
    EXPECT_EQ(LeadingModel{}, LeadingModel::Roman);
    EXPECT_EQ(CharacterAlignment{}, CharacterAlignment::Baseline);
}

// Case and word separators count, and the two vocabularies do not mix: "baseline" is a JSON name
// and is refused as an IDML one.
TEST(CjkEnums, OnlyExactSpellingsMatch) {
    EXPECT_FALSE(from_json_name<KinsokuHang>("Force"));
    EXPECT_FALSE(from_json_name<LeadingModel>("CenterDown"));
    EXPECT_FALSE(from_json_name<LeadingModel>("center_down"));
    EXPECT_FALSE(from_json_name<CharacterAlignment>("icfbottom"));
    EXPECT_FALSE(from_idml_name<CharacterAlignment>("baseline"));
}

// ---------------------------------------------------------------------------------------------
// Composite fonts

CompositeFontEntry entry(std::string chars, std::string family = "F") {
    // Size, scales, shift and style keep their defaults, so tests built on this helper vary the
    // coverage and the family alone. An empty `chars` makes a base entry.
    CompositeFontEntry e;
    e.characters = std::move(chars);
    e.family = std::move(family);
    return e;
}

TEST(CompositeFont, DefaultEntry) {
    // These defaults are also what a missing JSON key reads as, so changing one changes the
    // meaning of files that leave it out. A scale of 1 and a shift of 0 leave the run's own values
    // as they are.
    const CompositeFontEntry e;
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.characters, "");
    EXPECT_EQ(e.family, "");
    EXPECT_EQ(e.style, "Regular");
    EXPECT_EQ(e.relativeSize, 1.0);
    EXPECT_EQ(e.horizontalScale, 1.0);
    EXPECT_EQ(e.verticalScale, 1.0);
    EXPECT_EQ(e.baselineShift, 0.0);
    EXPECT_TRUE(e.scaleOption);
}

// Equality follows the floating-point rules: 0.0 equals -0.0, and a NaN differs even from its own
// copy. An entry that holds a NaN is therefore unequal to an exact copy of itself.
TEST(CompositeFont, EntryEqualityComparesFloatsNumerically) {
    CompositeFontEntry a, b;
    b.baselineShift = -0.0;
    EXPECT_EQ(a, b);
    a.relativeSize = std::numeric_limits<double>::quiet_NaN();
    b.relativeSize = a.relativeSize;
    EXPECT_NE(a, b);
}

// Among the entries that cover a character the last one wins: 'A' is in both the second and the
// third entry, and the third is chosen. A character that no entry covers falls back to the base
// entry, the one with empty `characters`, wherever it stands in the list.
TEST(CompositeFont, EntryChoice) {
    CompositeFont f;
    f.entries = {entry("", "Base"), entry("A", "OnlyA"), entry("AB", "AandB"), entry("\u3042", "Kana")};
    struct Row {
        char32_t c;
        std::optional<std::string_view> family;
    };
    const Row rows[] = {{U'A', "AandB"},     {U'B', "AandB"},     {U'C', "Base"},
                        {U'\u3042', "Kana"}, {U'\u3044', "Base"}, {U'\U0001F600', "Base"}};
    for (const auto& r : rows) {
        const auto* e = f.entry_for(r.c);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->family, *r.family);
    }
    // Without a base entry uncovered characters keep the run's formatting.
    CompositeFont nobase;
    nobase.entries = {entry("A", "OnlyA")};
    // The result is a null pointer and not some default entry, so a caller must test it before
    // use.
    EXPECT_EQ(nobase.entry_for(U'Z'), nullptr);
    EXPECT_EQ(CompositeFont{}.entry_for(U'A'), nullptr);
    // The first base entry wins among several.
    CompositeFont twobase;
    twobase.entries = {entry("", "First"), entry("", "Second")};
    // The base entry goes the other way round from covering entries: there the last wins, here the
    // first.
    EXPECT_EQ(twobase.entry_for(U'x')->family, "First");
}

TEST(CompositeFont, CoversWholeCharactersOnly) {
    const auto e = entry("\u3042\u3044");  // E3 81 82  E3 81 84
    EXPECT_TRUE(e.covers(U'\u3042'));
    EXPECT_TRUE(e.covers(U'\u3044'));
    // U+3043 is E3 81 83 and shares its first two bytes with both kana, so a comparison that stops
    // early would accept it.
    EXPECT_FALSE(e.covers(U'\u3043'));
    // U+0081 has the value of a byte that occurs inside both kana, but as a character it is
    // encoded C2 81. A search for the bare byte would find it wrongly.
    EXPECT_FALSE(e.covers(U'\x81'));
    // An entry with no characters covers nothing by itself; it is its role as base entry that
    // makes it apply.
    EXPECT_FALSE(entry("").covers(U'a'));
}

// The result points into the caller's vector, so it holds only as long as the vector is not
// changed or destroyed. The first of two fonts with one name wins, the "CompositeFont/" prefix may
// repeat, and case and trailing spaces count.
TEST(CompositeFont, FindByFamily) {
    std::vector<CompositeFont> fonts(3);
    fonts[0].name = "Mix";
    fonts[1].name = "Other";
    fonts[2].name = "Mix";
    EXPECT_EQ(find_composite_font(fonts, "Mix"), &fonts[0]);
    EXPECT_EQ(find_composite_font(fonts, "CompositeFont/Mix"), &fonts[0]);
    EXPECT_EQ(find_composite_font(fonts, "CompositeFont/CompositeFont/Other"), &fonts[1]);
    EXPECT_EQ(find_composite_font(fonts, "mix"), nullptr);
    EXPECT_EQ(find_composite_font(fonts, "Mix "), nullptr);
    EXPECT_EQ(find_composite_font({}, "Mix"), nullptr);
}

// Start and end are byte offsets into the UTF-8 text, with the end exclusive. In the first text
// each kana takes three bytes, so the stretches are 0 to 2, 2 to 5, 5 to 8 and 8 to 9.
TEST(CompositeFont, SplitByEntry) {
    CompositeFont f;
    f.entries = {entry("", "Base"), entry("\u3042", "Kana"), entry("\u3044", "Kana")};
    // The two kana entries differ in `characters`, so each starts its own stretch.
    const std::string text = "ab\u3042\u3044c";
    const auto segs = split_by_entry(f, text);
    // An ASSERT, since the indexing below would read past the end of a shorter result.
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_EQ(segs[0].start, 0u);
    EXPECT_EQ(segs[0].end, 2u);
    EXPECT_EQ(segs[0].entry->family, "Base");
    EXPECT_EQ(segs[1].start, 2u);
    EXPECT_EQ(segs[1].end, 5u);
    // Compared by address: a stretch refers to the entry inside the font and does not copy it, so
    // the font must outlive the stretches.
    EXPECT_EQ(segs[1].entry, &f.entries[1]);
    EXPECT_EQ(segs[2].end, 8u);
    EXPECT_EQ(segs[2].entry, &f.entries[2]);
    EXPECT_EQ(segs[3].start, 8u);
    EXPECT_EQ(segs[3].end, 9u);
    EXPECT_EQ(segs[3].entry->family, "Base");
    // An empty text gives no stretch at all, not one of zero length.
    EXPECT_TRUE(split_by_entry(f, "").empty());

    CompositeFont same;
    CompositeFontEntry k = entry("\u3042\u3044", "Kana");
    same.entries = {k, k};  // equal entries: one stretch
    const auto one = split_by_entry(same, "\u3042\u3044");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].end, 6u);

    CompositeFont nobase;
    nobase.entries = {entry("x", "X")};
    // Three one-byte stretches: 'a' is covered by nothing and there is no base, 'x' has its entry,
    // and 0xFF cannot occur in UTF-8. The bad byte still gets a stretch of its own, so the
    // stretches reach the end of the text.
    const auto mixed = split_by_entry(nobase, "ax\xff");
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_EQ(mixed[0].entry, nullptr);
    EXPECT_EQ(mixed[1].entry->family, "X");
    EXPECT_EQ(mixed[2].entry, nullptr);
    EXPECT_EQ(mixed[2].end, 3u);
}

TEST(CompositeFont, ApplyEntry) {
    // Counts the calls to the face lookup, to show when it is made and not merely what it returns.
    int asked = 0;
    const FaceExtentFn extent = [&](std::string_view family, std::string_view style) {
        ++asked;
        EXPECT_EQ(family, "F");
        EXPECT_EQ(style, "Bold");
        return FaceExtent{800.0, 200.0};
    };
    // The fields are size, horizontal scale, vertical scale and baseline shift, as the results
    // below show.
    const EntryMetrics before{10.0, 1.0, 2.0, 1.0};
    CompositeFontEntry e = entry("", "F");
    e.style = "Bold";
    e.relativeSize = 0.5;
    e.horizontalScale = 3.0;
    e.verticalScale = 0.5;
    e.baselineShift = 0.1;

    e.scaleOption = false;
    auto r = apply_entry(e, before, extent);
    EXPECT_EQ(asked, 0);  // the face is asked only with scaleOption
    EXPECT_DOUBLE_EQ(r.size, 5.0);
    EXPECT_DOUBLE_EQ(r.hScale, 3.0);
    EXPECT_DOUBLE_EQ(r.vScale, 1.0);
    // The entry's shift is a share of the size before the entry is applied: 1 + 0.1 * 10 = 2.
    // Taken from the new size 5 it would be 1.5.
    EXPECT_DOUBLE_EQ(r.baselineShift, 1.0 + 0.1 * 10.0);

    e.scaleOption = true;
    r = apply_entry(e, before, extent);
    EXPECT_EQ(asked, 1);
    // (s*v - s'*v') * (a - d) / (2 * (a + d)) = (20 - 5) * 600 / 2000
    EXPECT_DOUBLE_EQ(r.baselineShift, 2.0 + 15.0 * 600.0 / 2000.0);

    // Factors are clamped to 0.01 ... 100.
    CompositeFontEntry big = entry("", "F");
    big.style = "Bold";
    big.relativeSize = 1000.0;
    big.horizontalScale = 0.0001;
    big.verticalScale = std::numeric_limits<double>::quiet_NaN();
    big.scaleOption = false;
    // Size 10 times the upper limit 100 gives 1000. The horizontal factor 0.0001 is raised to
    // 0.01, and a NaN factor also ends at the lower limit, so the vertical scale is 2 * 0.01 =
    // 0.02.
    r = apply_entry(big, before, extent);
    EXPECT_DOUBLE_EQ(r.size, 1000.0);
    EXPECT_DOUBLE_EQ(r.hScale, 0.01);
    EXPECT_DOUBLE_EQ(r.vScale, 0.02);

    // A face with no extent does not divide by zero, nor does one whose extent is not a number
    // move the baseline.
    for (const FaceExtent fe : {FaceExtent{}, FaceExtent{std::numeric_limits<double>::quiet_NaN(), 200},
                                FaceExtent{std::numeric_limits<double>::infinity(), 200}}) {
        // `e` still has its scale option on, so the correction is tried here. With an unusable
        // extent it must drop out and leave the plain shift of 2.
        r = apply_entry(e, before, [&](std::string_view, std::string_view) { return fe; });
        EXPECT_DOUBLE_EQ(r.baselineShift, 2.0) << fe.ascent;
    }
}

// The same arithmetic through the overload that changes character properties in place. It also
// puts the entry's family and style into them, which the overload for bare metrics does not
// return.
TEST(CompositeFont, ApplyEntryToCharProps) {
    CharProps props;
    props.size = 10.0;
    props.vScale = 2.0;
    props.baselineShift = 1.0;
    props.tracking = 25.0;
    CompositeFontEntry e = entry("", "Kozuka");
    e.style = "M";
    e.relativeSize = 0.5;
    e.horizontalScale = 3.0;
    e.verticalScale = 0.5;
    e.baselineShift = 0.1;
    apply_entry(e, props, [](std::string_view family, std::string_view style) {
        EXPECT_EQ(family, "Kozuka");
        EXPECT_EQ(style, "M");
        return FaceExtent{880.0, 120.0};
    });
    EXPECT_EQ(props.fontFamily, "Kozuka");
    EXPECT_EQ(props.fontStyle, "M");
    EXPECT_DOUBLE_EQ(props.size, 5.0);
    EXPECT_DOUBLE_EQ(props.hScale, 3.0);
    EXPECT_DOUBLE_EQ(props.vScale, 1.0);
    // 1 is the run's own shift, the second 1 is 0.1 * 10, and the correction is 15 * 760 / 2000 =
    // 5.7, so the sum is 7.7.
    EXPECT_DOUBLE_EQ(props.baselineShift, 1.0 + 1.0 + (20.0 - 5.0) * 760.0 / 2000.0);
    EXPECT_EQ(props.tracking, 25.0);  // everything else is left alone
}

// The smallest useful font: a base entry first and one covering entry after it. The tests below
// change entries by these indexes.
CompositeFont valid_font() {
    CompositeFont f;
    f.name = "Mix";
    f.entries = {entry("", "Base"), entry("abc", "Latin")};
    return f;
}

// This check is the loose one, for whole documents: the size and both scales must be finite and
// above 0, the shift merely finite. A size of 1000 and a shift of -500 pass here, though the
// validation of a definition refuses them.
TEST(CompositeFont, IntegrityCheck) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        double relativeSize, horizontalScale, verticalScale, baselineShift;
        bool ok;
    };
    const Row rows[] = {
        {1, 1, 1, 0, true},    {0.000001, 1, 1, 0, true}, {1000, 1, 1, 0, true}, {1, 1, 1, -0.25, true},
        {1, 1, 1, -500, true}, {0, 1, 1, 0, false},       {-1, 1, 1, 0, false},  {1, 0, 1, 0, false},
        {1, 1, 0, 0, false},   {inf, 1, 1, 0, false},     {nan, 1, 1, 0, false}, {1, 1, nan, 0, false},
        {1, 1, 1, inf, false}, {1, 1, 1, nan, false},
    };
    for (const auto& r : rows) {
        std::vector<CompositeFont> fonts{CompositeFont{"Fine", {}}, valid_font()};
        // The second entry of the second font is changed, so a check that looked at the first font
        // or the first entry alone would miss the fault.
        auto& e = fonts[1].entries[1];
        e.relativeSize = r.relativeSize;
        e.horizontalScale = r.horizontalScale;
        e.verticalScale = r.verticalScale;
        e.baselineShift = r.baselineShift;
        fonts.push_back(valid_font());
        fonts.back().name = "Later";
        // "Later" is broken in every row, so there is an error each time. Its name appears only
        // when "Mix" has passed, which also shows that the first bad font is the one reported.
        fonts.back().entries[0].relativeSize = 0;
        const auto err = check_composite_fonts(fonts);
        ASSERT_TRUE(err.has_value());
        EXPECT_EQ(err->message(),
                  r.ok ? "invalid composite font metrics: Later" : "invalid composite font metrics: Mix")
            << r.relativeSize << " " << r.horizontalScale << " " << r.verticalScale << " " << r.baselineShift;
    }
    EXPECT_FALSE(check_composite_fonts({}).has_value());
    // A font with neither name nor entries passes, because this check looks at the numbers and not
    // at whether the font is usable.
    EXPECT_FALSE(check_composite_fonts({CompositeFont{}, valid_font()}).has_value());
}

// The strict check of a single definition: a base entry is required, factors may go up to 100 and
// shifts from -100 to 100, name and families must not be blank, and 1024 entries is the limit.
// Blank includes the ideographic and no-break spaces, not ASCII spaces alone.
TEST(CompositeFont, DefinitionValidation) {
    // One message serves all the faults, so a failing row shows that the font was refused but not
    // for which reason. A row should therefore break one rule at a time.
    const char* msg = "invalid name, base entry, font, scale or baseline shift";
    struct Row {
        const char* what;
        void (*change)(CompositeFont&);
        bool ok;
    };
    const Row rows[] = {
        {"valid", [](CompositeFont&) {}, true},
        {"size 100", [](CompositeFont& f) { f.entries[0].relativeSize = 100; }, true},
        {"size 100.5", [](CompositeFont& f) { f.entries[0].relativeSize = 100.5; }, false},
        {"size 0", [](CompositeFont& f) { f.entries[1].relativeSize = 0; }, false},
        {"hscale nan",
         [](CompositeFont& f) { f.entries[1].horizontalScale = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"vscale 101", [](CompositeFont& f) { f.entries[1].verticalScale = 101; }, false},
        {"shift -100", [](CompositeFont& f) { f.entries[1].baselineShift = -100; }, true},
        {"shift 101", [](CompositeFont& f) { f.entries[1].baselineShift = 101; }, false},
        {"shift inf", [](CompositeFont& f) { f.entries[1].baselineShift = std::numeric_limits<double>::infinity(); },
         false},
        {"no base", [](CompositeFont& f) { f.entries.erase(f.entries.begin()); }, false},
        {"blank base", [](CompositeFont& f) { f.entries[0].characters = " "; }, false},
        {"blank name", [](CompositeFont& f) { f.name = "   "; }, false},
        {"empty name", [](CompositeFont& f) { f.name = ""; }, false},
        {"padded name", [](CompositeFont& f) { f.name = " Mix "; }, true},
        {"blank family", [](CompositeFont& f) { f.entries[1].family = " \t"; }, false},
        {"ideographic space name", [](CompositeFont& f) { f.name = "\u3000"; }, false},
        {"no-break space family", [](CompositeFont& f) { f.entries[1].family = "\u00a0\u3000"; }, false},
        {"name with inner ideographic space", [](CompositeFont& f) { f.name = "Mix\u3000Two"; }, true},
        {"no entries", [](CompositeFont& f) { f.entries.clear(); }, false},
        {"1024 entries", [](CompositeFont& f) { f.entries.resize(1024, f.entries[0]); }, true},
        {"1025 entries", [](CompositeFont& f) { f.entries.resize(1025, f.entries[0]); }, false},
    };
    for (const auto& r : rows) {
        // A fresh font for each row, since a change such as erasing the base would spoil the rows
        // after it.
        CompositeFont f = valid_font();
        r.change(f);
        const auto err = validate_composite_font(f);
        EXPECT_EQ(!err.has_value(), r.ok) << r.what;
        if (err) {
            EXPECT_EQ(err->message(), msg) << r.what;
        }
    }
}

TEST(CompositeFont, SetReplacesInPlaceOrAppends) {
    std::vector<CompositeFont> fonts{valid_font(), CompositeFont{"B", {}}, valid_font()};
    CompositeFont repl = valid_font();
    repl.entries.push_back(entry("x", "X"));
    // Two fonts are named "Mix". The first is replaced where it stands and the second is left
    // alone, so the positions in the list do not move.
    set_composite_font(fonts, repl);
    ASSERT_EQ(fonts.size(), 3u);
    EXPECT_EQ(fonts[0], repl);
    EXPECT_EQ(fonts[2], valid_font());
    // No font has this name, so it goes to the end.
    set_composite_font(fonts, CompositeFont{"New", {}});
    ASSERT_EQ(fonts.size(), 4u);
    EXPECT_EQ(fonts[3].name, "New");
}

// ---------------------------------------------------------------------------------------------
// Mojikumi tables

TEST(Mojikumi, IntegrityCheck) {
    const double inf = std::numeric_limits<double>::infinity();
    MojikumiAki odd;
    odd.minimum = 5;
    odd.maximum = -3;  // unordered and negative amounts are kept as they are
    // The first table is based on a name that no table has, and it passes: the check looks at
    // whether the amounts are finite and not at whether the base exists.
    std::vector<MojikumiTable> tables{{"A", "Nowhere", {odd}}, {"B", "", {MojikumiAki{}}}};
    EXPECT_FALSE(check_mojikumi_tables(tables).has_value());
    tables.push_back({"C", "", {MojikumiAki{}}});
    tables[1].overrides.push_back(MojikumiAki{});
    // The fault is in the second rule of "B", after a good one, and "C" is broken too. The message
    // must name "B", so all rules of a table are looked at before the next table.
    tables[1].overrides.back().desired = std::numeric_limits<double>::quiet_NaN();
    tables[2].overrides[0].maximum = inf;
    const auto err = check_mojikumi_tables(tables);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message(), "non-finite mojikumi spacing: B");
}

// Fonts and tables are both broken here. The font's message comes out until the fonts are left
// out, and then the table's does.
TEST(Mojikumi, CompositeFontsAreCheckedFirst) {
    std::vector<MojikumiTable> tables{{"T", "", {MojikumiAki{}}}};
    tables[0].overrides[0].minimum = std::numeric_limits<double>::infinity();
    std::vector<CompositeFont> fonts{CompositeFont{"F", {CompositeFontEntry{}}}};
    fonts[0].entries[0].verticalScale = 0;
    EXPECT_EQ(check_cjk_settings(fonts, tables)->message(), "invalid composite font metrics: F");
    EXPECT_EQ(check_cjk_settings({}, tables)->message(), "non-finite mojikumi spacing: T");
    EXPECT_FALSE(check_cjk_settings({}, {}).has_value());
}

// Fractions are cut towards zero, so -2.7 becomes -2 and not -3, and values out of range stop at
// the nearest limit. NaN becomes 0. A bare cast would be undefined behaviour for 40000, infinity
// or NaN.
TEST(Mojikumi, IdmlNumbers) {
    struct Row {
        double in;
        std::int16_t out;
    };
    const Row rows[] = {{40000, 32767},
                        {-2.7, -2},
                        {2.7, 2},
                        {-40000, -32768},
                        {32767, 32767},
                        {-32768.5, -32768},
                        {0, 0},
                        {std::numeric_limits<double>::quiet_NaN(), 0},
                        {std::numeric_limits<double>::infinity(), 32767}};
    for (const auto& r : rows) EXPECT_EQ(mojikumi_number_from_idml(r.in), r.out) << r.in;
}

// ---------------------------------------------------------------------------------------------
// JSON forms

template <class T>
std::string read_error(const json::Value& v) {
    auto r = json::from_value<T>(v);
    return r ? std::string("(read)") : r.error().message();
}

template <class T>
std::string text_error(std::string_view text) {
    // A text that reads without error gives "(read)" instead of a message, so the comparison in
    // the test fails with something readable and the error of a success is not touched.
    auto r = json::from_text<T>(text);
    return r ? std::string("(read)") : r.error().message();
}

template <class T>
T read_ok(std::string_view text) {
    // A failed read is recorded by the EXPECT and a default value is returned, so the remaining
    // rows of a table still run. A test that expects the default value cannot pass by accident,
    // because the failure has already been recorded.
    auto r = json::from_text<T>(text);
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message());
    return r ? *r : T{};
}

template <class T>
std::string file_text(const T& x) {
    auto r = json::to_file_text(x);
    EXPECT_TRUE(r.has_value());
    return r ? *r : std::string{};
}

TEST(KinsokuJson, Reading) {
    struct Row {
        std::string_view text;
        Kinsoku want;
    };
    // An object may leave keys out, give them in any order and hold unknown ones. An array fills
    // the fields in the order name, noStart, noEnd, inseparable, hanging, and a short array leaves
    // the rest empty.
    const Row rows[] = {
        {"{}", {}},
        {"[]", {}},
        {R"({"name":"A"})", {"A", "", "", "", ""}},
        {R"(["A","x"])", {"A", "x", "", "", ""}},
        {R"(["a","b","c","d","e"])", {"a", "b", "c", "d", "e"}},
        {R"({"hanging":"e","inseparable":"d","noEnd":"c","noStart":"b","name":"a","extra":1})",
         {"a", "b", "c", "d", "e"}},
    };
    for (const auto& r : rows) EXPECT_EQ(read_ok<Kinsoku>(r.text), r.want) << r.text;
}

TEST(KinsokuJson, Errors) {
    struct Row {
        std::string_view text, message;
    };
    // Null is not the same as a missing key and is refused. A short array is accepted but a sixth
    // element is not, and a set's name alone does not stand for the set.
    const Row rows[] = {
        {R"({"noStart":null})", "invalid type: null, expected a string"},
        {R"(["a",null])", "invalid type: null, expected a string"},
        {R"({"name":5})", "invalid type: integer `5`, expected a string"},
        {"5", "invalid type: integer `5`, expected struct Kinsoku"},
        {"null", "invalid type: null, expected struct Kinsoku"},
        {R"("HardKinsoku")", "invalid type: string \"HardKinsoku\", expected struct Kinsoku"},
        {R"(["a","b","c","d","e","f"])", "invalid length 6, expected fewer elements in array"},
    };
    for (const auto& r : rows) EXPECT_EQ(text_error<Kinsoku>(r.text), r.message) << r.text;
}

TEST(KinsokuJson, WritesAllKeysInOrder) {
    // Empty fields are written too, so a file shows all the keys, in the order an array would use.
    EXPECT_EQ(file_text(Kinsoku{}),
              "{\n  \"name\": \"\",\n  \"noStart\": \"\",\n  \"noEnd\": \"\",\n  \"inseparable\": "
              "\"\",\n  \"hanging\": \"\"\n}");
    for (std::string_view n : {"HardKinsoku", "kSoftKinsokuName"}) {
        const Kinsoku k = *Kinsoku::named(n);
        // Both routes are tried, through text and through a parsed value, since they use different
        // entry points.
        EXPECT_EQ(read_ok<Kinsoku>(file_text(k)), k);
        EXPECT_EQ(json::from_value<Kinsoku>(json::to_value(k)), k);
    }
    EXPECT_EQ(read_ok<Kinsoku>(file_text(Kinsoku{})), Kinsoku{});
}

// Reading and failures shared by every data-less enumeration of these settings.
template <class E>
void check_enum_json(std::span<const std::string_view> names) {
    // The names table drives the test, so a new enumerator is covered as soon as its name is
    // added. At least two names are needed, because the last check puts the first two into one
    // object.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto v = static_cast<E>(i);
        const std::string quoted = fmt::format("\"{}\"", names[i]);
        EXPECT_EQ(json::to_compact_text(v), quoted);
        EXPECT_EQ(read_ok<E>(quoted), v);
        // A variant may also be written as an object with one key and null as its content. The
        // doubled braces are format escapes: for the first hang name the text is {"none":null}.
        EXPECT_EQ(read_ok<E>(fmt::format("{{{}:null}}", quoted)), v);
        EXPECT_EQ(text_error<E>(fmt::format("{{{}:1}}", quoted)), "invalid type: integer `1`, expected unit");
        EXPECT_EQ(text_error<E>(fmt::format("{{{}:true}}", quoted)), "invalid type: boolean `true`, expected unit");
    }
    // Builds the tail of the "unknown variant" message with each name in backquotes: for the hang
    // values it is "one of `none`, `regular`, `force`".
    std::string list = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) list += fmt::format("{}`{}`", i ? ", " : "", names[i]);
    std::string upper(names.back());
    // Raises the first letter by ASCII arithmetic, which needs the last name to start with a
    // lower-case letter: "force" becomes "Force", a near miss that must not match.
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    EXPECT_EQ(text_error<E>(fmt::format("\"{}\"", upper)),
              fmt::format("unknown variant `{}`, expected {}", upper, list));
    EXPECT_EQ(text_error<E>(R"("")"), fmt::format("unknown variant ``, expected {}", list));
    EXPECT_EQ(text_error<E>("3"), "invalid type: integer `3`, expected string or map");
    EXPECT_EQ(text_error<E>("null"), "invalid type: null, expected string or map");
    EXPECT_EQ(text_error<E>("[]"), "invalid type: sequence, expected string or map");
    EXPECT_EQ(text_error<E>("{}"), "invalid value: map, expected map with a single key");
    // Both names are valid and both contents are null, so the object is refused for having two
    // keys and for nothing else.
    EXPECT_EQ(text_error<E>(fmt::format(R"({{"{}":null,"{}":null}})", names[0], names[1])),
              "invalid value: map, expected map with a single key");
}

TEST(CjkEnumsJson, ReadAndWrite) {
    check_enum_json<KinsokuHang>(kinsoku_hang_names);
    check_enum_json<LeadingModel>(leading_model_names);
    check_enum_json<CharacterAlignment>(character_alignment_names);
    // The messages are also spelled out, because the ones built above come from the names table
    // itself and would follow a mistake made there.
    EXPECT_EQ(text_error<LeadingModel>(R"("center_down")"),
              "unknown variant `center_down`, expected one of `roman`, `akiBelow`, `akiAbove`, "
              "`center`, `centerDown`");
    EXPECT_EQ(text_error<CharacterAlignment>(R"("icfbottom")"),
              "unknown variant `icfbottom`, expected one of `baseline`, `emTop`, `emCenter`, "
              "`emBottom`, `icfTop`, `icfBottom`");
    EXPECT_EQ(text_error<KinsokuHang>(R"("Force")"),
              "unknown variant `Force`, expected one of `none`, `regular`, `force`");
}

TEST(CompositeFontJson, Entry) {
    const CompositeFontEntry def;
    EXPECT_EQ(read_ok<CompositeFontEntry>("{}"), def);
    EXPECT_EQ(read_ok<CompositeFontEntry>("[]"), def);
    // Whole numbers are written with a decimal part, 1.0 and not 1, so a double stays recognizable
    // as one in the file.
    EXPECT_EQ(file_text(def),
              "{\n  \"name\": \"\",\n  \"characters\": \"\",\n  \"family\": \"\",\n  \"style\": "
              "\"Regular\",\n  \"relativeSize\": 1.0,\n  \"horizontalScale\": 1.0,\n  "
              "\"verticalScale\": 1.0,\n  \"baselineShift\": 0.0,\n  \"scaleOption\": true\n}");

    CompositeFontEntry kana;
    kana.name = "label";
    kana.characters = "\u3042\u3044\u3046";
    // The array stops after two elements. The style still reads as "Regular" and the factors as 1,
    // so missing positions take the entry's defaults and not empty values.
    EXPECT_EQ(read_ok<CompositeFontEntry>("[\"label\",\"\u3042\u3044\u3046\"]"), kana);

    // An integer is accepted for a double, and the unknown key is skipped whatever its content.
    const auto two = read_ok<CompositeFontEntry>(R"({"relativeSize":2,"tenth":[1]})");
    EXPECT_EQ(two.relativeSize, 2.0);

    // Each field differs from its default, so a field that is lost or swapped on the way out or
    // back makes the comparison fail.
    CompositeFontEntry full{"n", "abc", "Fam", "Bold", 0.8, 1.25, 0.5, -0.25, false};
    EXPECT_EQ(read_ok<CompositeFontEntry>(file_text(full)), full);
    EXPECT_EQ(json::from_value<CompositeFontEntry>(json::to_value(full)), full);
    EXPECT_EQ(read_ok<CompositeFontEntry>(R"(["n","abc","Fam","Bold",0.8,1.25,0.5,-0.25,false])"), full);
}

TEST(CompositeFontJson, Errors) {
    struct Row {
        std::string_view text, message;
    };
    // Numbers, strings and booleans are not converted into one another: "2" is no number and 1 is
    // no boolean. The last row has ten elements for nine fields.
    const Row rows[] = {
        {R"({"relativeSize":"2"})", "invalid type: string \"2\", expected f64"},
        {R"({"relativeSize":null})", "invalid type: null, expected f64"},
        {R"({"baselineShift":true})", "invalid type: boolean `true`, expected f64"},
        {R"({"family":null})", "invalid type: null, expected a string"},
        {R"({"style":3})", "invalid type: integer `3`, expected a string"},
        {R"({"scaleOption":"true"})", "invalid type: string \"true\", expected a boolean"},
        {R"({"scaleOption":1})", "invalid type: integer `1`, expected a boolean"},
        {"5", "invalid type: integer `5`, expected struct CompositeFontEntry"},
        {"null", "invalid type: null, expected struct CompositeFontEntry"},
        {R"(["","","","",1,1,1,0,true,1])", "invalid length 10, expected fewer elements in array"},
    };
    for (const auto& r : rows) EXPECT_EQ(text_error<CompositeFontEntry>(r.text), r.message) << r.text;

    // The strict reader refuses a repeated key. The start of the message is compared and the rest
    // is left open.
    const auto dup = json::from_text_strict<CompositeFontEntry>(R"({"name":"a","name":"b"})");
    ASSERT_FALSE(dup.has_value());
    EXPECT_TRUE(dup.error().message().starts_with("duplicate field `name`")) << dup.error().message();
}

TEST(CompositeFontJson, Font) {
    EXPECT_EQ(read_ok<CompositeFont>("{}"), CompositeFont{});
    EXPECT_EQ(read_ok<CompositeFont>("[]"), CompositeFont{});
    EXPECT_EQ(file_text(CompositeFont{}), "{\n  \"name\": \"\",\n  \"entries\": []\n}");
    CompositeFont f;
    f.name = "Mix";
    f.entries.resize(2);
    f.entries[1].characters = "A";
    // The defaults apply inside the list as well: an empty object is a whole default entry, and
    // the second sets its characters alone.
    EXPECT_EQ(read_ok<CompositeFont>(R"(["Mix",[{},{"characters":"A"}]])"), f);
    EXPECT_EQ(read_ok<CompositeFont>(file_text(f)), f);
    const std::vector<CompositeFont> list{f, CompositeFont{}};
    EXPECT_EQ(json::from_value<std::vector<CompositeFont>>(json::to_value(list)), list);

    struct Row {
        std::string_view text, message;
    };
    // An error inside the list comes out as the element's own message, without a mention of the
    // font or the position.
    const Row rows[] = {
        {R"({"entries":3})", "invalid type: integer `3`, expected a sequence"},
        {R"({"entries":null})", "invalid type: null, expected a sequence"},
        {R"({"entries":[5]})", "invalid type: integer `5`, expected struct CompositeFontEntry"},
        {R"({"name":null})", "invalid type: null, expected a string"},
        {R"(["a",[],1])", "invalid length 3, expected fewer elements in array"},
        {"true", "invalid type: boolean `true`, expected struct CompositeFont"},
    };
    for (const auto& r : rows) EXPECT_EQ(text_error<CompositeFont>(r.text), r.message) << r.text;
}

TEST(MojikumiJson, Rule) {
    const MojikumiAki zero;
    EXPECT_EQ(read_ok<MojikumiAki>("{}"), zero);
    EXPECT_EQ(file_text(zero),
              "{\n  \"targetClass\": 0,\n  \"sideClass\": 0,\n  \"after\": false,\n  \"minimum\": "
              "0.0,\n  \"desired\": 0.0,\n  \"maximum\": 0.0,\n  \"priority\": 0,\n  "
              "\"doesNotFloat\": false\n}");
    // The two ends of the 16-bit range are accepted; the error rows below go one step beyond each.
    EXPECT_EQ(read_ok<MojikumiAki>(R"({"targetClass":32767})").targetClass, 32767);
    EXPECT_EQ(read_ok<MojikumiAki>(R"({"sideClass":-32768})").sideClass, -32768);
    EXPECT_EQ(read_ok<MojikumiAki>(R"({"minimum":3})").minimum, 3.0);

    // No two neighbouring fields hold the same value, and the maximum lies below the minimum:
    // reading and writing keep such amounts and do not reorder them.
    const MojikumiAki full{1, -2, true, -0.5, 0.25, -3, 7, true};
    EXPECT_EQ(read_ok<MojikumiAki>(R"([1,-2,true,-0.5,0.25,-3,7,true])"), full);
    EXPECT_EQ(read_ok<MojikumiAki>(file_text(full)), full);
    EXPECT_EQ(json::from_value<MojikumiAki>(json::to_value(full)), full);
    MojikumiAki classes;
    classes.targetClass = 4;
    classes.sideClass = 5;
    EXPECT_EQ(read_ok<MojikumiAki>("[4,5]"), classes);

    struct Row {
        std::string_view text, message;
    };
    // The conversion goes one way: a double field takes the integer 3, but the integer field
    // refuses 3.0 even though it is whole. Out of range is an "invalid value", the wrong kind an
    // "invalid type".
    const Row rows[] = {
        {R"({"targetClass":32768})", "invalid value: integer `32768`, expected i16"},
        {R"({"targetClass":-32769})", "invalid value: integer `-32769`, expected i16"},
        {R"({"priority":3.0})", "invalid type: floating point `3.0`, expected i16"},
        {R"({"sideClass":null})", "invalid type: null, expected i16"},
        {R"({"minimum":"1"})", "invalid type: string \"1\", expected f64"},
        {R"({"after":0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"doesNotFloat":null})", "invalid type: null, expected a boolean"},
        {"[0,0,false,0,0,0,0,false,0]", "invalid length 9, expected fewer elements in array"},
        {R"("x")", "invalid type: string \"x\", expected struct MojikumiAki"},
    };
    for (const auto& r : rows) EXPECT_EQ(text_error<MojikumiAki>(r.text), r.message) << r.text;
}

TEST(MojikumiJson, Table) {
    EXPECT_EQ(read_ok<MojikumiTable>("{}"), MojikumiTable{});
    EXPECT_EQ(file_text(MojikumiTable{}), "{\n  \"name\": \"\",\n  \"basedOn\": \"\",\n  \"overrides\": []\n}");
    // The base "Nowhere" names no table, and reading does not look it up; the name is carried
    // through as it stands.
    const MojikumiTable t{"T", "Nowhere", {MojikumiAki{}, MojikumiAki{1, 2, true, 5, 1, -1, 3, false}}};
    EXPECT_EQ(read_ok<MojikumiTable>(file_text(t)), t);
    // The second rule gives seven of its eight elements, so its last flag takes the default false
    // and the result equals the table above.
    EXPECT_EQ(read_ok<MojikumiTable>(R"(["T","Nowhere",[{},[1,2,true,5,1,-1,3]]])"), t);

    struct Row {
        std::string_view text, message;
    };
    // An empty object is refused as a list, although an empty array is accepted in place of an
    // object.
    const Row rows[] = {
        {R"({"overrides":{}})", "invalid type: map, expected a sequence"},
        {R"({"basedOn":null})", "invalid type: null, expected a string"},
        {R"(["","",[],1])", "invalid length 4, expected fewer elements in array"},
        {"1.5", "invalid type: floating point `1.5`, expected struct MojikumiTable"},
    };
    for (const auto& r : rows) EXPECT_EQ(text_error<MojikumiTable>(r.text), r.message) << r.text;
}

}  // namespace
}  // namespace cjk_test
}  // namespace brivane::doc
