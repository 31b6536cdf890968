// The text variable and named list commands, through the command table.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/vars.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/record.h"
#include "json/utf8.h"

namespace variables_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// The instance character of variable `k`.
std::string instance(std::size_t k) {
    std::string out;
    // Variable k is stored in the text as the single character U+E100 + k, from Unicode's private
    // use area. In UTF-8 that takes three bytes, which the offsets in the tests below depend on.
    json::utf8::append(out, static_cast<char32_t>(0xE100 + k));
    return out;
}

doc::TextVariable custom(std::string name, std::string text) {
    return doc::TextVariable::new_(std::move(name), doc::VarKind{doc::VarKind::Custom{std::move(text)}});
}

// A session with one document holding one text frame of a story, and no variables.
struct Variables : ::testing::Test {
    Session s;
    doc::ItemId frame;
    doc::StoryId story;

    // Builds the document completely before the session gets it, so neither the variables nor the
    // changes made by `prepare` appear in the undo history. May be called again in one test;
    // `frame` and `story` then refer to the newest document.
    void open(std::string_view content, std::vector<doc::TextVariable> vars = {},
              const std::function<void(doc::Document&, doc::Story&)>& prepare = {}) {
        doc::Document d = engine::testing::document();
        auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 360, 576}, d.layers.front().id, content,
                                     doc::ParaFormat{});
        ASSERT_TRUE(made);
        frame = made->first;
        story = made->second;
        d.textVariables = std::move(vars);
        // Runs last, when the frame, the story and the variables are in place, so it can add to
        // any of them.
        if (prepare) prepare(d, *d.story_mut(story));
        s.prefs.smartTextReflow = false;
        s.add_document(DocState::new_(std::move(d)));
    }
    DocState& st() { return *s.active_state(); }
    // Refers to the current version only; a test that compares with an earlier one keeps its own
    // DocPtr.
    const doc::Document& d() { return *st().doc; }
    EngineResult<Value> run(const char* id, Value p = Value::object()) { return s.execute(id, p); }
    std::string error(const char* id, Value p = Value::object()) {
        auto r = run(id, std::move(p));
        // The "(ok)" prefix keeps an unexpected success from matching an expected message, and
        // shows the answer when the check fails.
        return r ? "(ok) " + r->dump() : r.error().message();
    }
    // Offsets count bytes. Equal values give a plain insertion point, different ones a selected
    // range. It is set directly, so it adds no undo step.
    void caret(std::uint64_t anchor, std::uint64_t focus) {
        st().selection.text = doc::TextSel{story, anchor, focus, frame, std::nullopt};
    }
};

// ---- list and define

TEST_F(Variables, List) {
    EXPECT_EQ(error("variables.list"), "command `variables.list` is not available right now: no document open");
    open("");
    EXPECT_EQ(*run("variables.list"), Value::array());
    doc::TextVariable framed = custom("Framed", "x");
    framed.before = "<";
    framed.after = ">";
    doc::TextVariable header = doc::TextVariable::new_("Head", {doc::VarKind::RunningHeader{"H1"}});
    // The earlier document is closed first, so the next one opened is again the only one.
    s.close_document(0);
    open("", {custom("Plain", "text"), framed, header});
    // `before` and `after` are listed only when set, and `value` includes them: "x" between "<"
    // and ">" gives "<x>". The running header has null as its value in this empty story.
    EXPECT_EQ(*run("variables.list"), Value::parse(R"([
        {"index": 0, "name": "Plain", "type": "custom", "text": "text", "value": "text"},
        {"index": 1, "name": "Framed", "type": "custom", "text": "x", "before": "<", "after": ">", "value": "<x>"},
        {"index": 2, "name": "Head", "type": "runningHeader", "style": "H1", "use": "firstOnPage",
         "character": false, "value": null}])"));
}

