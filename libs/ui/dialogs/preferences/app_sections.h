#pragma once
// The Preferences dialog's body: the list of sections at the left (the long list when the dialog
// was opened with a document, the short one otherwise) and the chosen section at the right. The
// body only edits the dialog's fields; OK writes them back (preferences/confirm.h). This file
// draws the sections that exist with or without a document; doc_sections.h the others.

#include <span>
#include <string_view>

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// One entry of a section list: its id (the "section" field) and its English label.
struct Section {
    std::string_view id;
    std::string_view label;
};

// The section list the body offers: the long one when the fields hold "horizontalUnits".
std::span<const Section> preference_sections(const Dialog& dialog);

// Draws the body for one frame.
void preferences(BrivaneApp& app, Dialog& dialog);

namespace preferences_sections {
// The application sections, each drawing into the right column.
void general(Dialog& d);
void ui_scaling(Dialog& d);
void type(Dialog& d);
void composition(Dialog& d);
void spelling(Dialog& d);
void autocorrect(Dialog& d);
void notes(Dialog& d);
void track_changes(Dialog& d);
void story_editor(Dialog& d);
void display(Dialog& d);
void files(Dialog& d);
// Shared by both files: a multi-line editor of a text field inside a scroll area.
void lines_editor(Dialog& d, std::string_view key, float max_height);
}  // namespace preferences_sections

}  // namespace brivane::ui::dialogs
