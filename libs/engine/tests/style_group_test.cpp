// Style groups by command, the style list, and a swatch's new name on an item and its members.

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "engine/cmd/style.h"
#include "engine/session.h"
#include "fixture.h"

namespace style_group_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;

// Runs the rename on a tree two groups deep: group 4 holds group 2, which holds boxes 1 and 3.
// Fill and stroke swatches must change on the outer item itself and on members at both depths,
// while the gap swatch stays.
TEST(RenameIn, GroupsAtEveryDepthAndNotTheGap) {
    auto box = [](std::uint64_t id, const char* fill, const char* stroke) {
        doc::Item item = doc::Item::new_(doc::ItemId{id}, doc::LayerId{1}, doc::Shape::Rectangle, {});
        item.fill.swatch = fill;
        item.stroke.swatch = stroke;
        // Every box carries the searched name as its gap swatch, so a rename that touched the gap
        // would show up in the rows of boxes 1 and 3.
        item.stroke.gapSwatch = "Old";
        return std::make_shared<doc::Item>(std::move(item));
    };
    // A group made here keeps the swatches that `Item::new_` gives it, which is why item 2 reads
    // "[None]" in all three columns below.
    auto group = [](std::uint64_t id, std::vector<doc::Shared<doc::Item>> members) {
        doc::Item item = doc::Item::new_(doc::ItemId{id}, doc::LayerId{1}, doc::Shape::Group, {});
        item.content = doc::Content::Group{std::move(members)};
        return item;
    };
    // This handle is kept so that box 1 has an owner outside the tree. Without it the test could
    // not tell a member that was copied and then changed from one changed in place.
    const doc::Shared<doc::Item> deep = box(1, "Old", "Other");
    doc::Shared<doc::Item> inner = std::make_shared<doc::Item>(group(2, {deep, box(3, "Other", "Old")}));
    doc::Item outer = group(4, {inner});
    // The outer item is passed by reference and takes the new name itself, so it needs matching
    // swatches of its own and not only matching members.
    outer.fill.swatch = "Old";
    outer.stroke.swatch = "Old";
    outer.stroke.gapSwatch = "Old";

    cmd::style::rename_in(outer, "Old", "New");

    std::vector<std::tuple<std::uint64_t, std::string, std::string, std::string>> seen;
    outer.walk(
        [&](const doc::Item& i) { seen.emplace_back(i.id.value, i.fill.swatch, i.stroke.swatch, i.stroke.gapSwatch); });
    // The walk gives a group before its members, hence the order 4, 2, 1, 3. Box 3 starts as fill
    // "Other" and stroke "Old" and ends as "Other", "New", with its gap still "Old".
    EXPECT_EQ(seen, (decltype(seen){{4, "New", "New", "Old"},
                                    {2, "[None]", "[None]", "[None]"},
                                    {1, "New", "Other", "Old"},
                                    {3, "Other", "New", "Old"}}));
    // The members were copied before they changed: the items shared with others are as they were.
    EXPECT_EQ(deep->fill.swatch, "Old");
    // `items[1]` of the old inner group is box 3. The stroke is still "Old" there because `outer`
    // now refers to copies of the group and the box.
    EXPECT_EQ(inner->content.group()->items[1]->stroke.swatch, "Old");
}

// The session owns the document state and `st` only points at it. Tests and commands replace
// `st->doc` as a whole, so anything reached through it belongs to one version of the document.
struct Groups : ::testing::Test {
    Session s;
    DocState* st = nullptr;

    void SetUp() override {
        s.add_document(DocState::new_(document(1, true)));
        st = s.active_state();
    }
    // Takes the parameters as JSON text and goes through `Session::execute`, so tests see the same
    // answers and error texts as any caller of a command.
    EngineResult<json::Value> run(const char* id, const char* p) { return s.execute(id, params(p)); }
    // The reference belongs to the document held right now. Call this again after a command
    // instead of keeping the result.
    const doc::Styles& styles() const { return *st->doc->styles; }
};

