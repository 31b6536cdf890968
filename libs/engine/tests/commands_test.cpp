// The command table and the preference commands.

#include <set>

#include <gtest/gtest.h>

#include "engine/cmd/families.h"
#include "engine/session.h"
#include "fixture.h"
#include "json/record.h"

namespace commands_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::document;
using engine::testing::params;

// Gives the row's index in the table, or -1 when no row has the id. The order test has to allow
// for -1, which is less than any real index.
std::ptrdiff_t position(std::string_view id) {
    const auto table = cmd::command_specs();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].id == id) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

TEST(CommandTable, BuiltOnceInStepOrder) {
    const auto a = cmd::command_specs();
    const auto b = cmd::command_specs();
    // Equal data pointers show that both calls view the same storage, not two tables with equal
    // contents.
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(a.size(), b.size());
    // Steps in order: files, edit, scripts, preferences; each family's rows in its own order.
    const char* order[] = {"file.new",      "file.open",           "file.close",
                           "snippet.place", "edit.undo",           "edit.redo",
                           "edit.clear",    "script.run",          "edit.transparencyBlendSpace",
                           "prefs.set",     "document.preferences"};
    // Compares neighbours only, so other rows may stand between them. An id that isn't in the
    // table gives -1 and fails as the later of a pair. The first id is never the later one, which
    // the check for position 0 below makes up for.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(position(order[i - 1]), position(order[i])) << order[i];
    EXPECT_EQ(position("file.new"), 0);
    std::set<std::string_view> ids;
    for (const auto& row : a) {
        // insert reports false in `second` when the id is already there, so a duplicate is caught
        // at its second row.
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        EXPECT_TRUE(row.params.starts_with("{")) << row.id;
        EXPECT_FALSE(row.label.empty()) << row.id;
        // A command that edits must also be logged; a logged command that doesn't edit is allowed.
        EXPECT_FALSE(row.edits && !row.logged) << row.id;
        EXPECT_NE(row.run, nullptr) << row.id;
    }
    const auto* clear = cmd::find_command("edit.clear");
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->shortcut, "Delete");
    const auto* script = cmd::find_command("script.run");
    EXPECT_TRUE(script->logged && script->edits);
    // script.run has an empty menu: it is in the table without a menu place.
    EXPECT_TRUE(script->menu.empty());
}

// Starts without a document, because preferences belong to the session. The tests that need a
// document add one themselves.
struct PrefCommands : ::testing::Test {
    Session s;
    EngineResult<json::Value> run(const char* id, const char* p) { return s.execute(id, params(p)); }
    std::string error(const char* id, const char* p) {
        auto r = run(id, p);
        return r ? "(ok)" : r.error().message();
    }
};

TEST_F(PrefCommands, SetMergesAndChecks) {
    // A copy, not a reference, so it still holds the starting values when compared after the
    // refusals.
    const engine::Prefs before = s.prefs;
    // Parameters that aren't an object count as no change, just like an empty object. Each answer
    // is the full set of preferences, so the size below changes when a preference is added.
    for (const char* unchanged : {"{}", "[]", "null", "5"}) {
        auto r = run("prefs.set", unchanged);
        ASSERT_TRUE(r) << unchanged;
        EXPECT_EQ(*r, before.to_value());
        EXPECT_EQ(r->size(), 21u);
    }
    // The first case pairs a valid preference with an unknown one, to show that nothing of a
    // refused call is applied. Names are case-sensitive. With two unknown names the message gives
    // Zeta, which comes before alpha in byte order though it is written second. A null is a wrong
    // kind, not a reset to the default.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"autocorrect": true, "bogus": 1})", "invalid parameters for `prefs.set`: unknown preference bogus"},
        {R"({"Autocorrect": true})", "invalid parameters for `prefs.set`: unknown preference Autocorrect"},
        {R"({"alpha": 1, "Zeta": 2})", "invalid parameters for `prefs.set`: unknown preference Zeta"},
        // A wrong kind in the words every parameter is refused in, not the reader's.
        {R"({"recoveryMinutes": "5"})", "invalid parameters for `prefs.set`: `recoveryMinutes` must be a number"},
        {R"({"autocorrect": 1})", "invalid parameters for `prefs.set`: `autocorrect` must be true or false"},
        {R"({"historyMemoryMB": 2.5})", "invalid parameters for `prefs.set`: `historyMemoryMB` must be a whole number, 0 or more"},
        {R"({"autocorrectList": "teh"})", "invalid parameters for `prefs.set`: `autocorrectList` must be a list"},
        {R"({"smartTextReflow": null})", "invalid parameters for `prefs.set`: `smartTextReflow` must be true or false"},
    };
    for (const auto& [p, message] : refused) EXPECT_EQ(error("prefs.set", p), message) << p;
    EXPECT_EQ(s.prefs, before);

    // Only the members given are changed; the others keep their values.
    auto r = run("prefs.set", R"({"favoriteFonts": ["Inter"], "recoveryMinutes": 2, "smartTextReflow": false})");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(s.prefs.favoriteFonts, std::vector<std::string>{"Inter"});
    EXPECT_FALSE(s.prefs.smartTextReflow);
    EXPECT_TRUE((*r)["recoveryMinutes"].is_number_integer());  // answered as written
    ASSERT_TRUE(run("prefs.set", R"({"favoriteFonts": ["Newsreader"]})"));
    EXPECT_EQ(s.prefs.favoriteFonts, std::vector<std::string>{"Newsreader"});  // replaced, not appended
    // The size is tested first, so back() isn't reached on an empty log.
    EXPECT_TRUE(s.log.size() >= 2 && s.log.back().first == "prefs.set");
}

