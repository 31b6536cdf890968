// Paragraph styles by command, renaming a style everywhere, and the formatting targets.

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/style.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "fixture.h"

namespace style_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;

// Fills the story id until `SetUp` has read the real one from the document.
constexpr std::uint64_t NO_ID = 0;

// The story is "one\ntwo\nthree", 13 characters long. Its paragraphs start at 0, 4 and 8, and the
// selections and ranges in the tests below are counted from those offsets.
struct Styles : ::testing::Test {
    Session s;
    DocState* st = nullptr;
    doc::StoryId story{NO_ID};

    void SetUp() override {
        doc::Document d = document(1, true);
        story = d.stories.begin()->first;
        ASSERT_TRUE(d.set_story_text(story, "one\ntwo\nthree"));
        s.add_document(DocState::new_(std::move(d)));
        st = s.active_state();
    }
    EngineResult<json::Value> run(const char* id, const char* p) { return s.execute(id, params(p)); }
    // Turns either outcome into one text, so that a comparison which fails shows the error that
    // came instead of "(ok)".
    std::string error(const char* id, const char* p) {
        auto r = run(id, p);
        return r ? "(ok)" : r.error().message();
    }
    const doc::Styles& styles() const { return *st->doc->styles; }
    // Null when the sheet has no such style. The pointer leads into the current document, so fetch
    // it again after a command.
    const doc::ParagraphStyle* para_style(std::string_view name) const { return styles().find_paragraph(name); }
    const doc::Story& text() const { return *st->doc->story(story); }
    // Lists the story's own paragraphs in order. Text in table cells and notes is not looked at,
    // so tests check that separately.
    std::vector<std::string> para_styles() const {
        std::vector<std::string> out;
        for (const doc::ParaFormat& p : text().paras) out.push_back(p.style);
        return out;
    }
    // Clears cells and items along with the old text selection, so only this range is left for a
    // command to work on. The anchor may lie after the focus and either may lie beyond the text;
    // tests use both.
    void select(std::uint64_t anchor, std::uint64_t focus) {
        st->selection = {};
        st->selection.text = doc::TextSel{story, anchor, focus, std::nullopt, std::nullopt};
    }
};

// The rows run on one sheet, so a name made in one row is taken in the next.
TEST_F(Styles, CreateNamesAttributesAndRefusals) {
    struct Case {
        const char* p;
        const char* result;  // the name made, or the error text
    };
    // "Body 2" is already there when "Body" is asked for again, so the number goes on to "Body 3".
    // A parent must exist, while a next style need not: "Nope" is refused and "Later" is stored.
    // With several bad attributes the report follows the order of their names, not the order
    // written: `bogus` and `align` are named although `zeta` stands first. A parameter the command
    // does not know is refused with a suggestion.
    const Case cases[] = {
        {R"({})", "Paragraph Style 1"},
        {R"({"name": 7})", "invalid parameters for `style.paragraph.create`: `name` must be a text"},
        {R"({"name": "Body"})", "Body"},
        {R"({"name": "Body 2"})", "Body 2"},
        {R"({"name": "Body"})", "Body 3"},
        {R"({"name": ""})", "invalid parameters for `style.paragraph.create`: a style needs a name"},
        {R"({"name": "Child", "basedOn": "Nope"})", "invalid parameters for `style.paragraph.create`: no style `Nope`"},
        {R"({"name": "Child", "basedOn": "Body", "nextStyle": "Later"})", "Child"},
        {R"({"name": "X", "para": {"zeta": 1, "align": "center", "bogus": 1}})",
         "invalid parameters for `style.paragraph.create`: unknown attribute `bogus`"},
        {R"({"name": "X", "para": {"zeta": 1, "align": 5}})",
         "invalid parameters for `style.paragraph.create`: `para.align` must be a text"},
        {R"({"name": "X", "chars": {"size": 9, "bogus": true}})",
         "invalid parameters for `style.paragraph.create`: unknown attribute `bogus`"},
        {R"({"name": "Sel", "fromSelection": true, "para": {"align": "center"}, "para2": 1})",
         "invalid parameters for `style.paragraph.create`: `para2` is not a parameter of `style.paragraph.create` (did "
         "you mean `para`?)"},
        {R"({"name": "Sel", "fromSelection": true, "para": {"align": "center"}})", "Sel"},
    };
    for (const Case& c : cases) {
        // A success must add exactly one style and a refusal none, so a style that was half made
        // before a bad attribute was found would be noticed.
        const std::size_t before = styles().paragraph.size();
        auto r = run("style.paragraph.create", c.p);
        // The row does not say which outcome is due. An unexpected refusal still fails, because
        // its message is then compared with a style name.
        if (r) {
            EXPECT_EQ((*r)["name"], c.result) << c.p;
            EXPECT_EQ(styles().paragraph.size(), before + 1) << c.p;
            EXPECT_EQ(styles().paragraph.back().name, c.result) << c.p;
        } else {
            EXPECT_EQ(r.error().message(), c.result) << c.p;
            EXPECT_EQ(styles().paragraph.size(), before) << c.p;
        }
    }
    const doc::ParagraphStyle* child = para_style("Child");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->basedOn, "Body");
    EXPECT_EQ(child->nextStyle, "Later");
    // Without a readable selection the style holds the parameters' attributes alone.
    const doc::ParagraphStyle* sel = para_style("Sel");
    ASSERT_TRUE(sel);
    // Only `align` was given, and nothing is selected for `fromSelection` to read, so the style
    // sets one paragraph attribute and no character attributes.
    EXPECT_EQ(sel->para.count(), 1u);
    EXPECT_EQ(sel->chars.count(), 0u);
}

