// Maths items: `math.insert` placing frames, inline objects and typesetting items again, and
// `math.svg`.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/anchored.h"
#include "doc/story.h"
#include "engine/math.h"
#include "object_fixture.h"

namespace mathexpr_test {

using namespace brivane;
using namespace brivane::engine;
using geom::Rect;
using json::Value;

// Fixture for maths in frames. Its helpers look at the result through the document, so a test sees
// what was stored and not just what the command returned.
struct MathItems : engine::testing::ObjectSession {
    MathItems() { s.prefs.smartTextReflow = false; }
    std::string svg_of(const doc::Item& item) const {
        // Follows the item's graphic to its asset. The item must hold a graphic, as the pointer
        // isn't checked here.
        const doc::Asset& a = *st->doc->assets.at(item.content.graphic()->asset);
        return std::string(a.data().begin(), a.data().end());
    }
    std::size_t math_assets() const {
        std::size_t n = 0;
        // The comparison adds 1 or 0, so an asset counts when both its name and its type match.
        for (const auto& [id, a] : st->doc->assets) n += a->name == "math.svg" && a->mime == "image/svg+xml";
        return n;
    }
    doc::ItemId placed(const Value& p) {
        auto r = run("math.insert", p);
        EXPECT_TRUE(r) << p.dump() << " " << r.error().message();
        // A failure is recorded without stopping the test, and the empty id goes back to the
        // caller.
        return r ? doc::ItemId{r->at("id").get<std::uint64_t>()} : doc::ItemId{};
    }
};

TEST_F(MathItems, NewFrames) {
    // The four margins are chosen so that a mix-up shows. On a left page the outside margin is the
    // left one, so the default corner is 50 in from the page's edge, not 20.
    change([](doc::Document& d) {
        doc::Page& page = d.spreads[0]->pages[0];
        page.side = doc::PageSide::Left;
        page.margins = {.top = 30, .bottom = 30, .inside = 20, .outside = 50};
        d.parents.push_back(std::make_shared<doc::Spread>());
        return 0;
    });
    const double x0 = st->doc->spreads[0]->pages[0].x + 50;
    const struct {
        // x and y each replace one coordinate of the default corner and leave the other. Sizes are
        // held to 2 to 400, so 0.5 becomes 2 and 1000 becomes 400, with 12 when none is given. An
        // id of -1 or the text "7" doesn't count as an id, and a new frame is made.
        Value params;
        double x, y, size;
    } cases[] = {
        {{{"latex", "\\frac{a}{b}"}}, x0, 30, 12},
        {{{"latex", "x"}, {"x", 10}}, 10, 30, 12},
        {{{"latex", "x"}, {"y", 5}, {"size", 1000}}, x0, 5, 400},
        {{{"latex", "x"}, {"size", 0.5}, {"id", -1}}, x0, 30, 2},
        {{{"latex", "x"}, {"size", 12}, {"id", "7"}}, x0, 30, 12},
        {{{"latex", "y"}, {"spread", {{"kind", "parent"}, {"index", 0}}}}, 36, 36, 12},
    };
    for (const auto& c : cases) {
        const std::uint64_t before = st->doc->nextId;
        const doc::ItemId id = placed(c.params);
        // nextId holds the last id handed out. From 10, the asset takes 11 and the frame 12, which
        // is why the asset is looked up below as the frame's id less one.
        ASSERT_EQ(id.value, before + 2) << c.params.dump();
        const doc::Item& item = *st->doc->item(id);
        const math::Svg want = math::to_svg(c.params["latex"].get<std::string>(), c.size);
        EXPECT_EQ(svg_of(item), want.svg) << c.params.dump();
        // The frame is exactly as large as the SVG, with its top left at the corner.
        EXPECT_EQ(item.bounds(), (Rect{c.x, c.y, c.x + want.width, c.y + want.height})) << c.params.dump();
        EXPECT_EQ(item.name, "Math");
        // The source expression is kept as the alternative text.
        EXPECT_EQ(item.altText, c.params["latex"]);
        EXPECT_EQ(item.xf, geom::Affine());
        const doc::Graphic* g = item.content.graphic();
        ASSERT_TRUE(g);
        EXPECT_EQ(g->asset, doc::AssetId{id.value - 1});
        // The item's own transform stays the identity, so the position is in the frame's geometry
        // and the graphic needs the same offset to lie inside it.
        EXPECT_EQ(g->xf, geom::Affine::translate({c.x, c.y}));
        EXPECT_EQ(g->size, (std::array<double, 2>{want.width, want.height}));
        const doc::Asset& asset = *st->doc->assets.at(g->asset);
        EXPECT_FALSE(asset.link);
        // An SVG has no pixel size, so none is stored.
        EXPECT_FALSE(asset.pixels);
        EXPECT_EQ(st->selection.items, std::vector<doc::ItemId>{id});
    }
    EXPECT_TRUE(st->doc->check());
    // math.svg keeps the size it is given.
    auto big = run("math.svg", Value{{"latex", "x"}, {"size", 1000}});
    // Here 1000 isn't held to 400 as it is for math.insert.
    ASSERT_TRUE(big);
    EXPECT_EQ(big->at("svg"), math::to_svg("x", 1000).svg);
    auto empty = run("math.svg", Value{{"latex", ""}, {"size", 10}});
    EXPECT_EQ(empty->at("width"), 2.0);
    EXPECT_EQ(empty->at("height"), 2.0);
}

TEST_F(MathItems, Failures) {
    const doc::ItemId text = change([](doc::Document& d) {
        return d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 100, 100}, d.layers.front().id, "t", {})->first;
    });
    const doc::ItemId a = add(), b = add();
    const doc::ItemId group = group_of({a, b});
    // A vertical scale of 0 flattens the object to a line. That transform has no inverse, which
    // the row using this id relies on.
    const doc::ItemId flat = add({0, 0, 10, 10}, geom::Affine::scale_non_uniform(1, 0));
    // Both counts are taken after the setup, which uses up ids itself.
    const std::uint64_t before = st->doc->nextId;
    const std::size_t assets = st->doc->assets.size();
    // The rows cover wrong types, ids that can't take maths, a spread that isn't there and
    // expressions over the length bound, both for a new frame and for an existing one.
    const struct {
        Value params;
        const char* message;
    } cases[] = {
        {Value::object(), "invalid parameters for `math.insert`: `latex` required"},
        {Value{{"latex", 3}}, "invalid parameters for `math.insert`: `latex` must be a text"},
        {Value{{"latex", "x"}, {"size", "12"}}, "invalid parameters for `math.insert`: `size` must be a number"},
        {Value{{"latex", "x"}, {"x", "7"}}, "invalid parameters for `math.insert`: `x` must be a number"},
        {Value{{"latex", "x"}, {"id", 999}}, "invalid parameters for `math.insert`: no such object"},
        {Value{{"latex", "x"}, {"id", text.value}}, "invalid parameters for `math.insert`: not a graphic frame"},
        {Value{{"latex", "x"}, {"id", group.value}}, "invalid parameters for `math.insert`: not a graphic frame"},
        {Value{{"latex", "x"}, {"id", flat.value}}, "the object's transform can't be inverted"},
        {Value{{"latex", "x"}, {"spread", 5}}, "no spread Doc(5)"},
        {Value{{"latex", std::string(4 << 20, 'x')}},
         "invalid parameters for `math.insert`: the expression is longer than 16384 bytes"},
        {Value{{"latex", std::string(16385, 'x')}, {"id", a.value}},
         "invalid parameters for `math.insert`: the expression is longer than 16384 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error("math.insert", c.params), c.message) << c.params.dump();
        // A refused call may not even use up an id, so the counter is compared along with the
        // assets.
        EXPECT_EQ(st->doc->nextId, before);
        EXPECT_EQ(st->doc->assets.size(), assets);
    }
    // Parameters that aren't an object are reported like an object without latex.
    EXPECT_EQ(error("math.svg", Value::array()), "invalid parameters for `math.svg`: `latex` required");
    EXPECT_EQ(error("math.svg", Value{{"latex", std::string(4 << 20, 'x')}}),
              "invalid parameters for `math.svg`: the expression is longer than 16384 bytes");
    // The longest expression typesets, well inside the SVG bound.
    const auto longest = run("math.svg", Value{{"latex", std::string(16384, 'x')}, {"size", 400}});
    ASSERT_TRUE(longest);
    EXPECT_LT(longest->at("svg").get_ref<const std::string&>().size(), math::MAX_SVG_BYTES);
}