TEST_F(Variables, Define) {
    struct Case {
        const char* params;
        const char* stored;  // the variable's JSON afterwards, or the error
    };
    // Type names must match exactly, so "Custom" is refused, while an unknown `use` such as
    // "LastOnPage" quietly becomes "firstOnPage". Leaving out the type gives a custom variable,
    // and leaving out the text an empty one. A value of the wrong type is always refused by the
    // name of its field.
    const Case cases[] = {
        {R"({"name": "V"})", R"({"name": "V", "type": "custom", "text": ""})"},
        {R"({"name": "V", "text": "t"})", R"({"name": "V", "type": "custom", "text": "t"})"},
        {R"({"name": "V", "type": "Custom"})", "invalid parameters for `variables.define`: unknown type `Custom`"},
        {R"({"type": "custom"})", "invalid parameters for `variables.define`: missing name"},
        {R"({"name": 5})", "invalid parameters for `variables.define`: `name` must be a text"},
        {R"({"name": "V", "type": "creationDate"})", R"({"name": "V", "type": "creationDate", "format": "MM/dd/yy"})"},
        {R"({"name": "V", "type": "outputDate", "format": "yyyy"})",
         R"({"name": "V", "type": "outputDate", "format": "yyyy"})"},
        {R"({"name": "V", "type": "modificationDate", "format": 3})",
         "invalid parameters for `variables.define`: `format` must be a text"},
        {R"({"name": "V", "type": "lastPageNumber", "section": true})",
         R"({"name": "V", "type": "lastPageNumber", "section": true})"},
        {R"({"name": "V", "type": "fileName", "extension": 1})",
         "invalid parameters for `variables.define`: `extension` must be true or false"},
        {R"({"name": "V", "type": "chapterNumber", "before": "Ch. ", "after": 7})",
         "invalid parameters for `variables.define`: `after` must be a text"},
        {R"({"name": "V", "type": "chapterNumber", "before": "Ch. "})",
         R"({"name": "V", "type": "chapterNumber", "before": "Ch. "})"},
        {R"({"name": "V", "type": "runningHeader"})",
         "invalid parameters for `variables.define`: runningHeader needs `style`"},
        {R"({"name": "V", "type": "runningHeader", "style": "H", "use": "LastOnPage", "character": "yes"})",
         "invalid parameters for `variables.define`: `character` must be true or false"},
        {R"({"name": "V", "type": "runningHeader", "style": "H", "use": "LastOnPage"})",
         R"({"name": "V", "type": "runningHeader", "style": "H", "use": "firstOnPage", "character": false})"},
        {R"({"name": "V", "type": "runningHeader", "style": "C", "use": "lastOnPage", "character": true})",
         R"({"name": "V", "type": "runningHeader", "style": "C", "use": "lastOnPage", "character": true})"},
    };
    for (const Case& c : cases) {
        // One variable is there already, so a new one must get index 1, and a refusal must leave
        // the count at 1.
        open("", {custom("A", "a")});
        const auto r = run("variables.define", Value::parse(c.params));
        // Stored variables are written as JSON objects, so a first character other than "{" marks
        // an expected error message.
        if (c.stored[0] != '{') {
            EXPECT_EQ(r ? r->dump() : r.error().message(), c.stored);
            EXPECT_EQ(d().textVariables.size(), 1u);
        } else {
            ASSERT_TRUE(r) << c.params << " " << r.error().message();
            EXPECT_EQ(*r, (Value{{"index", 1}}));
            ASSERT_EQ(d().textVariables.size(), 2u);
            // Both sides are compared as JSON values, so the order of the keys in the table does
            // not matter.
            EXPECT_EQ(json::to_value(d().textVariables[1]), Value::parse(c.stored)) << c.params;
        }
        s.close_document(0);
    }
}

TEST_F(Variables, RedefiningKeepsTheIndex) {
    open("", {custom("A", "a"), custom("B", "b")});
    // Instances in the text name a variable by its index, so a redefinition must replace the entry
    // in place. Moving it would make existing instances show another variable.
    EXPECT_EQ(*run("variables.define", {{"name", "A"}, {"type", "chapterNumber"}}), (Value{{"index", 0}}));
    EXPECT_EQ(*run("variables.define", {{"name", "A"}, {"text", "again"}}), (Value{{"index", 0}}));
    ASSERT_EQ(d().textVariables.size(), 2u);
    // The second definition gave no type, so the chapter number became a custom text again.
    EXPECT_EQ(d().textVariables[0], custom("A", "again"));
    EXPECT_EQ(st().history.undo.size(), 2u);
}