// What the selection reports: a right-aligned paragraph in 20-point type.
EngineResult<json::Value> fake_selection_attrs(Session&, const json::Value&) {
    // Whole property sets are reported, not just the three values set here. That is why the style
    // made from this answer holds every paragraph and character attribute.
    doc::ParaProps para;
    para.align = doc::Align::Right;
    para.leftIndent = 9;
    doc::CharProps chars;
    chars.size = 20;
    // The answer has the two members `para` and `chars`, the same names the create command uses
    // for its own attributes.
    json::Value out = json::Value::object();
    out["para"] = doc::to_json(para);
    out["chars"] = doc::to_json(chars);
    return out;
}

// Replaces the command that reports the selection's attributes with a fixed answer, so the test
// needs no real selection. It works because the create command finds that command through the
// session's table.
TEST_F(Styles, CreateFromSelection) {
    // The rows are copied, so exchanging one affects just this session and not the command table
    // the other tests use.
    std::vector<cmd::CommandSpec> rows(cmd::command_specs().begin(), cmd::command_specs().end());
    for (cmd::CommandSpec& row : rows)
        if (row.id == "type.selectionAttrs") row.run = fake_selection_attrs;
    s.table = rows;
    ASSERT_TRUE(run("style.paragraph.create",
                    R"({"name": "S", "fromSelection": true, "para": {"leftIndent": 3}, "chars": {"size": 8}})"));
    const doc::ParagraphStyle* made = para_style("S");
    ASSERT_TRUE(made);
    // All attributes are present because the reported sets are complete. The parameters replace
    // single values in them and do not replace the sets.
    EXPECT_EQ(made->para.count(), doc::para_attribute_count);
    EXPECT_EQ(made->chars.count(), doc::char_attribute_count);
    const doc::ResolvedPara resolved = styles().resolve_para_style("S");
    // The alignment comes from the selection. The parameters win where both have a value: the
    // indent is 3 and not 9, the size 8 and not 20.
    EXPECT_EQ(resolved.para.align, doc::Align::Right);
    EXPECT_EQ(resolved.para.leftIndent, 3.0);
    EXPECT_EQ(resolved.chars.size, 8.0);
    // "fromSelection" must be true or false: another type is refused, and false takes nothing.
    EXPECT_FALSE(run("style.paragraph.create", R"({"name": "T", "fromSelection": 1})"));
    // A refused create leaves no style behind, so the name "T" is still free for the next call and
    // gets no number.
    EXPECT_FALSE(para_style("T"));
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "T", "fromSelection": false})"));
    EXPECT_EQ(para_style("T")->para.count(), 0u);
}

