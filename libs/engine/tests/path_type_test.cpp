// Type on a path: making the story on an empty shape, the options and taking the text off again.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/story.h"
#include "object_fixture.h"

namespace path_type_test {

using namespace brivane;
using namespace brivane::engine;
using brivane::engine::testing::ObjectSession;
using brivane::engine::testing::params;

// Runs `type.onPath` and `type.pathOptions` through the session and reads the outcome back from
// `st->doc` and `st->selection`. The path settings sit in the options of the item's text frame, so
// a shape must go through `type.onPath` before `type.pathOptions` has anything to change. That
// first command also leaves the caret in the new story, which calls without an id then depend on.
// Deleting puts the shape back to holding nothing, and the story goes too unless another frame
// still carries it.
struct PathType : ObjectSession {
    // Null both for an item without text and for a text frame without path options, so a null
    // alone does not tell the two apart.
    const doc::PathType* path(doc::ItemId id) const {
        const doc::TextFrame* frame = item(id).content.text();
        return frame && frame->options.path ? &*frame->options.path : nullptr;
    }
    // Ids exist only at run time, so the case tables keep the other parameters as literal text and
    // the id is set here, replacing one already in the text.
    json::Value with_id(const char* p, doc::ItemId id) {
        json::Value v = params(p);
        v["id"] = id.value;
        return v;
    }
};

TEST_F(PathType, OnPathMakesTheStory) {
    struct Case {
        const char* params;
        const char* text;
        double start;
        bool flip;
        doc::PathAlign align;
    };
    // The first case pins the defaults, the second sets every option at once, and the third shows
    // a negative start being clamped: -10 is stored as 0.
    const Case cases[] = {
        {"{}", "", 0, false, doc::PathAlign::Baseline},
        {R"({"text": "héllo", "start": 12.5, "flip": true, "align": "center"})", "héllo", 12.5, true,
         doc::PathAlign::Center},
        {R"({"start": -10})", "", 0, false, doc::PathAlign::Baseline},
    };
    for (const Case& c : cases) {
        // Each case needs a new shape, since one that already holds text is refused. The
        // translation gives the item a transform that the comparison below would notice losing.
        const doc::ItemId rect = add({10, 10, 60, 40}, geom::Affine::translate({5, 5}));
        const doc::Item before = item(rect);
        // Read after `add` and before the command, because the expected story id is worked out
        // from it: with `nextId` at 40, the story must be 41.
        const std::uint64_t next = st->doc->nextId;
        auto r = run("type.onPath", with_id(c.params, rect));
        ASSERT_TRUE(r) << c.params << ": " << r.error().message();
        const doc::StoryId story{next + 1};
        EXPECT_EQ(*r, (json::Value{{"story", story.value}}));
        ASSERT_TRUE(path(rect));
        EXPECT_EQ(*path(rect), (doc::PathType{c.start, c.flip, c.align})) << c.params;
        const doc::Story& made = *st->doc->story(story);
        EXPECT_EQ(made.text, c.text);
        EXPECT_EQ(made.frames, std::vector{rect});
        // Text positions count bytes, not characters: "héllo" puts the caret at 6. Anchor and
        // focus are equal, so it is a caret at the end of the text and not a range.
        const std::size_t len = std::string_view(c.text).size();
        const doc::TextSel& t = *st->selection.text;
        EXPECT_EQ((std::tuple{t.story, t.anchor, t.focus, t.frame}), (std::tuple{story, len, len, std::optional{rect}}));
        EXPECT_TRUE(st->selection.items.empty());
        // Putting the old content back into a copy lets one comparison cover all the other fields
        // of the item.
        doc::Item after = item(rect);
        after.content = before.content;
        EXPECT_EQ(after, before) << "nothing else of the item changes";
        ASSERT_TRUE(st->doc->check());
    }
    // Guards the literal itself: é must take two bytes (1 + 2 + 3 = 6), or the case above could
    // not tell bytes from characters.
    EXPECT_EQ(std::string_view("héllo").size(), 6u);
}

TEST_F(PathType, OnPathRefusals) {
    const doc::ItemId rect = add();
    const doc::ItemId image = add();
    change([&](doc::Document& d) {
        d.item_mut(image)->content = doc::Content(doc::Graphic{});
        return 0;
    });
    ASSERT_TRUE(run("type.onPath", with_id("{}", rect)));
    // The first case has a bad align too, yet the missing id is what gets reported. The caret is
    // in the story of `rect` at that point, so `type.onPath` does not fall back on the selection.
    const std::pair<json::Value, std::string> cases[] = {
        {params(R"({"align": "middle"})"), "invalid parameters for `type.onPath`: missing id"},
        {with_id("{}", rect), "invalid parameters for `type.onPath`: the object already holds text"},
        {with_id("{}", image), "invalid parameters for `type.onPath`: type goes on empty paths, lines and shapes"},
        {params(R"({"id": 999})"), "no such item i999"},
    };
    const auto before = st->doc;
    for (const auto& [p, message] : cases) {
        EXPECT_EQ(error("type.onPath", p), message) << p.dump();
        // Compares the shared pointers, so a refusal may not even swap in an equal copy of the
        // document.
        EXPECT_EQ(st->doc, before);
    }
    // An empty shape gets past the content check, which leaves the align value as the only reason
    // to refuse. No story may be left behind.
    const doc::ItemId fresh = add();
    const std::size_t stories = st->doc->stories.size();
    const std::string refused = error("type.onPath", with_id(R"({"align": "middle"})", fresh));
    EXPECT_TRUE(refused.starts_with("invalid parameters for `type.onPath`: align: ")) << refused;
    EXPECT_EQ(st->doc->stories.size(), stories);
    EXPECT_FALSE(path(fresh));
}

TEST_F(PathType, PathOptions) {
    const doc::ItemId rect = add();
    ASSERT_TRUE(run("type.onPath", with_id("{}", rect)));
    // The cases run in order on one shape, and each answer holds all the settings after the merge.
    // Sending flip twice keeps it true, so it sets and does not toggle; later cases omit it and it
    // stays. A start of -3 becomes 0 while align remains "ascender".
    const std::pair<const char*, const char*> cases[] = {
        {R"({"flip": true})", R"({"align":"baseline","flip":true,"start":0.0})"},
        {R"({"flip": true})", R"({"align":"baseline","flip":true,"start":0.0})"},
        {R"({"start": 12, "align": "ascender", "delete": false})", R"({"align":"ascender","flip":true,"start":12.0})"},
        {R"({"start": -3})", R"({"align":"ascender","flip":true,"start":0.0})"},
    };
    for (const auto& [p, answer] : cases) {
        auto r = run("type.pathOptions", with_id(p, rect));
        ASSERT_TRUE(r) << p << ": " << r.error().message();
        EXPECT_EQ(r->dump(), answer) << p;
    }
    // `rfind` from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(error("type.pathOptions", with_id(R"({"align": "middle"})", rect)).rfind(
                  "invalid parameters for `type.pathOptions`: align: ", 0),
              0u);
}

