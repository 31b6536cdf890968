// Anchored objects: the position settings read from parameters, which object a caret means,
// moving items into text (positions on multi-byte text), options, release and the listing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/anchored.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/anchored.h"
#include "fixture.h"
#include "geom/shapes.h"

namespace anchored_test {

using namespace brivane;
using namespace brivane::engine;
using brivane::engine::testing::params;
namespace anchored = brivane::engine::cmd::anchored;
using Pos = doc::AnchorPosition;

// The mark is three bytes long in the text, which the expected positions below rely on: two marks
// put in at 2 stand at 2 and 5, and the text after them goes on at 8. Positions are byte offsets,
// not character counts.
const std::string MARK{doc::mark_text(doc::OBJECT_MARK)};

// One story "Hello" in a frame at (36, 36)–(360, 576), and rectangles added beside it.
class Anchored : public brivane::engine::testing::OneStory {
public:
    // Edits a copy of the document and then installs it as the current one, so anyone still
    // holding the old `st().doc` keeps an unchanged snapshot. The callback must return a value,
    // because its result is stored in `out` first; callbacks with nothing to report return 0.
    template <class F>
    auto change(F&& f) {
        doc::Document d = st().doc->clone();
        auto out = f(d);
        st().doc = std::make_shared<const doc::Document>(std::move(d));
        return out;
    }
    // The transform is set after the box is added, so `r` is in the item's own coordinates and
    // `xf` comes on top. The default box is 40 wide and 20 high.
    doc::ItemId box(geom::Rect r = {100, 100, 140, 120}, geom::Affine xf = {}) {
        return change([&](doc::Document& d) {
            const doc::ItemId id = brivane::engine::testing::add_box(d, 0, r);
            d.item_mut(id)->xf = xf;
            return id;
        });
    }
    // Marks put straight into the story, one rectangle of `size` each, at these positions in order.
    void anchor_at(std::vector<std::size_t> positions, geom::Rect r = {0, 0, 10, 20}) {
        // Each position counts the marks put in before it. With "abcd" and {2, 6, 9}, the first
        // mark takes bytes 2 to 4 and moves "c" to 5, the second goes in after "c" at 6, and the
        // third directly after that one at 9.
        change([&](doc::Document& d) {
            for (std::size_t pos : positions) {
                // `nextId` holds the last number given out, so it is raised before use. Tests that
                // predict a new item's id therefore expect the old `nextId` plus one.
                doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                                 geom::shapes::rectangle(r));
                EXPECT_TRUE(anchored::anchor_items(d, story, pos, {item}, Pos{}));
            }
            return 0;
        });
    }
    // Replaces the whole selection, selected items included. Equal ends make an insertion point
    // and different ends a range, where `anchor` may be greater than `focus` for a range made
    // backwards.
    void caret(std::uint64_t anchor, std::uint64_t focus) {
        st().selection = {};
        st().selection.text = doc::TextSel{story, anchor, focus, frame, std::nullopt};
    }
    // The reference points into the current document, which `change` or a command may replace;
    // call this again after either instead of keeping the result.
    const doc::Story& text() { return *st().doc->story(story); }
    // A failure comes back as text too, so a comparison with the expected JSON fails with the
    // command's message in view.
    std::string ok(const char* id, const char* p) {
        auto r = run(id, params(p));
        return r ? r->dump() : "error: " + r.error().message();
    }
};

// ---- position settings

