#include "engine/cmd/text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/caret.h"
#include "compose/composed.h"
#include "compose/notes.h"
#include "compose/story.h"
#include "compose/table.h"
#include "doc/attrs/lang.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/page.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/table.h"
#include "doc/text.h"
#include "engine/cmd/changes.h"
#include "engine/cmd/families.h"
#include "engine/cmd/tables.h"
#include "engine/session.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::text {

void set_story_direction(doc::Document& document, std::span<const doc::StoryId> stories, bool vertical) {
    for (const doc::StoryId id : stories) {
        doc::Story* story = document.story_mut(id);
        if (!story || story->vertical == vertical) continue;
        story->vertical = vertical;
        ++story->rev;
    }
}

std::vector<FormatTarget> format_targets(const Session& session) {
    std::vector<FormatTarget> out;
    const DocState* state = session.active_state();
    if (!state) return out;
    const doc::Document& d = *state->doc;
    const doc::Selection& sel = state->selection;

    if (sel.cells) {
        const doc::Story* story = d.story(sel.cells->story);
        const doc::Table* table = nullptr;
        if (story) {
            auto it = story->tables.find(sel.cells->table);
            if (it != story->tables.end() && it->second) table = &*it->second;
        }
        if (table) {
            const doc::CellRange& r = sel.cells->range;
            const std::size_t rows = table->rows.size();
            const std::size_t cols = table->columns.size();
            if (rows == 0 || cols == 0) return out;
            const std::uint64_t last_row = std::min<std::uint64_t>(r.r1, rows - 1);
            const std::uint64_t last_col = std::min<std::uint64_t>(r.c1, cols - 1);
            const std::vector<doc::Slot> owners = table->owners();
            for (std::uint64_t row = r.r0; row <= last_row; ++row) {
                for (std::uint64_t col = r.c0; col <= last_col; ++col) {
                    const std::size_t slot = row * cols + col;
                    if (slot >= owners.size() || owners[slot] != doc::Slot{row, col}) continue;
                    const std::uint64_t len = slot < table->cells.size() ? table->cells[slot].text.text.size() : 0;
                    out.push_back({sel.cells->story, doc::CellAddr{sel.cells->table, row, col}, 0, len});
                }
            }
            return out;
        }
    }

    if (!sel.text) {
        for (const doc::ItemId id : sel.items) {
            const doc::Item* item = d.item(id);
            const doc::TextFrame* frame = item ? item->content.text() : nullptr;
            if (!frame) continue;
            if (std::ranges::any_of(out, [&](const FormatTarget& t) { return t.story == frame->story; })) continue;
            const doc::Story* story = d.story(frame->story);
            out.push_back({frame->story, std::nullopt, 0, story ? story->text.size() : 0});
        }
        return out;
    }

    const doc::TextSel& t = *sel.text;
    out.push_back({t.story, t.cell, std::min(t.anchor, t.focus), std::max(t.anchor, t.focus)});
    return out;
}

// ---- the text selection, typing, deleting, caret movement and text drag

namespace {

namespace u8 = json::utf8;

// The one place that reads a story's text.
std::string_view text_of(const doc::Story& story) { return story.text; }

// The character that starts at `pos` (pos < size).
char32_t char_at(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    return u8::next(text, i);
}

// The character that ends at `pos` (pos > 0).
char32_t char_before(std::string_view text, std::size_t pos) { return char_at(text, prev_char(text, pos)); }

std::shared_ptr<const compose::ComposedStory> composed(const Session& session, const doc::Document& d,
                                                       doc::StoryId story) {
    const compose::Cache* cache = session.cache ? session.cache->shared_cache() : nullptr;
    if (cache) return cache->get(d, story);
    return std::make_shared<const compose::ComposedStory>(compose::compose_story(d, story));
}

json::Value cell_value(const std::optional<doc::CellAddr>& cell) {
    if (!cell) return json::Value(nullptr);
    json::Value out = json::Value::object();
    out["table"] = cell->table;
    out["row"] = cell->row;
    out["col"] = cell->col;
    return out;
}

json::Value dragging(doc::StoryId story) {
    json::Value out = json::Value::object();
    out["story"] = story.value;
    out["dragging"] = true;
    return out;
}

// A text-only selection: nothing but `text`.
doc::Selection text_only(doc::TextSel text) {
    doc::Selection sel;
    sel.text = std::move(text);
    return sel;
}

EngineError no_such_story(doc::StoryId story) {
    return EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story}));
}