TEST_F(PathType, PathOptionsTarget) {
    const doc::ItemId plain = add();
    const doc::ItemId rect = add();
    ASSERT_TRUE(run("type.onPath", with_id("{}", rect)));  // the caret is now in its story
    EXPECT_EQ(run("type.pathOptions", params(R"({"start": 1})"))->at("start"), 1.0);
    EXPECT_EQ(path(rect)->start, 1.0);
    // With an item selected and no id given, the target comes from the selection instead of the
    // caret.
    select({rect});
    EXPECT_EQ(run("type.pathOptions", params(R"({"start": 2})"))->at("start"), 2.0);
    select({plain});
    EXPECT_EQ(error("type.pathOptions"), "invalid parameters for `type.pathOptions`: not type on a path");
    select({});
    EXPECT_EQ(error("type.pathOptions"), "invalid parameters for `type.pathOptions`: select type on a path");
    // A frame with text but no path options, to show that holding text is not enough.
    const doc::ItemId text_frame = change([&](doc::Document& d) {
        return d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 50, 50}, d.layers.front().id, "x", {})->first;
    });
    EXPECT_EQ(error("type.pathOptions", with_id("{}", text_frame)),
              "invalid parameters for `type.pathOptions`: not type on a path");
}

TEST_F(PathType, DeleteTakesTheTextOff) {
    const doc::ItemId rect = add();
    ASSERT_TRUE(run("type.onPath", with_id(R"({"text": "abc"})", rect)));
    // Must be read before the delete, which removes the frame that holds the story id.
    const doc::StoryId story = item(rect).content.text()->story;
    EXPECT_EQ(run("type.pathOptions", with_id(R"({"delete": true})", rect)), (json::Value{{"deleted", true}}));
    EXPECT_FALSE(st->selection.text);
    EXPECT_FALSE(st->doc->story(story));
    // Being unassigned again is what lets `type.onPath` succeed on the same shape further down.
    EXPECT_TRUE(std::holds_alternative<doc::Content::Unassigned>(item(rect).content.value));
    EXPECT_EQ(error("type.pathOptions", with_id(R"({"delete": true})", rect)),
              "invalid parameters for `type.pathOptions`: not type on a path");
    EXPECT_TRUE(run("type.onPath", with_id("{}", rect)));
    ASSERT_TRUE(st->doc->check());
}

// A story threaded on past the path keeps its other frame when the text comes off the path.
TEST_F(PathType, DeleteKeepsAThreadedStory) {
    const doc::ItemId rect = add();
    ASSERT_TRUE(run("type.onPath", with_id(R"({"text": "abc"})", rect)));
    const doc::StoryId story = item(rect).content.text()->story;
    // Threads a second frame by hand. The frame names the story and the story lists the frame;
    // both sides are set, and `check` confirms the setup before the command runs.
    const doc::ItemId next = change([&](doc::Document& d) {
        const doc::ItemId id = brivane::engine::testing::add_box(d);
        d.item_mut(id)->content = doc::Content(doc::TextFrame{story, doc::TextFrameOptions::default_()});
        d.story_mut(story)->frames.push_back(id);
        return id;
    });
    ASSERT_TRUE(st->doc->check());
    EXPECT_TRUE(run("type.pathOptions", with_id(R"({"delete": true})", rect)));
    ASSERT_TRUE(st->doc->story(story));
    // Only the path's own frame leaves the list; the story lives on in `next`.
    EXPECT_EQ(st->doc->story(story)->frames, std::vector{next});
    EXPECT_TRUE(st->doc->check());
}

}  // namespace path_type_test
