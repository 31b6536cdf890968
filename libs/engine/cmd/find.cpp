#include "engine/cmd/find.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/regex.h"
#include "doc/attrs/char_attrs.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/families.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::find {

namespace regex = compose::regex;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view FIND = "find";
constexpr std::size_t MAX_RECORDS = 10'000;

struct Code {
    std::string_view code;
    std::string_view replacement;
};

// The plain codes, then the GREP codes; each group is applied in this order.
constexpr std::array<Code, 21> METACHARS{{
    {"^p", "\n"},
    {"^t", "\t"},
    {"^n", "\u2028"},
    {"^#", "\uE000"},
    {"^_", "\u2014"},
    {"^=", "\u2013"},
    {"^-", "\u00AD"},
    {"^s", "\u00A0"},
    {"^^", "^"},
    {"~b", "\n"},
    {"\\r", "\n"},
    {"~#", "\uE000"},
    {"~x", "\uE001"},
    {"~M", "\uE002"},
    {"~R", "\uE003"},
    {"~P", "\uE004"},
    {"~=", "\u2013"},
    {"~_", "\u2014"},
    {"~-", "\u00AD"},
    {"~S", "\u00A0"},
    {"~n", "\u2028"},
}};
constexpr std::size_t PLAIN_CODES = 9;

std::string replace_all(std::string text, std::string_view code, std::string_view replacement) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(code); at != std::string::npos; at = text.find(code, from)) {
        out.append(text, from, at - from);
        out.append(replacement);
        from = at + code.size();
    }
    if (from == 0) return text;
    out.append(text, from, std::string::npos);
    return out;
}

// True only for the JSON value true.
bool flag(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    return v && v->is_boolean() && v->get<bool>();
}

EngineError bad_grep(std::string_view reason) { return bad(FIND, said("bad GREP: {}", reason)); }

Clock::time_point deadline() { return Clock::now() + limits().time; }

// The compiled pattern, from the few this thread compiled last: compiling with machine code
// costs more than searching a story, and a user repeats a search. Refusals are not kept.
std::expected<std::shared_ptr<const regex::Pattern>, std::string> compiled(const std::string& source,
                                                                           const regex::Options& o) {
    constexpr std::size_t KEPT = 32;
    thread_local std::unordered_map<std::string, std::shared_ptr<const regex::Pattern>> PATTERNS;
    std::string key;
    key.reserve(source.size() + 3);
    key += o.caseless ? 'i' : '-';
    key += o.multiline ? 'm' : '-';
    key += o.deadline ? 'd' : '-';
    key += source;
    if (auto it = PATTERNS.find(key); it != PATTERNS.end()) return it->second;
    auto built = regex::Pattern::build(source, o);
    if (!built) return built;
    if (PATTERNS.size() >= KEPT) PATTERNS.clear();
    PATTERNS.emplace(std::move(key), *built);
    return built;
}

// The matches of `pattern` in `subject` from `start`, as find/change takes them; a limit or the
// deadline passed fails "bad GREP: {}".
EngineResult<void> search(const regex::Pattern& pattern, std::string_view subject, std::size_t start,
                          Clock::time_point until, const std::function<bool(const regex::Groups&)>& each) {
    auto scan = pattern.each(subject, start, regex::Mode::Find, limits(), until, each);
    if (!scan) return std::unexpected(bad_grep(scan.error()));
    return {};
}

// A range's bytes of its story's text, kept within the text and on character boundaries.
std::pair<std::size_t, std::size_t> bounds(const doc::StoryText& text, const Range& r) {
    const std::size_t lo = text::limit_offset(text, r.start);
    return {lo, std::max(lo, text::limit_offset(text, r.end))};
}

// A selection in `story`'s own text keeps its offsets within the text.
void keep_selection(doc::Selection& sel, const doc::Story& story) {
    if (!sel.text || sel.text->cell || sel.text->story != story.id) return;
    sel.text->anchor = text::limit_offset(story.text, sel.text->anchor);
    sel.text->focus = text::limit_offset(story.text, sel.text->focus);
}

