/*
 * Checks how an anchored object and its position are read from JSON, written back and placed on a
 * page. Success cases compare the value read with one built in memory, some also passing through
 * expect_round_trip; failures compare the exact error message. Placement is tested apart from
 * JSON, by handing place_custom a set of areas and comparing the rectangle it returns. Each test
 * builds its own data, so they can run in any order.
 */
#include "doc/anchored.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "item_test_util.h"

namespace anchored_test {

using namespace brivane::doc;
using brivane::geom::Rect;
using namespace item_test;
using Pos = AnchorPosition;

TEST(AnchoredObject, Default) {
    const AnchoredObject d = AnchoredObject::default_();
    EXPECT_EQ(d.item.id, ItemId(0));
    EXPECT_EQ(d.item.layer, LayerId(0));
    EXPECT_EQ(d.item.shape, Shape::Rectangle);
    EXPECT_EQ(d.item.objectStyle, "[None]");
    // The two size checks are fatal because the next lines index subpaths[0], which must exist.
    // All four anchors sit at the origin, so the bounds come out as an empty Rect.
    ASSERT_EQ(d.item.path.subpaths.size(), 1u);
    ASSERT_EQ(d.item.path.subpaths[0].anchors.size(), 4u);
    for (const auto& a : d.item.path.subpaths[0].anchors) EXPECT_EQ(a.point, brivane::geom::Point(0, 0));
    EXPECT_EQ(d.item.bounds(), Rect());
    EXPECT_EQ(d.position, Pos(Pos::Inline{0.0}));
    expect_round_trip(d);
}

TEST(AnchoredObject, Json) {
    // The item is written once and its text spliced into the inputs below, so the expected output
    // stays right if the item's own format changes.
    const std::string item = file_text(Item::new_(ItemId(4), LayerId(1), Shape::Oval, {}));
    const AnchoredObject only_item = read_ok<AnchoredObject>(R"({"item": )" + item + "}");
    EXPECT_EQ(only_item.item.id, ItemId(4));
    EXPECT_EQ(only_item.position, Pos(Pos::Inline{}));
    EXPECT_EQ(file_text(only_item), R"({"item":)" + item + R"(,"position":{"kind":"inline","y_offset":0.0}})");
    // In array form the elements follow member order, item then position. Position may be left out
    // and falls back to inline with offset 0, but item may not: "[]" is refused below.
    EXPECT_EQ(read_ok<AnchoredObject>("[" + item + "]"), only_item);
    EXPECT_EQ(read_ok<AnchoredObject>("[" + item + R"(, ["custom"]])").position, Pos(Pos::Custom{}));

    // An absent position gets the default, while an explicit null is an error. A fault inside the
    // nested item surfaces with the item's own message, as with the missing `layer`.
    const std::pair<std::string, std::string> errors[] = {
        {R"({"position": {"kind": "inline"}})", "missing field `item`"},
        {"[]", "invalid length 0, expected struct AnchoredObject with 2 elements"},
        {"[" + item + R"(, ["inline"], 3])", "invalid length 3, expected fewer elements in array"},
        {"5", "invalid type: integer `5`, expected struct AnchoredObject"},
        {R"({"item": {"id": 1}})", "missing field `layer`"},
        {R"({"item": )" + item + R"(, "position": null})",
         "invalid type: null, expected internally tagged enum AnchorPosition"},
    };
    for (const auto& [json, message] : errors) EXPECT_EQ(read_error<AnchoredObject>(json), message) << json;
}

TEST(AnchorPosition, Json) {
    const std::string relatives = "one of `anchor`, `textFrame`, `columnEdge`, `pageMargin`, `pageEdge`";
    // A row with a position must read to that value; a row with nullopt must fail with the given
    // message.
    struct Case {
        const char* json;
        std::optional<Pos> position;
        std::string message = {};
    };
    // Expected result of `["custom", "textFrame", "pageEdge", 12]`: after the tag come x_relative,
    // y_relative and x_offset, and the members not given keep their defaults.
    Pos::Custom twelve;
    twelve.x_relative = AnchorRelative::TextFrame;
    twelve.y_relative = AnchorRelative::PageEdge;
    twelve.x_offset = 12;
    // Reading accepts the full 8-bit range for the two points, so 9 and 255 pass while 256 and -1
    // are refused.
    Pos::Custom points;
    points.object_point = 9;
    points.ref_point = 255;
    points.keep_within_column = true;
    // Keys that do not belong to the chosen kind are ignored, so `yOffset` leaves y_offset at 0.
    // Array lengths in errors leave out the tag: `["inline", 1, 2]` reports length 2 where 1 is
    // allowed.
    const std::vector<Case> cases{
        {R"({"kind": "inline"})", Pos(Pos::Inline{})},
        {R"({"y_offset": -2, "kind": "inline"})", Pos(Pos::Inline{-2})},
        {R"({"kind": "inline", "yOffset": 5})", Pos(Pos::Inline{0})},
        {R"({"kind": "custom"})", Pos(Pos::Custom{})},
        {R"({"kind": "aboveLine", "y_offset": 5})", Pos(Pos::AboveLine{})},
        {R"({"kind": "aboveLine", "align": "center", "space_before": 3, "space_after": 4.5})",
         Pos(Pos::AboveLine{AnchorAlign::Center, 3, 4.5})},
        {R"(["custom", "textFrame", "pageEdge", 12])", Pos(twelve)},
        {R"(["inline"])", Pos(Pos::Inline{})},
        {R"({"kind": "custom", "object_point": 9, "ref_point": 255, "keep_within_column": true})", Pos(points)},
        {R"({"kind": "custom", "x_offset": 3})", Pos(Pos::Custom{.x_offset = 3.0})},
        {R"({"kind": "Inline"})", std::nullopt, "unknown variant `Inline`, expected one of `inline`, `aboveLine`, `custom`"},
        {"{}", std::nullopt, "missing field `kind`"},
        {"[]", std::nullopt, "missing field `kind`"},
        {R"({"kind": 0})", std::nullopt, "invalid type: integer `0`, expected variant identifier"},
        {"null", std::nullopt, "invalid type: null, expected internally tagged enum AnchorPosition"},
        {R"("inline")", std::nullopt, "invalid type: string \"inline\", expected internally tagged enum AnchorPosition"},
        {R"({"kind": "custom", "object_point": 256})", std::nullopt, "invalid value: integer `256`, expected u8"},
        {R"({"kind": "custom", "ref_point": -1})", std::nullopt, "invalid value: integer `-1`, expected u8"},
        {R"({"kind": "custom", "keep_within_column": 1})", std::nullopt,
         "invalid type: integer `1`, expected a boolean"},
        {R"({"kind": "custom", "x_relative": "frame"})", std::nullopt,
         "unknown variant `frame`, expected " + relatives},
        {R"({"kind": "aboveLine", "align": "Left"})", std::nullopt,
         "unknown variant `Left`, expected one of `left`, `center`, `right`"},
        {R"({"kind": "inline", "y_offset": "2"})", std::nullopt, "invalid type: string \"2\", expected f64"},
        {R"(["inline", 1, 2])", std::nullopt, "invalid length 2, expected 1 element in sequence"},
        {R"(["aboveLine", "left", 0, 0, 0])", std::nullopt, "invalid length 4, expected 3 elements in sequence"},
        {R"(["custom", "anchor", "anchor", 0, 0, 0, 0, false, 1])", std::nullopt,
         "invalid length 8, expected 7 elements in sequence"},
    };
    for (const Case& c : cases) {
        if (c.position) {
            const Pos got = read_ok<Pos>(c.json);
            EXPECT_EQ(got, *c.position) << c.json;
            expect_round_trip(got);
        } else {
            EXPECT_EQ(read_error<Pos>(c.json), c.message) << c.json;
        }
    }
    EXPECT_EQ(file_text(Pos(Pos::Custom{})),
              R"({"kind":"custom","x_relative":"anchor","y_relative":"anchor","x_offset":0.0,"y_offset":0.0,)"
              R"("object_point":0,"ref_point":0,"keep_within_column":false})");
    // The stray y_offset is dropped on reading, so it does not come back when the value is
    // written.
    EXPECT_EQ(file_text(read_ok<Pos>(R"({"kind": "aboveLine", "y_offset": 5})")),
              R"({"kind":"aboveLine","align":"left","space_before":0.0,"space_after":0.0})");
    EXPECT_NE(file_text(Pos(points)).find(R"("object_point":9,"ref_point":255,)"), std::string::npos);
    // As a value, the keys stand in byte order.
    EXPECT_EQ(json::to_compact_text(Pos(Pos::AboveLine{})),
              R"({"align":"left","kind":"aboveLine","space_after":0.0,"space_before":0.0})");
}

TEST(AnchorPosition, CustomPlacement) {
    // Points count row by row over a 3 by 3 grid: 0 is top left, 2 top right, 4 the centre, 6
    // bottom left, 8 bottom right. The object's point is laid on the area's point, then shifted by
    // the offsets. For Anchor the area is the single point (mark_x, baseline), here (40, 100), so
    // ref 8 and ref 0 give the same place.
    AnchorAreas areas;
    areas.mark_x = 40;
    areas.baseline = 100;
    areas.frame = Rect(0, 0, 200, 300);
    areas.column = Rect(0, 50, 90, 250);
    areas.page_margin = Rect(36, 36, 576, 756);
    areas.page_edge = Rect(0, 0, 612, 792);
    auto custom = [](AnchorRelative x, AnchorRelative y, double dx, double dy, std::uint8_t obj, std::uint8_t ref,
                     bool keep = false) { return Pos::Custom{x, y, dx, dy, obj, ref, keep}; };
    const auto frame = AnchorRelative::TextFrame, anchor = AnchorRelative::Anchor;
    struct Case {
        const char* what;
        Pos::Custom position;
        double w, h;
        Rect want;
    };
    // Centre row: the margin's middle x is (36 + 576) / 2 = 306, less half of 100 gives 256. Clamp
    // row: y is 100 + 140 = 240, the bottom would be 270, past the column's 250, so the object
    // moves up to 220. When it is taller than the column, the top edge wins.
    const std::vector<Case> cases{
        {"bottom right on the frame's", custom(frame, frame, 0, 0, 8, 8), 20, 10, Rect(180, 290, 200, 300)},
        {"top left 10 right of the frame's", custom(frame, frame, 10, 0, 0, 0), 20, 10, Rect(10, 0, 30, 10)},
        {"stands on the baseline", custom(anchor, anchor, 0, 0, 6, 8), 20, 10, Rect(40, 90, 60, 100)},
        {"offsets move right and down", custom(anchor, anchor, 5, 7, 0, 0), 20, 10, Rect(45, 107, 65, 117)},
        {"centre of the page margin", custom(AnchorRelative::PageMargin, AnchorRelative::PageEdge, 0, 0, 4, 4), 100,
         100, Rect(256, 346, 356, 446)},
        {"column edge", custom(AnchorRelative::ColumnEdge, AnchorRelative::ColumnEdge, 0, 0, 2, 2), 10, 10,
         Rect(80, 50, 90, 60)},
        {"kept above the column's bottom", custom(anchor, anchor, 0, 140, 0, 0, true), 20, 30, Rect(40, 220, 60, 250)},
        {"kept below the column's top", custom(anchor, anchor, 0, -90, 0, 0, true), 20, 30, Rect(40, 50, 60, 80)},
        {"taller than the column: top on its top", custom(anchor, anchor, 0, 0, 6, 0, true), 20, 400,
         Rect(40, 50, 60, 450)},
        {"the clamp leaves x alone", custom(anchor, anchor, 500, 0, 0, 0, true), 20, 30, Rect(540, 100, 560, 130)},
    };
    for (const Case& c : cases) EXPECT_EQ(place_custom(c.position, c.w, c.h, areas), c.want) << c.what;

    // Areas the caller does not have fall back to the frame.
    AnchorAreas bare;
    bare.frame = Rect(10, 10, 110, 110);
    // Both references resolve to the frame's corner (110, 110), so a 10 by 10 object hung by its
    // bottom right starts at 100.
    EXPECT_EQ(place_custom(custom(AnchorRelative::PageEdge, AnchorRelative::ColumnEdge, 0, 0, 8, 8), 10, 10, bare),
              Rect(100, 100, 110, 110));
}

}  // namespace anchored_test
