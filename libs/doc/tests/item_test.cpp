/*
 * Tests the item record: its JSON forms, its tree of group members, and the values computed from
 * it, such as bounds, transparency, shown children, the graphic drawn and caption data. Small
 * builders make shapes and groups, and most tests run a table of cases through one method. Group
 * members sit in shared, copy-on-write parts, so several tests check which holders still point at
 * the same member after a copy, an edit or a take. JSON cases compare against records built in
 * code and then write and read the result once more. The tests keep no state between them.
 */
#include "doc/item/item.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/resources.h"
#include "geom/shapes.h"
#include "item_test_util.h"

namespace item_test {

using namespace brivane::doc;
using brivane::geom::Affine;
using brivane::geom::Anchor;
using brivane::geom::PathData;
using brivane::geom::Point;
using brivane::geom::Rect;
using brivane::geom::SubPath;
using namespace item_test;

namespace {

// Gives a closed outline, which the stroke tests rely on because closed paths ignore arrowheads.
PathData rect_path(double x0, double y0, double x1, double y1) {
    return brivane::geom::shapes::rectangle(Rect(x0, y0, x1, y1));
}

// Joins the points with corner anchors in a single subpath. Coordinates are passed on unchecked,
// so a test can put a NaN in.
PathData points_path(std::vector<Point> pts, bool closed) {
    SubPath sp;
    for (Point p : pts) sp.anchors.push_back(Anchor::corner(p));
    sp.closed = closed;
    return PathData{{sp}};
}

// The shape stays Rectangle whatever path is passed, and the content stays unassigned until a test
// sets it. Layer 1 is fixed because these tests do not depend on it.
Item shape_item(std::uint64_t id, PathData path, Affine xf = {}) {
    Item it = Item::new_(ItemId(id), LayerId(1), Shape::Rectangle, std::move(path));
    it.xf = xf;
    return it;
}

// Sets both the Group shape and the group content, since bounds() looks at members only when the
// two agree. The group has no path of its own. Each member is moved into a new shared part, in the
// order given.
Item group_of(std::uint64_t id, std::vector<Item> members, Affine xf = {}) {
    Item g = Item::new_(ItemId(id), LayerId(1), Shape::Group, PathData{});
    Content::Group group;
    for (Item& m : members) group.items.push_back(make_shared_part<Item>(std::move(m)));
    g.content = std::move(group);
    g.xf = xf;
    return g;
}

// The top-level keys of a record's file text, in written order.
template <class T>
std::vector<std::string> written_keys(const T& x) {
    // ordered_json keeps keys as they were written; the default nlohmann::json object would sort
    // them by name and hide the writer's order.
    std::vector<std::string> keys;
    const auto object = nlohmann::ordered_json::parse(file_text(x));
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

// An item with every one of its 33 keys written.
Item full_item() {
    // Seventeen keys are written for any item. The sixteen members set here are left out at their
    // defaults, so each needs some other value to reach 33. A new optional field has to be added
    // here as well.
    Item it = shape_item(1, rect_path(0, 0, 1, 1));
    it.exportOptions.align = "center";
    it.overrides = ItemId(4);
    it.liquid = ObjectLiquid{};
    it.formField = FormField{};
    it.liveCaption = LiveCaption{};
    it.media = MediaOptions{};
    it.button = ButtonAction{};
    it.name = "n";
    it.label = "l";
    it.altText = "a";
    it.pdfHiddenLayers = {"x"};
    it.states = {"s"};
    it.activeState = 1;
    it.xmlTag = "t";
    it.isolate = it.knockout = true;
    return it;
}

// The array form of full_item() with one element too many.
std::string too_long_array() {
    // The array form lists the values in the same order as the object's keys, so collecting the 33
    // values and adding a null gives 34 elements.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    const auto object = nlohmann::ordered_json::parse(file_text(full_item()));
    for (const auto& [k, v] : object.items()) array.push_back(v);
    array.push_back(nullptr);
    return array.dump();
}

// An open line from (0, 0) to (10, 5), the required path of the JSON items below.
const char* const PATH = R"({"subpaths": [{"anchors": [{"p": [0, 0]}, {"p": [10, 5]}], "closed": false}]})";

// Builds an item with the three required keys. extra holds further key and value pairs separated
// by commas, without a leading one; when it is empty no comma is added, as a trailing comma would
// not be valid JSON.
std::string item_json(std::string extra) {
    return std::string(R"({"id": 7, "layer": 2, "path": )") + PATH + (extra.empty() ? "" : ", " + extra) + "}";
}

}  // namespace

TEST(Item, NewAndDefaults) {
    // Oval rather than Rectangle, so that the shape argument is seen to be independent of the
    // path.
    const Item made = Item::new_(ItemId(7), LayerId(2), Shape::Oval, points_path({{0, 0}}, false));
    EXPECT_EQ(made.objectStyle, "[None]");
    EXPECT_EQ(made.stroke, Stroke::none());
    EXPECT_EQ(made.fill, Fill::default_());
    EXPECT_EQ(made.effects, Effects::default_());
    EXPECT_TRUE(std::holds_alternative<Content::Unassigned>(made.content.value));
    // These seventeen keys are the ones written at their defaults, in file order. The optional
    // ones, such as name and media, are absent.
    EXPECT_EQ(written_keys(made),
              (std::vector<std::string>{"id", "layer", "shape", "path", "xf", "fill", "stroke", "corners", "opacity",
                                        "blend", "effects", "wrap", "locked", "hidden", "nonprinting", "objectStyle",
                                        "content"}));
    expect_round_trip(made);

    // The reader's defaults are those of Item::new_, except the empty object style.
    Item minimal = read_ok<Item>(item_json(""));
    // An item read without objectStyle gets an empty one, whereas new_ gives "[None]". It is set
    // by hand below so that the comparison covers everything else.
    EXPECT_EQ(minimal.objectStyle, "");
    EXPECT_EQ(written_keys(minimal).size(), 17u);
    minimal.objectStyle = "[None]";
    auto path = json::from_value<PathData>(P(PATH));
    // Checked with ASSERT because the next line dereferences the result.
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(minimal, Item::new_(ItemId(7), LayerId(2), Shape::Rectangle, *path));
}

TEST(Item, Reading) {
    // Starts from the item read with no extra keys, not from new_, so the expected item carries
    // the reader's empty object style. f then sets just what the row's JSON adds.
    auto with = [](auto f) {
        Item it = read_ok<Item>(item_json(""));
        f(it);
        return it;
    };
    struct Case {
        std::string json;
        std::optional<Item> item;
        std::string message = {};
    };
    const std::string shapes = "one of `rectangle`, `oval`, `polygon`, `graphicLine`, `path`, `group`";
    // Opacity is not clamped: 1.5 and -1 are kept. Null is accepted for the optional records and
    // refused for name, wrap, content and exportOptions. Keys are matched by case, so "ID" is an
    // unknown key and cannot supply the id. In arrays, a missing optional element takes its
    // default and reading goes on to the next required one: [7] has no name, moves on to layer at
    // index 2 and reports length 2, and [7, "", 2] fails at path, index 4.
    const std::vector<Case> cases{
        {item_json(R"("opacity": 1.5)"), with([](Item& i) { i.opacity = 1.5f; })},
        {item_json(R"("opacity": -1)"), with([](Item& i) { i.opacity = -1.0f; })},
        {item_json(R"("overrides": null, "liquid": null, "formField": null, "liveCaption": null, "media": null,)"
                   R"( "button": null)"),
         with([](Item&) {})},
        {item_json(R"("ID": 9, "ObjectStyle": "x")"), with([](Item&) {})},
        {item_json(R"("exportOptions": {"align": "center"}, "overrides": 3, "activeState": 2, "isolate": true)"),
         with([](Item& i) {
             i.exportOptions.align = "center";
             i.overrides = ItemId(3);
             i.activeState = 2;
             i.isolate = true;
         })},
        {item_json(R"("exportOptions": {"align": ""}, "name": "", "states": [], "knockout": false)"),
         with([](Item&) {})},
        {std::string("[7, \"n\", 2, \"oval\", ") + PATH + "]", with([](Item& i) {
             // The array starts with id, name, layer, shape and path, so name comes before layer.
             // Everything after path may be left off.
             i.name = "n";
             i.shape = Shape::Oval;
         })},
        {item_json(R"("liquid": {}, "media": {"controls": true}, "button": {"kind": "goToNextPage"},)"
                   R"( "formField": ["signature", "sig"], "liveCaption": [3, "{name}"], "pdfHiddenLayers": ["L"],)"
                   R"( "states": ["a"], "xmlTag": "figure", "label": "l", "altText": "a", "blend": "Multiply")"),
         with([](Item& i) {
             // An empty object gives a present record with default values, unlike null, which
             // leaves the member unset.
             i.liquid = ObjectLiquid{};
             // The third flag is controls, the one the JSON turns on.
             i.media = MediaOptions{false, false, true, std::nullopt};
             i.button.emplace(ButtonAction::GoToNextPage{});
             // The JSON gives this field as a two-element array nested in an item written as an
             // object, so the two forms can be mixed at different levels.
             i.formField = FormField{FieldKind::Signature, "sig", "", {}, false, false, 0};
             i.liveCaption = LiveCaption{ItemId(3), "{name}"};
             i.pdfHiddenLayers = {"L"};
             i.states = {"a"};
             i.xmlTag = "figure";
             i.label = "l";
             i.altText = "a";
             i.blend = brivane::color::BlendMode::Multiply;
         })},
        {std::string(R"({"ID": 7, "layer": 2, "path": )") + PATH + "}", std::nullopt, "missing field `id`"},
        {std::string(R"({"id": 7, "path": )") + PATH + "}", std::nullopt, "missing field `layer`"},
        {R"({"id": 7, "layer": 2})", std::nullopt, "missing field `path`"},
        {"{}", std::nullopt, "missing field `id`"},
        {"[7]", std::nullopt, "invalid length 2, expected struct Item with 33 elements"},
        {"[]", std::nullopt, "invalid length 0, expected struct Item with 33 elements"},
        {R"([7, "", 2])", std::nullopt, "invalid length 4, expected struct Item with 33 elements"},
        {R"([7, "", 2, "oval"])", std::nullopt, "invalid length 4, expected struct Item with 33 elements"},
        {too_long_array(), std::nullopt, "invalid length 34, expected fewer elements in array"},
        {item_json(R"("xf": [1, 0, 0, 1, 0])"), std::nullopt, "invalid length 5, expected an array of length 6"},
        {item_json(R"("shape": "circle")"), std::nullopt, "unknown variant `circle`, expected " + shapes},
        {item_json(R"("shape": "Group")"), std::nullopt, "unknown variant `Group`, expected " + shapes},
        {item_json(R"("exportOptions": null)"), std::nullopt, "invalid type: null, expected struct ExportOptions"},
        {item_json(R"("name": null)"), std::nullopt, "invalid type: null, expected a string"},
        {item_json(R"("wrap": null)"), std::nullopt, "invalid type: null, expected struct TextWrap"},
        {item_json(R"("content": null)"), std::nullopt, "invalid type: null, expected internally tagged enum Content"},
        {item_json(R"("activeState": -1)"), std::nullopt, "invalid value: integer `-1`, expected u64"},
        {"\"item\"", std::nullopt, "invalid type: string \"item\", expected struct Item"},
        {"null", std::nullopt, "invalid type: null, expected struct Item"},
    };
    // Accepted input is compared with the expected item first and then sent round; refused input
    // must match the message word for word.
    for (const Case& c : cases) {
        if (c.item) {
            const Item got = read_ok<Item>(c.json);
            EXPECT_EQ(got, *c.item) << c.json;
            expect_round_trip(got);
        } else {
            EXPECT_EQ(read_error<Item>(c.json), c.message) << c.json;
        }
    }
}

TEST(Item, SkipRules) {
    Item it = shape_item(1, rect_path(0, 0, 1, 1));
    it.objectStyle = "";
    EXPECT_EQ(written_keys(it).size(), 17u);  // an empty object style is still written
    EXPECT_EQ(written_keys(full_item()).size(), 33u);
    expect_round_trip(full_item());
    // The array form of every field reads back the same item.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    // This is the 33-element array without the extra null. It proves that the order in which keys
    // are written and the order in which array elements are read agree; adding a field in one
    // place and not the other breaks it.
    const auto object = nlohmann::ordered_json::parse(file_text(full_item()));
    for (const auto& [k, v] : object.items()) array.push_back(v);
    EXPECT_EQ(read_ok<Item>(array.dump()), full_item());
}

// Content is tagged by type, with the fields of the chosen kind beside the tag or, in an array,
// after it.
TEST(Content, Json) {
    using C = Content;
    Graphic g;
    g.asset = AssetId(1);
    g.size = {1, 2};
    const std::string kinds = "one of `unassigned`, `text`, `graphic`, `group`";
    struct Case {
        const char* json;
        std::optional<C> content;
        std::string message = {};
    };
    // The graphic's fields are not nested under a key of their own, so wrapping them in "graphic"
    // leaves asset missing. Errors inside a member come out unchanged, as with the member that
    // lacks a layer. Array lengths leave out the tag: ["group", [], 1] counts as 2.
    const std::vector<Case> cases{
        {R"({"type": "unassigned", "story": 3})", C(C::Unassigned{})},
        {R"(["unassigned"])", C(C::Unassigned{})},
        {R"({"story": 3, "type": "text"})", C(TextFrame{StoryId(3), {}})},
        {R"(["text", 3])", C(TextFrame{StoryId(3), {}})},
        {R"({"type": "graphic", "asset": 1, "size": [1, 2], "xf": [1, 0, 0, 1, 0, 0]})", C(g)},
        {R"(["graphic", 1, [1, 2], [1, 0, 0, 1, 0, 0]])", C(g)},
        {R"({"type": "group", "items": []})", C(C::Group{})},
        {R"(["group", []])", C(C::Group{})},
        {"{}", std::nullopt, "missing field `type`"},
        {"[]", std::nullopt, "missing field `type`"},
        {R"({"type": "Text", "story": 1})", std::nullopt, "unknown variant `Text`, expected " + kinds},
        {R"({"type": 1})", std::nullopt, "invalid type: integer `1`, expected variant identifier"},
        {"null", std::nullopt, "invalid type: null, expected internally tagged enum Content"},
        {"true", std::nullopt, "invalid type: boolean `true`, expected internally tagged enum Content"},
        {"3", std::nullopt, "invalid type: integer `3`, expected internally tagged enum Content"},
        {R"("text")", std::nullopt, "invalid type: string \"text\", expected internally tagged enum Content"},
        {R"({"type": "text"})", std::nullopt, "missing field `story`"},
        {R"({"type": "group"})", std::nullopt, "missing field `items`"},
        {R"({"type": "group", "items": {}})", std::nullopt, "invalid type: map, expected a sequence"},
        {R"({"type": "group", "items": [{"id": 1}]})", std::nullopt, "missing field `layer`"},
        // Members read as items anywhere else do.
        {R"({"type": "group", "items": [{"id": 1, "layer": 1, "path": [[]], "shape": {"oval": {}}}]})", std::nullopt,
         "invalid type: map, expected unit"},
        {R"({"type": "graphic", "graphic": {"asset": 1, "size": [1, 2], "xf": [1, 0, 0, 1, 0, 0]}})", std::nullopt,
         "missing field `asset`"},
        {R"(["text"])", std::nullopt, "invalid length 0, expected struct TextFrame with 2 elements"},
        {R"(["group"])", std::nullopt, "invalid length 0, expected struct variant Content::Group with 1 element"},
        {R"(["group", [], 1])", std::nullopt, "invalid length 2, expected 1 element in sequence"},
        {R"(["unassigned", 1, 2])", std::nullopt, "invalid length 2, expected 0 elements in sequence"},
    };
    for (const Case& c : cases) {
        if (c.content) {
            const C got = read_ok<C>(c.json);
            EXPECT_EQ(got, *c.content) << c.json;
            expect_round_trip(got);
        } else {
            EXPECT_EQ(read_error<C>(c.json), c.message) << c.json;
        }
    }
    // The story key belongs to no field of unassigned content, so it is ignored on reading and
    // gone after writing.
    EXPECT_EQ(file_text(read_ok<C>(R"({"story": 1, "type": "unassigned"})")), R"({"type":"unassigned"})");
    EXPECT_EQ(file_text(C(C::Group{})), R"({"type":"group","items":[]})");
    // The tag is written first, followed by the graphic's fields in their usual order.
    EXPECT_EQ(written_keys(C(g)), (std::vector<std::string>{"type", "asset", "size", "xf", "autoFit", "fitAlign", "crop"}));
    // Text without options is written back with them in full.
    const auto text_keys = nlohmann::ordered_json::parse(file_text(read_ok<C>(R"({"story": 1, "type": "text"})")));
    EXPECT_EQ(text_keys.begin().key(), "type");
    EXPECT_EQ(text_keys["options"].size(), 16u);
}

TEST(Item, GeneratedTreeRoundTrip) {
    // Three levels of groups holding every content kind, each item with settings of its own.
    unsigned next = 1;
    // k runs from 0 to 8. k % 2 picks a closed rectangle or an open line and k % 3 picks the
    // content, so each kind of content appears with both paths. k also goes into the name, the
    // transform and the referenced ids, which makes a swapped or lost member show up as a
    // difference.
    auto leaf = [&](int k) {
        Item it = shape_item(next++, k % 2 ? rect_path(0, 0, 5 + k, 7) : points_path({{1, 2}, {3.5, -4}}, false),
                             Affine(1, 0.25 * k, 0, 1, k, -k));
        switch (k % 3) {
            case 0: it.content = TextFrame{StoryId(100 + k), {}}; break;
            case 1: {
                Graphic g;
                g.asset = AssetId(200 + k);
                g.size = {10, 20};
                g.autoFit = Fitting::FitProportionally;
                it.content = g;
                it.media = MediaOptions::placed();
                break;
            }
            // The button leaves keep unassigned content, the third kind of leaf.
            default: it.button = ButtonAction(ButtonAction::GoToUrl{"https://example.org/" + std::to_string(k)});
        }
        it.name = "item " + std::to_string(k);
        // Gives 0.5, 0.6 and 0.7. The last two have no exact binary form, so the round trip also
        // shows that a float comes back to the same value.
        it.opacity = 0.5f + 0.1f * static_cast<float>(k % 3);
        it.wrap.mode = WrapMode::BoundingBox;
        return it;
    };
    std::vector<Item> outer;
    for (int i = 0; i < 3; ++i) {
        std::vector<Item> inner;
        for (int j = 0; j < 3; ++j) inner.push_back(leaf(3 * i + j));
        // The inner leaves have taken their ids by now, so the group's number is higher than those
        // of its members.
        outer.push_back(group_of(next++, std::move(inner), Affine(2, 0, 0, 2, i, 0)));
    }
    Item root = group_of(next++, std::move(outer));
    root.states = {"a", "b", "c"};
    root.activeState = 2;
    expect_round_trip(root);
    std::vector<std::uint64_t> order;
    root.walk([&](const Item& it) { order.push_back(it.id.value); });
    // walk() visits an item before its members and the members in list order: root 13, group 4
    // with 1, 2, 3, then group 8 and group 12.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{13, 4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11}));
    // The depth counts the groups on the way down, here the root and one inner group; the leaves
    // add nothing.
    EXPECT_EQ(root.group_depth(), 2u);
}

TEST(Item, CopiesShareGroupMembers) {
    const Item original = group_of(10, {shape_item(1, rect_path(0, 0, 1, 1)), shape_item(2, rect_path(0, 0, 2, 2))});
    // Copying an item copies the list of references to its members, not the members themselves.
    Item copy = original;
    auto& members = copy.content.group()->items;
    const auto& theirs = original.content.group()->items;
    ASSERT_EQ(members.size(), 2u);
    EXPECT_TRUE(same_part(members[0], theirs[0]));
    EXPECT_TRUE(same_part(members[1], theirs[1]));

    // An edit of a member through the copy copies that member only.
    make_mut(members[0]).name = "edited";
    EXPECT_FALSE(same_part(members[0], theirs[0]));
    EXPECT_TRUE(same_part(members[1], theirs[1]));
    EXPECT_EQ(theirs[0]->name, "");
    EXPECT_EQ(members[0]->name, "edited");

    // A text frame's copy names the same story.
    Item frame = shape_item(3, rect_path(0, 0, 1, 1));
    frame.content = TextFrame{StoryId(9), {}};
    // The copy refers to the story by id, so both frames show the same text; copying a frame does
    // not duplicate a story.
    EXPECT_EQ(Item(frame).content.text()->story, StoryId(9));
}

TEST(Item, CopyOnWriteWithTwoHolders) {
    // Holding the item directly, without a group around it, leaves exactly two references to
    // count.
    Shared<Item> a = make_shared_part<Item>(shape_item(1, rect_path(0, 0, 1, 1)));
    Shared<Item> b = a;
    make_mut(b).label = "b";
    EXPECT_FALSE(same_part(a, b));
    EXPECT_EQ(a->label, "");
    // After the first edit b no longer shares with a. The address is kept to show that the second
    // edit makes no further copy.
    const Item* before = b.get();
    make_mut(b).label = "again";  // the only holder now: changed in place
    EXPECT_EQ(b.get(), before);
}

// take_item() empties the reference it is given and returns the item by value: moved out if that
// was the last holder, copied otherwise.
TEST(Item, TakingOutOfASharedReference) {
    Shared<Item> only = make_shared_part<Item>(shape_item(1, rect_path(0, 0, 1, 1)));
    // A moved vector keeps its buffer, so finding the same address afterwards shows that the path
    // was not copied.
    const void* anchors = only->path.subpaths.data();
    Item taken = take_item(std::move(only));
    EXPECT_FALSE(only);
    EXPECT_EQ(taken.path.subpaths.data(), anchors);  // moved, not copied

    Shared<Item> first = make_shared_part<Item>(shape_item(2, rect_path(0, 0, 1, 1)));
    Shared<Item> second = first;
    Item copied = take_item(std::move(second));
    EXPECT_FALSE(second);
    // The taken reference has been released, so first is the only holder left and its item is
    // untouched.
    EXPECT_EQ(first.use_count(), 1);
    // Separate buffers mean the path was copied in depth, so later edits of the taken item cannot
    // reach the shared one.
    EXPECT_NE(copied.path.subpaths.data(), first->path.subpaths.data());
    copied.name = "mine";
    EXPECT_EQ(first->name, "");
}

TEST(Item, Bounds) {
    // Cosine and sine of 45 degrees, for the case in which a group turns its member back.
    const double c = std::cos(std::numbers::pi / 4), s = std::sin(std::numbers::pi / 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // These two items have a shape and content that disagree. In both cases bounds() falls back to
    // the item's own path, so neither the Group shape nor group content is enough alone.
    Item group_shape_plain_content = shape_item(5, rect_path(1, 2, 3, 4));
    group_shape_plain_content.shape = Shape::Group;
    Item rect_shape_group_content = group_of(6, {shape_item(1, rect_path(0, 0, 100, 100))});
    rect_shape_group_content.shape = Shape::Rectangle;
    rect_shape_group_content.path = rect_path(0, 0, 1, 1);
    Item curve = shape_item(7, brivane::geom::shapes::ellipse(Rect(0, 0, 20, 10)));
    struct Case {
        const char* what;
        Item item;
        Rect want;
    };
    // A group's box is built from its members' boxes, not their outlines. In "box of boxes" the
    // square turned by 45 degrees has the box (-7.07, 0) to (7.07, 14.14); turning that box back
    // gives -5 to 15 on both axes, although the square itself would lie at 0 to 10. An item
    // without anchors has the zero rectangle and ignores its own transform, but as a member it
    // still counts as the point (0, 0), which the group moves to (5, 5). Nested transforms apply
    // from the inside out: x from 0 to 1 becomes 2 to 3, then 6 to 9.
    const std::vector<Case> cases{
        {"no anchors", shape_item(1, PathData{}, Affine(1, 0, 0, 1, 50, 50)), Rect()},
        {"one anchor", shape_item(1, points_path({{3, 4}}, false), Affine(1, 0, 0, 1, 10, 0)), Rect(13, 4, 13, 4)},
        {"scaled", shape_item(1, rect_path(0, 0, 10, 10), Affine(2, 0, 0, 2, 1, 1)), Rect(1, 1, 21, 21)},
        {"curve extrema", curve, Rect(0, 0, 20, 10)},
        {"group shape, plain content", group_shape_plain_content, Rect(1, 2, 3, 4)},
        {"group content under another shape", rect_shape_group_content, Rect(0, 0, 1, 1)},
        {"empty group", group_of(1, {}, Affine(1, 0, 0, 1, 9, 9)), Rect()},
        {"members mapped by the group", group_of(1, {shape_item(2, rect_path(0, 0, 10, 10))}, Affine(1, 0, 0, 1, 5, 5)),
         Rect(5, 5, 15, 15)},
        {"a member without anchors adds the origin",
         group_of(1, {shape_item(2, PathData{}), shape_item(3, rect_path(10, 10, 20, 20))}, Affine(1, 0, 0, 1, 5, 5)),
         Rect(5, 5, 25, 25)},
        {"box of boxes", group_of(1, {shape_item(2, rect_path(0, 0, 10, 10), Affine(c, s, -s, c, 0, 0))},
                                  Affine(c, -s, s, c, 0, 0)),
         Rect(-5, -5, 15, 15)},
        {"NaN ignored", group_of(1, {shape_item(2, points_path({{nan, 0}}, false)), shape_item(3, rect_path(1, 1, 10, 10))}),
         Rect(1, 1, 10, 10)},  // mapping a NaN coordinate gives NaN on both axes
        {"nested groups", group_of(1, {group_of(2, {shape_item(3, rect_path(0, 0, 1, 1))}, Affine(1, 0, 0, 1, 2, 0))},
                                   Affine(3, 0, 0, 3, 0, 0)),
         Rect(6, 0, 9, 3)},
    };
    // Compared with a tolerance because the turned cases go through rounded sines and cosines.
    for (const Case& k : cases) {
        const Rect got = k.item.bounds();
        EXPECT_NEAR(got.x0, k.want.x0, 1e-9) << k.what;
        EXPECT_NEAR(got.y0, k.want.y0, 1e-9) << k.what;
        EXPECT_NEAR(got.x1, k.want.x1, 1e-9) << k.what;
        EXPECT_NEAR(got.y1, k.want.y1, 1e-9) << k.what;
    }
}

TEST(Item, VisibleBounds) {
    // Makes an item whose visible growth depends on the given stroke values alone; the transform
    // stays the identity.
    auto stroked = [](PathData path, const char* swatch, double weight, StrokeAlign align, Arrowhead start,
                      Arrowhead end) {
        Item it = shape_item(1, std::move(path));
        it.stroke.swatch = swatch;
        it.stroke.weight = weight;
        it.stroke.align = align;
        it.stroke.start = start;
        it.stroke.end = end;
        return it;
    };
    // The same stroke is tried on a closed and an open path, because arrowheads count only on the
    // open one.
    const PathData closed = rect_path(0, 0, 10, 10);
    const PathData open = points_path({{0, 0}, {10, 10}}, false);
    const auto none = Arrowhead::None, bar = Arrowhead::Bar;
    struct Case {
        const char* what;
        Item item;
        double growth;
    };
    // The member's stroke of 8 outside would add 8, but the group's expected growth is 1, half of
    // its own weight of 2. Member strokes do not enter into it.
    Item group = group_of(2, {stroked(rect_path(0, 0, 10, 10), "[Black]", 8, StrokeAlign::Outside, none, none)});
    group.stroke.swatch = "[Black]";
    group.stroke.weight = 2;
    // A weight of 2 adds half when centred, nothing inside and all of it outside. The swatch
    // "[None]" means no stroke at any weight. An arrowhead at either end of an open path adds much
    // more, 9 instead of 1 at weight 2, and the growth is not proportional to the weight: at 0.2
    // it is still 2.55. A path without subpaths is treated as open.
    const std::vector<Case> cases{
        {"no stroke", stroked(closed, "[None]", 5, StrokeAlign::Outside, bar, bar), 0},
        {"weight 0", stroked(closed, "[Black]", 0, StrokeAlign::Outside, none, none), 0},
        {"centre", stroked(closed, "[Black]", 2, StrokeAlign::Center, none, none), 1},
        {"inside", stroked(closed, "[Black]", 2, StrokeAlign::Inside, none, none), 0},
        {"outside", stroked(closed, "[Black]", 2, StrokeAlign::Outside, none, none), 2},
        {"closed ignores arrowheads", stroked(closed, "[Black]", 2, StrokeAlign::Center, bar, none), 1},
        {"open with an arrowhead", stroked(open, "[Black]", 2, StrokeAlign::Center, none, Arrowhead::Triangle), 9},
        {"thin outside", stroked(open, "[Black]", 0.2, StrokeAlign::Outside, Arrowhead::Circle, none), 2.55},
        {"open without arrowheads", stroked(open, "[Black]", 2, StrokeAlign::Center, none, none), 1},
        {"no subpaths follow the open rule", stroked(PathData{}, "[Black]", 2, StrokeAlign::Center, bar, none), 9},
        {"a group grows by its own stroke", group, 1},
    };
    for (const Case& k : cases) {
        // Growth is measured as the difference between the two boxes, so the cases need not state
        // the box itself.
        const Rect b = k.item.bounds(), v = k.item.visible_bounds();
        EXPECT_NEAR(b.x0 - v.x0, k.growth, 1e-12) << k.what;
        EXPECT_NEAR(v.y1 - b.y1, k.growth, 1e-12) << k.what;
    }
}

TEST(Item, InvolvesTransparency) {
    auto item = [](auto f) {
        Item it = shape_item(1, rect_path(0, 0, 1, 1));
        f(it);
        return it;
    };
    // Wraps an item with a drop shadow in three groups, each with a plain item listed first. The
    // search has to go past that first member at every level to find the shadow.
    Item deep = item([](Item& i) { i.effects.dropShadow.on = true; });
    for (int level = 0; level < 3; ++level) deep = group_of(level + 2, {shape_item(9, PathData{}), deep});
    struct Case {
        const char* what;
        Item it;
        bool want;
    };
    // Tint and overprint change the colour but do not count as transparency, and neither does
    // isolate, while knockout does. A feather of 0 counts as none.
    const std::vector<Case> cases{
        {"plain", item([](Item&) {}), false},
        {"opacity 0.99", item([](Item& i) { i.opacity = 0.99f; }), true},
        {"multiply", item([](Item& i) { i.blend = brivane::color::BlendMode::Multiply; }), true},
        {"feather", item([](Item& i) { i.effects.feather = 0.5; }), true},
        {"feather 0", item([](Item& i) { i.effects.feather = 0; }), false},
        {"satin", item([](Item& i) { i.effects.satin.on = true; }), true},
        {"directional feather", item([](Item& i) { i.effects.directionalFeather.on = true; }), true},
        {"knockout", item([](Item& i) { i.knockout = true; }), true},
        {"isolate alone", item([](Item& i) { i.isolate = true; }), false},
        {"tints and overprint", item([](Item& i) {
             i.fill.tint = 0.5f;
             i.fill.overprint = true;
         }),
         false},
        {"member three groups deep", deep, true},
        {"group content under another shape", [&] {
             Item g = group_of(1, {item([](Item& i) { i.opacity = 0.2f; })});
             g.shape = Shape::Oval;
             return g;
         }(),
         true},
        {"opaque group", group_of(1, {shape_item(2, PathData{})}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.it.involves_transparency(), c.want) << c.what;
}

TEST(Item, ShownChildren) {
    const Item g = group_of(1, {shape_item(2, PathData{}), shape_item(3, PathData{})});
    // Works on a copy of the group with the given states and returns the ids of the members shown,
    // which are easier to compare than the shared parts.
    auto shown = [&](std::vector<std::string> states, std::uint64_t active) {
        Item it = g;
        it.states = std::move(states);
        it.activeState = active;
        std::vector<std::uint64_t> ids;
        for (const auto& m : it.shown_children()) ids.push_back(m->id.value);
        return ids;
    };
    using Ids = std::vector<std::uint64_t>;
    // Without states every member is shown and the active index is ignored, even when it is out of
    // range.
    EXPECT_EQ(shown({}, 0), (Ids{2, 3}));
    EXPECT_EQ(shown({}, 7), (Ids{2, 3}));
    // With states, the active index picks the one member at that position: index 1 gives item 3.
    EXPECT_EQ(shown({"a", "b"}, 1), (Ids{3}));
    EXPECT_EQ(shown({"a", "b"}, 0), (Ids{2}));
    // An index past the last member shows nothing; it is neither clamped nor an error.
    EXPECT_EQ(shown({"a", "b"}, 5), (Ids{}));
    EXPECT_TRUE(shape_item(1, PathData{}).shown_children().empty());
}

TEST(Item, NestedGroupsFromOutsideInputAreBounded) {
    // A crafted file of groups nested far beyond the parser's depth limit is refused as a read
    // error, before any recursive reader runs.
    std::string text;
    // Every level opens an object, a content object and an items array, so 2000 groups make about
    // 6000 levels of JSON. The closing "]}}" ends them in the reverse order.
    const int depth = 2000;
    for (int i = 0; i < depth; ++i) text += R"({"id": 1, "layer": 1, "path": [[]], "shape": "group", "content": {"type": "group", "items": [)";
    text += R"({"id": 2, "layer": 1, "path": [[]]})";
    for (int i = 0; i < depth; ++i) text += "]}}";
    auto r = json::from_text<Item>(text);
    // A returned error is the expected outcome; recursion without a limit would exhaust the stack
    // here instead of failing a check.
    ASSERT_FALSE(r.has_value());

    // Groups as deep as commands may build are written and read back.
    Item deep = shape_item(1, rect_path(0, 0, 1, 1));
    // Each pass wraps the previous result in one more group, so the depth equals the number of
    // passes and ends exactly at the limit.
    for (std::size_t i = 0; i < MAX_NESTING; ++i) deep = group_of(i + 2, {deep});
    EXPECT_EQ(deep.group_depth(), MAX_NESTING);
    auto saved = json::to_file_text(deep);
    // Writing can fail as well, so its result is checked before it is read back.
    ASSERT_TRUE(saved.has_value());
    auto back = json::from_text<Item>(*saved);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, deep);
}

namespace {

// pixels is nullopt for an asset whose size in pixels is not known.
Shared<Asset> asset(std::uint64_t id, std::optional<std::array<std::uint32_t, 2>> pixels) {
    Asset a;
    a.id = AssetId(id);
    a.name = "a" + std::to_string(id) + ".png";
    a.mime = "image/png";
    a.pixels = pixels;
    return make_shared_part<Asset>(std::move(a));
}

// fitAlign, autoFit and crop have values other than their defaults, so that the poster cases show
// they are carried over to the drawn graphic. The default transform scales by 2 and 3, which draws
// the 200 by 100 graphic at 400 by 300.
Item graphic_frame(std::optional<MediaOptions> media, Affine xf = Affine(2, 0, 0, 3, 5, 6)) {
    Item it = shape_item(1, rect_path(0, 0, 100, 100));
    Graphic g;
    g.asset = AssetId(1);
    g.size = {200, 100};
    g.xf = xf;
    g.fitAlign = 7;
    g.autoFit = Fitting::FillProportionally;
    g.crop = {1, 2, 3, 4};
    it.content = g;
    it.media = media;
    return it;
}

}  // namespace

TEST(Item, DrawnGraphic) {
    // Asset 1 is the graphic itself and 2 to 4 serve as posters: one with a usual size, one
    // without a size and one of 0 by 0. Asset 9, used below, is left out on purpose.
    const std::map<AssetId, Shared<Asset>> assets{
        {AssetId(1), asset(1, {{640, 480}})},
        {AssetId(2), asset(2, {{400, 50}})},
        {AssetId(3), asset(3, std::nullopt)},
        {AssetId(4), asset(4, {{0, 0}})},
    };
    // Starts from placed() and sets a poster only if an id is given, so there is also a row with
    // media but no poster.
    auto poster = [](std::optional<std::uint64_t> id) {
        MediaOptions m = MediaOptions::placed();
        if (id) m.poster = AssetId(*id);
        return std::optional<MediaOptions>(m);
    };
    // The graphic is copied out before the temporary item it belongs to is destroyed at the end of
    // the statement.
    const Graphic own = *graphic_frame(std::nullopt).content.graphic();
    // The poster takes over the asset and size, and the scale is adjusted so that it covers the
    // same area: 400 × 1 and 50 × 6 give the same 400 by 300 as before. The offset and the fitting
    // settings remain those of the graphic.
    Graphic scaled = own;
    scaled.asset = AssetId(2);
    scaled.size = {400, 50};
    scaled.xf = Affine(1, 0, 0, 6, 5, 6);  // (2 × 200/400, 3 × 100/50)
    // A size of 0 would mean dividing by zero, so it is taken as 1. The scale then becomes 2 × 200
    // / 1 = 400 across and 3 × 100 / 1 = 300 down.
    Graphic unit = own;
    unit.asset = AssetId(4);
    unit.size = {1, 1};
    unit.xf = Affine(400, 0, 0, 300, 5, 6);
    Item text = shape_item(1, rect_path(0, 0, 1, 1));
    text.content = TextFrame{StoryId(2), {}};
    struct Case {
        const char* what;
        Item item;
        std::optional<Graphic> want;
    };
    // Whenever the poster cannot be used, the item's own graphic is drawn instead of nothing. In
    // the last row the scale would be 1e307 × 200 = 2e309, beyond the range of double. Content
    // that is not a graphic gives nullopt.
    const std::vector<Case> cases{
        {"text frame", text, std::nullopt},
        {"unassigned", shape_item(1, rect_path(0, 0, 1, 1)), std::nullopt},
        {"no media", graphic_frame(std::nullopt), own},
        {"media without poster", graphic_frame(poster(std::nullopt)), own},
        {"poster scaled onto the graphic", graphic_frame(poster(2)), scaled},
        {"poster not in the table", graphic_frame(poster(9)), own},
        {"poster without pixel size", graphic_frame(poster(3)), own},
        {"0 × 0 poster taken as 1 × 1", graphic_frame(poster(4)), unit},
        {"a poster transform that would not be finite",
         graphic_frame(poster(4), Affine(1e307, 0, 0, 1, 0, 0)), *graphic_frame(poster(4), Affine(1e307, 0, 0, 1, 0, 0)).content.graphic()},
    };
    for (const Case& c : cases) EXPECT_EQ(c.item.drawn_graphic(assets), c.want) << c.what;
}

TEST(Item, CaptionSource) {
    const std::map<AssetId, Shared<Asset>> assets{{AssetId(1), asset(1, {{1200, 800}})}};
    // 200 points of graphic drawn at 0.72 in the frame and twice in the group: 288 points, any turn.
    const double c = std::cos(0.7), s = std::sin(0.7);
    // The first column of this matrix has length 0.72 at any angle. The drawn width has to be
    // measured along that column; the a coefficient alone would give a smaller value for a turned
    // graphic.
    Item frame = graphic_frame(std::nullopt, Affine(0.72 * c, 0.72 * s, -0.72 * s, 0.72 * c, 0, 0));
    frame.label = "Harbour";
    // The second argument is the transform of the surroundings. Its scale of 2 counts towards the
    // drawn width, its offset of 50 does not.
    const CaptionSource src = frame.caption_source(assets, Affine(2, 0, 0, 2, 50, 50));
    EXPECT_EQ(src.label, "Harbour");
    // placed is dereferenced from here on, so a missing value has to end the test.
    ASSERT_TRUE(src.placed);
    EXPECT_EQ(src.placed->name, "a1.png");
    EXPECT_FALSE(src.placed->link);
    EXPECT_NEAR(src.placed->drawn_width, 288.0, 1e-9);
    // The resolution is 1200 pixels over 288 points, which at 72 points to the inch are 4 inches:
    // 1200 / 4 = 300.
    EXPECT_EQ(fill_caption("{label}: {format} {dimensions} at {ppi} ppi", src), "Harbour: PNG 1200 × 800 at 300 ppi");
    // A natural width not above 0 has no resolution, even drawn mirrored (a width of -200 under
    // a flip would otherwise measure 288 points again).
    for (const double width : {0.0, -200.0}) {
        Item flat = graphic_frame(std::nullopt, Affine(-0.72, 0, 0, 0.72, 0, 0));
        // Changes the natural width in place through the pointer to the item's own graphic,
        // leaving the height alone.
        flat.content.graphic()->size[0] = width;
        const CaptionSource none = flat.caption_source(assets, Affine(2, 0, 0, 2, 50, 50));
        // The placeholder is replaced by nothing, so just the brackets remain.
        EXPECT_EQ(fill_caption("[{ppi}]", none), "[]") << width;
    }
    EXPECT_FALSE(frame.caption_source({}).placed);  // the asset is gone
    // An item without a graphic has nothing placed, even when the table of assets is filled.
    EXPECT_FALSE(shape_item(2, PathData{}).caption_source(assets).placed);
}

}  // namespace item_test
