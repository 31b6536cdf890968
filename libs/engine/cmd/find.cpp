#include "engine/cmd/find.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <cmath>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/caret.h"
#include "compose/regex.h"
#include "compose/vars.h"
#include "doc/attrs/char_attrs.h"
#include "doc/document.h"
#include "doc/endnotes.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/families.h"
#include "engine/cmd/text.h"
#include "engine/layout.h"
#include "engine/session.h"
#include "engine/text_place.h"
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

// Every match of `pattern` over `ranges`, in their order: `each` takes the range's index, the
// searched bytes, where they start in their text, and the match's groups; false stops. The one
// walk Count, Find Next and Change All share, so that they see the same matches.
EngineResult<void> each_match(const doc::Document& d, std::span<const Range> ranges, const regex::Pattern& pattern,
                              Clock::time_point until,
                              const std::function<bool(std::size_t, std::string_view, std::size_t, const regex::Groups&)>& each) {
    bool going = true;
    for (std::size_t k = 0; k < ranges.size() && going; ++k) {
        const Range& r = ranges[k];
        const doc::Story* top = d.story(r.story);
        const doc::Story* story = top ? reach(*top, r.path) : nullptr;
        if (!story) continue;
        const auto [lo, hi] = bounds(story->text, r);
        const std::string searched = story->text.substr(lo, hi - lo);
        auto found = search(pattern, searched, 0, until, [&](const regex::Groups& g) {
            return going = each(k, searched, lo, g);
        });
        if (!found) return found;
    }
    return {};
}

// The stories of the live captions that follow their pictures (whose source item is there):
// their text is written again from the template after every edit.
std::set<doc::StoryId> live_caption_stories(const doc::Document& d) {
    std::set<doc::StoryId> out;
    for (const auto& spread : d.spreads)
        for (const auto& item : spread->items)
            item->walk([&](const doc::Item& i) {
                if (!i.liveCaption || !d.item(i.liveCaption->source)) return;
                if (const doc::TextFrame* frame = i.content.text()) out.insert(frame->story);
            });
    return out;
}

// ---- where a match is shown

// The endnote `note` of `story` in the endnote story: the byte where its text starts there, and
// the endnote story. The endnote story holds one paragraph per endnote at its end, each its
// label and separator before the note's text (line feeds as spaces, so its bytes keep their
// places up to the first mark left out).
std::optional<std::pair<const doc::Story*, std::size_t>> endnote_start(const doc::Document& d, doc::StoryId story,
                                                                       std::uint64_t note) {
    const doc::Story* notes = d.endnoteStory ? d.story(*d.endnoteStory) : nullptr;
    if (!notes) return std::nullopt;
    std::size_t total = 0, at = 0;
    bool seen = false;
    for (const doc::Story* s : d.endnote_order())
        for (const auto& n : s->endnotes) {
            if (s->id == story && n->id == note) seen = true, at = total;
            ++total;
        }
    const std::vector<doc::ByteRange> paras = notes->para_ranges();
    if (!seen || paras.size() < total) return std::nullopt;
    const doc::ByteRange para = paras[paras.size() - total + at];
    const doc::EndnoteOptions& o = *d.endnoteOptions;
    const std::uint64_t number = std::min<std::uint64_t>(std::uint64_t(o.startAt) + at, UINT32_MAX);
    const std::size_t start = para.start + o.label(static_cast<std::uint32_t>(number)).size() + o.separator.size();
    return std::pair{notes, std::min(start, para.end)};
}

// A text selection showing bytes [lo, hi) of the text `r` leads to, where a person can see and
// edit it: the story's own text, a table cell or a footnote; an endnote in the endnote story.
// A text nested deeper is shown by the outermost cell or note holding it.
std::optional<doc::TextSel> shown_at(const doc::Document& d, const Range& r, std::size_t lo, std::size_t hi) {
    doc::TextSel t{.story = r.story, .anchor = lo, .focus = hi, .frame = std::nullopt, .cell = std::nullopt};
    if (r.path.empty()) return t;
    const Step& step = r.path.front();
    if (r.path.size() > 1) t.anchor = t.focus = 0;
    switch (step.kind) {
        case Step::Kind::Cell: t.cell = doc::CellAddr{step.id, step.row, step.col}; return t;
        case Step::Kind::Footnote: t.cell = doc::CellAddr::footnote(step.id); return t;
        case Step::Kind::Endnote: {
            const auto start = endnote_start(d, r.story, step.id);
            if (!start) return std::nullopt;
            const std::size_t size = start->first->text.size();
            t.story = start->first->id;
            t.anchor = std::min(size, start->second + t.anchor);
            t.focus = std::min(size, start->second + t.focus);
            return t;
        }
    }
    return t;
}

