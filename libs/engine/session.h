#pragma once
// The `Session`: the engine's one top-level object. It owns the open documents (each a
// `DocState`), the preferences, the composition cache and the state commands keep between calls,
// and runs every command through `execute` (session.cpp: documents; execute.cpp: the command
// road and the crash guard; edit in this header: snapshot edits).
//
// Documents are immutable snapshots shared by pointer: an edit works on a copy that becomes the
// current snapshot only when the whole change succeeded, so the previous snapshot is the undo
// step. Everything here runs on the interface thread; snapshots may be read by other threads.
//
// Handlers re-enter `execute` and may add or close documents: the documents are held by
// `unique_ptr` so that a `DocState` never moves, but code that runs a nested command must find
// its document again afterwards (by `uid`) rather than keep a reference across the call.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "doc/selection.h"
#include "engine/cmd/book.h"
#include "engine/cmd/library.h"
#include "engine/cmd/spec.h"
#include "engine/error.h"
#include "engine/layout.h"
#include "engine/named_page.h"
#include "engine/prefs.h"
#include "engine/spread_memo.h"
#include "engine/tooling.h"
#include "json/value.h"
#include "tools/tool.h"

namespace brivane::doc {
struct Story;
}

namespace brivane::engine::script {
struct Step;
struct Failure;
}  // namespace brivane::engine::script

namespace brivane::engine::cmd::find {
struct Walk;
}

namespace brivane::engine::doc_lock {
class Lock;
}

namespace brivane::engine::cmd::datamerge {
struct MergedRecords;
}

namespace brivane::engine {

// A font scope of the process-wide font database, opened for the fonts beside one document and
// shared by whoever holds the document state; the last holder's release closes it, once.
class FontScope {
public:
    using Closer = void (*)(std::uint32_t scope);
    // Closes the scope in the process-wide font database.
    static void close_in_font_db(std::uint32_t scope);

    explicit FontScope(std::uint32_t scope, Closer close = close_in_font_db) : scope_(scope), close_(close) {}
    ~FontScope() {
        if (close_) close_(scope_);
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

    std::uint32_t scope() const { return scope_; }

private:
    std::uint32_t scope_;
    Closer close_;
};

// One undo or redo step.
struct HistoryEntry {
    std::string label;        // the command row's label, or the label an interaction began with
    // Shown when the step is undone; behind a shared handle, so that a step with nothing
    // selected holds no copy and a step stays small (a history of many steps).
    doc::Cow<doc::Selection> selection;
    DocPtr doc;               // the snapshot to go back to
    std::uint64_t seq = 0;    // its place in the order of pushes (`History::pushed`)
    std::size_t bytes = 0;    // what `doc` held unshared with the snapshot that followed it
};

struct History {
    std::deque<HistoryEntry> undo;  // oldest first
    std::deque<HistoryEntry> redo;  // oldest first
    std::size_t limit = 1000;       // the most undo steps kept
    // The most bytes the undo steps may hold beyond what the current snapshot shares with them
    // (the `historyMemoryMB` preference); older steps go first.
    std::size_t memory_limit = std::size_t{256} << 20;
    // Undo entries ever added to `undo`, numbering them: entries newer than a noted count are
    // the ones added since, even after the limit dropped older ones.
    std::uint64_t pushed = 0;
    // The bytes of the undo steps as last summed, with the steps summed (first and last `seq`,
    // count): steps are added and removed only at the two ends and no `seq` is given twice, so
    // the same ends mean the same steps and a push adds its own bytes instead of summing all.
    struct Held {
        std::size_t bytes = 0;
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::size_t count = 0;
    };
    Held held;
};

// A tool interaction in progress (a drag): its base snapshot and selection, the tool's label and
// the last preview run on that base.
struct Interaction {
    doc::Selection selection;
    std::string label;
    std::optional<std::pair<std::string, json::Value>> preview;  // (command id, parameters)
    DocPtr doc;
};

// Process-unique numbers of open documents, from 1, never reused while the process runs.
inline std::atomic<std::uint64_t> NEXT_UID{1};

// The bleed check's verdicts on the spreads of one document, kept with it between edits
// (EditHooks::bleed_backgrounds_stale); defined with the check.
struct BleedChecks;

// One open document.
struct DocState {
    DocPtr doc;    // the current snapshot
    DocPtr saved;  // the snapshot last saved or loaded
    std::optional<std::filesystem::path> path;
    // The title is the one the document was made with ("Untitled-1"), not one of the user's: the
    // first save names the document after its file.
    bool untitled = false;
    std::uint64_t uid = 0;
    doc::Selection selection;
    std::optional<Interaction> interaction;
    History history;
    std::uint64_t version = 1;  // the change counter
    std::uint64_t saved_version = 1;
    std::optional<doc::LayerId> active_layer;  // where new items go
    bool show_parents = false;                 // show the parent spreads instead of the spreads
    std::optional<std::uint32_t> preview_record;  // the data-merge record shown
    DocPtr preview_template;                      // the unfilled document while a preview shows
    // What the data merge that made this document filled in, for its exports to name what prints
    // wrong by record and field (this session only).
    std::shared_ptr<const cmd::datamerge::MergedRecords> merged;
    std::shared_ptr<FontScope> font_scope;
    // This program's lock on the document's file, which tells other running copies that it is
    // open here; none for a document without a file, or opened read-only.
    std::shared_ptr<doc_lock::Lock> lock;
    // Opened while another copy of the program held the file: saving over it is refused.
    bool read_only = false;
    // The answers the checks run after every edit (live captions, the image table, the bleed
    // backgrounds) keep for this document's spreads. Kept with the document, they go with it: a
    // closed document's spreads are not held until another document's next edit (which would
    // free them), and documents edited in turn do not ask again of each other's spreads.
    SpreadVerdicts live_captions;
    SpreadVerdicts image_tables;
    std::shared_ptr<BleedChecks> bleed_checks;
    // The pages smart text reflow added for the primary story: the only ones it takes away again
    // once they are left empty. Pages the user made stay, empty or not.
    std::vector<doc::PageId> reflow_pages;
    // Where the last Find Next, Change or Change/Find stopped, with the scope its walk began
    // with; it holds while the document and the selection are as that stop left them.
    std::shared_ptr<const cmd::find::Walk> find_walk;

