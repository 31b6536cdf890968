#pragma once
// The in-window file dialog: what serves open, open several, save and choose-folder where no
// picker of the system's can run. A folder field, the folder's entries (folders first, then the
// files the chosen filter passes), Up, a file-name field when saving, OK and Cancel, and a
// question before a save replaces a file.
//
// It only goes where the user points it: the folder typed in the field, a folder entry clicked,
// or Up (the typed path's parent, taken by its text, never by resolving links); a saved file's
// name is a name, never a path, so nothing typed there leaves the folder shown.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/pick.h"

namespace brivane::ui::file_dialog {

// One entry of a folder.
struct Entry {
    std::string name;
    bool folder = false;
    bool operator==(const Entry&) const = default;
};

// A folder's entries as the dialog lists them: its folders, then its files that `filter` passes
// (all files when none; no files at all when `folders_only`), each group in the order of the
// names with their case folded ("Alpha", "beta", "Zeta"). Names starting with a dot are left out. The system's reason when it cannot be read.
std::expected<std::vector<Entry>, std::string> list(const std::string& folder, const FileFilter* filter,
                                                    bool folders_only);

// The folder above an absolute folder path, by its text: "/" for "/" and for "/a".
std::string parent(std::string_view folder);

// A path joined to a name in it.
std::string join(std::string_view folder, std::string_view name);

// Whether a typed file name is a name: not empty, not "." or "..", no "/" and no NUL byte.
bool valid_name(std::string_view name);

// The dialog between frames.
struct State {
    PickRequest request;
    std::vector<FileFilter> filters;  // what the filter menu offers; empty: every file
    std::size_t filter = 0;
    std::string folder;       // the folder listed, absolute
    std::string folder_text;  // the folder field's text
    std::string name;         // the save field's text
    std::vector<std::string> chosen;  // the names of the files selected in the folder listed
    std::vector<Entry> entries;
    std::string error;  // why the last step did not go through
    // A save waiting for the user to say whether it may replace this file.
    std::optional<std::string> replace;
    // Only the replace question, for a path another picker chose: no cancels the save.
    bool confirm_only = false;
};

// A new dialog for the request, listing `folder` (the home folder when it cannot be read, else
// "/"). The open modes offer the kind's filters, then "All files".
State start(const PickRequest& request, std::string folder);
// The question alone, before a save replaces `path`.
State confirm_replace(const PickRequest& request, std::string path);

// Lists another folder; the folder shown stays when it cannot be read (the error says why).
void go_to(State& state, std::string folder);
// The folder field's text, made absolute against the folder shown. A path to a folder lists it;
// a path to a file is the answer of the open modes, and for a save fills the name in its folder.
std::optional<Picked> go_to_typed(State& state);
void up(State& state);
// A click on an entry: a folder is entered; a file is selected (added to the selection with
// `add` when several may be chosen), and for a save its name fills the name field.
void click(State& state, const Entry& entry, bool add);
// Another filter chosen: the listing follows it.
void set_filter(State& state, std::size_t filter);

// OK: the answer, or none while the dialog stays open (nothing chosen, a bad name, or a file the
// save would replace, which waits in `replace`). A saved name without an extension gets the
// request's.
std::optional<Picked> ok(State& state);
// The answer to the replace question: yes gives the answer, no goes back to the dialog (or, for
// the question alone, cancels).
std::optional<Picked> replace(State& state, bool yes);

// The English keys of its controls in the widget log.
inline constexpr std::string_view FOLDER_KEY = "Folder";
inline constexpr std::string_view NAME_KEY = "File name";

// Draws the dialog over the window, once a frame: the answer once the user is done (empty when
// cancelled), none while it stays open.
std::optional<Picked> show(State& state);

}  // namespace brivane::ui::file_dialog
