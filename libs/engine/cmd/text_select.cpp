// The text selection: the story a command addresses, what a press hits, placing and extending
// the caret, selecting a word or a range, and leaving the text for its frame.

#include <algorithm>
#include <variant>

#include <nlohmann/json.hpp>

#include "compose/caret.h"
#include "compose/composed.h"
#include "compose/notes.h"
#include "compose/table.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/story.h"
#include "doc/text.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

namespace {

// The main text of a story is reported as an explicit null, so the reply has a `cell` member
// either way.
json::Value cell_value(const std::optional<doc::CellAddr>& cell) {
    if (!cell) return json::Value(nullptr);
    json::Value out = json::Value::object();
    out["table"] = cell->table;
    out["row"] = cell->row;
    out["col"] = cell->col;
    return out;
}

// The reply when the press belongs to a drag of selected text. It carries no position, because the
// selection is left as it was.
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

}  // namespace

// The sources are tried in a fixed order: `story`, `frame`, the first selected item, then the text
// selection. The first one present decides, so a `frame` that is not a text frame gives nothing
// instead of falling through to the selection. A `story` id is returned without checking that the
// document holds it.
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

// Takes a point in spread coordinates and returns the byte offset it hits, with the cell or
// footnote when the point falls in one. The result is empty when the item is not found, is no text
// frame, has a transform that cannot be inverted or is missing from the composed story.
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
    // The path is walked from the spread down: the first index picks an item of the spread, each
    // later one an item of the group just reached. A path of 2, 0 is the first member of the group
    // that stands third on the spread. An index out of range, or a step into something that is no
    // group, ends the search.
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
    // The parent transform and the item's own text transform together lead from text space to the
    // spread, so the inverse brings the point back into the coordinates the composed lines use. A
    // frame flattened to zero width has no inverse and cannot be hit.
    const std::optional<geom::Affine> inverse = (d.parent_xf(*at) * d.text_xf(*item)).inverse();
    if (!inverse) return std::nullopt;
    const geom::Point p = inverse->apply({x, y});

    const auto whole = composed(session, d, text->story);
    const auto composed_frame =
        std::ranges::find_if(whole->frames, [&](const compose::FrameText& f) { return f.item == item->id; });
    if (composed_frame == whole->frames.end()) return std::nullopt;
    // The hit functions take the frame's position in the composed story's list, not its item id.
    const std::size_t index = static_cast<std::size_t>(composed_frame - whole->frames.begin());
    // Table cells are tried first, then footnotes, and the frame's own lines last. For the first
    // two the offset counts within the cell's or note's text, which is why the address travels
    // with it.
    if (const auto cell = compose::table::hit_cell(*whole, index, p.x, p.y))
        return TextHit{text->story, cell->offset, doc::CellAddr{cell->table, cell->row, cell->col}};
    if (const auto note = compose::notes::hit_note(*whole, index, p.x, p.y))
        return TextHit{text->story, note->offset, doc::CellAddr::footnote(note->note)};
    // A frame without lines (an empty story, or a threaded frame that received no text) hits 0.
    const bool lines = !composed_frame->lines.empty();
    return TextHit{text->story, lines ? compose::hit(*whole, index, p.x, p.y).value_or(0) : 0, std::nullopt};
}