TEST(PositionParam, EveryKeyAndKind) {
    using C = Pos::Custom;
    // What a switch to "custom" starts from: x measured from the text frame, y from the mark, no
    // offsets. Nothing carries over from the old position, so the base `Inline{5}` does not turn
    // into a y offset of 5.
    const C custom_default{doc::AnchorRelative::TextFrame, doc::AnchorRelative::Anchor, 0, 0, 0, 0, false};
    // The parameters for this value give objectPoint 12, which is brought down to 8; refPoint 3 is
    // kept as given.
    C all{doc::AnchorRelative::PageEdge, doc::AnchorRelative::ColumnEdge, 1.5, -2, 8, 3, true};
    // Only the y offset differs from `all`: objectPoint -1, refPoint 2.5 and the string "yes" are
    // ignored and leave the base's values, while the valid yOffset in the same call still applies.
    C kept = all;
    kept.y_offset = 4;
    struct Case {
        const char* params;
        Pos base;
        Pos expected;
    };
    // Without a usable "position" the base keeps its kind, and only keys of that kind with a value
    // of the right type change it. The string "3" leaves an inline offset of 2 alone, and
    // `"align": "middle"` is not even looked at for an inline base. A position of 7 counts as none
    // given. Changing to another kind starts from that kind's defaults.
    const Case cases[] = {
        {R"({})", Pos::Inline{2}, Pos::Inline{2}},
        {R"({"yOffset": 3})", Pos::Inline{2}, Pos::Inline{3}},
        {R"({"yOffset": "3", "align": "middle", "xRelative": 1})", Pos::Inline{2}, Pos::Inline{2}},
        {R"({"position": "aboveLine"})", Pos::Inline{2}, Pos::AboveLine{}},
        {R"({"position": "aboveLine", "align": "right", "spaceBefore": 1, "spaceAfter": 2.5})", Pos::Inline{},
         Pos::AboveLine{doc::AnchorAlign::Right, 1, 2.5}},
        {R"({"align": 5, "spaceBefore": true})", Pos::AboveLine{doc::AnchorAlign::Center, 7, 0},
         Pos::AboveLine{doc::AnchorAlign::Center, 7, 0}},
        {R"({"position": "custom"})", Pos::Inline{5}, custom_default},
        {R"({"position": "custom", "xRelative": "pageEdge", "yRelative": "columnEdge", "xOffset": 1.5,
             "yOffset": -2, "objectPoint": 12, "refPoint": 3, "keepWithinColumn": true})",
         Pos::AboveLine{}, all},
        {R"({"objectPoint": -1, "refPoint": 2.5, "keepWithinColumn": "yes", "yOffset": 4})", all, kept},
        {R"({"position": "inline"})", all, Pos::Inline{}},
        {R"({"position": 7})", Pos::AboveLine{doc::AnchorAlign::Right, 1, 1}, Pos::AboveLine{doc::AnchorAlign::Right, 1, 1}},
    };
    for (const Case& c : cases) {
        auto got = anchored::position_param(params(c.params), c.base);
        ASSERT_TRUE(got) << c.params << ": " << got.error().message();
        EXPECT_EQ(*got, c.expected) << c.params;
    }
}

TEST(PositionParam, Refusals) {
    // Names are stricter than numbers. An unknown string is refused, and for a custom position a
    // relative key that is present must be one of the listed names, so 2 and null are errors and
    // not ignored. With both keys wrong the message names `xRelative`, which fixes the order of
    // the checks.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"position": "middle"})", "invalid parameters for `anchored`: unknown position `middle`"},
        {R"({"position": "aboveLine", "align": "middle"})", "invalid parameters for `anchored`: unknown align `middle`"},
        {R"({"position": "custom", "xRelative": "page"})",
         "invalid parameters for `anchored`: `xRelative`: anchor|textFrame|columnEdge|pageMargin|pageEdge"},
        {R"({"position": "custom", "yRelative": 2})",
         "invalid parameters for `anchored`: `yRelative`: anchor|textFrame|columnEdge|pageMargin|pageEdge"},
        {R"({"position": "custom", "yRelative": null, "xRelative": null})",
         "invalid parameters for `anchored`: `xRelative`: anchor|textFrame|columnEdge|pageMargin|pageEdge"},
    };
    for (const auto& [p, message] : cases) {
        auto got = anchored::position_param(params(p), Pos{});
        ASSERT_FALSE(got) << p;
        EXPECT_EQ(got.error().message(), message);
    }
}

// ---- anchor_items

