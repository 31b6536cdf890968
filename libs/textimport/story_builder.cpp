/*
 * Gathers imported text piece by piece into members that the finishing step moves into one story,
 * and lays loose table rows out on a rectangular grid. Tables, footnotes and endnotes each leave a
 * mark in the running text, while their contents wait in separate lists in order of arrival. The
 * grid layout is a free function that shares no state with the builder.
 */
#include "textimport/story_builder.h"

#include <algorithm>
#include <cstdint>

#include "doc/notes.h"
#include "doc/shared.h"
#include "doc/table.h"

namespace brivane::textimport {

void StoryBuilder::table(doc::Table table) {
    // The first table keeps its id; a later one that does not exceed the largest so far is
    // renumbered, so ids strictly rise. After 5, an incoming 3 becomes 6.
    if (!tables_.empty() && table.id <= largest_) table.id = largest_ + 1;
    largest_ = std::max(largest_, table.id);
    std::string inserted;
    if (!text_.empty() && text_.back() != '\n') inserted += '\n';
    inserted += doc::mark_text(doc::TABLE_MARK);
    inserted += '\n';
    append(inserted, doc::CharFormat(end_format()));
    // The anchor's paragraph and the one after it are no text of the paragraph before: they
    // take the default format rather than a copy of its style and list.
    paras_[paras_.size() - 2] = doc::ParaFormat::default_();
    paras_[paras_.size() - 2].table = table.id;
    paras_.back() = doc::ParaFormat::default_();
    // Copied out first, because the next statement moves from the table.
    const std::uint64_t id = table.id;
    tables_.emplace_back(id, doc::make_shared_part<doc::Table>(std::move(table)));
}

void StoryBuilder::note(doc::Story text) {
    append(doc::mark_text(doc::FOOTNOTE_MARK), doc::CharFormat(end_format()));
    notes_.push_back(std::move(text));
}

void StoryBuilder::endnote(doc::Story text) {
    append(doc::mark_text(doc::ENDNOTE_MARK), doc::CharFormat(end_format()));
    endnotes_.push_back(std::move(text));
}

// Consumes the builder: its members are moved out, so it is called on an rvalue and only once.
doc::Story StoryBuilder::finish() && {
    doc::Story s = doc::Story::new_(doc::StoryId(0));
    s.text = std::move(text_);
    s.paras = std::move(paras_);
    if (!runs_.empty()) s.chars = std::move(runs_);
    for (auto& [id, t] : tables_) s.tables.insert_or_assign(id, std::move(t));
    for (auto& n : doc::numbered_notes(std::move(notes_))) s.notes.push_back(std::move(n));
    for (auto& n : doc::numbered_notes(std::move(endnotes_))) s.endnotes.push_back(std::move(n));
    s.normalize();
    s.fix_tables();
    return s;
}

// Adds to hidden_text without resetting it, so one counter can run over several tables.
doc::Table laid_table(std::uint64_t id, std::vector<std::vector<LaidCell>> rows, const std::vector<double>& widths,
                      std::uint64_t& hidden_text) {
    // The furthest right edge sets the width: a cell at column 2 with span 3 makes it 5. A span of
    // 0 counts as 1.
    std::size_t width = 1;
    for (const auto& row : rows)
        for (const LaidCell& c : row) width = std::max(width, c.col + std::max<std::size_t>(c.span, 1));
    const std::size_t height = std::max<std::size_t>(rows.size(), 1);
    doc::Table t = doc::Table::new_(id, height, width, 0, 0, 300.0);
    if (widths.size() == width)
        for (std::size_t k = 0; k < width; ++k) t.columns[k].width = std::max(widths[k], 3.0);

    struct Region {
        std::size_t row, col, rowSpan, colSpan;
    };
    std::vector<Region> regions;
    std::vector<std::size_t> above(width, SIZE_MAX);  // the region owning each slot of the row above
    std::vector<std::size_t> here(width, SIZE_MAX);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::fill(here.begin(), here.end(), SIZE_MAX);
        for (LaidCell& c : rows[r]) {
            const std::size_t span = std::max<std::size_t>(c.span, 1);
            doc::Cell& slot = t.cells[r * width + c.col];
            std::size_t owner = SIZE_MAX;
            if (c.continues && !c.hidden && above[c.col] != SIZE_MAX) {
                Region& o = regions[above[c.col]];
                // A region grows only under the same left edge and span, and only if it ends just
                // above this row. One at row 1 with rowSpan 1 accepts a cell in row 2; a cell that
                // fails the test starts its own region.
                if (o.col == c.col && o.colSpan == span && o.row + o.rowSpan == r) {
                    ++o.rowSpan;
                    owner = above[c.col];
                }
            }
            if (c.hidden || owner != SIZE_MAX) {
                // Covered text stays in its own slot and is counted, not dropped.
                if (!c.text.text.empty()) ++hidden_text;
                slot.text = std::move(c.text);
                if (owner != SIZE_MAX) std::fill(here.begin() + c.col, here.begin() + c.col + span, owner);
                continue;
            }
            regions.push_back(Region{r, c.col, 1, span});
            std::fill(here.begin() + c.col, here.begin() + c.col + span, regions.size() - 1);
            slot.text = std::move(c.text);
        }
        std::swap(above, here);
    }
    // Spans are written last, since later rows may still extend a region.
    for (const Region& o : regions) {
        doc::Cell& cell = t.cells[o.row * width + o.col];
        cell.rowSpan = static_cast<std::uint32_t>(o.rowSpan);
        cell.colSpan = static_cast<std::uint32_t>(o.colSpan);
    }
    return t;
}

}  // namespace brivane::textimport