// Shared by the press, the extension and the word selection. A press sets a caret, or starts a
// drag when it lands in selected text. An extension keeps the old anchor within the same text,
// selects a block of cells across two cells of a table, and otherwise sets a caret at the hit.
EngineResult<json::Value> place(Session& session, const json::Value& params, bool extend) {
    const std::optional<std::uint64_t> frame = id_param(params, "frame");
    if (!frame) return std::unexpected(bad("text.placeCaret", "missing frame"));
    // A missing or unreadable point counts as the spread's origin and is no error.
    const geom::Point point = point_param(params, "point").value_or(geom::Point(0, 0));
    if (!session.active_state()) return std::unexpected(EngineError::no_document());
    // A press in a frame without assigned content first makes it a text frame. This runs the
    // object.content command instead of changing the item here, and an error from it is passed on
    // before the selection is touched.
    if (const doc::Item* item = session.active_state()->doc->item(doc::ItemId{*frame});
        item && std::holds_alternative<doc::Content::Unassigned>(item->content.value)) {
        // A locked frame never changes, not into a text frame either.
        if (item->locked) return std::unexpected(bad("text.placeCaret", "the frame is locked"));
        json::Value p = json::Value::object();
        p["ids"] = json::Value::array({*frame});
        p["type"] = "text";
        if (auto converted = session.execute("object.content", p); !converted)
            return std::unexpected(converted.error());
    }
    // The state is fetched anew after the conversion, so no pointer taken before that command is
    // used past it.
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const std::optional<TextHit> hit = hit_byte(session, doc::ItemId{*frame}, point.x, point.y);
    if (!hit) return std::unexpected(bad("text.placeCaret", "not a text frame"));
    doc::Selection& sel = s->selection;
    // Offsets compare only within one text. Two cells of the same story each count from 0, so the
    // cell must match as well as the story.
    const auto same_target = [&](const doc::TextSel& t) { return t.story == hit->story && t.cell == hit->cell; };

    // Starting with the anchor at the hit gives a caret. Only an extension within the same text
    // replaces it with the earlier anchor.
    std::uint64_t anchor = hit->pos;
    if (!extend) {
        if (sel.text && same_target(*sel.text)) {
            const doc::Story* story = s->doc->text_story(sel.text->story, sel.text->cell);
            const auto [lo, hi] =
                story ? limited_range(text_of(*story), *sel.text)
                      : std::pair<std::size_t, std::size_t>{std::min(sel.text->anchor, sel.text->focus),
                                                            std::max(sel.text->anchor, sel.text->focus)};
            // The range is half open: with 3 to 7 selected, a hit at 3 to 6 starts a drag and
            // keeps the selection, while a hit at 7 places a caret. A bare caret has lo equal to
            // hi and never starts a drag.
            if (lo < hi && lo <= hit->pos && hit->pos < hi) {
                session.text_dragging = true;
                return dragging(hit->story);
            }
        }
        session.text_dragging = false;
    } else {
        // While selected text is being dragged, pointer moves must not reshape the selection, so
        // the extension only reports the drag. The flag is cleared by the next press that lands
        // outside the selected range.
        if (session.text_dragging) return dragging(hit->story);
        if (sel.text) {
            const doc::TextSel& t = *sel.text;
            // A block of cells needs two different cells of one table. Footnotes are ruled out
            // first because they share the cell address type but have no row and column to span.
            if (t.story == hit->story && t.cell && hit->cell && !t.cell->is_footnote() && !hit->cell->is_footnote() &&
                t.cell->table == hit->cell->table && (t.cell->row != hit->cell->row || t.cell->col != hit->cell->col)) {
                // Sorting each axis on its own makes the direction of the drag irrelevant: from
                // row 3, column 1 to row 1, column 2 the range is rows 1 to 3 and columns 1 to 2,
                // both ends included.
                const doc::CellRange range{std::min(t.cell->row, hit->cell->row), std::min(t.cell->col, hit->cell->col),
                                           std::max(t.cell->row, hit->cell->row),
                                           std::max(t.cell->col, hit->cell->col)};
                // The text selection stays in place beside the cells, so its cell remains the
                // fixed corner for the next extension. Coming back into that cell takes the path
                // below, which replaces the whole selection and so drops the block.
                sel.cells = doc::TableSel{hit->story, hit->cell->table, range};
                s->bump();
                json::Value out = json::Value::object();
                out["story"] = hit->story.value;
                out["cells"] = {{"r0", range.r0}, {"c0", range.c0}, {"r1", range.r1}, {"c1", range.c1}};
                return out;
            }
            if (same_target(t)) {
                const doc::Story* story = s->doc->text_story(t.story, t.cell);
                // The stored anchor is limited against the text as it stands now, since it was set
                // by an earlier command.
                anchor = story ? limit_offset(text_of(*story), t.anchor) : t.anchor;
            }
        }
    }
    // The whole selection is replaced, which also clears selected items and cells. When an
    // extension reaches another story, the anchor still equals the hit and the result is a caret
    // there.
    sel = text_only(
        {.story = hit->story, .anchor = anchor, .focus = hit->pos, .frame = doc::ItemId{*frame}, .cell = hit->cell});
    s->bump();
    json::Value out = json::Value::object();
    out["story"] = hit->story.value;
    out["pos"] = hit->pos;
    out["cell"] = cell_value(hit->cell);
    return out;
}

