#include "doc/cjk.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace brivane::doc {
namespace {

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
    ASSERT_EQ(k.has_value(), r.name.has_value()) << r.ref;
    if (!k) continue;
    EXPECT_EQ(k->name, *r.name) << r.ref;
    EXPECT_EQ(count_chars(k->noStart), r.hard ? 60u : 31u) << r.ref;
    EXPECT_EQ(k->noStart.size(), r.hard ? 75u + 87u : 75u) << r.ref;
    EXPECT_EQ(count_chars(k->noEnd), 16u);
    EXPECT_EQ(k->noEnd.size(), 42u);
    EXPECT_EQ(k->inseparable, "");
    EXPECT_EQ(count_chars(k->hanging), 6u);
    EXPECT_EQ(k->hanging.size(), 14u);
  }
}

TEST(KinsokuNamed, CharacterListsInOrder) {
  const auto hard = Kinsoku::named("HardKinsoku");
  const auto soft = Kinsoku::named("SoftKinsoku");
  ASSERT_TRUE(hard && soft);
  const std::string common =
      "\u3001\u3002\uFF0C\uFF0E\u30FB\uFF1A\uFF1B\uFF1F\uFF01\uFF09\u300D\u300F\u3011\u3015"
      "\u3009\u300B\uFF5D\uFF3D\u3019\u3017\u2019\u201D!),.:;?]}";
  EXPECT_EQ(soft->noStart, common);
  EXPECT_EQ(hard->noStart,
            common +
                "\u30FC\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u30A1\u30A3"
                "\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6\u3005\u303B\u309D"
                "\u309E\u30FD\u30FE");
  EXPECT_EQ(soft->noEnd,
            "\uFF08\u300C\u300E\u3010\u3014\u3008\u300A\uFF5B\uFF3B\u3018\u3016\u2018\u201C([{");
  EXPECT_EQ(soft->hanging, "\u3001\u3002\uFF0C\uFF0E,.");
}

TEST(KinsokuNamed, SetsDifferOnlyByNameOrHardAdditions) {
  const auto hard = *Kinsoku::named("HardKinsoku");
  const auto khard = *Kinsoku::named("kHardKinsokuName");
  EXPECT_NE(hard, khard);  // same strings, own names
  Kinsoku renamed = khard;
  renamed.name = hard.name;
  EXPECT_EQ(renamed, hard);

  const auto soft = *Kinsoku::named("SoftKinsoku");
  for (std::string_view n : {"KoreanKinsoku", "SimplifiedChineseKinsoku",
                             "TraditionalChineseKinsoku"}) {
    Kinsoku k = *Kinsoku::named(n);
    EXPECT_NE(k, soft);
    k.name = soft.name;
    EXPECT_EQ(k, soft) << n;
  }
}

// ---------------------------------------------------------------------------------------------
// Enumeration names

TEST(CjkEnums, NamesRoundTrip) {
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
  EXPECT_EQ(to_string(KinsokuHang::Regular), "regular");
  EXPECT_EQ(idml_name(KinsokuHang::None), "None");
  EXPECT_EQ(idml_name(KinsokuHang::Force), "KinsokuHangForce");
  EXPECT_EQ(to_string(LeadingModel::CenterDown), "centerDown");
  EXPECT_EQ(idml_name(LeadingModel::AkiBelow), "LeadingModelAkiBelow");
  EXPECT_EQ(to_string(CharacterAlignment::IcfBottom), "icfBottom");
  EXPECT_EQ(idml_name(CharacterAlignment::EmCenter), "AlignEmCenter");
  EXPECT_EQ(KinsokuHang{}, KinsokuHang::None);
  EXPECT_EQ(LeadingModel{}, LeadingModel::Roman);
  EXPECT_EQ(CharacterAlignment{}, CharacterAlignment::Baseline);
}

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
  CompositeFontEntry e;
  e.characters = std::move(chars);
  e.family = std::move(family);
  return e;
}