// B is based on A throughout the table, which makes both cycle rows possible: A on itself, and A
// on B, which would run from A to B and back to A.
TEST_F(Styles, EditCyclesParentsAttributesAndRename) {
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "A", "para": {"align": "center", "leftIndent": 4}})"));
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "B", "basedOn": "A", "nextStyle": "A"})"));
    struct Case {
        const char* p;
        const char* error;  // null: succeeds
    };
    // Each row but the last is refused as a whole. Renaming B to "A" also carries an indent, and
    // `basedOn` 5 comes with other valid values, yet none of those may be stored. For "Ghost"
    // based on itself the missing style is reported, not the cycle. In the last row `nextStyle` is
    // accepted without being applied, and a null attribute sets nothing, so only `rightIndent` is
    // stored.
    const Case cases[] = {
        {R"({"rename": "x"})", "invalid parameters for `style.paragraph.edit`: missing name"},
        {R"({"name": "Ghost", "basedOn": "Ghost"})", "invalid parameters for `style.paragraph.edit`: no style `Ghost`"},
        {R"({"name": "A", "basedOn": "A"})",
         "invalid parameters for `style.paragraph.edit`: based-on would create a cycle"},
        {R"({"name": "A", "basedOn": "B"})",
         "invalid parameters for `style.paragraph.edit`: based-on would create a cycle"},
        {R"({"name": "Ghost"})", "invalid parameters for `style.paragraph.edit`: no style `Ghost`"},
        {R"({"name": "B", "rename": "A", "para": {"leftIndent": 9}})",
         "invalid parameters for `style.paragraph.edit`: a paragraph style named `A` already exists"},
        {R"({"name": "B", "rename": "[Basic Paragraph]"})",
         "invalid parameters for `style.paragraph.edit`: a paragraph style named `[Basic Paragraph]` already exists"},
        {R"({"name": "A", "para": {"nope": 1}})", "invalid parameters for `style.paragraph.edit`: unknown attribute `nope`"},
        {R"({"name": "B", "basedOn": 5, "nextStyle": "Z", "para": {"align": null, "rightIndent": 2}})",
         "invalid parameters for `style.paragraph.edit`: `basedOn` must be a style name, or null for none"},
        {R"({"name": "B", "basedOn": true})",
         "invalid parameters for `style.paragraph.edit`: `basedOn` must be a style name, or null for none"},
        {R"({"name": "B", "basedOn": "Missing"})", "invalid parameters for `style.paragraph.edit`: no style `Missing`"},
        {R"({"name": "B", "rename": ""})", "invalid parameters for `style.paragraph.edit`: a style needs a name"},
        {R"({"name": "B", "nextStyle": "Z", "para": {"align": null, "rightIndent": 2}})", nullptr},
    };
    for (const Case& c : cases) {
        // Compared after a refusal, to show that no part of the edit reached the document.
        const auto before = st->doc;
        const std::string got = error("style.paragraph.edit", c.p);
        if (c.error) {
            EXPECT_EQ(got, c.error) << c.p;
            EXPECT_EQ(st->doc, before) << c.p;
        } else {
            EXPECT_EQ(got, "(ok)") << c.p;
        }
    }
    const doc::ParagraphStyle* b = para_style("B");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->basedOn, "A");      // refused parents leave it
    EXPECT_EQ(b->nextStyle, "A");    // never changed here
    EXPECT_EQ(b->para.count(), 1u);  // the null member set nothing
    // A merge keeps what the parameters do not name.
    ASSERT_TRUE(run("style.paragraph.edit", R"({"name": "A", "para": {"align": "right"}})"));
    // A began with an alignment and an indent. The edit names only the alignment, so the count
    // stays at two.
    EXPECT_EQ(para_style("A")->para.count(), 2u);

    // An explicit null takes the parent away. That differs from leaving `basedOn` out, which keeps
    // it, as B's parent after the table shows.
    ASSERT_TRUE(run("style.paragraph.edit", R"({"name": "B", "basedOn": null})"));
    EXPECT_EQ(para_style("B")->basedOn, std::nullopt);

    // Built-in styles keep their names (new text and the object styles fall back on them); their
    // attributes are edited like any other's.
    const auto before = st->doc;
    EXPECT_EQ(error("style.paragraph.edit", R"({"name": "[Basic Paragraph]", "rename": "Plain"})"),
              "invalid parameters for `style.paragraph.edit`: built-in styles can't be renamed");
    EXPECT_EQ(st->doc, before);
    // Giving a built-in style the name it already has is not a rename, so the call passes and its
    // attributes are still applied.
    ASSERT_TRUE(run("style.paragraph.edit",
                    R"({"name": "[Basic Paragraph]", "rename": "[Basic Paragraph]", "para": {"align": "right"}})"));
    EXPECT_FALSE(para_style("Plain"));
    // The refused rename to "Plain" must not have reached the paragraphs or the object style that
    // refer to the built-in name.
    EXPECT_EQ(para_styles(), (std::vector<std::string>{"[Basic Paragraph]", "[Basic Paragraph]", "[Basic Paragraph]"}));
    EXPECT_EQ(styles().find_object("[Basic Text Frame]")->paragraphStyle, "[Basic Paragraph]");

    // A style of the user's never takes a built-in kind of name: it could then never be renamed
    // or deleted again.
    const auto kept = st->doc;
    // Inside the loop `params` is the row's text and hides the helper function of that name. The
    // calls still work because `error` takes the text and does the conversion itself.
    for (const auto& [id, params] : std::vector<std::pair<const char*, const char*>>{
             {"style.paragraph.create", R"({"name": "[Draft]"})"},
             {"style.paragraph.edit", R"({"name": "B", "rename": "[Draft]"})"},
         }) {
        EXPECT_EQ(error(id, params), "invalid parameters for `" + std::string(id) +
                                         "`: names beginning with `[` belong to built-in styles")
            << params;
        EXPECT_EQ(st->doc, kept) << params;
    }
    // Just the first character of a name matters. A bracket further on is allowed.
    ASSERT_TRUE(run("style.paragraph.edit", R"({"name": "B", "rename": "Draft [1]"})"));
    EXPECT_TRUE(para_style("Draft [1]"));
}

