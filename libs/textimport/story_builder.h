#pragma once
// Builds an imported story by appending at its end, in time linear in the text: the story's own
// insertion scans the text before the insertion point, so a reader that inserted paragraph by
// paragraph would take time quadratic in the file. The result is what the same appends through
// `Story::insert_with_raw`, `Story::insert_table` and `Story::insert_note` at the end would
// give (but for the format of a table's paragraphs, below): each line feed starts a paragraph
// formatted as a copy of the one it falls into. Text
// given to `append` must not carry the marks that own side entries (notes, anchors, tables,
// references): the readers turn those into U+FFFD, and put tables and notes in through
// `table` and `note`.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/story.h"

namespace brivane::textimport {

class StoryBuilder {
public:
    // Appends text in `format`.
    void append(std::string_view s, const doc::CharFormat& format) {
        if (s.empty()) return;
        const auto feeds = static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
        if (feeds > 0) paras_.insert(paras_.end(), feeds, paras_.back());
        text_ += s;
        if (!runs_.empty() && runs_.back().format == format) runs_.back().len += s.size();
        else runs_.push_back(doc::CharRun{.len = s.size(), .format = format});
    }
    // Anchors a table in a paragraph of its own at the end: a line feed first unless the text is
    // empty or ends with one, the table mark, and the line feed after it, all in the run format
    // at the end; the anchor's paragraph and the one after it in the default paragraph format.
    // The caller numbers the tables; one whose id is not above every earlier table's gets one
    // above the largest.
    void table(doc::Table table);
    // Appends a footnote mark in the format at the end, the note holding `text`.
    void note(doc::Story text);
    // The same for an endnote.
    void endnote(doc::Story text);
    // The format text typed at the end takes: that of the last run.
    const doc::CharFormat& end_format() const { return runs_.empty() ? doc::NO_FORMAT() : runs_.back().format; }
    // The format of the last paragraph.
    doc::ParaFormat& last_para() { return paras_.back(); }
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }
    // Removes the last byte (a line feed or an ASCII character); a removed line feed joins the
    // last two paragraphs, which keep the first one's format.
    void drop_last_byte() {
        if (text_.empty()) return;
        if (text_.back() == '\n') paras_.pop_back();
        text_.pop_back();
        if (--runs_.back().len == 0) runs_.pop_back();
    }

    doc::Story finish() &&;

private:
    std::string text_;
    std::vector<doc::CharRun> runs_;
    std::vector<doc::ParaFormat> paras_{doc::ParaFormat::default_()};
    std::vector<std::pair<std::uint64_t, std::shared_ptr<doc::Table>>> tables_;
    std::uint64_t largest_ = 0;
    std::vector<doc::Story> notes_;
    std::vector<doc::Story> endnotes_;
};

// One cell of a table as a reader lays it out: the first column it takes and how many, whether
// it continues the merged cell above it (a vertical merge) or is hidden by its neighbour on the
// left (a horizontal merge that the file writes as a cell of its own), and its text.
struct LaidCell {
    std::size_t col = 0;
    std::size_t span = 1;
    bool continues = false;
    bool hidden = false;
    doc::Story text;
};

// A table of body rows from laid cells, as wide as the widest row (at least one column), the
// columns `widths` wide when there is a width for each, else sharing 300 points. A continuing
// cell joins the merged cell above it when that one starts in the same column with the same
// span and reaches down to this row; otherwise it is a cell of its own. A continuing or hidden
// cell keeps its text in the slot it covers; `hidden_text` counts those that have any. Slots no
// cell takes are empty cells. The caller bounds rows × width.
doc::Table laid_table(std::uint64_t id, std::vector<std::vector<LaidCell>> rows, const std::vector<double>& widths,
                      std::uint64_t& hidden_text);

// The most table cells (rows × widest row, summed over its tables) one import builds.
inline constexpr std::uint64_t TABLE_SLOT_LIMIT = 4'000'000;

}  // namespace brivane::textimport
