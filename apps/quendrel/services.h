#pragma once
// The host services handed to the app object: file pickers and the error alert through zenity
// (by argument list, never a shell; the pickers beside the frame loop) when a display exists, whole-file reading, atomic writing,
// the clipboard text, web links opened with xdg-open, and files opened in another application.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/spawn.h"
#include "ui/app.h"

namespace quendrel {

using brivane::ui::FileFilter;
using brivane::ui::open_filters;

// The arguments after the program's name for an open request (one file or several): its title
// and filters, as the in-window dialog has them, in `language` ("" English, "fr" French).
std::vector<std::string> pick_file_args(const brivane::ui::PickRequest& request, std::string_view language = "");

// The program that draws the dialogs, found on PATH, when a display exists; none otherwise.
std::optional<std::string> dialog_program();

// Runs `program` with `args`, standard input closed and standard error dropped; its standard
// output when it ends with status 0, none when it cannot start or ends otherwise (a cancelled
// dialog).
std::optional<std::string> run_capture(const std::string& program, const std::vector<std::string>& args);

// Opens a web address in the browser with xdg-open, by argument list and without waiting; only
// "http:" and "https:" addresses, anything else is dropped.
void open_in_browser(const std::string& url);

// The argument list that opens `path`: the application itself with the file as its one argument
// when one is given (looked up on PATH when it holds no "/"), else `xdg_open` with the file. The
// file is given as an absolute path, so that neither program takes it for an option or an address.
// None for an empty path or one that cannot be made absolute.
std::optional<std::vector<std::string>> open_file_argv(const std::optional<std::string>& application,
                                                       const std::string& path, const std::string& xdg_open);

// Opens a file in an application, or in the system's one for it through xdg-open, by argument
// list, never through a shell, and without waiting. The error is the system's text: a text holding
// a NUL byte is refused as an invalid argument.
std::expected<void, std::string> open_file(const std::optional<std::string>& application, const std::string& path);

// zenity's arguments for a picker request, its title and filter names in `language`.
std::vector<std::string> picker_args(const brivane::ui::PickRequest& request, std::string_view language = "");

// What one run of an outside picker gave: whether it ran at all (it started and showed its
// window), and the chosen paths (none when cancelled).
struct PickerRun {
    bool ran = false;
    brivane::ui::Picked paths;
    bool operator==(const PickerRun&) const = default;
};
// zenity's run read: its status, its output (one path, or one a line when `several`) and why it
// failed.
PickerRun picker_outcome(const std::expected<brivane::engine::spawn::Outcome, int>& ran, bool several);

// The picker that runs zenity beside the frame loop, on a thread of its own.
using PickAsync = decltype(brivane::ui::Services::pick_async);
// Whether the C library has the locale `name` (as `locale -a` lists it).
bool locale_installed(const char* name);
// What zenity's environment gets over the program's: the interface's language as `LANGUAGE`
// ("" English, "fr" French), so that the dialog's own texts (its buttons, "Recent", "Name") follow
// the title and filters the program gives it; and `LC_ALL` set to the first installed UTF-8
// locale of that language, else C.UTF-8, since under the C locale those texts stay English
// whatever LANGUAGE says. Nothing for `LC_ALL` when none is installed.
std::vector<std::string> picker_env(std::string_view language,
                                    const std::function<bool(const char*)>& installed = locale_installed);
PickAsync zenity_picker(const std::string& zenity);

// The services of this host. Headless, or without a display or zenity, no picker is given: the
// interface asks in its own file dialog.
brivane::ui::Services make_services(bool headless);

// A blocking error alert; nothing without a display or zenity.
void show_error(std::string_view text);

}  // namespace quendrel