TEST(CompositeFont, DefaultEntry) {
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

TEST(CompositeFont, EntryEqualityComparesFloatsNumerically) {
  CompositeFontEntry a, b;
  b.baselineShift = -0.0;
  EXPECT_EQ(a, b);
  a.relativeSize = std::numeric_limits<double>::quiet_NaN();
  b.relativeSize = a.relativeSize;
  EXPECT_NE(a, b);
}

TEST(CompositeFont, EntryChoice) {
  CompositeFont f;
  f.entries = {entry("", "Base"), entry("A", "OnlyA"), entry("AB", "AandB"),
               entry("\u3042", "Kana")};
  struct Row {
    char32_t c;
    std::optional<std::string_view> family;
  };
  const Row rows[] = {{U'A', "AandB"}, {U'B', "AandB"}, {U'C', "Base"}, {U'\u3042', "Kana"},
                      {U'\u3044', "Base"}, {U'\U0001F600', "Base"}};
  for (const auto& r : rows) {
    const auto* e = f.entry_for(r.c);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->family, *r.family);
  }
  // Without a base entry uncovered characters keep the run's formatting.
  CompositeFont nobase;
  nobase.entries = {entry("A", "OnlyA")};
  EXPECT_EQ(nobase.entry_for(U'Z'), nullptr);
  EXPECT_EQ(CompositeFont{}.entry_for(U'A'), nullptr);
  // The first base entry wins among several.
  CompositeFont twobase;
  twobase.entries = {entry("", "First"), entry("", "Second")};
  EXPECT_EQ(twobase.entry_for(U'x')->family, "First");
}

TEST(CompositeFont, CoversWholeCharactersOnly) {
  const auto e = entry("\u3042\u3044");  // E3 81 82  E3 81 84
  EXPECT_TRUE(e.covers(U'\u3042'));
  EXPECT_TRUE(e.covers(U'\u3044'));
  EXPECT_FALSE(e.covers(U'\u3043'));
  EXPECT_FALSE(e.covers(U'\x81'));
  EXPECT_FALSE(entry("").covers(U'a'));
}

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

TEST(CompositeFont, SplitByEntry) {
  CompositeFont f;
  f.entries = {entry("", "Base"), entry("\u3042", "Kana"), entry("\u3044", "Kana")};
  // The two kana entries differ in `characters`, so each starts its own stretch.
  const std::string text = "ab\u3042\u3044c";
  const auto segs = split_by_entry(f, text);
  ASSERT_EQ(segs.size(), 4u);
  EXPECT_EQ(segs[0].start, 0u);
  EXPECT_EQ(segs[0].end, 2u);
  EXPECT_EQ(segs[0].entry->family, "Base");
  EXPECT_EQ(segs[1].start, 2u);
  EXPECT_EQ(segs[1].end, 5u);
  EXPECT_EQ(segs[1].entry, &f.entries[1]);
  EXPECT_EQ(segs[2].end, 8u);
  EXPECT_EQ(segs[2].entry, &f.entries[2]);
  EXPECT_EQ(segs[3].start, 8u);
  EXPECT_EQ(segs[3].end, 9u);
  EXPECT_EQ(segs[3].entry->family, "Base");
  EXPECT_TRUE(split_by_entry(f, "").empty());

  CompositeFont same;
  CompositeFontEntry k = entry("\u3042\u3044", "Kana");
  same.entries = {k, k};  // equal entries: one stretch
  const auto one = split_by_entry(same, "\u3042\u3044");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].end, 6u);

  CompositeFont nobase;
  nobase.entries = {entry("x", "X")};
  const auto mixed = split_by_entry(nobase, "ax\xff");
  ASSERT_EQ(mixed.size(), 3u);
  EXPECT_EQ(mixed[0].entry, nullptr);
  EXPECT_EQ(mixed[1].entry->family, "X");
  EXPECT_EQ(mixed[2].entry, nullptr);
  EXPECT_EQ(mixed[2].end, 3u);
}

TEST(CompositeFont, ApplyEntry) {
  int asked = 0;
  const FaceExtentFn extent = [&](std::string_view family, std::string_view style) {
    ++asked;
    EXPECT_EQ(family, "F");
    EXPECT_EQ(style, "Bold");
    return FaceExtent{800.0, 200.0};
  };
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
  r = apply_entry(big, before, extent);
  EXPECT_DOUBLE_EQ(r.size, 1000.0);
  EXPECT_DOUBLE_EQ(r.hScale, 0.01);
  EXPECT_DOUBLE_EQ(r.vScale, 0.02);

  // A face with no extent does not divide by zero.
  big.scaleOption = true;
  r = apply_entry(big, before, [](std::string_view, std::string_view) { return FaceExtent{}; });
  EXPECT_TRUE(std::isfinite(r.baselineShift));
  EXPECT_DOUBLE_EQ(r.baselineShift, 1.0);
}

TEST(CompositeFont, IdmlStyle) {
  EXPECT_EQ(composite_font_style_from_idml("$ID/$ID/Bold"), "Bold");
  EXPECT_EQ(composite_font_style_from_idml("Bold"), "Bold");
  EXPECT_EQ(composite_font_style_from_idml("W3 $ID/"), "W3 $ID/");
  EXPECT_EQ(composite_font_style_from_idml("$ID/"), "");
}

CompositeFont valid_font() {
  CompositeFont f;
  f.name = "Mix";
  f.entries = {entry("", "Base"), entry("abc", "Latin")};
  return f;
}

