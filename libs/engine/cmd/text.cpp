#include "engine/cmd/text.h"

#include <algorithm>
#include <cctype>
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
#include "doc/otf.h"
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

void format_target_runs(doc::Document& d, std::span<const FormatTarget> targets,
                        const std::function<void(doc::CharFormat&)>& change) {
    for (const FormatTarget& t : targets) {
        const doc::Story* view = d.text_story(t.story, t.cell);
        if (!view || view->snap(t.start) >= view->snap(t.end)) continue;
        if (doc::Story* story = d.text_story_mut(t.story, t.cell)) story->format_chars(t.start, t.end, change);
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
const doc::StoryText& text_of(const doc::Story& story) { return story.text; }

// The character that starts at `pos` (pos < size).
char32_t char_at(std::string_view text, std::size_t pos) {
    std::size_t i = pos;
    return u8::next(text, i);
}

// The character that ends at `pos` (pos > 0).
char32_t char_before(std::string_view text, std::size_t pos) { return char_at(text, prev_char(text, pos)); }

// The same in a story's text, reading the few bytes of the character only.
char32_t char_at(const doc::StoryText& text, std::size_t pos) { return char_at(std::string_view(text.substr(pos, 4)), 0); }
char32_t char_before(const doc::StoryText& text, std::size_t pos) { return char_at(text, prev_char(text, pos)); }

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

template <class Text>
std::pair<std::size_t, std::size_t> limited_range(const Text& text, const doc::TextSel& t) {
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
            const doc::StoryText& text = text_of(*story);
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
    const doc::StoryText& text = text_of(story);
    if (lo == 0 || !doc::text::is_letter(char_before(text, lo))) return lo;
    std::size_t start = lo;
    while (start > 0 && doc::text::is_letter(char_before(text, start))) start = prev_char(text, start);
    const std::string word = text.substr(start, lo - start);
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
            return table::step_cell(session, true, true);
    }
    const bool raw = bool_or(params, "raw", false);
    if (!raw && session.prefs.typographersQuotes && typed.find_first_of("\"'") != std::string::npos)
        typed = convert_quotes(session, typed);
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const bool tracking = s->doc->settings->trackChanges;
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
            const doc::Story::TableWindow window = story->table_window(q, q);
            story->insert_with_raw(q, text, std::move(format));
            story->fix_tables_after(window, q + text.size());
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
    const bool tracking = s->doc->settings->trackChanges;
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!sel.text) return std::unexpected(bad("text.delete", "no text"));
        doc::TextSel& t = *sel.text;
        doc::Story* story = d.text_story_mut(t.story, t.cell);
        if (!story) return std::unexpected(no_such_story(t.story));
        const doc::StoryText& text = text_of(*story);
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
    const doc::StoryText& text = text_of(*story);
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
    const doc::StoryText& text = text_of(*story);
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
std::size_t horizontal_move(const compose::ComposedStory* c, const doc::StoryText& text, std::size_t f, bool left,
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

std::size_t limit_offset(const doc::StoryText& text, std::uint64_t pos) {
    return doc::snap_position(text, static_cast<std::size_t>(std::min<std::uint64_t>(pos, text.size())));
}

std::size_t next_char(const doc::StoryText& text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    const std::string piece = text.substr(pos, 4);  // a character is at most four bytes
    std::size_t i = 0;
    u8::next(piece, i);
    return pos + i;
}

std::size_t prev_char(const doc::StoryText& text, std::size_t pos) {
    if (pos == 0) return 0;
    return doc::snap_position(text, std::min(pos, text.size()) - 1);
}

// A word walk reads the text around the position, a window twice as long each time the walk
// runs into the window's end; windows end on character boundaries.
constexpr std::size_t WORD_WINDOW = 256;

std::size_t next_word(const doc::StoryText& text, std::size_t pos) {
    const std::size_t from = std::min(pos, text.size());
    for (std::size_t n = WORD_WINDOW;; n *= 2) {
        const std::size_t to = n >= text.size() - from ? text.size() : doc::snap_position(text, from + n);
        const std::string window = text.substr(from, to - from);
        const std::size_t i = next_word(std::string_view(window), 0);
        if (i < window.size() || to == text.size()) return from + i;
    }
}

std::size_t prev_word(const doc::StoryText& text, std::size_t pos) {
    const std::size_t to = std::min(pos, text.size());
    for (std::size_t n = WORD_WINDOW;; n *= 2) {
        const std::size_t from = n >= to ? 0 : doc::snap_position(text, to - n);
        const std::string window = text.substr(from, to - from);
        const std::size_t i = prev_word(std::string_view(window), window.size());
        if (i > 0 || from == 0) return from + i;
    }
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
    const doc::StoryText& text = text_of(*story);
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

// ---- local formatting

namespace {

constexpr std::string_view CHAR_CMD = "type.char";
constexpr std::string_view PARA_CMD = "type.para";

// An attribute object read onto empty overrides, with the keys whose value is null.
template <class Attrs>
struct AttrChange {
    Attrs set;
    std::vector<std::string> clear;
};

template <class Attrs>
EngineResult<AttrChange<Attrs>> read_change(const json::Value& attrs, std::string_view cmd) {
    AttrChange<Attrs> out;
    if (!attrs.is_object()) return out;
    for (auto it = attrs.begin(); it != attrs.end(); ++it) {
        if (auto set = out.set.set_json(it.key(), it.value()); !set)
            return std::unexpected(bad(cmd, set.error().message()));
        if (it.value().is_null()) out.clear.push_back(it.key());
    }
    return out;
}

template <class Attrs>
void apply_change(Attrs& target, const AttrChange<Attrs>& change) {
    target.merge(change.set);
    for (const std::string& key : change.clear) (void)target.set_json(key, json::Value(nullptr));
}

// The run a position designates: for a range (`range`), the run of the character at `pos`; for
// a caret, the run to its left (at the start, the first run holding text). Else the last run.
const doc::CharFormat& run_at(const doc::Story& story, std::size_t pos, bool range) {
    const doc::CharFormat* last = nullptr;
    for (const doc::RunSpan r : story.runs()) {
        if (pos < r.end || (!range && r.start < pos && pos == r.end)) return *r.format;
        last = r.format;
    }
    return last ? *last : doc::NO_FORMAT();
}

// The paragraph format holding `pos` (a default one for a story that lacks it).
const doc::ParaFormat& para_format_at(const doc::Story& story, std::size_t pos) {
    static const doc::ParaFormat fallback;
    const std::size_t i = story.para_at(pos);
    return i < story.paras.size() ? story.paras[i] : fallback;
}

// The attribute object of `type.char` and `type.para`: `attrs` when the params hold it.
const json::Value& attrs_of(const json::Value& params) {
    const json::Value* a = member(params, "attrs");
    return a ? *a : params;
}

json::Value one_attr(std::string_view key, json::Value value) {
    json::Value out = json::Value::object();
    out[std::string(key)] = std::move(value);
    return out;
}

EngineResult<json::Value> char_cmd(Session& session, const json::Value& params) {
    return format_chars(session, attrs_of(params));
}
EngineResult<json::Value> para_cmd(Session& session, const json::Value& params) {
    return format_paras(session, attrs_of(params));
}
EngineResult<json::Value> align_cmd(Session& session, const json::Value& params) {
    const json::Value* a = member(params, "align");
    return format_paras(session, one_attr("align", a ? *a : json::Value("left")));
}

template <const char* Value>
EngineResult<json::Value> align_to(Session& session, const json::Value&) {
    return format_paras(session, one_attr("align", Value));
}
constexpr char LEFT[] = "left";
constexpr char CENTER[] = "center";
constexpr char RIGHT[] = "right";
constexpr char LEFT_JUSTIFIED[] = "leftJustified";

EngineResult<json::Value> bold(Session& session, const json::Value&) {
    return format_chars(session, one_attr("fontStyle", "Bold"));
}
EngineResult<json::Value> italic(Session& session, const json::Value&) {
    return format_chars(session, one_attr("fontStyle", "Italic"));
}
EngineResult<json::Value> underline(Session& session, const json::Value&) {
    return format_chars(session, one_attr("underline", true));
}
EngineResult<json::Value> all_caps(Session& session, const json::Value&) {
    return format_chars(session, one_attr("capitalization", "allCaps"));
}
EngineResult<json::Value> size_up(Session& session, const json::Value&) { return step_size(session, 2); }
EngineResult<json::Value> size_down(Session& session, const json::Value&) { return step_size(session, -2); }
EngineResult<json::Value> selection_attrs_cmd(Session& session, const json::Value&) {
    return selection_attrs(session);
}

// `on` when it is a bool; otherwise the opposite of the local override of the first target's
// first run (a value from a character style does not count).
bool toggled(const Session& session, const json::Value& params, std::optional<bool> doc::CharAttrs::* field) {
    if (const json::Value* on = member(params, "on"); on && on->is_boolean()) return on->get<bool>();
    const DocState* s = session.active_state();
    const std::vector<FormatTarget> targets = format_targets(session);
    if (!s || targets.empty()) return true;
    const FormatTarget& t = targets.front();
    const doc::Story* story = s->doc->text_story(t.story, t.cell);
    if (!story) return true;
    const doc::CharFormat& run = run_at(*story, t.start, t.start < t.end);
    return (*run.over).*field != true;
}

EngineResult<json::Value> tate_chu_yoko(Session& session, const json::Value& params) {
    return format_chars(session, one_attr("tate_chu_yoko", toggled(session, params, &doc::CharAttrs::tateChuYoko)));
}
EngineResult<json::Value> kenten(Session& session, const json::Value& params) {
    return format_chars(session, one_attr("kenten", toggled(session, params, &doc::CharAttrs::kenten)));
}
EngineResult<json::Value> ruby(Session& session, const json::Value& params) {
    return format_chars(session, one_attr("ruby", str_param(params, "text").value_or("")));
}

}  // namespace

EngineResult<json::Value> format_chars(Session& session, const json::Value& attrs) {
    auto change = read_change<doc::CharAttrs>(attrs, CHAR_CMD);
    if (!change) return std::unexpected(change.error());
    const std::vector<FormatTarget> targets = format_targets(session);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (const FormatTarget& t : targets) {
            doc::Story* story = d.text_story_mut(t.story, t.cell);
            if (!story) continue;
            if (t.start < t.end) {
                story->format_chars(t.start, t.end, [&](doc::CharFormat& f) { apply_change(f.over.mut(), *change); });
            } else if (text_of(*story).empty() && !story->chars.empty()) {
                story->chars.mut(0).format.over.mut().merge(change->set);
                ++story->rev;
            }
        }
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> format_paras(Session& session, const json::Value& attrs) {
    auto change = read_change<doc::ParaAttrs>(attrs, PARA_CMD);
    if (!change) return std::unexpected(change.error());
    const std::vector<FormatTarget> targets = format_targets(session);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (const FormatTarget& t : targets) {
            doc::Story* story = d.text_story_mut(t.story, t.cell);
            if (!story) continue;
            story->format_paras(t.start, t.end, [&](doc::ParaFormat& p) { apply_change(p.para.mut(), *change); });
        }
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> step_size(Session& session, double delta) {
    auto attrs = selection_attrs(session);
    if (!attrs) return attrs;
    double current = 12;
    if (const json::Value* chars = member(*attrs, "chars"))
        if (const json::Value* size = member(*chars, "size"); size && size->is_number()) current = size->get<double>();
    const double size = std::min(1296.0, std::max(0.1, current + delta));
    return format_chars(session, one_attr("size", size));
}

EngineResult<json::Value> selection_attrs(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const std::vector<FormatTarget> targets = format_targets(session);
    if (targets.empty()) return json::Value(nullptr);
    const FormatTarget& t = targets.front();
    const doc::Story* story = s->doc->text_story(t.story, t.cell);
    if (!story) return std::unexpected(no_such_story(t.story));
    const std::size_t pos = limit_offset(text_of(*story), t.start);
    const doc::ParaFormat& para = para_format_at(*story, pos);
    const doc::CharFormat& run = run_at(*story, pos, t.start < t.end);
    const doc::Styles& styles = *s->doc->styles;
    const doc::ResolvedPara resolved = styles.resolve_para(para);
    json::Value out = json::Value::object();
    out["story"] = t.story.value;
    out["paragraphStyle"] = para.style;
    out["characterStyle"] = run.style;
    out["para"] = doc::to_json(resolved.para);
    out["chars"] = doc::to_json(styles.resolve_char(resolved.chars, run));
    out["paraOverrides"] = para.para->count();
    out["charOverrides"] = run.over->count();
    return out;
}

EngineResult<json::Value> story_direction(Session& session, const json::Value& params) {
    const json::Value* v = member(params, "vertical");
    if (!v || !v->is_boolean()) return std::unexpected(bad("type.storyDirection", "missing vertical"));
    const bool vertical = v->get<bool>();
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Selection& sel = s->selection;
    std::vector<doc::StoryId> stories;
    if (sel.text) stories.push_back(sel.text->story);
    if (sel.cells) stories.push_back(sel.cells->story);
    for (const doc::ItemId id : sel.items) {
        const doc::Item* item = s->doc->item(id);
        const doc::TextFrame* frame = item ? item->content.text() : nullptr;
        if (frame && std::ranges::find(stories, frame->story) == stories.end()) stories.push_back(frame->story);
    }
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        set_story_direction(d, stories, vertical);
        return one_attr("stories", stories.size());
    });
}

// ---- change case

std::optional<Case> case_named(std::string_view name) {
    if (name == "upper") return Case::Upper;
    if (name == "lower") return Case::Lower;
    if (name == "title") return Case::Title;
    if (name == "sentence") return Case::Sentence;
    return std::nullopt;
}

std::vector<std::string> case_map(std::string_view text, Case c) {
    std::vector<std::string> out;
    char32_t prev = U' ';
    bool sentence_pending = true;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t ch = u8::next(text, i);
        const bool alnum = doc::text::is_alphanumeric(ch);
        bool up = false;
        switch (c) {
            case Case::Upper: up = true; break;
            case Case::Lower: up = false; break;
            case Case::Title:
                up = !doc::text::is_alphanumeric(prev) && prev != U'\'' && prev != U'\u2019';
                break;
            case Case::Sentence: up = sentence_pending && alnum; break;
        }
        if (alnum) sentence_pending = false;
        else if (ch == U'.' || ch == U'!' || ch == U'?' || ch == U'\n' || ch == U'\u2028') sentence_pending = true;
        std::string mapped;
        if (up) doc::text::append_upper(mapped, ch);
        else doc::text::append_lower(mapped, ch);
        out.push_back(std::move(mapped));
        prev = ch;
    }
    return out;
}

EngineResult<json::Value> change_case(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "case").value_or("upper");
    const std::optional<Case> kind = case_named(name);
    if (!kind) return std::unexpected(bad("type.changeCase", fmt::format("unknown case `{}`", name)));
    const std::vector<FormatTarget> targets = format_targets(session);
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        for (const FormatTarget& t : targets) {
            doc::Story* story = d.text_story_mut(t.story, t.cell);
            if (!story) continue;
            const std::string text = text_of(*story).str();
            // Both ends on character boundaries, so that no piece cuts a character.
            const std::size_t s = limit_offset(text, t.start);
            const std::size_t e = std::max(s, limit_offset(text, t.end));
            const std::vector<std::string> mapped = case_map(std::string_view(text).substr(s, e - s), *kind);
            std::vector<std::size_t> at;  // the position of each mapped character
            for (std::size_t i = s; i < e; i = next_char(text, i)) at.push_back(i);
            struct Piece {
                std::size_t start, end;
                std::string text;
            };
            std::vector<Piece> pieces;
            std::size_t k = 0;
            for (const doc::RunSpan r : story->runs()) {
                const std::size_t lo = std::max(r.start, s);
                const std::size_t hi = std::min(r.end, e);
                if (lo >= hi) continue;
                Piece p{lo, hi, {}};
                while (k < at.size() && at[k] < lo) ++k;
                for (; k < at.size() && at[k] < hi; ++k) p.text += mapped[k];
                pieces.push_back(std::move(p));
            }
            std::ptrdiff_t delta = 0;
            for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
                if (std::string_view(text).substr(p->start, p->end - p->start) == p->text) continue;
                story->replace(p->start, p->end, p->text);
                delta += static_cast<std::ptrdiff_t>(p->text.size()) - static_cast<std::ptrdiff_t>(p->end - p->start);
            }
            if (sel.text && sel.text->story == t.story && sel.text->cell == t.cell &&
                sel.text->anchor != sel.text->focus) {
                std::uint64_t& larger = sel.text->anchor > sel.text->focus ? sel.text->anchor : sel.text->focus;
                larger = std::max<std::int64_t>(static_cast<std::int64_t>(s), static_cast<std::int64_t>(e) + delta);
            }
        }
        return json::Value(nullptr);
    });
}

