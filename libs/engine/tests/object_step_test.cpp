// Step and repeat, and the row order of the object module.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/cmd/spec.h"
#include "object_fixture.h"

namespace object_step_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::ids;
using Ids = std::vector<doc::ItemId>;

// Runs `edit.stepAndRepeat` on a document that starts with one selected box, then reads the result
// back from the selection, the stacking order and the document. A run without `ids` acts on the
// selection, so `Offsets` passes none. The box has its corner at (0, 0), so the top left corner of
// a copy is also its offset.
struct StepAndRepeat : engine::testing::ObjectSession {
    doc::ItemId box;  // (0, 0)–(10, 10), selected
    StepAndRepeat() {
        box = add({0, 0, 10, 10});
        select({box});
    }
};

// Pairs parameter sets with the offsets of the copies they make, and checks answer, selection and
// positions for each pair. Refused parameters are run first and must leave the document as it was.
TEST_F(StepAndRepeat, Offsets) {
    using Offsets = std::vector<std::pair<double, double>>;
    // A grid goes row by row and leaves out cell (0, 0), where the original stands. 3 rows of 4
    // make 11 copies: (10, 0), (20, 0), (30, 0), then (0, 20) and on.
    Offsets grid;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (r || c) grid.emplace_back(10 * c, 20 * r);
    // The matching case gives no `dx` or `dy`, so the default step of 12 applies both ways. Its 40
    // × 25 = 1000 cells include the original, which leaves 999 copies.
    Offsets most;
    for (int r = 0; r < 40; ++r)
        for (int c = 0; c < 25; ++c)
            if (r || c) most.emplace_back(12 * c, 12 * r);
    // `count` tells copies without the original, so its bound of 1000 makes one copy more than the
    // largest grid. Copy k stands at k times the step, here (12k, 12k).
    Offsets thousand;
    for (int k = 1; k <= 1000; ++k) thousand.emplace_back(12 * k, 12 * k);
    struct Case {
        json::Value p;
        Offsets offsets;
        std::string said = {};  // the answer's warning of a count taken at a bound
    };
    // When `rows` and `columns` are given they win over `count`: 0 rows with a `count` of 3 still
    // makes nothing. A 1 × 1 grid is the original alone. Empty parameters, as an object or as an
    // array, mean one copy at (12, 12).
    const Case cases[] = {
        {{{"rows", 3}, {"columns", 4}, {"dx", 10}, {"dy", 20}}, grid},
        {{{"rows", 1}, {"columns", 1}}, {}},
        {{{"rows", 0}, {"columns", 5}, {"count", 3}}, {}},
        {{{"rows", 40}, {"columns", 25}}, most},  // 1000 cells: the most a grid takes
        {{{"count", 0}}, {{12, 12}}, "`count` 0 taken as 1 (from 1 to 1000)"},
        {{{"count", 5000}}, thousand, "`count` 5000 taken as 1000 (from 1 to 1000)"},
        {json::Value::object(), {{12, 12}}},
        {json::Value::array(), {{12, 12}}},
        {{{"count", 3}, {"dx", 1.5}, {"dy", -1}}, {{1.5, -1}, {3, -2}, {4.5, -3}}},
    };
    // Comparing this pointer later compares identity, not content: a refused command must leave
    // the very same document in place, not an equal one.
    const DocPtr start = st->doc;
    select({box});
    // What would once have made one copy without a word, or a grid past 1000 cells, is refused by
    // name with nothing made.
    const std::pair<json::Value, std::string_view> refused[] = {
        {{{"dx", "5"}}, "`dx` must be a number"},
        {{{"rows", 40}, {"columns", 26}}, "`rows` × `columns` must be at most 1000"},
        {{{"rows", 4611686018427387904ull}, {"columns", 4}}, "`rows` × `columns` must be at most 1000"},  // overflows
        {{{"rows", 3}}, "`columns` is required"},
        {{{"columns", 3}, {"count", 2}}, "`rows` is required"},
        {{{"rows", 3}, {"columns", -2}}, "`columns` must be a whole number, 0 or more"},
        {{{"rows", 3}, {"columns", 2.0}}, "`columns` must be a whole number, 0 or more"},
        {{{"count", -2}}, "`count` must be a whole number, 0 or more"},
        {{{"count", 2.5}}, "`count` must be a whole number, 0 or more"},
        {{{"count", "2"}}, "`count` must be a whole number, 0 or more"},
    };
    // Both sides of the grid bound are covered: 40 × 26 = 1040 is just too many, and
    // 4611686018427387904 × 4 is 2^64, which wraps to 0 in 64 bits and would pass a plain check of
    // the product.
    for (const auto& [p, message] : refused) {
        const auto r = run("edit.stepAndRepeat", p);
        ASSERT_FALSE(r) << p.dump();
        EXPECT_EQ(r.error().message(), fmt::format("invalid parameters for `edit.stepAndRepeat`: {}", message))
            << p.dump();
        EXPECT_EQ(st->doc, start) << p.dump();
    }
    for (const auto& [p, offsets, said] : cases) {
        // Each case starts again from the one box. The selection has to be set after the document,
        // since the case before left copies selected that `start` does not hold.
        st->doc = start;
        select({box});
        auto r = run("edit.stepAndRepeat", p);
        ASSERT_TRUE(r) << p.dump() << r.error().message();
        json::Value answer{{"created", offsets.size()}};
        // A count taken at a bound still succeeds and is told as a warning in the answer, unlike
        // the wrong types and negative numbers above, which are refused.
        if (!said.empty()) answer["warnings"] = json::Value::array({said});
        // The warning's template too, which the interface tells in its language.
        if (!said.empty()) {
            ASSERT_TRUE(r->contains("warningReasons")) << r->dump();
        }
        // Taken from the answer itself, so the comparison below needs the key to be there but does
        // not pin its value. The comparison still catches any other key that is not expected.
        if (!said.empty()) answer["warningReasons"] = (*r)["warningReasons"];
        EXPECT_EQ(*r, answer) << p.dump();
        // The original stays selected in front, followed by its copies in the order of the
        // offsets, so copy i is at index i + 1.
        const Ids& selected = st->selection.items;
        // An assertion that stops the test, because the loop below indexes the selection by the
        // expected count.
        ASSERT_EQ(selected.size(), offsets.size() + 1) << p.dump();
        EXPECT_EQ(selected.front(), box);
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            const geom::Rect b = item(selected[i + 1]).bounds();
            EXPECT_EQ((std::pair{b.x0, b.y0}), offsets[i]) << p.dump() << " copy " << i;
        }
        // The spread holds the original and the copies and nothing else.
        EXPECT_EQ(order().size(), offsets.size() + 1);
    }
}