using table::is_table_cell;

std::pair<std::size_t, std::size_t> limited_range(std::string_view text, const doc::TextSel& t) {
    return {limit_offset(text, std::min(t.anchor, t.focus)), limit_offset(text, std::max(t.anchor, t.focus))};
}

// The format text typed at `pos` is judged by: the first run that holds `pos` or ends there after
// beginning before it (at a boundary the run before), else the last run, else NO_FORMAT.
const doc::CharFormat& format_before(const doc::Story& story, std::size_t pos) {
    const doc::CharFormat* last = nullptr;
    for (const doc::RunSpan run : story.runs()) {
        last = run.format;
        if ((run.start <= pos && pos < run.end) || (run.end == pos && run.start < pos)) return *run.format;
    }
    return last ? *last : doc::NO_FORMAT();
}

// The language tag at `pos` of the addressed text: its paragraph's attributes with the run
// chosen by format_before laid over them.
std::optional<std::string_view> language_at(const doc::Document& d, const doc::Story& story, std::size_t pos) {
    const std::size_t para = story.para_at(pos);
    const doc::ParaFormat paragraph =
        story.paras.empty() ? doc::ParaFormat{} : story.paras[std::min(para, story.paras.size() - 1)];
    const doc::ResolvedPara resolved = d.styles->resolve_para(paragraph);
    const doc::CharProps chars = d.styles->resolve_char(resolved.chars, format_before(story, pos));
    return doc::language_tag(chars.language);
}

bool opens_quote(char32_t p) {
    return u8::is_white_space(p) || p == U'(' || p == U'[' || p == U'{' || p == 0x2013 || p == 0x2014;
}

// Straight quotes turned into the language's marks, each judged against the character typed (or
// standing) just before it.
std::string convert_quotes(const Session& session, std::string_view typed) {
    char32_t p = U' ';
    std::array<char32_t, 4> marks = quote_marks(std::nullopt);
    if (const DocState* s = session.active_state(); s && s->selection.text) {
        const doc::TextSel& t = *s->selection.text;
        if (const doc::Story* story = s->doc->text_story(t.story, t.cell)) {
            const std::string_view text = text_of(*story);
            const std::size_t lo = limit_offset(text, std::min(t.anchor, t.focus));
            if (lo > 0) p = char_before(text, lo);
            marks = quote_marks(language_at(*s->doc, *story, lo));
        }
    }
    std::string out;
    out.reserve(typed.size() + 8);
    for (std::size_t i = 0; i < typed.size();) {
        const char32_t c = u8::next(typed, i);
        char32_t put = c;
        if (c == U'"') put = opens_quote(p) ? marks[0] : marks[1];
        else if (c == U'\'') put = opens_quote(p) ? marks[2] : doc::text::is_alphanumeric(p) ? 0x2019 : marks[3];
        u8::append(out, put);
        p = c;
    }
    return out;
}

