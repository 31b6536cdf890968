#include <gtest/gtest.h>

#include "doc/xref.h"
#include "json/record.h"
#include "record_forms.h"

namespace brivane::doc {
namespace {

using forms::round_trip;

TEST(Xref, RecordForms) {
    struct Case {
        const char* text;
        std::string want;
    };
    const Case cases[] = {
        {R"({"definition": "page <pageNum />", "name": "P", "x": 1})", R"({"name":"P","definition":"page <pageNum />"})"},
        {R"(["P", "d"])", R"({"name":"P","definition":"d"})"},
        {R"({"name": "P"})", "missing field `definition`"},
        {R"(["P"])", "invalid length 1, expected struct XrefFormat with 2 elements"},
        {R"(7)", "invalid type: integer `7`, expected struct XrefFormat"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip<XrefFormat>(c.text), c.want) << c.text;
}

TEST(Xref, DefaultFormats) {
    const auto formats = xref::default_formats();
    ASSERT_EQ(formats.size(), 11u);
    EXPECT_EQ(formats[0], (XrefFormat{"Full Paragraph & Page Number", "\"<fullPara />\" on page <pageNum />"}));
    EXPECT_EQ(formats[8], (XrefFormat{"Page Number", "page <pageNum />"}));
    EXPECT_EQ(formats[10].name, "Partial Paragraph");
    EXPECT_EQ(formats[10].definition, "\"<partialPara delim=\":\" includeDelim=\"false\" />\"");
}

#define LQ "\xE2\x80\x9C"
#define RQ "\xE2\x80\x9D"

TEST(Xref, Expand) {
    const auto formats = xref::default_formats();
    const XrefValues v{"Results", "2.", "7", "Intro", "3", "Report"};
    const XrefValues partial{"Chapter 3: Results", "", "7", "", "", ""};
    const XrefValues no_colon{"Results", "", "", "", "", ""};
    struct Case {
        std::string definition;
        const XrefValues& values;
        const char* want;
    };
    const Case cases[] = {
        {formats[0].definition, v, LQ "2. Results" RQ " on page 7"},
        {formats[4].definition, v, "2. on page 7"},
        {formats[2].definition, v, LQ "Results" RQ " on page 7"},
        {formats[6].definition, v, LQ "Intro" RQ " on page 7"},
        {"<chapNum/>-<fileName>", v, "3-Report"},
        {"< pageNum  // >|<pageNum\tx=\"1\">", v, "7|7"},
        {formats[10].definition, partial, LQ "Chapter 3" RQ},
        {"\"<partialPara delim=\":\" includeDelim=\"true\" />\"", partial, LQ "Chapter 3:" RQ},
        {"<partialPara delim=\"\" />", partial, "Chapter 3: Results"},
        {"<partialPara/>", partial, "Chapter 3: Results"},
        {formats[10].definition, no_colon, LQ "Results" RQ},
        // Attributes are found by plain substring search: "xdelim" holds "delim".
        {"<partialPara xdelim=\"3\" />", partial, "Chapter "},
        // Not blocks: copied as written.
        {"a<>b</>c</pageNum>d<unknown x=1 />", v, "a<>b</>c</pageNum>d<unknown x=1 />"},
        {"<PageNum />", v, "<PageNum />"},
        // An unclosed tag ends the expansion; its quotes stay straight.
        {"\"<paraText />\" <pageNum", v, "\"Results\" <pageNum"},
        {"\"a\" (\"b\") [\"c\"] x\"\" \"", v, LQ "a" RQ " (" LQ "b" RQ ") [" LQ "c" RQ "] x" RQ RQ " " LQ},
        {"", v, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xref::expand(c.definition, c.values), c.want) << c.definition;
}

TEST(Xref, AttrAndClean) {
    struct AttrCase {
        const char* tag;
        const char* name;
        std::optional<std::string> want;
    };
    const AttrCase attrs[] = {
        {"partialPara delim=\":\" includeDelim=\"true\"", "delim", ":"},
        {"partialPara delim=\":\" includeDelim=\"true\"", "includeDelim", "true"},
        {"partialPara includeDelim=\"true\"", "Delim", "true"},
        {"partialPara delim=\":", "delim", std::nullopt},
        {"partialPara delim = \":\"", "delim", std::nullopt},
        {"partialPara", "delim", std::nullopt},
    };
    for (const auto& c : attrs) EXPECT_EQ(xref::attr(c.tag, c.name), c.want) << c.tag;

    struct CleanCase {
        const char* text;
        const char* want;
    };
    const CleanCase cleans[] = {
        {"\xEE\x80\x8B\tHello\xE2\x80\xA8world  ", "Hello world"},
        {"a\xEE\x84\x80" "b\xEE\x87\xBF" "c", "abc"},  // variable marks are dropped too
        {"\xC2\xA0 x \xE3\x80\x80", "x"},
        {"", ""},
    };
    for (const auto& c : cleans) EXPECT_EQ(xref::clean(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace brivane::doc
