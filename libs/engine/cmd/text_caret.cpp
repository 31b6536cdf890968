// Moving the caret or extending the selection by character, word, line and story.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/caret.h"
#include "compose/composed.h"
#include "doc/story.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

namespace {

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
        const compose::FrameLines& in = c.frames[entry.first].lines;
        return entry.first == caret->frame && std::abs(entry.second->baseline - caret->baseline) < 0.01 &&
               in.first_byte(*entry.second) <= f && f <= in.end_byte(*entry.second);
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
        return std::unexpected(bad("text.move", said("unknown dir `{}`", dir)));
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
    // The first line holding the focus: its first byte and its end.
    const auto first_line = [&]() -> std::optional<std::pair<std::size_t, std::size_t>> {
        for (const compose::FrameText& frame : c->frames)
            for (const compose::Line& line : frame.lines) {
                const std::size_t start = frame.lines.first_byte(line), end = frame.lines.end_byte(line);
                if (start <= f && f <= end) return std::pair{start, end};
            }
        return std::nullopt;
    };

    std::size_t g = f;
    if ((dir == "left" || dir == "right") && a != f && !extend) g = dir == "left" ? std::min(a, f) : std::max(a, f);
    else if (!c) g = f;  // a cell or footnote that is not placed: the focus stays
    else if (dir == "left" || dir == "right") g = horizontal_move(c, text, f, dir == "left", word);
    else if (dir == "up" || dir == "down") g = limit_offset(text, vertical_move(*c, f, dir == "down"));
    else if (dir == "lineStart") g = first_line() ? limit_offset(text, first_line()->first) : 0;
    else if (dir == "lineEnd") g = first_line() ? limit_offset(text, first_line()->second) : n;
    else if (dir == "storyStart") g = 0;
    else g = n;

    t.anchor = extend ? a : g;
    t.focus = g;
    s->bump();
    json::Value out = json::Value::object();
    out["pos"] = g;
    return out;
}

Rows caret_rows() {
    return {
        {.id = "text.move",
         .label = "Move Caret",
         .params = "{dir: left|right|up|down|lineStart|lineEnd|storyStart|storyEnd, extend?: bool, word?: bool}",
         .enabled = has_text,
         .run = move_caret,
         .logged = true},
    };
}

}  // namespace brivane::engine::cmd::text