// Where a selection stands among `ranges`: the index of the range holding it and the byte it
// ends at; none when it is in none of them. A selection in the endnote story stands in the
// endnote it shows.
std::optional<std::pair<std::size_t, std::size_t>> match_standing(const doc::Document& d, std::span<const Range> ranges,
                                                            const doc::TextSel& t) {
    const std::size_t at = std::max(t.anchor, t.focus);
    const auto in = [&](doc::StoryId story, const std::vector<Step>& path,
                        std::size_t offset) -> std::optional<std::pair<std::size_t, std::size_t>> {
        for (std::size_t k = 0; k < ranges.size(); ++k)
            if (ranges[k].story == story && ranges[k].path == path && offset >= ranges[k].start &&
                offset <= ranges[k].end)
                return std::pair{k, offset};
        return std::nullopt;
    };
    if (d.endnoteStory && t.story == *d.endnoteStory && !t.cell) {
        for (const doc::Story* s : d.endnote_order())
            for (const auto& n : s->endnotes) {
                const auto start = endnote_start(d, s->id, n->id);
                if (!start || at < start->second || at > start->second + n->text.text.size()) continue;
                return in(s->id, {{Step::Kind::Endnote, n->id}}, at - start->second);
            }
        return std::nullopt;
    }
    std::vector<Step> path;
    if (t.cell && t.cell->is_footnote()) path.push_back({Step::Kind::Footnote, t.cell->row});
    else if (t.cell) path.push_back({Step::Kind::Cell, t.cell->table, t.cell->row, t.cell->col});
    return in(t.story, path, at);
}

// ---- the walk: Find Next, Change and Change/Find

// One match of a walk: the index of its range and its bytes in that range's text.
struct Hit {
    std::size_t range, start, end;
};

// Where a text of the ranges stands in reading order: its story, then for each step into a
// nested text the byte just inside the mark that holds it (a note's text comes right after its
// reference, a table's cells where the table stands) with the cell's row and column. A match's
// place is its range's key followed by its offset; no match of an outer text starts inside a mark.
using Key = std::vector<std::uint64_t>;

std::vector<Key> reading_keys(const doc::Document& d, std::span<const Range> ranges) {
    // The footnote and endnote marks of each text met, found in one pass over it.
    struct Marks {
        std::vector<std::size_t> notes, endnotes;
    };
    std::unordered_map<const doc::Story*, Marks> known;
    const auto marks_of = [&](const doc::Story& text) -> const Marks& {
        auto [at, added] = known.try_emplace(&text);
        if (!added) return at->second;
        const std::string bytes = text.text.str();
        for (std::size_t i = bytes.find('\xEE'); i != std::string::npos && i + 3 <= bytes.size(); i = bytes.find('\xEE', i + 1)) {
            if (bytes[i + 1] != '\x80') continue;
            if (bytes[i + 2] == '\x8A') at->second.notes.push_back(i);
            else if (bytes[i + 2] == '\x8F') at->second.endnotes.push_back(i);
        }
        return at->second;
    };
    const auto nth = [](const std::vector<std::size_t>& marks, const auto& list, std::uint64_t id) {
        const auto entry = std::ranges::find_if(list, [&](const auto& n) { return n->id == id; });
        const auto k = static_cast<std::size_t>(entry - list.begin());
        return k < marks.size() ? marks[k] : std::size_t{0};
    };
    std::vector<Key> keys;
    keys.reserve(ranges.size());
    for (const Range& r : ranges) {
        Key key{r.story.value};
        const doc::Story* at = d.story(r.story);
        for (std::size_t i = 0; i < r.path.size() && at; ++i) {
            const Step& step = r.path[i];
            std::size_t mark = 0;
            switch (step.kind) {
                case Step::Kind::Footnote: mark = nth(marks_of(*at).notes, at->notes, step.id); break;
                case Step::Kind::Endnote: mark = nth(marks_of(*at).endnotes, at->endnotes, step.id); break;
                case Step::Kind::Cell: mark = at->table_anchor(step.id).value_or(0); break;
            }
            key.insert(key.end(), {mark + 1, step.row, step.col});
            at = reach(*at, std::span(&step, 1));
        }
        keys.push_back(std::move(key));
    }
    return keys;
}

