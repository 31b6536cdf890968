#include "doc/arabic.h"

#include <gtest/gtest.h>

namespace brivane::doc {
namespace {

TEST(DiacriticPosition, NamesRoundTrip) {
  struct Row {
    DiacriticPosition v;
    std::string_view json, display, idml;
  };
  const Row rows[] = {
      {DiacriticPosition::Default, "default", "Default", "DefaultPosition"},
      {DiacriticPosition::OpenType, "openType", "OpenType", "OpentypePosition"},
      {DiacriticPosition::OpenTypeFromBaseline, "openTypeFromBaseline", "OpenTypeFromBaseline",
       "OpentypePositionFromBaseline"},
      {DiacriticPosition::Loose, "loose", "Loose", "LoosePosition"},
      {DiacriticPosition::Medium, "medium", "Medium", "MediumPosition"},
      {DiacriticPosition::Tight, "tight", "Tight", "TightPosition"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(to_string(r.v), r.json);
    EXPECT_EQ(display_name(r.v), r.display);
    EXPECT_EQ(idml_name(r.v), r.idml);
    EXPECT_EQ(from_json_name<DiacriticPosition>(r.json), r.v);
    EXPECT_EQ(from_idml_name<DiacriticPosition>(r.idml), r.v);
  }
  EXPECT_EQ(DiacriticPosition{}, DiacriticPosition::Default);
}

TEST(CharacterDirection, NamesRoundTrip) {
  struct Row {
    CharacterDirection v;
    std::string_view json, idml;
  };
  const Row rows[] = {
      {CharacterDirection::Default, "default", "DefaultDirection"},
      {CharacterDirection::LeftToRight, "leftToRight", "LeftToRightDirection"},
      {CharacterDirection::RightToLeft, "rightToLeft", "RightToLeftDirection"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(to_string(r.v), r.json);
    EXPECT_EQ(idml_name(r.v), r.idml);
    EXPECT_EQ(from_json_name<CharacterDirection>(r.json), r.v);
    EXPECT_EQ(from_idml_name<CharacterDirection>(r.idml), r.v);
  }
  EXPECT_EQ(CharacterDirection{}, CharacterDirection::Default);
}

TEST(ArabicNames, OnlyExactSpellingsMatch) {
  for (std::string_view s : {"OpenTypeFromBaseline", "Loose", "opentype", "", "tight "})
    EXPECT_FALSE(from_json_name<DiacriticPosition>(s).has_value()) << s;
  for (std::string_view s : {"LeftToRight", "lefttoright", "rightToLeftt", "rtl", "Default"})
    EXPECT_FALSE(from_json_name<CharacterDirection>(s).has_value()) << s;
  EXPECT_FALSE(from_idml_name<DiacriticPosition>("OpenTypePosition").has_value());
  EXPECT_FALSE(from_idml_name<CharacterDirection>("leftToRight").has_value());
}

}  // namespace
}  // namespace brivane::doc