// A story whose texts reach every place a rename visits: its own paragraphs, a table's cell, a
// table inside that cell, a footnote, and an endnote that is not visited.
TEST(RenameStyle, ReachAndRevisions) {
    // Calls the rename directly on a document, without a session, so the copy made below shows
    // what the function itself does to shared parts.
    doc::Document d = document(1, true);
    const doc::StoryId id = d.stories.begin()->first;
    {
        doc::Story& story = doc::make_mut(d.stories[id]);
        story.text = "a";
        const doc::ParaFormat body{"Old", {}, {}, std::nullopt};
        story.paras = {body};
        // Both cells of this table use the old style, and cell 1 also holds a second table whose
        // cell uses it too. Each level therefore has something to rename.
        doc::Table outer = doc::Table::from_strings(1, {{"x", "y"}}, body, doc::CharFormat{}, 100);
        doc::Table inner = doc::Table::from_strings(2, {{"z"}}, body, doc::CharFormat{}, 50);
        outer.cells[1].text.mut().tables[2] = std::make_shared<doc::Table>(std::move(inner));
        story.tables[1] = std::make_shared<doc::Table>(std::move(outer));
        doc::Footnote note{1, doc::Story::new_(doc::StoryId{0})};
        note.text.paras = {body};
        // The same note goes into both lists, so the only difference between the footnote and the
        // endnote is which list is visited.
        story.notes.push_back(std::make_shared<doc::Footnote>(note));
        story.endnotes.push_back(std::make_shared<doc::Footnote>(note));
    }
    // The style names itself as parent and as next style, so one entry shows that the name and
    // both references are rewritten.
    doc::make_mut(d.styles).paragraph.push_back({"Old", "Old", "Old", {}, {}, {}});
    // Taken after the setting is complete and before the rename. It supplies the revisions to
    // compare with and shows that data shared with another document is copied before it is
    // changed.
    const doc::Document before = d.clone();

    cmd::style::rename_style(d, cmd::style::Kind::Paragraph, "Old", "New");

    const doc::Story& story = *d.story(id);
    const doc::Story& was = *before.story(id);
    EXPECT_EQ(story.paras[0].style, "New");
    // Goes up by one, although the story's own paragraph, its table and its note all changed.
    // Cells and notes are stories too and count their own revisions.
    EXPECT_EQ(story.rev, was.rev + 1);
    const doc::Table& outer = *story.tables.at(1);
    // Cell 1 changed in its own paragraph and in the table inside it, and still goes up by one,
    // just like cell 0.
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(outer.cells[c].text->paras[0].style, "New");
        EXPECT_EQ(outer.cells[c].text->rev, was.tables.at(1)->cells[c].text->rev + 1);
    }
    const doc::Story& inner_cell = outer.cells[1].text->tables.at(2)->cells[0].text;
    EXPECT_EQ(inner_cell.paras[0].style, "New");
    EXPECT_EQ(story.notes[0]->text.paras[0].style, "New");
    EXPECT_EQ(story.notes[0]->text.rev, was.notes[0]->text.rev + 1);
    EXPECT_EQ(story.endnotes[0]->text.paras[0].style, "Old");
    const doc::ParagraphStyle& renamed = d.styles->paragraph.back();
    EXPECT_EQ(renamed.name, "New");
    EXPECT_EQ(renamed.basedOn, "New");
    EXPECT_EQ(renamed.nextStyle, "New");
    // The snapshot before is untouched.
    EXPECT_EQ(was.paras[0].style, "Old");
    EXPECT_EQ(was.tables.at(1)->cells[0].text->paras[0].style, "Old");
}

