#include <gtest/gtest.h>

#include "doc/hyphenation.h"

namespace brivane::doc {
namespace hyphenation_test {
namespace {

using Positions = std::vector<uint32_t>;

TEST(HyphenationExceptions, Entries) {
    struct Case {
        const char* entry;
        const char* word;
        Positions positions;
    };
    const Case cases[] = {
        {"ex~am~ple", "example", {2, 4}},
        {"Ex~Am~ple", "example", {2, 4}},
        {"example", "example", {}},
        {"~ex~am~ple~", "example", {2, 4}},
        {"ex~~am~ple", "example", {2, 4}},
        {" \t ex~am~ple\xC2\xA0", "example", {2, 4}},
        {"\xC3\xA9~ab", "\xC3\xA9" "ab", {1}},                   // é: two bytes, one character
        {"\xC4\xB0~a", "i\xCC\x87" "a", {2}},                    // U+0130 lowers to two characters
        {"\xCE\x9F\xCE\x94\xCE\x9F~\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83", {3}},  // ΟΔΟΣ: σ, not ς
        {"well-~known x", "well-known x", {5}},
        {"~~~", "", {}},
        {"  ", "", {}},
    };
    for (const auto& c : cases) {
        const std::string entry = c.entry;
        const auto map = hyphenation_exception_map(std::span(&entry, 1));
        ASSERT_EQ(map.size(), 1u) << c.entry;
        EXPECT_EQ(map.begin()->first, c.word) << c.entry;
        EXPECT_EQ(map.begin()->second, c.positions) << c.entry;
    }
}

TEST(HyphenationExceptions, LaterEntryWinsAndKeysMatchLookups) {
    const std::vector<std::string> entries{"ex~am~ple", "Exam~ple", "ODOS"};
    const auto map = hyphenation_exception_map(entries);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("example"), Positions{4});
    // A word of the text ending in a capital sigma finds its entry when lowered the map's way.
    const auto greek = hyphenation_exception_map(std::vector<std::string>{"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"});
    EXPECT_TRUE(greek.contains(exception_key("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3")));
    EXPECT_EQ(exception_key("Stra\xC3\x9F" "E"), "stra\xC3\x9F" "e");
}

}  // namespace
}  // namespace hyphenation_test
}  // namespace brivane::doc
