#pragma once
// The Notes panel: the document's editorial notes as cards (author, text, and the buttons Go
// To, Convert to Text and Delete), and a two-line field whose text becomes a new note at the
// text cursor. The list is asked of the engine every frame; the only state kept is the text of
// the new note, one for the whole window.
//
// Bad input: a failing list (no document) leaves the panel blank; "New Note at Cursor" stays
// greyed without a caret or with only blanks typed; a refused note keeps its text and shows the
// engine's message after "Notes: ". An anchor offset that is not a non-negative integer counts
// as 0.

#include <cstdint>
#include <string>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::notes {

// Draws the panel; blank when the note list cannot be had.
void show(BrivaneApp& app);

// A note as its card shows it: "at" (0 unless a non-negative integer), "author" and "text"
// (empty unless text). "story" and "id" go back to the commands as the list gave them.
struct NoteCard {
    std::uint64_t at = 0;
    std::string author;
    std::string text;
    bool operator==(const NoteCard&) const = default;
};
NoteCard note_card(const json::Value& note);

}  // namespace brivane::ui::panels::notes
