/*
 * Gives command tables their shared ground: a row turned into the description of a command for one
 * session, checks of whether it can run now, typed reads of JSON parameters, and the choice of the
 * items it acts on. A check returns the reason a command can't run, and none means it can. Readers
 * that take a key look it up through `member` and answer an absent or ill-typed value with none,
 * an empty string or the caller's fallback, so refusing is left to the command. Targets come from
 * the parameters first and from the active document's selection after that.
 */
#include "engine/cmd/spec.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd {

// ---- rows

json::Value CommandInfo::to_value() const {
    json::Value v = json::Value::object();
    v["id"] = id;
    v["label"] = label;
    v["menu"] = menu;
    v["shortcut"] = shortcut ? json::Value(*shortcut) : json::Value(nullptr);
    v["params"] = params;
    v["enabled"] = enabled;
    // Unlike `shortcut`, which is written as null when there is none, this key is left out when no
    // reason is set.
    if (disabled_reason) v["disabled_reason"] = *disabled_reason;
    return v;
}

CommandInfo CommandSpec::info(const Session& session) const {
    CommandInfo out;
    out.id = id;
    out.label = label;
    out.menu.assign(menu.begin(), menu.end());
    if (shortcut) out.shortcut = std::string(*shortcut);
    out.params = params;
    // A row without a check counts as having no reason. `enabled` is written only on refusal, so
    // otherwise it keeps the default that `CommandInfo` gives it.
    if (auto reason = enabled ? enabled(session) : std::nullopt) {
        out.enabled = false;
        out.disabled_reason = std::move(reason);
    }
    return out;
}

// The first row wins if two share an id. The pointer leads into the caller's table, so it lasts
// only as long as that table's storage.
const CommandSpec* find_command(std::string_view id, std::span<const CommandSpec> table) {
    for (const CommandSpec& row : table)
        if (row.id == id) return &row;
    return nullptr;
}

// ---- checks

namespace {

const DocState* active(const Session& s) { return s.active_state(); }

// False too for an id the document has no item for, so a selection may be tested without looking
// its ids up first.
bool is_text_frame(const doc::Document& d, doc::ItemId id) {
    const doc::Item* item = d.item(id);
    return item && item->content.text();
}

}  // namespace

std::optional<std::string> always(const Session&) { return std::nullopt; }

std::optional<std::string> has_doc(const Session& s) {
    if (!active(s)) return "no document open";
    return std::nullopt;
}

std::optional<std::string> has_selection(const Session& s) {
    const DocState* d = active(s);
    if (!d) return "no document open";
    if (d->selection.items.empty()) return "nothing selected";
    return std::nullopt;
}

std::optional<std::string> has_selection_or_caret(const Session& s) {
    const DocState* d = active(s);
    if (!d) return "no document open";
    // A caret counts through its frame: one in a story without frames still gives "nothing
    // selected".
    if (selected_or_caret_frame(*d).empty()) return "nothing selected";
    return std::nullopt;
}

std::optional<std::string> has_text(const Session& s) {
    const DocState* d = active(s);
    if (!d) return "no document open";
    if (!d->selection.text) return "no text insertion point";
    return std::nullopt;
}

std::optional<std::string> has_text_or_frames(const Session& s) {
    const DocState* d = active(s);
    if (!d) return "no document open";
    if (d->selection.text) return std::nullopt;
    // One text frame is enough, so a command behind this check may still meet other kinds of item
    // in the selection.
    for (doc::ItemId id : d->selection.items)
        if (is_text_frame(*d->doc, id)) return std::nullopt;
    return "select text or a text frame";
}

// ---- parameters

namespace {

// JSON keeps signed and unsigned integers apart, and code that builds parameters from a signed int
// stores 5 as signed, hence the second test. -1 gives none, and so does 2.0, which is stored as a
// float.
std::optional<std::uint64_t> as_id(const json::Value& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

std::optional<double> as_number(const json::Value& v) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

// The first `n` elements of an array of at least `n`, all numbers.
template <std::size_t N>
std::optional<std::array<double, N>> leading_numbers(const json::Value* v) {
    if (!v || !v->is_array() || v->size() < N) return std::nullopt;
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        auto d = as_number((*v)[i]);
        // One bad element refuses the whole list: [1, "a"] read as two numbers is none, not a
        // half-filled point.
        if (!d) return std::nullopt;
        out[i] = *d;
    }
    return out;
}

std::vector<doc::ItemId> ids_of(const json::Value& array) {
    const std::vector<std::uint64_t> list = index_list(array);
    return {list.begin(), list.end()};
}

}  // namespace

std::optional<std::uint64_t> id_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    return v ? as_id(*v) : std::nullopt;
}

std::optional<double> number_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

std::optional<std::string> str_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

