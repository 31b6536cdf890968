// The `condition` rows: the list with its palette, colours and names, the marks set on selected
// text, and renames and deletions that reach every text of a story (cells and footnotes too).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/conditions.h"
#include "fixture.h"

namespace conditions_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// The runs as "start-end:names" ("start-end" without conditions).
std::vector<std::string> marks(const doc::Story& story) {
    std::vector<std::string> out;
    for (const doc::RunSpan r : story.runs()) {
        std::string names;
        // The list is optional, so a run without conditions has no list at all and comes out as
        // its bare range. The check below holds storage to that: clearing the last name must drop
        // the list, not leave an empty one.
        if (const auto& list = r.format->over->conditions) {
            EXPECT_FALSE(list->empty()) << "an empty list is never stored";
            // Names keep their stored order, so the tests tell `A,B` from `B,A`. A colon goes
            // before the first name and a comma before the next: a run 0-2 with B then A gives
            // "0-2:B,A".
            for (const std::string& n : *list) names += (names.empty() ? ":" : ",") + n;
        }
        out.push_back(fmt::format("{}-{}{}", r.start, r.end, names));
    }
    return out;
}

struct Conditions : engine::testing::TableStory {
    // The undo stack in its stored order: `back()` is the latest edit, and the size tells whether
    // a command left a step.
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& e : st().history.undo) out.push_back(e.label);
        return out;
    }
    Value list() { return *run("condition.list"); }
};

TEST_F(Conditions, NewColoursAndNames) {
    open("Hello world");
    // The default colours in the order they are handed out. The seventh condition, C6, wraps round
    // to the first, hence `i % 6` below.
    const Value palette[] = {{79, 153, 255}, {255, 79, 79},  {79, 255, 79},
                             {255, 179, 79}, {179, 79, 255}, {79, 230, 230}};
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(run("condition.new", {{"name", fmt::format("C{}", i)}}));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(list()[i]["color"], palette[i % 6]) << i;
    ASSERT_TRUE(run("condition.delete", {{"name", "C0"}}));
    // Six left: the next takes entry 0 again.
    const struct {
        Value params;
        // The dumped answer when the command succeeds, the full error message when it is refused.
        std::string answer;
        Value color;  // of the condition made, when made
        // Row E shows how input is cleaned: the name loses white space on both sides, Unicode
        // spaces included, 300 and -5 are held to 255 and 0, 127.9 is cut to 127, and a fourth
        // element is ignored even though it is no number.
        bool visible = true;
    } cases[] = {
        {{{"name", "D"}}, R"({"name":"D"})", palette[0]},
        {{{"name", "  E\u2003"}, {"color", {300, -5, 127.9, "x"}}, {"visible", false}},
         R"({"name":"E"})",
         {255, 0, 127},
         false},
        {{{"name", "F"}, {"color", {1, 2}}, {"visible", "no"}},
         "invalid parameters for `condition.new`: `visible` must be true or false",
         nullptr},
        {{{"name", "F"}, {"color", {1, 2}}}, R"({"name":"F"})", palette[2]},
        {{{"name", "G"}, {"color", "red"}}, "invalid parameters for `condition.new`: `color` must be a list", nullptr},
        {{{"name", "H"}, {"color", {1, "2", 3}}}, R"({"name":"H"})", palette[3]},
        {{{"name", "   "}}, "invalid parameters for `condition.new`: `name` required", nullptr},
        {{{"name", 5}}, "invalid parameters for `condition.new`: `name` must be a text", nullptr},
        {Value::object(), "invalid parameters for `condition.new`: `name` required", nullptr},
        {{{"name", " D "}}, "invalid parameters for `condition.new`: a condition named `D` exists", nullptr},
    };
    // The rows build on one another, since a success lengthens the list and the default colour
    // follows its length. Eight conditions stand before F, so it takes entry 8 % 6 = 2; nine stand
    // before H, so it takes entry 3. The refusal of G in between uses up no colour. A list too
    // short, or with a text among its first three elements, counts as no colour given.
    for (const auto& c : cases) {
        const std::size_t before = list().size(), undo = labels().size();
        auto r = run("condition.new", c.params);
        EXPECT_EQ(r ? r->dump() : r.error().message(), c.answer) << c.params.dump();
        // A success is one undo step; a refusal leaves neither a step nor a list entry.
        EXPECT_EQ(labels().size(), undo + (r ? 1 : 0));
        if (!r) {
            EXPECT_EQ(list().size(), before);
            continue;
        }
        EXPECT_EQ(labels().back(), "New Condition…");
        EXPECT_EQ(list().back(), (Value{{"name", (*r)["name"]}, {"color", c.color}, {"visible", c.visible}}));
    }
    // A channel is cut to a whole number and held to 0–255: 0.9 gives 0, 255.5 gives 255, and so
    // does 1e9.
    EXPECT_EQ(cmd::conditions::color_param(Value{{"color", {0.9, 255.5, 1e9}}}), (doc::Rgb8{0, 255, 255}));
    EXPECT_FALSE(cmd::conditions::color_param(Value::array()));
}