// The place of offset `at` of range `k` in reading order.
Key place_of(const std::vector<Key>& keys, std::size_t k, std::size_t at) {
    Key key = keys[k];
    key.push_back(at);
    return key;
}

// The indices of `hits` in reading order (matches of one text keep their order).
std::vector<std::size_t> reading_order(const doc::Document& d, std::span<const Range> ranges, std::span<const Hit> hits) {
    const std::vector<Key> keys = reading_keys(d, ranges);
    std::vector<Key> places;
    places.reserve(hits.size());
    for (const Hit& h : hits) places.push_back(place_of(keys, h.range, h.start));
    std::vector<std::size_t> order(hits.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return places[a] < places[b]; });
    return order;
}

// `hits` put in reading order.
void in_reading_order(const doc::Document& d, std::span<const Range> ranges, std::vector<Hit>& hits) {
    std::vector<Hit> sorted;
    sorted.reserve(hits.size());
    for (const std::size_t i : reading_order(d, ranges, hits)) sorted.push_back(hits[i]);
    hits = std::move(sorted);
}

// The walk standing at the active document's selection; null when none does (the document was
// edited or the selection moved since).
const Walk* standing(const DocState& s) {
    const Walk* w = s.find_walk.get();
    if (!w || w->doc.lock() != s.doc || w->left != s.selection) return nullptr;
    return w;
}

// The scope a walk keeps for the Search choice "selection": the one range it searches.
std::optional<Range> kept_scope(const json::Value& params, std::span<const Range> ranges) {
    if (id_param(params, "story") || str_param(params, "scope") != "selection" || ranges.size() != 1)
        return std::nullopt;
    return ranges.front();
}

// Where the next step of a walk starts: the range and the byte after the match the walk stands
// at, else after the selection; none when neither stands in the ranges.
std::optional<std::pair<std::size_t, std::size_t>> walk_from(const DocState& s, std::span<const Range> ranges) {
    if (const Walk* w = standing(s))
        for (std::size_t k = 0; k < ranges.size(); ++k)
            if (ranges[k].story == w->match.story && ranges[k].path == w->match.path &&
                w->match.start >= ranges[k].start && w->match.end <= ranges[k].end)
                return std::pair{k, w->match.end};
    return s.selection.text ? match_standing(*s.doc, ranges, *s.selection.text) : std::nullopt;
}

// The first of `hits` (the walk's, in reading order) after where the walk is; past the last, the
// first, once: the second member says it went round. A walk beginning in the selection it
// searches begins at its start.
std::pair<const Hit*, bool> next_hit(const DocState& s, std::span<const Range> ranges, std::span<const Hit> hits,
                                     bool in_selection) {
    if (in_selection && !standing(s)) return {&hits.front(), false};
    const auto here = walk_from(s, ranges);
    if (!here) return {&hits.front(), false};
    const std::vector<Key> keys = reading_keys(*s.doc, ranges);
    const Key from = place_of(keys, here->first, here->second);
    const auto after = std::ranges::find_if(hits, [&](const Hit& h) {
        const Key at = place_of(keys, h.range, h.start);
        return at > from || (at == from && h.end > h.start);
    });
    if (after != hits.end()) return {&*after, false};
    return {&hits.front(), true};
}