bool autocorrect_trigger(char32_t c) {
    return u8::is_white_space(c) || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Replaces the word of letters before `lo` by its autocorrect replacement; answers the new `lo`.
std::size_t autocorrect(doc::Story& story, std::size_t lo, const std::vector<WordPair>& list) {
    const std::string_view text = text_of(story);
    if (lo == 0 || !doc::text::is_letter(char_before(text, lo))) return lo;
    std::size_t start = lo;
    while (start > 0 && doc::text::is_letter(char_before(text, start))) start = prev_char(text, start);
    const std::string_view word = text.substr(start, lo - start);
    const auto pair = std::ranges::find_if(list, [&](const WordPair& p) { return ascii_iequal(p.first, word); });
    if (pair == list.end()) return lo;
    std::string replacement = pair->second;
    if (doc::text::is_uppercase(char_at(word, 0)) && !replacement.empty()) {
        std::size_t i = 0;
        const char32_t first = u8::next(replacement, i);
        std::string raised;
        doc::text::append_upper(raised, first);
        replacement = raised + replacement.substr(i);
    }
    story.replace(start, lo, replacement);
    return start + replacement.size();
}

EngineResult<json::Value> insert(Session& session, const json::Value& params) {
    std::string typed = text_param(params, "text");
    if (!u8::valid(typed)) return std::unexpected(bad("text.insert", "text is not valid UTF-8"));
    if (typed == "\t") {
        const DocState* s = session.active_state();
        if (!s) return std::unexpected(EngineError::no_document());
        // A tab in a table cell goes to the next cell; in a footnote it is typed.
        if (s->selection.text && is_table_cell(*s->selection.text))
            return session.execute("table.nextCell", json::Value::object());
    }
    const bool raw = bool_or(params, "raw", false);
    if (!raw && session.prefs.typographersQuotes && typed.find_first_of("\"'") != std::string::npos)
        typed = convert_quotes(session, typed);
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const bool tracking = s->doc->settings.trackChanges;
    const std::vector<WordPair>* list =
        session.prefs.autocorrect && !raw && !tracking ? &session.prefs.autocorrectList : nullptr;

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!sel.text) return std::unexpected(bad("text.insert", "no insertion point"));
        doc::TextSel& t = *sel.text;
        doc::Story* story = d.text_story_mut(t.story, t.cell);
        if (!story) return std::unexpected(no_such_story(t.story));
        auto [lo, hi] = limited_range(text_of(*story), t);
        std::string text = typed;

        if (list && lo == hi && !text.empty()) {
            std::size_t i = 0;
            const char32_t c = u8::next(text, i);
            if (i == text.size() && autocorrect_trigger(c)) lo = hi = autocorrect(*story, lo, *list);
        }

        // Typed text never joins the paragraph that anchors a table.
        std::size_t adjust = 0;
        if (!t.cell && !text.empty())
            if (const std::optional<std::uint64_t> table = story->table_at(lo)) {
                std::size_t mark = 0;
                if (const std::optional<std::size_t> at = story->table_anchor(*table)) mark = *at;
                else {
                    const std::vector<doc::ByteRange> paras = story->para_ranges();
                    mark = paras.empty() ? 0 : paras[std::min(story->para_at(lo), paras.size() - 1)].start;
                }
                if (mark < lo) {
                    if (text.front() != '\n') text.insert(text.begin(), '\n');
                } else if (text.back() != '\n') {
                    text.push_back('\n');
                    adjust = 1;
                }
            }

        std::size_t caret = 0;
        if (tracking && !t.cell) {
            const std::size_t q = changes::mark_deleted(*story, lo, hi);
            doc::CharFormat format = format_before(*story, q);
            format.over.mut().change = doc::ChangeMark::Inserted;
            story->insert_with_raw(q, text, std::move(format));
            story->fix_tables();
            caret = q + text.size() - adjust;
        } else {
            story->replace(lo, hi, text);
            caret = lo + text.size() - adjust;
        }
        t.anchor = t.focus = caret;
        json::Value out = json::Value::object();
        out["pos"] = caret;
        return out;
    });
}

EngineResult<json::Value> delete_text(Session& session, const json::Value& params) {
    const bool forward = bool_or(params, "forward", false);
    const bool word = bool_or(params, "word", false);
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const bool tracking = s->doc->settings.trackChanges;
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!sel.text) return std::unexpected(bad("text.delete", "no text"));
        doc::TextSel& t = *sel.text;
        doc::Story* story = d.text_story_mut(t.story, t.cell);
        if (!story) return std::unexpected(no_such_story(t.story));
        const std::string_view text = text_of(*story);
        auto [lo, hi] = limited_range(text, t);
        if (lo == hi) {
            if (forward) hi = word ? next_word(text, lo) : next_char(text, lo);
            else lo = word ? prev_word(text, lo) : prev_char(text, lo);
        }
        std::size_t caret = lo;
        if (lo < hi) {
            if (tracking && !t.cell) {
                const std::size_t end = changes::mark_deleted(*story, lo, hi);
                if (forward) caret = end;
            } else {
                story->delete_(lo, hi);
            }
        }
        t.anchor = t.focus = caret;
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> place_caret(Session& session, const json::Value& params) {
    return place(session, params, false);
}
EngineResult<json::Value> extend_to(Session& session, const json::Value& params) {
    return place(session, params, true);
}

