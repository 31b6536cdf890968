// Multi-state objects: converting a group or several objects, listing, showing, renaming and
// releasing states.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/record.h"
#include "object_fixture.h"

namespace states_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::ids;
using json::Value;

// Runs the `states.*` commands through a session and compares their answers, exact error texts,
// undo labels, log entries and saved form with expected values. The tests build objects with `add`
// and `group_of`, then name the target by selection, by "id" or by "ids". Later steps rely on the
// names, active state and selection that earlier ones left, so their order matters. `error` gives
// "(ok) " and the result when a command succeeds, which lets one comparison cover both outcomes.
struct States : engine::testing::ObjectSession {};

TEST_F(States, CreateFromAGroupOrObjects) {
    const doc::ItemId a = add(), b = add(), c = add();
    const doc::ItemId group = group_of({a, b, c});
    select({group});
    auto r = run("states.create");
    ASSERT_TRUE(r) << r.error().message();
    // The answer carries the group's own id: it is converted in place, not wrapped in a new
    // object. Default names count from 1, while the indexes the commands take count from 0.
    EXPECT_EQ(*r, (Value{{"id", group.value}, {"states", {"State 1", "State 2", "State 3"}}}));
    EXPECT_EQ(item(group).activeState, 0u);
    // One step only: what is selected is already a group, so no "Group" step precedes the
    // conversion.
    EXPECT_EQ(undo_labels(), std::vector<std::string>{"Convert Selection to Multi-State Object"});

    // Again, after renaming and showing another state: the names and the first state come back.
    ASSERT_TRUE(run("states.rename", Value{{"index", 1}, {"name", "Over"}}));
    ASSERT_TRUE(run("states.show", Value{{"index", 2}}));
    ASSERT_TRUE(run("states.create"));
    EXPECT_EQ(item(group).states, (std::vector<std::string>{"State 1", "State 2", "State 3"}));
    EXPECT_EQ(item(group).activeState, 0u);

    // Three objects: grouped first (its own undo step and log line), then converted.
    const doc::ItemId x = add(), y = add(), z = add();
    // With nothing selected, the objects can come only from "ids"; the undo list is emptied next
    // so that the labels below are this command's alone.
    select({});
    st->history.undo.clear();
    const std::size_t logged = s.log.size();
    // The ids are given as z, x, y, an order unlike that of creation, so the check below can tell
    // the group's order from the caller's.
    auto made = run("states.create", Value{{"ids", ids({z, x, y})}});
    ASSERT_TRUE(made) << made.error().message();
    const doc::ItemId g{made->at("id").get<std::uint64_t>()};
    const doc::Item& converted = item(g);
    ASSERT_TRUE(converted.is_group());
    std::vector<doc::ItemId> members;
    for (const auto& m : converted.content.group()->items) members.push_back(m->id);
    EXPECT_EQ(members, (std::vector<doc::ItemId>{x, y, z}));  // the group's own member order
    EXPECT_EQ(converted.states.size(), 3u);
    EXPECT_EQ(undo_labels(), (std::vector<std::string>{"Group", "Convert Selection to Multi-State Object"}));
    // An assertion that stops the test, because the next line reads the entry at index `logged`,
    // which exists only if something was added.
    ASSERT_EQ(s.log.size(), logged + 2);
    EXPECT_EQ(s.log[logged].first, "object.group");

    // One object, or a group of one, is refused; so is nothing at all.
    const doc::ItemId lone = add();
    const doc::ItemId single = group_of({add()});
    for (const doc::ItemId refused : {lone, single}) {
        select({refused});
        EXPECT_EQ(error("states.create"),
                  "invalid parameters for `states.create`: select two or more objects (or a group)");
    }
    select({});
    // An empty selection is refused as unavailable, a different error from the loop's, where there
    // was a selection but too few objects in it.
    EXPECT_EQ(error("states.create"), "command `states.create` is not available right now: nothing selected");
}