TEST(CompositeFont, IntegrityCheck) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double relativeSize, horizontalScale, verticalScale, baselineShift;
    bool ok;
  };
  const Row rows[] = {
      {1, 1, 1, 0, true},        {0.000001, 1, 1, 0, true}, {1000, 1, 1, 0, true},
      {1, 1, 1, -0.25, true},    {1, 1, 1, -500, true},     {0, 1, 1, 0, false},
      {-1, 1, 1, 0, false},      {1, 0, 1, 0, false},       {1, 1, 0, 0, false},
      {inf, 1, 1, 0, false},     {nan, 1, 1, 0, false},     {1, 1, nan, 0, false},
      {1, 1, 1, inf, false},     {1, 1, 1, nan, false},
  };
  for (const auto& r : rows) {
    std::vector<CompositeFont> fonts{CompositeFont{"Fine", {}}, valid_font()};
    auto& e = fonts[1].entries[1];
    e.relativeSize = r.relativeSize;
    e.horizontalScale = r.horizontalScale;
    e.verticalScale = r.verticalScale;
    e.baselineShift = r.baselineShift;
    fonts.push_back(valid_font());
    fonts.back().name = "Later";
    fonts.back().entries[0].relativeSize = 0;
    const auto err = check_composite_fonts(fonts);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message(), r.ok ? "invalid composite font metrics: Later"
                                   : "invalid composite font metrics: Mix")
        << r.relativeSize << " " << r.horizontalScale << " " << r.verticalScale << " "
        << r.baselineShift;
  }
  EXPECT_FALSE(check_composite_fonts({}).has_value());
  EXPECT_FALSE(check_composite_fonts({CompositeFont{}, valid_font()}).has_value());
}

TEST(CompositeFont, DefinitionValidation) {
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
       [](CompositeFont& f) {
         f.entries[1].horizontalScale = std::numeric_limits<double>::quiet_NaN();
       },
       false},
      {"vscale 101", [](CompositeFont& f) { f.entries[1].verticalScale = 101; }, false},
      {"shift -100", [](CompositeFont& f) { f.entries[1].baselineShift = -100; }, true},
      {"shift 101", [](CompositeFont& f) { f.entries[1].baselineShift = 101; }, false},
      {"shift inf",
       [](CompositeFont& f) {
         f.entries[1].baselineShift = std::numeric_limits<double>::infinity();
       },
       false},
      {"no base", [](CompositeFont& f) { f.entries.erase(f.entries.begin()); }, false},
      {"blank base", [](CompositeFont& f) { f.entries[0].characters = " "; }, false},
      {"blank name", [](CompositeFont& f) { f.name = "   "; }, false},
      {"empty name", [](CompositeFont& f) { f.name = ""; }, false},
      {"padded name", [](CompositeFont& f) { f.name = " Mix "; }, true},
      {"blank family", [](CompositeFont& f) { f.entries[1].family = " \t"; }, false},
      {"no entries", [](CompositeFont& f) { f.entries.clear(); }, false},
      {"1024 entries", [](CompositeFont& f) { f.entries.resize(1024, f.entries[0]); }, true},
      {"1025 entries", [](CompositeFont& f) { f.entries.resize(1025, f.entries[0]); }, false},
  };
  for (const auto& r : rows) {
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
  set_composite_font(fonts, repl);
  ASSERT_EQ(fonts.size(), 3u);
  EXPECT_EQ(fonts[0], repl);
  EXPECT_EQ(fonts[2], valid_font());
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
  std::vector<MojikumiTable> tables{{"A", "Nowhere", {odd}}, {"B", "", {MojikumiAki{}}}};
  EXPECT_FALSE(check_mojikumi_tables(tables).has_value());
  tables.push_back({"C", "", {MojikumiAki{}}});
  tables[1].overrides.push_back(MojikumiAki{});
  tables[1].overrides.back().desired = std::numeric_limits<double>::quiet_NaN();
  tables[2].overrides[0].maximum = inf;
  const auto err = check_mojikumi_tables(tables);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->message(), "non-finite mojikumi spacing: B");
}

TEST(Mojikumi, IdmlNumbers) {
  struct Row {
    double in;
    std::int16_t out;
  };
  const Row rows[] = {{40000, 32767}, {-2.7, -2}, {2.7, 2}, {-40000, -32768}, {32767, 32767},
                      {-32768.5, -32768}, {0, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
                      {std::numeric_limits<double>::infinity(), 32767}};
  for (const auto& r : rows) EXPECT_EQ(mojikumi_number_from_idml(r.in), r.out) << r.in;
}

}  // namespace
}  // namespace brivane::doc