    DocState() = default;
    // Defined in session.cpp: the member-wise copy, move and destruction are large code,
    // compiled there once rather than in each file that drops a document.
    DocState(const DocState&);
    DocState(DocState&&) noexcept;
    DocState& operator=(const DocState&);
    DocState& operator=(DocState&&) noexcept;
    ~DocState();

    // The document as a new shared snapshot, also the saved one; the next uid; the first layer
    // active; empty selection and history (limit 1000); counters at 1.
    static DocState new_(doc::Document document, std::optional<std::filesystem::path> path = std::nullopt);

    // The file name of `path` (bytes that are not UTF-8 replaced by U+FFFD), or the document's
    // title when there is no path or it ends in "..", or is a root.
    std::string title() const;
    // Unsaved changes: the current snapshot is not the saved one (by pointer, not content).
    bool unsaved() const { return doc != saved; }
    // Ends a data-merge preview: the template comes back (the counter rises, saturating).
    void end_preview();
    // Raises the change counter by one, saturating.
    void bump() {
        if (version != UINT64_MAX) ++version;
    }
};

// Adds an undo step: numbers it, appends it, empties the redo list and drops the oldest step
// when the list is longer than max(limit, 1); then drops the oldest steps, with a line in the
// log, while the bytes the undo steps hold unshared pass `memory_limit` (the newest step stays).
void push_undo(DocState& state, HistoryEntry entry);
// The bytes `older` holds that `newer` does not share with it: the top-level record, and the
// stories and spreads it holds by other pointers (the stories' chunks counted one by one).
std::size_t unshared_bytes(const doc::Document& older, const doc::Document* newer);
// Drops the undo entries added after `pushed` was noted (History::pushed).
void drop_undo_after(DocState& state, std::uint64_t pushed);

// The transform commands applied in a row to one selection, for `transform.again`.
struct RecentTransforms {
    std::vector<std::pair<std::string, json::Value>> list;  // (command id, parameters without ids)
    std::vector<doc::ItemId> ids;                           // the items they were applied to
    bool in_interaction = false;  // the last entry came from a tool interaction
};

struct PlaceGun {
    std::uint64_t document = 0;  // the uid of the document whose graphic it is
    doc::AssetId asset;
    std::uint32_t width = 0;  // pixels
    std::uint32_t height = 0;
};

struct TextClipboard {
    std::shared_ptr<const doc::Story> story;
    std::string text;
};

// What the command families keep up to date after edits. Each member is optional: an empty one
// means "no change".
struct EditHooks {
    // Rebuilds the data-merge placeholder list; run first by every `Session::edit`.
    void (*sync_placeholders)(doc::Document&) = nullptr;
    // Adds pages with threaded text frames until the story fits or `limit` pages were added,
    // composing through `cache` (null: afresh).
    EngineResult<void> (*autoflow)(doc::Document&, doc::StoryId story, std::uint32_t limit,
                                   const compose::Cache* cache) = nullptr;
    // Rewrites the live captions; true when anything changed.
    bool (*refresh_live_captions)(doc::Document&) = nullptr;
    // Which images stand on which pages, for an illustrated image table; none without one. The
    // verdicts on the spreads are kept in the document's `DocState::image_tables`.
    std::optional<std::vector<std::pair<std::string, std::uint64_t>>> (*image_toc_signature)(const doc::Document&,
                                                                                             SpreadVerdicts&) = nullptr;
    // Rebuild the illustrated image table / refit the bleed backgrounds; true when changed.
    EngineResult<bool> (*refresh_image_toc)(doc::Document&) = nullptr;
    EngineResult<bool> (*refresh_bleed_backgrounds)(doc::Document&) = nullptr;
    // Whether the bleed backgrounds need that refresh, asked first so that an edit which leaves
    // them as they are costs no copy of the document (none: always refresh); the verdicts on the
    // document's spreads are kept in its `DocState::bleed_checks`.
    bool (*bleed_backgrounds_stale)(const doc::Document&, std::shared_ptr<BleedChecks>&) = nullptr;
    // Data merge: rewrites the data-source paths relative to the file a document is saved to
    // (run on the copy that is written), and finds the sources again for a document just read
    // (with the path it was opened from; none for bytes).
    void (*refresh_relative_paths)(doc::Document&, const std::filesystem::path& saved_to) = nullptr;
    void (*resolve_sources_on_open)(doc::Document&,
                                    const std::optional<std::filesystem::path>& opened_from) = nullptr;
};

// The hooks of the command families of this program.
EditHooks default_edit_hooks();

struct PreCommand;

class Session {
public:
    // Installs the engine's panic hook (once per process); no documents, default preferences,
    // the default command table and hooks, every list empty.
    Session();
    static Session new_() { return Session(); }
    Session(Session&&) = default;
    Session& operator=(Session&&) = default;

