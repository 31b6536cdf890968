/*
 * Checks how a script's text becomes steps, how later steps use the results of earlier ones, and
 * how a whole script runs as one command. The parsing and reference tests call `script::parse` and
 * `script::resolve` directly, without a session, so they see the bare error texts. The tests on
 * the `Scripts` fixture go through `Session::execute` with `script.run`, where the same errors
 * arrive wrapped in the command's name and often the step's. They also pin what a script leaves
 * behind: one undo entry for its edits, even after a failure or at the history's limit, and a
 * session still usable after scripts nested too deeply.
 */
#include "engine/script.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/guard.h"

#include "engine/session.h"
#include "fixture.h"

namespace script_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;

TEST(Script, ParseForms) {
    // The text mixes the accepted line forms: a bare command, a command followed by JSON after a
    // space or after `=`, and a JSON object on its own line. Blank lines and both comment styles
    // give no step, and the carriage return before one line end must not spoil the JSON, so five
    // steps remain.
    auto steps = script::parse(
        "\n\n  # comment\n// other\nedit.undo\nlayer.new {\"name\": \"Notes\"}\r\nlayer.new={\"a\": 1}\n"
        "edit.undo 5\n{\"command\": \"x.y\", \"params\": null}\n");
    ASSERT_TRUE(steps) << steps.error().text();
    ASSERT_EQ(steps->size(), 5u);
    EXPECT_EQ((*steps)[0].command, "edit.undo");
    // A command without parameters gets an empty object, not null.
    EXPECT_EQ((*steps)[0].params, json::Value::object());
    EXPECT_EQ((*steps)[1].params, params(R"({"name": "Notes"})"));
    EXPECT_EQ((*steps)[2].command, "layer.new");
    // After a command name any JSON value is taken as it stands, here a plain number. The object
    // form is stricter: `"params": 3` is refused in the error cases below.
    EXPECT_EQ((*steps)[3].params, json::Value(5));
    EXPECT_EQ((*steps)[4].command, "x.y");
    // A text without steps is a valid script of length zero, not an error.
    for (const char* empty : {"", "   \n\t", "# only\n\n// comments"}) {
        auto none = script::parse(empty);
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->empty());
    }
    // The space before the bracket must not keep the text from being read as one JSON array.
    auto array = script::parse(R"( [{"command": "a.b", "params": {"x": 1}}] )");
    ASSERT_TRUE(array);
    EXPECT_EQ((*array)[0].params, params(R"({"x": 1})"));

    const std::pair<const char*, const char*> errors[] = {
        {"[{}]", "step 0: missing `command`"},
        {R"([{"command": "a"}, 5])", "step 1: missing `command`"},
        {R"([{"command": "a", "params": []}])", "step 0: `params` must be an object"},
        {"[1,", "script: "},
        {"\n\n\nlayer.new {bad", "line 1: "},
        {"a.b\n{\"command\": \"\"}", "line 2: missing `command`"},
        {"a.b\n# x\n{\"command\": \"c\", \"params\": 3}", "line 3: `params` must be an object"},
    };
    for (const auto& [text, message] : errors) {
        auto r = script::parse(text);
        ASSERT_FALSE(r) << text;
        // Only the start of the message is compared, because the JSON parser's own words may
        // follow, as after "script: ".
        EXPECT_EQ(r.error().text().rfind(message, 0), 0u) << r.error().text();
    }
}

