// Linked stories: placing a linked copy, telling when it is out of date, copying it again and
// unlinking it.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/anchored.h"
#include "doc/story.h"
#include "fixture.h"
#include "json/record.h"

namespace linked_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

struct Linked : engine::testing::TableStory {
    Linked() { s.prefs.smartTextReflow = false; }
    const doc::Story& story_of(std::uint64_t id) { return *st().doc->story(doc::StoryId{id}); }
    // A linked copy of the story in a new frame: its story id.
    std::uint64_t place() {
        auto r = run("story.placeAndLink", Value{{"story", story.value}, {"rect", {400, 36, 600, 300}}});
        EXPECT_TRUE(r) << r.error().message();
        return r ? r->at("story").get<std::uint64_t>() : 0;
    }
    void type_into(std::uint64_t id, const char* text) {
        ASSERT_TRUE(run("text.select", Value{{"story", id}, {"anchor", 0}, {"focus", 0}}));
        ASSERT_TRUE(run("text.insert", Value{{"text", text}}));
    }
    Value links() { return *run("story.links"); }
};

TEST_F(Linked, PlaceACopy) {
    // Three paragraphs with a table and an anchored object.
    open("One\nTwo\nThree", {36, 36, 336, 576}, [](doc::Document& d, doc::Story& text) {
        text.insert_table(4, engine::testing::grid(++d.nextId, {{"a", "b"}, {"c", "d"}}));
        doc::AnchoredObject object = doc::AnchoredObject::default_();
        object.item.id = doc::ItemId{++d.nextId};
        text.insert_object(0, object);
    });
    const doc::Story parent = text();
    const std::uint64_t before = st().doc->nextId;
    auto r = run("story.placeAndLink", Value{{"story", story.value}, {"rect", {400, 36, 600, 300}}});
    ASSERT_TRUE(r) << r.error().message();
    const doc::ItemId frame_id{r->at("id").get<std::uint64_t>()};
    const std::uint64_t child_id = r->at("story").get<std::uint64_t>();
    EXPECT_EQ(frame_id.value, before + 1);
    EXPECT_EQ(child_id, before + 2);
    const doc::Story& child = story_of(child_id);
    EXPECT_EQ(child.text, parent.text);
    EXPECT_EQ(child.paras, parent.paras);
    EXPECT_EQ(child.chars, parent.chars);
    ASSERT_EQ(child.tables.size(), 1u);
    EXPECT_EQ(json::to_value(*child.tables.begin()->second), json::to_value(*parent.tables.begin()->second));
    EXPECT_EQ(child.frames, std::vector<doc::ItemId>{frame_id});
    EXPECT_EQ(child.link, (doc::StoryLink{story, parent.rev}));
    EXPECT_EQ(st().selection.items, std::vector<doc::ItemId>{frame_id});
    EXPECT_FALSE(st().selection.text);
    EXPECT_EQ(links(), Value::parse(fmt::format(R"([{{"story":{},"parent":{},"outOfDate":false}}])", child_id, story.value)));

    // The copy's anchored object has an identifier of its own, drawn from the counter.
    ASSERT_EQ(child.objects.size(), 1u);
    EXPECT_NE(child.objects[0]->item.id, parent.objects[0]->item.id);
    EXPECT_GT(child.objects[0]->item.id.value, before);
    EXPECT_EQ(child.objects[0]->position, parent.objects[0]->position);
    EXPECT_TRUE(st().doc->check());

    const struct {
        Value params;
        const char* message;
    } failures[] = {
        {Value{{"rect", {0, 0, 9, 9}}}, "invalid parameters for `story.placeAndLink`: missing story"},
        {Value{{"story", 999}}, "invalid parameters for `story.placeAndLink`: missing rect"},
        {Value{{"story", 999}, {"rect", {0, 0, 9}}}, "invalid parameters for `story.placeAndLink`: missing rect"},
        {Value{{"story", 999}, {"rect", {0, 0, 9, 9}}}, "invalid parameters for `story.placeAndLink`: no story 999"},
        {Value{{"story", story.value}, {"rect", {0, 0, 9, 9}}, {"spread", 3}}, "no spread Doc(3)"},
    };
    const std::uint64_t next = st().doc->nextId;
    for (const auto& f : failures) {
        EXPECT_EQ(error("story.placeAndLink", f.params), f.message) << f.params.dump();
        EXPECT_EQ(st().doc->nextId, next);
    }
}

