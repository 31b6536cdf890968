#pragma once
// Closing documents and quitting as a person does it (the window's close button, the quit
// request, the File menu's Close and Quit and their keys): each document with unsaved changes is
// asked about in turn, "Save changes to “{title}” before closing?", with Save, Don't Save and
// Cancel. Save of a document never saved goes through the save picker; cancelling it, or a save
// that fails, ends the whole close with nothing more closed. Automation's own roads (the
// engine's `file.close`, the control server's `app.quit`) close at once, as they always have.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::ui {

class BrivaneApp;

// A close under way: the documents still to close, in order, by uid.
struct CloseRequest {
    std::vector<std::uint64_t> uids;
    bool quit = false;                    // the program ends once every document is dealt with
    std::optional<std::uint64_t> asking;  // the document the question is about
    bool saving = false;                  // its save picker is open
};

namespace closing {

// The question's texts (English keys of the translation table).
inline constexpr std::string_view QUESTION = "Save changes to \u201C{title}\u201D before closing?";
inline constexpr std::string_view DONT_SAVE = "Don't Save";

// Closes document `index` (none: the active one), asking first when it has unsaved changes.
void close_document(BrivaneApp& app, std::optional<std::size_t> index = std::nullopt);
// Ends the program, asking first about each document with unsaved changes.
void quit(BrivaneApp& app);
// The menus', keys' and palette's road for the two commands that close: true when `id` is one of
// them ("file.close", "app.quit") and the close has been asked for.
bool asked_by_person(BrivaneApp& app, std::string_view id);

enum class Answer : std::uint8_t { Save, DontSave, Cancel };
// The user's answer to the question shown.
void answer(BrivaneApp& app, Answer answer);
// The question's text for the document asked about, translated; empty when nothing is asked
// (or while its save picker is open).
std::string question(const BrivaneApp& app);

// Draws the question while one is asked, once a frame.
void show(BrivaneApp& app);

}  // namespace closing

}  // namespace brivane::ui