// The rows share one document and build on each other: the title goes from "Title" to
// "Heads/Title", "Body/Main/Title", back to "Title", and again to "Heads/Title". A row that is
// moved or removed changes the name the next ones must use.
TEST_F(Groups, MovesBetweenGroups) {
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "Title"})"));
    ASSERT_TRUE(run("style.character.create", R"({"name": "Em"})"));
    struct Case {
        const char* p;
        const char* result;  // the answer, or the error text
    };
    // A group is the part of the name before the last slash, and outer slashes are trimmed, so
    // "/Body/Main/" gives "Body/Main/Title" and "Heads//" gives "Heads/Title". A move into the
    // group a style already has is left out of the answer. Without `kind` the names are paragraph
    // styles, a wrong `kind` is refused, and the number 5 among the names is skipped.
    const Case cases[] = {
        {R"({"names": ["Title"], "group": "Heads"})", R"({"renamed": {"Title": "Heads/Title"}})"},
        {R"({"names": ["Heads/Title"], "group": "Heads"})", R"({"renamed": {}})"},
        {R"({"names": ["Heads/Title"], "group": "/Body/Main/"})", R"({"renamed": {"Heads/Title": "Body/Main/Title"}})"},
        {R"({"names": ["Body/Main/Title"], "group": ""})", R"({"renamed": {"Body/Main/Title": "Title"}})"},
        {R"({"names": ["Title"], "group": 3})", "invalid parameters for `style.group`: `group` must be a text"},
        {R"({"kind": 7, "names": ["Title"], "group": "Heads//"})",
         "invalid parameters for `style.group`: `kind` must be one of paragraph, character"},
        {R"({"names": [5, "Title"], "group": "Heads//"})", R"({"renamed": {"Title": "Heads/Title"}})"},
        {R"({"kind": "character", "names": ["Em"], "group": "Inline/"})", R"({"renamed": {"Em": "Inline/Em"}})"},
        {R"({})", R"({"renamed": {}})"},
        {R"({"kind": "Paragraph", "names": ["Heads/Title"]})",
         "invalid parameters for `style.group`: unknown kind `Paragraph`"},
        {R"({"names": ["[Basic Paragraph]"]})",
         "invalid parameters for `style.group`: `[Basic Paragraph]` is built in"},
        {R"({"kind": "character", "names": ["Heads/Title"]})",
         "invalid parameters for `style.group`: no style `Heads/Title`"},
        // A failure undoes the moves before it; a name listed twice is gone at its second turn.
        {R"({"names": ["Heads/Title", "Ghost"], "group": "X"})",
         "invalid parameters for `style.group`: no style `Ghost`"},
        {R"({"names": ["Heads/Title", "Heads/Title"], "group": "X"})",
         "invalid parameters for `style.group`: no style `Heads/Title`"},
    };
    for (const Case& c : cases) {
        // Kept for the rows that fail. In the "Ghost" row "Heads/Title" comes first and could
        // already have moved, so the comparison below also proves that no half-done work stays
        // behind.
        const auto before = st->doc;
        auto r = run("style.group", c.p);
        // The first character tells the two kinds of row apart: an answer is a JSON object, while
        // the error texts here start with a word.
        if (c.result[0] == '{') {
            // An assertion and not an expectation, because the rows after a failed move would look
            // for names that do not exist.
            ASSERT_TRUE(r) << c.p << ": " << r.error().message();
            EXPECT_EQ(*r, params(c.result)) << c.p;
        } else {
            ASSERT_FALSE(r) << c.p;
            EXPECT_EQ(r.error().message(), c.result);
            EXPECT_EQ(st->doc, before) << c.p;
        }
    }
    // The last successful moves put the styles here, so finding them shows that the refused rows
    // after those moves changed nothing.
    EXPECT_TRUE(styles().find_paragraph("Heads/Title"));
    EXPECT_TRUE(styles().find_character("Inline/Em"));
}