EngineResult<json::Value> select_word(Session& session, const json::Value& params) {
    if (auto placed = place(session, params, false); !placed) return placed;
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return json::Value(nullptr);
    doc::TextSel& t = *s->selection.text;
    const doc::Story* story = s->doc->text_story(t.story, t.cell);
    if (!story) return json::Value(nullptr);
    const std::string_view text = text_of(*story);
    const std::size_t f = limit_offset(text, t.focus);
    std::size_t start = f;
    while (start > 0 && doc::text::is_word_char(char_before(text, start))) start = prev_char(text, start);
    std::size_t end = f;
    while (end < text.size() && doc::text::is_word_char(char_at(text, end))) end = next_char(text, end);
    t.anchor = start;
    t.focus = end;
    return json::Value(nullptr);
}

EngineResult<json::Value> select(Session& session, const json::Value& params) {
    const doc::StoryId id{id_param(params, "story").value_or(0)};
    const std::optional<std::uint64_t> anchor = id_param(params, "anchor");
    const std::optional<std::uint64_t> focus = id_param(params, "focus");
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Story* story = s->doc->story(id);
    if (!story) return std::unexpected(bad("text.select", "no such story"));
    const std::string_view text = text_of(*story);
    const std::size_t a = limit_offset(text, anchor.value_or(0));
    const std::size_t f = focus ? limit_offset(text, *focus) : a;
    s->selection = text_only({.story = id, .anchor = a, .focus = f, .frame = std::nullopt, .cell = std::nullopt});
    s->bump();
    return json::Value(nullptr);
}

EngineResult<json::Value> exit_to_frame(Session& session, const json::Value&) {
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    doc::Selection& sel = s->selection;
    sel.cells.reset();
    if (sel.text) {
        const doc::TextSel t = *sel.text;
        sel.text.reset();
        sel.items.clear();
        if (t.frame) sel.items.push_back(*t.frame);
        else if (const doc::Story* story = s->doc->story(t.story); story && !story->frames.empty())
            sel.items.push_back(story->frames.front());
    }
    s->bump();
    return json::Value(nullptr);
}

// The composition that addresses the same bytes as the selection's text: the story's own, the
// first placed copy of its footnote, or of its table cell (a repeated header or footer copy only
// when there is no other). Null when the cell or footnote is not placed.
const compose::ComposedStory* composition_of(const compose::ComposedStory& whole, const doc::TextSel& t) {
    if (!t.cell) return &whole;
    if (t.cell->is_footnote()) {
        for (const compose::FrameText& frame : whole.frames)
            for (const compose::PlacedNote& note : frame.notes)
                if (note.id == t.cell->row && note.composed) return note.composed.get();
        return nullptr;
    }
    const compose::ComposedStory* repeated = nullptr;
    for (const compose::FrameText& frame : whole.frames)
        for (const compose::TableFrag& frag : frame.tables) {
            if (frag.table != t.cell->table) continue;
            for (const compose::PlacedCell& cell : frag.cells) {
                if (cell.row != t.cell->row || cell.col != t.cell->col || !cell.composed) continue;
                if (!cell.repeated) return cell.composed.get();
                if (!repeated) repeated = cell.composed.get();
            }
        }
    return repeated;
}

// The offset one line up or down from `f` at the caret's x; `f` when there is no such line.
std::size_t vertical_move(const compose::ComposedStory& c, std::size_t f, bool down) {
    const std::optional<compose::CaretPos> caret = compose::caret(c, f);
    if (!caret) return f;
    std::vector<std::pair<std::size_t, const compose::Line*>> lines;
    for (std::size_t i = 0; i < c.frames.size(); ++i)
        for (const compose::Line& line : c.frames[i].lines) lines.emplace_back(i, &line);
    const auto here = std::ranges::find_if(lines, [&](const auto& entry) {
        return entry.first == caret->frame && std::abs(entry.second->baseline - caret->baseline) < 0.01 &&
               entry.second->start <= f && f <= entry.second->end;
    });
    if (here == lines.end()) return f;
    const std::size_t index = static_cast<std::size_t>(here - lines.begin());
    if (down ? index + 1 >= lines.size() : index == 0) return f;
    const auto& [frame, line] = lines[down ? index + 1 : index - 1];
    // Each frame has its own text space: across frames, keep the distance from the line's left edge.
    const double x = frame == here->first ? caret->x : caret->x - here->second->left + line->left;
    return compose::hit(c, frame, x, line->baseline - 1.0).value_or(f);
}