TEST_F(Variables, AtMost256) {
    std::vector<doc::TextVariable> vars;
    // Fills the indices 0 to 255, which is the full list.
    for (int i = 0; i < 256; ++i) vars.push_back(custom(fmt::format("v{}", i), "x"));
    open("", vars);
    EXPECT_EQ(error("variables.define", {{"name", "new"}}),
              "invalid parameters for `variables.define`: too many variables");
    // The limit applies to new names only; a variable already in the full list can still be
    // redefined.
    EXPECT_EQ(*run("variables.define", {{"name", "v255"}, {"text", "y"}}), (Value{{"index", 255}}));
    EXPECT_EQ(d().textVariables.size(), 256u);
}

// ---- insert

TEST_F(Variables, InsertRunsTextInsert) {
    open("hello world", {custom("A", "a"), custom("B", "b")});
    EXPECT_EQ(error("variables.insert", {{"name", "B"}}),
              "command `variables.insert` is not available right now: no text insertion point");
    // Selects the six bytes of "hello ", so the insertion has to replace a range rather than just
    // add a character.
    caret(0, 6);
    EXPECT_EQ(error("variables.insert"), "invalid parameters for `variables.insert`: missing name");
    // Names are matched with their case: "b" does not find "B".
    EXPECT_EQ(error("variables.insert", {{"name", "b"}}), "invalid parameters for `variables.insert`: no variable `b`");
    const auto r = run("variables.insert", {{"name", "B"}});
    ASSERT_TRUE(r) << r.error().message();
    // The position after the inserted character: it starts at 0 and takes three bytes.
    EXPECT_EQ(*r, (Value{{"pos", 3}}));
    EXPECT_EQ(d().story(story)->text, instance(1) + "world");
    // The insertion is an ordinary run of text.insert: its log line and undo step, then this row's.
    ASSERT_EQ(s.log.size(), 2u);
    EXPECT_EQ(s.log[0].first, "text.insert");
    EXPECT_EQ(s.log[0].second, (Value{{"text", instance(1)}}));
    EXPECT_EQ(s.log[1].first, "variables.insert");
    ASSERT_EQ(st().history.undo.size(), 2u);
    EXPECT_EQ(st().history.undo[0].label, "Type");
    // The typed text and the command around it are separate steps, with the inner one first, just
    // as in the log.
    EXPECT_EQ(st().history.undo[1].label, "Insert Variable");
}

TEST_F(Variables, InsertPast256IsRefused) {
    std::vector<doc::TextVariable> vars;
    // Put into the document directly, since the define command would stop at 256.
    for (int i = 0; i < 300; ++i) vars.push_back(custom(fmt::format("v{}", i), "x"));
    open("", vars);
    caret(0, 0);
    // Index 256 is the first without an instance character; v255 below is the last that can be
    // inserted.
    EXPECT_EQ(error("variables.insert", {{"name", "v256"}}),
              "invalid parameters for `variables.insert`: too many variables");
    EXPECT_TRUE(run("variables.insert", {{"name", "v255"}}));
    EXPECT_EQ(d().story(story)->text, instance(255));
}

// ---- delete

TEST_F(Variables, DeleteRefusals) {
    open("", {custom("A", "a")});
    EXPECT_EQ(error("variables.delete"), "invalid parameters for `variables.delete`: missing name");
    const DocPtr before = st().doc;
    EXPECT_EQ(error("variables.delete", {{"name", "Z"}}), "invalid parameters for `variables.delete`: no variable `Z`");
    // A refused delete leaves the very same document in place, not an equal copy.
    EXPECT_EQ(st().doc, before);
}