// Selects bytes [lo, hi) of the text `r` leads to where a person sees them, answers their page,
// and notes the walk standing there with the scope it keeps. The answer:
// {story, start, end, within?, page?}.
json::Value stop_at(Session& session, DocState& s, const Range& r, std::size_t lo, std::size_t hi,
                    std::optional<Range> scope) {
    const doc::Document& d = *s.doc;
    std::optional<doc::TextSel> shown = shown_at(d, r, lo, hi);
    if (!shown) shown = doc::TextSel{.story = r.story, .anchor = 0, .focus = 0, .frame = {}, .cell = {}};
    // The frame and page where the match shows: a cell's row's, a note's own place.
    const compose::Cache* shared = session.cache ? session.cache->shared_cache() : nullptr;
    std::optional<compose::Cache> own;
    const TextPlace place = text_place(d, shared ? *shared : own.emplace(), *shown);
    shown->frame = place.frame;
    const std::optional<std::uint64_t> page = place.page;
    doc::Selection sel;
    sel.text = *shown;
    s.selection = std::move(sel);
    s.bump();
    s.find_walk = std::make_shared<const Walk>(Walk{s.doc, s.selection, Range{r.story, lo, hi, r.path}, std::move(scope)});
    json::Value out = json::Value::object();
    out["story"] = r.story.value;
    out["start"] = lo;
    out["end"] = hi;
    if (!r.path.empty()) out["within"] = within(r.path);
    // The window brings the page into view, as it does after every command that moves the caret.
    if (page) out["page"] = *page;
    return out;
}

// What a change puts in place of each match: the change text with its codes, and the character
// attributes of `attrs`; `command` names the refusals.
struct Changing {
    bool grep = false;
    std::string replacement;
    doc::CharAttrs attrs;
};
EngineResult<Changing> changing(const json::Value& params, std::string_view command) {
    Changing out;
    out.grep = flag(params, "grep");
    out.replacement = metachars(str_param(params, "change").value_or(""), out.grep);
    if (!json::utf8::valid(out.replacement)) return std::unexpected(bad(command, "`change` is not valid UTF-8"));
    if (const json::Value* a = member(params, "attrs"); a && a->is_object())
        for (auto it = a->begin(); it != a->end(); ++it) {
            if (auto refused = check_attr(command, "attrs", AttrRecord::Char, it.key(), it.value()))
                return std::unexpected(std::move(*refused));
            if (auto set = out.attrs.set_json(it.key(), it.value()); !set)
                return std::unexpected(bad(command, set.error().message()));
        }
    return out;
}

