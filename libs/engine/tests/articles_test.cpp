// The `article` rows: names made and refused, identifiers kept, appended, removed and reordered,
// and one undo step for every change that succeeds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "object_fixture.h"

namespace articles_test {

using namespace brivane;
using namespace brivane::engine;
using json::Value;

// Runs the article commands against a session holding three items and compares each answer with
// the articles the session then reports. The fixture creates the items and reads an article back
// through `article.list`, so the checks go through the same commands as the changes. The main test
// is a table of calls run in order on one session: each row starts from what the rows before it
// left, so moving or removing a row changes what later ones should expect.
struct Articles : engine::testing::ObjectSession {
    std::uint64_t a = 0, b = 0, c = 0;
    Articles() {
        a = add().value;
        b = add().value;
        c = add().value;
    }
    // The items of the first article of that name, or null.
    Value items(const std::string& name) {
        // Held in a named value because the loop refers into it; a range taken straight from the
        // temporary result could dangle.
        const Value list = *run("article.list");
        for (const Value& art : list)
            if (art["name"] == name) return art["items"];
        return Value();
    }
};

// Unnamed articles take the lowest free number: with 1 and 3 present the next is 2, then 4.
// `article.new` keeps repeated ids but drops unknown or malformed ones, while `article.add` also
// skips those already held. An `order` moves its ids to the front and the rest follow as they
// stood: [c, b, a] ordered by [a, 999, c] gives [a, c, b].
TEST_F(Articles, TableOfCalls) {
    const struct {
        const char* id;
        Value params;
        const char* answer;   // the result's dump, or the error
        const char* article;  // the article then looked at
        // Null differs from an empty array, which means the article exists but holds nothing.
        Value items;          // its items then (null: no such article)
    } steps[] = {
        {"article.new", {{"name", "Article 1"}}, R"({"name":"Article 1"})", "Article 1", {a}},
        {"article.new",
         {{"name", "Article 3"}, {"ids", Value::array()}},
         R"({"name":"Article 3"})",
         "Article 3",
         Value::array()},
        {"article.new", Value::object(), R"({"name":"Article 2"})", "Article 2", {a}},
        {"article.new",
         {{"ids", {a, a, 999, 2.5, -3, "7", 1e2, nullptr, b}}},
         R"({"name":"Article 4"})",
         "Article 4",
         {a, a, b}},
        {"article.new",
         {{"name", "Article 4"}},
         "invalid parameters for `article.new`: an article named `Article 4` exists",
         "Article 4",
         {a, a, b}},
        {"article.new", {{"name", ""}, {"ids", {c}}}, R"({"name":""})", "", {c}},
        {"article.add", {{"name", "Article 3"}, {"ids", {c, b, c, 999}}}, "null", "Article 3", {c, b}},
        {"article.add", {{"name", "Article 3"}}, "null", "Article 3", {c, b, a}},
        {"article.add", {{"name", "Article 3"}, {"ids", {999}}}, "null", "Article 3", {c, b, a}},
        {"article.add",
         {{"name", "nope"}, {"ids", {a}}},
         "invalid parameters for `article.add`: no article `nope`",
         "nope",
         nullptr},
        {"article.options", {{"name", "Article 3"}, {"order", {a, 999, c}}}, "null", "Article 3", {a, c, b}},
        {"article.options", {{"name", "Article 3"}, {"order", {b, b}}}, "null", "Article 3", {b, b, a, c}},
        {"article.options",
         {{"name", "Article 3"}, {"order", Value::array()}, {"export", false}},
         "null",
         "Article 3",
         {b, b, a, c}},
        {"article.remove", {{"name", "Article 3"}, {"ids", {b, 999}}}, "null", "Article 3", {a, c}},
        {"article.remove", {{"name", "Article 3"}}, "null", "Article 3", {c}},
        {"article.remove",
         {{"name", "article 3"}, {"ids", {c}}},
         "invalid parameters for `article.remove`: no article `article 3`",
         "Article 3",
         {c}},
        // A rename onto another's name is taken; the first of the two is then the one reached.
        {"article.options", {{"name", "Article 1"}, {"to", "Article 2"}}, "null", "Article 2", {a}},
        {"article.add", {{"name", "Article 2"}, {"ids", {b}}}, "null", "Article 2", {a, b}},
        {"article.delete", {{"name", "Article 2"}}, "null", "Article 2", nullptr},
        {"article.delete", Value::object(), "null", "", nullptr},
        {"article.delete", Value::object(), "invalid parameters for `article.delete`: no article ``", "", nullptr},
        {"article.options", {{"name", 5}}, "invalid parameters for `article.options`: `name` must be a text", "", nullptr},
    };
    // Calls without "ids" take the selection.
    select({doc::ItemId{a}});
    // Counts successes only, so a refused call that left an undo step would break the match.
    std::size_t undo = 0;
    for (const auto& step : steps) {
        auto r = run(step.id, step.params);
        // A call that succeeds without a result dumps as the text "null".
        const std::string got = r ? r->dump() : r.error().message();
        EXPECT_EQ(got, step.answer) << step.id << " " << step.params.dump();
        if (r) ++undo;
        // Fatal, because the label check below needs a non-empty history and later rows would all
        // be off by the same step.
        ASSERT_EQ(st->history.undo.size(), undo) << step.id << " " << step.params.dump();
        if (r) {
            EXPECT_EQ(st->history.undo.back().label, cmd::find_command(step.id)->label);
        }
        // Checked after refusals too, which must leave the items alone.
        EXPECT_EQ(items(step.article), step.items) << step.id << " " << step.params.dump();
    }
    // Deleting `Article 2` took both articles of that name, so only 3 and 4 remain, in creation
    // order. Article 3 still has the `export` turned off earlier; 4 shows the default.
    const Value list = *run("article.list");
    EXPECT_EQ(list, Value::parse(R"([{"export":false,"items":[)" + std::to_string(c) +
                                 R"(],"name":"Article 3"},{"export":true,"items":[)" + std::to_string(a) + "," +
                                 std::to_string(a) + "," + std::to_string(b) + R"(],"name":"Article 4"}])"));
}

TEST_F(Articles, NoArticlesListsEmpty) { EXPECT_EQ(*run("article.list"), Value::array()); }

}  // namespace articles_test
