// Character styles by command: names, attributes, the edit's limits and applying to ranges.

#include <gtest/gtest.h>

#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "fixture.h"

namespace style_char_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;

struct CharStyles : ::testing::Test {
    Session s;
    DocState* st = nullptr;
    doc::StoryId story{0};

    void SetUp() override {
        doc::Document d = document(1, true);
        story = d.stories.begin()->first;
        ASSERT_TRUE(d.set_story_text(story, "one\ntwo\nthree"));
        s.add_document(DocState::new_(std::move(d)));
        st = s.active_state();
    }
    EngineResult<json::Value> run(const char* id, const char* p) { return s.execute(id, params(p)); }
    std::string error(const char* id, const char* p) {
        auto r = run(id, p);
        return r ? "(ok)" : r.error().message();
    }
    const doc::Styles& styles() const { return *st->doc->styles; }
    const doc::Story& text() const { return *st->doc->story(story); }
    void select(std::uint64_t anchor, std::uint64_t focus) {
        st->selection = {};
        st->selection.text = doc::TextSel{story, anchor, focus, std::nullopt, std::nullopt};
    }
    // Each run as start, end, style and the number of its overrides.
    using Runs = std::vector<std::tuple<std::size_t, std::size_t, std::string, std::size_t>>;
    Runs runs() const {
        Runs out;
        for (doc::RunSpan r : text().runs()) out.emplace_back(r.start, r.end, r.format->style, r.format->over->count());
        return out;
    }
};

TEST_F(CharStyles, CreateNamesParentsAndRefusals) {
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "Body"})"));
    struct Case {
        const char* p;
        const char* result;  // the name made, the error text, or null for a refusal of the value's reader
    };
    const Case cases[] = {
        {R"({})", "Character Style 1"},
        {R"({"name": ["x"]})", "Character Style 1 2"},
        {R"({"name": "Body"})", "Body"},  // a paragraph style's name is free here
        {R"({"name": "Body"})", "Body 2"},
        {R"({"name": ""})", ""},
        {R"({"name": "Kid", "basedOn": "Nobody", "chars": {"size": 9, "fontStyle": "Italic"}})", "Kid"},
        {R"({"name": "Bad", "chars": {"size": 9, "bogus": 1}})",
         "invalid parameters for `style`: unknown attribute `bogus`"},
        {R"({"name": "Bad", "chars": {"size": "big"}})", nullptr},
        {R"({"name": "Plain", "basedOn": 4, "chars": 5, "para": {"bogus": 1}})", "Plain"},
    };
    for (const Case& c : cases) {
        const auto before = st->doc;
        auto r = run("style.character.create", c.p);
        if (r && c.result) {
            EXPECT_EQ(*r, (json::Value{{"name", c.result}})) << c.p;
            EXPECT_EQ(styles().character.back().name, c.result) << c.p;
        } else {
            ASSERT_FALSE(r) << c.p;
            if (c.result) EXPECT_EQ(r.error().message(), c.result) << c.p;
            else
                EXPECT_TRUE(r.error().message().starts_with("invalid parameters for `style`: ")) << r.error().message();
            EXPECT_EQ(st->doc, before) << c.p;
        }
    }
    const doc::CharacterStyle* kid = styles().find_character("Kid");
    ASSERT_TRUE(kid);
    EXPECT_EQ(kid->basedOn, "Nobody");
    EXPECT_EQ(kid->chars.count(), 2u);
    EXPECT_EQ(styles().find_character("Plain")->basedOn, std::nullopt);
    EXPECT_EQ(styles().find_character("Plain")->chars.count(), 0u);
}