TEST_F(Conditions, OptionsAndDelete) {
    open("Hello world");
    ASSERT_TRUE(run("condition.new", {{"name", "A"}, {"color", {1, 1, 1}}}));
    ASSERT_TRUE(run("condition.new", {{"name", "B"}, {"color", {2, 2, 2}}}));
    const Value start = list();
    // `to` is trimmed before the search for a duplicate, so " B " clashes with B, while `name`
    // must match exactly, so " A" is not found. In the last row both are wrong, Z being no
    // condition, and the clash is what gets reported.
    const std::pair<Value, const char*> refused[] = {
        {{{"name", "A"}, {"to", " B "}, {"color", {9, 9, 9}}},
         "invalid parameters for `condition.options`: a condition named `B` exists"},
        {{{"name", " A"}, {"visible", false}}, "invalid parameters for `condition.options`: no condition ` A`"},
        {{{"name", "Z"}, {"to", "B"}}, "invalid parameters for `condition.options`: a condition named `B` exists"},
    };
    for (const auto& [params, message] : refused) EXPECT_EQ(error("condition.options", params), message);
    EXPECT_EQ(error("condition.delete", {{"name", "a"}}),
              "invalid parameters for `condition.delete`: no condition `a`");
    // The first refused row also carried a colour: a refusal applies no part of its parameters.
    EXPECT_EQ(list(), start);
    EXPECT_TRUE(labels().size() == 2);

    // A to A (and a blank "to") only sets colour and visibility.
    ASSERT_TRUE(run("condition.options", {{"name", "A"}, {"to", "A"}, {"color", {7, 8, 9}}, {"visible", false}}));
    // {1, 2} has too few channels to be a colour, so {7, 8, 9} from the call before stays.
    // `visible` is left out and stays false as well.
    ASSERT_TRUE(run("condition.options", {{"name", "A"}, {"to", "  "}, {"color", {1, 2}}}));
    EXPECT_EQ(list()[0], (Value{{"name", "A"}, {"color", {7, 8, 9}}, {"visible", false}}));
    ASSERT_TRUE(run("condition.options", {{"name", "A"}, {"to", " C "}}));
    EXPECT_EQ(list()[0]["name"], "C");
    EXPECT_EQ(labels().back(), "Condition Options…");
    ASSERT_TRUE(run("condition.delete", {{"name", "C"}}));
    EXPECT_EQ(labels().back(), "Delete Condition");
    EXPECT_EQ(list(), (Value::array({{{"name", "B"}, {"color", {2, 2, 2}}, {"visible", true}}})));
}

TEST_F(Conditions, ApplyToSelectedText) {
    open("Hello world");
    for (const char* n : {"A", "B"}) ASSERT_TRUE(run("condition.new", {{"name", n}}));
    const struct {
        // The anchor may lie after the focus: {5, 0} marks the same text as {0, 5}.
        std::uint64_t anchor, focus;
        Value params;
        // The whole story's runs after the step, not just the selected part.
        std::vector<std::string> runs;
    } steps[] = {
        {3, 3, {{"name", "A"}}, {"0-11"}},  // a caret changes nothing
        {5, 0, {{"name", "A"}}, {"0-5:A", "5-11"}},
        {0, 5, {{"name", "B"}}, {"0-5:A,B", "5-11"}},
        {0, 5, {{"name", "A"}}, {"0-5:B,A", "5-11"}},
        {2, 4, {{"name", "A"}, {"on", false}}, {"0-2:B,A", "2-4:B", "4-5:B,A", "5-11"}},
        {1, 3, {{"name", "B"}, {"only", true}}, {"0-1:B,A", "1-4:B", "4-5:B,A", "5-11"}},
        {0, 11, {{"name", nullptr}, {"on", true}}, {"0-1:B,A", "1-4:B", "4-5:B,A", "5-11"}},
        {0, 2, {{"name", "A"}, {"on", false}, {"only", true}}, {"0-2", "2-4:B", "4-5:B,A", "5-11"}},
        {0, 11, {{"name", nullptr}, {"only", true}}, {"0-11"}},
    };
    // The steps build on one another. Applying a name puts it last, so A applied again turns `A,B`
    // into `B,A`. `only` replaces the list: B alone on 1-3 leaves 1-2 and 2-4 alike, and they join
    // as 1-4. With `on` false, `only` clears the other names too, and a null name clears them over
    // the selection.
    for (const auto& step : steps) {
        caret(step.anchor, step.focus);
        ASSERT_TRUE(run("condition.apply", step.params)) << step.params.dump();
        EXPECT_EQ(marks(text()), step.runs) << step.params.dump();
        // The first step is a caret that changes no run, yet the label before it was "New
        // Condition…": the command records its step even then.
        EXPECT_EQ(labels().back(), "Apply Condition");
    }
    // Some text is selected, so the refusal below can only come from the name, which is matched by
    // case.
    caret(0, 5);
    const std::size_t undo = labels().size();
    EXPECT_EQ(error("condition.apply", {{"name", "a"}}), "invalid parameters for `condition.apply`: no condition `a`");
    EXPECT_EQ(labels().size(), undo);
    // Without a selection the command is unavailable, although A exists and the parameters are
    // good.
    st().selection = {};
    EXPECT_EQ(error("condition.apply", {{"name", "A"}}),
              "command `condition.apply` is not available right now: no text insertion point");
}