constexpr std::array<std::string_view, 8> DIRECTIONS{"left",      "right",   "up",         "down",
                                                     "lineStart", "lineEnd", "storyStart", "storyEnd"};

// The new focus of a horizontal step from `f`.
std::size_t horizontal_move(const compose::ComposedStory* c, std::string_view text, std::size_t f, bool left,
                            bool word) {
    const bool rtl = c && compose::line_rtl(*c, f);
    if (word) return left != rtl ? prev_word(text, f) : next_word(text, f);
    if (c)
        if (const std::optional<std::size_t> step = compose::visual_step(*c, f, left)) return limit_offset(text, *step);
    return left != rtl ? prev_char(text, f) : next_char(text, f);
}

}  // namespace

std::size_t limit_offset(std::string_view text, std::uint64_t pos) {
    return doc::snap_position(text, static_cast<std::size_t>(std::min<std::uint64_t>(pos, text.size())));
}

std::size_t next_char(std::string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    std::size_t i = pos;
    u8::next(text, i);
    return i;
}

std::size_t prev_char(std::string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    return u8::char_start(text, std::min(pos, text.size()) - 1);
}

std::size_t next_word(std::string_view text, std::size_t pos) {
    std::size_t i = std::min(pos, text.size());
    while (i < text.size() && !doc::text::is_word_char(char_at(text, i))) i = next_char(text, i);
    while (i < text.size() && doc::text::is_word_char(char_at(text, i))) i = next_char(text, i);
    return i;
}

std::size_t prev_word(std::string_view text, std::size_t pos) {
    std::size_t i = std::min(pos, text.size());
    while (i > 0 && !doc::text::is_word_char(char_before(text, i))) i = prev_char(text, i);
    while (i > 0 && doc::text::is_word_char(char_before(text, i))) i = prev_char(text, i);
    return i;
}

std::array<char32_t, 4> quote_marks(std::optional<std::string_view> tag) {
    using Marks = std::array<char32_t, 4>;
    constexpr Marks ENGLISH{0x201C, 0x201D, 0x2018, 0x2019};
    constexpr Marks GUILLEMETS{0x00AB, 0x00BB, 0x2039, 0x203A};
    constexpr Marks CORNERS{0x300C, 0x300D, 0x300E, 0x300F};
    if (!tag) return ENGLISH;
    if (tag->ends_with("-CH")) return GUILLEMETS;
    if (*tag == "zh" || *tag == "zh-Hant") return CORNERS;
    if (*tag == "zh-Hans") return ENGLISH;
    const std::string_view primary = doc::language_subtag(*tag);
    if (primary.size() != 2) return ENGLISH;
    const auto in = [&](std::initializer_list<std::string_view> list) {
        return std::ranges::find(list, primary) != list.end();
    };
    if (in({"de", "cs", "sk", "bg", "lt"})) return {0x201E, 0x201C, 0x201A, 0x2018};
    if (in({"fr", "ru", "uk", "no", "nb", "nn", "el"})) return GUILLEMETS;
    if (in({"es", "it", "pt", "ca"})) return {0x00AB, 0x00BB, 0x201C, 0x201D};
    if (in({"nl", "pl", "ro", "hu", "hr"})) return {0x201E, 0x201D, 0x201A, 0x2019};
    if (in({"sv", "fi"})) return {0x201D, 0x201D, 0x2019, 0x2019};
    if (primary == "da") return {0x00BB, 0x00AB, 0x203A, 0x2039};
    if (primary == "ja") return CORNERS;
    return ENGLISH;
}

std::optional<doc::StoryId> story_of(const Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::nullopt;
    const doc::Document& d = *s->doc;
    if (const auto story = id_param(params, "story")) return doc::StoryId{*story};
    const auto frame_story = [&](doc::ItemId id) -> std::optional<doc::StoryId> {
        const doc::Item* item = d.item(id);
        const doc::TextFrame* frame = item ? item->content.text() : nullptr;
        if (!frame) return std::nullopt;
        return frame->story;
    };
    if (const auto frame = id_param(params, "frame")) return frame_story(doc::ItemId{*frame});
    if (!s->selection.items.empty()) return frame_story(s->selection.items.front());
    if (s->selection.text) return s->selection.text->story;
    return std::nullopt;
}

