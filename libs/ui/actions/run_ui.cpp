/*
 * Looks up interface actions by id in one sorted table joined from the action families, checks
 * their arguments and runs them. Around that lookup, it fills a person's request with the spread,
 * page or names it left out, and tells whether an action or command can be used now. The readers
 * at the end take typed values out of JSON arguments, giving nothing when a key is absent or of
 * the wrong type. The joined table is the one static state built at run time; everything else
 * works on the app, session or arguments passed in.
 */
#include "ui/actions/run_ui.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/canvas/worker.h"
#include "ui/i18n.h"
#include "ui/menus/table.h"

namespace brivane::ui::actions {

namespace run_ui_table {

// Every family's rows once, sorted by id, and their ids in the same order.
struct Table {
    // `ids[i]` is the id of `rows[i]`. Neither vector changes once built, so the spans and row
    // pointers handed out stay valid until the program ends.
    std::vector<Action> rows;
    std::vector<std::string_view> ids;
};

// Built on the first call and kept. Each family is called twice, for its begin and its end, so it
// must return a span over the same lasting storage both times.
const Table& table() {
    static const Table joined = [] {
        Table t;
        for (auto family : {files_actions, export_actions, dialogs_actions, view_actions, window_actions,
                            workflow_actions})
            t.rows.insert(t.rows.end(), family().begin(), family().end());
        // The binary search in `find` relies on this order, and the ids are gathered after it to
        // match. Ids must be unique across families: the sort is not stable, so of two rows with
        // one id either could be found.
        std::ranges::sort(t.rows, {}, &Action::id);
        for (const Action& row : t.rows) t.ids.push_back(row.id);
        return t;
    }();
    return joined;
}

// The lower bound is the first row not before `id`, which for an unknown id is a later row or the
// end; hence both tests before the row is returned.
const Action* find(std::string_view id) {
    const std::vector<Action>& rows = table().rows;
    const auto it = std::ranges::lower_bound(rows, id, {}, &Action::id);
    return it != rows.end() && it->id == id ? &*it : nullptr;
}

}  // namespace run_ui_table

std::span<const std::string_view> owned_ids() { return run_ui_table::table().ids; }

bool owns(std::string_view id) { return run_ui_table::find(id) != nullptr; }

// `run_ui` checks arguments against this text, so a key an action starts to read must also be
// written in its row's params. Empty for an id no row knows.
std::string_view documented_params(std::string_view id) {
    // The one action no menu shows: what it reads, as the rows write it.
    if (id == "help.app") return "{app: the application's name on the course site (\"tessaline\")}";
    const menus::UiCommand* row = menus::ui_command(id);
    return row ? row->params : std::string_view();
}

// An empty optional means no action has this id, which a caller can tell from an action that ran
// and failed: that one holds an Answer with an error.
std::optional<Answer> run_ui(BrivaneApp& app, std::string_view id, const json::Value& args) {
    const Action* action = run_ui_table::find(id);
    if (!action) return std::nullopt;
    // A key the action does not read is refused by its name, as a command refuses one: a typo
    // in a script never changes what is done without a word.
    if (auto refused = engine::cmd::check_keys(id, documented_params(id), args))
        return std::unexpected(app.refuse(*refused));
    return action->run(app, args);
}

// A document spread is its bare index, such as 2; a parent spread needs its kind beside it, as in
// {"kind": "parent", "index": 0}.
json::Value spread_value(doc::SpreadRef spread) {
    if (spread.kind == doc::SpreadRef::Kind::Doc) return json::Value(spread.index);
    return json::Value{{"kind", "parent"}, {"index", spread.index}};
}

// Adds a place only where the arguments name none; a key that is present counts even when its
// value is null. Null arguments become an object for two ids only, and for the others come back
// unchanged.
json::Value in_view(const BrivaneApp& app, std::string_view id, json::Value args) {
    if (args.is_null() && (id == "edit.pasteInPlace" || id == "edit.selectAll")) args = json::Value::object();
    if (!args.is_object()) return args;
    const auto has = [&](std::initializer_list<const char*> keys) {
        return std::ranges::any_of(keys, [&](const char* k) { return args.contains(k); });
    };
    const std::optional<doc::SpreadRef> shown = canvas::spread_in_view(app);
    const bool parent_shown = shown && shown->kind == doc::SpreadRef::Kind::Parent;
    // Any one of these keys is a place already chosen. Otherwise the page index is raised by one
    // for the command: index 4 gives "page": 5.
    if (id == "file.place" && !has({"page", "spread", "frame", "rect", "x", "y"})) {
        // A parent spread has no document page: the new frame goes on the spread itself.
        if (parent_shown) args["spread"] = spread_value(*shown);
        else if (const std::optional<std::uint64_t> page = canvas::current_page(app)) args["page"] = *page + 1;
    } else if (id == "edit.paste" && !has({"spread", "at", "inPlace"})) {
        // Spread and point come from the same centre, so they are set together or not at all.
        if (const auto centre = canvas::view_centre(app)) {
            args["spread"] = spread_value(centre->first);
            args["at"] = json::Value::array({centre->second.x, centre->second.y});
        }
    } else if ((id == "edit.pasteInPlace" || id == "edit.selectAll" || id == "library.place" || id == "math.insert") &&
               !has({"spread"})) {
        // A library item keeps its place on the spread, as Paste in Place does; an expression
        // made with no insertion point goes on the spread in view.
        if (shown) args["spread"] = spread_value(*shown);
    }
    return args;
}

std::string numbered_name(std::string_view language, std::string_view pattern, std::uint64_t n) {
    return i18n::fill(language, pattern, n);
}

// The place is filled in first, since that needs no document here; the names do, and are left out
// without one. Arguments that are neither null nor an object pass through untouched.
json::Value as_person_asks(const BrivaneApp& app, std::string_view id, json::Value args) {
    if (!(args.is_null() || args.is_object())) return args;
    // What a person asks for acts where the person looks.
    args = in_view(app, id, std::move(args));
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->doc) return args;
    const doc::Document& d = *state->doc;
    const std::string& language = app.ui_state.language;
    // The names the program makes, in the interface's language.
    const auto named = [&](std::string_view key, std::string name) {
        // A name the caller gave is kept, whatever its value.
        if (member(args, key)) return;
        if (args.is_null()) args = json::Value::object();
        args[std::string(key)] = std::move(name);
    };
    if (id == "data.merge") {
        named("title", i18n::fill(language, "{} merged", d.title));
    } else if (id == "layout.parents.new") {
        named("name", std::string(i18n::tr(language, "Parent")));
    } else if (id == "layer.new") {
        // Numbered as the engine numbers its own: after the layers there are.
        named("name", made_name(
                          language, "Layer {}",
                          [&](std::string_view name) {
                              return std::ranges::any_of(d.layers, [&](const auto& l) { return l.name == name; });
                          },
                          d.layers.size() + 1));
    } else if (id == "swatch.newColorGroup") {
        named("name", made_name(language, "Color Group {}", [&](std::string_view name) {
                  return std::ranges::any_of(d.colorGroups, [&](const auto& g) { return g.name == name; });
              }));
    }
    return args;
}

