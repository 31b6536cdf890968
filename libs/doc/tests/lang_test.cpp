/*
 * Checks how language names and tags are reduced to a canonical tag, how the interner behind tag
 * storage fills up, and how digits are remapped under a digit setting and a language. The
 * table-driven tests report each failing row with its input, and a failed EXPECT lets the
 * remaining rows run. Identity of storage is tested by comparing data() pointers, since comparing
 * the views would only compare characters. The digit mapping is checked twice, against code points
 * written out by hand and against ICU's own digit strings.
 */
#include "doc/attrs/lang.h"

#include <gtest/gtest.h>
#include <unicode/numsys.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include <memory>

namespace lang_test {

using namespace brivane::doc;

TEST(LanguageTag, Names) {
    struct Case {
        std::string name;
        // Empty when the name is not recognised, which differs from falling back to a bare
        // language such as "en".
        std::optional<std::string_view> tag;
    };
    // Case, punctuation and surrounding blanks do not matter, but the "$ID/" prefix is matched
    // with its case. An unknown qualifier falls back to the language, so "English: USA Legal"
    // gives "en". For Chinese the region picks the script unless a script is given: "zh-TW" gives
    // "zh-Hant", yet "zh-Hans-TW" stays "zh-Hans". The literal before "English: UK" is split
    // because a hex escape takes in every hex digit that follows, and E is one.
    const std::vector<Case> cases = {
        {"English: USA", "en-US"},
        {"$ID/English: USA", "en-US"},
        {"  English: USA \t", "en-US"},
        {"ENGLISH: USA", "en-US"},
        {"English- USA", "en-US"},
        {"English USA", "en-US"},
        {"English: UK", "en-GB"},
        {"English: USA Legal", "en"},
        {"German: Swiss 2006 Reform", "de-CH"},
        {"German: 2006 Reform", "de"},
        {"Norwegian: Bokm\xC3\xA5l", "nb"},
        {"Norwegian: Bokmal", "nb"},
        {"NORWEGIAN: BOKM\xC3\x85L", "nb"},
        {"\xC2\xA0"
         "English: UK\xE3\x80\x80",
         "en-GB"},
        {"English\xFF"
         " USA",
         "en-US"},
        {"Norwegian: Nynorsk", "nn"},
        {"Norwegian", "no"},
        {"French: Canadian", "fr-CA"},
        {"Portuguese: Brazilian", "pt-BR"},
        {"Spanish: Castilian", "es-ES"},
        {"Persian", "fa"},
        {"", std::nullopt},
        {" \t\xE2\x80\x83", std::nullopt},
        {"Klingon", std::nullopt},
        {"$ID/", std::nullopt},
        {"$id/English: USA", std::nullopt},
        {"Chinese", "zh"},
        {"Chinese: Simplified", "zh-Hans"},
        {"zh-CN", "zh-Hans"},
        {"Chinese: Traditional", "zh-Hant"},
        {"zh-TW", "zh-Hant"},
        {"zh-HK", "zh-Hant"},
        {"zh-Hant-CN", "zh-Hant"},
        {"zh-Hans-TW", "zh-Hans"},
        {"zh", "zh"},
        {"en-us", "en-US"},
        {"EN_US", "en-US"},
        {"en/US", "en-US"},
        {"EN", "en"},
        {"es-419", "es-419"},
        {"de-CH-1996", "de-CH"},
        {"de-CH-96", std::nullopt},
        {"sr-Latn", std::nullopt},
        {"\xC3\x89N-us", std::nullopt},
    };
    // The quotes make leading and trailing blanks visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(language_tag(c.name), c.tag) << '"' << c.name << '"';
}

TEST(LanguageTag, TagFormIsInternedOnce) {
    auto first = language_tag("pt-br");
    auto second = language_tag("PT_BR");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, "pt-BR");
    // Both spellings must normalise before the lookup, or each would get an entry of its own.
    EXPECT_EQ(first->data(), second->data());
}

TEST(LanguageTag, TableResultsDoNotIntern) {
    // Constant texts: the same pointer every time, and never one of the interned entries.
    auto a = language_tag("English: USA");
    // The prefix is dropped before the table lookup, so both names reach the same constant.
    auto b = language_tag("$ID/English: USA");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->data(), b->data());
}

TEST(TagInterner, FullListKeepsOldEntries) {
    TagInterner interner;
    auto first = interner.intern("aa-AA");
    ASSERT_TRUE(first);
    // Starts at 1 because "aa-AA" already holds one slot; the capacity - 1 distinct texts added
    // here fill the list exactly.
    for (std::size_t i = 1; i < TagInterner::capacity; ++i) ASSERT_TRUE(interner.intern(fmt::format("x{}", i)));
    EXPECT_EQ(interner.size(), TagInterner::capacity);
    // A full list still has to find what it holds, so the search must come before the capacity
    // check.
    auto again = interner.intern("aa-AA");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->data(), first->data());
    // A new text is refused with an empty result, and the size stays as it was; no older entry is
    // evicted to make room.
    EXPECT_EQ(interner.intern("bb-BB"), std::nullopt);
    EXPECT_EQ(interner.size(), TagInterner::capacity);
}

TEST(LanguageSubtag, BeforeFirstHyphen) {
    EXPECT_EQ(language_subtag("en-US"), "en");
    EXPECT_EQ(language_subtag("zh"), "zh");
    // A hyphen at index 0 leaves nothing before it, so the result is empty.
    EXPECT_EQ(language_subtag("-x"), "");
    EXPECT_EQ(language_subtag("zh-Hant-TW"), "zh");
}

