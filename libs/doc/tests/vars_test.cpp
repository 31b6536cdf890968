/*
 * Checks text variables in three stages. The records are read from JSON and written back, dates
 * are formatted from seconds since 1970 and a pattern, and vars::value then uses a small document
 * to give the text a variable shows on a page. Where a variable has no value the result is
 * nullopt, which is distinct from an empty string.
 */
#include <gtest/gtest.h>

#include <limits>

#include "doc/vars.h"
#include "json/record.h"
#include "record_forms.h"

namespace brivane::doc {
namespace {

using forms::round_trip;

// The defaults are compared in written form, which also fixes their order and the fields each type
// has. Empty before and after texts are not written.
TEST(TextVariable, Defaults) {
    const auto vars = vars::defaults();
    ASSERT_EQ(vars.size(), 7u);
    std::string written;
    for (const auto& v : vars) written += forms::ordered(v) + "\n";
    // The raw string ends in a line break because the loop adds one after the last variable too.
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

// The type decides which other fields are read: a format on a chapterNumber is ignored, while
// creationDate cannot do without one. The type may be a name in exact case or an index from 0 to
// 7, so 1 reads as lastPageNumber. The flags section and extension fall back to false when
// missing, but text, format and style are required by the types tested without them. Array input
// is refused.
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

// Pattern letters are replaced wherever they stand, even inside a word, and what matches nothing
// is copied: "Updated d" on the 2nd gives "Up2ate2 2". In "yyy" the first two letters are taken as
// yy and the third stays a plain y. Each h is replaced by itself, so "hh" at nine gives 99.
TEST(FormatDate, Patterns) {
    struct Case {
        int64_t seconds;
        const char* pattern;
        const char* want;
    };
    constexpr int64_t nov_14_2023 = 1700000000;  // 22:13:20 UTC
    constexpr int64_t jul_2_2024 = 1719911100;   // 09:05 UTC
    constexpr int64_t jan_1_2023 = 1672531200;   // midnight
    // Times before 1970 round down, so -1 is 23:59 on the last day of 1969. On the 12-hour clock
    // both midnight and noon read 12, and hour 13 reads 1. Years go on through 0000 into
    // negatives, where yy still counts upwards within the century: year -1 gives 99.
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

#include "doc/document.h"

namespace brivane::doc {
namespace vars_test {
namespace {

// Puts the pages on a single spread, or makes no spread when there are none. A section start is a
// page index counted from 0.
Document paged(size_t pages, std::vector<uint64_t> section_starts) {
    Document d;
    if (pages > 0) {
        Spread s;
        s.pages.resize(pages);
        d.spreads.push_back(make_shared_part<Spread>(std::move(s)));
    }
    for (uint64_t start : section_starts) {
        Section sec;
        sec.start = start;
        d.sections.push_back(sec);
    }
    return d;
}

// Builds the name from the page index it is given, so an expected value shows directly which page
// was asked for.
std::string label(size_t page) { return "P" + std::to_string(page); }

TEST(TextVariable, Values) {
    using K = VarKind;
    // Accepts any kind of variable and wraps it in VarKind. The variables can share the name "v"
    // because the tests look them up by index.
    auto var = [](auto kind, std::string before = "", std::string after = "") {
        TextVariable v = TextVariable::new_("v", VarKind{std::move(kind)});
        v.before = std::move(before);
        v.after = std::move(after);
        return v;
    };
    // Twenty pages in two sections, 0 to 9 and 10 to 19. From page 3 the section's last page is P9
    // and from page 12 it is P19; without a page the first section is used.
    Document d = paged(20, {0, 10});
    d.title = "Report";
    // A chapter number of 0 comes out as "1" in the variable.
    d.settings.mut().chapterNumber = 0;
    d.created = 1700000000;
    // With a modified time of 0 the modification date falls back on created, which gives 11/14/23.
    d.modified = 0;
    d.textVariables = {
        var(K::LastPageNumber{true}),                          // 0
        var(K::LastPageNumber{false}),                         // 1
        var(K::ChapterNumber{}),                               // 2
        var(K::FileName{true}),                                // 3
        var(K::ModificationDate{"MM/dd/yy"}),                  // 4
        var(K::Custom{"12"}, "p. ", "."),                      // 5
        var(K::RunningHeader{"Head", Use::FirstOnPage, false}),  // 6
        var(K::FileName{false}),                               // 7
    };
    struct Case {
        size_t index;
        std::optional<size_t> page;
        std::optional<std::string> want;
    };
    // A running header has no value here, and index 8 lies just past the end of the list; both
    // give nullopt.
    const Case cases[] = {
        {0, 3, "P9"},     {0, 10, "P19"}, {0, 12, "P19"},    {0, std::nullopt, "P9"}, {1, 3, "P19"},
        {1, 12, "P19"},   {2, 0, "1"},    {3, 0, "Report"}, {4, 0, "11/14/23"}, {5, 0, "p. 12."},
        {6, 0, std::nullopt}, {7, 0, "Report"}, {8, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(vars::value(d, c.index, c.page, label), c.want) << c.index;

    // The document's own form names pages as the document does.
    EXPECT_EQ(d.variable_value(0, 3), d.page_name(9));
    EXPECT_EQ(d.variable_value(1, 0), d.page_name(19));
    EXPECT_EQ(d.variable_value(6, 0), std::nullopt);

    // Once the document has a file, the File Name is the file's: with its real extension where asked.
    const struct {
        // A dot at the front of the name does not start an extension, so .hidden stays whole.
        const char* file;
        const char* bare;
        const char* with_extension;
    } files[] = {{"vars.brivane", "vars", "vars.brivane"}, {"Rapport final.qdrl", "Rapport final", "Rapport final.qdrl"},
                 {"notes", "notes", "notes"}, {".hidden", ".hidden", ".hidden"}};
    for (const auto& f : files) {
        d.fileName = f.file;
        EXPECT_EQ(vars::value(d, 7, 0, label), f.bare) << f.file;
        EXPECT_EQ(vars::value(d, 3, 0, label), f.with_extension) << f.file;
    }
    d.fileName.clear();

    // One second past the start of 1970 is enough for the modified time to count.
    d.modified = 1;
    EXPECT_EQ(vars::value(d, 4, 0, label), "01/01/70");
    // A section starting past the last page ends at the last page, which exists.
    Document cut = paged(5, {0, 10});
    cut.textVariables = d.textVariables;
    EXPECT_EQ(vars::value(cut, 0, 3, label), "P4");
    // Without pages the last page's name is empty, before and after included.
    Document empty = paged(0, {});
    empty.textVariables = {var(K::LastPageNumber{false}, "p. ", ".")};
    EXPECT_EQ(vars::value(empty, 0, std::nullopt, label), "");
    // The output date is the time of the call.
    empty.textVariables = {var(K::OutputDate{"yyyy"})};
    // Only a lower bound can be tested, since the year depends on the machine's clock.
    EXPECT_GE(std::stoi(*vars::value(empty, 0, std::nullopt, label)), 2024);
}

// Dates are written with the month names of the document's language.
TEST(TextVariable, DatesInTheLanguage) {
    // French month names are lower-case, and the short form of November ends in a point. A numeric
    // pattern uses no names, so the language leaves it alone.
    const struct {
        const char* tag;
        const char* pattern;
        const char* want;
    } cases[] = {
        {"en-US", "MMMM d, yyyy", "November 14, 2023"}, {"fr-FR", "d MMMM yyyy", "14 novembre 2023"},
        {"fr-FR", "d MMM yy", "14 nov. 23"},            {"fr-CA", "MMMM", "novembre"},
        {"de-DE", "MMMM", "November"},                  {"fr-FR", "dd/MM/yy HH:mm", "14/11/23 22:13"},
    };
    for (const auto& c : cases) EXPECT_EQ(vars::format_date(1700000000, c.pattern, c.tag), c.want) << c.tag << c.pattern;
}

}  // namespace
}  // namespace vars_test
}  // namespace brivane::doc
