#include "engine/cmd/text.h"

#include <algorithm>

#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/session.h"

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

}  // namespace brivane::engine::cmd::text