TEST(Script, References) {
    const std::vector<json::Value> results{params(R"({"index": 3, "ids": [7, 8], "page": {"n": 1}})"),
                                           json::Value("text")};
    // A string that is one whole reference is replaced by the value itself, so "$0.index" becomes
    // the number 3. Inside other text only the `${...}` form counts: a text goes in without its
    // quotes and an object as compact JSON. "$" alone, "Total: $5" and "$0 and more" therefore
    // stay as written. Values inside arrays and objects are resolved too, but object keys are not,
    // as the key "$0" in the last case shows.
    const std::pair<const char*, const char*> cases[] = {
        {R"("$0.index")", "3"},
        {R"("$last")", R"("text")"},
        {R"("$+0.ids.+1")", "8"},
        {R"("Guide ${0.index} added")", R"("Guide 3 added")"},
        {R"("${last}!")", R"("text!")"},
        {R"("p ${0.page}")", R"("p {\"n\":1}")"},
        {R"("$")", R"("$")"},
        {R"("Total: $5")", R"("Total: $5")"},
        {R"("$0 and more")", R"("$0 and more")"},
        {R"({"$0": ["$1", 2, null]})", R"({"$0":["text",2,null]})"},
    };
    for (const auto& [in, out] : cases) {
        auto r = script::resolve(params(in), results);
        ASSERT_TRUE(r) << in << ": " << r.error().text();
        EXPECT_EQ(r->dump(), out) << in;
    }
    std::vector<json::Value> big{json::Value{{"long", std::string(200, 'x')}}};
    // An error quotes the value it searched, cut to 120 characters: `{"long":"` takes 9, so 111 of
    // the 200 x's are left before the ellipsis. An unclosed `${` is an error, unlike a stray `$`
    // within text.
    const std::tuple<const char*, std::vector<json::Value>, std::string> failures[] = {
        {R"("$0")", {}, "`$0`: step 0 hasn't run (only 0 have)"},
        {R"("$last")", {}, "`$last` before any step"},
        {R"("$x")", {}, "bad reference `$x`"},
        {R"("$+")", {}, "bad reference `$+`"},
        {R"("$5")", results, "`$5`: step 5 hasn't run (only 2 have)"},
        {R"("${0")", results, R"(unclosed `${` in "${0")"},
        {R"("$0.nope")", results, R"(`$0.nope`: no `nope` in {"ids":[7,8],"index":3,"page":{"n":1}})"},
        {R"("$0.ids.2")", results, "`$0.ids.2`: no `2` in [7,8]"},
        {R"("$0.x")", big, "`$0.x`: no `x` in {\"long\":\"" + std::string(111, 'x') + "…"},
    };
    for (const auto& [in, res, message] : failures) {
        auto r = script::resolve(params(in), res);
        ASSERT_FALSE(r) << in;
        EXPECT_EQ(r.error().text(), message);
    }
}

struct Scripts : ::testing::Test {
    Session s;
    DocState* st = nullptr;
    void SetUp() override {
        doc::Document d = document();
        add_box(d);
        add_box(d, 0, {300, 300, 400, 400});
        s.add_document(DocState::new_(std::move(d)));
        // Taken once the document has been added; the tests keep using this pointer, which works
        // because none of them opens or closes a document.
        st = s.active_state();
    }
    EngineResult<json::Value> run(const std::string& text) {
        return s.execute("script.run", json::Value{{"text", text}});
    }
};

TEST_F(Scripts, RunsThroughExecuteAndUndoesAsOne) {
    const DocPtr before = st->doc;
    // The second step receives the text "rgb" out of the first step's result, from a reference
    // inside an array. Its own result is null, which still takes a place in `results`, so the
    // position there always matches the step number.
    auto r =
        run("edit.transparencyBlendSpace {\"space\": \"rgb\"}\nselection.set {\"ids\": [\"$0.space\"]}\n"
            "edit.clear {\"ids\": [1]}");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->dump(), R"({"results":[{"space":"rgb"},null,{"deleted":1}],"steps":3})");
    ASSERT_EQ(st->history.undo.size(), 1u);
    EXPECT_EQ(st->history.undo.back().label, "Run Script");
    // The steps were logged, then the script.
    ASSERT_GE(s.log.size(), 4u);
    EXPECT_EQ(s.log[0].first, "edit.transparencyBlendSpace");
    EXPECT_EQ(s.log.back().first, "script.run");
    ASSERT_TRUE(s.execute("edit.undo", json::Value::object()));
    // The very snapshot from before the script must come back, not just an equal document: the
    // pointers are compared.
    EXPECT_EQ(st->doc, before);

    auto empty = run("  # nothing\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->dump(), R"({"results":[],"steps":0})");
}

TEST_F(Scripts, Failures) {
    // When a step fails to run, the message gives its number, counted from 0 even for a script
    // written as lines, and its command in parentheses. References are resolved before the command
    // runs, so the last case fails on `$0` and `selection.set` is never reached.
    const std::pair<json::Value, std::string> cases[] = {
        {json::Value::object(), "invalid parameters for `script.run`: `text` required"},
        {json::Value{{"text", 5}}, "invalid parameters for `script.run`: `text` must be a text"},
        {json::Value{{"text", "[{}]"}}, "invalid parameters for `script.run`: step 0: missing `command`"},
        {json::Value{{"text", "no.such"}},
         "invalid parameters for `script.run`: step 0 (no.such): unknown command `no.such`"},
        {json::Value{{"text", "selection.set {\"ids\": \"$0\"}"}},
         "invalid parameters for `script.run`: step 0 (selection.set): `$0`: step 0 hasn't run (only 0 have)"},
    };
    for (const auto& [p, message] : cases) {
        auto r = s.execute("script.run", p);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), message);
    }
    // No case got as far as an edit, so there must be no empty "Run Script" entry either.
    EXPECT_TRUE(st->history.undo.empty());
    // A failing step after an edit: the edit stays, as one "Run Script" entry.
    const DocPtr before = st->doc;
    // References are resolved step by step, not for the whole script beforehand: `$9` can never be
    // met, yet the first step has already deleted its item by the time this is found.
    auto r = run("edit.clear {\"ids\": [1]}\nedit.clear {\"ids\": \"$9\"}");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(),
              "invalid parameters for `script.run`: step 1 (edit.clear): `$9`: step 9 hasn't run (only 1 have)");
    EXPECT_FALSE(st->doc->item(doc::ItemId{1}));
    ASSERT_EQ(st->history.undo.size(), 1u);
    EXPECT_EQ(st->history.undo.back().label, "Run Script");
    EXPECT_EQ(st->history.undo.back().doc, before);
}