TEST_F(Anchored, AnchorItemsOnCharacterStarts) {
    // `marks` lists where the marks must stand afterwards, and `end` is the returned position just
    // after the last one, or the adjusted `pos` when there are no items.
    struct Case {
        const char* text;
        std::size_t pos;
        std::size_t items;
        std::vector<std::size_t> marks;
        std::size_t end;
    };
    // A position inside a character moves back to its start: "é" takes two bytes, so 1 becomes 0
    // and two marks land at 0 and 3, ending at 6. A position past the end becomes the text's
    // length: 99 in "ab" becomes 2, and one mark ends at 5. Both adjustments apply even when there
    // is nothing to insert.
    const Case cases[] = {
        {"é", 1, 2, {0, 3}, 6},  // inside a character: snapped once, before the first mark
        {"aé", 2, 1, {1}, 4},
        {"Hello", 2, 2, {2, 5}, 8},
        {"ab", 99, 1, {2}, 5},
        {"xy", 1, 0, {}, 1},
        {"é", 1, 0, {}, 0},
    };
    for (const Case& c : cases) {
        open(c.text);
        auto end = change([&](doc::Document& d) {
            std::vector<doc::Item> items;
            for (std::size_t k = 0; k < c.items; ++k)
                items.push_back(doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                                geom::shapes::rectangle({10, 20, 40, 30})));
            return anchored::anchor_items(d, story, c.pos, std::move(items), Pos::AboveLine{});
        });
        ASSERT_TRUE(end) << c.text;
        EXPECT_EQ(*end, c.end) << c.text << " at " << c.pos;
        std::vector<std::size_t> marks;
        // The search resumes one byte after each hit, so marks standing back to back are both
        // found.
        for (std::size_t at = text().text.find(MARK); at != std::string::npos; at = text().text.find(MARK, at + 1))
            marks.push_back(at);
        EXPECT_EQ(marks, c.marks) << c.text << " at " << c.pos;
        ASSERT_EQ(text().objects.size(), c.items);
        for (const auto& object : text().objects) {
            // Anchoring moves the item's bounds to the origin and keeps their size: the box from
            // (10, 20) to (40, 30) becomes 30 by 10 at (0, 0). Its old place on the page is not
            // kept in the item.
            const geom::Rect b = object->item.bounds();
            EXPECT_EQ((std::array{b.x0, b.y0, b.x1, b.y1}), (std::array{0.0, 0.0, 30.0, 10.0}));
            EXPECT_EQ(object->position, Pos(Pos::AboveLine{}));
        }
    }
    open("x");
    // The story is looked up even when there are no items, so an empty list does not hide a wrong
    // story id.
    auto missing = change([&](doc::Document& d) { return anchored::anchor_items(d, doc::StoryId{999}, 0, {}, Pos{}); });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no such story s999");
}

// ---- anchored.insert