// Deleting a style moves the paragraphs that use it to a replacement: the one given, or "[Basic
// Paragraph]" if there is none.
TEST_F(Styles, DeleteReplacesTopLevelParagraphsOnly) {
    EXPECT_EQ(error("style.paragraph.delete", R"({"name": "[Basic Paragraph]"})"),
              "invalid parameters for `style.paragraph.delete`: built-in styles can't be deleted");
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "Body"})"));
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "Kid", "basedOn": "Body"})"));
    {
        // One paragraph in a style no sheet has, one in Body, and a cell in Body.
        doc::Document d = st->doc->clone();
        // Set directly, because "Gone" is in no style sheet and a command that looks the name up
        // would refuse it.
        doc::Story& t = doc::make_mut(d.stories[story]);
        t.paras.mut(0).style = "Gone";
        t.paras.mut(1).style = "Body";
        t.paras.mut(1).para.mut().set_json("align", "center");
        doc::Table table = doc::Table::from_strings(1, {{"c"}}, {"Body", {}, {}, std::nullopt}, {}, 10);
        t.tables[1] = std::make_shared<doc::Table>(std::move(table));
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    const std::uint64_t rev = text().rev;
    // A name missing from the sheet is no error here. Its paragraphs still move to the
    // replacement, so paragraph 0 goes from "Gone" to "Kid".
    ASSERT_TRUE(run("style.paragraph.delete", R"({"name": "Gone", "replaceWith": "Kid"})"));
    // Two built-in styles plus "Body" and "Kid": there was no "Gone" to remove.
    EXPECT_EQ(styles().paragraph.size(), 4u);
    // The wrong type is refused before anything is removed, so "Body" is still there for the next
    // call to delete.
    EXPECT_EQ(error("style.paragraph.delete", R"({"name": "Body", "replaceWith": 3})"),
              "invalid parameters for `style.paragraph.delete`: `replaceWith` must be a text");
    ASSERT_TRUE(run("style.paragraph.delete", R"({"name": "Body"})"));
    EXPECT_FALSE(para_style("Body"));
    EXPECT_EQ(para_style("Kid")->basedOn, "Body");
    // Paragraph 0 kept "Kid" from the first delete, paragraph 1 fell back from "Body", and
    // paragraph 2 had the basic style all along.
    EXPECT_EQ(para_styles(), (std::vector<std::string>{"Kid", "[Basic Paragraph]", "[Basic Paragraph]"}));
    // The centred alignment set above is still there: a paragraph that loses its style keeps its
    // own overrides.
    EXPECT_EQ(text().paras[1].para->count(), 1u);
    EXPECT_EQ(text().tables.at(1)->cells[0].text->paras[0].style, "Body");
    EXPECT_EQ(text().rev, rev);
}