// Ids not listed count as needing a document, so a new action that works without one must be added
// here or carry one of the two prefixes.
bool needs_document(std::string_view id) {
    static constexpr std::string_view WITHOUT[] = {
        "app.newDocumentDialog",
        "app.openDialog",
        "app.openIdml",
        "app.quit",
        "app.language",
        "app.palette",
        "app.preferences",
        "app.keyboardShortcuts",
        "app.menus",
        "app.colorSettings",
        "app.flattener",
        "app.templates",
        "app.importImages",
        "app.importImageFolder",
        "app.foldedTest",
    };
    if (id.starts_with("window.") || id.starts_with("help.")) return false;
    return std::ranges::find(WITHOUT, id) == std::end(WITHOUT);
}

// Interface actions that open a dialog on what one engine command reads or sets: available when
// that command is, so the menu greys them as it greys the command.
std::optional<std::string_view> command_behind(std::string_view id) {
    static constexpr std::pair<std::string_view, std::string_view> BEHIND[] = {
        {"app.layerOptions", "object.pdfLayers"},
        {"app.fittingOptions", "object.fittingOptions"},
    };
    for (const auto& [action, command] : BEHIND)
        if (action == id) return command;
    return std::nullopt;
}

// Nothing means available; a text means it is not. The command behind an action is asked first,
// because the action's own id would only be tested for an open document. The recursion ends
// because no command in that table is itself listed as an action there.
std::optional<std::string> unavailable(const engine::Session& session, std::string_view id) {
    if (const auto behind = command_behind(id)) return unavailable(session, *behind);
    if (owns(id) || menus::ui_command(id)) return needs_document(id) ? engine::cmd::has_doc(session) : std::nullopt;
    // An unknown id, or a command with no test of its own, counts as available.
    if (const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id); spec && spec->enabled)
        return spec->enabled(session);
    return std::nullopt;
}

// The pointer leads into `args` and lasts only as long as that value does, unchanged. A key
// holding null still gives a pointer; only an absent key or a non-object gives nullptr.
const json::Value* member(const json::Value& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

std::optional<std::string> text(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> flag(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// Whole numbers are taken too: 3 reads as 3.0.
std::optional<double> number(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// A fraction type is refused, not rounded: 3.0 gives nothing, as 3.5 does.
std::optional<std::int64_t> integer(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v) return std::nullopt;
    // An unsigned number beyond the signed range is not taken.
    if (v->is_number_unsigned()) {
        // The cast would turn 9223372036854775808, one past the signed maximum, negative.
        if (v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    return std::nullopt;
}

// A non-negative number may be stored as signed when code built the value, so both forms are read;
// -1 gives nothing. Whether the page exists is left to the caller.
std::optional<std::uint64_t> page_index(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v->get<std::int64_t>());
    return std::nullopt;
}

// An absent key and a key holding null both come back as null.
json::Value copied(const json::Value& args, std::string_view key) {
    const json::Value* v = member(args, key);
    return v ? *v : json::Value();
}

std::string doc_title(const BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    return state ? state->title() : std::string();
}

// `shown` is dropped before the repaint is asked for, so a repaint that runs at once already finds
// it empty. Either step is skipped when the app lacks its part.
void redraw(BrivaneApp& app) {
    if (app.canvas_cache) app.canvas_cache->shown.reset();
    if (app.request_repaint) app.request_repaint();
}

// Answers with the new value, not the one before.
Answer toggle(BrivaneApp& app, bool UiState::* flag, bool redraws) {
    UiState& s = app.ui_state;
    s.*flag = !(s.*flag);
    if (redraws) redraw(app);
    return json::Value(s.*flag);
}

Answer switched(BrivaneApp& app, Args args, bool UiState::* flag, bool redraws) {
    UiState& s = app.ui_state;
    // With "on" given the call can be repeated safely: true twice stays true. Absent or not a
    // boolean, it flips the current value. The parameter hides the function `flag`, hence the
    // qualified name.
    s.*flag = actions::flag(args, "on").value_or(!(s.*flag));
    if (redraws) redraw(app);
    return json::Value(s.*flag);
}

}  // namespace brivane::ui::actions
