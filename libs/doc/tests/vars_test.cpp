#include <gtest/gtest.h>

#include <limits>

#include "doc/vars.h"
#include "json/record.h"
#include "record_forms.h"

namespace brivane::doc {
namespace {

using forms::round_trip;

TEST(TextVariable, Defaults) {
    const auto vars = vars::defaults();
    ASSERT_EQ(vars.size(), 7u);
    std::string written;
    for (const auto& v : vars) written += forms::ordered(v) + "\n";
    EXPECT_EQ(written,
              R"({"name":"Chapter Number","type":"chapterNumber"}
{"name":"Creation Date","type":"creationDate","format":"MM/dd/yy"}
{"name":"File Name","type":"fileName","extension":false}
{"name":"Last Page Number","type":"lastPageNumber","section":false}
{"name":"Modification Date","type":"modificationDate","format":"MMMM d, yyyy h:mm aa"}
{"name":"Output Date","type":"outputDate","format":"MM/dd/yy"}
{"name":"Running Header","type":"runningHeader","style":"[Basic Paragraph]","use":"firstOnPage","character":false}
)");
}

TEST(TextVariable, JsonForms) {
    struct Case {
        const char* text;
        std::string want;  // the written form, or the error
    };
    const Case cases[] = {
        {R"({"after": ".", "type": "custom", "text": "12", "before": "p. ", "name": "Page"})",
         R"({"name":"Page","type":"custom","text":"12","before":"p. ","after":"."})"},
        {R"({"name": "C", "type": "chapterNumber", "format": "yy"})", R"({"name":"C","type":"chapterNumber"})"},
        {R"({"name": "L", "type": 1})", R"({"name":"L","type":"lastPageNumber","section":false})"},
        {R"({"name": "R", "type": 7, "style": "Head", "use": "lastOnPage", "character": true})",
         R"({"name":"R","type":"runningHeader","style":"Head","use":"lastOnPage","character":true})"},
        {R"({"name": "F", "type": "fileName", "before": ""})", R"({"name":"F","type":"fileName","extension":false})"},
        {R"({"name": "X", "type": 8})", "invalid value: integer `8`, expected variant index 0 <= i < 8"},
        {R"({"name": "X", "type": "Custom"})",
         "unknown variant `Custom`, expected one of `custom`, `lastPageNumber`, `chapterNumber`, `fileName`, "
         "`creationDate`, `modificationDate`, `outputDate`, `runningHeader`"},
        {R"({"name": "X", "type": "custom"})", "missing field `text`"},
        {R"({"name": "X", "type": "creationDate"})", "missing field `format`"},
        {R"({"name": "X", "type": "runningHeader"})", "missing field `style`"},
        {R"({"type": "custom", "text": "a"})", "missing field `name`"},
        {R"({"name": "X"})", "missing field `type`"},
        {R"({"name": "X", "type": "runningHeader", "style": "s", "use": "first"})",
         "unknown variant `first`, expected `firstOnPage` or `lastOnPage`"},
        {R"({"name": "X", "type": "runningHeader", "style": "s", "use": {"lastOnPage": null}})",
         "invalid type: map, expected enum Use"},
        {R"({"name": "X", "type": "fileName", "extension": 1})", "invalid type: integer `1`, expected a boolean"},
        {R"({"name": 5, "type": "chapterNumber"})", "invalid type: integer `5`, expected a string"},
        {R"(["X", "chapterNumber"])", "invalid type: sequence, expected struct TextVariable"},
        {R"("X")", "invalid type: string \"X\", expected struct TextVariable"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip<TextVariable>(c.text), c.want) << c.text;
}

TEST(FormatDate, Patterns) {
    struct Case {
        int64_t seconds;
        const char* pattern;
        const char* want;
    };
    constexpr int64_t nov_14_2023 = 1700000000;  // 22:13:20 UTC
    constexpr int64_t jul_2_2024 = 1719911100;   // 09:05 UTC
    constexpr int64_t jan_1_2023 = 1672531200;   // midnight
    const Case cases[] = {
        {0, "yyyy-MM-dd HH:mm", "1970-01-01 00:00"},
        {-1, "yyyy-MM-dd HH:mm", "1969-12-31 23:59"},
        {nov_14_2023, "MM/dd/yy", "11/14/23"},
        {nov_14_2023, "MMMM d, yyyy h:mm aa", "November 14, 2023 10:13 PM"},
        {jan_1_2023, "h:mm aa", "12:00 AM"},
        {jan_1_2023 + 12 * 3600, "h:mm aa", "12:00 PM"},
        {jan_1_2023 + 13 * 3600 + 5 * 60, "h:mm aa", "1:05 PM"},
        {jul_2_2024, "hh:mm", "99:05"},
        {jul_2_2024, "MMM d, H:mm", "Jul 2, 9:05"},
        {jul_2_2024, "Updated d", "Up2ate2 2"},
        {nov_14_2023, "yyy", "23y"},
        {nov_14_2023, "", ""},
        {nov_14_2023, "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 ymaz", "\xC3\xA9t\xC3\xA9 \xE2\x80\x94 ymaz"},
        {951782400, "yyyy-MM-dd M/d", "2000-02-29 2/29"},  // a leap day
        {-62135596800, "yyyy-MM-dd HH:mm", "0001-01-01 00:00"},
        {-62135596801, "yyyy-MM-dd HH:mm yy", "0000-12-31 23:59 00"},
        {-62167219201, "yyyy-MM-dd HH:mm yy", "-0001-12-31 23:59 99"},
        {253402300799, "yyyy-MM-dd HH:mm", "9999-12-31 23:59"},
        // The ends of the 64-bit range.
        {std::numeric_limits<int64_t>::max(), "yyyy-MM-dd HH:mm yy", "292277026596-12-04 15:30 96"},
        {std::numeric_limits<int64_t>::min(), "yyyy-MM-dd HH:mm yy", "-292277022657-01-27 08:29 43"},
    };
    for (const auto& c : cases) EXPECT_EQ(vars::format_date(c.seconds, c.pattern), c.want) << c.pattern;
}

}  // namespace
}  // namespace brivane::doc