// Every text inside `story` a person types into, after `path`: its footnotes, its endnotes and
// its tables' owner cells, each followed by the texts inside it.
void nested_ranges(const doc::Story& story, doc::StoryId id, std::vector<Step>& path, std::vector<Range>& out) {
    const auto visit = [&](Step step, const doc::Story& text) {
        path.push_back(step);
        out.push_back({id, 0, text.text.size(), path});
        nested_ranges(text, id, path, out);
        path.pop_back();
    };
    for (const auto& note : story.notes) visit({Step::Kind::Footnote, note->id}, note->text);
    for (const auto& note : story.endnotes) visit({Step::Kind::Endnote, note->id}, note->text);
    for (const auto& [table_id, table] : story.tables) {
        const doc::Table& t = *table;
        if (!t.complete()) continue;
        // A covered slot keeps a cell nobody sees or types into: only the owners are searched.
        const std::vector<doc::Slot> owners = t.owners();
        for (std::size_t at = 0; at < owners.size() && at < t.cells.size(); ++at) {
            const auto [row, col] = owners[at];
            if (row * t.columns.size() + col == at) visit({Step::Kind::Cell, table_id, row, col}, t.cells[at].text);
        }
    }
}

// The text `path` leads to inside `story`; null when a step names nothing.
const doc::Story* reach(const doc::Story& story, std::span<const Step> path) {
    const doc::Story* at = &story;
    for (const Step& step : path) {
        const doc::Story* next = nullptr;
        if (step.kind == Step::Kind::Cell) {
            if (auto t = at->tables.find(step.id); t != at->tables.end()) {
                const doc::Table& table = *t->second;
                const std::size_t i = step.row * table.columns.size() + step.col;
                if (step.col < table.columns.size() && i < table.cells.size()) next = &table.cells[i].text.get();
            }
        } else {
            for (const auto& note : step.kind == Step::Kind::Footnote ? at->notes : at->endnotes)
                if (note->id == step.id) next = &note->text;
        }
        if (!next) return nullptr;
        at = next;
    }
    return at;
}

// The same for writing: each note and table on the way is made private to its story.
doc::Story* reach_mut(doc::Story& story, std::span<const Step> path) {
    doc::Story* at = &story;
    for (const Step& step : path) {
        if (step.kind == Step::Kind::Cell) {
            doc::Table* table = at->table_mut(step.id);
            const std::size_t i = table ? step.row * table->columns.size() + step.col : 0;
            if (!table || step.col >= table->columns.size() || i >= table->cells.size()) return nullptr;
            at = &table->cells[i].text.mut();
        } else {
            doc::Footnote* note = step.kind == Step::Kind::Footnote ? at->note_mut(step.id) : at->endnote_mut(step.id);
            if (!note) return nullptr;
            at = &note->text;
        }
    }
    return at;
}