    std::vector<std::unique_ptr<DocState>> docs;  // in the order they were added
    std::optional<std::size_t> active;            // an index past the end means none
    Prefs prefs;
    std::shared_ptr<StoryComposer> cache;  // the composition cache (`SharedComposer`); none: no smart reflow
    std::optional<PlaceGun> place_gun;
    std::vector<std::pair<std::string, json::Value>> log;  // (command id, parameters), never trimmed
    RecentTransforms recent_transforms;
    std::optional<std::filesystem::path> recovery_dir;
    std::optional<TextClipboard> text_clipboard;
    DocPtr clipboard;
    std::uint32_t untitled_count = 0;
    bool text_dragging = false;
    // The open book, in memory only: none when the session starts.
    std::optional<cmd::book::Book> book;
    // The open object library (none at start) and the content conveyor, in collection order;
    // neither is saved with the session.
    std::optional<cmd::library::Library> library;
    std::vector<cmd::library::ConveyorEntry> conveyor;

    // The rows `execute` and `commands` read, and the refreshes after edits.
    std::span<const cmd::CommandSpec> table;
    EditHooks hooks;

    // The crash path writes recovery files at most once per this interval, so that a failing
    // query polled every frame does not rewrite every unsaved document each time.
    static constexpr std::chrono::milliseconds CRASH_SAVE_INTERVAL{1000};
    using Clock = std::chrono::steady_clock::time_point (*)();
    Clock clock = &std::chrono::steady_clock::now;
    std::optional<std::chrono::steady_clock::time_point> last_crash_save;
    // The failure the crash guard last logged: the same failure again within a second (a failing
    // query polled every frame) is counted instead of logged, and the count is logged with the
    // next report.
    struct LoggedPanic {
        std::string command;
        std::string message;
        std::chrono::steady_clock::time_point at;
        std::uint64_t repeats = 0;  // not logged since
    };
    std::optional<LoggedPanic> last_panic;

    // ---- documents (session.cpp)

    // Ends the active document's merge preview, appends the document and makes it active.
    std::size_t add_document(DocState state);
    // Nothing for an index out of range or already active; otherwise ends the active document's
    // preview and activates `index`.
    void set_active(std::size_t index);
    // Removes the document (and its recovery files); the document now at that position, or the
    // last, becomes active. Nothing for an index out of range.
    void close_document(std::size_t index);
    // The active document, or null.
    DocState* active_state();
    const DocState* active_state() const;
    // The active document, or `NoDocument`.
    EngineResult<DocState*> doc_mut();
    // The open document with this uid, or null.
    DocState* state_by_uid(std::uint64_t uid);
    // The open document whose file is `path` (however it is spelled: relative, through a symbolic
    // link), other than `except`; none when the file is not open.
    std::optional<std::size_t> open_index(const std::filesystem::path& path,
                                          std::optional<std::size_t> except = std::nullopt) const;

