// The `button` and `form` rows: actions by name, the nested run of `button.clear`, form-field
// names made and given, kinds, flags and sizes, and the lists in document order.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/record.h"
#include "object_fixture.h"

namespace buttons_test {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::ids;
using json::Value;

// Three plain items from the fixture's `add()` stand ready in every test. gtest builds a new
// fixture object per test, so buttons, fields and undo steps made in one test do not reach the
// next.
struct Buttons : engine::testing::ObjectSession {
    doc::ItemId a, b, c;
    Buttons() {
        a = add();
        b = add();
        c = add();
    }
    // Gives the item's button as JSON, or a null Value where the item has none. A table row can
    // therefore write `nullptr` to expect that no button is left.
    Value action(doc::ItemId id) {
        const auto& got = item(id).button;
        return got ? json::to_value(*got) : Value();
    }
    // The same reading for the form field. Comparing the whole JSON catches a member that changed
    // unasked, not just the one a command was given.
    Value field(doc::ItemId id) {
        const auto& got = item(id).formField;
        return got ? json::to_value(*got) : Value();
    }
};

// The rows run in order on one document and build on each other. A refused row expects the action
// the last accepted row left, so the seven refusals after page 99 still find `goToPage` 99 on both
// items.
TEST_F(Buttons, Actions) {
    // The first row gives no action and gets `goToNextPage`. Its ids include 999, which no `add()`
    // here made, and the answer is still 3: it counts the ids given, not the items changed. A page
    // is stored as given, with no check against the pages there are, so 99 is accepted, while 2.5
    // and the text "2" are refused.
    const struct {
        Value params;
        std::string answer;
        Value action;  // on a and b afterwards
    } cases[] = {
        {{{"ids", ids({a, b, doc::ItemId{999}})}}, R"({"buttons":3})", {{"kind", "goToNextPage"}}},
        {{{"action", "page"}, {"page", 0}}, R"({"buttons":2})", {{"kind", "goToPage"}, {"page", 0}}},
        {{{"action", "page"}, {"page", 99}}, R"({"buttons":2})", {{"kind", "goToPage"}, {"page", 99}}},
        {{{"action", "Page"}, {"page", 1}},
         "invalid parameters for `button.set`: unknown action `Page`",
         {{"kind", "goToPage"}, {"page", 99}}},
        {{{"action", "page"}, {"page", 2.5}},
         "invalid parameters for `button.set`: `page` must be a whole number, 0 or more",
         {{"kind", "goToPage"}, {"page", 99}}},
        {{{"action", "page"}, {"page", "2"}},
         "invalid parameters for `button.set`: `page` must be a whole number, 0 or more",
         {{"kind", "goToPage"}, {"page", 99}}},
        {{{"action", "page"}},
         "invalid parameters for `button.set`: `page` (0-based) required",
         {{"kind", "goToPage"}, {"page", 99}}},
        {{{"action", "url"}, {"url", 5}},
         "invalid parameters for `button.set`: `url` must be a text",
         {{"kind", "goToPage"}, {"page", 99}}},
        {{{"action", "url"}},
         "invalid parameters for `button.set`: `url` required",
         {{"kind", "goToPage"}, {"page", 99}}},
        {{{"action", "url"}, {"url", ""}},
         "invalid parameters for `button.set`: a link needs an address",
         {{"kind", "goToPage"}, {"page", 99}}},
        {{{"action", "url"}, {"url", "https://"}}, R"({"buttons":2})", {{"kind", "goToUrl"}, {"url", "https://"}}},
        {{{"action", "firstPage"}}, R"({"buttons":2})", {{"kind", "goToFirstPage"}}},
        {{{"action", "lastPage"}}, R"({"buttons":2})", {{"kind", "goToLastPage"}}},
        {{{"action", "previousPage"}}, R"({"buttons":2})", {{"kind", "goToPreviousPage"}}},
        {{{"action", "none"}}, R"({"buttons":2})", nullptr},
    };
    for (const auto& c : cases) {
        // Rows without `ids` act on the selection, so it is set again for each row. The undo count
        // is read after this, so that the difference below comes from the command alone.
        select({a, b});
        const std::size_t undo = st->history.undo.size();
        auto r = run("button.set", c.params);
        // One comparison serves both outcomes: the dumped result on success, the message on
        // refusal. A row that ends the wrong way then shows both texts instead of reading a value
        // that is not there.
        EXPECT_EQ(r ? r->dump() : r.error().message(), c.answer) << c.params.dump();
        // An accepted command adds exactly one undo step, also when it takes the button away with
        // `none`; a refused one adds no step.
        EXPECT_EQ(st->history.undo.size(), undo + (r ? 1 : 0));
        EXPECT_EQ(action(a), c.action) << c.params.dump();
        EXPECT_EQ(action(b), c.action) << c.params.dump();
        // The loop variable `c` hides the fixture's item `c`, hence `this->c`. That item is in no
        // row's targets and must stay without a button.
        EXPECT_EQ(action(this->c), Value());
    }
    // With neither a selection nor `ids` the command is refused as unavailable, which has a
    // message of its own and not the "invalid parameters" one.
    select({});
    EXPECT_EQ(error("button.set"), "command `button.set` is not available right now: nothing selected");
}

// `button.clear` runs `button.set` as a command of its own: two undo steps, two log lines.
TEST_F(Buttons, ClearRunsSetAsACommand) {
    // Without an action this gives `a` the `goToNextPage` button, the state that the undo at the
    // end has to bring back.
    ASSERT_TRUE(run("button.set", {{"ids", ids({a})}}));
    // Both sizes also serve as indexes below: the entry at `undo` or `log` is the first one that
    // `button.clear` adds.
    const std::size_t undo = st->history.undo.size(), log = s.log.size();
    EXPECT_EQ(*run("button.clear", {{"ids", ids({a, b})}}), (Value{{"buttons", 2}}));
    EXPECT_EQ(action(a), Value());
    // An ASSERT, because the next lines index the two new steps and would read past the end if
    // there were fewer.
    ASSERT_EQ(st->history.undo.size(), undo + 2);
    // The nested command finishes first, so its step and its log line come before those of the
    // outer one.
    EXPECT_EQ(st->history.undo[undo].label, "Convert to Button");
    EXPECT_EQ(st->history.undo[undo + 1].label, "Convert to Object");
    ASSERT_EQ(s.log.size(), log + 2);
    EXPECT_EQ(s.log[log].first, "button.set");
    // The nested call gets the outer call's ids and the action `none` as ordinary parameters, and
    // they are logged as such.
    EXPECT_EQ(s.log[log].second, (Value{{"ids", ids({a, b})}, {"action", "none"}}));
    EXPECT_EQ(s.log[log + 1].first, "button.clear");
    // The outer step holds the document from before both.
    ASSERT_TRUE(run("edit.undo"));
    EXPECT_EQ(action(a), (Value{{"kind", "goToNextPage"}}));
    // One undo takes back just the outer step. The nested step stays in the history, so the count
    // is one above the start and not equal to it.
    EXPECT_EQ(st->history.undo.size(), undo + 1);
}

// These rows share one document too, so a name given in an earlier row can still be in use when a
// later row runs.
TEST_F(Buttons, FormFieldNames) {
    const doc::ItemId d = add();
    // Without a name, fields are called after their kind and numbered. A name given to several ids
    // gets the place in the id list added: in a, 999, c the missing item still uses up place 2, so
    // "Choice" becomes Choice1 and Choice3. For a single target the name is taken as it is.
    const struct {
        Value params;
        std::vector<doc::ItemId> on;
        std::vector<std::string> names;  // of `on` afterwards
    } cases[] = {
        {Value::object(), {a, b}, {"Text Field 1", "Text Field 2"}},
        {{{"name", ""}}, {c, d}, {"1", "2"}},
        {{{"kind", "checkBox"}, {"name", ""}}, {c}, {"Check Box 1"}},
        {{{"name", "Choice"}, {"ids", ids({a, doc::ItemId{999}, c})}}, {a, c}, {"Choice1", "Choice3"}},
        {{{"name", "Choice"}}, {b}, {"Choice"}},
    };
    for (const auto& c : cases) {
        select(c.on);
        ASSERT_TRUE(run("form.set", c.params)) << c.params.dump();
        for (std::size_t i = 0; i < c.on.size(); ++i) EXPECT_EQ(field(c.on[i])["name"], c.names[i]) << c.params.dump();
    }
    // Beside an existing Text Field 1, two new fields take 2 and 3.
    ASSERT_TRUE(run("form.clear", {{"ids", ids({a, b, c, d})}}));
    // The clear above has freed the earlier names, so `a` starts again at Text Field 1.
    ASSERT_TRUE(run("form.set", {{"ids", ids({a})}}));
    // A separate command, so that the numbering has to look at names already in the document.
    // Counting just its own two targets would give Text Field 1 a second time.
    ASSERT_TRUE(run("form.set", {{"ids", ids({b, c})}}));
    EXPECT_EQ(field(b)["name"], "Text Field 2");
    EXPECT_EQ(field(c)["name"], "Text Field 3");
}

// A form field copied by any road is a field of its own: pasted, duplicated, repeated or moved
// as a copy, it takes the first free name after its own ("email 2"), also inside a group; cut
// and pasted back it keeps its name, which is free again.
TEST_F(Buttons, CopiedFieldsTakeNamesOfTheirOwn) {
    ASSERT_TRUE(run("form.set", {{"ids", ids({a})}, {"name", "email"}}));
    ASSERT_TRUE(run("form.set", {{"ids", ids({b})}, {"kind", "checkBox"}, {"name", "agree"}}));
    // Only `b` in this group holds a field, so copying the group must yield exactly one new name.
    const doc::ItemId g = group_of({b, c});
    // The names of the fields a command made, in document order.
    const auto made_by = [&](std::string_view command, const Value& p) {
        // The ids are copied before the command runs. Whatever id is missing from this list
        // afterwards belongs to an item the command made.
        const std::vector<doc::ItemId> before = st->doc->all_items();
        // An EXPECT, since a gtest ASSERT returns without a value and cannot stand in a lambda
        // that returns a vector.
        EXPECT_TRUE(run(command, p)) << command;
        std::vector<std::string> names;
        for (const doc::ItemId id : st->doc->all_items())
            if (std::ranges::find(before, id) == before.end() && item(id).formField) names.push_back(item(id).formField->name);
        return names;
    };
    select({a});
    ASSERT_TRUE(run("edit.copy"));
    EXPECT_EQ(made_by("edit.paste", Value::object()), (std::vector<std::string>{"email 2"}));
    // Selecting `a` again makes the original the source, whatever the paste has left selected.
    select({a});
    EXPECT_EQ(made_by("edit.duplicate", Value::object()), (std::vector<std::string>{"email 3"}));
    EXPECT_EQ(made_by("transform.move", {{"ids", ids({a})}, {"dx", 5}, {"dy", 0}, {"copy", true}}),
              (std::vector<std::string>{"email 4"}));
    // The names count on from the copies above: paste took 2, duplicate 3 and move 4. A `count` of
    // 2 means two copies beside the original, hence 5 and 6.
    EXPECT_EQ(made_by("edit.stepAndRepeat", {{"ids", ids({a})}, {"count", 2}, {"dx", 5}, {"dy", 5}}),
              (std::vector<std::string>{"email 5", "email 6"}));
    select({g});
    // The new field sits inside the copied group, and `made_by` sees it because `all_items` also
    // gives the members of groups.
    EXPECT_EQ(made_by("edit.duplicate", Value::object()), (std::vector<std::string>{"agree 2"}));
    // Cut and pasted, the field is the only one of its name again.
    select({a});
    // The cut takes "email" out of the document while "email 2" to "email 6" stay. The pasted
    // field finds its own name free, so it does not become "email 7".
    ASSERT_TRUE(run("edit.cut"));
    EXPECT_EQ(made_by("edit.paste", Value::object()), (std::vector<std::string>{"email"}));
    // No two fields of the document share a name.
    std::vector<std::string> all;
    for (const doc::ItemId id : st->doc->all_items())
        if (item(id).formField) all.push_back(item(id).formField->name);
    // Sorting puts equal names side by side, so finding no equal neighbours proves that the names
    // all differ. There are eight here: six of "email" and two of "agree".
    std::ranges::sort(all);
    EXPECT_EQ(std::ranges::adjacent_find(all), all.end());

    // The interactive PDF, read back by qpdf, holds each of them as one field of its own.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / fmt::format("copied-fields-{}.pdf", ::getpid());
    // The process id in the file name keeps test processes running at the same time from writing
    // over each other's PDF.
    ASSERT_TRUE(run("file.exportPdf", {{"path", path.string()}}));
    std::string text;
    // If the pipe cannot be opened or qpdf is not installed, `text` gets no JSON and the check for
    // `acroform` below fails.
    if (FILE* pipe = ::popen(fmt::format("qpdf --json --json-key=acroform '{}'", path.string()).c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
        ::pclose(pipe);
    }
    // Removed before the checks, so that a failing ASSERT does not leave the file behind.
    std::filesystem::remove(path);
    // The last argument turns exceptions off: text that is not JSON gives a discarded value, for
    // which `contains` answers false.
    const Value read = Value::parse(text, nullptr, false);
    ASSERT_TRUE(read.contains("acroform")) << text;
    std::map<std::string, std::set<std::string>> fields;  // full name → its top-level field objects
    for (const Value& f : read["acroform"]["fields"]) {
        const Value& parent = f["parent"];
        // An entry with a parent is counted under the parent, one without under its own object.
        // Several entries of one field thus fall together, while two separate fields of the same
        // name leave two objects in the set.
        fields[f["fullname"].get<std::string>()].insert(parent.is_string() ? parent.get<std::string>()
                                                                           : f["object"].get<std::string>());
    }
    // Compared with the document's own list of names, so a field lost or merged on export shows up
    // here.
    EXPECT_EQ(fields.size(), all.size()) << text;
    for (const auto& [name, tops] : fields) EXPECT_EQ(tops.size(), 1u) << name;
}

TEST_F(Buttons, FormFieldKindsAndValues) {
    // Sets every member at once to get a base for the rows below. The number 1 among the options
    // is dropped without a refusal, which leaves "x" and "y".
    ASSERT_TRUE(run("form.set", {{"ids", ids({a})},
                                 {"kind", "checkBox"},
                                 {"name", "Agree"},
                                 {"value", "Yes"},
                                 {"options", {"x", 1, "y"}},
                                 {"multiline", true},
                                 {"required", true},
                                 {"fontSize", 9}}));
    const Value full = field(a);
    EXPECT_EQ(full, Value::parse(R"({"kind":"checkBox","name":"Agree","value":"Yes","options":["x","y"],
                                    "multiline":true,"required":true,"fontSize":9.0})"));
    // Members not given keep their value, except the kind, which goes back to `textField`: the row
    // with just `fontSize` 0 follows a `listBox` and ends as a text field. `kind` may be a text or
    // an object with a single null member; two members are refused. Where one parameter is bad,
    // the good ones beside it are not applied either.
    const struct {
        Value params;
        std::string answer;
        // Differences are counted from `full`, not from the row before, so a lasting change such
        // as `fontSize` 0.0 is repeated in each later row.
        std::string changed;  // the field's members changed from `full`, merged over it
    } cases[] = {
        {{{"kind", "comboBox"}}, R"({"fields":1})", R"({"kind":"comboBox"})"},
        {{{"kind", {{"listBox", nullptr}}}}, R"({"fields":1})", R"({"kind":"listBox"})"},
        {{{"fontSize", 0}}, R"({"fields":1})", R"({"kind":"textField","fontSize":0.0})"},
        {{{"fontSize", -3}}, "invalid parameters for `form.set`: `fontSize` must be between 0 and 1296",
         R"({"kind":"textField","fontSize":0.0})"},
        {{{"fontSize", "12"}, {"kind", "signature"}},
         "invalid parameters for `form.set`: `fontSize` must be a number",
         R"({"kind":"textField","fontSize":0.0})"},
        {{{"kind", "signature"}, {"multiline", "no"}},
         "invalid parameters for `form.set`: `multiline` must be true or false",
         R"({"kind":"textField","fontSize":0.0})"},
        {{{"fontSize", 0}, {"kind", "signature"}}, R"({"fields":1})", R"({"kind":"signature","fontSize":0.0})"},
        {{{"options", Value::array()}, {"kind", "signature"}},
         R"({"fields":1})",
         R"({"kind":"signature","fontSize":0.0,"options":null})"},
        {{{"kind", "TextField"}},
         "invalid parameters for `form.set`: `kind`: textField|checkBox|comboBox|listBox|signature",
         R"({"kind":"signature","fontSize":0.0,"options":null})"},
        {{{"kind", nullptr}},
         "invalid parameters for `form.set`: `kind`: textField|checkBox|comboBox|listBox|signature",
         R"({"kind":"signature","fontSize":0.0,"options":null})"},
        {{{"kind", {{"listBox", nullptr}, {"x", nullptr}}}},
         "invalid parameters for `form.set`: `kind` must be one of textField, checkBox, comboBox, listBox, signature",
         R"({"kind":"signature","fontSize":0.0,"options":null})"},
    };
    for (const auto& c : cases) {
        select({a});
        auto r = run("form.set", c.params);
        EXPECT_EQ(r ? r->dump() : r.error().message(), c.answer) << c.params.dump();
        Value want = full;
        // In a JSON merge patch a null removes the member. `"options":null` therefore expects a
        // field written without `options`, as it is once the list has been emptied.
        want.merge_patch(Value::parse(c.changed));
        EXPECT_EQ(field(a), want) << c.params.dump();
    }
}

// Both lists walk the document's spreads, a group right before its members; parent spreads are
// not walked. The button list shows the item's own name.
TEST_F(Buttons, ListsInDocumentOrder) {
    // Groups `b` and `c`, which leaves `a` as the one item outside that can show where the group
    // falls in the list.
    const doc::ItemId g = group_of({b, c});
    const doc::ItemId on_parent = change([&](doc::Document& d) {
        // `nextId` is counted up before use, so it holds the last id given out, and a new item
        // must move it on to keep ids unique.
        const doc::ItemId id{++d.nextId};
        auto placed = d.insert_item(doc::SpreadRef::parent(0),
                                    doc::Item::new_(id, d.layers.front().id, doc::Shape::Rectangle, {}));
        return *placed;
    });
    change([&](doc::Document& d) {
        // Named so that the button list has the item's own name to show, which differs from its
        // field name F1.
        d.item_mut(c)->name = "Inner";
        return 0;
    });
    // The ids are given out of document order on purpose. Numbering follows the given order, so
    // `c` is F1, `g` F2 and `a` F3, while the list must come back as a, g, c.
    ASSERT_TRUE(run("form.set", {{"ids", ids({c, g, a, on_parent})}, {"name", "F"}}));
    ASSERT_TRUE(run("button.set", {{"ids", ids({c, g, on_parent})}}));
    const Value forms = *run("form.list");
    // Four fields were set; the one on the parent spread is not listed. The ASSERT guards the
    // indexing below.
    ASSERT_EQ(forms.size(), 3u) << forms.dump();
    EXPECT_EQ(
        forms[0],
        (Value{{"id", a.value}, {"kind", "textField"}, {"name", "F3"}, {"value", ""}, {"options", Value::array()}}));
    EXPECT_EQ(forms[1]["id"], g.value);
    EXPECT_EQ(forms[2]["id"], c.value);
    EXPECT_EQ(forms[2]["name"], "F1");
    // `a` is missing because it was given a field but no button, and the parent item because its
    // spread is not walked.
    EXPECT_EQ(*run("button.list"),
              (Value::array({{{"id", g.value}, {"name", ""}, {"action", {{"kind", "goToNextPage"}}}},
                             {{"id", c.value}, {"name", "Inner"}, {"action", {{"kind", "goToNextPage"}}}}})));
}

}  // namespace buttons_test