// Where a found range lies inside its story, for the records: absent for the story's own text.
json::Value within(std::span<const Step> path) {
    json::Value out = json::Value::array();
    for (const Step& step : path) {
        json::Value v = json::Value::object();
        switch (step.kind) {
            case Step::Kind::Footnote: v["footnote"] = step.id; break;
            case Step::Kind::Endnote: v["endnote"] = step.id; break;
            case Step::Kind::Cell:
                v["table"] = step.id;
                v["row"] = step.row;
                v["col"] = step.col;
                break;
        }
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace

regex::Limits& limits() {
    static regex::Limits LIMITS;
    return LIMITS;
}

std::string metachars(std::string_view text, bool grep) {
    std::string out(text);
    const auto group = grep ? std::span(METACHARS).subspan(PLAIN_CODES) : std::span(METACHARS).first(PLAIN_CODES);
    for (const Code& c : group) out = replace_all(std::move(out), c.code, c.replacement);
    return out;
}

EngineResult<std::shared_ptr<const regex::Pattern>> build(const json::Value& params) {
    const json::Value* find = member(params, "find");
    if (!find || !find->is_string()) return std::unexpected(bad(FIND, "missing `find`"));
    const std::string& text = find->get_ref<const std::string&>();
    if (text.empty()) return std::unexpected(bad(FIND, "empty search"));
    const bool grep = flag(params, "grep");
    std::string source = grep ? metachars(text, true) : regex::escape(metachars(text, false));
    if (flag(params, "wholeWord")) source = fmt::format("\\b(?:{})\\b", source);
    // Escaped plain text matches in linear time: only GREP patterns need the deadline inside a
    // search, which costs a call at every start position.
    const regex::Options options{.caseless = !flag(params, "caseSensitive"), .multiline = true, .deadline = grep};
    auto pattern = compiled(source, options);
    if (!pattern) return std::unexpected(bad_grep(pattern.error()));
    return std::move(*pattern);
}

EngineResult<std::vector<Range>> scope(const Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    if (const auto id = id_param(params, "story")) {
        const doc::Story* story = d.story(doc::StoryId{*id});
        if (!story) return std::unexpected(bad(FIND, "no such story"));
        return std::vector<Range>{{story->id, 0, story->text.size(), {}}};
    }
    const std::optional<std::string> which = str_param(params, "scope");
    const std::optional<doc::TextSel>& t = s->selection.text;
    if (which == "story") {
        if (!t) return std::unexpected(bad(FIND, "no story selected"));
        const doc::Story* story = d.story(t->story);
        return std::vector<Range>{{t->story, 0, story ? story->text.size() : 0, {}}};
    }
    if (which == "selection") {
        // Offsets of a cell's or footnote's text say nothing about the story's own text.
        if (!t || t->cell) return std::unexpected(bad(FIND, "no text selected"));
        return std::vector<Range>{{t->story, std::min(t->anchor, t->focus), std::max(t->anchor, t->focus), {}}};
    }
    std::vector<Range> out;
    std::vector<Step> path;
    for (const auto& [id, story] : d.stories) {
        if (id == d.endnoteStory) continue;
        out.push_back({id, 0, story->text.size(), {}});
        nested_ranges(*story, id, path, out);
    }
    return out;
}

EngineResult<json::Value> find(Session& session, const json::Value& params) {
    auto pattern = build(params);
    if (!pattern) return std::unexpected(pattern.error());
    auto ranges = scope(session, params);
    if (!ranges) return std::unexpected(ranges.error());
    const doc::Document& d = *session.active_state()->doc;
    const Clock::time_point until = deadline();
    json::Value out = json::Value::array();
    for (const Range& r : *ranges) {
        if (out.size() >= MAX_RECORDS) break;
        const doc::Story* top = d.story(r.story);
        const doc::Story* story = top ? reach(*top, r.path) : nullptr;
        if (!story) continue;
        const auto [lo, hi] = bounds(story->text, r);
        const std::string searched = story->text.substr(lo, hi - lo);
        const std::string_view haystack = searched;
        auto found = search(**pattern, haystack, 0, until, [&](const regex::Groups& g) {
            const regex::Match m = g.whole();
            json::Value record = json::Value::object();
            record["story"] = r.story.value;
            record["start"] = lo + m.start;
            record["end"] = lo + m.end;
            record["text"] = std::string(haystack.substr(m.start, m.end - m.start));
            if (!r.path.empty()) record["within"] = within(r.path);
            out.push_back(std::move(record));
            return out.size() < MAX_RECORDS;
        });
        if (!found) return std::unexpected(found.error());
    }
    return out;
}

EngineResult<json::Value> change(Session& session, const json::Value& params) {
    constexpr std::string_view CMD = "find.change";
    auto pattern = build(params);
    if (!pattern) return std::unexpected(pattern.error());
    const bool grep = flag(params, "grep");
    const std::string replacement = metachars(str_param(params, "change").value_or(""), grep);
    if (!json::utf8::valid(replacement)) return std::unexpected(bad(CMD, "`change` is not valid UTF-8"));
    const bool first = flag(params, "first");
    doc::CharAttrs attrs;
    if (const json::Value* a = member(params, "attrs"); a && a->is_object())
        for (auto it = a->begin(); it != a->end(); ++it) {
            if (auto refused = check_attr(CMD, "attrs", AttrRecord::Char, it.key(), it.value()))
                return std::unexpected(std::move(*refused));
            if (auto set = attrs.set_json(it.key(), it.value()); !set)
                return std::unexpected(bad(CMD, set.error().message()));
        }
    auto ranges = scope(session, params);
    if (!ranges) return std::unexpected(ranges.error());

    const Clock::time_point until = deadline();
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        using Pending = doc::Story::Replacement;
        std::size_t count = 0;
        for (const Range& r : *ranges) {
            const doc::Story* top = d.story(r.story);
            const doc::Story* seen = top ? reach(*top, r.path) : nullptr;
            if (!seen) continue;
            const auto [lo, hi] = bounds(seen->text, r);
            const std::string haystack = seen->text.substr(lo, hi - lo);
            std::vector<Pending> pending;
            auto found = search(**pattern, haystack, 0, until, [&](const regex::Groups& g) {
                const regex::Match m = g.whole();
                pending.push_back({lo + m.start, lo + m.end, grep ? regex::expand(replacement, haystack, g) : replacement});
                return !first;
            });
            if (!found) return std::unexpected(found.error());
            if (pending.empty()) continue;
            doc::Story* reached = reach_mut(*d.story_mut(r.story), r.path);
            if (!reached) continue;
            doc::Story& story = *reached;
            // Plain replacements go in one pass; those touching marks or paragraphs one by one.
            if (story.replace_all(pending, attrs.is_empty() ? nullptr : &attrs)) {
                count += pending.size();
                keep_selection(sel, story);
                continue;
            }
            for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
                story.replace(it->start, it->end, it->text);
                if (!attrs.is_empty() && !it->text.empty())
                    story.format_chars(it->start, it->start + it->text.size(),
                                       [&](doc::CharFormat& f) { f.over.mut().merge(attrs); });
                ++count;
            }
            keep_selection(sel, story);
        }
        json::Value out = json::Value::object();
        out["count"] = count;
        return out;
    });
}