// «A/Title» moved out of its group beside «Title»: every reference a rename reaches follows,
// in the story's own text, a cell, a table inside that cell and a footnote; the endnote and the
// export tag keep the old name.
TEST_F(Groups, ClashTakesANumberAndReferencesFollow) {
    // The id is noted first because the story is looked up by it twice, once in the clone to be
    // prepared and once in the document the command leaves.
    const doc::StoryId id = st->doc->stories.begin()->first;
    {
        // The current document is const, so the setting is built in a clone and put in place in
        // one step at the end of this block.
        doc::Document d = st->doc->clone();
        const doc::ParaFormat old{"A/Title", {}, {}, std::nullopt};
        doc::Story& story = doc::make_mut(d.stories[id]);
        story.paras = {old};
        // One row of two cells, both in the old style. The second table is hung inside cell 1, so
        // the rename has to go from story to table to cell to table to cell to reach it.
        doc::Table outer = doc::Table::from_strings(1, {{"x", "y"}}, old, doc::CharFormat{}, 100);
        doc::Table inner = doc::Table::from_strings(2, {{"z"}}, old, doc::CharFormat{}, 50);
        outer.cells[1].text.mut().tables[2] = std::make_shared<doc::Table>(std::move(inner));
        story.tables[1] = std::make_shared<doc::Table>(std::move(outer));
        // The same note is stored as a footnote and as an endnote. The two differ only in the list
        // they hang in, so a different outcome comes from that alone.
        doc::Footnote note{1, doc::Story::new_(doc::StoryId{0})};
        note.text.paras = {old};
        story.notes.push_back(std::make_shared<doc::Footnote>(note));
        story.endnotes.push_back(std::make_shared<doc::Footnote>(note));
        doc::Styles& sheet = d.styles_mut();
        // "Title" is taken before the move, which forces the clash: "A/Title" without its group
        // would be "Title", so it must become "Title 2".
        sheet.paragraph.push_back({"Title", {}, {}, {}, {}, {}});
        sheet.paragraph.push_back({"A/Title", {}, {}, {}, {}, {}});
        // This style names the moved one as its parent and as its next style, so both kinds of
        // reference are checked on one entry.
        sheet.paragraph.push_back({"Kid", "A/Title", "A/Title", {}, {}, {}});
        doc::ObjectStyle frames;
        frames.name = "Frames";
        frames.paragraphStyle = "A/Title";
        sheet.object.push_back(frames);
        sheet.exportTags["p:A/Title"] = {"h1", ""};
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    auto r = run("style.group", R"({"kind": "paragraph", "names": ["A/Title"], "group": ""})");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r, params(R"({"renamed": {"A/Title": "Title 2"}})"));

    // Looked up again, since the command has put a new document into `st->doc`.
    const doc::Story& story = *st->doc->story(id);
    EXPECT_EQ(story.paras[0].style, "Title 2");
    const doc::Table& outer = *story.tables.at(1);
    EXPECT_EQ(outer.cells[0].text->paras[0].style, "Title 2");
    EXPECT_EQ(outer.cells[1].text->tables.at(2)->cells[0].text->paras[0].style, "Title 2");
    EXPECT_EQ(story.notes[0]->text.paras[0].style, "Title 2");
    EXPECT_EQ(story.endnotes[0]->text.paras[0].style, "A/Title");
    const doc::ParagraphStyle* kid = styles().find_paragraph("Kid");
    ASSERT_TRUE(kid);
    EXPECT_EQ(kid->basedOn, "Title 2");
    EXPECT_EQ(kid->nextStyle, "Title 2");
    EXPECT_EQ(styles().find_object("Frames")->paragraphStyle, "Title 2");
    EXPECT_TRUE(styles().exportTags.contains("p:A/Title"));
    EXPECT_FALSE(styles().exportTags.contains("p:Title 2"));
    // The style that had the name first keeps it. The number goes to the one that moved in.
    EXPECT_TRUE(styles().find_paragraph("Title"));
}

// The answer has one list for each of the five kinds, with the built-in styles of a new document
// first. Styles made later come after them, under their full names, so "Heads/Title" is listed as
// plain text and not as a nested group.
TEST_F(Groups, ListsEveryKindInOrder) {
    auto r = run("style.list", "{}");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, params(R"({"paragraph": ["[No Paragraph Style]", "[Basic Paragraph]"], "character": ["[None]"],
                            "object": ["[None]", "[Basic Graphics Frame]", "[Basic Text Frame]"],
                            "cell": ["[None]"], "table": ["[Basic Table]"]})"));
    ASSERT_TRUE(run("style.character.create", R"({"name": "Inline/Em"})"));
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "Heads/Title"})"));
    r = run("style.list", "{}");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["paragraph"], params(R"(["[No Paragraph Style]", "[Basic Paragraph]", "Heads/Title"])"));
    EXPECT_EQ((*r)["character"], params(R"(["[None]", "Inline/Em"])"));
    // Closing index 0 closes the only document, so the command is refused before it can list
    // anything. `st` must not be used from here on.
    s.close_document(0);
    EXPECT_EQ(run("style.list", "{}").error().message(),
              "command `style.list` is not available right now: no document open");
}

}  // namespace style_group_test
