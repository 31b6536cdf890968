#pragma once
// The story editor: one story of the active document as plain text in a floating window, the
// paragraph style of each paragraph in a narrow column at its left, the word count in the title
// and a warning when the story does not fit its frames. The window edits a fresh copy of the
// story's text every frame; each paragraph's style sits beside its first row as the text area laid
// it out; a change made in it goes to the engine as one "story.replaceRange",
// so the canvas, undo and the rest of the interface see it like any other edit, and the window
// shows it once the engine applied it.
//
// The story is the one the interface state's `story_editor` names, in the document that was
// active when the editor first showed it: a story that goes from that document, or another
// document becoming active, closes the editor.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::story_editor {

// The window's toolkit id, which keeps its place and size.
inline constexpr std::string_view WINDOW_ID = "story_editor";
// The English key of the text area in the widget log.
inline constexpr std::string_view TEXT_KEY = "Story text";
// The style column's width and its labels' size.
inline constexpr float STYLE_COLUMN_WIDTH = 130;
inline constexpr float STYLE_LABEL_SIZE = 11;
// The window's English title, a template of the word count.
inline constexpr std::string_view TITLE = "Story Editor \u2014 {count} words";

// One replacement of the story text: the bytes `start` to `end` become `text`.
struct Edit {
    std::size_t start = 0, end = 0;
    std::string text;
    bool operator==(const Edit&) const = default;
};

// The edit that turns `before` into `after`: the longest common prefix, then the longest common
// suffix that does not overlap it, both cut back to character boundaries of the two texts; the
// bytes between them are replaced. None when the texts are equal.
std::optional<Edit> edit_between(std::string_view before, std::string_view after);

// The number of maximal runs of characters that are not Unicode White_Space.
std::size_t word_count(std::string_view text);

// The text area's size in points: the interface state's size clamped to 8 … 36 (14 when it is
// not a number).
float text_size(float size);

// The style column's label for a paragraph style: the built-in names "[None]", "[Basic
// Paragraph]" and "[No Paragraph Style]" translated into `language`, every other name as it is.
std::string style_label(std::string_view language, std::string_view style);

// The window's title in the interface language: `TITLE` translated, the count put in.
std::string title(std::size_t words);

// The number of characters from the byte `overset` to the end of the text.
std::size_t overset_characters(std::string_view text, std::size_t overset);

// Draws the editor for the story of the interface state's `story_editor`, once a frame, and then
// sends the frame's edit, if any; closes it when the story is gone or the window's close button
// was used. Nothing while the slot is empty or no document is active.
void show(BrivaneApp& app);

}  // namespace brivane::ui::story_editor