namespace {

EngineResult<json::Value> place_caret(Session& session, const json::Value& params) {
    return place(session, params, false);
}
EngineResult<json::Value> extend_to(Session& session, const json::Value& params) {
    return place(session, params, true);
}

// Places the caret as a press does, then widens the selection from its focus in both directions
// over word characters. An error from the placing is returned unchanged.
EngineResult<json::Value> select_word(Session& session, const json::Value& params) {
    if (auto placed = place(session, params, false); !placed) return placed;
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return json::Value(nullptr);
    doc::TextSel& t = *s->selection.text;
    const doc::Story* story = s->doc->text_story(t.story, t.cell);
    if (!story) return json::Value(nullptr);
    const doc::StoryText& text = text_of(*story);
    // Both scans start at the same offset and move by whole characters, never into the middle of a
    // UTF-8 sequence. In "one two" a caret at 5 gives start 4 and end 7; a caret with no word
    // character on either side stays a caret.
    const std::size_t f = limit_offset(text, t.focus);
    std::size_t start = f;
    while (start > 0 && doc::text::is_word_char(char_before(text, start))) start = prev_char(text, start);
    std::size_t end = f;
    while (end < text.size() && doc::text::is_word_char(char_at(text, end))) end = next_char(text, end);
    t.anchor = start;
    t.focus = end;
    return json::Value(nullptr);
}

// Selects by offsets alone, without a frame or a point. The checks all come before the selection
// is written, so a refused call leaves it as it was.
EngineResult<json::Value> select(Session& session, const json::Value& params) {
    const doc::StoryId id{id_param(params, "story").value_or(0)};
    const std::optional<std::uint64_t> anchor = id_param(params, "anchor");
    const std::optional<std::uint64_t> focus = id_param(params, "focus");
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Story* story = s->doc->story(id);
    if (!story) return std::unexpected(bad("text.select", "no such story"));
    // A footnote's or table cell's text of the story, when `cell` names one.
    std::optional<doc::CellAddr> cell;
    // A null `cell` means the same as none: the story's main text. One that is given must name
    // table, row and column together, as a partial address could not be looked up.
    if (const json::Value* c = member(params, "cell"); c && !c->is_null()) {
        const auto table = id_param(*c, "table");
        const auto row = id_param(*c, "row");
        const auto col = id_param(*c, "col");
        if (!table || !row || !col) return std::unexpected(bad("text.select", "`cell` names a table, a row and a column"));
        cell = doc::CellAddr{*table, *row, *col};
        // From here `story` is the text of the cell or footnote, so the offsets below are limited
        // by that text's length and not by the enclosing story's.
        story = s->doc->text_story(id, cell);
        if (!story) return std::unexpected(bad("text.select", "no such cell or footnote"));
    }
    const doc::StoryText& text = text_of(*story);
    const std::size_t a = limit_offset(text, anchor.value_or(0));
    // Without a focus the result is a caret at the anchor, and without an anchor the range starts
    // at 0. The focus may lie before the anchor; the order is kept, and readers take the smaller
    // of the two as the start.
    const std::size_t f = focus ? limit_offset(text, *focus) : a;
    // No frame is recorded, because none was named. exit_to_frame then falls back to the story's
    // first frame.
    s->selection = text_only({.story = id, .anchor = a, .focus = f, .frame = std::nullopt, .cell = cell});
    s->bump();
    return json::Value(nullptr);
}

// Turns a text selection into a selection of its frame. Selected cells are dropped in either case,
// while selected items stay as they are when there was no text selection.
EngineResult<json::Value> exit_to_frame(Session& session, const json::Value&) {
    DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    doc::Selection& sel = s->selection;
    sel.cells.reset();
    if (sel.text) {
        // A copy is needed: the reset on the next line destroys the selection that a reference
        // would point into.
        const doc::TextSel t = *sel.text;
        sel.text.reset();
        sel.items.clear();
        // The frame the caret was placed in comes first, so leaving a threaded story selects the
        // frame that was worked in. A story without frames leaves the selection empty.
        if (t.frame) sel.items.push_back(*t.frame);
        else if (const doc::Story* story = s->doc->story(t.story); story && !story->frames.empty())
            sel.items.push_back(story->frames.front());
    }
    s->bump();
    return json::Value(nullptr);
}

}  // namespace

// No row is marked as editing. The one document change among them, giving an unassigned frame text
// content, goes through object.content as a command of its own.
Rows selection_rows() {
    return {
        {.id = "text.placeCaret",
         .label = "Place Caret",
         .params = "{frame: id, point: [x,y] (spread coords)} — converts empty frames to text frames",
         .enabled = has_doc,
         .run = place_caret,
         .logged = true},
        {.id = "text.extendTo",
         .label = "Extend Text Selection",
         .params = "{frame: id, point: [x,y]}",
         .enabled = has_doc,
         .run = extend_to,
         .logged = true},
        {.id = "text.selectWord",
         .label = "Select Word",
         .params = "{frame: id, point: [x,y]}",
         .enabled = has_doc,
         .run = select_word,
         .logged = true},
        {.id = "text.select",
         .label = "Select Text",
         .params = "{story: id, cell?: {table, row, col}, anchor: index, focus: index} (UTF-8 byte offsets into the "
                   "story text, or into the text of the footnote or cell `cell` names, as find.find and spelling.check "
                   "report them: á or — counts 2 or 3)",
         .enabled = has_doc,
         .run = select,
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
