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

// Runs the `style.character.*` commands on a story of 13 bytes and checks the styles made, the
// error texts and the runs the text is split into. `SetUp` builds a new session for each test;
// within a test, later steps and table rows use the styles that earlier ones made. Selections are
// written straight into the state, without a command. A refusal is checked by its message and, in
// the create and edit tables, by the document pointer: the state holds a const document, so the
// same pointer means that nothing was replaced.
struct CharStyles : ::testing::Test {
    Session s;
    DocState* st = nullptr;
    doc::StoryId story{0};

    // The story's id and text are settled before the document is moved into the session. `st` is
    // kept for the whole test, as commands replace the document inside the state and not the state
    // itself.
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
    // The reference belongs to the document held at this moment, so fetch it again after a command
    // that may have replaced the document.
    const doc::Styles& styles() const { return *st->doc->styles; }
    const doc::Story& text() const { return *st->doc->story(story); }
    // The old selection is cleared first so that no selected item is left beside the text. The
    // offsets are stored as given, even reversed or past the end, which leaves putting them right
    // to the command under test.
    void select(std::uint64_t anchor, std::uint64_t focus) {
        st->selection = {};
        st->selection.text = doc::TextSel{story, anchor, focus, std::nullopt, std::nullopt};
    }
    // Each run as start, end, style and the number of its overrides.
    using Runs = std::vector<std::tuple<std::size_t, std::size_t, std::string, std::size_t>>;
    // Nothing is merged here: where a test expects one run over the whole text, the story itself
    // must have joined its neighbours.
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
    // The rows run in order on one document. "Body" is given twice, so the second becomes "Body
    // 2", which "Kid" then takes as its parent. A refused create must not use up its name: "Kid"
    // is refused once for an unknown parent and later made under that very name, without a number
    // added.
    const Case cases[] = {
        {R"({})", "Character Style 1"},
        {R"({"name": ["x"]})", "invalid parameters for `style.character.create`: `name` must be a text"},
        {R"({"name": "Body"})", "Body"},  // a paragraph style's name is free here
        {R"({"name": "Body"})", "Body 2"},
        {R"({"name": ""})", "invalid parameters for `style.character.create`: a style needs a name"},
        {R"({"name": "Kid", "basedOn": "Nobody", "chars": {"size": 9}})",
         "invalid parameters for `style.character.create`: no character style `Nobody`"},
        {R"({"name": "Kid", "basedOn": "Body 2", "chars": {"size": 9, "fontStyle": "Italic"}})", "Kid"},
        {R"({"name": "Bad", "chars": {"size": 9, "bogus": 1}})",
         "invalid parameters for `style.character.create`: unknown attribute `bogus`"},
        {R"({"name": "Bad", "chars": {"size": "big"}})",
         "invalid parameters for `style.character.create`: `chars.size` must be a number"},
        {R"({"name": "Plain", "basedOn": 4})",
         "invalid parameters for `style.character.create`: `basedOn` must be a style name, or null for none"},
        // A paragraph's attributes are no character style's: refused by name, never passed over.
        {R"({"name": "Plain", "basedOn": null, "para": {"bogus": 1}})",
         "invalid parameters for `style.character.create`: `para` is not a parameter of `style.character.create`"},
        {R"({"name": "Plain", "basedOn": null})", "Plain"},
    };
    for (const Case& c : cases) {
        // Holding the old pointer keeps that document alive, so the comparison after a refusal
        // can't be misled by a new document at the same address.
        const auto before = st->doc;
        auto r = run("style.character.create", c.p);
        // A row that expects an error but succeeds comes in here too, and fails because its error
        // text is not the name returned.
        if (r && c.result) {
            EXPECT_EQ(*r, (json::Value{{"name", c.result}})) << c.p;
            // A new style is added at the end of the list.
            EXPECT_EQ(styles().character.back().name, c.result) << c.p;
        } else {
            ASSERT_FALSE(r) << c.p;
            if (c.result) EXPECT_EQ(r.error().message(), c.result) << c.p;
            else
                EXPECT_TRUE(r.error().message().starts_with("invalid parameters for `style.character.create`: ")) << r.error().message();
            EXPECT_EQ(st->doc, before) << c.p;
        }
    }
    const doc::CharacterStyle* kid = styles().find_character("Kid");
    ASSERT_TRUE(kid);
    EXPECT_EQ(kid->basedOn, "Body 2");
    EXPECT_EQ(kid->chars.count(), 2u);
    // A null "basedOn" is accepted and means no parent, whereas the number 4 was refused.
    EXPECT_EQ(styles().find_character("Plain")->basedOn, std::nullopt);
    EXPECT_EQ(styles().find_character("Plain")->chars.count(), 0u);
}

