#pragma once
// What every imported story must be, checked in the story, its table cells and its notes, to
// any depth: valid UTF-8 whose only story marks are those the reader makes itself (breaks,
// table anchors, note marks).

#include <string>

#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace brivane::fuzz {

// The marks a Word or RTF reader writes: column and page breaks, table anchors, footnote and
// endnote marks.
inline bool reader_mark(char32_t c) { return c == 0xE002 || c == 0xE004 || c == 0xE009 || c == 0xE00A || c == 0xE00F; }

inline void check_imported_story(const doc::Story& story) {
    for (const auto& [id, table] : story.tables)
        for (const auto& cell : table->cells) check_imported_story(cell.text);
    for (const auto& note : story.notes) check_imported_story(note->text);
    for (const auto& note : story.endnotes) check_imported_story(note->text);
    const std::string story_text = story.text.str();
    check(json::utf8::valid(story_text), "story text that is not UTF-8", story_text);
    for (std::size_t i = 0; i < story_text.size();) {
        const char32_t c = json::utf8::next(story_text, i);
        check(c < 0xE000 || c > 0xE1FF || reader_mark(c), "a story mark from the file", story_text);
    }
}

}  // namespace brivane::fuzz