TEST_F(Anchored, InsertWhere) {
    struct Case {
        const char* params;  // "S" stands for the story, "A"/"B" for two rectangles
        std::pair<std::uint64_t, std::uint64_t> caret;
        std::size_t pos;  // the answer, also the caret afterwards
        std::vector<std::size_t> marks;
    };
    // With "story" given, the caret plays no part, and a missing or too large "pos" means the end
    // of the text. Without it, the start of the selection counts: a range from 4 back to 2 inserts
    // at 2, and the mark ends at 5. An empty id list still succeeds and moves the caret to the
    // adjusted position.
    const Case cases[] = {
        {R"({"ids": [A], "story": S})", {0, 0}, 8, {5}},
        {R"({"ids": [A], "story": S, "pos": 99})", {0, 0}, 8, {5}},
        {R"({"ids": [A], "story": S, "pos": 1})", {4, 4}, 4, {1}},
        {R"({"ids": [A], "pos": 1})", {4, 2}, 5, {2}},  // the caret's start; "pos" ignored
        {R"({"ids": [A, B], "story": S, "pos": 0})", {0, 0}, 6, {0, 3}},
        {R"({"ids": [], "story": S, "pos": 99})", {1, 1}, 5, {}},
        {R"({"ids": [], "story": S})", {1, 1}, 5, {}},
    };
    for (const Case& c : cases) {
        open("Hello");
        const doc::ItemId a = box();
        const doc::ItemId b = box({0, 0, 5, 5});
        caret(c.caret.first, c.caret.second);
        // The placeholders are capitals because the parameter names hold none, so "S" cannot match
        // inside "story". The digits put in contain no letters, so each search loop comes to an
        // end.
        std::string p = c.params;
        for (auto [key, value] : {std::pair{"S", story.value}, {"A", a.value}, {"B", b.value}})
            for (std::size_t at; (at = p.find(key)) != std::string::npos;) p.replace(at, 1, std::to_string(value));
        auto r = run("anchored.insert", params(p.c_str()));
        ASSERT_TRUE(r) << p << ": " << r.error().message();
        EXPECT_EQ(*r, (json::Value{{"pos", c.pos}, {"story", story.value}})) << p;
        const doc::TextSel t = *st().selection.text;
        // The command sets a caret just after the last mark and names no frame, even though the
        // caret before it had one.
        EXPECT_EQ((std::tuple{t.story, t.anchor, t.focus, t.frame}), (std::tuple{story, c.pos, c.pos, std::optional<doc::ItemId>{}}));
        EXPECT_TRUE(st().selection.items.empty());
        std::vector<std::size_t> marks;
        for (std::size_t at = text().text.find(MARK); at != std::string::npos; at = text().text.find(MARK, at + 1))
            marks.push_back(at);
        EXPECT_EQ(marks, c.marks) << p;
        // An anchored item leaves the spread and lives in the story alone, so looking it up by id
        // finds nothing. With an empty id list `a` must still be there.
        EXPECT_EQ(st().doc->item(a) == nullptr, !c.marks.empty()) << p;
        ASSERT_TRUE(st().doc->check()) << p;
    }
}

TEST_F(Anchored, InsertRefusals) {
    open("Hello");
    const doc::ItemId a = box();
    // The story's own frame is moved into a group, so the refusal of text frames has to look
    // inside groups and not just at the item named.
    const doc::ItemId group = change([&](doc::Document& d) {
        doc::Content::Group g;
        g.items.push_back(*d.remove_item(frame));
        doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
        item.content = doc::Content(std::move(g));
        return *d.insert_item(doc::SpreadRef::doc(0), std::move(item));
    });
    const std::string A = std::to_string(a.value);
    const std::string S = std::to_string(story.value);
    // An id that never existed and an id given twice fail with different messages. The repeated
    // one names a real item, but it can be moved into the story only once.
    const std::pair<std::string, std::string> cases[] = {
        {R"({})", "invalid parameters for `anchored.insert`: missing ids"},
        {R"({"ids": 3, "story": )" + S + "}", "invalid parameters for `anchored.insert`: `ids` must be a list of object ids"},
        {R"({"ids": [)" + A + "]}",
         "invalid parameters for `anchored.insert`: give `story` or place the insertion point in story text"},
        {R"({"ids": [999], "story": )" + S + "}", "invalid parameters for `anchored.insert`: no item 999"},
        {R"({"ids": [)" + A + "," + A + R"(], "story": )" + S + "}", "no such item i" + A},
        {R"({"ids": [)" + std::to_string(group.value) + R"(], "story": )" + S + "}",
         "invalid parameters for `anchored.insert`: text frames can't be anchored yet"},
        {R"({"ids": [)" + A + R"(], "story": )" + S + R"(, "position": "below"})",
         "invalid parameters for `anchored`: unknown position `below`"},
        {R"({"ids": [)" + A + R"(], "story": 999})", "no such story s999"},
    };
    // The comparison below is between pointers, so a refused command must install no new document
    // at all, not merely an equal one. This matters most for the repeated id. Holding the old
    // document here also keeps its address from being reused.
    const auto before = st().doc;
    for (const auto& [p, message] : cases) {
        EXPECT_EQ(error("anchored.insert", params(p.c_str())), message) << p;
        EXPECT_EQ(st().doc, before) << p;
    }
    // A caret in a table cell does not count as a place in story text, and it is refused even with
    // no ids to insert.
    caret(0, 0);
    st().selection.text->cell = doc::CellAddr{};
    EXPECT_EQ(error("anchored.insert", params(R"({"ids": []})")),
              "invalid parameters for `anchored.insert`: give `story` or place the insertion point in story text");
}