// The edit follows the paragraph styles' rules: attributes merged, `rename` and `basedOn` carried
// out (every use renamed; no loop of parents) or refused; "[None]" is no style to edit; names
// beginning with "[" are the built-in ones'. Every refusal leaves the document as it was.
TEST_F(CharStyles, EditRenamesAndReparentsOrRefuses) {
    // The parents form a chain, Kid on Em on Base, and Em is also applied to text below. Renaming
    // Em therefore has to reach both a child style and a run.
    ASSERT_TRUE(run("style.character.create", R"({"name": "Base"})"));
    ASSERT_TRUE(run("style.character.create", R"({"name": "Em", "basedOn": "Base", "chars": {"size": 9}})"));
    ASSERT_TRUE(run("style.character.create", R"({"name": "Kid", "basedOn": "Em"})"));
    ASSERT_TRUE(run("style.character.create", R"({"name": "Other"})"));
    select(0, 3);
    ASSERT_TRUE(run("style.character.apply", R"({"name": "Em"})"));
    const std::string edit = "invalid parameters for `style.character.edit`: ";
    struct Case {
        const char* p;
        std::string error;  // empty: succeeds
    };
    // The one row that succeeds comes last, because it renames "Em" and the rows before it still
    // need that name. Style names are matched by case, so "em" finds nothing. Basing Em on Kid is
    // refused because Kid is already based on Em, and Em on itself is the shortest such loop.
    const Case cases[] = {
        {R"({"chars": {"size": 1}})", edit + "missing name"},
        {R"({"name": "em"})", edit + "no such style"},
        {R"({"name": "Em", "chars": {"nope": 1}})", "invalid parameters for `style.character.edit`: unknown attribute `nope`"},
        {R"({"name": "[None]", "chars": {"size": 30}})", edit + "`[None]` stands for no character style and can't be edited"},
        {R"({"name": "[None]", "rename": "Plain"})", edit + "`[None]` stands for no character style and can't be edited"},
        {R"({"name": "Em", "rename": "Other"})", edit + "a character style named `Other` already exists"},
        {R"({"name": "Em", "rename": "[Mine]"})", edit + "names beginning with `[` belong to built-in styles"},
        {R"({"name": "Em", "basedOn": "Kid"})", edit + "based-on would create a cycle"},
        {R"({"name": "Em", "basedOn": "Em"})", edit + "based-on would create a cycle"},
        {R"({"name": "Em", "rename": "Strong", "basedOn": null, "chars": {"fontStyle": "Italic", "size": null}})", ""},
    };
    for (const Case& c : cases) {
        const auto before = st->doc;
        EXPECT_EQ(error("style.character.edit", c.p), c.error.empty() ? "(ok)" : c.error) << c.p;
        if (!c.error.empty()) {
            EXPECT_EQ(st->doc, before) << c.p;
        }
    }
    EXPECT_EQ(error("style.character.create", R"({"name": "[Mine]"})"),
              "invalid parameters for `style.character.create`: names beginning with `[` belong to built-in styles");
    // The new style is not yet in the list when its parent is looked up, so naming itself gives an
    // unknown style and not a cycle.
    EXPECT_EQ(error("style.character.create", R"({"name": "Self", "basedOn": "Self"})"),
              "invalid parameters for `style.character.create`: no character style `Self`");
    const doc::CharacterStyle* strong = styles().find_character("Strong");
    ASSERT_TRUE(strong);
    EXPECT_FALSE(styles().find_character("Em"));
    EXPECT_EQ(strong->basedOn, std::nullopt);
    // A null attribute in an edit removes nothing: "size" was sent as null and still counts beside
    // "fontStyle".
    EXPECT_EQ(strong->chars.count(), 2u);  // the size kept, the style added
    EXPECT_EQ(styles().find_character("Kid")->basedOn, "Strong");  // its parent renamed with it
    // The front run is the one over bytes 0 to 3, styled before the edit.
    EXPECT_EQ(std::get<2>(runs().front()), "Strong");              // and the text's runs
    EXPECT_EQ(styles().find_character("[None]")->chars.count(), 0u);
}