TEST_F(States, ShowListRenameRelease) {
    const doc::ItemId a = add(), b = add(), c = add();
    const doc::ItemId group = group_of({a, b, c});
    const doc::ItemId d = add(), e = add();
    const doc::ItemId plain = group_of({d, e});
    select({group});
    ASSERT_TRUE(run("states.create"));
    // Names need not be unique: after the two renames the states are "Same", "State 2", "Same",
    // which gives the lookup by name a tie to settle.
    ASSERT_TRUE(run("states.rename", Value{{"index", 0}, {"name", "Same"}}));
    ASSERT_TRUE(run("states.rename", Value{{"index", 2}, {"name", "Same"}}));
    // `answer` is the JSON result if it starts with "{", otherwise the whole error text.
    const struct {
        Value params;
        std::string answer;
    } shows[] = {
        {{{"index", 1}, {"name", "Same"}}, R"({"active":1})"},  // "index" wins
        {{{"name", "Same"}}, R"({"active":0})"},                // the lower of equal names
        {{{"name", "State 2"}}, R"({"active":1})"},  // no id: the selection
        {{{"name", "State 2"}, {"id", -1}}, "invalid parameters for `states.show`: `id` must be a whole number, 0 or more"},
        {{{"name", "same"}}, "invalid parameters for `states.show`: no state `same`"},
        {{{"index", 3}}, "invalid parameters for `states.show`: no state 3"},
        {Value::object(), "invalid parameters for `states.show`: `index` or `name` required"},
        {{{"id", plain.value}, {"index", 0}}, "invalid parameters for `states.show`: not a multi-state object"},
        {{{"id", 999}, {"index", 0}}, "invalid parameters for `states.show`: no such object"},
    };
    // The rows share one group, and each success moves its active state: 1, then 0, then 1. The
    // refusals after that must leave it at 1, which the list below reads back.
    for (const auto& sh : shows)
        EXPECT_EQ(error("states.show", sh.params), sh.answer.starts_with("{") ? "(ok) " + sh.answer : sh.answer)
            << sh.params.dump();

    EXPECT_EQ(*run("states.list", Value::object()), (Value{{"states", {"Same", "State 2", "Same"}}, {"active", 1}}));
    EXPECT_EQ(error("states.list", Value{{"id", 2.5}}),
              "invalid parameters for `states.list`: `id` must be a whole number, 0 or more");
    // Listing a plain group is no error but gives no states and index 0, whereas `states.show`
    // refuses the same group.
    EXPECT_EQ(*run("states.list", Value{{"id", plain.value}}), (Value{{"states", Value::array()}, {"active", 0}}));
    EXPECT_EQ(error("states.rename", Value{{"id", plain.value}, {"index", 0}}),
              "invalid parameters for `states.rename`: no state 0");
    EXPECT_EQ(error("states.rename", Value{{"name", "x"}}), "invalid parameters for `states.rename`: `index` required");
    // A missing "name" is taken as an empty one, unlike a missing "index", which is refused.
    ASSERT_TRUE(run("states.rename", Value{{"index", 1}}));
    EXPECT_EQ(item(group).states[1], "");

    // Releasing a group that has no states succeeds and answers null. The next call has no "id"
    // and so releases the selected group.
    EXPECT_EQ(error("states.release", Value{{"id", plain.value}}), "(ok) null");
    EXPECT_EQ(error("states.release"), "(ok) null");
    EXPECT_TRUE(item(group).states.empty());
    EXPECT_EQ(item(group).activeState, 0u);
    // A released group is written without either key, not with an empty list and a zero.
    const std::string saved = json::to_value(item(group)).dump();
    EXPECT_EQ(saved.find("\"states\""), std::string::npos);
    EXPECT_EQ(saved.find("\"activeState\""), std::string::npos);

    // Without a selection the four are unavailable, an "id" notwithstanding.
    select({});
    for (const char* id : {"states.list", "states.show", "states.rename", "states.release"})
        EXPECT_EQ(error(id, Value{{"id", group.value}}),
                  fmt::format("command `{}` is not available right now: nothing selected", id));
    // Even an id that no object has gets the availability error, so the selection is checked
    // before the parameters.
    EXPECT_EQ(error("states.list", Value{{"id", 999}}), "command `states.list` is not available right now: nothing selected");
}

}  // namespace states_test
