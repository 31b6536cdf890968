// The hyphenation exception commands: adding, replacing, removing and listing the document's
// words with their own breaks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/session.h"
#include "fixture.h"

namespace hyphenation_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;
using Words = std::vector<std::string>;

// Gives each test a new session holding one document, so the undo history and the word list start
// out empty. Tests send command ids through run, which passes an empty object when no parameters
// are given, and then compare what list reports. st() dereferences the active state, so it needs
// the document that SetUp adds.
struct Exceptions : ::testing::Test {
    Session s;
    void SetUp() override { s.add_document(DocState::new_(engine::testing::document())); }
    DocState& st() { return *s.active_state(); }
    EngineResult<Value> run(const char* id, Value p = Value::object()) { return s.execute(id, p); }
    Words list() {
        auto r = run("hyphenation.list");
        EXPECT_TRUE(r);
        // A failed command is reported by the line above and yields an empty list, so the error
        // result is never dereferenced and the test goes on.
        return r ? r->get<Words>() : Words{};
    }
};

TEST_F(Exceptions, AddReplaceRemoveAndList) {
    struct Step {
        const char* id;
        Value params;
        Words after;
    };
    // The steps build on one another, so their order matters. A tilde marks a break and is not
    // part of the key, nor is letter case: `EXA~MPLE` removes `example`, and the lower-case
    // accented word removes the one stored in capitals. Adding trims spaces, the no-break space
    // included. Removing does not: ` example` with its leading space matches nothing and the list
    // stays as it was.
    const Step steps[] = {
        {"hyphenation.addException", {{"word", " Ex~am~ple\u00A0"}}, {"Ex~am~ple"}},
        {"hyphenation.addException", {{"word", "hy~phen"}}, {"Ex~am~ple", "hy~phen"}},
        {"hyphenation.addException", {{"word", "example"}}, {"hy~phen", "example"}},  // same key: moved, no breaks
        {"hyphenation.addException", {{"word", "\u00C9t~\u00C9"}}, {"hy~phen", "example", "\u00C9t~\u00C9"}},
        {"hyphenation.removeException", {{"word", " example"}}, {"hy~phen", "example", "\u00C9t~\u00C9"}},
        {"hyphenation.removeException", {{"word", "EXA~MPLE"}}, {"hy~phen", "\u00C9t~\u00C9"}},
        {"hyphenation.removeException", {{"word", "\u00E9t\u00E9"}}, {"hy~phen"}},
        {"hyphenation.removeException", Value::object(), {"hy~phen"}},
    };
    std::size_t undo = 0;
    for (const Step& step : steps) {
        ASSERT_TRUE(run(step.id, step.params)) << step.params.dump();
        EXPECT_EQ(list(), step.after) << step.params.dump();
        // The counter rises on each step, including the two removals that change no word.
        EXPECT_EQ(st().history.undo.size(), ++undo) << "every add and remove is an edit";
    }
    // The last step removed nothing, so the first undo leaves the list alone and the second brings
    // back the accented word.
    ASSERT_TRUE(run("edit.undo"));
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_EQ(list(), (Words{"hy~phen", "\u00C9t~\u00C9"}));
}

TEST_F(Exceptions, AWordIsRequired) {
    // Tildes alone and white space alone count as no word, just like an absent key, while a number
    // gets the message about its type.
    for (const Value& p : {Value{{"word", "~~"}}, Value{{"word", " \t "}}, Value{{"word", 5}}, Value::object()}) {
        auto r = run("hyphenation.addException", p);
        ASSERT_FALSE(r) << p.dump();
        // `contains` is asked first because the last object has no `word` to look up.
        EXPECT_EQ(r.error().message(), p.contains("word") && p["word"].is_number()
                                           ? "invalid parameters for `hyphenation.addException`: `word` must be a text"
                                           : "invalid parameters for `hyphenation.addException`: missing word");
    }
    // A refused add leaves no undo step behind.
    EXPECT_TRUE(st().history.undo.empty());
    EXPECT_EQ(list(), Words{});
}

}  // namespace hyphenation_test