TEST_F(Scripts, NestedScriptAndTheUndoCap) {
    auto r = run(R"(script.run {"text": "edit.deselectAll"})");
    ASSERT_TRUE(r) << r.error().message();
    // The inner script's whole answer is the result of the outer script's only step.
    EXPECT_EQ(r->dump(), R"({"results":[{"results":[null],"steps":1}],"steps":1})");

    // At the cap, the steps' entries push older ones out; the script is still undone in one step
    // back to where it started.
    st->history.limit = 3;
    // Three edits fill the history to its limit of 3. The script's three steps then push all of
    // them out, and folding those steps into one leaves a single entry.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.execute("edit.transparencyBlendSpace", params(R"({"space": "cmyk"})")));
    const DocPtr before = st->doc;
    ASSERT_TRUE(
        run("edit.transparencyBlendSpace {\"space\": \"rgb\"}\nedit.transparencyBlendSpace {\"space\": "
            "\"cmyk\"}\nedit.transparencyBlendSpace {\"space\": \"rgb\"}"));
    // The older entries the steps pushed out are gone; the script's own entry remains.
    ASSERT_EQ(st->history.undo.size(), 1u);
    EXPECT_EQ(st->history.undo.back().label, "Run Script");
    ASSERT_TRUE(s.execute("edit.undo", json::Value::object()));
    EXPECT_EQ(st->doc, before);
}

// A script that runs itself (here through a preference that holds its own text) ends with an
// error at the nesting bound instead of exhausting the stack; the session goes on.
TEST_F(Scripts, NestingIsBounded) {
    // Step 0 changes nothing and is there for its answer, the preferences, whose first favorite
    // font is this very text; step 1 runs that text as a script. The preference must be set before
    // the first run.
    const std::string self =
        R"([{"command": "prefs.set", "params": {}}, {"command": "script.run", "params": {"text": "$0.favoriteFonts.0"}}])";
    ASSERT_TRUE(s.execute("prefs.set", json::Value{{"favoriteFonts", json::Value::array({self})}}));
    auto r = run(self);
    ASSERT_FALSE(r);
    const std::string message = r.error().message();
    const std::string bound = fmt::format("more than {} commands running inside one another", guard::MAX_NESTING);
    EXPECT_TRUE(message.ends_with("command `prefs.set` is not available right now: " + bound)) << message;
    std::size_t levels = 0;
    for (auto at = message.find("step 1 (script.run)"); at != std::string::npos;
         at = message.find("step 1 (script.run)", at + 1))
        ++levels;
    // With a bound of 4, for example, four scripts would be running when the fourth one's
    // `prefs.set` is refused as the fifth command. The outermost script was not started by a step,
    // so the message holds one "step 1 (script.run)" fewer than the bound.
    EXPECT_EQ(levels, guard::MAX_NESTING - 1);

    // Below the bound nesting works, and the count started again.
    std::string nested = "edit.deselectAll";
    // Each turn wraps the text in one more script, and `dump` escapes the quotes already in it.
    // Three turns and the outer run make four scripts, hence four nested `results` below.
    for (int i = 0; i < 3; ++i) nested = "script.run " + json::Value{{"text", nested}}.dump();
    auto ok = run(nested);
    ASSERT_TRUE(ok) << ok.error().message();
    EXPECT_EQ(ok->dump(), R"({"results":[{"results":[{"results":[{"results":[null],"steps":1}],"steps":1}],"steps":1}],"steps":1})");
}

}  // namespace

}  // namespace script_test