// A preference the file leaves out while it holds its default is set like any other, from its
// default and back to it.
TEST_F(PrefCommands, SetsPreferencesAtTheirDefault) {
    ASSERT_EQ(s.prefs.historyMemoryMB, engine::Prefs{}.historyMemoryMB);
    // The three rounds leave the default, repeat the same value, and return to the default. Each
    // must succeed and be answered, including the last, after which the value equals its default
    // again.
    for (const std::uint32_t mb : {1u, 1u, engine::Prefs{}.historyMemoryMB}) {
        const std::string p = R"({"historyMemoryMB": )" + std::to_string(mb) + "}";
        auto r = run("prefs.set", p.c_str());
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(s.prefs.historyMemoryMB, mb);
        EXPECT_EQ((*r)["historyMemoryMB"], mb);
    }
    // The value has the wrong kind while the preference stands at its default. The refusal must be
    // about the value, so the name has to be recognised even then.
    EXPECT_EQ(error("prefs.set", R"({"historyMemoryMB": "big"})").find("unknown preference"), std::string::npos);
}

TEST_F(PrefCommands, DocumentPreferences) {
    EXPECT_EQ(error("document.preferences", "{}"),
              "command `document.preferences` is not available right now: no document open");
    s.add_document(DocState::new_(document()));
    DocState& st = *s.active_state();
    // Kept from before the edit as the base of the expected grid.
    const auto grid = json::to_value(st.doc->settings)["grid"];

    // A call without members is a read: it answers all the settings and leaves the undo history
    // empty.
    auto all = run("document.preferences", "{}");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 13u);
    EXPECT_TRUE(st.history.undo.empty());

    auto r = run("document.preferences", R"({"grid": {"subdivisions": 4}})");
    ASSERT_TRUE(r) << r.error().message();
    auto expected = grid;
    // Only this member is replaced in the expected value, so the comparison also proves that the
    // grid's other members survive a partial `grid`.
    expected["subdivisions"] = 4;
    EXPECT_EQ((*r)["grid"], expected);
    EXPECT_EQ(json::to_value(st.doc->settings)["grid"], expected);
    EXPECT_EQ(st.history.undo.size(), 1u);
    EXPECT_EQ(st.history.undo.back().label, "Document Preferences");

    EXPECT_EQ(error("document.preferences", R"({"pageWidth": 100})"),
              "invalid parameters for `document.preferences`: unknown preference pageWidth");
    // The refused name added no undo step beside the one from the grid.
    EXPECT_EQ(st.history.undo.size(), 1u);

    // The settings sent back as they stand (a dialog's untouched OK) are no edit.
    const auto version = st.version;
    const auto now = run("document.preferences", "{}");
    ASSERT_TRUE(now);
    // Sends the whole answer back as parameters, then repeats one value that is already set. Both
    // must succeed without a new undo step or a new version.
    ASSERT_TRUE(run("document.preferences", now->dump().c_str()));
    ASSERT_TRUE(run("document.preferences", R"({"grid": {"subdivisions": 4}})"));
    EXPECT_EQ(st.history.undo.size(), 1u);
    EXPECT_EQ(st.version, version);
}

TEST_F(PrefCommands, TransparencyBlendSpace) {
    s.add_document(DocState::new_(document()));
    DocState& st = *s.active_state();
    // A value of the wrong kind and an unknown word get different messages: the number is refused
    // here, and "RGB" below fails because the word must be in lower case.
    EXPECT_EQ(error("edit.transparencyBlendSpace", R"({"space": 1})"),
              "invalid parameters for `edit.transparencyBlendSpace`: `space` must be one of cmyk, rgb");
    for (const char* p : {R"({"space": "RGB"})", "{}", "[]"})
        EXPECT_EQ(error("edit.transparencyBlendSpace", p),
                  "invalid parameters for `edit.transparencyBlendSpace`: `space`: cmyk or rgb")
            << p;
    auto r = run("edit.transparencyBlendSpace", R"({"space": "rgb"})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dump(), R"({"space":"rgb"})");
    // The space may also be written as an object whose single key is the name, with null as its
    // value.
    ASSERT_TRUE(run("edit.transparencyBlendSpace", R"({"space": {"rgb": null}})"));
    EXPECT_EQ(st.doc->settings->blendSpace, doc::BlendSpace::Rgb);
    EXPECT_EQ(st.history.undo.size(), 2u);  // the same value still makes an undo step
}

}  // namespace

}  // namespace commands_test
