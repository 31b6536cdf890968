/*
 * Runs commands through `Session::execute` against a small command table and checks what they
 * leave behind: result or error text, command log, undo history, document pointer and version
 * counter. The handlers at the top provide the behaviours under test (edit, fail, throw, nest,
 * preview), and `ROWS` pairs them with ids, availability checks and the `logged` and `edits`
 * flags. The `Engine` fixture installs that table and captures the guard's log output, so crash
 * reports can be checked as text. The tests near the end turn to work done after an edit:
 * placeholder sync, and cached answers per spread that must follow the spread list and be released
 * with the document.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/guard.h"
#include "engine/session.h"
#include "engine/spread_memo.h"
#include "fixture.h"

namespace execute_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using namespace brivane::engine::cmd;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;
using R = EngineResult<json::Value>;

// ---- handlers of the test rows

json::Value done() { return json::Value{{"done", true}}; }

// Renames the document and selects item 1.
EngineResult<void> rename(Session& s) {
    // Both the title and the selection change, so a committed call is visible in each. Each call
    // appends one "+", which lets a test tell one edit from two: "T" becomes "T+", then "T++".
    return s.edit([](doc::Document& d, doc::Selection& sel) -> EngineResult<void> {
        d.title += "+";
        sel.items = {doc::ItemId{1}};
        return {};
    });
}

// Leaves the session alone. Several rows share it, so where their outcomes differ, the cause is
// the row's check, parameter list or flags and not the handler.
R query(Session&, const json::Value&) { return done(); }
R edit_once(Session& s, const json::Value&) {
    if (auto r = rename(s); !r) return std::unexpected(r.error());
    return done();
}
// Two committed edits inside one command: the version rises by 2, but a single undo step is
// expected.
R edit_twice(Session& s, const json::Value& p) {
    (void)edit_once(s, p);
    return edit_once(s, p);
}
// Same body as `query`, but its row sets `edits`. It shows that an undo step depends on a real
// change and not on the flag alone.
R no_change(Session&, const json::Value&) { return done(); }
// The edit is committed before the error is returned, so the version has already risen by 1
// although neither a log entry nor an undo step follows.
R edit_then_fail(Session& s, const json::Value& p) {
    (void)edit_once(s, p);
    return std::unexpected(bad("test.editThenFail", "no good"));
}
R failing_change(Session& s, const json::Value&) {
    // The closure returns `EngineResult<int>` here and `EngineResult<void>` elsewhere, so `edit`
    // has to accept both. Title and selection are written before the error, so a leak of either
    // one would show.
    auto r = s.edit([](doc::Document& d, doc::Selection& sel) -> EngineResult<int> {
        d.title = "changed";
        sel.items = {doc::ItemId{99}};
        return std::unexpected(EngineError::doc("no such story s5"));
    });
    if (!r) return std::unexpected(r.error());
    return done();
}
// Fails before touching the session. `guard::fail` throws, so no return value is needed.
R throw_before(Session&, const json::Value&) { guard::fail("broken assumption"); }
// Needs an open document, because the active state is dereferenced. It commits an edit, then
// writes to the state directly, bypassing `edit`, and only then throws, so the crash path has to
// undo both kinds of change.
R throw_after(Session& s, const json::Value& p) {
    (void)edit_once(s, p);
    s.active_state()->selection.items = {doc::ItemId{55}};
    if (s.active_state()->interaction) s.active_state()->interaction->label = "dragging";
    std::vector<int> none;
    // `at(3)` on an empty vector throws `std::out_of_range`. Its text belongs to the standard
    // library, so the tests compare only what comes before it.
    return json::Value(none.at(3));
}
// An `int` is not a `std::exception` and carries no text, which leads to the "unknown panic"
// wording.
R throw_other(Session&, const json::Value&) { throw 42; }
// Turns the inner failure into part of its own result, so the outer command succeeds even though
// the inner one threw.
R nested(Session& s, const json::Value&) {
    auto inner = s.execute("test.throwAfter", json::Value::object());
    return json::Value{{"inner", inner ? std::string("ok") : inner.error().message()}};
}
// Runs itself until refused; answers how deep it went.
R recurse(Session& s, const json::Value&) {
    auto inner = s.execute("test.recurse", json::Value::object());
    // The innermost handler, whose own call was refused, answers 1 and each level above adds 1.
    // With a bound of 3, three handlers run, the fourth call is refused, and the answers are 1, 2,
    // 3.
    return json::Value(inner ? inner->get<std::uint64_t>() + 1 : std::uint64_t{1});
}
// The added document becomes the active one, so the rename lands there and not in the document
// that was active when the command began.
R open_doc(Session& s, const json::Value&) {
    s.add_document(DocState::new_(document()));
    (void)rename(s);
    return done();
}
// Removes the layers without touching `active_layer`, which is left naming a layer that is gone.
// Putting that right is up to the engine.
R drop_layers(Session& s, const json::Value&) {
    auto r = s.edit([](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        d.layers.clear();
        return {};
    });
    return done();
}
R set_layer(Session& s, const json::Value& p) {
    // Stores the id without checking that such a layer exists, so a test can plant a stale one.
    // The parameters must contain "layer", since the result of `id_param` is dereferenced.
    s.active_state()->active_layer = doc::LayerId{*id_param(p, "layer")};
    return done();
}
R preview(Session& s, const json::Value&) {
    DocState& st = *s.active_state();
    // The template is taken only when none is held. A second preview therefore starts from the
    // real document again and not from the previous preview's copy.
    if (!st.preview_template) st.preview_template = st.doc;
    st.doc = std::make_shared<const doc::Document>(*st.preview_template);
    st.preview_record = 1;
    // The document was swapped directly and not through `edit`, so the change has to be announced
    // here.
    st.bump();
    return done();
}
// Edits the document, leaving the selection as it is.
R transform(Session& s, const json::Value&) {
    // `RecentTransforms` compares the selection across several transforms, so this handler must
    // not replace it as `rename` does.
    auto r = s.edit([](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        d.title += "~";
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return done();
}

// Ids and parameter lists carry meaning here, not only the flags. `transform.move` and
// `transform.resize` share handler and flags, yet only the first is expected among the recent
// transforms. `test.selected` lists `ids?` and may run on named objects, while `test.selectedById`
// lists only `id?` and may not.
const CommandSpec ROWS[] = {
    {.id = "test.query", .label = "Query", .params = "", .enabled = always, .run = query},
    {.id = "test.logged", .label = "Logged", .params = "", .enabled = has_doc, .run = query, .logged = true},
    {.id = "test.edit", .label = "Edit", .params = "", .enabled = has_doc, .run = edit_once, .logged = true, .edits = true},
    {.id = "test.editTwice", .label = "Twice", .params = "", .enabled = has_doc, .run = edit_twice, .logged = true, .edits = true},
    {.id = "test.noChange", .label = "Same", .params = "", .enabled = has_doc, .run = no_change, .logged = true, .edits = true},
    {.id = "test.editThenFail", .label = "Fail", .params = "", .enabled = has_doc, .run = edit_then_fail, .logged = true, .edits = true},
    {.id = "test.failingChange", .label = "FailChange", .params = "", .enabled = has_doc, .run = failing_change, .logged = true, .edits = true},
    {.id = "test.throwBefore", .label = "Throw", .params = "", .enabled = always, .run = throw_before, .logged = true, .edits = true},
    {.id = "test.throwAfter", .label = "Throw", .params = "", .enabled = always, .run = throw_after, .logged = true, .edits = true},
    {.id = "test.throwOther", .label = "Throw", .params = "", .enabled = always, .run = throw_other},
    {.id = "test.nested", .label = "Nested", .params = "", .enabled = always, .run = nested, .logged = true, .edits = true},
    {.id = "test.recurse", .label = "Recurse", .params = "", .enabled = always, .run = recurse},
    {.id = "test.open", .label = "Open", .params = "", .enabled = always, .run = open_doc, .logged = true, .edits = true},
    {.id = "test.dropLayers", .label = "Drop", .params = "", .enabled = has_doc, .run = drop_layers, .edits = true, },
    {.id = "test.setLayer", .label = "Layer", .params = "layer", .enabled = has_doc, .run = set_layer},
    {.id = "test.selected", .label = "Selected", .params = "id?, ids?", .enabled = has_selection, .run = query, .logged = true},
    {.id = "test.selectedById", .label = "ById", .params = "id?", .enabled = has_selection, .run = query},
    {.id = "test.ownCheck", .label = "Own", .params = "ids?",
     .enabled = [](const Session&) -> std::optional<std::string> { return "nothing selected"; }, .run = query},
    {.id = "data.preview", .label = "Preview", .params = "record", .enabled = has_doc, .run = preview, .logged = true},
    {.id = "transform.move", .label = "Move", .params = "dx, dy, ids?", .enabled = has_selection, .run = transform, .logged = true, .edits = true},
    {.id = "transform.rotate", .label = "Rotate", .params = "angle, ids?", .enabled = has_selection, .run = transform, .logged = true, .edits = true},
    {.id = "transform.resize", .label = "Resize", .params = "ids?", .enabled = has_selection, .run = transform, .logged = true, .edits = true},
};

// Lines logged by the crash guard while the fixture lives.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        session.table = ROWS;
        session.prefs.smartTextReflow = false;
        sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
        // Only the message text is written, without time or level, so searches and position
        // comparisons work on the bare messages.
        sink->set_pattern("%v");
        guard::logger()->sinks().push_back(sink);
    }
    // The sink refers to `lines`, which dies with the fixture. Left in the logger, it would write
    // to a destroyed stream on the next message. Only this fixture's sink is removed; the logger's
    // others stay.
    void TearDown() override {
        auto& sinks = guard::logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }
    // Returns the state of the document just added. Tests go on using the reference after opening
    // a second document, so a state must keep its address when `docs` grows.
    DocState& open(doc::Document d = document()) {
        session.add_document(DocState::new_(std::move(d)));
        return *session.active_state();
    }
    std::string logged() const { return lines.str(); }

    Session session;
    std::ostringstream lines;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink;
};

TEST_F(Engine, Outcomes) {
    struct Case {
        const char* id;
        bool with_doc;
        std::string result;  // the compact JSON result, or the error text
        std::size_t log_entries;
        std::size_t undo_entries;
        // Added to the version read before the command. It counts committed edits, not undo steps:
        // `test.editTwice` has 2 here for one step, `test.editThenFail` has 1 for none.
        std::uint64_t counter_rise;
    };
    // `test.Query` is unknown although `test.query` exists, so ids are matched with their case.
    // The refused and failed commands all expect an empty log.
    const Case cases[] = {
        {"no.such", true, "unknown command `no.such`", 0, 0, 0},
        {"test.Query", true, "unknown command `test.Query`", 0, 0, 0},
        {"test.query", false, R"({"done":true})", 0, 0, 0},
        {"test.logged", false, "command `test.logged` is not available right now: no document open", 0, 0, 0},
        {"test.logged", true, R"({"done":true})", 1, 0, 0},
        {"test.edit", true, R"({"done":true})", 1, 1, 1},
        {"test.editTwice", true, R"({"done":true})", 1, 1, 2},
        {"test.noChange", true, R"({"done":true})", 1, 0, 0},
        {"test.editThenFail", true, "invalid parameters for `test.editThenFail`: no good", 0, 0, 1},
        {"test.failingChange", true, "no such story s5", 0, 0, 0},
        {"test.selected", true, "command `test.selected` is not available right now: nothing selected", 0, 0, 0},
        {"test.selectedById", true, "command `test.selectedById` is not available right now: nothing selected", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A new session for each case, so log and undo sizes can be compared as exact numbers and
        // not as differences.
        Session s;
        s.table = ROWS;
        if (c.with_doc) s.add_document(DocState::new_(document()));
        const std::uint64_t v0 = c.with_doc ? s.active_state()->version : 0;
        const DocPtr d0 = c.with_doc ? s.active_state()->doc : nullptr;
        // No row lists `x`. The commands accept it anyway, and the log must keep the parameters
        // just as they were passed.
        const R r = s.execute(c.id, params(R"({"x": 1})"));
        EXPECT_EQ(r ? r->dump() : r.error().message(), c.result);
        EXPECT_EQ(s.log.size(), c.log_entries);
        if (c.log_entries) {
            EXPECT_EQ(s.log.back(), (std::pair<std::string, json::Value>{c.id, params(R"({"x": 1})")}));
        }
        if (!c.with_doc) continue;
        const DocState& st = *s.active_state();
        EXPECT_EQ(st.history.undo.size(), c.undo_entries);
        EXPECT_EQ(st.version, v0 + c.counter_rise);
        if (c.undo_entries) {
            EXPECT_EQ(st.history.undo.back().label, find_command(c.id, ROWS)->label);
            // Compares pointers: the step must hold the very document that was current before the
            // command, not an equal copy. For `test.editTwice` that is the state before the first
            // of its two edits.
            EXPECT_EQ(st.history.undo.back().doc, d0);
            EXPECT_EQ(st.history.undo.back().selection->items, std::vector{doc::ItemId{1}});  // as the command left it
        }
    }
}

TEST_F(Engine, FailedChangeLeavesEverything) {
    DocState& st = open();
    const DocPtr d0 = st.doc;
    // Differs from the 99 that the failing closure writes, so a selection that slipped through
    // would be noticed.
    st.selection.items = {doc::ItemId{3}};
    EXPECT_FALSE(session.execute("test.failingChange", params("{}")));
    EXPECT_EQ(st.doc, d0);
    EXPECT_EQ(st.selection.items, std::vector{doc::ItemId{3}});
    // A new document starts at version 1, and a failed edit must not raise it.
    EXPECT_EQ(st.version, 1u);
}

TEST_F(Engine, EditNeedsADocument) {
    // Calls the handler's helper directly, without `execute`, so the refusal comes from `edit`
    // itself and not from a row's availability check.
    EXPECT_EQ(rename(session), std::unexpected(EngineError::no_document()));
}

// Nothing is selected in this document, yet a command that needs a selection may run when its
// parameters name existing objects.
TEST_F(Engine, WaiverForNamedTargets) {
    doc::Document d = document(2);
    const doc::ItemId a = add_box(d, 0);
    const doc::ItemId b = add_box(d, 1);
    DocState& st = open(std::move(d));
    struct Case {
        const char* id;
        std::string params;
        std::string result;
    };
    // With several unknown ids the first is reported, 900 and not 901. An empty `ids` names
    // nothing and also outweighs an `id` beside it, so `{"ids": [], "id": 2}` is refused as if no
    // target had been given.
    const Case cases[] = {
        {"test.selected", "{\"ids\": [" + std::to_string(a.value) + ", " + std::to_string(b.value) + "]}", R"({"done":true})"},
        {"test.selected", "{\"id\": " + std::to_string(b.value) + "}", R"({"done":true})"},
        {"test.selected", "{\"ids\": [" + std::to_string(a.value) + ", 900, 901]}", "command `test.selected` is not available right now: no object with id 900"},
        {"test.selected", R"({"ids": []})", "command `test.selected` is not available right now: nothing selected"},
        {"test.selected", R"({"ids": [], "id": 2})", "command `test.selected` is not available right now: nothing selected"},
        {"test.selectedById", "{\"id\": " + std::to_string(b.value) + "}", "command `test.selectedById` is not available right now: nothing selected"},
    };
    for (const Case& c : cases) {
        const R r = session.execute(c.id, params(c.params.c_str()));
        EXPECT_EQ(r ? r->dump() : r.error().message(), c.result) << c.params;
    }
    // Naming objects lets the command run but does not select them.
    EXPECT_TRUE(st.selection.items.empty());
    // Parent-spread items and group members count as existing.
    doc::Document g = document();
    // The box is taken out of its place and wrapped in a group, which is then put on a parent
    // spread. Its id can now be found only by searching parent spreads and looking inside groups.
    const doc::ItemId member = add_box(g);
    auto taken = g.remove_item(member);
    auto group = doc::Item::new_(doc::ItemId{++g.nextId}, g.layers.front().id, doc::Shape::Group, {});
    group.content = doc::Content::Group{{*taken}};
    (void)g.insert_item(doc::SpreadRef::parent(0), std::move(group));
    // This second document becomes the active one, so the id is looked up here and not in the
    // document opened first.
    open(std::move(g));
    EXPECT_TRUE(session.execute("test.selected", params(("{\"ids\": [" + std::to_string(member.value) + "]}").c_str())));
}

TEST_F(Engine, WaiverWithoutADocument) {
    // A module's own check may answer "nothing selected" with no document open.
    const R r = session.execute("test.ownCheck", params(R"({"ids": [1]})"));
    // Because `ids` names a target, the "nothing selected" answer is set aside, and the lack of a
    // document becomes the reason for refusal. The call without `ids` below keeps the check's own
    // answer.
    EXPECT_EQ(r.error(), EngineError::no_document());
    EXPECT_EQ(session.execute("test.ownCheck", params(R"({})")).error().message(),
              "command `test.ownCheck` is not available right now: nothing selected");
}

TEST_F(Engine, PreviewKeptOnlyByQueriesAndDataPreview) {
    struct Case {
        const char* id;
        bool kept;
    };
    // `test.logged` changes nothing and has no `edits` flag, yet it ends the preview, while the
    // unlogged `test.query` does not. `data.preview` is logged too but is exempt, as it would
    // otherwise end its own preview.
    for (const Case& c : {Case{"test.query", true}, Case{"data.preview", true}, Case{"test.logged", false},
                          Case{"test.edit", false}, Case{"test.noChange", false}}) {
        Session s;
        s.table = ROWS;
        s.add_document(DocState::new_(document()));
        ASSERT_TRUE(s.execute("data.preview", params("{}")));
        DocState& st = *s.active_state();
        const DocPtr tmpl = st.preview_template;
        ASSERT_TRUE(tmpl);
        ASSERT_TRUE(s.execute(c.id, params("{}")));
        EXPECT_EQ(st.preview_template != nullptr, c.kept) << c.id;
        if (!c.kept) {
            EXPECT_EQ(st.preview_record, std::nullopt);
            // Ending the preview is not part of the command's change: an editing command that
            // changes nothing records no undo step.
            if (std::string_view(c.id) == "test.noChange") {
                EXPECT_TRUE(st.history.undo.empty());
            }
            if (std::string_view(c.id) == "test.edit") {
                // The undo step must hold the template, not the preview copy. That works only if
                // the real document is put back before the command's edit begins.
                EXPECT_EQ(st.history.undo.back().doc, tmpl);
            }
        }
    }
}

TEST_F(Engine, ActiveLayerRepair) {
    DocState& st = open();
    const doc::LayerId first = st.doc->layers.front().id;
    // No layer has id 999, so the first layer takes over. The row has no `edits` flag, so the
    // repair cannot depend on the command being an editing one.
    ASSERT_TRUE(session.execute("test.setLayer", params(R"({"layer": 999})")));
    EXPECT_EQ(st.active_layer, first);
    ASSERT_TRUE(session.execute("test.dropLayers", params("{}")));
    // With no layers left there is nothing to fall back on, and the active layer becomes empty.
    EXPECT_EQ(st.active_layer, std::nullopt);
}

// The command has the `edits` flag and does change a document, but not the one that was active at
// its start. Neither document may receive an undo step for it.
TEST_F(Engine, AnotherDocumentRecordsNoUndo) {
    DocState& first = open();
    ASSERT_TRUE(session.execute("test.open", params("{}")));
    EXPECT_EQ(session.docs.size(), 2u);
    EXPECT_TRUE(first.history.undo.empty());
    EXPECT_TRUE(session.active_state()->history.undo.empty());
    // 1 for the new document plus 1 for the rename.
    EXPECT_EQ(session.active_state()->version, 2u);
}

TEST_F(Engine, NoUndoStepDuringAnInteraction) {
    DocState& st = open();
    st.interaction = Interaction{st.selection, "Drag", std::nullopt, st.doc};
    ASSERT_TRUE(session.execute("test.edit", params("{}")));
    EXPECT_TRUE(st.history.undo.empty());
    // The edit itself goes through, raising the version from 1 to 2; only the undo step is held
    // back while the interaction lasts.
    EXPECT_EQ(st.version, 2u);
}

TEST_F(Engine, RecentTransforms) {
    doc::Document d = document();
    const doc::ItemId a = add_box(d);
    const doc::ItemId b = add_box(d);
    DocState& st = open(std::move(d));
    st.selection.items = {a};
    ASSERT_TRUE(session.execute("transform.move", params(R"({"dx": 1, "ids": [5], "id": 5})")));
    ASSERT_TRUE(session.execute("transform.move", params(R"({"dx": 2})")));
    auto& rt = session.recent_transforms;
    ASSERT_EQ(rt.list.size(), 2u);
    EXPECT_EQ(rt.list[0].second, params(R"({"dx": 1})"));  // without "ids" and "id"
    // The list is tied to the selected items, here `a`, and not to the ids passed in the
    // parameters.
    EXPECT_EQ(rt.ids, std::vector{a});
    ASSERT_TRUE(session.execute("transform.resize", params("{}")));  // not recorded
    EXPECT_EQ(rt.list.size(), 2u);
    st.selection.items = {b};
    ASSERT_TRUE(session.execute("transform.rotate", params(R"({"angle": 90})")));
    // Selecting `b` starts the list afresh: the two moves made with `a` are dropped and only the
    // rotation remains.
    ASSERT_EQ(rt.list.size(), 1u);
    EXPECT_EQ(rt.list[0].first, "transform.rotate");
    EXPECT_EQ(rt.ids, std::vector{b});
    EXPECT_FALSE(rt.in_interaction);

    // A drag previewing the same move ten times keeps one entry.
    st.interaction = Interaction{st.selection, "Drag", std::nullopt, st.doc};
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(session.execute("transform.move", params(R"({"dx": 3})")));
    // The rotation from before the drag plus one entry shared by the ten moves.
    ASSERT_EQ(rt.list.size(), 2u);
    EXPECT_EQ(rt.list.back().first, "transform.move");
    EXPECT_TRUE(rt.in_interaction);

    // A failed transform leaves no entry.
    st.interaction.reset();
    st.selection.items.clear();
    const auto before = rt.list.size();
    // With nothing selected and 4242 naming no object, the command is refused before its handler
    // runs. The cleared selection must not empty the list either.
    EXPECT_FALSE(session.execute("transform.move", params(R"({"ids": [4242]})")));
    EXPECT_EQ(rt.list.size(), before);
}

TEST_F(Engine, CrashPathPutsTheDocumentBack) {
    DocState& st = open();
    st.selection.items = {doc::ItemId{7}};
    st.interaction = Interaction{st.selection, "Drag", std::nullopt, st.doc};
    // An explicit starting value makes the arithmetic below visible: the handler's edit gives 11
    // and the restore gives 12. Going back to 10 would let one version number stand for two
    // different moments.
    st.version = 10;
    const DocPtr d0 = st.doc;
    // `/dev/null` is not a directory, so no folder can be created beneath it. The recovery save
    // fails and leaves a log line without writing any files.
    session.recovery_dir = "/dev/null/recovery";
    const R r = session.execute("test.throwAfter", params("{}"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), EngineError::Kind::Internal);
    // `rfind(text, 0)` can match only at position 0, so this is a "starts with" test.
    EXPECT_EQ(r.error().message().rfind("internal error in `test.throwAfter` (the document was kept as it was): ", 0), 0u);
    EXPECT_EQ(st.doc, d0);
    EXPECT_EQ(st.selection.items, std::vector{doc::ItemId{7}});
    // The interaction is dropped, not restored like the document and the selection.
    EXPECT_FALSE(st.interaction);
    EXPECT_EQ(st.version, 12u);  // above 10 before and 11 when the failure arose
    EXPECT_TRUE(session.log.empty());
    EXPECT_TRUE(st.history.undo.empty());
    const std::string text = logged();
    EXPECT_NE(text.find("crash recovery save after `test.throwAfter` failed: "), std::string::npos) << text;
    EXPECT_NE(text.find("command `test.throwAfter` panicked: "), std::string::npos) << text;
    // The save is attempted, and its failure reported, before the panic line is written.
    EXPECT_LT(text.find("crash recovery save after"), text.find("command `test.throwAfter` panicked"));
}

TEST_F(Engine, CrashMessagesAndLocations) {
    open();
    const R before = session.execute("test.throwBefore", params("{}"));
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().message(),
              "internal error in `test.throwBefore` (the document was kept as it was): broken assumption");
    const R other = session.execute("test.throwOther", params("{}"));
    EXPECT_EQ(other.error().message(),
              "internal error in `test.throwOther` (the document was kept as it was): unknown panic");
    const std::string text = logged();
    // The hook names where `fail` was called; a failure without a location has none.
    EXPECT_NE(text.find("panic at "), std::string::npos) << text;
    EXPECT_NE(text.find("execute_test.cpp:"), std::string::npos) << text;
    EXPECT_NE(text.find(": broken assumption"), std::string::npos) << text;
    EXPECT_NE(text.find("panic: unknown panic"), std::string::npos) << text;
    EXPECT_EQ(text.find("crash recovery"), std::string::npos);  // no folder set
}

TEST_F(Engine, CrashWithoutADocumentOrInAnother) {
    // With no document open there is nothing to restore, but the failure must still come back as
    // an error.
    EXPECT_FALSE(session.execute("test.throwBefore", params("{}")));
    open();
    const std::uint64_t uid = session.active_state()->uid;
    // The handler opens a document, then fails: the new one is not touched.
    EXPECT_FALSE(session.execute("test.throwAfter", params("{}")));
    EXPECT_EQ(session.active_state()->uid, uid);
}

TEST_F(Engine, InnerFailureReachesTheOuterHandlerAsAValue) {
    DocState& st = open();
    const R r = session.execute("test.nested", params("{}"));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)["inner"].get<std::string>().rfind("internal error in `test.throwAfter`", 0), 0u);
    // The outer command ran to its end: logged, and no undo step since the inner restore left
    // the snapshot it found.
    EXPECT_EQ(session.log.size(), 1u);
    EXPECT_EQ(session.log[0].first, "test.nested");
    EXPECT_TRUE(st.history.undo.empty());
}

TEST_F(Engine, RecoverySaveAtMostOnceASecond) {
    open();
    session.recovery_dir = "/dev/null/recovery";
    // An hour past the clock's epoch, well away from a zero time point.
    auto t = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // Static so that the clock lambda can read it without a capture. It keeps its value if the
    // test is repeated in one process, hence the assignment that follows.
    static std::chrono::steady_clock::time_point now;
    now = t;
    session.clock = [] { return now; };
    // Counts log lines, not files. The folder cannot be created, so each attempted save shows up
    // as one failure line.
    auto saves = [&] {
        const std::string text = logged();
        std::size_t n = 0;
        for (auto at = text.find("crash recovery save after"); at != std::string::npos;
             at = text.find("crash recovery save after", at + 1))
            ++n;
        return n;
    };
    for (int i = 0; i < 60; ++i) EXPECT_FALSE(session.execute("test.throwBefore", params("{}")));
    // Sixty failures at the same instant lead to one attempt, so a failed save also starts the
    // one-second wait.
    EXPECT_EQ(saves(), 1u);
    now += std::chrono::milliseconds(999);
    EXPECT_FALSE(session.execute("test.throwBefore", params("{}")));
    EXPECT_EQ(saves(), 1u);
    // Brings the total to exactly 1000 ms, at which point a new save is due; 999 ms was still too
    // early.
    now += std::chrono::milliseconds(1);
    EXPECT_FALSE(session.execute("test.throwBefore", params("{}")));
    EXPECT_EQ(saves(), 2u);
}

TEST_F(Engine, CommandsNestAtMostToTheBound) {
    for (int round = 0; round < 2; ++round) {  // the depth is counted again after the refusal
        const R r = session.execute("test.recurse", params("{}"));
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(*r, json::Value(guard::MAX_NESTING));
    }
}

// A failure repeated every frame is logged once a second, with the count of those left out.
TEST_F(Engine, RepeatedFailuresAreLoggedOnceASecond) {
    open();
    static std::chrono::steady_clock::time_point now;
    now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    session.clock = [] { return now; };
    auto count = [&](const std::string& what) {
        const std::string text = logged();
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::string line = "command `test.throwBefore` panicked: broken assumption";
    for (int i = 0; i < 50; ++i) {
        const R r = session.execute("test.throwBefore", params("{}"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind(), EngineError::Kind::Internal);  // every caller is still told
    }
    EXPECT_EQ(count(line), 1u);
    // The guard's line also ends in this text, so the total is 1 + 1. Fifty failures leave a
    // single hook line, which means the hook is held back as well.
    EXPECT_EQ(count(": broken assumption"), 2u);  // the hook's line and the guard's
    now += std::chrono::milliseconds(999);
    EXPECT_FALSE(session.execute("test.throwBefore", params("{}")));
    EXPECT_EQ(count(line), 1u);
    now += std::chrono::milliseconds(1);
    EXPECT_FALSE(session.execute("test.throwBefore", params("{}")));
    // 49 of the first fifty were left out, plus the one at 999 ms, which makes 50. The failure
    // that triggers this report is not part of the count.
    EXPECT_EQ(count("command `test.throwBefore` panicked 50 more times: broken assumption"), 1u);
    // "panicked 50 more times:" does not contain `line`, so the second match is a separate plain
    // report of the newest failure.
    EXPECT_EQ(count(line), 2u);
    // Another failure within the second is its own report.
    EXPECT_FALSE(session.execute("test.throwOther", params("{}")));
    EXPECT_EQ(count("command `test.throwOther` panicked: unknown panic"), 1u);
    // `test.throwOther` had nothing left out before it, so no further summary appears.
    EXPECT_EQ(count("more times"), 1u);
}

TEST_F(Engine, PanicMessages) {
    EXPECT_EQ(guard::panic_message(std::make_exception_ptr(std::runtime_error("x"))), "x");
    EXPECT_EQ(guard::panic_message(std::make_exception_ptr(7)), "unknown panic");
    // A null exception pointer is valid input and must not be rethrown.
    EXPECT_EQ(guard::panic_message(nullptr), "unknown panic");
    EXPECT_FALSE(guard::panic_location(std::make_exception_ptr(std::runtime_error("x"))));
    try {
        guard::fail("here");
    } catch (...) {
        auto where = guard::panic_location(std::current_exception());
        ASSERT_TRUE(where);
        // The location is that of the caller of `fail`, so it names this test's source and not the
        // guard's.
        EXPECT_NE(std::string_view(where->file_name()).find("execute_test.cpp"), std::string_view::npos);
    }
}

}  // namespace

namespace {

// At namespace scope so that the hook below can append to it without a capture. It outlives a
// single run, so the test clears it first.
std::vector<std::string> synced;

TEST_F(Engine, EditsBringDerivedDataUpToDate) {
    synced.clear();
    session.hooks.sync_placeholders = [](doc::Document& d) { synced.push_back(d.title); };
    DocState& st = open(document(1, false, "T"));
    // An endnote story that names no story is cleared by the endnote sync after the placeholders.
    doc::Document d = *st.doc;
    d.endnoteStory = doc::StoryId{4242};
    // The shared document is const, so a changed copy replaces it. This bypasses `edit`, so the
    // stale story id is still there when the command starts.
    st.doc = std::make_shared<const doc::Document>(std::move(d));
    ASSERT_TRUE(session.execute("test.editTwice", params("{}")));
    // The sync runs after each edit, not once per command, and sees the document with that edit's
    // title already in place.
    EXPECT_EQ(synced, (std::vector<std::string>{"T+", "T++"}));
    EXPECT_EQ(st.doc->endnoteStory, std::nullopt);
    // Clearing the endnote story is part of the same step and adds none of its own.
    EXPECT_EQ(st.history.undo.size(), 1u);
}

// The answers a spread gave are kept with it and asked again only of spreads an edit replaced,
// however the list changes.
TEST(SpreadVerdicts, AnswerFollowsEveryChangeOfTheSpreads) {
    // Counts how often a spread is really examined, which is how the test tells a kept answer from
    // a new one.
    std::size_t asked = 0;
    const auto labelled = [&](const doc::Spread& spread) {
        ++asked;
        return std::ranges::any_of(spread.items, [](const auto& item) { return item->label == "wanted"; });
    };
    doc::Document d = document(3, true);
    ASSERT_GE(d.spreads.size(), 2u);
    // Gives the first spread an item that the steps below can label.
    add_box(d, 0, {10, 10, 50, 50});
    SpreadVerdicts verdicts;
    EXPECT_FALSE(verdicts.any(d.spreads, labelled));
    EXPECT_EQ(asked, d.spreads.size());
    // Copies the list but shares the spreads. A later write to `d` goes to a fresh copy of the
    // spread, so this list keeps the unlabelled one.
    const doc::SpreadList unlabelled = d.spreads;
    struct Step {
        const char* what;
        std::function<void(doc::Document&)> change;
        bool expected;
        std::size_t spreads_asked;
    };
    // The steps build on each other, as `d` and `verdicts` carry over. Putting the old spreads
    // back asks once, because the answer kept for the first spread was replaced when it was
    // labelled. Dropping a spread asks nothing, because the answers for those that remain are
    // still known.
    const Step steps[] = {
        {"nothing changed", [](doc::Document&) {}, false, 0},
        {"an item labelled through its spread's writer",
         [](doc::Document& doc) { make_mut(make_mut(doc.spreads.mut(0)).items[0]).label = "wanted"; }, true, 1},
        {"the same again", [](doc::Document&) {}, true, 0},
        {"the spreads put back", [&](doc::Document& doc) { doc.spreads = unlabelled; }, false, 1},
        {"a spread dropped", [](doc::Document& doc) { doc.spreads.pop_back(); }, false, 0},
        {"the labelled spread appended", [](doc::Document& doc) {
             // A copy is a new spread object, so it is examined once even though it started out
             // equal to the first spread.
             doc::Spread copy = *doc.spreads[0];
             make_mut(copy.items[0]).label = "wanted";
             doc.spreads.push_back(std::make_shared<doc::Spread>(std::move(copy)));
         }, true, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(d);
        // Reset after the change and before the query, so only the questions of this one call are
        // counted.
        asked = 0;
        EXPECT_EQ(verdicts.any(d.spreads, labelled), step.expected);
        EXPECT_EQ(asked, step.spreads_asked);
    }
}

// What the checks after an edit keep of a document's spreads goes with the document: once it
// is closed, no spread of it is held.
TEST(SpreadVerdicts, GoWithTheirDocument) {
    // Observes the spread without keeping it alive; a shared pointer here would defeat the test.
    std::weak_ptr<doc::Spread> added;
    {
        // `ROWS` is not installed, so `layout.pages.insert` comes from the session's own table.
        Session s;
        s.add_document(DocState::new_(document(3, true)));
        ASSERT_TRUE(s.execute("layout.pages.insert", {{"count", 2}}));
        ASSERT_TRUE(s.execute("layout.pages.insert", {{"count", 2}}));
        added = s.active_state()->doc->spreads.back();
        // Shows that the spread is alive while the session is. Without this, the check after the
        // block could pass for a pointer that had already expired.
        ASSERT_FALSE(added.expired());
    }
    // The session and its document are gone, so any remaining owner would be a cache that outlived
    // them.
    EXPECT_TRUE(added.expired());
}

}  // namespace

}  // namespace execute_test