TEST_F(Anchored, InsertBakesTheGroupTransform) {
    open("Hello");
    const doc::ItemId member = box({0, 0, 100, 50});
    const doc::ItemId group = change([&](doc::Document& d) {
        doc::Content::Group g;
        g.items.push_back(*d.remove_item(member));
        doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Group, {});
        item.content = doc::Content(std::move(g));
        item.xf = geom::Affine{0, 1, -1, 0, 300, 300};  // a quarter turn
        return *d.insert_item(doc::SpreadRef::doc(0), std::move(item));
    });
    // The member is 100 by 50 in its own coordinates but is drawn 50 by 100 through the group's
    // quarter turn. Once out of the group it must look as it did, so the turn goes into the item
    // before its bounds are moved to the origin.
    ASSERT_TRUE(run("anchored.insert", {{"ids", {member.value}}, {"story", story.value}}));
    const geom::Rect b = text().objects.at(0)->item.bounds();
    EXPECT_EQ((std::array{b.x0, b.y0, b.x1, b.y1}), (std::array{0.0, 0.0, 50.0, 100.0}));
    // The group itself stays in the document, even with its last member gone.
    EXPECT_TRUE(st().doc->item(group)->content.group()->items.empty());
}

// ---- which object a command means

TEST_F(Anchored, ObjectAtTheCaret) {
    // "ab" M "c" M M "d": marks at 2, 6 and 9.
    struct Case {
        std::uint64_t anchor, focus;
        const char* params;
        std::optional<std::size_t> index;  // none: "no anchored object at the insertion point"
    };
    // For an insertion point, the mark that starts there wins over the one that ends there: at 9
    // the second mark ends and the third begins, so the answer is 2. A range is taken from its
    // lower end, so 13 back to 6 gives the mark at 6. When both "story" and "index" are given they
    // are returned unchecked, here for a story 77 that does not exist; the commands do their own
    // lookup.
    const Case cases[] = {
        {2, 2, "{}", 0},           // just before the mark
        {5, 5, "{}", 0},           // just after it
        {9, 9, "{}", 2},           // one on each side: the following one
        {12, 12, "{}", 2},         // after the last
        {0, 13, "{}", 0},          // a range: its first mark
        {13, 6, "{}", 1},          // reversed range starting on a mark
        {0, 1, "{}", std::nullopt},
        {4, 4, "{}", 0},           // inside a mark: moved back to its start
        {5, 5, R"({"story": 1})", 0},  // "story" without "index" is ignored
        {0, 0, R"({"story": 77, "index": 9})", 9},
    };
    open("abcd");
    anchor_at({2, 6, 9});
    ASSERT_EQ(text().text, "ab" + MARK + "c" + MARK + MARK + "d");
    for (const Case& c : cases) {
        caret(c.anchor, c.focus);
        auto got = anchored::object_ref(params(c.params), s, "anchored.options");
        if (!c.index) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), "invalid parameters for `anchored.options`: no anchored object at the insertion point");
            continue;
        }
        ASSERT_TRUE(got) << c.anchor << ".." << c.focus << ": " << got.error().message();
        EXPECT_EQ(got->second, *c.index) << c.anchor << ".." << c.focus;
    }
    st().selection = {};
    // Having no text selection at all is reported differently from a caret with no mark beside it,
    // and the message starts with the command name passed in.
    EXPECT_EQ(anchored::object_ref(params("{}"), s, "anchored.release").error().message(),
              "invalid parameters for `anchored.release`: give `story` and `index`, or put the insertion point next "
              "to an anchored object");
    st().selection.text = doc::TextSel{doc::StoryId{999}, 0, 0, std::nullopt, std::nullopt};
    EXPECT_EQ(anchored::object_ref(params("{}"), s, "anchored.release").error().message(),
              "invalid parameters for `anchored.release`: no such story");
}

