// The session side of the canvas tools: changing the tool, the read-only context each call
// gets, carrying out the tools' actions, and the interaction that makes a drag one undo step.

#include "engine/tooling.h"

#include <algorithm>
#include <cmath>

#include "doc/story.h"
#include "engine/session.h"
#include "tools/layout.h"

namespace brivane::engine {

namespace {

// What a tool call holds for its context: the snapshot, a copy of the selection, the layout.
struct ContextParts {
    // Must stay declared before `layout`: members are initialised in declaration order, and the
    // layout is built from this copy.
    DocPtr doc;
    doc::Selection selection;
    tools::CanvasLayout layout;
    const compose::Cache* cache;

    // Without a composer the cache pointer is null, and the tool receives it as null.
    ContextParts(const DocState& s, const StoryComposer* composer)
        : doc(s.doc),
          selection(s.selection),
          layout(*tools::CanvasLayout::of(doc, s.show_parents)),
          cache(composer ? composer->shared_cache() : nullptr) {}
};

// Built from the parts rather than from the session's own document and selection; callers keep
// `parts` alive until the tool call returns.
tools::ToolContext context(const DocState& s, const ContextParts& parts, const ViewSettings& view) {
    ViewSettings seen = view;
    // The NaN test has to come first, because std::max with NaN as its first argument returns NaN.
    // A zoom of 0 becomes 1e-6, while 2 stays 2.
    seen.zoom = std::isnan(view.zoom) ? MIN_TOOL_ZOOM : std::max(view.zoom, MIN_TOOL_ZOOM);
    return tools::ToolContext{
        .view = seen,
        .layer = s.active_layer,
        .doc = *parts.doc,
        .selection = parts.selection,
        .cache = parts.cache,
        .layout = parts.layout,
    };
}

}  // namespace

void Session::set_tool(std::string_view id) {
    // Choosing the current tool again keeps the same tool object, with whatever state it holds,
    // and leaves the selection alone.
    if (tool && tool->id() == id) return;
    tool = tools::create(id);
    if (id == "type") return;
    // Leaving text editing: the edited frame, else the story's first frame, becomes selected.
    DocState* s = active_state();
    if (!s || !s->selection.text) return;
    // Copied because the reset below destroys the text selection that the frame and story are read
    // from.
    const doc::TextSel text = *s->selection.text;
    s->selection.text.reset();
    std::optional<doc::ItemId> frame = text.frame;
    if (!frame)
        if (const doc::Story* story = s->doc->story(text.story); story && !story->frames.empty())
            frame = story->frames.front();
    // When no frame is found, text editing still ends, but the selected items and cells stay as
    // they were.
    if (frame) {
        s->selection.items = {*frame};
        s->selection.cells.reset();
    }
}

EngineResult<void> Session::pointer(const tools::PointerEvent& event, const ViewSettings& view) {
    const DocState* s = active_state();
    if (!s) return {};
    // The actions outlive the block below, while the context parts do not: the snapshot and
    // selection copy are released before any action changes the document. Owning the list here
    // also lets a SetTool action replace the tool that produced it.
    std::vector<tools::Action> actions;
    {
        const ContextParts parts(*s, cache.get());
        actions = tool->pointer(context(*s, parts, view), event);
    }
    return run_actions(std::move(actions));
}

EngineResult<bool> Session::tool_key(tools::ToolKey key, tools::Mods mods, const ViewSettings& view) {
    const DocState* s = active_state();
    if (!s) return false;
    std::vector<tools::Action> actions;
    {
        const ContextParts parts(*s, cache.get());
        actions = tool->key(context(*s, parts, view), key, mods);
    }
    // Read before the list is moved away. A key counts as used when the tool answered with at
    // least one action, even one that changes nothing; a failing action returns its error instead.
    const bool used = !actions.empty();
    if (auto r = run_actions(std::move(actions)); !r) return std::unexpected(std::move(r.error()));
    return used;
}

std::uint8_t Session::cursor(geom::Point at, tools::Mods mods, const ViewSettings& view) {
    const DocState* s = active_state();
    if (!s) return tools::cursor::ARROW;
    const ContextParts parts(*s, cache.get());
    return tool->cursor(context(*s, parts, view), mods, at);
}

std::vector<tools::Overlay> Session::overlays(const ViewSettings& view) {
    const DocState* s = active_state();
    if (!s) return {};
    const ContextParts parts(*s, cache.get());
    return tool->overlays(context(*s, parts, view));
}

bool Session::wants_text() {
    const DocState* s = active_state();
    if (!s) return false;
    const ContextParts parts(*s, cache.get());
    return tool->wants_text(context(*s, parts, ViewSettings{}));
}

// Runs the actions in order and stops at the first failure. Those already run stay in effect, and
// an open interaction stays open. A drag arrives as Begin, then Previews, then Commit or Cancel,
// possibly spread over several calls.
EngineResult<void> Session::run_actions(std::vector<tools::Action> actions) {
    for (tools::Action& action : actions) {
        EngineResult<void> step;
        // Visited by mutable reference so that dialog values and view requests can be moved into
        // the queue instead of copied.
        std::visit(
            [&](auto& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, tools::Action::Begin>) {
                    step = begin_interaction(a.label);
                } else if constexpr (std::is_same_v<A, tools::Action::Preview>) {
                    step = preview(a.id, a.params);
                } else if constexpr (std::is_same_v<A, tools::Action::Commit>) {
                    step = commit_interaction();
                } else if constexpr (std::is_same_v<A, tools::Action::Cancel>) {
                    cancel_interaction();
                } else if constexpr (std::is_same_v<A, tools::Action::Run>) {
                    // Only the error of a command is passed on; its result value is dropped.
                    if (auto r = execute(a.id, a.params); !r) step = std::unexpected(std::move(r.error()));
                } else if constexpr (std::is_same_v<A, tools::Action::OpenDialog>) {
                    ui_requests.emplace_back(UiRequest::OpenDialog{std::move(a.dialog), std::move(a.values)});
                } else if constexpr (std::is_same_v<A, tools::Action::SetTool>) {
                    set_tool(a.id);
                } else {
                    ui_requests.emplace_back(UiRequest::View{std::move(a.request)});
                }
            },
            action.value);
        if (!step) return step;
    }
    return {};
}