TEST_F(CharStyles, ApplyToRanges) {
    ASSERT_TRUE(run("style.character.create", R"({"name": "Em"})"));
    // Nothing is selected yet, and that is reported before any parameter is looked at.
    EXPECT_EQ(error("style.character.apply", R"({"name": "Em"})"),
              "command `style.character.apply` is not available right now: select text or a text frame");
    // A caret is enough to make the command available, so the errors about its parameters can be
    // reached.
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
    // Each row starts from the runs the one before it left. 1..6 cuts the single run in three. 9
    // to 4 is a backward selection, read as 4..9, and joins the styled 1..6 into 1..9. 99 is cut
    // to 13, and clearing the style leaves one run again. A caret changes no text, so the revision
    // stays put; each of the others moves it by one, however many runs it touches.
    const Case cases[] = {
        {1, 1, "Em", {{0, 13, "[None]", 0}}, 0},                                        // a caret
        {99, 99, "Em", {{0, 13, "[None]", 0}}, 0},                                      // a caret past the end
        {1, 6, "Em", {{0, 1, "[None]", 0}, {1, 6, "Em", 0}, {6, 13, "[None]", 0}}, 1},  // splits
        {9, 4, "Em", {{0, 1, "[None]", 0}, {1, 9, "Em", 0}, {9, 13, "[None]", 0}}, 1},  // joins
        {0, 99, "[None]", {{0, 13, "[None]", 0}}, 1},
    };
    for (const Case& c : cases) {
        select(c.anchor, c.focus);
        // Read anew for each row, so `revs` is the step made by that row alone.
        const std::uint64_t rev = text().rev;
        ASSERT_EQ(error("style.character.apply", (std::string(R"({"name": ")") + c.name + "\"}").c_str()), "(ok)");
        EXPECT_EQ(runs(), c.runs) << c.anchor << ".." << c.focus;
        EXPECT_EQ(text().rev, rev + c.revs) << c.anchor << ".." << c.focus;
    }

    // "[None]" over styled runs with overrides: the style goes, the overrides stay.
    {
        doc::Document d = st->doc->clone();
        doc::Story& t = doc::make_mut(d.stories[story]);
        // Bytes 2 to 8 get both the style and one override, so that the two can be told apart when
        // the style is taken off.
        t.format_chars(2, 8, [](doc::CharFormat& f) {
            f.style = "Em";
            (void)f.over.mut().set_json("size", 20);
        });
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    // The range begins before the styled run and ends inside it. The run is cut at 5: 2..5 loses
    // "Em" but still counts its override, and 5..8 keeps both.
    select(0, 5);
    ASSERT_TRUE(run("style.character.apply", R"({"name": "[None]"})"));
    EXPECT_EQ(runs(), (Runs{{0, 2, "[None]", 0}, {2, 5, "[None]", 1}, {5, 8, "Em", 1}, {8, 13, "[None]", 0}}));
    // Only characters were restyled; the paragraph keeps its own style.
    EXPECT_TRUE(text().paras[0].style == "[Basic Paragraph]");
}

TEST_F(CharStyles, ApplyToASelectedFrame) {
    ASSERT_TRUE(run("style.character.create", R"({"name": "Em"})"));
    // The frame selected: its whole story.
    st->selection = {};
    // Only the frame is selected, with no text range, and the style must reach all 13 bytes of the
    // story it shows.
    st->selection.items = {text().frames.at(0)};
    ASSERT_TRUE(run("style.character.apply", R"({"name": "Em"})"));
    EXPECT_EQ(runs(), (Runs{{0, 13, "Em", 0}}));
}

}  // namespace style_char_test