    // The label of page `index` (0-based): its section name, or index + 1 without a document or
    // with absolute page numbers.
    std::string page_label(std::uint64_t index) const;
    // The page a typed reference names: "+N" the N-th page, else a page name (ASCII case
    // ignored), else a page number; none when out of range.
    std::optional<std::uint64_t> resolve_page(std::string_view text) const;
    // A page as the window names it: a document page as `resolve_page` finds it, else a parent
    // spread by its label "{prefix}-{name}" ("A-Parent", ASCII case ignored), which names the
    // parent's first page; none when neither matches.
    using NamedPage = engine::NamedPage;
    std::optional<NamedPage> resolve_named_page(std::string_view text) const;

    // Every row's description for this session, in table order; and as a JSON array.
    std::vector<cmd::CommandInfo> commands() const;
    json::Value commands_value() const;

    // ---- commands (execute.cpp)

    // Runs one command: lookup, availability, the handler, refreshes, undo entry, log, under the
    // crash guard. Reentrant on the interface thread.
    EngineResult<json::Value> execute(std::string_view id, const json::Value& params);
    // Runs script steps, each through `execute`; an error becomes its message text.
    std::expected<std::vector<json::Value>, script::Failure> run_script(const std::vector<script::Step>& steps);

    // ---- canvas tools (tooling.cpp). The input operations work on the active document and,
    // without one, call no tool and give the neutral answer.

    std::unique_ptr<tools::Tool> tool;   // the current canvas tool; "selection" at first
    std::vector<UiRequest> ui_requests;  // taken by the interface after each engine call

    // Makes a new tool of that id current, unless it is the current one (which keeps its state);
    // any id but "type" ends text editing, selecting the frame that was edited.
    void set_tool(std::string_view id);
    // Hands the event or key to the tool and carries out its actions; `tool_key` says whether
    // the tool used the key (answered any action).
    EngineResult<void> pointer(const tools::PointerEvent& event, const ViewSettings& view);
    EngineResult<bool> tool_key(tools::ToolKey key, tools::Mods mods, const ViewSettings& view);
    std::uint8_t cursor(geom::Point at, tools::Mods mods, const ViewSettings& view);
    std::vector<tools::Overlay> overlays(const ViewSettings& view);
    // Whether typed text goes to the tool (asked with the fixed default view).
    bool wants_text();
    // Carries out the actions in order, stopping at the first error.
    EngineResult<void> run_actions(std::vector<tools::Action> actions);
    // A drag as one undo step: the base snapshot, previews run on it one at a time, and the
    // commit (one undo step, the last preview logged once) or the cancellation.
    EngineResult<void> begin_interaction(std::string_view label);
    EngineResult<void> preview(std::string_view id, const json::Value& params);
    EngineResult<void> commit_interaction();
    void cancel_interaction();

    // ---- snapshot edits

    // Runs `change(document copy, selection copy)` on the active document; when it succeeds the
    // copy (placeholders and endnote story brought up to date) becomes the current snapshot with
    // the selection, and the counter rises by one. A failure changes nothing. `change` returns
    // an EngineResult<T>; so does `edit`.
    template <class F>
    auto edit(F&& change) -> std::invoke_result_t<F, doc::Document&, doc::Selection&>;

private:
    // Makes the edited copy the document's snapshot; an edit of the endnote frame that the
    // endnotes cannot take is refused; so is an edit of a document closed while it ran.
    EngineResult<void> commit_edit(std::uint64_t uid, doc::Document&& document, doc::Selection&& selection);
    void smart_reflow(DocState& state, doc::StoryId story);
    // The refreshes after an edit of the active document: smart reflow, live captions and, when
    // the snapshot differs from `before` (null: not compared), the image table and the bleed
    // backgrounds.
    void refresh_after_edit(DocState& state, const DocPtr& before);
    EngineResult<json::Value> run_command(std::string_view id, const json::Value& params);
    // Whether a failure is to be logged: not the same one again within the repeat window.
    bool note_panic(std::string_view id, const std::string& message);
    void crash_path(std::string_view id, const std::string& message, const PreCommand* before, bool log_it);
};

template <class F>
auto Session::edit(F&& change) -> std::invoke_result_t<F, doc::Document&, doc::Selection&> {
    using R = std::invoke_result_t<F, doc::Document&, doc::Selection&>;
    const DocState* state = active_state();
    if (!state) return R(std::unexpect, EngineError::no_document());
    const std::uint64_t uid = state->uid;
    doc::Document copy = state->doc->clone();
    doc::Selection selection = state->selection;
    R result = std::forward<F>(change)(copy, selection);
    if (!result) return result;
    if (auto committed = commit_edit(uid, std::move(copy), std::move(selection)); !committed)
        return R(std::unexpect, std::move(committed.error()));
    return result;
}

}  // namespace brivane::engine
