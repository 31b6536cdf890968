#pragma once
// The command row `CommandSpec`, what clients see of a row (`CommandInfo`), the lookup of a row
// by id, the shared availability checks and the helpers every handler uses to read its JSON
// parameters and name its targets.
//
// The helpers never fail: a missing or ill-typed member is an absent result (or the default, or
// the empty text), and only a JSON object has members. A number that is not finite (possible in
// a value built in memory) counts as ill-typed, so numbers enter the model finite.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/ids.h"
#include "engine/error.h"
#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::engine {
class Session;
struct DocState;
}

namespace brivane::engine::cmd {

// An availability check: nothing when the command can run, otherwise the reason it cannot.
using Check = std::optional<std::string> (*)(const Session&);
// A handler: the command's JSON result or its error. Handlers may run other commands through
// `Session::execute`.
using Handler = EngineResult<json::Value> (*)(Session&, const json::Value& params);

// What clients see of a row for the current session.
struct CommandInfo {
    std::string id;
    std::string label;
    std::vector<std::string> menu;
    std::optional<std::string> shortcut;
    std::string params;
    bool enabled = true;
    std::optional<std::string> disabled_reason;  // only when disabled

    // {"disabled_reason"?, "enabled", "id", "label", "menu", "params", "shortcut"}: keys in byte
    // order, "disabled_reason" left out when enabled, "shortcut" null when absent.
    json::Value to_value() const;
    bool operator==(const CommandInfo&) const = default;
};

// One row of the command table. Rows are constant data built once per process.
struct CommandSpec {
    std::optional<std::string_view> shortcut{};  // "Cmd+Shift+Z"
    std::string_view id{};                     // the dotted identifier, unique in the table
    std::string_view label{};                  // English label; also the undo step's label
    std::vector<std::string_view> menu{};      // menu path, outermost first
    std::string_view params{};                 // parameter documentation
    Check enabled = nullptr;                   // null: always available
    Handler run = nullptr;
    bool logged = false;  // appended to the command log on success; ends a merge preview
    bool edits = false;   // edits the active document: refreshes and one undo step

    // What clients see of this row for `session`.
    CommandInfo info(const Session& session) const;
};


// The table of the command families, in table order (empty until they register their rows).
std::span<const CommandSpec> command_specs();

// The first row of `table` whose id equals `id` byte for byte.
const CommandSpec* find_command(std::string_view id, std::span<const CommandSpec> table = command_specs());

// ---- availability checks

std::optional<std::string> always(const Session&);
// "no document open"
std::optional<std::string> has_doc(const Session&);
// "no document open"; "nothing selected" (a text selection alone is not enough)
std::optional<std::string> has_selection(const Session&);
// "no document open"; "nothing selected" (selected items, or a caret or text selection in a frame)
std::optional<std::string> has_selection_or_caret(const Session&);
// "no document open"; "no text insertion point"
std::optional<std::string> has_text(const Session&);
// "no document open"; "select text or a text frame" (a text frame may sit inside a group)
std::optional<std::string> has_text_or_frames(const Session&);

// ---- parameter helpers

// A non-negative integer written without fraction or exponent (7, not 7.0, -1 or "7").
std::optional<std::uint64_t> id_param(const json::Value& params, std::string_view key);
// Any finite JSON number (integer or float) under `key`, else none.
std::optional<double> number_param(const json::Value& params, std::string_view key);
std::optional<std::string> str_param(const json::Value& params, std::string_view key);
bool bool_or(const json::Value& params, std::string_view key, bool fallback);
// The string, or empty; CR LF and lone CR become LF.
std::string text_param(const json::Value& params, std::string_view key);
// [x, y, ...]: the first two elements as numbers; extra elements ignored.
std::optional<geom::Point> point_param(const json::Value& params, std::string_view key);
// [x0, y0, x1, y1, ...]: taken as given (not normalised); extra elements ignored.
std::optional<geom::Rect> rect_param(const json::Value& params, std::string_view key);
// n (a non-negative integer) names document spread n; otherwise the {"kind", "index"} form.
std::optional<doc::SpreadRef> spread_param(const json::Value& params, std::string_view key);
// The one reader of JSON arrays of identifiers, indices and page numbers: the members that are
// non-negative integers (7, never -1, 7.0, 1e2, "7", true or null), in order, duplicates kept and
// no upper bound checked; a value that is not an array gives the empty list.
std::vector<std::uint64_t> index_list(const json::Value& array);
// A copy of the parameters (an empty object when they are not one) with `key` set to `value`.
json::Value with_param(const json::Value& params, std::string_view key, json::Value value);

// Whether the documentation names the key "ids": one of its pieces, split at every character
// that is not an ASCII letter or digit, is exactly "ids".
bool documents_ids(std::string_view params_doc);
// The items the parameters name explicitly ("ids", else "id"), for the "nothing selected"
// waiver: none unless the row documents "ids", and none for an empty list.
std::optional<std::vector<doc::ItemId>> named_targets(const CommandSpec& spec, const json::Value& params);
// The items a command works on: "ids" (even empty), else "id", else the active document's
// selected items; `NoDocument` without one. Existence is not checked.
EngineResult<std::vector<doc::ItemId>> targets(const Session& session, const json::Value& params);
// The same for the commands that set a frame's own options (text frame, wrap, fitting, effects,
// the transform fields): with no item selected, the frame that holds the caret or text selection.
EngineResult<std::vector<doc::ItemId>> frame_targets(const Session& session, const json::Value& params);
// The selected items, else the frame that holds the caret or text selection (the one the
// selection names, else its story's first frame), else none.
std::vector<doc::ItemId> selected_or_caret_frame(const DocState& state);

// The parameter `key` when the parameters are an object holding it; else null.
const json::Value* member(const json::Value& params, std::string_view key);

// `BadParams` for command `id`.
EngineError bad(std::string_view id, std::string message);
// The same with a message made from a template and its values.
EngineError bad(std::string_view id, Said message);

}  // namespace brivane::engine::cmd
