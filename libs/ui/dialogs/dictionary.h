#pragma once
// The User Dictionary dialog ("userDictionary"): the document's hyphenation exceptions, words
// written with "~" at each allowed break (none: never hyphenated). Add and Remove run their
// command at once; the list is the engine's of the current frame. OK has nothing to run.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// The exceptions as "hyphenation.list" gives them (none when it refuses or answers something
// other than an array; a non-text element reads as the empty text).
std::vector<std::string> hyphenation_exceptions(BrivaneApp& app);
// Add: runs "hyphenation.addException" with "word" trimmed, when anything is left. Success
// empties "word"; a failure keeps it and puts "User Dictionary: {}" with the error into the
// status text.
void add_exception(BrivaneApp& app, Dialog& dialog);

// Why a word cannot go into a dictionary (it holds white space: "a b" is two words), in the
// interface language; none for a word it can hold.
std::optional<std::string> word_refusal(std::string_view word);

// The body.
void user_dictionary(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