// Change and Change/Find: the match the selection holds, among those Count counts, changed in
// one edit and left selected as changed; with `go_on`, then Find Next from there.
EngineResult<json::Value> change_one(Session& session, const json::Value& params, std::string_view command,
                                     bool go_on) {
    auto pattern = build(params);
    if (!pattern) return std::unexpected(pattern.error());
    auto how = changing(params, command);
    if (!how) return std::unexpected(how.error());
    auto ranges = scope(session, params);
    if (!ranges) return std::unexpected(ranges.error());
    DocState* s = session.active_state();
    const doc::Document& d = *s->doc;
    const Walk* walk = standing(*s);
    // The match to change: the one the walk stands at, else the one the selection shows whole.
    const auto current = [&](const Range& r, std::size_t lo, std::size_t hi) {
        if (walk) return r.story == walk->match.story && r.path == walk->match.path && lo == walk->match.start &&
                         hi == walk->match.end;
        const std::optional<doc::TextSel>& t = s->selection.text;
        if (!t || r.path.size() > 1) return false;
        const std::optional<doc::TextSel> shown = shown_at(d, r, lo, hi);
        return shown && shown->story == t->story && shown->cell == t->cell &&
               shown->anchor == std::min(t->anchor, t->focus) && shown->focus == std::max(t->anchor, t->focus);
    };
    std::optional<std::size_t> in;
    doc::Story::Replacement change;
    auto found = each_match(d, *ranges, **pattern, deadline(),
                            [&](std::size_t k, std::string_view haystack, std::size_t lo, const regex::Groups& g) {
                                const regex::Match m = g.whole();
                                if (!current((*ranges)[k], lo + m.start, lo + m.end)) return true;
                                in = k;
                                change = {lo + m.start, lo + m.end,
                                          how->grep ? regex::expand(how->replacement, haystack, g) : how->replacement};
                                return false;
                            });
    if (!found) return std::unexpected(found.error());
    if (!in) return std::unexpected(bad(command, "no match is selected: Find Next selects one"));
    const Range r = (*ranges)[*in];
    // A live caption is written again from its picture after every edit: the change would not stay.
    if (r.path.empty() && live_caption_stories(d).contains(r.story))
        return std::unexpected(bad(command, "the match is in a live caption, which follows its picture"));
    std::optional<Range> kept = walk ? walk->scope : kept_scope(params, *ranges);
    auto edited = session.edit([&](doc::Document& to, doc::Selection& sel) -> EngineResult<void> {
        doc::Story* top = to.story_mut(r.story);
        doc::Story* story = top ? reach_mut(*top, r.path) : nullptr;
        if (!story) return std::unexpected(bad(command, "no match is selected: Find Next selects one"));
        story->replace(change.start, change.end, change.text);
        if (!how->attrs.is_empty() && !change.text.empty())
            story->format_chars(change.start, change.start + change.text.size(),
                                [&](doc::CharFormat& f) { f.over.mut().merge(how->attrs); });
        keep_selection(sel, *story);
        return {};
    });
    if (!edited) return std::unexpected(edited.error());
    // The scope the walk keeps holds the changed text as it now is.
    if (kept && kept->story == r.story && kept->path == r.path && kept->start <= change.start &&
        change.end <= kept->end)
        kept->end = kept->end - (change.end - change.start) + change.text.size();
    s = session.active_state();
    json::Value changed = stop_at(session, *s, r, change.start, change.start + change.text.size(), std::move(kept));
    if (!go_on) return changed;
    json::Value out = json::Value::object();
    out["changed"] = std::move(changed);
    // The edit is made: a search that stops now only ends the walk, and says why.
    auto next = find_next(session, params);
    out["next"] = next ? std::move(*next) : json::Value();
    if (!next) out["stopped"] = next.error().message();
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
        std::vector<Range> out{{t->story, 0, story ? story->text.size() : 0, {}}};
        std::vector<Step> path;
        if (story) nested_ranges(*story, t->story, path, out);
        return out;
    }
    if (which == "selection") {
        // A walk keeps the text selected when it began, though the selection is now its match.
        if (const Walk* w = standing(*s); w && w->scope) return std::vector<Range>{*w->scope};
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
    std::vector<Hit> hits;
    std::vector<json::Value> records;
    auto found = each_match(d, *ranges, **pattern, deadline(),
                            [&](std::size_t k, std::string_view haystack, std::size_t lo, const regex::Groups& g) {
                                const Range& r = (*ranges)[k];
                                const regex::Match m = g.whole();
                                json::Value record = json::Value::object();
                                record["story"] = r.story.value;
                                record["start"] = lo + m.start;
                                record["end"] = lo + m.end;
                                record["text"] = std::string(haystack.substr(m.start, m.end - m.start));
                                if (!r.path.empty()) record["within"] = within(r.path);
                                hits.push_back({k, lo + m.start, lo + m.end});
                                records.push_back(std::move(record));
                                return records.size() < MAX_RECORDS;
                            });
    if (!found) return std::unexpected(found.error());
    // Listed in reading order, the order Find Next visits them in.
    json::Value out = json::Value::array();
    for (const std::size_t i : reading_order(d, *ranges, hits)) out.push_back(std::move(records[i]));
    return out;
}

EngineResult<json::Value> change(Session& session, const json::Value& params) {
    auto pattern = build(params);
    if (!pattern) return std::unexpected(pattern.error());
    auto how = changing(params, "find.change");
    if (!how) return std::unexpected(how.error());
    const bool grep = how->grep;
    const std::string& replacement = how->replacement;
    const doc::CharAttrs& attrs = how->attrs;
    const bool first = flag(params, "first");
    auto ranges = scope(session, params);
    if (!ranges) return std::unexpected(ranges.error());

    const Clock::time_point until = deadline();
    using Pending = doc::Story::Replacement;
    // The matches Count counts, by range, each range's in text order, found in the document as it
    // is, so that a change of nothing edits nothing and leaves no step to undo.
    const doc::Document& now = *session.active_state()->doc;
    std::vector<std::vector<Pending>> by_range(ranges->size());
    auto found = each_match(now, *ranges, **pattern, until,
                            [&](std::size_t k, std::string_view haystack, std::size_t lo, const regex::Groups& g) {
                                if (first && !by_range[k].empty()) return true;  // one a text
                                const regex::Match m = g.whole();
                                by_range[k].push_back({lo + m.start, lo + m.end,
                                                       grep ? regex::expand(replacement, haystack, g) : replacement});
                                return true;
                            });
    if (!found) return std::unexpected(found.error());
    // A live caption's text is made again from its picture after every edit: a change there
    // would not stay, so it is left as it is, counted apart and named.
    const std::set<doc::StoryId> live = live_caption_stories(now);
    std::set<doc::StoryId> kept_live;
    bool any = false;
    for (std::size_t k = 0; k < ranges->size(); ++k) {
        if (by_range[k].empty()) continue;
        if ((*ranges)[k].path.empty() && live.contains((*ranges)[k].story)) kept_live.insert((*ranges)[k].story);
        else any = true;
    }
    if (!any) {
        json::Value out = json::Value::object();
        out["count"] = 0;
        if (!kept_live.empty()) out["liveCaptions"] = kept_live.size();
        return out;
    }
    kept_live.clear();
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        std::size_t count = 0;
        for (std::size_t k = 0; k < ranges->size(); ++k) {
            const Range& r = (*ranges)[k];
            std::vector<Pending>& pending = by_range[k];
            if (pending.empty()) continue;
            if (r.path.empty() && live.contains(r.story)) {
                kept_live.insert(r.story);
                continue;
            }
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
        if (!kept_live.empty()) out["liveCaptions"] = kept_live.size();
        return out;
    });
}

