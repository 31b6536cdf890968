#pragma once
// The Check Spelling dialog ("checkSpelling"): walks the unknown words of the active document
// as `spelling.check` answers them, the story holding the text cursor first, then the others in
// order, each story with its footnotes and table cells. It shows one word at a time in its
// context with its suggestions, selects it in the document, and offers Change, Change All, Skip
// and Add to Dictionary (`spelling.change`, `spelling.addWord`); when no unknown word is left it
// says so. The dialog's fields hold the word shown: "story", "cell" (null for the story's own
// text), "start", "end", "word", "context" ([before, after]), "suggestions", the replacement
// "to", and "done" once the walk is over. The check runs when the dialog opens and after each
// step, never while it is only drawn.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// Where a word stands in the walk: the story's rank (the cursor's story first), the text inside
// it (0 the story's own, 1 a footnote, 2 a table cell, then the note's index or the cell's table,
// row and column) and the word's start. Words are walked in ascending order.
struct SpellingPlace {
    std::uint64_t story_rank = 0;
    std::uint64_t kind = 0, a = 0, b = 0, c = 0;
    std::uint64_t start = 0;
    auto operator<=>(const SpellingPlace&) const = default;
};

// The unknown words of the active document in the walk's order, each as `spelling.check`
// answers it (an empty list when it refuses).
std::vector<json::Value> spelling_walk(BrivaneApp& app);
// The place of one of those words in the walk.
SpellingPlace spelling_place(const BrivaneApp& app, const json::Value& word);

// Opens the dialog on the first unknown word (or saying there is none).
void open_check_spelling(BrivaneApp& app);

// The steps, as the buttons run them. Change replaces the word shown by "to"; Change All every
// word written the same way in the document; Skip goes on; Add puts the word into the user
// dictionary. Each then shows the next unknown word after the one shown.
void spelling_change(BrivaneApp& app, Dialog& dialog, bool all);
void spelling_skip(BrivaneApp& app, Dialog& dialog);
void spelling_add(BrivaneApp& app, Dialog& dialog);

// The body.
void check_spelling(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
