/*
 * Checks the small parsers, defaults and texts behind a PDF export, with no document or file
 * involved. Most tests run a table of inputs and expected results through one loop, so a new case
 * is a new row. Page ranges are typed counting from one and come back as indices counting from
 * zero, while error messages keep the typed numbering. The tests share no state and may run in any
 * order.
 */
#include "pdf/options.h"

#include <gtest/gtest.h>

namespace brivane::pdf {
namespace options_test {
namespace {

using Indices = std::vector<std::size_t>;

// Pages come in the order asked for, and a repeated page counts where it first appears: "5,1-3"
// gives 4, 0, 1, 2, and "1-3,2" adds nothing for the 2. Blank text means all pages, yet commas
// alone select none. A missing end of a range stands for the first or last page.
TEST(PageRange, Lists) {
    struct Case {
        const char* text;
        std::size_t count;
        Indices want;
    };
    const Case cases[] = {
        {"5,1-3", 5, {4, 0, 1, 2}},
        {"1-3,2", 5, {0, 1, 2}},
        {"all", 3, {0, 1, 2}},
        {"ALL", 3, {0, 1, 2}},
        {" All ", 3, {0, 1, 2}},
        {"", 3, {0, 1, 2}},
        {"  \t", 2, {0, 1}},
        {"\u3000all\u00A0", 2, {0, 1}},  // Unicode blanks are trimmed too
        {"all", 0, {}},
        {"", 0, {}},
        {"-", 4, {0, 1, 2, 3}},
        {"2-", 4, {1, 2, 3}},
        {"-2", 4, {0, 1}},
        {" 2 - 3 ", 4, {1, 2}},
        {"+2", 4, {1}},
        {"+1-+2", 4, {0, 1}},
        {"1,1,1", 4, {0}},
        {", ,", 4, {}},
        {"1,,3", 4, {0, 2}},
        {"1, 3,", 4, {0, 2}},
        {"4-4", 4, {3}},
    };
    for (const auto& c : cases) {
        const auto got = parse_page_range(c.text, c.count);
        // The streamed text is evaluated only when the assertion fails, so error() is never called
        // on a good result.
        ASSERT_TRUE(got) << c.text << ": " << got.error().message();
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(PageRange, Errors) {
    struct Case {
        const char* text;
        std::size_t count;
        const char* message;
    };
    // A range that runs past the end names the first page missing, so "2-9" of 5 reports page 6.
    // The largest 64-bit number still parses and reports page 4 of 3, while one more no longer
    // fits and is a bad range. A lone "-" is bad with no pages, although "all" is then an empty
    // list.
    const Case cases[] = {
        {"2-9", 5, "page 6 does not exist"},
        {"3", 2, "page 3 does not exist"},
        {"1, 7, x", 5, "page 7 does not exist"},  // the first offending piece decides
        {"0", 5, "bad page range `0`"},
        {" 0 ", 5, "bad page range ` 0 `"},  // the text as given, untrimmed
        {"3-1", 5, "bad page range `3-1`"},
        {"a", 5, "bad page range `a`"},
        {"1-2-3", 5, "bad page range `1-2-3`"},
        {"-1-2", 5, "bad page range `-1-2`"},
        {"1\u20133", 5, "bad page range `1\u20133`"},  // en dash
        {"+", 5, "bad page range `+`"},
        {"1 2", 5, "bad page range `1 2`"},
        {"++1", 5, "bad page range `++1`"},
        {"18446744073709551616", 5, "bad page range `18446744073709551616`"},
        {"-", 0, "bad page range `-`"},
        {"1-18446744073709551615", 3, "page 4 does not exist"},
    };
    for (const auto& c : cases) {
        const auto got = parse_page_range(c.text, c.count);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().message(), c.message) << c.text;
    }
    const auto missing = parse_page_range("3", 2);
    ASSERT_FALSE(missing);
    // Compares the error itself, which callers can test without reading its message.
    EXPECT_EQ(missing.error(), PdfError::page_missing(3));
}

// The trailing 5 is already in the range, so the size stays 200000 and the last index is still
// 199999. Searching the list anew for each page would take some twenty billion comparisons and
// make this test visibly slow.
TEST(PageRange, LongRangesStayLinear) {
    const auto got = parse_page_range("1-200000, 5", 200000);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 200000u);
    EXPECT_EQ(got->back(), 199999u);
}

TEST(Standard, Parse) {
    struct Case {
        const char* text;
        std::optional<Standard> want;
    };
    // Case and punctuation do not count, so "---" comes down to nothing and means None. None is a
    // valid answer, whereas nullopt marks a name that is not known, such as "pdfx4:2009" with its
    // different year.
    const Case cases[] = {
        {"PDF/X-4:2008", Standard::X4}, {"PDF/X-4:2010", Standard::X4}, {"PDF/X-4", Standard::X4},
        {"x-4", Standard::X4},          {"X4", Standard::X4},           {"pdfx4:2009", std::nullopt},
        {"---", Standard::None},        {"", Standard::None},           {"None", Standard::None},
        {"A-2b", Standard::A2b},        {"pdf-a-2b", Standard::A2b},    {"PDF/A-2b", Standard::A2b},
        {"PDF/A-2u", std::nullopt},     {"x\u00E94", Standard::X4},  // non-ASCII characters are dropped
        {"x5", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(standard::parse(c.text), c.want) << c.text;
}

TEST(Standard, Versions) {
    EXPECT_EQ(standard::version(Standard::None), Version::V1_7);
    EXPECT_EQ(standard::version(Standard::X4), Version::V1_6);
    EXPECT_EQ(standard::version(Standard::A2b), Version::V1_7);
    const std::pair<Version, const char*> names[] = {{Version::V1_4, "PDF 1.4"},
                                                     {Version::V1_5, "PDF 1.5"},
                                                     {Version::V1_6, "PDF 1.6"},
                                                     {Version::V1_7, "PDF 1.7"},
                                                     {Version::V2_0, "PDF 2.0"}};
    for (const auto& [v, n] : names) EXPECT_EQ(version_name(v), n);
    EXPECT_EQ(version_number(Version::V1_6), "1.6");
}

TEST(Options, Defaults) {
    const PdfOptions o;
    EXPECT_FALSE(o.fixed_time);
    EXPECT_FALSE(o.pages);
    EXPECT_FALSE(o.title);
    EXPECT_FALSE(o.author);
    // Exact comparison works because 0.25 and 6.0 have exact binary forms.
    EXPECT_EQ(o.marks.weight, 0.25);
    EXPECT_EQ(o.marks.offset, 6.0);
    EXPECT_FALSE(o.marks.crop || o.marks.bleed || o.marks.page_info);
    EXPECT_FALSE(o.spreads || o.bleed || o.compress_images || o.tagged || o.media);
    // Of the switches checked here, this is the one that starts out on.
    EXPECT_TRUE(o.compress_streams);
    EXPECT_EQ(o.standard, Standard::None);
}

TEST(PdfError, Messages) {
    EXPECT_EQ(PdfError::nothing_to_export().message(), "nothing to export (no pages selected)");
    // The number is the page as the user counts it, printed with nothing added.
    EXPECT_EQ(PdfError::page_missing(8).message(), "page 8 does not exist");
    EXPECT_EQ(PdfError::bad_range(" 1–3").message(), "bad page range ` 1–3`");
    EXPECT_EQ(PdfError::writer("boom").message(), "PDF writer error: boom");
}

}  // namespace
}  // namespace options_test
}  // namespace brivane::pdf