TEST(DigitsMap, Settings) {
    struct Case {
        Digits digits;
        char32_t in;
        std::string language;
        char32_t out;
    };
    // The digit's value is kept and only its set changes: U+0669 is 9, and Khmer digits start at
    // U+17E0, giving U+17E9. Default changes nothing, and neither does Native when the language
    // has no set here, as with English. Devanagari input is left alone even under Farsi. Unlike
    // language_tag, this lookup strips neither "$ID/" nor a leading blank, and "arm" must not
    // match as "ar".
    const std::vector<Case> cases = {
        {Digits::Arabic, 0x0663, "", 0x0033},
        {Digits::Farsi, 0x0033, "", 0x06F3},
        {Digits::Hindi, 0x06F3, "", 0x0663},
        {Digits::Default, 0x0033, "Arabic", 0x0033},
        {Digits::Default, 0x06F5, "", 0x06F5},
        {Digits::Arabic, U'a', "", U'a'},
        {Digits::Farsi, 0x0967, "", 0x0967},
        {Digits::Native, 0x0967, "Hindi", 0x0967},
        {Digits::Native, 0x0035, "Arabic", 0x0665},
        {Digits::Native, 0x0031, "ar-EG", 0x0661},
        {Digits::Native, 0x0031, "AR", 0x0661},
        {Digits::Native, 0x0032, "Urdu", 0x06F2},
        {Digits::Native, 0x0032, "fa", 0x06F2},
        {Digits::Native, 0x0032, "Farsi", 0x06F2},
        {Digits::Native, 0x0037, "Hindi", 0x096D},
        {Digits::Native, 0x0037, "Nepali", 0x096D},
        {Digits::Native, 0x0030, "Thai", 0x0E50},
        {Digits::Native, 0x0669, "Khmer", 0x17E9},
        {Digits::Native, 0x0035, "English: USA", 0x0035},
        {Digits::Native, 0x0665, "English: USA", 0x0665},
        {Digits::Native, 0x0035, "", 0x0035},
        {Digits::Native, 0x0665, "", 0x0665},
        {Digits::Native, 0x0035, "$ID/Arabic", 0x0035},
        {Digits::Native, 0x0035, "arm", 0x0035},
        {Digits::Native, 0x0035, " Arabic", 0x0035},
    };
    for (const auto& c : cases)
        EXPECT_EQ(digits_map(c.digits, c.in, c.language), c.out)
            << static_cast<int>(c.digits) << " " << std::hex << static_cast<unsigned>(c.in) << " " << c.language;
}

// The digit sets agree with ICU's numbering systems.
TEST(DigitsMap, NativeSetsMatchIcuNumberingSystems) {
    struct Case {
        std::string language;
        const char* system;
    };
    // The Tamil entry is "tamldec" because ICU's "taml" is the algorithmic system, which has no
    // string of ten digits to compare.
    const std::vector<Case> cases = {
        {"Arabic", "arab"},   {"Persian", "arabext"}, {"Hindi", "deva"},   {"Bengali", "beng"}, {"Punjabi", "guru"},
        {"Gujarati", "gujr"}, {"Tamil", "tamldec"},   {"Telugu", "telu"},  {"Kannada", "knda"}, {"Malayalam", "mlym"},
        {"Thai", "thai"},     {"Lao", "laoo"},        {"Tibetan", "tibt"}, {"Burmese", "mymr"}, {"Khmer", "khmr"},
    };
    for (const auto& c : cases) {
        // Reset for each system, since ICU calls do nothing when handed a status that already
        // holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        // The factory returns an object the caller owns.
        std::unique_ptr<icu::NumberingSystem> ns(icu::NumberingSystem::createInstanceByName(c.system, status));
        ASSERT_TRUE(U_SUCCESS(status) && ns) << c.system;
        // For a system that is not algorithmic, the description is the digits themselves, zero
        // first.
        icu::UnicodeString digits = ns->getDescription();
        ASSERT_EQ(digits.countChar32(), 10) << c.system;
        for (int32_t d = 0; d < 10; ++d) {
            // char32At takes a UTF-16 unit index, so moveIndex32 first turns the digit's ordinal
            // into one; this also holds for digits outside the BMP.
            UChar32 expected = digits.char32At(digits.moveIndex32(0, d));
            EXPECT_EQ(digits_map(Digits::Native, U'0' + d, c.language), static_cast<char32_t>(expected))
                << c.language << " " << d;
        }
    }
    // The fixed sets of the arabic, hindi and farsi settings.
    const std::vector<std::pair<Digits, const char*>> fixed = {
        {Digits::Arabic, "latn"}, {Digits::Hindi, "arab"}, {Digits::Farsi, "arabext"}};
    for (const auto& [setting, system] : fixed) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberingSystem> ns(icu::NumberingSystem::createInstanceByName(system, status));
        ASSERT_TRUE(U_SUCCESS(status) && ns);
        icu::UnicodeString digits = ns->getDescription();
        // The input is always an extended Arabic-Indic digit, so Farsi must map it to itself while
        // the others convert: U+06F3 becomes U+0033 or U+0663. The language is empty because these
        // settings do not depend on it.
        for (int32_t d = 0; d < 10; ++d)
            EXPECT_EQ(digits_map(setting, 0x06F0 + d, ""),
                      static_cast<char32_t>(digits.char32At(digits.moveIndex32(0, d))));
    }
}

}  // namespace lang_test