// Checks which paragraphs a selection stands for, and then what `clearOverrides` removes.
TEST_F(Styles, ApplyRangesAndClearOverrides) {
    ASSERT_TRUE(run("style.paragraph.create", R"({"name": "Head"})"));
    EXPECT_EQ(error("style.paragraph.apply", R"({})"),
              "command `style.paragraph.apply` is not available right now: select text or a text frame");
    // A selection is needed before the name can be tested, because without one the command is
    // refused as not available, as just seen.
    select(1, 1);
    EXPECT_EQ(error("style.paragraph.apply", R"({"name": 3})"),
              "invalid parameters for `style.paragraph.apply`: `name` must be a text");
    EXPECT_EQ(error("style.paragraph.apply", R"({"name": "head"})"),
              "invalid parameters for `style.paragraph.apply`: no paragraph style `head`");

    struct Case {
        std::uint64_t anchor, focus;
        std::vector<std::string> styles;
    };
    const std::string H = "Head", B = "[Basic Paragraph]";
    // With paragraphs starting at 0, 4 and 8, the range 2 to 4 touches the second paragraph at its
    // very start and includes it. An offset of 99 is far beyond the 13 characters and counts as
    // the end of the text.
    const Case cases[] = {
        {1, 1, {H, B, B}},    // a caret's paragraph
        {2, 4, {H, H, B}},    // ending right after "\n": the next one too
        {6, 2, {H, H, B}},    // either order
        {99, 99, {B, B, H}},  // beyond the text: the last
    };
    for (const Case& c : cases) {
        // Runs while the previous row's selection is still set. It covers exactly the paragraphs
        // that row changed, so all three are back in the basic style before the new selection is
        // made.
        ASSERT_TRUE(run("style.paragraph.apply", R"({"name": "[Basic Paragraph]"})")) << "reset";
        select(c.anchor, c.focus);
        const std::uint64_t rev = text().rev;
        ASSERT_TRUE(run("style.paragraph.apply", R"({"name": "Head"})"));
        EXPECT_EQ(para_styles(), c.styles) << c.anchor << ".." << c.focus;
        // One revision for each call, whether it restyles one paragraph or two.
        EXPECT_EQ(text().rev, rev + 1);
    }

    // Overrides: paragraph 1 and 2 with their own values, runs with overrides across the text.
    {
        doc::Document d = st->doc->clone();
        doc::Story& t = doc::make_mut(d.stories[story]);
        // All three paragraphs and the whole text get overrides, so whatever lies outside the
        // selection can show that it was left alone.
        t.paras.for_each_mut([](doc::ParaFormat& p) { p.para.mut().set_json("align", "center"); });
        t.format_chars(0, t.text.size(), [](doc::CharFormat& f) {
            f.style = "Strong";
            (void)f.over.mut().set_json("size", 20);
        });
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    select(1, 5);  // "one\nt": paragraphs 0 and 1
    ASSERT_TRUE(run("style.paragraph.apply", R"({"name": "Head"})"));
    // Without `clearOverrides` the paragraph's own alignment outlives the new style.
    EXPECT_EQ(text().paras[0].para->count(), 1u);
    const std::uint64_t rev = text().rev;
    ASSERT_TRUE(run("style.paragraph.apply", R"({"name": "Head", "clearOverrides": true})"));
    // A plain apply adds one revision, as in the table above. Clearing the overrides adds a
    // second.
    EXPECT_EQ(text().rev, rev + 2);
    EXPECT_TRUE(text().paras[0].para->is_empty());
    EXPECT_TRUE(text().paras[1].para->is_empty());
    EXPECT_FALSE(text().paras[2].para->is_empty());
    // Runs: "one\ntwo" cleared, the "\n" after "two" and "three" keep theirs; styles stay.
    std::vector<std::tuple<std::size_t, std::size_t, std::string, std::size_t>> runs;
    for (doc::RunSpan r : text().runs()) runs.emplace_back(r.start, r.end, r.format->style, r.format->over->count());
    // The selection 1 to 5 is widened to whole paragraphs, 0 to 7, before the character overrides
    // go. The text was one run and now splits at 7, since only the first part lost its size. The
    // character style "Strong" is not an override and stays in both.
    EXPECT_EQ(runs, (decltype(runs){{0, 7, "Strong", 0}, {7, 13, "Strong", 1}}));
}

// Follows the order in which the kinds of selection are tried, from cells to frames to text, and
// what each one yields.
TEST_F(Styles, FormatTargetsFollowTheSelection) {
    using cmd::text::format_targets;
    using cmd::text::FormatTarget;
    doc::ItemId frame = text().frames.at(0);
    {
        // A 2 × 3 table with the first row's first two cells merged, and a group around a box.
        doc::Document d = st->doc->clone();
        doc::Story& t = doc::make_mut(d.stories[story]);
        // The cells are stored row by row, so `cells[0]` is row 0, column 0. Spanning two columns,
        // it covers the cell holding "c", which must then never show up as a target.
        doc::Table table = doc::Table::from_strings(4, {{"ab", "c", "def"}, {"g", "", "hi"}}, {}, {}, 90);
        table.cells[0].colSpan = 2;
        t.tables[4] = std::make_shared<doc::Table>(std::move(table));
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    // A cell's target runs over its whole text, so the expected length is that of the string put
    // in above, such as 3 for "def".
    auto cell = [&](std::uint64_t r, std::uint64_t c, std::uint64_t len) {
        return FormatTarget{story, doc::CellAddr{4, r, c}, 0, len};
    };
    // Cells: owners only, the range cut at the grid's edge, a merged cell outside the range left out.
    st->selection = {};
    st->selection.cells = doc::TableSel{story, 4, {0, 0, 9, 9}};
    // The range up to row 9 and column 9 is cut to the 2 × 3 grid. Five targets remain of six
    // cells, because the covered one at (0, 1) is left out. The empty cell at (1, 1) stays in,
    // with length 0.
    EXPECT_EQ(format_targets(s),
              (std::vector{cell(0, 0, 2), cell(0, 2, 3), cell(1, 0, 1), cell(1, 1, 0), cell(1, 2, 2)}));
    // Columns 1 and 2 of row 0: the first is covered by the merged cell, whose owner at column 0
    // lies outside the range, so only "def" is left.
    st->selection.cells = doc::TableSel{story, 4, {0, 1, 0, 2}};
    EXPECT_EQ(format_targets(s), (std::vector{cell(0, 2, 3)}));
    // The table has rows 0 and 1, so a range that starts at row 5 is empty after the cut.
    st->selection.cells = doc::TableSel{story, 4, {5, 0, 6, 1}};
    EXPECT_TRUE(format_targets(s).empty());
    // A missing table falls through to the frames.
    st->selection.cells = doc::TableSel{story, 99, {0, 0, 0, 0}};
    st->selection.items = {frame, doc::ItemId{9999}, frame};
    // The frame is listed twice and gives one target, the whole story from 0 to 13. The unknown id
    // between the two is skipped.
    EXPECT_EQ(format_targets(s), (std::vector{FormatTarget{story, std::nullopt, 0, 13}}));
    // A group holding the frame contributes nothing.
    {
        doc::Document d = st->doc->clone();
        // The copy keeps the frame's text content and gets a new id, so the group really has a
        // text frame as its member and no two items share an id.
        doc::Item member = *d.item(frame);
        member.id = doc::ItemId{++d.nextId};
        doc::Item group = doc::Item::new_(doc::ItemId{++d.nextId}, member.layer, doc::Shape::Group, {});
        group.content = doc::Content::Group{{std::make_shared<doc::Item>(std::move(member))}};
        // The group is the only selected item, and the cell selection still names the missing
        // table, so the targets can only come from the group.
        st->selection.items = {*d.insert_item(doc::SpreadRef::doc(0), std::move(group))};
        st->doc = std::make_shared<const doc::Document>(std::move(d));
    }
    EXPECT_TRUE(format_targets(s).empty());
    // The text selection.
    st->selection = {};
    st->selection.text = doc::TextSel{story, 9, 3, std::nullopt, doc::CellAddr{4, 0, 2}};
    // The anchor 9 and focus 3 come out in order as 3 to 9, together with the selection's cell.
    // The offsets are passed on as given and are not cut to the cell's text, "def".
    EXPECT_EQ(format_targets(s), (std::vector{FormatTarget{story, doc::CellAddr{4, 0, 2}, 3, 9}}));
}

}  // namespace

}  // namespace style_test