// ---- anchored.options

TEST_F(Anchored, Options) {
    open("Hello");
    anchor_at({1});
    caret(1, 1);
    // Changing an object's position has to raise the story's revision by one, although the text
    // itself stays the same.
    const std::uint64_t rev = text().rev;
    // No "position" is given, so the object's current one serves as the base and stays inline.
    EXPECT_EQ(ok("anchored.options", R"({"yOffset": 4})"), R"({"position":{"kind":"inline","y_offset":4.0}})");
    EXPECT_EQ(text().rev, rev + 1);
    EXPECT_EQ(ok("anchored.options", R"({"position": "aboveLine", "spaceAfter": 2})"),
              R"({"position":{"align":"left","kind":"aboveLine","space_after":2.0,"space_before":0.0}})");
    EXPECT_EQ(ok("anchored.options", R"({"position": "custom", "keepWithinColumn": true})"),
              R"({"position":{"keep_within_column":true,"kind":"custom","object_point":0,"ref_point":0,)"
              R"("x_offset":0.0,"x_relative":"textFrame","y_offset":0.0,"y_relative":"anchor"}})");
    // Taken after the successful changes above, so each refusal is compared with the document they
    // left behind.
    const auto before = st().doc;
    const std::string S = std::to_string(story.value);
    // An unknown story and an index past the last object give the same message here, while
    // `anchored.release` tells the two apart.
    const std::pair<std::string, std::string> refusals[] = {
        {R"({"align": "middle", "position": "aboveLine"})", "invalid parameters for `anchored`: unknown align `middle`"},
        {R"({"story": )" + S + R"(, "index": 1})", "invalid parameters for `anchored.options`: no such anchored object"},
        {R"({"story": 999, "index": 0})", "invalid parameters for `anchored.options`: no such anchored object"},
    };
    for (const auto& [p, message] : refusals) {
        EXPECT_EQ(error("anchored.options", params(p.c_str())), message) << p;
        EXPECT_EQ(st().doc, before);
    }
}

// ---- anchored.release

TEST_F(Anchored, ReleaseWhereDrawn) {
    open("Hello");
    const doc::ItemId a = box({100, 100, 140, 120});
    ASSERT_TRUE(run("anchored.insert", {{"ids", {a.value}}, {"story", story.value}, {"pos", 0}}));
    // Only the kind and the offsets are given, so x is measured from the text frame and y from the
    // mark, the defaults of a custom position.
    json::Value custom = params(R"({"position": "custom", "xOffset": 20, "yOffset": 30, "index": 0})");
    custom["story"] = story.value;
    ASSERT_TRUE(run("anchored.options", custom));
    const std::uint64_t next = st().doc->nextId;
    auto r = run("anchored.release", {{"story", story.value}, {"index", 0}});
    ASSERT_TRUE(r) << r.error().message();
    // The released item gets a new number and does not take back the one it had before it was
    // anchored.
    const doc::ItemId id{next + 1};
    EXPECT_EQ(*r, (json::Value{{"id", id.value}}));
    EXPECT_EQ(st().selection.items, std::vector{id});
    EXPECT_FALSE(st().selection.text);
    EXPECT_EQ(text().text, "Hello");
    EXPECT_TRUE(text().objects.empty());
    // Custom, x from the frame and y from the mark: 20 right of the frame's left edge.
    const geom::Rect b = st().doc->item(id)->bounds();
    // The frame's left edge is at 36 and the x offset is 20, which gives 56.
    EXPECT_DOUBLE_EQ(b.x0, 56);
    EXPECT_DOUBLE_EQ(b.x1 - b.x0, 40);
    EXPECT_DOUBLE_EQ(b.y1 - b.y0, 20);
    // The y offset counts from the mark, whose place on the page depends on how the text is laid
    // out, so the test only asks for a position below the frame's top.
    EXPECT_GT(b.y0, 36);
    EXPECT_EQ(st().doc->item(id)->layer, st().doc->layers.front().id);
    ASSERT_TRUE(st().doc->check());
}