// Keeps the document and selection as they stand now. Every preview restarts from this pair, a
// cancel puts it back, and a commit stores it as the undo state.
EngineResult<void> Session::begin_interaction(std::string_view label) {
    DocState* s = active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    s->interaction = Interaction{s->selection, std::string(label), std::nullopt, s->doc};
    return {};
}

EngineResult<void> Session::preview(std::string_view id, const json::Value& params) {
    DocState* s = active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->interaction) return std::unexpected(EngineError::doc("no interaction"));
    // Starting over from the stored state keeps previews from adding up: a move by 5 followed by a
    // move by 8 ends at 8, not 13.
    s->doc = s->interaction->doc;
    s->selection = s->interaction->selection;
    // The state is looked up again by this id after the command, so `s` is not relied on once
    // `execute` has run.
    const std::uint64_t uid = s->uid;
    const std::size_t logged_before = log.size();
    auto result = execute(id, params);
    if (!result) return std::unexpected(std::move(result.error()));
    // Only a preview that ran is the one a commit logs; and only the entry this run appended is
    // taken back, so that an unlogged preview never removes another command's entry.
    if (DocState* now = state_by_uid(uid); now && now->interaction)
        now->interaction->preview.emplace(std::string(id), params);
    if (log.size() > logged_before) log.pop_back();
    return {};
}

EngineResult<void> Session::commit_interaction() {
    DocState* s = active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    // Unlike a preview, a commit with nothing open succeeds and does nothing.
    if (!s->interaction) return {};
    // Taken out and cleared first, so the refresh and the undo push below run with no interaction
    // open.
    Interaction done = std::move(*s->interaction);
    s->interaction.reset();
    // A drag that left the document as it was adds no undo step, even if the selection changed.
    if (s->doc != done.doc) {
        // The refreshes an edit gets, once for the whole drag and inside its undo step: previews
        // run without them.
        if (done.preview)
            if (const cmd::CommandSpec* row = cmd::find_command(done.preview->first, table); row && row->edits)
                refresh_after_edit(*s, done.doc);
        // Megabytes to bytes, widened before the shift: 64 becomes 67,108,864. Set before the push
        // so the entry is added under the current preference.
        s->history.memory_limit = std::size_t{prefs.historyMemoryMB} << 20;
        push_undo(*s, HistoryEntry{done.label, done.selection, done.doc});
    }
    // Previews take their own log entries back, so the last successful one is logged here, once
    // for the whole drag.
    if (done.preview) log.push_back(std::move(*done.preview));
    recent_transforms.in_interaction = false;
    return {};
}

// Restores the stored document and selection without touching the undo history or the command log.
void Session::cancel_interaction() {
    DocState* s = active_state();
    if (!s || !s->interaction) return;
    Interaction done = std::move(*s->interaction);
    s->interaction.reset();
    s->doc = std::move(done.doc);
    s->selection = std::move(done.selection);
    s->bump();
    if (recent_transforms.in_interaction) {
        // With the flag set, the newest entry is treated as this interaction's and dropped; the
        // empty check is there because pop_back needs an element.
        if (!recent_transforms.list.empty()) recent_transforms.list.pop_back();
        recent_transforms.in_interaction = false;
    }
}

}  // namespace brivane::engine