// Repeats two targets of different kinds at once, a text frame and a member of a moved group, to
// pin the order of the new ids, what a copy owns and which transform it gets.
TEST_F(StepAndRepeat, TargetsInOrderAndCopiesOfText) {
    const doc::ItemId member = add({100, 0, 110, 10}, geom::Affine::translate({0, 5}));
    const doc::ItemId g = group_of({member}, geom::Affine::translate({1000, 0}));
    const auto [frame, story] = change([](doc::Document& d) {
        return *d.add_text_frame(doc::SpreadRef::doc(0), {0, 50, 50, 100}, d.layers.front().id, "text", {});
    });
    // New ids start at `next` + 1. The expected ids below rest on this, so an extra id taken by
    // the command would show up here.
    const std::uint64_t next = st->doc->nextId;
    // The two targets that exist times a `count` of 2 make 4 copies; 999 is passed over without an
    // error.
    auto r = run("edit.stepAndRepeat", {{"ids", {frame.value, member.value, 999}}, {"count", 2}});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (json::Value{{"created", 4}}));
    // The id that names nothing stays out of the selection.
    const Ids expected = {
        frame, member, doc::ItemId{next + 1}, doc::ItemId{next + 3}, doc::ItemId{next + 4}, doc::ItemId{next + 6}};
    // Copies are made step by step, and within a step target by target: frame, member, frame,
    // member. The missing numbers `next` + 2 and `next` + 5 went to the stories of the two frame
    // copies.
    EXPECT_EQ(st->selection.items, expected);
    // A frame copy brings its own story holding the whole text; a member copy lands on the
    // spread's top level with its own transform only.
    const doc::Item& copy = item(doc::ItemId{next + 1});
    const doc::StoryId made = copy.content.text()->story;
    EXPECT_EQ(made, doc::StoryId{next + 2});
    EXPECT_EQ(st->doc->story(made)->text, st->doc->story(story)->text);
    // The new story must name the copy as its one frame; a link back to the original frame would
    // tie the two texts together.
    EXPECT_EQ(st->doc->story(made)->frames, Ids{copy.id});
    // The member's own (0, 5) plus the step (12, 12) gives (12, 17), and the second copy gets (24,
    // 29). The group's shift of 1000 is not added.
    EXPECT_EQ(item(doc::ItemId{next + 3}).xf, geom::Affine::translate({12, 17}));
    EXPECT_EQ(item(doc::ItemId{next + 6}).xf, geom::Affine::translate({24, 29}));
    // Three items stood at the top level before: box, group and text frame. The member is inside
    // its group and is not counted.
    EXPECT_EQ(order().size(), 3u + 4u);
    EXPECT_EQ(undo_labels().back(), "Step and Repeat…");
    EXPECT_TRUE(st->doc->check());
    (void)g;
}

