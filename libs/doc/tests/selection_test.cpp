/*
 * Checks the compact JSON text of a selection and that a clone shares nothing with its source. The
 * expected texts have their keys sorted by name, not in field order. The content and items keys
 * are written even when false or empty, while anchors, text, cells and key appear only when set.
 */
#include "doc/selection.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/record.h"

namespace brivane::doc {
namespace selection_test {
namespace {

TEST(Selection, CompactJsonForms) {
    struct Case {
        Selection sel;
        std::string expected;
    };
    Selection points;
    points.items = {ItemId{7}};
    points.anchors = {{ItemId{7}, 0, 2}, {ItemId{7}, 1, 0}};
    Selection caret;
    caret.text = TextSel{StoryId{9}, 5, 5, std::nullopt, std::nullopt};
    Selection in_cell;
    in_cell.text = TextSel{StoryId{9}, 0, 3, ItemId{12}, CellAddr{4, 1, 2}};
    Selection in_note;
    // A footnote is addressed through the cell fields: the largest u64 as table, the note number
    // as row and 0 as col, so footnote(3) is written with row 3.
    in_note.text = TextSel{StoryId{9}, 1, 1, std::nullopt, CellAddr::footnote(3)};
    Selection full;
    full.items = {ItemId{2}, ItemId{5}};
    full.content = true;
    full.cells = TableSel{StoryId{9}, 4, CellRange{0, 1, 2, 3}};
    full.key = ItemId{5};

    const std::vector<Case> cases = {
        {Selection{}, R"({"content":false,"items":[]})"},
        {points, R"({"anchors":[[7,0,2],[7,1,0]],"content":false,"items":[7]})"},
        {caret, R"({"content":false,"items":[],"text":{"anchor":5,"focus":5,"story":9}})"},
        {in_cell,
         R"({"content":false,"items":[],"text":{"anchor":0,"cell":{"col":2,"row":1,"table":4},"focus":3,"frame":12,"story":9}})"},
        {in_note,
         R"({"content":false,"items":[],"text":{"anchor":1,"cell":{"col":0,"row":3,"table":18446744073709551615},"focus":1,"story":9}})"},
        {full,
         R"({"cells":{"range":{"c0":1,"c1":3,"r0":0,"r1":2},"story":9,"table":4},"content":true,"items":[2,5],"key":5})"},
    };
    for (const Case& c : cases) EXPECT_EQ(json::to_compact_text(c.sel), c.expected);
}

TEST(Selection, CopiesAreIndependent) {
    Selection a;
    a.items = {ItemId{1}};
    a.anchors = {{ItemId{1}, 0, 0}};
    a.text = TextSel{StoryId{2}, 0, 1, ItemId{1}, CellAddr{3, 0, 0}};
    Selection b = a.clone();
    // The changes reach from the two vectors down to the row inside the nested optional cell, so a
    // part still shared with the source would show up in a.
    b.items.push_back(ItemId{4});
    b.anchors.clear();
    b.text->cell->row = 7;
    EXPECT_EQ(a.items, std::vector<ItemId>{ItemId{1}});
    EXPECT_EQ(a.anchors.size(), 1u);
    EXPECT_EQ(a.text->cell->row, 0u);
    EXPECT_TRUE(CellAddr::footnote(3).is_footnote());
    EXPECT_FALSE((CellAddr{4, 1, 2}).is_footnote());
}

}  // namespace
}  // namespace selection_test
}  // namespace brivane::doc
