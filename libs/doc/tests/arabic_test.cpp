/*
 * Checks how the two Arabic text enums are spelled, parsed and turned into Unicode controls. Name
 * tables are run in both directions, enum to text and back, and near-miss spellings must then be
 * refused. A further test feeds lists of character directions to direction_controls and compares
 * the positions and code points it returns. The last test takes the same enums through the JSON
 * layer, comparing error messages word for word, so a changed name or a reordered list of names
 * shows up there too.
 */
#include "doc/arabic.h"

#include <gtest/gtest.h>

#include "json/record.h"

namespace brivane::doc {
namespace arabic_test {
namespace {

TEST(DiacriticPosition, NamesRoundTrip) {
    struct Row {
        DiacriticPosition v;
        std::string_view json, display, idml;
    };
    // The spellings can't be derived from one another: JSON has "openType" while IDML has
    // "OpentypePosition", with a small t.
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
        // The parsers return an optional, so a name that isn't recognised fails this comparison as
        // well as one that maps to the wrong value.
        EXPECT_EQ(from_json_name<DiacriticPosition>(r.json), r.v);
        EXPECT_EQ(from_idml_name<DiacriticPosition>(r.idml), r.v);
    }
    EXPECT_EQ(DiacriticPosition{}, DiacriticPosition::Default);
    // Only Default and OpenType are not unapplied presets; the other four positions must report
    // true.
    EXPECT_FALSE(is_unapplied_preset(DiacriticPosition::Default));
    EXPECT_FALSE(is_unapplied_preset(DiacriticPosition::OpenType));
    EXPECT_TRUE(is_unapplied_preset(DiacriticPosition::OpenTypeFromBaseline));
    EXPECT_TRUE(is_unapplied_preset(DiacriticPosition::Loose));
    EXPECT_TRUE(is_unapplied_preset(DiacriticPosition::Medium));
    EXPECT_TRUE(is_unapplied_preset(DiacriticPosition::Tight));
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
    // Covers the display spelling, wrong case, empty text and a trailing space: matching neither
    // trims nor folds case.
    for (std::string_view s : {"OpenTypeFromBaseline", "Loose", "opentype", "", "tight "})
        EXPECT_FALSE(from_json_name<DiacriticPosition>(s).has_value()) << s;
    for (std::string_view s : {"LeftToRight", "lefttoright", "rightToLeftt", "rtl", "Default"})
        EXPECT_FALSE(from_json_name<CharacterDirection>(s).has_value()) << s;
    // Differs from the accepted "OpentypePosition" only in its capital T.
    EXPECT_FALSE(from_idml_name<DiacriticPosition>("OpenTypePosition").has_value());
    EXPECT_FALSE(from_idml_name<CharacterDirection>("leftToRight").has_value());
}

TEST(CharacterDirection, Controls) {
    using D = CharacterDirection;
    // The Unicode left-to-right override, right-to-left override and the pop that ends either one.
    constexpr char32_t LRO = 0x202D, RLO = 0x202E, PDF = 0x202C;
    struct Row {
        std::vector<D> dirs;
        std::vector<std::pair<std::size_t, char32_t>> controls;
    };
    // Neighbours with the same direction share one override, and Default gets none. In the third
    // row LRO opens before index 0, and at index 2 PDF must come ahead of RLO so that the first
    // override closes before the next opens. The final PDF sits at 3, the list's length, one past
    // the last element. In the fourth row a Default between two right-to-left entries splits them
    // into separate pairs.
    const Row rows[] = {
        {{}, {}},
        {{D::Default, D::Default}, {}},
        {{D::LeftToRight, D::LeftToRight, D::RightToLeft}, {{0, LRO}, {2, PDF}, {2, RLO}, {3, PDF}}},
        {{D::Default, D::RightToLeft, D::Default, D::RightToLeft}, {{1, RLO}, {2, PDF}, {3, RLO}, {4, PDF}}},
        {{D::LeftToRight}, {{0, LRO}, {1, PDF}}},
    };
    for (const auto& r : rows) {
        const auto got = direction_controls(r.dirs);
        // ASSERT rather than EXPECT, because the loop below indexes both lists by the size of got.
        ASSERT_EQ(got.size(), r.controls.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].before, r.controls[i].first) << i;
            EXPECT_EQ(got[i].control, r.controls[i].second) << i;
        }
    }
}