TEST_F(CharStyles, EditMergesAttributesOnly) {
    ASSERT_TRUE(run("style.character.create", R"({"name": "Em", "basedOn": "Base", "chars": {"size": 9}})"));
    struct Case {
        const char* p;
        const char* error;  // null: succeeds
    };
    const Case cases[] = {
        {R"({"chars": {"size": 1}})", "invalid parameters for `style.character.edit`: missing name"},
        {R"({"name": "em"})", "invalid parameters for `style.character.edit`: no such style"},
        {R"({"name": "Em", "chars": {"nope": 1}})", "invalid parameters for `style`: unknown attribute `nope`"},
        {R"({"name": "Em", "rename": "Strong", "basedOn": null, "chars": {"fontStyle": "Italic", "size": null}})",
         nullptr},
        {R"({"name": "[None]", "chars": {"underline": true}})", nullptr},
    };
    for (const Case& c : cases) {
        const auto before = st->doc;
        EXPECT_EQ(error("style.character.edit", c.p), c.error ? c.error : "(ok)") << c.p;
        if (c.error) {
            EXPECT_EQ(st->doc, before) << c.p;
        }
    }
    const doc::CharacterStyle* em = styles().find_character("Em");
    ASSERT_TRUE(em);
    EXPECT_FALSE(styles().find_character("Strong"));
    EXPECT_EQ(em->basedOn, "Base");
    EXPECT_EQ(em->chars.count(), 2u);  // the size kept, the style added
    EXPECT_EQ(styles().find_character("[None]")->chars.count(), 1u);
}

TEST_F(CharStyles, ApplyToRanges) {
    ASSERT_TRUE(run("style.character.create", R"({"name": "Em"})"));
    EXPECT_EQ(error("style.character.apply", R"({"name": "Em"})"),
              "command `style.character.apply` is not available right now: select text or a text frame");
    select(1, 1);
    EXPECT_EQ(error("style.character.apply", R"({})"), "invalid parameters for `style.character.apply`: missing name");
    EXPECT_EQ(error("style.character.apply", R"({"name": "em"})"),
              "invalid parameters for `style.character.apply`: no character style `em`");

    struct Case {
        std::uint64_t anchor, focus;
        const char* name;
        Runs runs;
        std::uint64_t revs;  // how far the story's revision moves
    };
    const Case cases[] = {
        {1, 1, "Em", {{0, 13, "[None]", 0}}, 0},                                        // a caret
        {99, 99, "Em", {{0, 13, "[None]", 0}}, 0},                                      // a caret past the end
        {1, 6, "Em", {{0, 1, "[None]", 0}, {1, 6, "Em", 0}, {6, 13, "[None]", 0}}, 1},  // splits
        {9, 4, "Em", {{0, 1, "[None]", 0}, {1, 9, "Em", 0}, {9, 13, "[None]", 0}}, 1},  // joins
        {0, 99, "[None]", {{0, 13, "[None]", 0}}, 1},
    };
    for (const Case& c : cases) {
        select(c.anchor, c.focus);
        const std::uint64_t rev = text().rev;
        ASSERT_EQ(error("style.character.apply", (std::string(R"({"name": ")") + c.name + "\"}").c_str()), "(ok)");
        EXPECT_EQ(runs(), c.runs) << c.anchor << ".." << c.focus;
        EXPECT_EQ(text().rev, rev + c.revs) << c.anchor << ".." << c.focus;
    }

    // "[None]" over styled runs with overrides: the style goes, the overrides stay.
    {
        doc::Document d = st->doc->clone();
        doc::Story& t = doc::make_mut(d.stories[story]);
        t.format_chars(2, 8, [](doc::CharFormat& f) {
            f.style = "Em";
            (void)f.over.mut().set_json("size", 20);
        });
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    select(0, 5);
    ASSERT_TRUE(run("style.character.apply", R"({"name": "[None]"})"));
    EXPECT_EQ(runs(), (Runs{{0, 2, "[None]", 0}, {2, 5, "[None]", 1}, {5, 8, "Em", 1}, {8, 13, "[None]", 0}}));
    EXPECT_TRUE(text().paras[0].style == "[Basic Paragraph]");
}

TEST_F(CharStyles, ApplyToASelectedFrame) {
    ASSERT_TRUE(run("style.character.create", R"({"name": "Em"})"));
    // The frame selected: its whole story.
    st->selection = {};
    st->selection.items = {text().frames.at(0)};
    ASSERT_TRUE(run("style.character.apply", R"({"name": "Em"})"));
    EXPECT_EQ(runs(), (Runs{{0, 13, "Em", 0}}));
}

}  // namespace style_char_test