EngineResult<json::Value> find_next(Session& session, const json::Value& params) {
    auto pattern = build(params);
    if (!pattern) return std::unexpected(pattern.error());
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    std::vector<doc::StoryId> order;
    for (const auto& [id, story] : d.stories) order.push_back(id);
    std::optional<doc::StoryId> from_story;
    std::uint64_t from = 0;
    if (const std::optional<doc::TextSel>& t = s->selection.text) {
        from_story = t->story;
        // In a cell or footnote the offsets are not the story's own: its text is searched from 0.
        if (!t->cell) from = std::max(t->anchor, t->focus);
    }
    if (from_story) {
        if (auto at = std::ranges::find(order, *from_story); at != order.end()) std::ranges::rotate(order, at);
        else from_story.reset();
    }

    const Clock::time_point until = deadline();
    for (const doc::StoryId id : order) {
        const doc::Story& story = *d.story(id);
        const std::size_t start = id == from_story ? text::limit_offset(story.text, from) : 0;
        std::optional<regex::Match> hit;
        const std::string text = story.text.str();
        auto found = search(**pattern, text, start, until, [&](const regex::Groups& g) {
            hit = g.whole();
            return false;
        });
        if (!found) return std::unexpected(found.error());
        if (!hit) continue;
        doc::Selection sel;
        sel.text = doc::TextSel{.story = id,
                                .anchor = hit->start,
                                .focus = hit->end,
                                .frame = story.frames.empty() ? std::nullopt : std::optional(story.frames.front()),
                                .cell = std::nullopt};
        s->selection = std::move(sel);
        s->bump();
        json::Value out = json::Value::object();
        out["story"] = id.value;
        out["start"] = hit->start;
        out["end"] = hit->end;
        return out;
    }
    return json::Value(nullptr);
}

// ---- objects

namespace {

std::string_view kind_of(const doc::Item& item) {
    if (item.shape == doc::Shape::Group) return "group";
    if (item.content.text()) return "text";
    if (item.content.graphic()) return "graphic";
    return item.shape == doc::Shape::GraphicLine ? "line" : "shape";
}

EngineResult<json::Value> objects(Session& session, const json::Value& params) {
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    std::vector<doc::ItemId> ids = find_objects(*s->doc, params);
    const json::Value* select = member(params, "select");
    const bool selecting = !(select && select->is_boolean() && !select->get<bool>());
    if (selecting && !ids.empty()) {
        s->selection = doc::Selection{};
        s->selection.items = ids;
        s->bump();
    }
    json::Value list = json::Value::array();
    for (const doc::ItemId id : ids) list.push_back(id.value);
    json::Value out = json::Value::object();
    out["ids"] = std::move(list);
    return out;
}

EngineResult<json::Value> change_objects(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const std::vector<doc::ItemId> ids = find_objects(*s->doc, params);
    const json::Value* change = member(params, "change");
    if (!change || !change->is_object()) return std::unexpected(bad("find.changeObjects", "`change` required"));
    const std::optional<std::string> fill = str_param(*change, "fill");
    const std::optional<std::string> stroke = str_param(*change, "stroke");
    const std::optional<double> weight = number_param(*change, "strokeWeight");
    const std::optional<double> opacity = number_param(*change, "opacity");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (const doc::ItemId id : ids) {
            doc::Item* item = d.item_mut(id);
            if (!item) continue;
            if (fill) item->fill = doc::Fill::of_swatch(*fill);
            if (stroke) item->stroke.swatch = *stroke;
            if (weight) item->stroke.weight = *weight > 0 ? *weight : 0.0;
            if (opacity) item->opacity = static_cast<float>(std::clamp(*opacity, 0.0, 1.0));
        }
        json::Value out = json::Value::object();
        out["changed"] = ids.size();
        return out;
    });
}

}  // namespace