TEST_F(Anchored, ReleaseOverset) {
    open("Hello", {36, 36, 38, 38});  // too small for any line
    anchor_at({5}, {0, 0, 10, 20});
    // Gives the anchored item a layer the document does not have. `make_mut` is needed because the
    // object may be shared with other copies of the document.
    change([&](doc::Document& d) {
        doc::make_mut(d.story_mut(story)->objects.mut(0)).item.layer = doc::LayerId{999};
        return 0;
    });
    caret(8, 8);
    const std::uint64_t next = st().doc->nextId;
    auto r = run("anchored.release");
    ASSERT_TRUE(r) << r.error().message();
    // With no line laid out there is no drawn place to release to. The item then goes to the first
    // spread, after the items already there, at its own coordinates from the origin.
    const doc::Item& released = *st().doc->spreads[0]->items.back();
    EXPECT_EQ(released.id, doc::ItemId{next + 1});
    const geom::Rect b = released.bounds();
    EXPECT_EQ((std::array{b.x0, b.y0, b.x1, b.y1}), (std::array{0.0, 0.0, 10.0, 20.0}));
    EXPECT_EQ(released.layer, st().doc->layers.front().id);  // an unknown layer falls back to the first
}

TEST_F(Anchored, ReleaseRefusals) {
    open("Hello");
    anchor_at({0});
    // Two objects and one mark let the refusals be told apart: index 2 is past the objects, while
    // index 1 finds an object but no mark for it in the text.
    change([&](doc::Document& d) {  // a second object without its mark
        d.story_mut(story)->objects.push_back(std::make_shared<doc::AnchoredObject>(doc::AnchoredObject::default_()));
        return 0;
    });
    const std::string S = std::to_string(story.value);
    const std::pair<std::string, std::string> cases[] = {
        {R"({"story": 999, "index": 0})", "invalid parameters for `anchored.release`: no such story"},
        {R"({"story": )" + S + R"(, "index": 2})", "invalid parameters for `anchored.release`: no such anchored object"},
        {R"({"story": )" + S + R"(, "index": 1})", "invalid parameters for `anchored.release`: no mark"},
    };
    for (const auto& [p, message] : cases) EXPECT_EQ(error("anchored.release", params(p.c_str())), message) << p;
}

// ---- anchored.list

TEST_F(Anchored, ListPairsMarksWithObjects) {
    open("Hello");
    // Marks and objects are paired by order: the second mark, at byte 3, belongs to object 1.
    anchor_at({0, 3}, {0, 0, 10, 20});
    auto listed = run("anchored.list");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[1], (json::Value{{"index", 1},
                                         {"pos", 3},
                                         {"position", {{"kind", "inline"}, {"y_offset", 0.0}}},
                                         {"size", {10.0, 20.0}},
                                         {"story", story.value}}));
    // Where the counts differ, only complete pairs are listed: two marks with one object give one
    // entry, and one object with no marks gives none.
    change([&](doc::Document& d) {  // more marks than objects
        d.story_mut(story)->objects.pop_back();
        return 0;
    });
    EXPECT_EQ(run("anchored.list", {{"story", story.value}})->size(), 1u);
    // Listing an unknown story gives an empty list and not an error, unlike releasing from one.
    EXPECT_EQ(run("anchored.list", {{"story", 999}})->size(), 0u);
    change([&](doc::Document& d) {  // more objects than marks
        doc::Story& s = *d.story_mut(story);
        s.text = "Hello";
        return 0;
    });
    EXPECT_EQ(run("anchored.list")->size(), 0u);
}

}  // namespace anchored_test
