#pragma once
// The interface-only actions: the ids the interface carries out itself before the engine (they
// open dialogs and host file dialogs, change the view and the window, and run engine commands
// with what only the interface knows). `BrivaneApp::run` asks `run_ui` first; an id that is not
// one of them is declined and goes to the engine.
//
// Every family file holds the table of its own group, one row an action: its id and its handler.
// The parameter readers here are shared by all of them: a member of the wrong type counts as
// absent, a non-object counts as no members.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "doc/ids.h"
#include "json/value.h"

namespace brivane::engine {
class Session;
}

namespace brivane::ui {
class BrivaneApp;
struct UiState;
}

namespace brivane::ui::actions {

using Answer = std::expected<json::Value, std::string>;

// An action: its id and what carries it out with the caller's parameters.
using Args = const json::Value&;
using Handler = Answer (*)(BrivaneApp& app, Args args);
struct Action {
    std::string_view id;
    Handler run;
};

// Declined (none), a value, or an English error text. A key the action's documentation does not
// name is refused by its name before the action runs.
std::optional<Answer> run_ui(BrivaneApp& app, std::string_view id, const json::Value& args);

// What the action `id` reads, written as the command rows write their parameters: its menu row's
// text; empty for an id that is no action.
std::string_view documented_params(std::string_view id);

// Whether an interface action acts on the active document (saving, placing, exporting, its
// dialogs and views): without one it does not run (see `unavailable`). The program's own
// actions (new, open, quit, preferences, language, help, windows and panels, the start-screen
// workflows) need none.
bool needs_document(std::string_view id);

// Why `id` cannot run now, or nothing when it can: the one rule of availability. The menus and
// the palette grey what it refuses, and without a document `menus::activate` runs none of it,
// whatever road it comes by (a menu, a shortcut, the palette, the control server's menu and key
// requests). An interface action that needs a document refuses without one ("no document
// open"); an engine command answers its own availability check.
std::optional<std::string> unavailable(const engine::Session& session, std::string_view id);

// The ids `run_ui` owns, in no particular order, and whether an id is one of them (exactly).
std::span<const std::string_view> owned_ids();
bool owns(std::string_view id);

// A spread as the commands read "spread": a document spread's position, or {"kind": "parent",
// "index"}.
json::Value spread_value(doc::SpreadRef spread);

// What a placing or pasting command takes from the view, added to `args` (an object) when they
// name no place of their own. The spread in view is a parent spread while the parents are shown,
// and each command acts on it: `file.place` puts a new frame on the page in view ("page", from
// 1), or on the parent spread in view ("spread"); `edit.paste` puts the objects on the spread in
// view, their middle at the view's centre ("spread", "at"); `edit.pasteInPlace`,
// `edit.selectAll`, `library.place` and `math.insert` (with no insertion point) act on the
// spread in view ("spread"). Any other command, or no view, gives `args` as they are.
json::Value in_view(const BrivaneApp& app, std::string_view id, json::Value args);

// What a command a person asks for (from a panel, the command palette or a command's form) takes
// from the interface where `args` leave it out: `data.merge` titles the new document "{} merged"
// in the interface language, the template's title as it is; a new layer, parent or colour group
// without a name is named in the interface language ("Layer {}", "Parent", "Color Group {}",
// the first number free). Automation's requests go without it, so that they keep the engine's
// English default. It acts where the person looks, as `in_view` adds. Any other command gives
// `args` as they are.
json::Value as_person_asks(const BrivaneApp& app, std::string_view id, json::Value args);

// A name the program makes for something new, in `language`: `pattern` ("Paragraph Style {}")
// looked up whole and numbered from `first`, the first number whose name `taken` does not hold.
std::string numbered_name(std::string_view language, std::string_view pattern, std::uint64_t n);
template <class Taken>
std::string made_name(std::string_view language, std::string_view pattern, Taken&& taken, std::uint64_t first = 1) {
    for (std::uint64_t n = first;; ++n)
        if (std::string name = numbered_name(language, pattern, n); !taken(std::string_view(name))) return name;
}

// Typed parameter readers.
const json::Value* member(const json::Value& args, std::string_view key);
std::optional<std::string> text(const json::Value& args, std::string_view key);
std::optional<bool> flag(const json::Value& args, std::string_view key);
std::optional<double> number(const json::Value& args, std::string_view key);
// A whole number written without fraction or exponent, in the signed 64-bit range.
std::optional<std::int64_t> integer(const json::Value& args, std::string_view key);
// A page index: a non-negative integer only.
std::optional<std::uint64_t> page_index(const json::Value& args, std::string_view key);

// The families' tables, each the actions of its group.
std::span<const Action> files_actions();
std::span<const Action> export_actions();
std::span<const Action> dialogs_actions();
std::span<const Action> view_actions();
std::span<const Action> window_actions();
std::span<const Action> workflow_actions();

// A copy of the member, or null when absent.
json::Value copied(const json::Value& args, std::string_view key);
// The active document's title; empty without one.
std::string doc_title(const BrivaneApp& app);

// The current pane's redraw request: every visible page rendered again at the next frame.
void redraw(BrivaneApp& app);

// The switches: `flag` turned over (the rendered pages redrawn when `redraws`); the answer is
// its new state.
Answer toggle(BrivaneApp& app, bool UiState::* flag, bool redraws = false);
// The same switch set to the args' "on" when they give it, else turned over.
Answer switched(BrivaneApp& app, Args args, bool UiState::* flag, bool redraws = false);

}  // namespace brivane::ui::actions