TEST_F(Linked, OutOfDateAndUpdated) {
    open("Hello");
    const std::uint64_t child = place();
    const std::uint64_t other = place();
    // An edit of the child alone leaves it up to date; of the parent, both out of date.
    type_into(child, "Mine ");
    EXPECT_EQ(links()[0]["outOfDate"], false);
    EXPECT_EQ(*run("story.updateLink"), (Value{{"updated", 0}}));
    EXPECT_EQ(story_of(child).text, "Mine Hello");
    type_into(story.value, "Oh ");
    EXPECT_EQ(links()[0]["outOfDate"], true);
    EXPECT_EQ(links()[1]["outOfDate"], true);
    // A story named by a text is refused by name; none updates every out-of-date one.
    EXPECT_EQ(error("story.updateLink", Value{{"story", "x"}}),
              "invalid parameters for `story.updateLink`: `story` must be a whole number, 0 or more");
    EXPECT_EQ(story_of(child).text, "Mine Hello");
    EXPECT_EQ(*run("story.updateLink"), (Value{{"updated", 2}}));
    EXPECT_EQ(story_of(child).text, "Oh Hello");
    EXPECT_EQ(story_of(other).text, "Oh Hello");
    EXPECT_EQ(links()[0]["outOfDate"], false);
    EXPECT_EQ(*run("story.updateLink"), (Value{{"updated", 0}}));
    // Named: copied whether out of date or not; a story without a link or no story at all: 0.
    type_into(child, "Again ");
    const std::uint64_t rev = story_of(child).rev;
    EXPECT_EQ(*run("story.updateLink", Value{{"story", child}}), (Value{{"updated", 1}}));
    EXPECT_EQ(story_of(child).text, "Oh Hello");
    EXPECT_EQ(story_of(child).rev, rev + 1);
    EXPECT_EQ(*run("story.updateLink", Value{{"story", story.value}}), (Value{{"updated", 0}}));
    EXPECT_EQ(*run("story.updateLink", Value{{"story", 999}}), (Value{{"updated", 0}}));

    // Unlinked: the text stays, the list forgets it; a story never linked unlinks too.
    EXPECT_EQ(error("story.unlink", Value{{"story", other}}), "(ok)");
    EXPECT_EQ(story_of(other).text, "Oh Hello");
    EXPECT_EQ(links().size(), 1u);
    EXPECT_EQ(error("story.unlink", Value{{"story", story.value}}), "(ok)");
    EXPECT_EQ(error("story.unlink", Value{{"story", "1"}}),
              "invalid parameters for `story.unlink`: `story` must be a whole number, 0 or more");
    EXPECT_EQ(error("story.unlink", Value::object()), "invalid parameters for `story.unlink`: missing story");
    EXPECT_EQ(error("story.unlink", Value{{"story", 999}}), "invalid parameters for `story.unlink`: no such story");

    // The parent gone: out of date, passed over without "story", an error with it.
    st().selection = {};
    ASSERT_TRUE(run("edit.clear", Value{{"ids", Value::array({frame.value})}}));
    ASSERT_FALSE(st().doc->story(story));
    EXPECT_EQ(links()[0]["outOfDate"], true);
    EXPECT_EQ(*run("story.updateLink"), (Value{{"updated", 0}}));
    EXPECT_EQ(error("story.updateLink", Value{{"story", child}}),
              fmt::format("invalid parameters for `story.link`: no story {}", story.value));
}

}  // namespace linked_test