// ---- OpenType features

namespace {

bool is_feature_tag(std::string_view tag) {
    return !tag.empty() && tag.size() <= 4 &&
           std::ranges::all_of(tag, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

EngineResult<json::Value> open_type(Session& session, const json::Value& params) {
    auto attrs = selection_attrs(session);
    if (!attrs) return attrs;
    doc::otf::FeatureList list;
    if (const json::Value* chars = member(*attrs, "chars"))
        if (const json::Value* features = member(*chars, "otfFeatures"); features && features->is_array())
            for (const json::Value& f : *features)
                if (f.is_string()) list.push_back(f.get<std::string>());
    if (const std::optional<std::string> tag = str_param(params, "feature")) {
        if (!is_feature_tag(*tag)) return std::unexpected(bad("type.openType", fmt::format("bad feature tag `{}`", *tag)));
        const json::Value* on = member(params, "on");
        const bool state = on && on->is_boolean() ? on->get<bool>() : !doc::otf::is_on(list, *tag);
        doc::otf::set(list, *tag, state);
    }
    if (const std::optional<std::string> figures = str_param(params, "figures"))
        if (!doc::otf::set_figures(list, *figures))
            return std::unexpected(bad("type.openType", fmt::format("unknown figure style `{}`", *figures)));
    if (const json::Value* sets = member(params, "stylisticSets"); sets && sets->is_array()) {
        std::uint32_t mask = 0;
        for (const json::Value& n : *sets)
            if (n.is_number_unsigned() && n.get<std::uint64_t>() >= 1 && n.get<std::uint64_t>() <= 20)
                mask |= std::uint32_t{1} << (n.get<std::uint64_t>() - 1);
        doc::otf::set_stylistic_sets(list, mask);
    }
    json::Value features = json::Value::array();
    for (const std::string& f : list) features.push_back(f);
    if (auto done = format_chars(session, one_attr("otfFeatures", features)); !done) return done;
    json::Value out = json::Value::object();
    out["features"] = std::move(features);
    out["figures"] = std::string(doc::otf::figures(list));
    return out;
}

// ---- break link to style

EngineResult<json::Value> break_link(Session& session, const json::Value& params) {
    const std::string kind = str_param(params, "kind").value_or("paragraph");
    if (kind != "paragraph" && kind != "character")
        return std::unexpected(bad("style.breakLink", fmt::format("unknown kind `{}`", kind)));
    const bool paragraph = kind == "paragraph";
    const std::vector<FormatTarget> targets = format_targets(session);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        const auto styles = d.styles;  // the sheets as they stand at the start
        for (const FormatTarget& t : targets) {
            doc::Story* story = d.text_story_mut(t.story, t.cell);
            if (!story) continue;
            if (paragraph) {
                story->format_paras(t.start, t.end, [&](doc::ParaFormat& p) {
                    const doc::ResolvedPara r = styles->resolve_para(p);
                    p.style = "[No Paragraph Style]";
                    p.para = doc::ParaProps::defaults().delta(r.para);
                    p.chars = doc::CharProps::defaults().delta(r.chars);
                });
                continue;
            }
            const std::vector<doc::ByteRange> paras = story->para_ranges();
            for (std::size_t i = 0; i < paras.size(); ++i) {
                const std::size_t s = std::max<std::uint64_t>(paras[i].start, t.start);
                const std::size_t e = std::min<std::uint64_t>(paras[i].end, t.end);
                if (s >= e) continue;
                const doc::CharProps base = styles->resolve_para(para_format_at(*story, paras[i].start)).chars;
                story->format_chars(s, e, [&](doc::CharFormat& f) {
                    const doc::CharProps r = styles->resolve_char(base, f);
                    f.over = base.delta(r);
                    f.style = "[None]";
                });
            }
        }
        return json::Value(nullptr);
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
        {.id = "story.setDirection",
         .label = "Story Column Direction",
         .menu = {"Type", "Story Column Direction"},
         .params = "{story?, direction: leftToRight|rightToLeft} — column progression, independent of paragraph "
                   "direction",
         .enabled = has_doc,
         .run = story_set_direction,
         .logged = true,
         .edits = true},
        {.id = "story.setText",
         .label = "Set Story Text",
         .params = "{story, text} — replace a story's whole text",
         .enabled = has_doc,
         .run = story_set_text,
         .logged = true,
         .edits = true},
        {.id = "story.replaceRange",
         .label = "Edit Story",
         .params = "{story, start, end, text} — replace a byte range keeping surrounding formatting",
         .enabled = has_doc,
         .run = story_replace_range,
         .logged = true,
         .edits = true},
        {.id = "story.get",
         .label = "Get Story",
         .params = "{story? | frame?} → text, frames, paragraphs, vertical, overset",
         .enabled = has_doc,
         .run = story_get},
        {.id = "type.fillWithPlaceholder",
         .label = "Fill with Placeholder Text",
         .menu = {"Type"},
         .params = "{frame?}",
         .enabled = has_text_or_frames,
         .run = fill_placeholder,
         .logged = true,
         .edits = true},
        {.id = "type.char",
         .label = "Character Formatting",
         .params = "{attrs: {fontFamily?, fontStyle?, size?, leading?: {kind:auto}|{kind:points,value}, tracking?, "
                   "kerning?, hScale?, vScale?, baselineShift?, fill?, capitalization?, underline?, …}}",
         .enabled = has_text_or_frames,
         .run = char_cmd,
         .logged = true,
         .edits = true},
        {.id = "type.para",
         .label = "Paragraph Formatting",
         .params = "{attrs: {align?, leftIndent?, firstLineIndent?, spaceBefore?, spaceAfter?, dropCapLines?, "
                   "hyphenate?, composer?, tabs?, …}}",
         .enabled = has_text_or_frames,
         .run = para_cmd,
         .logged = true,
         .edits = true},
        {.id = "type.align",
         .label = "Align",
         .params = "{align: left|center|right|leftJustified|…}",
         .enabled = has_text_or_frames,
         .run = align_cmd,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+L",
         .id = "type.alignLeft",
         .label = "Align Left",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = align_to<LEFT>,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+C",
         .id = "type.alignCenter",
         .label = "Align Center",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = align_to<CENTER>,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+R",
         .id = "type.alignRight",
         .label = "Align Right",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = align_to<RIGHT>,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+J",
         .id = "type.justify",
         .label = "Justify Left",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = align_to<LEFT_JUSTIFIED>,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+B",
         .id = "type.bold",
         .label = "Bold",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = bold,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+I",
         .id = "type.italic",
         .label = "Italic",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = italic,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+U",
         .id = "type.underline",
         .label = "Underline",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = underline,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+K",
         .id = "type.allCaps",
         .label = "All Caps",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = all_caps,
         .logged = true,
         .edits = true},
        {.id = "type.tateChuYoko",
         .label = "Tate-Chu-Yoko",
         .params = "{on?: bool} — set the selected text horizontally within one em of a vertical line (toggles by default)",
         .enabled = has_text_or_frames,
         .run = tate_chu_yoko,
         .logged = true,
         .edits = true},
        {.id = "type.ruby",
         .label = "Ruby",
         .params = "{text} — the reading set over the selected text (one group); empty removes it",
         .enabled = has_text_or_frames,
         .run = ruby,
         .logged = true,
         .edits = true},
        {.id = "type.kenten",
         .label = "Kenten",
         .params = "{on?: bool} — emphasis dots over the selected characters (toggles by default)",
         .enabled = has_text_or_frames,
         .run = kenten,
         .logged = true,
         .edits = true},
        {.id = "type.storyDirection",
         .label = "Story Direction",
         .params = "{vertical: bool} — the stories of the text selection or the selected frames: vertical lines run top to bottom and follow each other right to left, in every frame of the thread",
         .enabled = has_text_or_frames,
         .run = story_direction,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+.",
         .id = "type.sizeUp",
         .label = "Increase Point Size",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = size_up,
         .logged = true,
         .edits = true},
        {.shortcut = "Cmd+Shift+,",
         .id = "type.sizeDown",
         .label = "Decrease Point Size",
         .params = "{}",
         .enabled = has_text_or_frames,
         .run = size_down,
         .logged = true,
         .edits = true},
        {.id = "type.changeCase",
         .label = "Change Case",
         .menu = {"Type"},
         .params = "{case: upper|lower|title|sentence} — the selected text, or the stories of selected frames (formatting kept)",
         .enabled = has_text_or_frames,
         .run = change_case,
         .logged = true,
         .edits = true},
        {.id = "type.openType",
         .label = "OpenType",
         .params = "{feature?: dlig|frac|ordn|swsh|titl|calt|zero|ssNN|any tag, on?: bool (default: toggle), figures?: tabularLining|proportionalOldstyle|proportionalLining|tabularOldstyle|default, stylisticSets?: [1–20]} → {features, figures}",
         .enabled = has_text_or_frames,
         .run = open_type,
         .logged = true,
         .edits = true},
        {.id = "style.breakLink",
         .label = "Break Link to Style",
         .params = "{kind: paragraph|character} — the selected text keeps its look as local formatting, with [No Paragraph Style] / [None]",
         .enabled = has_text_or_frames,
         .run = break_link,
         .logged = true,
         .edits = true},
        {.id = "type.selectionAttrs",
         .label = "Selection Attributes",
         .params = "{} → resolved character/paragraph attributes at the text selection",
         .enabled = has_doc,
         .run = selection_attrs_cmd},
    };
}

}  // namespace brivane::engine::cmd::text
