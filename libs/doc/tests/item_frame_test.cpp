/*
 * Checks the options of a text frame: their JSON form, the area left inside the insets and the
 * columns laid out in it. Reading is strict about types but accepts unusual numbers, and the
 * layout deals with those later, for instance by treating zero columns as one. The last test
 * follows one oversized column count through reading, layout and writing.
 */
#include "doc/item/frame.h"

#include <gtest/gtest.h>

#include <vector>

#include "doc/columns.h"
#include "item_test_util.h"

namespace item_frame_test {

using namespace brivane::doc;
using brivane::geom::Rect;
using namespace item_test;

// An empty object must read as default_(), and the full text of the defaults fixes both the field
// order and the fact that absent optional parts are left out.
TEST(TextFrameOptions, Reading) {
    const TextFrameOptions def = TextFrameOptions::default_();
    EXPECT_EQ(def.columns, 1u);
    EXPECT_EQ(def.gutter, 12.0);
    EXPECT_EQ(def.autoSizeRef, 1);
    EXPECT_EQ(def.columnRuleWeight, 1.0);
    EXPECT_EQ(def.columnRuleColor, "[Black]");
    EXPECT_EQ(read_ok<TextFrameOptions>("{}"), def);
    EXPECT_EQ(file_text(def),
              R"({"columns":1,"columnsKind":"fixedNumber","gutter":12.0,"columnWidth":0.0,"balanceColumns":false,)"
              R"("inset":[0.0,0.0,0.0,0.0],"verticalJustification":"top","vjParagraphSpacingLimit":0.0,)"
              R"("firstBaseline":"ascent","firstBaselineMin":0.0,"ignoreWrap":false,"autoSize":"off",)"
              R"("autoSizeRef":1,"columnRule":false,"columnRuleWeight":1.0,"columnRuleColor":"[Black]"})");

    struct Case {
        const char* json;
        TextFrameOptions want;
    };
    // Applies a change to a copy of the defaults, so each case names only the fields it expects to
    // differ.
    auto with = [&](auto f) {
        TextFrameOptions o = def;
        f(o);
        return o;
    };
    // Null is accepted for the two optional parts and means absent. An array may stop early, and
    // the rest keeps its defaults. A variant can be a plain string or an object with that single
    // key and a null value. Numbers are checked only against their integer type, so 0 columns and
    // an autoSizeRef of 9 are kept as read.
    const std::vector<Case> cases{
        {R"({"baselineGrid": null, "path": null})", def},
        {R"([3, "fixedWidth", 6])", with([](auto& o) {
             o.columns = 3;
             o.columnsKind = ColumnsKind::FixedWidth;
             o.gutter = 6;
         })},
        {R"({"columns": 0})", with([](auto& o) { o.columns = 0; })},
        {R"({"autoSizeRef": 9})", with([](auto& o) { o.autoSizeRef = 9; })},
        {R"({"gutter": 6})", with([](auto& o) { o.gutter = 6.0; })},
        {R"({"columns": 4294967295})", with([](auto& o) { o.columns = 4294967295u; })},
        {R"({"verticalJustification": {"center": null}})",
         with([](auto& o) { o.verticalJustification = VerticalJustification::Center; })},
        {R"({"firstBaseline": "xHeight", "baselineGrid": [3, 14.5]})", with([](auto& o) {
             o.firstBaseline = FirstBaseline::XHeight;
             o.baselineGrid = {{3.0, 14.5}};
         })},
        {R"({"path": {}})", with([](auto& o) { o.path = PathType{}; })},
    };
    for (const Case& c : cases) {
        const TextFrameOptions got = read_ok<TextFrameOptions>(c.json);
        EXPECT_EQ(got, c.want) << c.json;
        expect_round_trip(got);
    }
    // Absent optional parts are not written.
    EXPECT_EQ(file_text(read_ok<TextFrameOptions>(R"({"baselineGrid": null})")), file_text(def));
}

TEST(TextFrameOptions, Errors) {
    // Tail shared by the messages for an unknown variant; it fixes the order in which the variants
    // are listed.
    const std::string vj = "one of `top`, `center`, `bottom`, `justify`";
    struct Case {
        const char* json;
        std::string message;
    };
    // A whole number outside the integer type is an invalid value, while a fraction is an invalid
    // type. 4294967296 is one more than a u32 holds, and 256 one more than a u8. The colour is not
    // optional, so null is an error there, unlike for baselineGrid. The last array has 19 elements
    // for a record of 18 fields.
    const std::vector<Case> cases{
        {R"({"verticalJustification": "middle"})", "unknown variant `middle`, expected " + vj},
        {R"({"verticalJustification": "Center"})", "unknown variant `Center`, expected " + vj},
        {R"({"verticalJustification": {"center": 1}})", "invalid type: integer `1`, expected unit"},
        {R"({"verticalJustification": {}})", "invalid value: map, expected map with a single key"},
        {R"({"verticalJustification": {"top": null, "center": null}})",
         "invalid value: map, expected map with a single key"},
        {R"({"verticalJustification": null})", "invalid type: null, expected string or map"},
        {R"({"firstBaseline": 2})", "invalid type: integer `2`, expected string or map"},
        {R"({"columnsKind": ["fixedWidth"]})", "invalid type: sequence, expected string or map"},
        {R"({"autoSizeRef": 256})", "invalid value: integer `256`, expected u8"},
        {R"({"columns": -1})", "invalid value: integer `-1`, expected u32"},
        {R"({"columns": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {R"({"columns": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"inset": [1, 2, 3]})", "invalid length 3, expected an array of length 4"},
        {R"({"inset": [1, 2, 3, 4, 5]})", "invalid length 5, expected fewer elements in array"},
        {R"({"baselineGrid": [1]})", "invalid length 1, expected a tuple of size 2"},
        {R"({"baselineGrid": [1, 2, 3]})", "invalid length 3, expected fewer elements in array"},
        {R"({"baselineGrid": 5})", "invalid type: integer `5`, expected a tuple of size 2"},
        {R"({"columnRuleColor": null})", "invalid type: null, expected a string"},
        {R"({"ignoreWrap": 0})", "invalid type: integer `0`, expected a boolean"},
        {R"({"path": 3})", "invalid type: integer `3`, expected struct PathType"},
        {"[1,\"fixedNumber\",12,0,false,[0,0,0,0],\"top\",0,\"ascent\",0,false,\"off\",1,false,1,\"[Black]\",null,null,"
         "0]",
         "invalid length 19, expected fewer elements in array"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error<TextFrameOptions>(c.json), c.message) << c.json;
}

TEST(TextFrameOptions, TextAreaAndColumns) {
    struct AreaCase {
        // In the order top, left, bottom, right. Insets 5, 6, 7, 8 turn the frame (10, 20, 110,
        // 220) into (16, 25, 102, 213).
        std::array<double, 4> inset;
        Rect want;
    };
    const Rect frame(10, 20, 110, 220);
    // When opposite insets cross, the left or top one holds and the far edge is pulled up to it:
    // the right edge would be 110 - 60 = 50, left of 70, so it becomes 70. The area never gets a
    // negative size.
    const std::vector<AreaCase> areas{
        {{0, 0, 0, 0}, frame},
        {{5, 6, 7, 8}, Rect(16, 25, 102, 213)},
        {{0, 60, 0, 60}, Rect(70, 20, 70, 220)},      // crossing insets: zero width at the left inset edge
        {{150, 0, 150, 0}, Rect(10, 170, 110, 170)},  // and zero height at the top one
    };
    for (const AreaCase& c : areas) {
        TextFrameOptions o;
        o.inset = c.inset;
        EXPECT_EQ(o.text_area(frame), c.want);
    }

    using Xs = std::vector<std::pair<double, double>>;
    struct ColumnCase {
        const char* what;
        std::uint32_t columns;
        ColumnsKind kind;
        double width;
        double gutter;
        Xs want;
    };
    const Rect area(36, 0, 336, 100);
    // The area is 300 wide, so three columns with two gutters of 12 are (300 - 24) / 3 = 92 wide
    // each. Three gutters of 200 leave nothing to share: the columns get zero width but still step
    // by 200, past the right edge. Fixed columns keep their width even where they leave the area.
    // A fixed width of 0 falls back to the equal split, and flexible columns ignore the width of
    // 50.
    const std::vector<ColumnCase> cases{
        {"equal split", 3, ColumnsKind::FixedNumber, 0, 12, {{36, 128}, {140, 232}, {244, 336}}},
        {"zero counts as one", 0, ColumnsKind::FixedNumber, 0, 12, {{36, 336}}},
        {"gutters wider than the area", 4, ColumnsKind::FixedNumber, 0, 200, {{36, 36}, {236, 236}, {436, 436}, {636, 636}}},
        {"fixed width", 2, ColumnsKind::FixedWidth, 50, 10, {{36, 86}, {96, 146}}},
        {"fixed width beyond the area", 2, ColumnsKind::FixedWidth, 200, 12, {{36, 236}, {248, 448}}},
        {"fixed width 0 splits", 3, ColumnsKind::FixedWidth, 0, 12, {{36, 128}, {140, 232}, {244, 336}}},
        {"flexible splits", 3, ColumnsKind::FlexibleWidth, 50, 12, {{36, 128}, {140, 232}, {244, 336}}},
    };
    for (const ColumnCase& c : cases) {
        TextFrameOptions o;
        o.columns = c.columns;
        o.columnsKind = c.kind;
        o.columnWidth = c.width;
        o.gutter = c.gutter;
        Xs got;
        // Columns divide the width only; each keeps the full height of the area.
        for (const Rect& r : o.column_rects(area)) {
            EXPECT_EQ(r.y0, 0);
            EXPECT_EQ(r.y1, 100);
            got.emplace_back(r.x0, r.x1);
        }
        EXPECT_EQ(got, c.want) << c.what;
    }
}

// The limit applies when columns are laid out, not when the file is read. Without it this count
// would ask for over four billion rectangles, so both ways of placing columns are tried.
TEST(TextFrameOptions, ColumnCountFromAFileIsBounded) {
    auto o = read_ok<TextFrameOptions>(R"({"columns": 4294967295, "columnsKind": "fixedWidth", "columnWidth": 1})");
    EXPECT_EQ(o.column_rects(Rect(0, 0, 100, 100)).size(), page::MAX_COLUMNS);
    o.columnsKind = ColumnsKind::FixedNumber;
    EXPECT_EQ(o.column_rects(Rect(0, 0, 100, 100)).size(), page::MAX_COLUMNS);
    // The stored count is left alone by the layout and goes back to the file as it was read.
    EXPECT_NE(file_text(o).find(R"("columns":4294967295)"), std::string::npos);
}

}  // namespace item_frame_test
