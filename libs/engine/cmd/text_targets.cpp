// What a formatting command acts on: the cells, stories or text the selection designates.

#include <algorithm>

#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

// Applies the change to the characters of each target. The range is first checked on the read-only
// story, so a caret, an empty cell or a missing story is skipped without asking for a writable
// one.
void format_target_runs(doc::Document& d, std::span<const FormatTarget> targets,
                        const std::function<void(doc::CharFormat&)>& change) {
    for (const FormatTarget& t : targets) {
        const doc::Story* view = d.text_story(t.story, t.cell);
        if (!view || view->snap(t.start) >= view->snap(t.end)) continue;
        if (doc::Story* story = d.text_story_mut(t.story, t.cell)) story->format_chars(t.start, t.end, change);
    }
}

// Selected cells come first, then the text selection, then the selected items. When the selected
// cells' story or table no longer exists, the search goes on as if no cells were selected.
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
            // A table without rows or columns gives no targets at all. The return also guards the
            // subtractions below, which would wrap around at 0.
            if (rows == 0 || cols == 0) return out;
            // The range includes its last row and column and is cut to the table: r1 of 9 in a
            // table of 4 rows ends at row 3.
            const std::uint64_t last_row = std::min<std::uint64_t>(r.r1, rows - 1);
            const std::uint64_t last_col = std::min<std::uint64_t>(r.c1, cols - 1);
            const std::vector<doc::Slot> owners = table->owners();
            for (std::uint64_t row = r.r0; row <= last_row; ++row) {
                for (std::uint64_t col = r.c0; col <= last_col; ++col) {
                    // Slots are numbered row by row: row 2, column 1 of a table with 4 columns is
                    // slot 9. A slot covered by a merged cell has another slot as its owner and is
                    // skipped, so a merged cell is listed only at its owning slot.
                    const std::size_t slot = row * cols + col;
                    if (slot >= owners.size() || owners[slot] != doc::Slot{row, col}) continue;
                    const std::uint64_t len = slot < table->cells.size() ? table->cells[slot].text->text.size() : 0;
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
            // Threaded frames share one story. Listing it once keeps a change from being applied
            // twice when several of them are selected.
            if (std::ranges::any_of(out, [&](const FormatTarget& t) { return t.story == frame->story; })) continue;
            const doc::Story* story = d.story(frame->story);
            out.push_back({frame->story, std::nullopt, 0, story ? story->text.size() : 0});
        }
        return out;
    }

    const doc::TextSel& t = *sel.text;
    // A caret gives a target whose start equals its end. It is still listed, and each command
    // decides what an empty range means to it.
    out.push_back({t.story, t.cell, std::min(t.anchor, t.focus), std::max(t.anchor, t.focus)});
    return out;
}

}  // namespace brivane::engine::cmd::text