std::optional<TextHit> hit_byte(const Session& session, doc::ItemId frame, double x, double y) {
    const DocState* s = session.active_state();
    if (!s) return std::nullopt;
    const doc::Document& d = *s->doc;
    const std::optional<doc::ItemLocation> at = d.find(frame);
    if (!at || at->path.empty()) return std::nullopt;
    const doc::Spread* spread = d.spread(at->spread);
    if (!spread) return std::nullopt;
    const std::vector<doc::Shared<doc::Item>>* list = &spread->items;
    const doc::Item* item = nullptr;
    for (const std::size_t index : at->path) {
        if (item) {
            const doc::Content::Group* group = item->content.group();
            if (!group) return std::nullopt;
            list = &group->items;
        }
        if (index >= list->size() || !(*list)[index]) return std::nullopt;
        item = &*(*list)[index];
    }
    const doc::TextFrame* text = item->content.text();
    if (!text) return std::nullopt;
    const std::optional<geom::Affine> inverse = (d.parent_xf(*at) * d.text_xf(*item)).inverse();
    if (!inverse) return std::nullopt;
    const geom::Point p = inverse->apply({x, y});

    const auto whole = composed(session, d, text->story);
    const auto composed_frame =
        std::ranges::find_if(whole->frames, [&](const compose::FrameText& f) { return f.item == item->id; });
    if (composed_frame == whole->frames.end()) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(composed_frame - whole->frames.begin());
    if (const auto cell = compose::table::hit_cell(*whole, index, p.x, p.y))
        return TextHit{text->story, cell->offset, doc::CellAddr{cell->table, cell->row, cell->col}};
    if (const auto note = compose::notes::hit_note(*whole, index, p.x, p.y))
        return TextHit{text->story, note->offset, doc::CellAddr::footnote(note->note)};
    // A frame without lines (an empty story, or a threaded frame that received no text) hits 0.
    const bool lines = !composed_frame->lines.empty();
    return TextHit{text->story, lines ? compose::hit(*whole, index, p.x, p.y).value_or(0) : 0, std::nullopt};
}

EngineResult<json::Value> place(Session& session, const json::Value& params, bool extend) {
    const std::optional<std::uint64_t> frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad("text.placeCaret", "missing frame"));
    const geom::Point point = point_param(params, "point").value_or(geom::Point(0, 0));
    if (!session.active_state()) return std::unexpected(EngineError::no_document());
    if (const doc::Item* item = session.active_state()->doc->item(doc::ItemId{*frame});
        item && std::holds_alternative<doc::Content::Unassigned>(item->content.value)) {
        json::Value p = json::Value::object();
        p["ids"] = json::Value::array({*frame});
        p["type"] = "text";
        if (auto converted = session.execute("object.content", p); !converted)
            return std::unexpected(converted.error());
    }
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const std::optional<TextHit> hit = hit_byte(session, doc::ItemId{*frame}, point.x, point.y);
    if (!hit) return std::unexpected(bad("text.placeCaret", "not a text frame"));
    doc::Selection& sel = s->selection;
    const auto same_target = [&](const doc::TextSel& t) { return t.story == hit->story && t.cell == hit->cell; };

    std::uint64_t anchor = hit->pos;
    if (!extend) {
        if (sel.text && same_target(*sel.text)) {
            const doc::Story* story = s->doc->text_story(sel.text->story, sel.text->cell);
            const auto [lo, hi] =
                story ? limited_range(text_of(*story), *sel.text)
                      : std::pair<std::size_t, std::size_t>{std::min(sel.text->anchor, sel.text->focus),
                                                            std::max(sel.text->anchor, sel.text->focus)};
            if (lo < hi && lo <= hit->pos && hit->pos < hi) {
                session.text_dragging = true;
                return dragging(hit->story);
            }
        }
        session.text_dragging = false;
    } else {
        if (session.text_dragging) return dragging(hit->story);
        if (sel.text) {
            const doc::TextSel& t = *sel.text;
            if (t.story == hit->story && t.cell && hit->cell && !t.cell->is_footnote() && !hit->cell->is_footnote() &&
                t.cell->table == hit->cell->table && (t.cell->row != hit->cell->row || t.cell->col != hit->cell->col)) {
                const doc::CellRange range{std::min(t.cell->row, hit->cell->row), std::min(t.cell->col, hit->cell->col),
                                           std::max(t.cell->row, hit->cell->row),
                                           std::max(t.cell->col, hit->cell->col)};
                sel.cells = doc::TableSel{hit->story, hit->cell->table, range};
                s->bump();
                json::Value out = json::Value::object();
                out["story"] = hit->story.value;
                out["cells"] = {{"r0", range.r0}, {"c0", range.c0}, {"r1", range.r1}, {"c1", range.c1}};
                return out;
            }
            if (same_target(t)) {
                const doc::Story* story = s->doc->text_story(t.story, t.cell);
                anchor = story ? limit_offset(text_of(*story), t.anchor) : t.anchor;
            }
        }
    }
    sel = text_only(
        {.story = hit->story, .anchor = anchor, .focus = hit->pos, .frame = doc::ItemId{*frame}, .cell = hit->cell});
    s->bump();
    json::Value out = json::Value::object();
    out["story"] = hit->story.value;
    out["pos"] = hit->pos;
    out["cell"] = cell_value(hit->cell);
    return out;
}