// Pins the rows of the object module one by one, so adding, removing or moving a row means
// changing this list as well.
TEST(ObjectRows, TableOrder) {
    // The module's rows in their order.
    const char* order[] = {
        "frame.create", "line.create", "transform.move",
        "transform.resize", "transform.rotate", "transform.scale",
        "transform.again", "transform.clear", "transform.shear",
        "object.matchAttributes", "transform.flip", "transform.set",
        "transform.info", "object.arrange", "object.bringToFront",
        "object.bringForward", "object.sendBackward", "object.sendToBack",
        "object.group", "object.ungroup", "object.lock",
        "object.unlockAll", "object.hide", "object.showAll",
        "object.setFlags", "object.fill", "object.stroke",
        "object.opacity", "object.dropShadow", "object.innerShadow",
        "object.outerGlow", "object.exportOptions", "object.innerGlow",
        "object.bevel", "object.satin", "object.directionalFeather",
        "object.feather", "object.content", "object.textFrameOptions",
        "object.cornerOptions", "object.textWrap", "object.fit",
        "object.fittingOptions", "object.rename", "edit.stepAndRepeat",
        "path.create", "path.appendAnchor", "path.close",
        "path.moveAnchors", "object.align", "object.distribute",
        "tool.polygonSettings", "gap.move", "frame.grid",
        "object.clippingPath", "object.primaryTextFrame", "object.attributes", "object.globalLight",
        "object.label", "object.altText", "object.transparencyGroup",
        "object.findByLabel", "object.setLayer",
    };
    const auto rows = cmd::object::specs();
    // Checked first because the loop indexes `order` by the number of rows.
    ASSERT_EQ(rows.size(), std::size(order));
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].id, order[i]) << i;
    // Transform Again comes before Show All, which has the same shortcut.
    const auto table = cmd::command_specs();
    // Gives the position of a row in the whole command table, or the table's length when no row
    // has the id.
    const auto at = [&](std::string_view id) {
        return std::ranges::find_if(table, [&](const cmd::CommandSpec& row) { return row.id == id; }) - table.begin();
    };
    EXPECT_LT(at("transform.again"), at("object.showAll"));
    EXPECT_EQ(cmd::find_command("object.showAll")->shortcut, "Cmd+Alt+3");
    for (const char* query : {"transform.info", "object.findByLabel"}) {
        const auto* row = cmd::find_command(query);
        // These two only read the document, so neither flag may be set on them.
        EXPECT_FALSE(row->logged || row->edits) << query;
    }
}

}  // namespace

}  // namespace object_step_test
