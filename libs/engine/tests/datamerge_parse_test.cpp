// Reading data sources: delimited text, worksheet rows and JSON rows into field tables, record
// selection, and the path helpers around a source file.
//
// The delimited-text verdicts on RFC 4180 input agree with Python's csv module (csv.reader with
// the same delimiter); they differ from it on purpose where carriage returns stand outside
// quotes, which are dropped here (a CR-only file is one record).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/cmd/datamerge.h"
#include "engine/cmd/datamerge_parse.h"
#include "json/record.h"

namespace datamerge_parse_test {

using namespace brivane;
namespace parse = brivane::engine::cmd::datamerge::parse;
using doc::Delimiter;
using json::Value;

// The table as JSON ({"delimiter", "fields": ["name" or "@image" or "#qr"], "rows", "warnings"}),
// or {"error": text}.
Value shown(const parse::Parsed<parse::Table>& t) {
    // The error branch comes first because the table may be dereferenced only when parsing
    // succeeded. A failure thus turns into a plain value that EXPECT_EQ can compare and print like
    // any table.
    if (!t) return Value{{"error", t.error().text()}};
    Value fields = Value::array();
    // The marker is rebuilt from the field's kind, since the parser strips it from the name: a Qr
    // field named "code" shows as "#code". Comparing these strings therefore checks kind and name
    // together.
    for (const doc::DataField& f : t->fields)
        fields.push_back(std::string(f.kind == doc::DataFieldKind::Image ? "@" : f.kind == doc::DataFieldKind::Qr ? "#" : "") +
                         f.name);
    return Value{{"delimiter", json::to_value(t->delimiter)},
                 {"fields", fields},
                 {"rows", t->rows},
                 {"warnings", engine::cmd::datamerge::texts_of(t->warnings)}};
}

// The inner braces hold a pair that starts with a string, so the JSON library builds the object
// {"error": text} rather than an array. It must keep the shape that shown() gives a failed parse.
Value error(const char* text) { return Value{{"error", text}}; }

// Runs whole files, given as byte strings, through table_from_bytes and compares the full result,
// so a case also fails on a stray or absent warning.
TEST(DataSource, DelimitedText) {
    struct Case {
        std::string name;
        // A \x escape takes in all hex digits that follow it, so a literal where such an escape
        // stands before a letter like "a" has to be split in two, as in the byte order mark case.
        std::string bytes;
        // Empty lets the parser choose from the name and then the first line. A set value beats
        // the extension: "a;b" in data.csv is one comma field by default, but two fields when
        // Semicolon is passed.
        std::optional<Delimiter> delimiter;
        Value expected;
    };
    // Expected tables are raw strings, so an escape such as \n in them is decoded by the JSON
    // parser and not by the compiler.
    const auto table = [](const char* text) { return Value::parse(text); };
    const Case cases[] = {
        {"data.csv", "", {}, error("the file has no header")},
        {"data.csv", "\n \n\t\n,,\n", {}, error("the file has no header")},
        // Blank lines before the header still count for the warning's line.
        {"data.csv", "\n\na,b\n1,2\n ,\n3,4,5\n", {},
         table(R"({"delimiter":"comma","fields":["a","b"],"rows":[["1","2"],["3","4"]],
                  "warnings":["Row 6 has cells past the header. Those cells were ignored."]})")},
        {"data.csv", "a,b\r\n1,2\r\n", {}, table(R"({"delimiter":"comma","fields":["a","b"],"rows":[["1","2"]],"warnings":[]})")},
        {"data.csv", "a\r\n\"x\ry\"\r\n", {}, table(R"({"delimiter":"comma","fields":["a"],"rows":[["x\ry"]],"warnings":[]})")},
        {"data.csv", "a,b\r1,2\r", {}, table(R"({"delimiter":"comma","fields":["a","b1","2"],"rows":[],"warnings":[]})")},
        // A quoted delimiter, line feed and doubled quotes; the warning names the record's first line.
        {"data.csv", "a,b\n\"x,\ny\",\"say \"\"hi\"\"\",extra\n", {},
         table(R"({"delimiter":"comma","fields":["a","b"],"rows":[["x,\ny","say \"hi\""]],
                  "warnings":["Row 2 has cells past the header. Those cells were ignored."]})")},
        {"data.csv", "a,b,c\n1,2,3,\n1,2\n", {},
         table(R"({"delimiter":"comma","fields":["a","b","c"],"rows":[["1","2","3"],["1","2",""]],
                  "warnings":["Row 2 has cells past the header. Those cells were ignored."]})")},
        // Quotes inside an unquoted field stay; a quoted part joins what follows; "" is empty;
        // an open quote takes the rest; cells are not trimmed.
        {"data.csv", "a,b\nx\"y,\"ab\"cd\n\"\", z \n", {},
         table(R"({"delimiter":"comma","fields":["a","b"],"rows":[["x\"y","abcd"],[""," z "]],"warnings":[]})")},
        {"data.csv", "a\n\"xy\nz", {}, table(R"({"delimiter":"comma","fields":["a"],"rows":[["xy\nz"]],"warnings":[]})")},
        // Surplus cells of a long line are thrown away while reading: quotes are not seen
        // there, so a quoted line feed ends the record.
        {"data.csv", "a\n1,2,3,\"x\ny\",5\n6\n", {},
         table(R"({"delimiter":"comma","fields":["a"],"rows":[["1"],["y\""],["6"]],
                  "warnings":["Row 2 has cells past the header. Those cells were ignored.",
                              "Row 3 has cells past the header. Those cells were ignored."]})")},
        {"data.csv", "'@photo ,# code,name\n", {},
         table(R"({"delimiter":"comma","fields":["@photo","#code","name"],"rows":[],"warnings":[]})")},
        {"data.csv", "@,b\n", {}, error("a field name is empty")},
        {"data.csv", "a,,b\n", {}, error("a field name is empty")},
        {"data.csv", "a, a\n", {}, error("duplicate field name \"a\"")},
        {"data.csv", "\xEF\xBB\xBF\xEF\xBB\xBF" "a\n1\n", {}, table(R"({"delimiter":"comma","fields":["a"],"rows":[["1"]],"warnings":[]})")},
        {"list.csv", "a\n\xFF\n", {}, error("list.csv is not UTF-8")},
        // The delimiter: the extension first, then the first line.
        {"list.txt", "a;b;c\n", {}, table(R"({"delimiter":"semicolon","fields":["a","b","c"],"rows":[],"warnings":[]})")},
        {"list.txt", "a;b,c\n", {}, table(R"({"delimiter":"comma","fields":["a;b","c"],"rows":[],"warnings":[]})")},
        {"list", "a;b,c\td\r\r\n", {}, table(R"({"delimiter":"tab","fields":["a;b,c","d"],"rows":[],"warnings":[]})")},
        {"x/LIST.TSV", "a,b\n", {}, table(R"({"delimiter":"tab","fields":["a,b"],"rows":[],"warnings":[]})")},
        {"data.csv", "a;b\n", {}, table(R"({"delimiter":"comma","fields":["a;b"],"rows":[],"warnings":[]})")},
        {"data.csv", "a;b\n", Delimiter::Semicolon, table(R"({"delimiter":"semicolon","fields":["a","b"],"rows":[],"warnings":[]})")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown(parse::table_from_bytes(c.bytes, c.name, c.delimiter)), c.expected) << c.name << ": " << c.bytes;
}

// Pins both sides of the two limits, 200 columns and 100000 data rows, so that an off-by-one in
// either check shows up.
TEST(DataSource, Limits) {
    // Builds a header line with n distinct names, because repeated names would fail as duplicates
    // before proving anything about width: header(3) is "f0,f1,f2\n".
    const auto header = [](std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += (i ? ",f" : "f") + std::to_string(i);
        return out + "\n";
    };
    // The data line has a single cell, so the size check on the row below also proves that short
    // records are padded to the full header width.
    auto wide = parse::table_from_bytes(header(200) + "1\n", "data.csv");
    ASSERT_TRUE(wide) << wide.error().text();
    EXPECT_EQ(wide->fields.size(), 200u);
    EXPECT_EQ(wide->rows.at(0).size(), 200u);
    // The same text is expected for 201 and for 300 columns: reading gives up once the limit is
    // passed, so the message carries 201 and not the real width. Grid input, which arrives already
    // split, reports its true count.
    const std::string too_wide = "the file has 201 columns; the limit is 200";
    EXPECT_EQ(shown(parse::table_from_bytes(header(201), "data.csv")), error(too_wide.c_str()));
    EXPECT_EQ(shown(parse::table_from_bytes(header(300), "data.csv")), error(too_wide.c_str()));
    // 201 delimiters before the header fail as read; 200 make a blank line, skipped.
    EXPECT_EQ(shown(parse::table_from_bytes(std::string(201, ',') + "\na\n", "data.csv")), error(too_wide.c_str()));
    // These 200 commas make 201 cells, as many as header(201) has, but all are empty. The line is
    // skipped as blank before its width is judged, and "a" becomes the header.
    EXPECT_TRUE(parse::table_from_bytes(std::string(200, ',') + "\na\n", "data.csv"));

    // The header line is not counted as a data row, so this text has 100001 lines and is exactly
    // at the limit. One more line tips it over.
    std::string rows = "n\n";
    for (int i = 0; i < 100000; ++i) rows += "1\n";
    auto full = parse::table_from_bytes(rows, "data.csv");
    ASSERT_TRUE(full) << full.error().text();
    EXPECT_EQ(full->rows.size(), 100000u);
    EXPECT_EQ(shown(parse::table_from_bytes(rows + "2\n", "data.csv")), error("the file has more than 100000 data rows"));
}

// Covers rows that are already split into cells. Unlike delimited text, the first row is taken as
// the header even when it is blank, so {{}, {"a"}} fails on an empty name instead of moving on to
// "a".
TEST(DataSource, GridRows) {
    using Grid = std::vector<std::vector<std::string>>;
    struct Case {
        Grid rows;
        Value expected;
    };
    // Blank rows after the header are dropped but still counted: in the fourth case the rows are
    // header, empty, whitespace and {"1", "2"}, so the warning names row 4.
    const Case cases[] = {
        {{}, error("the file has no header")},
        {{{}, {"a"}}, error("a field name is empty")},
        {{{"  "}, {"a"}}, error("a field name is empty")},
        {{{"a"}, {}, {" "}, {"1", "2"}},
         Value::parse(R"({"delimiter":"comma","fields":["a"],"rows":[["1"]],
                          "warnings":["Row 4 has cells past the header. Those cells were ignored."]})")},
        {{std::vector<std::string>(250, "x")}, error("the file has 250 columns; the limit is 200")},
    };
    for (const Case& c : cases) EXPECT_EQ(shown(parse::table_from_grid(c.rows, Delimiter::Comma)), c.expected);
    // One row is the header, which leaves 100001 data rows, the smallest count that is refused.
    EXPECT_EQ(shown(parse::table_from_grid(Grid(100002, {"a"}), Delimiter::Comma)),
              error("the file has more than 100000 data rows"));
}

// Covers rows given as JSON objects, where the keys of the first object become the fields and no
// header row exists.
TEST(DataSource, JsonRows) {
    struct Case {
        const char* rows;
        Value expected;
    };
    // Fields come out in sorted key order, so {"b", "a"} gives a, b, and "#link" precedes
    // "@photo". A key found only in a later row adds no column: "c" draws a warning, and its array
    // value is not rejected as a bad cell. Null and absent keys both become empty cells. Names are
    // compared without their marker, which makes "photo" and "@photo" duplicates. A row of empty
    // strings is dropped, yet a single space keeps it, unlike in delimited text.
    const Case cases[] = {
        {R"([{"b": 1, "a": 2.0}, {"a": true, "c": [1]}, {"a": null, "b": 2.5}])",
         Value::parse(R"({"delimiter":"comma","fields":["a","b"],"rows":[["2.0","1"],["true",""],["","2.5"]],
                          "warnings":["Row 2 has an extra field \"c\". It was ignored."]})")},
        {R"([{"photo": "a", "@photo": "b"}])", error("duplicate field name \"photo\"")},
        {R"([{"@photo": "a.jpg", "#link": ""}])",
         Value::parse(R"({"delimiter":"comma","fields":["#link","@photo"],"rows":[["","a.jpg"]],"warnings":[]})")},
        {R"([{"a": ""}])", Value::parse(R"({"delimiter":"comma","fields":["a"],"rows":[],"warnings":[]})")},
        {R"([{"a": " "}])", Value::parse(R"({"delimiter":"comma","fields":["a"],"rows":[[" "]],"warnings":[]})")},
        {R"([])", error("no records")},
        {R"([{}])", error("a field name is empty")},
        {R"([1])", error("each row must be an object")},
        {R"([{"a": 1}, 2])", error("each row must be an object")},
        {R"([{"a": {"b": 1}}])", error("a cell must be a string, number, bool, or null")},
        {R"([{"a": -3, "b": 18446744073709551615}])",
         Value::parse(R"({"delimiter":"comma","fields":["a","b"],"rows":[["-3","18446744073709551615"]],"warnings":[]})")},
    };
    for (const Case& c : cases) {
        // The parsed value needs a name of its own because get_ref below returns a reference into
        // it. That call also requires the value to be an array, so each case must be written as
        // one.
        const Value rows = Value::parse(c.rows);
        EXPECT_EQ(shown(parse::table_from_objects(rows.get_ref<const Value::array_t&>())), c.expected) << c.rows;
    }
}

// Checks which records a mode, a range text and a limit select, and in which order.
TEST(DataSource, SelectRecords) {
    struct Case {
        std::size_t rows;
        const char* mode;
        std::uint32_t one;
        const char* range;
        // Empty means no cap, and 0 is refused. The cap applies to the records as selected, not to
        // the sorted set: "3,1-4" with a limit of 2 gives 3 and 1.
        std::optional<std::uint32_t> limit;
        // A braced list of numbers becomes a JSON array, even with one element, and a string
        // literal becomes a JSON string, so one member can hold either outcome.
        Value expected;  // the 1-based records, or the error
    };
    // Range parts are taken left to right and a record already chosen is skipped: "3,1-4" gives 3,
    // then 1, 2 and 4. Empty parts between commas are ignored, but an empty side of a dash is an
    // error. A plus sign must touch its digits. 4294967296 is one more than 32 bits can hold, so
    // it is a bad record rather than one out of range. "4-4294967295" over five rows names 6, the
    // first record past the end.
    const Case cases[] = {
        {5, "all", 1, "", {}, {1, 2, 3, 4, 5}},
        {5, "all", 1, "", 2, {1, 2}},
        {5, "all", 1, "", 0, "limit must be at least 1"},
        {0, "all", 1, "", {}, "no records"},
        {3, "one", 3, "", {}, {3}},
        {3, "one", 0, "", {}, "record 0 is out of range"},
        {3, "one", 4, "", {}, "record 4 is out of range"},
        {5, "range", 1, "2-2, 5 ,2", {}, {2, 5}},
        {5, "range", 1, "3,1-4", {}, {3, 1, 2, 4}},
        {5, "range", 1, "3,1-4", 2, {3, 1}},
        {5, "range", 1, " + 2 ,+3 - 3", {}, "bad record \"+ 2\""},
        {5, "range", 1, "+2,+3 - 3", {}, {2, 3}},
        {5, "range", 1, "3-1", {}, "range 3-1 is reversed"},
        {5, "range", 1, "1-", {}, "bad record \"\""},
        {5, "range", 1, "-3", {}, "bad record \"\""},
        {5, "range", 1, "x", {}, "bad record \"x\""},
        {5, "range", 1, "4294967296", {}, "bad record \"4294967296\""},
        {5, "range", 1, " , ,", {}, "no records"},
        {5, "range", 1, "  ", {}, "no records"},
        {5, "range", 1, "2,0", {}, "record 0 is out of range"},
        {5, "range", 1, "4-4294967295", {}, "record 6 is out of range"},
        {5, "range", 1, "1-5,1-5,2", {}, {1, 2, 3, 4, 5}},
        {5, "two", 1, "", {}, "unknown records value \"two\""},
    };
    for (const Case& c : cases) {
        auto got = parse::select_records(c.rows, c.mode, c.one, c.range, c.limit);
        Value shown_ = got ? Value::array() : Value(got.error().text());
        // select_records returns indices from 0 while the table above and the error texts count
        // from 1, hence the added 1.
        if (got)
            for (std::uint32_t i : *got) shown_.push_back(i + 1);
        EXPECT_EQ(shown_, c.expected) << c.mode << " " << c.range;
    }
}

TEST(DataSource, Paths) {
    struct Relative {
        const char* base;
        const char* target;
        const char* expected;
    };
    // The elements spell out their type because a range-for over a braced list cannot deduce it
    // from bare inner braces. In the first case /Users/ann is shared, so one ".." leaves Docs and
    // Data/list.csv follows. Doubled slashes, "." parts and a trailing slash on the base do not
    // affect the match.
    for (const Relative& c : {
             Relative{"/Users/ann/Docs", "/Users/ann/Data/list.csv", "../Data/list.csv"},
             Relative{"/Users/ann/Docs", "/Users/ann/Docs/list.csv", "list.csv"},
             Relative{"/Users/ann/Docs/", "/Users//ann/./Docs/list.csv", "list.csv"},
             Relative{"/a/b", "/c/d.csv", "../../c/d.csv"},
             Relative{"/a/b", "/a/b", "b"},
             Relative{"/", "/", ""},
             Relative{"a/../b", "a/c", "../../c"},
         })
        EXPECT_EQ(parse::relative_between(c.base, c.target), c.expected) << c.base << " " << c.target;

    struct Extension {
        const char* path;
        const char* expected;
    };
    // The result is lower case and has no dot. A dot that starts the file name does not begin an
    // extension, so ".csv" has none while "/x/.a.Tab" gives "tab". Dots in directory names are
    // ignored, as is a trailing "/" or "/.".
    for (const Extension& c : {Extension{"Data.CSV", "csv"}, Extension{".csv", ""}, Extension{"csv", ""},
                               Extension{"a.b.TSV", "tsv"}, Extension{"/x/.a.Tab", "tab"}, Extension{"dir.d/file", ""},
                               Extension{"a.csv/", "csv"}, Extension{"a.csv/.", "csv"}, Extension{"a.csv/..", ""},
                               Extension{"a.", ""}})
        EXPECT_EQ(parse::extension(c.path), c.expected) << c.path;

    struct Parent {
        const char* path;
        std::optional<std::string> expected;
    };
    // No value means that the path names no parent, which differs from the root: "/list.csv" gives
    // "/", but "list.csv" gives nothing. Callers must handle that empty result.
    for (const Parent& c : {Parent{"", {}}, Parent{"/", {}}, Parent{"list.csv", {}}, Parent{".", {}},
                            Parent{"/list.csv", "/"}, Parent{"a/b/", "a"}, Parent{"./a", "."},
                            Parent{"/x//y/list.csv", "/x/y"}, Parent{"a/..", "a"}})
        EXPECT_EQ(parse::parent_dir(c.path), c.expected) << c.path;

    struct Candidates {
        const char* cell;
        // Either directory may be absent. The results keep this order, first before second, so
        // swapping the two arguments changes which path is listed first.
        std::optional<std::string> first, second;
        std::vector<std::string> expected;
    };
    // The cell is trimmed and then joined to each directory given; "/doc/" and "/doc" lead to the
    // same path, which is listed once. An absolute path stands alone, whatever the directories.
    // Web addresses, with the scheme in either case, and blank cells yield no candidates.
    for (const Candidates& c : {
             Candidates{" pic.jpg ", "/doc", "/data", {"/doc/pic.jpg", "/data/pic.jpg"}},
             Candidates{"pic.jpg", "/doc/", "/doc", {"/doc/pic.jpg"}},
             Candidates{"pic.jpg", {}, {}, {}},
             Candidates{"/abs/p.png", "/doc", {}, {"/abs/p.png"}},
             Candidates{"HTTPS://host/p.png", "/doc", {}, {}},
             Candidates{"http://host/p.png", "/doc", {}, {}},
             Candidates{"  ", "/doc", {}, {}},
         })
        EXPECT_EQ(parse::image_candidates(c.cell, c.first, c.second), c.expected) << c.cell;
}

// Uses a real file, because size, modification time and absence come from the file system.
TEST(DataSource, FingerprintAndStatus) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "datamerge_parse_status";
    // Succeeds if the directory is already there, for instance after a run that stopped at the
    // ASSERT below and never reached the removal at the end.
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "list.csv";
    // The stream is a temporary, so it is flushed and closed at the end of this statement. A named
    // stream could still hold the four bytes in its buffer when the size is read.
    std::ofstream(file) << "a\n1\n";
    const auto print = parse::fingerprint_of(file);
    ASSERT_TRUE(print);
    EXPECT_EQ(print->size, 4u);
    EXPECT_GT(print->mtime, 0);
    // Without an earlier fingerprint there is nothing to compare, so a file that exists is Ok.
    EXPECT_EQ(parse::status_of(file, std::nullopt), doc::SourceStatus::Ok);
    EXPECT_EQ(parse::status_of(file, print), doc::SourceStatus::Ok);
    // Size and time are changed one at a time to show that either alone is enough. The second
    // check stores an older time by one unit, so times must match exactly.
    EXPECT_EQ(parse::status_of(file, doc::Fingerprint{5, print->mtime}), doc::SourceStatus::Modified);
    EXPECT_EQ(parse::status_of(file, doc::Fingerprint{4, print->mtime - 1}), doc::SourceStatus::Modified);
    // Absence is reported as Missing even though a fingerprint is supplied, not as Modified.
    EXPECT_EQ(parse::status_of(dir / "gone.csv", print), doc::SourceStatus::Missing);
    EXPECT_FALSE(parse::fingerprint_of(dir / "gone.csv"));
    std::filesystem::remove_all(dir);
}

}  // namespace datamerge_parse_test