EngineResult<json::Value> delete_selection(Session& session, bool tracked) {
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!sel.text) return std::unexpected(bad("text.delete", "no text"));
        doc::TextSel& t = *sel.text;
        std::uint64_t caret = std::min(t.anchor, t.focus);
        if (doc::Story* story = d.text_story_mut(t.story, t.cell)) {
            const auto [lo, hi] = limited_range(text_of(*story), t);
            if (tracked && !t.cell) changes::mark_deleted(*story, lo, hi);
            else story->delete_(lo, hi);
            caret = lo;
        }
        t.anchor = t.focus = caret;
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> move_caret(Session& session, const json::Value& params) {
    std::string dir = str_param(params, "dir").value_or("right");
    const bool extend = bool_or(params, "extend", false);
    const bool word = bool_or(params, "word", false);
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return std::unexpected(bad("text.move", "no caret"));
    doc::TextSel& t = *s->selection.text;
    const doc::Story* story = s->doc->text_story(t.story, t.cell);
    if (!story) return std::unexpected(no_such_story(t.story));
    if (std::ranges::find(DIRECTIONS, dir) == DIRECTIONS.end())
        return std::unexpected(bad("text.move", fmt::format("unknown dir `{}`", dir)));
    const std::string_view text = text_of(*story);
    const std::size_t n = text.size();
    const auto whole = composed(session, *s->doc, t.story);
    const compose::ComposedStory* c = composition_of(*whole, t);
    const std::size_t f = limit_offset(text, t.focus);
    const std::size_t a = limit_offset(text, t.anchor);

    if (c)
        if (const auto caret = compose::caret(*c, f);
            caret && caret->frame < c->frames.size() && c->frames[caret->frame].vertical) {
            if (dir == "up") dir = "left";
            else if (dir == "down") dir = "right";
            else if (dir == "left") dir = "down";
            else if (dir == "right") dir = "up";
        }
    const auto first_line = [&]() -> const compose::Line* {
        for (const compose::FrameText& frame : c->frames)
            for (const compose::Line& line : frame.lines)
                if (line.start <= f && f <= line.end) return &line;
        return nullptr;
    };

    std::size_t g = f;
    if ((dir == "left" || dir == "right") && a != f && !extend) g = dir == "left" ? std::min(a, f) : std::max(a, f);
    else if (!c) g = f;  // a cell or footnote that is not placed: the focus stays
    else if (dir == "left" || dir == "right") g = horizontal_move(c, text, f, dir == "left", word);
    else if (dir == "up" || dir == "down") g = limit_offset(text, vertical_move(*c, f, dir == "down"));
    else if (dir == "lineStart") g = first_line() ? limit_offset(text, first_line()->start) : 0;
    else if (dir == "lineEnd") g = first_line() ? limit_offset(text, first_line()->end) : n;
    else if (dir == "storyStart") g = 0;
    else g = n;

    t.anchor = extend ? a : g;
    t.focus = g;
    s->bump();
    json::Value out = json::Value::object();
    out["pos"] = g;
    return out;
}

