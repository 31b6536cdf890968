#pragma once
// The host services handed to the app object: file pickers and the error alert through zenity
// (by argument list, never a shell) when a display exists, whole-file reading, atomic writing,
// the clipboard text, and web links opened with xdg-open.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/app.h"

namespace quendrel {

// A picker's file filter: the name shown and the extensions, without the dot.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    bool operator==(const FileFilter&) const = default;
};

// The filters the open dialogs offer for a kind of file, in order. Kinds compare exactly; any
// other kind, the empty one included, gets the program's documents.
std::vector<FileFilter> open_filters(std::string_view kind);

// The arguments after the program's name for a file picker of that kind: several files or one.
std::vector<std::string> pick_file_args(std::string_view kind, bool multiple);

// The program that draws the dialogs, found on PATH, when a display exists; none otherwise.
std::optional<std::string> dialog_program();

// Runs `program` with `args`, standard input closed and standard error dropped; its standard
// output when it ends with status 0, none when it cannot start or ends otherwise (a cancelled
// dialog).
std::optional<std::string> run_capture(const std::string& program, const std::vector<std::string>& args);

// Opens a web address in the browser with xdg-open, by argument list and without waiting; only
// "http:" and "https:" addresses, anything else is dropped.
void open_in_browser(const std::string& url);

// The services of this host. Headless, or without a display or zenity, the dialog members are
// absent: callers treat them as cancelled.
brivane::ui::Services make_services(bool headless);

// A blocking error alert; nothing without a display or zenity.
void show_error(std::string_view text);

}  // namespace quendrel