TEST_F(Variables, DeleteRewritesInstancesInOneText) {
    struct Case {
        std::size_t count;        // variables v0, v1, ... each of text "<i>"
        std::size_t index;        // the one deleted
        std::vector<std::size_t> before;  // the instances in the story, in order
        std::string after;        // the story afterwards
    };
    const auto t = [](std::initializer_list<std::string> parts) {
        std::string out;
        for (const std::string& p : parts) out += p;
        return out;
    };
    // Each instance of the deleted variable turns into its text, and higher indices move down by
    // one to follow the shortened list. Deleting v1 of three turns 0, 1, 2, 1 into 0, "<1>", 1,
    // "<1>". With 300 variables, deleting v5 turns 255 into 254 and 10 into 9. Deleting v260
    // changes nothing in the text, because all instances there have lower indices.
    const Case cases[] = {
        {3, 0, {0, 1, 2}, t({"<0>", instance(0), instance(1)})},
        {3, 1, {0, 1, 2, 1}, t({instance(0), "<1>", instance(1), "<1>"})},
        {3, 2, {2, 0, 1}, t({"<2>", instance(0), instance(1)})},  // the last: nothing renumbered
        {3, 1, {0, 5}, t({instance(0), instance(5)})},              // past the list: left alone
        {300, 5, {255, 10, 5}, t({instance(254), instance(9), "<5>"})},
        {300, 260, {255, 10}, t({instance(255), instance(10)})},   // no instances follow
    };
    for (const Case& c : cases) {
        std::vector<doc::TextVariable> vars;
        // Every variable has its own text, so the result shows whose text was put in.
        for (std::size_t i = 0; i < c.count; ++i) vars.push_back(custom(fmt::format("v{}", i), fmt::format("<{}>", i)));
        std::string text;
        for (std::size_t k : c.before) text += instance(k);
        open(text, vars);
        // The command succeeds with a null answer.
        ASSERT_EQ(*run("variables.delete", {{"name", fmt::format("v{}", c.index)}}), Value());
        EXPECT_EQ(d().story(story)->text, c.after) << c.count << " " << c.index;
        EXPECT_EQ(d().textVariables.size(), c.count - 1);
        s.close_document(0);
    }
}

TEST_F(Variables, ReplacementTextIsNotRewrittenAgain) {
    // The text of A itself holds the character for index 2. Put into the story, it must stay as it
    // is, while the story's own 1 and 2 become 0 and 1. Renumbering after the replacement would
    // lower the inserted character too.
    open(instance(0) + instance(1) + instance(2), {custom("A", instance(2) + "!"), custom("B", "b"), custom("C", "c")});
    ASSERT_TRUE(run("variables.delete", {{"name", "A"}}));
    EXPECT_EQ(d().story(story)->text, instance(2) + "!" + instance(0) + instance(1));
}

TEST_F(Variables, DeletingARunningHeaderRemovesItsInstances) {
    open("a" + instance(0) + "b" + instance(1),
         {doc::TextVariable::new_("H", {doc::VarKind::RunningHeader{"Heading"}}), custom("B", "b")});
    ASSERT_TRUE(run("variables.delete", {{"name", "H"}}));
    // A running header has no fixed text to leave behind, so its instance just disappears, and B
    // moves from index 1 to 0.
    EXPECT_EQ(d().story(story)->text, "ab" + instance(0));
    EXPECT_EQ(d().textVariables, std::vector<doc::TextVariable>{custom("B", "b")});
}