TEST_F(MathItems, TypesetAgainInPlace) {
    const doc::ItemId id = placed(Value{{"latex", "x"}, {"x", 100}, {"y", 200}});
    change([&](doc::Document& d) {
        // The name is changed by hand to show that typesetting again leaves it alone.
        d.item_mut(id)->name = "Mine";
        return 0;
    });
    for (const char* latex : {"\\frac{1}{2}", "x^2", "\\sum_{i=1}^{n} i"}) {
        const std::uint64_t before = st->doc->nextId;
        auto r = run("math.insert", Value{{"latex", latex}, {"id", id.value}});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, (Value{{"id", id.value}}));
        // The counter moves on by two here as well, although the frame keeps its id.
        EXPECT_EQ(st->doc->nextId, before + 2);
        const doc::Item& item = *st->doc->item(id);
        const math::Svg want = math::to_svg(latex, 12);
        // The top left corner stays and the right and bottom edges follow the new expression.
        EXPECT_EQ(item.bounds(), (Rect{100, 200, 100 + want.width, 200 + want.height})) << latex;
        EXPECT_EQ(item.name, "Mine");
        EXPECT_EQ(item.altText, latex);
        EXPECT_EQ(svg_of(item), want.svg);
    }
    // One from the first insert and three from the loop: an asset that is replaced stays in the
    // document.
    EXPECT_EQ(math_assets(), 4u);

    // Moved and scaled through its transform, inside a moved group, it stays where it was.
    const doc::ItemId other = add();
    const doc::ItemId group = group_of({id, other}, geom::Affine::translate({7, 9}));
    change([&](doc::Document& d) {
        // The right-hand transform applies first, so the frame is doubled and then moved.
        d.item_mut(id)->xf = geom::Affine::translate({30, -40}) * geom::Affine::scale(2);
        return 0;
    });
    const auto spread_box = [&] {
        // An item's bounds are in its group's coordinates. Putting the group's transform in front,
        // on a copy, gives the box on the spread without touching the document.
        doc::Item probe = *st->doc->item(id);
        probe.xf = st->doc->item(group)->xf * probe.xf;
        return probe.bounds();
    };
    const Rect old = spread_box();
    const std::vector<doc::ItemId> selection = st->selection.items;
    ASSERT_TRUE(run("math.insert", Value{{"latex", "y"}, {"id", id.value}}));
    const Rect now = spread_box();
    EXPECT_NEAR(now.x0, old.x0, 1e-9);
    EXPECT_NEAR(now.y0, old.y0, 1e-9);
    const math::Svg want = math::to_svg("y", 12);
    // The frame's own geometry takes the plain SVG size and the transform is kept, so the width on
    // the spread is twice that.
    EXPECT_NEAR(now.width(), 2 * want.width, 1e-9);
    // Typesetting again leaves the selection as it was, while a new frame selects itself.
    EXPECT_EQ(st->selection.items, selection);
}

