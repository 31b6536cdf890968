#pragma once
// Builds an imported story by appending at its end, in time linear in the text: the story's own
// insertion scans the text before the insertion point, so a reader that inserted paragraph by
// paragraph would take time quadratic in the file. The result is what the same appends through
// `Story::insert_with_raw` would give: each line feed starts a paragraph formatted as a copy of
// the one it falls into. Only for text without the marks that own side entries (notes, anchors,
// tables, references): the readers using it turn those into U+FFFD.

#include <algorithm>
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
    // The format text typed at the end takes: that of the last run.
    const doc::CharFormat& end_format() const { return runs_.empty() ? doc::NO_FORMAT() : runs_.back().format; }
    // The format of the last paragraph.
    doc::ParaFormat& last_para() { return paras_.back(); }
    const std::string& text() const { return text_; }
    // Removes the last byte (a line feed or an ASCII character); a removed line feed joins the
    // last two paragraphs, which keep the first one's format.
    void drop_last_byte() {
        if (text_.empty()) return;
        if (text_.back() == '\n') paras_.pop_back();
        text_.pop_back();
        if (--runs_.back().len == 0) runs_.pop_back();
    }

    doc::Story finish() && {
        doc::Story s = doc::Story::new_(doc::StoryId(0));
        s.text = std::move(text_);
        s.paras = std::move(paras_);
        if (!runs_.empty()) s.chars = std::move(runs_);
        s.normalize();
        s.fix_tables();
        return s;
    }

private:
    std::string text_;
    std::vector<doc::CharRun> runs_;
    std::vector<doc::ParaFormat> paras_{doc::ParaFormat::default_()};
};

}  // namespace brivane::textimport