std::vector<doc::ItemId> find_objects(const doc::Document& d, const json::Value& params) {
    const std::optional<std::string> fill = str_param(params, "fill");
    const std::optional<std::string> stroke = str_param(params, "stroke");
    const std::optional<double> weight = number_param(params, "strokeWeight");
    const std::optional<double> opacity = number_param(params, "opacity");
    const std::optional<std::string> kind = str_param(params, "kind");
    const std::optional<std::string> layer_name = str_param(params, "layer");
    const std::optional<std::string> label = str_param(params, "label");
    std::optional<doc::LayerId> layer;
    if (layer_name) {
        const auto it = std::ranges::find_if(d.layers, [&](const doc::Layer& l) { return l.name == *layer_name; });
        if (it == d.layers.end()) return {};
        layer = it->id;
    }
    std::vector<doc::ItemId> out;
    const auto visit = [&](const doc::Item& item) {
        if (fill && item.fill.swatch != *fill) return;
        if (stroke && !(item.stroke.swatch == *stroke && item.stroke.weight > 0)) return;
        if (weight && !(std::abs(item.stroke.weight - *weight) < 0.000001)) return;
        if (opacity && !(std::abs(static_cast<double>(item.opacity) - *opacity) < 0.001)) return;
        if (kind && kind_of(item) != *kind) return;
        if (layer && item.layer != *layer) return;
        if (label && item.label != *label) return;
        out.push_back(item.id);
    };
    for (const auto* spreads : {&d.spreads, &d.parents})
        for (const auto& spread : *spreads)
            for (const auto& item : spread->items) item->walk(visit);
    return out;
}

Rows specs() {
    return {
        {.id = "find.objects",
         .label = "Find Object",
         .params = "{fill?: text, stroke?: name (swatch), strokeWeight?: number, opacity? (0–1), kind?: "
                   "text|graphic|shape|line|group, layer?: text, label?: text, select?: bool (default true)} → {ids} "
                   "— Find/Change › Object, through the document",
         .enabled = has_doc,
         .run = objects,
         .logged = true},
        {.id = "find.changeObjects",
         .label = "Change All (Object)",
         .params = "{…find.objects criteria, change: {fill?, stroke?, strokeWeight?, opacity?}} → {changed}",
         .enabled = has_doc,
         .run = change_objects,
         .logged = true,
         .edits = true},
        {.id = "find.find",
         .label = "Find",
         .menu = {"Edit", "Find/Change"},
         .params = "{find: text, grep?: bool, caseSensitive?: bool, wholeWord?: bool, scope?: "
                   "document|story|selection, story?: id} → matches [{story, start, end, text}]",
         .enabled = has_doc,
         .run = find},
        {.id = "find.change",
         .label = "Change All",
         .menu = {"Edit", "Find/Change"},
         .params = "{find: text, change: text, grep?: bool, caseSensitive?: bool, wholeWord?: bool, scope?: text, "
                   "story?: id, first?: bool (change only the first match), attrs?: {character attributes applied to "
                   "changed text}} → {count}",
         .enabled = has_doc,
         .run = change,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+F",
         .id = "find.next",
         .label = "Find Next",
         .menu = {"Edit"},
         .params = "{find: text, grep?: bool, …} — selects the next match after the caret",
         .enabled = has_doc,
         .run = find_next,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::find