bool bool_or(const json::Value& params, std::string_view key, bool fallback) {
    const json::Value* v = member(params, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Line ends come out as a single '\n', whether they were "\r\n" or a lone '\r': "a\r\nb\rc"
// becomes "a\nb\nc". An absent value and an empty string both give an empty result.
std::string text_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_string()) return {};
    const auto& s = v->get_ref<const std::string&>();
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::optional<geom::Point> point_param(const json::Value& params, std::string_view key) {
    auto n = leading_numbers<2>(member(params, key));
    if (!n) return std::nullopt;
    return geom::Point((*n)[0], (*n)[1]);
}

// The corners are kept in the order given, x0, y0, x1, y1, and not sorted: [10, 0, 5, 8] yields x1
// below x0.
std::optional<geom::Rect> rect_param(const json::Value& params, std::string_view key) {
    auto n = leading_numbers<4>(member(params, key));
    if (!n) return std::nullopt;
    geom::Rect r;
    r.x0 = (*n)[0];
    r.y0 = (*n)[1];
    r.x1 = (*n)[2];
    r.y1 = (*n)[3];
    return r;
}

std::optional<doc::SpreadRef> spread_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v) return std::nullopt;
    if (v->is_number()) {
        // A plain number is an index among the document's spreads, not checked here against how
        // many there are.
        if (auto n = as_id(*v)) return doc::SpreadRef::doc(*n);
        return std::nullopt;
    }
    auto ref = json::from_value<doc::SpreadRef>(*v);
    if (!ref) return std::nullopt;
    return *ref;
}

// Elements that aren't whole numbers of at least 0 are dropped, while order and duplicates stay:
// [3, -1, "x", 3] gives 3, 3. Positions in the result therefore need not match those in the array.
std::vector<std::uint64_t> index_list(const json::Value& array) {
    std::vector<std::uint64_t> out;
    if (!array.is_array()) return out;
    for (const json::Value& e : array)
        if (auto n = as_id(e)) out.push_back(*n);
    return out;
}

// Works on a copy, replacing the key if it is there. Parameters that aren't an object, such as
// null, start as an empty one.
json::Value with_param(const json::Value& params, std::string_view key, json::Value value) {
    json::Value out = params.is_object() ? params : json::Value::object();
    out[std::string(key)] = std::move(value);
    return out;
}

// ---- targets

bool documents_ids(std::string_view doc) {
    auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
    std::size_t i = 0;
    while (i < doc.size()) {
        if (!word(doc[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < doc.size() && word(doc[j])) ++j;
        // Whole words only: "ids?: [id]" matches and "guids" doesn't.
        if (doc.substr(i, j - i) == "ids") return true;
        i = j;
    }
    return false;
}

// The row's parameter text decides whether the command takes items at all, so rewording it without
// `ids` changes the result here. An empty list gives none, unlike in `targets`.
std::optional<std::vector<doc::ItemId>> named_targets(const CommandSpec& spec, const json::Value& params) {
    if (!documents_ids(spec.params)) return std::nullopt;
    if (const json::Value* ids = member(params, "ids"); ids && ids->is_array()) {
        auto list = ids_of(*ids);
        if (list.empty()) return std::nullopt;
        return list;
    }
    if (auto id = id_param(params, "id")) return std::vector<doc::ItemId>{doc::ItemId(*id)};
    return std::nullopt;
}

// An `ids` array wins even when empty, which means no items rather than the selection. Ids are
// passed on without a look at the document, so naming them works with none open.
EngineResult<std::vector<doc::ItemId>> targets(const Session& session, const json::Value& params) {
    if (const json::Value* ids = member(params, "ids"); ids && ids->is_array()) return ids_of(*ids);
    if (auto id = id_param(params, "id")) return std::vector<doc::ItemId>{doc::ItemId(*id)};
    if (const DocState* d = session.active_state()) return d->selection.items;
    return std::unexpected(EngineError::no_document());
}

EngineResult<std::vector<doc::ItemId>> frame_targets(const Session& session, const json::Value& params) {
    if (member(params, "ids") || id_param(params, "id")) return targets(session, params);
    if (const DocState* d = session.active_state()) return selected_or_caret_frame(*d);
    return std::unexpected(EngineError::no_document());
}

std::vector<doc::ItemId> selected_or_caret_frame(const DocState& state) {
    if (!state.selection.items.empty() || !state.selection.text || !state.doc) return state.selection.items;
    const doc::TextSel& t = *state.selection.text;
    // The caret's own frame is used only while the document still has it; otherwise the first
    // frame of its story stands in.
    if (t.frame && state.doc->item(*t.frame)) return {*t.frame};
    const doc::Story* story = state.doc->story(t.story);
    if (story && !story->frames.empty()) return {story->frames.front()};
    return {};
}

// Points into `params`, so it must not outlive them. A key holding JSON null is found, and differs
// from an absent key.
const json::Value* member(const json::Value& params, std::string_view key) {
    if (!params.is_object()) return nullptr;
    const auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

EngineError bad(std::string_view id, std::string message) {
    return EngineError::bad_params(std::string(id), std::move(message));
}

EngineError bad(std::string_view id, Said message) {
    return EngineError::bad_params(std::string(id), std::move(message));
}

}  // namespace brivane::engine::cmd