// Renaming or deleting a condition reaches the marks of the story's table cells and of its
// footnotes, so that no stale name keeps or hides their text.
TEST_F(Conditions, RenameAndDeleteReachCellsAndFootnotes) {
    std::uint64_t note = 0, table = 0;
    open("ab\ncd", {36, 36, 336, 576}, [&](doc::Document& d, doc::Story& s) {
        table = s.table_at(s.insert_table(3, engine::testing::grid(++d.nextId, {{"one", "two"}}))).value();
        note = s.insert_note(1, "note text", doc::ParaFormat{});
    });
    for (const char* n : {"A", "B"}) ASSERT_TRUE(run("condition.new", {{"name", n}}));
    // Row 0, column 1 holds "two": three characters, hence the range 0-3 below.
    const doc::CellAddr cell{table, 0, 1};
    const doc::CellAddr foot = doc::CellAddr::footnote(note);
    const auto apply = [&](std::optional<doc::CellAddr> where, std::uint64_t from, std::uint64_t to, const char* name) {
        caret(from, to, where);
        ASSERT_TRUE(run("condition.apply", {{"name", name}}));
    };
    // An empty address means the body of the story; the others lead to the cell and the footnote.
    apply(std::nullopt, 0, 1, "A");
    apply(cell, 0, 3, "A");
    apply(foot, 0, 4, "A");
    apply(foot, 0, 9, "B");
    // The document is looked up on each call, because commands between the calls change which one
    // the state holds. The body's length is likewise read from the story, so the expectation does
    // not depend on how much room the table and the note take up in its text.
    const auto texts = [&] {
        const doc::Document& d = *st().doc;
        return std::vector{marks(*d.text_story(story, std::nullopt)), marks(*d.text_story(story, cell)),
                           marks(*d.text_story(story, foot))};
    };
    using V = std::vector<std::string>;
    ASSERT_EQ(texts(),
              (std::vector<V>{{"0-1:A", "1-" + std::to_string(text().text.size())}, {"0-3:A"}, {"0-4:A,B", "4-9:B"}}));
    // A rename keeps the name's place in the list: `A,B` becomes `C,B`, not `B,C`.
    ASSERT_TRUE(run("condition.options", {{"name", "A"}, {"to", "C"}}));
    EXPECT_EQ(texts(),
              (std::vector<V>{{"0-1:C", "1-" + std::to_string(text().text.size())}, {"0-3:C"}, {"0-4:C,B", "4-9:B"}}));
    // Where C was the sole name the run loses its list and joins its neighbour; in the footnote
    // 0-4 is left with B and joins 4-9 as 0-9.
    ASSERT_TRUE(run("condition.delete", {{"name", "C"}}));
    EXPECT_EQ(texts(), (std::vector<V>{{"0-" + std::to_string(text().text.size())}, {"0-3"}, {"0-9:B"}}));
    // A story that never carried the name is not made the edit's own.
    ASSERT_TRUE(run("condition.delete", {{"name", "B"}}));
    EXPECT_EQ(texts()[2], (V{"0-9"}));
    ASSERT_TRUE(run("condition.new", {{"name", "Q"}}));
    // Held until the end, so the old story stays alive and an equal address can only mean the same
    // object, not a new one at a reused address.
    const auto shared = st().doc->stories.at(story);
    ASSERT_TRUE(run("condition.delete", {{"name", "Q"}}));
    EXPECT_EQ(st().doc->stories.at(story).get(), shared.get());
}

}  // namespace conditions_test