// Only the type of tag matters; its value is never read. A successful parse yields "(read)", which
// matches no expected message, so input that is wrongly accepted fails the comparison.
std::string text_error(auto tag, std::string_view text) {
    auto r = json::from_text<decltype(tag)>(text);
    return r ? std::string("(read)") : r.error().message();
}

TEST(ArabicJson, ReadAndWrite) {
    using P = DiacriticPosition;
    using D = CharacterDirection;
    EXPECT_EQ(json::to_compact_text(P::OpenTypeFromBaseline), "\"openTypeFromBaseline\"");
    EXPECT_EQ(json::to_compact_text(D::RightToLeft), "\"rightToLeft\"");
    EXPECT_EQ(json::from_text<P>("\"openTypeFromBaseline\""), P::OpenTypeFromBaseline);
    // A value may also be written as an object whose single key is the name and whose member is
    // null.
    EXPECT_EQ(json::from_text<P>(R"({"tight":null})"), P::Tight);
    EXPECT_EQ(json::from_text<D>(R"({"leftToRight":null})"), D::LeftToRight);
    // Casting the index relies on the enumerators running from 0 without gaps, one for each entry
    // in the names table.
    for (std::size_t i = 0; i < diacritic_position_names.size(); ++i) {
        const auto v = static_cast<P>(i);
        EXPECT_EQ(json::from_value<P>(json::to_value(v)), v);
    }
    for (std::size_t i = 0; i < character_direction_names.size(); ++i) {
        const auto v = static_cast<D>(i);
        EXPECT_EQ(json::from_value<D>(json::to_value(v)), v);
    }
    // Buffered content (a run's overrides) also takes an empty object as the member value.
    const auto buffered = json::from_value<P>(json::Value::parse(R"({"loose":{}})"), {true});
    // The same text read through from_text is an error, as the `{"loose":{}}` row below shows.
    EXPECT_EQ(buffered, P::Loose);

    // Names appear in the messages in this exact order.
    const std::string positions = "one of `default`, `openType`, `openTypeFromBaseline`, `loose`, `medium`, `tight`";
    const std::string directions = "one of `default`, `leftToRight`, `rightToLeft`";
    struct Row {
        bool position;
        std::string_view text;
        // Owns its text because many rows build the message by concatenation; a view would be left
        // pointing at a destroyed temporary.
        std::string message;
    };
    // An object is checked by key count, name and member: none or two keys give the single-key
    // message, an unknown key gives the same message as an unknown string, and a known key with 1
    // as its member complains about the unit.
    const Row rows[] = {
        {true, R"("OpenTypeFromBaseline")", "unknown variant `OpenTypeFromBaseline`, expected " + positions},
        {true, R"("Loose")", "unknown variant `Loose`, expected " + positions},
        {true, R"({"tight":1})", "invalid type: integer `1`, expected unit"},
        {true, R"({"loose":{}})", "invalid type: map, expected unit"},
        {true, R"({"loose":null,"medium":null})", "invalid value: map, expected map with a single key"},
        {true, "{}", "invalid value: map, expected map with a single key"},
        {true, "3", "invalid type: integer `3`, expected string or map"},
        {false, "3", "invalid type: integer `3`, expected string or map"},
        {false, R"("LeftToRight")", "unknown variant `LeftToRight`, expected " + directions},
        {false, R"("leftToRightt")", "unknown variant `leftToRightt`, expected " + directions},
        {false, R"("rtl")", "unknown variant `rtl`, expected " + directions},
        {false, R"({"Default":null})", "unknown variant `Default`, expected " + directions},
        {false, "null", "invalid type: null, expected string or map"},
    };
    for (const auto& r : rows) {
        // P{} and D{} serve only to pick which enum the text is parsed as.
        const std::string got = r.position ? text_error(P{}, r.text) : text_error(D{}, r.text);
        EXPECT_EQ(got, r.message) << r.text;
    }
}

}  // namespace
}  // namespace arabic_test
}  // namespace brivane::doc