struct MathInline : engine::testing::TableStory {
    MathInline() { s.prefs.smartTextReflow = false; }
};

TEST_F(MathInline, AtTheInsertionPoint) {
    // The table's id is kept to address one of its cells further down.
    const std::uint64_t table = open_table("Hello world", 11, {{"a", "b"}});
    // A caret: the object goes in at it, the caret after its mark.
    caret(5, 5);
    auto r = run("math.insert", Value{{"latex", "x^2"}});
    ASSERT_TRUE(r) << r.error().message();
    // Positions count bytes. The object's mark takes 3 in UTF-8, so a caret at 5 ends up at 8.
    EXPECT_EQ(*r, (Value{{"inline", true}, {"pos", 8}}));
    EXPECT_EQ(text().text.substr(0, 8), "Hello" + std::string(doc::mark_text(doc::OBJECT_MARK)));
    ASSERT_EQ(text().objects.size(), 1u);
    const doc::Item& object = text().objects[0]->item;
    EXPECT_EQ(object.altText, "x^2");
    EXPECT_EQ(object.name, "Math");
    // Anchor and focus meet, so nothing stays selected after the insert.
    EXPECT_EQ(st().selection.text->anchor, 8u);
    EXPECT_EQ(st().selection.text->focus, 8u);
    EXPECT_EQ(st().selection.text->frame, frame);

    // Selected text, focus before anchor: replaced by the object.
    caret(14, 9);  // " world" after the mark: "wo" and "rld"… bytes 9..14 are "world"
    ASSERT_TRUE(run("math.insert", Value{{"latex", "y"}}));
    EXPECT_EQ(text().text.substr(0, 12), "Hello" + std::string(doc::mark_text(doc::OBJECT_MARK)) + " " +
                                             std::string(doc::mark_text(doc::OBJECT_MARK)));
    EXPECT_EQ(text().objects.size(), 2u);
    EXPECT_EQ(st().selection.text->anchor, 12u);

    // A caret in a table cell makes a frame on the first spread instead.
    caret(0, 0, doc::CellAddr{table, 0, 0});
    const std::size_t items = st().doc->spreads[0]->items.size();
    // The answer holds an id instead of inline and pos, and the story's object count stays at 2.
    auto framed = run("math.insert", Value{{"latex", "z"}});
    ASSERT_TRUE(framed) << framed.error().message();
    EXPECT_TRUE(framed->contains("id"));
    EXPECT_EQ(st().doc->spreads[0]->items.size(), items + 1);
    EXPECT_EQ(text().objects.size(), 2u);

    // A caret in a story that is gone: its error, and nothing made.
    st().selection = {};
    // The selection points at a story the document doesn't have. The command reports that instead
    // of falling back to a new frame, and no id is used.
    st().selection.text = doc::TextSel{doc::StoryId{999}, 0, 0, std::nullopt, std::nullopt};
    const std::uint64_t before = st().doc->nextId;
    EXPECT_EQ(error("math.insert", Value{{"latex", "x"}}), "no such story s999");
    EXPECT_EQ(st().doc->nextId, before);
}

}  // namespace mathexpr_test
