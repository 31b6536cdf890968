// Tool input and interactions in the session, driven by tools that answer fixed action lists
// and by command rows of the test's own.

#include <gtest/gtest.h>

#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/session.h"
#include "fixture.h"

namespace tooling_test {

namespace {

using namespace brivane;
using namespace brivane::engine;
using engine::testing::add_box;
using engine::testing::document;
using engine::testing::params;
using tools::Action;
using R = EngineResult<json::Value>;

// Appends `mark` to the document's title.
R retitle(Session& s, std::string_view mark) {
    // The edit goes through the session, so it is subject to the same preview, undo and refresh
    // handling as any other edit. The mark is appended, so the title shows how many edits the
    // document kept.
    auto r = s.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        d.title += mark;
        return {};
    });
    // The two results hold different value types, so the error has to be wrapped again for the
    // caller.
    if (!r) return std::unexpected(r.error());
    return json::Value::object();
}
// Ignores its parameters. A title of "~" means one move took effect; "~~" would mean that a second
// one was built on the first.
R move(Session& s, const json::Value&) { return retitle(s, "~"); }
// Succeeds without touching the document. It serves both a row marked as editing and one that is
// not.
R same(Session&, const json::Value&) { return json::Value::object(); }
R fail(Session&, const json::Value&) { return std::unexpected(cmd::bad("test.fail", "no good")); }
R unlogged(Session& s, const json::Value&) { return retitle(s, "u"); }
// Edits a document setting.
R facing(Session& s, const json::Value&) {
    auto r = s.edit([](doc::Document& d, doc::Selection&) -> EngineResult<void> {
        // Leaves the title alone, so a change here can be told only from the undo step it causes.
        d.settings.mut().facingPages = !d.settings->facingPages;
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return json::Value::object();
}

// These rows take the place of the real command table, so `transform.move` runs the function
// above. Only that row needs a selection; the others need just an open document. `test.look` and
// `test.same` run the same function and differ in `edits`, and `test.unlogged` sets neither
// `logged` nor `edits` although it changes the title.
const cmd::CommandSpec ROWS[] = {
    {.id = "transform.move",
     .label = "Move",
     .params = "dx, dy, ids?",
     .enabled = cmd::has_selection,
     .run = move,
     .logged = true,
     .edits = true},
    {.id = "test.same", .label = "Same", .enabled = cmd::has_doc, .run = same, .logged = true, .edits = true},
    {.id = "test.look", .label = "Look", .enabled = cmd::has_doc, .run = same, .logged = true},
    {.id = "test.fail", .label = "Fail", .enabled = cmd::has_doc, .run = fail, .logged = true, .edits = true},
    {.id = "test.unlogged", .label = "Unlogged", .enabled = cmd::has_doc, .run = unlogged},
    {.id = "test.facing", .label = "Facing", .enabled = cmd::has_doc, .run = facing, .logged = true, .edits = true},
};

// A tool answering fixed lists; it remembers what its last context showed.
struct Scripted : tools::Tool {
    std::string name;
    std::vector<Action> on_pointer;
    std::vector<Action> on_key;
    // Counts pointer, key and wants_text calls together; zero proves that the session answered
    // without asking the tool.
    int calls = 0;
    double zoom = 0;
    double snap_zone = 0;
    // Starts as true so that a context with the grid off leaves a visible trace.
    bool grid = true;
    std::optional<std::string> title;

    explicit Scripted(std::string id) : name(std::move(id)) {}
    std::string_view id() const override { return name; }
    // Copies the values out, because the context is only a reference handed in for the length of
    // the call.
    void seen(const tools::ToolContext& cx) {
        ++calls;
        zoom = cx.view.zoom;
        snap_zone = cx.view.snap_zone;
        grid = cx.view.snapToDocumentGrid;
        title = cx.doc.title;
    }
    std::vector<Action> pointer(const tools::ToolContext& cx, const tools::PointerEvent&) override {
        seen(cx);
        // Hands out a copy, so the same list answers every later event until a test replaces it.
        return on_pointer;
    }
    std::vector<Action> key(const tools::ToolContext& cx, tools::ToolKey, tools::Mods) override {
        seen(cx);
        return on_key;
    }
    bool wants_text(const tools::ToolContext& cx) const override {
        // The override must be const, yet the call still has to be recorded. The cast is well
        // defined because install() creates the tool as a non-const object.
        const_cast<Scripted*>(this)->seen(cx);
        return true;
    }
};

// Each test gets a fresh session with the rows above and no document, so a test that needs one
// calls open() or open_selected() first.
class Tooling : public ::testing::Test {
protected:
    void SetUp() override {
        session.table = ROWS;
        session.prefs.smartTextReflow = false;
    }
    // Relies on an added document becoming the active one. The returned reference belongs to the
    // session, so it must not be used after the document is closed.
    DocState& open(doc::Document d = document()) {
        session.add_document(DocState::new_(std::move(d)));
        return *session.active_state();
    }
    // Opens a document with one selected box.
    DocState& open_selected() {
        doc::Document d = document();
        // The box is added before the session receives the document, so it leaves no undo step and
        // no log line that later counts would have to allow for.
        const doc::ItemId box = add_box(d);
        DocState& s = open(std::move(d));
        // Written straight into the state rather than through a command, again to keep history and
        // log empty.
        s.selection.items = {box};
        return s;
    }
    Scripted& install(std::string id = "pen") {
        auto tool = std::make_unique<Scripted>(std::move(id));
        // The reference is taken before the pointer moves away. Moving a unique_ptr leaves the
        // object where it is, so the reference holds until the session swaps in another tool.
        Scripted& t = *tool;
        session.tool = std::move(tool);
        return t;
    }

    Session session;
};

TEST_F(Tooling, SetToolKeepsTheCurrentOne) {
    EXPECT_EQ(session.tool->id(), "selection");
    Scripted& pen = install("pen");
    session.set_tool("pen");
    // Compares addresses, since a new tool with the same id would pass an id check but lose its
    // state.
    EXPECT_EQ(session.tool.get(), &pen);  // a half-drawn path stays
    session.set_tool("hand");
    EXPECT_EQ(session.tool->id(), "hand");
    // An unknown name is no error: the session falls back to the selection tool.
    session.set_tool("no such tool");
    EXPECT_EQ(session.tool->id(), "selection");
}

TEST_F(Tooling, SetToolEndsTextEditing) {
    const doc::Document d = document(1, true);
    const doc::StoryId story = *d.settings->primaryStory;
    const doc::ItemId first = d.story(story)->frames.front();
    // `story` and `frame` describe the text being edited when the tool changes; `items` is the
    // item selection expected afterwards.
    struct Case {
        const char* tool;
        std::optional<doc::StoryId> story;
        std::optional<doc::ItemId> frame;
        bool text_kept;
        std::vector<doc::ItemId> items;
    };
    // Stands for an item selection made earlier. If it is still there afterwards, the tool change
    // selected no frame.
    const doc::ItemId other{777};
    const Case cases[] = {
        {"type", story, first, true, {other}},
        {"selection", story, doc::ItemId{42}, false, {doc::ItemId{42}}},  // the edited frame as named
        {"verticalType", story, std::nullopt, false, {first}},            // the story's first frame
        {"hand", doc::StoryId{999}, std::nullopt, false, {other}},        // no such story: only the text goes
    };
    // Every case gets its own session, because a tool change alters both the tool and the
    // selection.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        Session s;
        s.table = ROWS;
        s.add_document(DocState::new_(d));
        s.tool = std::make_unique<Scripted>("pen");
        DocState& st = *s.active_state();
        // Items, text and cells are all filled at once, so that each can be seen to stay or go on
        // its own.
        st.selection.items = {other};
        st.selection.text = doc::TextSel{.story = *c.story, .anchor = 0, .focus = 0, .frame = c.frame, .cell = {}};
        st.selection.cells = doc::TableSel{};
        s.set_tool(c.tool);
        EXPECT_EQ(s.tool->id(), c.tool);
        EXPECT_EQ(st.selection.text.has_value(), c.text_kept);
        EXPECT_EQ(st.selection.items, c.items);
        // The cells go exactly when a frame becomes the selection. They stay for "type", which
        // keeps everything, and for "hand", whose story does not exist and so yields no frame.
        EXPECT_EQ(st.selection.cells.has_value(), c.items == std::vector{other});
    }
}

TEST_F(Tooling, RunActions) {
    open_selected();
    EXPECT_TRUE(session.run_actions({}));
    // The fourth of six actions fails. The three before it have taken effect, which gives two UI
    // requests and the hand tool; the zoom tool and the second view request never come about.
    auto r = session.run_actions({Action::OpenDialog{"cmd:layout.pageSize", params(R"({"w": 1})")},
                                  Action::View{params(R"({"factor": 2})")}, Action::SetTool{"hand"},
                                  Action::Run{"test.fail", json::Value::object()}, Action::SetTool{"zoom"},
                                  Action::View{params("{}")}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "invalid parameters for `test.fail`: no good");
    EXPECT_EQ(session.tool->id(), "hand");  // the actions after the error are dropped
    ASSERT_EQ(session.ui_requests.size(), 2u);
    const auto* dialog = std::get_if<UiRequest::OpenDialog>(&session.ui_requests[0].value);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->dialog, "cmd:layout.pageSize");
    EXPECT_TRUE(std::holds_alternative<UiRequest::View>(session.ui_requests[1].value));

    // an interaction begun before an error stays in progress
    EXPECT_FALSE(session.run_actions({Action::Begin{"Move"}, Action::Preview{"test.fail", {}}, Action::Commit{}}));
    // The failing preview stops the list before Commit is reached, so the caller still has to
    // commit or cancel.
    EXPECT_TRUE(session.active_state()->interaction);
}

TEST_F(Tooling, DragIsOneStep) {
    DocState& st = open_selected();
    // Holding this pointer keeps the state before the drag available, and lets the undo entry be
    // compared with it.
    const DocPtr base = st.doc;
    const doc::Selection before = st.selection;
    session.log.clear();
    std::vector<Action> drag{Action::Begin{"Move"}};
    // Twenty previews with dx from 1 to 20. Only the last set of parameters may reach the log.
    for (int i = 1; i <= 20; ++i) drag.push_back(Action::Preview{"transform.move", json::Value{{"dx", i}, {"dy", 0}}});
    drag.push_back(Action::Commit{});
    st.selection.items.push_back(doc::ItemId{1});  // changed before the drag began
    // The undo entry must hold the selection as it was at Begin. The extra item makes this differ
    // from `before`, so the two moments cannot be confused.
    const doc::Selection at_begin = st.selection;
    ASSERT_TRUE(session.run_actions(drag));

    // Each preview starts again from the base document. Building on one another, the twenty would
    // leave twenty marks.
    EXPECT_EQ(st.doc->title, base->title + "~");  // previews never accumulate
    ASSERT_EQ(st.history.undo.size(), 1u);
    EXPECT_EQ(st.history.undo.back().label, "Move");
    EXPECT_EQ(st.history.undo.back().doc, base);
    EXPECT_EQ(st.history.undo.back().selection, at_begin);
    EXPECT_NE(at_begin, before);
    ASSERT_EQ(session.log.size(), 1u);
    EXPECT_EQ(session.log.back().first, "transform.move");
    // The drag is logged as the final preview's command, so running that one line again gives the
    // whole move.
    EXPECT_EQ(session.log.back().second, (json::Value{{"dx", 20}, {"dy", 0}}));
    EXPECT_EQ(session.recent_transforms.list.size(), 1u);
    EXPECT_FALSE(session.recent_transforms.in_interaction);
    EXPECT_FALSE(st.interaction);
}

TEST_F(Tooling, CancelRestoresTheBase) {
    DocState& st = open_selected();
    const DocPtr base = st.doc;
    // There is no Commit, so the interaction is still open when the list ends.
    ASSERT_TRUE(session.run_actions({Action::Begin{"Move"}, Action::Preview{"transform.move", params(R"({"dx": 1})")},
                                     Action::Preview{"transform.move", params(R"({"dx": 2})")}}));
    EXPECT_NE(st.doc, base);
    EXPECT_TRUE(session.recent_transforms.in_interaction);
    // Read after the previews, so that the difference below comes from the cancel alone.
    const std::uint64_t version = st.version;
    session.cancel_interaction();
    EXPECT_EQ(st.doc, base);  // the very pointer
    // The document goes back but the version goes forward: a version number is not reused for the
    // restored state.
    EXPECT_EQ(st.version, version + 1);
    EXPECT_TRUE(st.history.undo.empty());
    EXPECT_TRUE(session.recent_transforms.list.empty());
    EXPECT_FALSE(session.recent_transforms.in_interaction);
    EXPECT_TRUE(session.log.empty());
    session.cancel_interaction();  // nothing in progress: nothing happens
    EXPECT_EQ(st.version, version + 1);
}

TEST_F(Tooling, PreviewOutcomes) {
    struct Case {
        const char* name;
        std::vector<const char*> previews;  // the last may fail
        bool last_fails;
        std::string title_suffix;      // after the previews
        std::size_t undo_steps;        // after the commit
        std::vector<std::string> log;  // after the commit, "test.look" logged before the drag
    };
    // The log column shows that commit records the last preview that succeeded, even when no undo
    // step results. In the first case the failing preview puts the title back, yet
    // `transform.move` is still logged. `test.unlogged` is recorded as well, although its row is
    // not marked as logged.
    const Case cases[] = {
        {"a failing preview leaves the base",
         {"transform.move", "test.fail"},
         true,
         "",
         0,
         {"test.look", "transform.move"}},
        {"no change: no step, the preview logged", {"test.same"}, false, "", 0, {"test.look", "test.same"}},
        {"an unlogged preview takes back nothing", {"test.unlogged"}, false, "u", 1, {"test.look", "test.unlogged"}},
        {"a setting", {"test.facing", "test.facing", "test.facing"}, false, "", 1, {"test.look", "test.facing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.table = ROWS;
        s.prefs.smartTextReflow = false;
        doc::Document d = document();
        const doc::ItemId box = add_box(d);
        s.add_document(DocState::new_(std::move(d)));
        DocState& st = *s.active_state();
        st.selection.items = {box};
        const DocPtr base = st.doc;
        // Puts one line in the log before the drag, so the test can see that the drag neither
        // replaces nor removes it.
        ASSERT_TRUE(s.execute("test.look", json::Value::object()));
        ASSERT_TRUE(s.begin_interaction("Drag"));
        for (std::size_t i = 0; i < c.previews.size(); ++i) {
            auto r = s.preview(c.previews[i], json::Value::object());
            // Only the last preview of a case may fail; with two previews and `last_fails` set, i
            // = 0 must succeed and i = 1 must not.
            EXPECT_EQ(r.has_value(), !(c.last_fails && i + 1 == c.previews.size()));
        }
        EXPECT_EQ(st.doc->title, base->title + c.title_suffix);
        // Still just the line from before the drag: previews write nothing to the log until the
        // commit.
        EXPECT_EQ(s.log.size(), 1u);
        // Committing succeeds even when the last preview failed or nothing changed; the number of
        // undo steps tells the outcomes apart.
        ASSERT_TRUE(s.commit_interaction());
        EXPECT_EQ(st.history.undo.size(), c.undo_steps);
        std::vector<std::string> log;
        for (const auto& [id, p] : s.log) log.push_back(id);
        EXPECT_EQ(log, c.log);
    }
}

TEST_F(Tooling, InteractionErrors) {
    // With no document, begin, preview and commit all report that same error, ahead of any
    // complaint about an interaction.
    EXPECT_EQ(session.begin_interaction("Move").error(), EngineError::no_document());
    EXPECT_EQ(session.preview("test.same", {}).error(), EngineError::no_document());
    EXPECT_EQ(session.commit_interaction().error(), EngineError::no_document());
    // Cancel returns no result to check; the call only has to be harmless without a document.
    session.cancel_interaction();
    open();
    EXPECT_EQ(session.preview("test.same", {}).error().message(), "no interaction");
    // Unlike a preview, a commit with no interaction counts as success and leaves the log empty.
    EXPECT_TRUE(session.commit_interaction());  // nothing in progress
    EXPECT_TRUE(session.log.empty());
}

// The refreshes an edit gets run once when the drag commits, inside its undo step.
int bleed_calls = 0;
// Leaves a "#" for each run, so the title shows both how often the refresh ran and whether it came
// after the preview's own mark.
EngineResult<bool> mark_bleed(doc::Document& d) {
    ++bleed_calls;
    d.title += "#";
    return true;
}

TEST_F(Tooling, CommitRefreshesOnce) {
    session.hooks.refresh_bleed_backgrounds = mark_bleed;
    session.hooks.bleed_backgrounds_stale = nullptr;  // no check first: every changed commit refreshes
    DocState& st = open_selected();
    const DocPtr base = st.doc;
    // The counter outlives a single test, so it is reset just before the part that is counted.
    bleed_calls = 0;
    ASSERT_TRUE(session.run_actions({Action::Begin{"Move"}, Action::Preview{"transform.move", {}},
                                     Action::Preview{"transform.move", {}}, Action::Commit{}}));
    // Two previews and one commit give one call; a refresh per preview would give more.
    EXPECT_EQ(bleed_calls, 1);
    EXPECT_EQ(st.doc->title, base->title + "~#");
    ASSERT_EQ(st.history.undo.size(), 1u);
    // The step holds the document from before the drag, so a single undo takes back the move and
    // the refresh together.
    EXPECT_EQ(st.history.undo.back().doc, base);

    // a preview row that does not edit, or no change: no refresh
    ASSERT_TRUE(session.run_actions({Action::Begin{"Look"}, Action::Preview{"test.look", {}}, Action::Commit{}}));
    ASSERT_TRUE(session.run_actions({Action::Begin{"Same"}, Action::Preview{"test.same", {}}, Action::Commit{}}));
    // Both counts are still those of the first drag: neither of the two later commits refreshed or
    // added a step.
    EXPECT_EQ(bleed_calls, 1);
    EXPECT_EQ(st.history.undo.size(), 1u);
}

TEST_F(Tooling, InputReachesTheTool) {
    Scripted& t = install();
    // without a document no tool is called
    EXPECT_TRUE(session.pointer({{0, 0}, tools::PointerPhase::Press, {}}, {}));
    // Without a document a key counts as not handled, which is a successful result holding false,
    // not an error.
    EXPECT_EQ(session.tool_key(tools::ToolKey::Enter, {}, {}), false);
    EXPECT_EQ(session.cursor({0, 0}, {}, {}), tools::cursor::ARROW);
    EXPECT_TRUE(session.overlays({}).empty());
    EXPECT_FALSE(session.wants_text());
    EXPECT_EQ(t.calls, 0);

    open_selected();
    // Copied as a string because the key presses below change the document.
    const std::string title = session.active_state()->doc->title;
    struct Case {
        double zoom;
        double seen;
    };
    // Zoom values that are zero, negative or not a number reach the tool as 1e-6, so a tool can
    // divide by the zoom. NaN needs its own row because every ordering comparison with it is
    // false. An ordinary 2.5 passes through unchanged.
    const Case zooms[] = {{0, 1e-6}, {std::nan(""), 1e-6}, {-3, 1e-6}, {2.5, 2.5}};
    for (const Case& c : zooms) {
        ASSERT_TRUE(session.pointer({{0, 0}, tools::PointerPhase::Hover, {}}, {.zoom = c.zoom}));
        EXPECT_EQ(t.zoom, c.seen);
    }

    // an ignored key
    EXPECT_EQ(session.tool_key(tools::ToolKey::Tab, {}, {}), false);
    EXPECT_EQ(session.active_state()->doc->title, title);
    t.on_key = {Action::Run{"transform.move", {}}};
    // True because the tool answered with an action; the empty list before it gave false.
    EXPECT_EQ(session.tool_key(tools::ToolKey::ArrowLeft, {}, {.zoom = 3}), true);
    EXPECT_EQ(session.active_state()->doc->title, title + "~");
    t.on_key = {Action::Run{"test.fail", {}}};
    // This checks for an error, not for the value false: a failing action comes back through the
    // key call.
    EXPECT_FALSE(session.tool_key(tools::ToolKey::ArrowLeft, {}, {}));

    // wants_text asks with the fixed view
    EXPECT_TRUE(session.wants_text());
    // The key call before used zoom 3 and the last one a default view; wants_text takes no view
    // from its caller.
    EXPECT_EQ(t.zoom, 1);
    EXPECT_EQ(t.snap_zone, 4);
    EXPECT_FALSE(t.grid);
    // The tool sees the current document: one mark from the successful move and none from the
    // failed command.
    EXPECT_EQ(t.title, title + "~");
}

}  // namespace

}  // namespace tooling_test