// Cells, footnotes and endnotes hold instances too; texts without any stay shared.
TEST_F(Variables, DeleteReachesCellsNotesAndEndnotes) {
    // Deleting A must turn `a` into "[A]", `b` into `a` and `c` into `b`, wherever they stand.
    const std::string a = instance(0), b = instance(1), c = instance(2);
    doc::StoryId other, plain;
    open("x" + a + "y" + b + "z" + c, {custom("A", "[A]"), custom("B", "b"), custom("C", "c")},
         [&](doc::Document& d, doc::Story& st) {
             // Notes and tables are all added at the end of the text, so the start of the story
             // keeps its offsets for the check below.
             st.insert_note(st.text.size(), b + "n", {});
             st.insert_endnote(st.text.size(), c + "e", {});
             st.insert_endnote(st.text.size(), "untouched", {});
             st.insert_table(st.text.size(), doc::Table::from_strings(1, {{a + c, "none"}}, {}, {}, 100));
             st.insert_table(st.text.size(), doc::Table::from_strings(2, {{"plain"}}, {}, {}, 100));
             auto more = d.add_text_frame(doc::SpreadRef::doc(0), {400, 36, 500, 100}, d.layers.front().id,
                                          "only " + a, doc::ParaFormat{});
             auto none = d.add_text_frame(doc::SpreadRef::doc(0), {400, 136, 500, 200}, d.layers.front().id,
                                          "nothing", doc::ParaFormat{});
             other = more->second;
             plain = none->second;
         });
    // Kept for comparing pointers: a text without instances must be the same object before and
    // after, not a copy.
    const DocPtr before = st().doc;
    ASSERT_TRUE(run("variables.delete", {{"name", "A"}}));
    const doc::Story& st_ = *d().story(story);
    // Twelve bytes cover the part before the notes and tables: "x[A]y" is five, each of the two
    // instances three, and "z" one.
    EXPECT_EQ(st_.text.substr(0, 12), "x[A]y" + a + "z" + b);
    EXPECT_EQ(st_.notes[0]->text.text, a + "n");
    EXPECT_EQ(st_.endnotes[0]->text.text, b + "e");
    EXPECT_EQ(st_.endnotes[1], before->story(story)->endnotes[1]);  // shared
    const doc::Table& changed = *st_.tables.at(1);
    // One cell shows both effects: the deleted variable's text, then the renumbered instance.
    EXPECT_EQ(changed.cells[0].text->text, "[A]" + b);
    EXPECT_EQ(changed.cells[1].text->text, "none");
    EXPECT_EQ(st_.tables.at(2), before->story(story)->tables.at(2));  // shared
    EXPECT_EQ(d().story(other)->text, "only [A]");
    EXPECT_EQ(d().stories.at(plain), before->stories.at(plain));  // shared
    // A rewritten story must get a higher revision than it had before.
    EXPECT_GT(st_.rev, before->story(story)->rev);
    // Undo brings every text back.
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_EQ(st().doc, before);
}

// ---- named lists

TEST_F(Variables, ListsDefineRenameAndDelete) {
    open("");
    // Gives the answer's `lists` or the error message, both as a JSON value, so one helper serves
    // successes and refusals.
    const auto lists = [&](const char* id, Value p) {
        auto r = run(id, std::move(p));
        return r ? (*r)["lists"] : Value(r.error().message());
    };
    const auto entry = [](const char* name, bool across) {
        return Value{{"name", name}, {"continueAcrossStories", across}};
    };
    EXPECT_EQ(lists("list.define", {{"name", 5}}), "invalid parameters for `list.define`: `name` must be a text");
    EXPECT_EQ(lists("list.define", Value::object()), "invalid parameters for `list.define`: missing name");
    // Null parameters are treated like an empty object and give the same message.
    EXPECT_EQ(lists("list.delete", Value()), "invalid parameters for `list.delete`: missing name");
    EXPECT_EQ(lists("list.define", {{"name", "A"}}), Value::array({entry("A", true)}));
    // No list is called X, so this creates one, directly under the new name B. An omitted
    // `continueAcrossStories` counts as true for a new list, as for A above.
    EXPECT_EQ(lists("list.define", {{"name", "X"}, {"rename", "B"}, {"continueAcrossStories", false}}),
              Value::array({entry("A", true), entry("B", false)}));
    // Defining an existing list with nothing else given changes nothing and adds no second entry.
    EXPECT_EQ(lists("list.define", {{"name", "A"}}), Value::array({entry("A", true), entry("B", false)}));
    // Renaming does not check for a clash: two lists can end up with the same name, each keeping
    // its own setting.
    EXPECT_EQ(lists("list.define", {{"name", "A"}, {"rename", "B"}}), Value::array({entry("B", true), entry("B", false)}));
    // An unknown name is no error here, unlike in `variables.delete`; the lists come back
    // unchanged.
    EXPECT_EQ(lists("list.delete", {{"name", "Z"}}), Value::array({entry("B", true), entry("B", false)}));
    // Deleting goes by name and takes every match, so both lists called B are gone.
    EXPECT_EQ(lists("list.delete", {{"name", "B"}}), Value::array());
}

}  // namespace variables_test