EngineResult<json::Value> release(Session& session, const json::Value& params) {
    const bool pending = session.text_dragging;
    session.text_dragging = false;
    if (!pending) return json::Value(nullptr);
    const std::optional<std::uint64_t> frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad("text.release", "missing frame"));
    const geom::Point point = point_param(params, "point").value_or(geom::Point(0, 0));
    const bool moved =
        params.is_object() && params.contains("moved") && params["moved"].is_boolean() && params["moved"].get<bool>();

    if (!moved) {
        DocState* s = session.active_state();
        if (!s) return std::unexpected(EngineError::no_document());
        s->selection.text.reset();
        json::Value click = json::Value::object();
        click["frame"] = *frame;
        click["point"] = json::Value::array({point.x, point.y});
        return place(session, click, false);
    }

    const bool copy = bool_or(params, "copy", false);
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return json::Value(nullptr);
    const doc::TextSel t = *s->selection.text;
    const std::optional<TextHit> hit = hit_byte(session, doc::ItemId{*frame}, point.x, point.y);
    if (!hit || hit->story != t.story || hit->cell != t.cell) return json::Value(nullptr);
    if (const doc::Story* story = s->doc->text_story(t.story, t.cell)) {
        const auto [lo, hi] = limited_range(text_of(*story), t);
        const std::size_t at = limit_offset(text_of(*story), hit->pos);
        if (!copy && lo <= at && at < hi) return json::Value(nullptr);
    }

    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        doc::Story* story = d.text_story_mut(t.story, t.cell);
        if (!story) return std::unexpected(no_such_story(t.story));
        const auto [lo, hi] = limited_range(text_of(*story), t);
        std::size_t at = limit_offset(text_of(*story), hit->pos);
        const doc::Story piece = story->extract(lo, hi);
        const std::size_t length = text_of(piece).size();
        if (!copy) {
            story->delete_(lo, hi);
            if (at > lo) at -= std::min(at - lo, hi - lo);
        }
        const std::size_t end = story->insert_story(at, piece);
        sel.text =
            doc::TextSel{.story = t.story, .anchor = at, .focus = end, .frame = doc::ItemId{*frame}, .cell = t.cell};
        json::Value out = json::Value::object();
        out["moved"] = length;
        out["at"] = at;
        return out;
    });
}

Rows specs() {
    return {
        {.id = "text.placeCaret",
         .label = "Place Caret",
         .params = "{frame, point: [x,y] (spread coords)} — converts empty frames to text frames",
         .enabled = has_doc,
         .run = place_caret,
         .logged = true},
        {.id = "text.release",
         .label = "Release",
         .params = "{frame, point, moved: bool, copy?: bool} — ends a press in text: a drag that started in the "
                   "selected text moves (copy: duplicates) it to the point; a click places the caret",
         .enabled = has_doc,
         .run = release,
         .logged = true,
         .edits = true},
        {.id = "text.extendTo",
         .label = "Extend Text Selection",
         .params = "{frame, point}",
         .enabled = has_doc,
         .run = extend_to,
         .logged = true},
        {.id = "text.selectWord",
         .label = "Select Word",
         .params = "{frame, point}",
         .enabled = has_doc,
         .run = select_word,
         .logged = true},
        {.id = "text.select",
         .label = "Select Text",
         .params = "{story, anchor, focus} (UTF-8 byte offsets into the story text, as find.find reports them: á or "
                   "— counts 2 or 3)",
         .enabled = has_doc,
         .run = select,
         .logged = true},
        {.id = "text.insert",
         .label = "Type",
         .params = "{text, raw?: bool (no typographer's quotes)} — replaces the selected text",
         .enabled = has_text,
         .run = insert,
         .logged = true,
         .edits = true},
        {.id = "text.delete",
         .label = "Delete Text",
         .params = "{forward?: bool, word?: bool}",
         .enabled = has_text,
         .run = delete_text,
         .logged = true,
         .edits = true},
        {.id = "text.move",
         .label = "Move Caret",
         .params = "{dir: left|right|up|down|lineStart|lineEnd|storyStart|storyEnd, extend?, word?}",
         .enabled = has_text,
         .run = move_caret,
         .logged = true},
        {.id = "text.exitToFrame",
         .label = "Select Frame",
         .params = "{}",
         .enabled = has_doc,
         .run = exit_to_frame,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::text