EngineResult<json::Value> find_next(Session& session, const json::Value& params) {
    auto pattern = build(params);
    if (!pattern) return std::unexpected(pattern.error());
    auto ranges = scope(session, params);
    if (!ranges) return std::unexpected(ranges.error());
    DocState* s = session.active_state();
    // The matches Count counts, in its order: reading order.
    std::vector<Hit> hits;
    auto found = each_match(*s->doc, *ranges, **pattern, deadline(),
                            [&](std::size_t k, std::string_view, std::size_t lo, const regex::Groups& g) {
                                hits.push_back({k, lo + g.whole().start, lo + g.whole().end});
                                return hits.size() < MAX_RECORDS;
                            });
    if (!found) return std::unexpected(found.error());
    if (hits.empty()) return json::Value(nullptr);
    in_reading_order(*s->doc, *ranges, hits);
    // The first match after the walk's place; past the last, the first of the scope, once.
    std::optional<Range> kept = kept_scope(params, *ranges);
    const auto [next, wrapped] = next_hit(*s, *ranges, hits, kept.has_value());
    json::Value out = stop_at(session, *s, (*ranges)[next->range], next->start, next->end, std::move(kept));
    out["index"] = static_cast<std::size_t>(next - hits.data());
    out["count"] = hits.size();
    out["wrapped"] = wrapped;
    return out;
}

EngineResult<json::Value> change_found(Session& session, const json::Value& params) {
    return change_one(session, params, "find.changeFound", false);
}

EngineResult<json::Value> change_next(Session& session, const json::Value& params) {
    return change_one(session, params, "find.changeNext", true);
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
                   "changed text}} → {count, liveCaptions?: the live captions holding matches, left as their pictures make them}",
         .enabled = has_doc,
         .run = change,
         .logged = true,
         .edits = true},
        {.id = "find.changeFound",
         .label = "Change",
         .menu = {"Edit", "Find/Change"},
         .params = "{find: text, change: text, grep?: bool, caseSensitive?: bool, wholeWord?: bool, scope?: text, "
                   "story?: id, attrs?: {character attributes applied to changed text}} → {story, start, end, within?, "
                   "page?} — changes the match Find Next selected (among those `find.find` gives) and leaves the "
                   "changed text selected",
         .enabled = has_doc,
         .run = change_found,
         .logged = true,
         .edits = true},
        {.id = "find.changeNext",
         .label = "Change/Find",
         .menu = {"Edit", "Find/Change"},
         .params = "{…find.changeFound's parameters} → {changed: find.changeFound's answer, next: find.next's answer "
                   "or null, stopped?: why the search stopped} — changes the selected match, then selects the next",
         .enabled = has_doc,
         .run = change_next,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Alt+F",
         .id = "find.next",
         .label = "Find Next",
         .menu = {"Edit"},
         .params = "{find: text, grep?: bool, …find.find's parameters} → {story, start, end, within?, index, count, wrapped, page?} — "
                   "selects the next of the matches `find.find` gives after the selection (past the last, the first: "
                   "wrapped) and shows its page; null without a match",
         .enabled = has_doc,
         .run = find_next,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::find
