/*
 * Fills the table of host functions that the app object calls, backed by file routines or by
 * helper programs started from argument lists. A picker request is turned into zenity arguments
 * and an environment on the calling thread, then runs on a detached thread; its outcome goes into
 * the shared mailbox before the wake-up call. Building arguments and reading results are kept
 * apart from starting processes, so those steps work on plain values. Helpers are looked up on
 * PATH, and the paths and clipboard text they print are repaired to UTF-8 before the app gets
 * them.
 */
#include "services.h"

#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <span>
#include <thread>

#include <fmt/format.h>

#include "engine/spawn.h"
#include "format/package.h"
#include "json/utf8.h"
#include "ui/i18n.h"

namespace quendrel {

namespace fs = std::filesystem;
using brivane::ui::Services;

namespace {

// Applications on this host are programs, without an extension of their own: the picker starts
// where they are installed and shows every file.
const std::string APPLICATIONS_START = "--filename=/usr/bin/";

// A variable that is set but empty counts as no display, hence the test of its first character.
bool has_display() {
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

// Tries the PATH entries in order, first hit wins. With "/opt/bin::/usr/bin" it tries /opt/bin,
// skips the empty entry (which a shell would read as the current directory), then tries /usr/bin.
std::optional<std::string> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        const size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        if (!dir.empty()) {
            const fs::path candidate = fs::path(dir) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
        // This test must come before the prefix is removed: npos + 1 wraps to 0, so the last entry
        // would be tried forever.
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// A chosen path as text: bytes that are not UTF-8 become U+FFFD.
std::string path_text(std::string_view bytes) { return brivane::json::utf8::repair_subparts(bytes); }

// Takes off one line end only, the one zenity adds, so a name that itself ends in a newline keeps
// it. "/tmp/a\n" gives "/tmp/a"; a lone "\n" gives none.
std::optional<std::string> one_path(std::optional<std::string> out) {
    if (!out) return std::nullopt;
    if (!out->empty() && out->back() == '\n') out->pop_back();
    if (out->empty()) return std::nullopt;
    return path_text(*out);
}

}  // namespace

namespace {

// The picker's title and filters as the in-window dialog shows them, in `language`.
void add_title_and_filters(std::vector<std::string>& args, const brivane::ui::PickRequest& request,
                           std::string_view language) {
    using brivane::ui::i18n::tr;
    args.push_back("--title=" + std::string(tr(language, brivane::ui::pick_title(request))));
    for (const FileFilter& f : brivane::ui::picker_filters(request)) {
        // A filter "Images" with png and jpg becomes "--file-filter=Images | *.png *.jpg": name
        // before the bar, patterns after it. Without extensions the pattern is "*", which shows
        // every file.
        std::string arg = "--file-filter=" + std::string(tr(language, f.name)) + " |";
        if (f.extensions.empty()) arg += " *";
        for (const std::string& ext : f.extensions) arg += " *." + ext;
        args.push_back(std::move(arg));
    }
}

}  // namespace

std::vector<std::string> pick_file_args(const brivane::ui::PickRequest& request, std::string_view language) {
    const bool multiple = request.mode == brivane::ui::PickMode::OpenSeveral;
    std::vector<std::string> args = {"--file-selection"};
    // The separator has to match the newline that `picked_paths` splits on; zenity's default is
    // "|", which is an ordinary character in file names.
    if (multiple) args.insert(args.end(), {"--multiple", "--separator=\n"});
    else if (request.kind == "application") args.emplace_back(APPLICATIONS_START);
    add_title_and_filters(args, request, language);
    return args;
}

std::optional<std::string> dialog_program() {
    if (!has_display()) return std::nullopt;
    return find_on_path("zenity");
}

std::optional<std::string> run_capture(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    auto ran = brivane::engine::spawn::run(argv);
    // Success with no output still gives a value, an empty string, so callers can tell it from a
    // failed run.
    if (!ran || !ran->succeeded()) return std::nullopt;
    return std::move(ran->out);
}

void open_in_browser(const std::string& url) {
    // The address is checked before any lookup. Nothing is reported back: without xdg-open the
    // call has no effect.
    if (!brivane::ui::web_url(url)) return;
    if (auto program = find_on_path("xdg-open")) (void)brivane::engine::spawn::start_detached({*program, url});
}

std::optional<std::vector<std::string>> open_file_argv(const std::optional<std::string>& application,
                                                       const std::string& path, const std::string& xdg_open) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    // Needs no existing file, only the current directory: from /srv, "-a.txt" becomes
    // "/srv/-a.txt". The error code overload reports an unreadable current directory instead of
    // throwing.
    const fs::path absolute = fs::absolute(path, ec);
    if (ec || !absolute.is_absolute()) return std::nullopt;
    if (application) return std::vector<std::string>{*application, absolute.string()};
    return std::vector<std::string>{xdg_open, absolute.string()};
}

std::expected<void, std::string> open_file(const std::optional<std::string>& application, const std::string& path) {
    const auto has_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    // Program arguments end at the first NUL, so a path holding one would be cut short and name a
    // different file.
    if (has_nul(path) || (application && (application->empty() || has_nul(*application))))
        return std::unexpected(std::string(std::strerror(EINVAL)));
    std::optional<std::string> xdg_open;
    // xdg-open is looked up only when it will be used, so a named application still works on a
    // machine without it.
    if (!application) {
        xdg_open = find_on_path("xdg-open");
        if (!xdg_open) return std::unexpected(std::string(std::strerror(ENOENT)));
    }
    // The fallback text is reached only with an application given, and then `open_file_argv` does
    // not read it.
    const auto argv = open_file_argv(application, path, xdg_open.value_or(""));
    if (!argv) return std::unexpected(std::string(std::strerror(ENOENT)));
    if (auto started = brivane::engine::spawn::start_detached(*argv); !started)
        return std::unexpected(std::string(std::strerror(started.error())));
    return {};
}

std::vector<std::string> picker_args(const brivane::ui::PickRequest& request, std::string_view language) {
    using brivane::ui::PickMode;
    std::vector<std::string> args;
    switch (request.mode) {
    case PickMode::Open:
    // Returns at once because `pick_file_args` has already added the title and filters; falling to
    // the end would add them twice.
    case PickMode::OpenSeveral: return pick_file_args(request, language);
    case PickMode::Save:
        args = {"--file-selection", "--save", "--confirm-overwrite", "--filename=" + request.suggested};
        break;
    case PickMode::Folder: args = {"--file-selection", "--directory"}; break;
    }
    add_title_and_filters(args, request, language);
    return args;
}

// With `several`, "/a\n/b\n" gives "/a" and "/b". Empty lines are skipped, and a last line without
// a newline still counts.
brivane::ui::Picked picked_paths(const std::string& out, bool several) {
    brivane::ui::Picked paths;
    if (!several) {
        if (auto path = one_path(out)) paths.push_back(std::move(*path));
        return paths;
    }
    std::string_view rest = out;
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        if (nl != 0) paths.push_back(path_text(rest.substr(0, nl)));
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return paths;
}

PickerRun picker_outcome(const std::expected<brivane::engine::spawn::Outcome, int>& ran, bool several) {
    // zenity ends with 0 for a choice and 1 for Cancel or a closed dialog; anything else (it could
    // not start, or could not open its window) means it did not run.
    if (!ran) return {false, {}};
    if (ran->succeeded()) return {true, picked_paths(ran->out, several)};
    // GTK programs also end with status 1 when they cannot open the display, so only the message
    // tells that from Cancel.
    const bool no_window = ran->err.find("cannot open display") != std::string::npos;
    // Cancel is a completed run with no paths, unlike the failures, which give `ran` false.
    if (ran->status == 1 && !ran->timed_out && !no_window) return {true, {}};
    return {false, {}};
}

bool locale_installed(const char* name) {
    // Loading the locale is the test: it creates a separate object and leaves the program's own
    // locale unchanged.
    const locale_t found = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (!found) return false;
    ::freelocale(found);
    return true;
}

std::vector<std::string> picker_env(std::string_view language, const std::function<bool(const char*)>& installed) {
    std::vector<std::string> env{language.empty() ? "LANGUAGE=en" : "LANGUAGE=fr"};
    // Under the C locale gettext ignores LANGUAGE, and GTK with it: the dialog runs under a UTF-8
    // locale of the language when the machine has one, else under C.UTF-8, which honours it.
    static const char* const FRENCH[] = {"fr_FR.UTF-8", "fr_BE.UTF-8", "fr_CA.UTF-8", "fr_CH.UTF-8", "C.UTF-8"};
    static const char* const ENGLISH[] = {"en_US.UTF-8", "en_GB.UTF-8", "C.UTF-8"};
    // List order is preference order. For English with only C.UTF-8 installed, the result is
    // "LANGUAGE=en" and "LC_ALL=C.UTF-8".
    for (const char* name : language.empty() ? std::span<const char* const>(ENGLISH) : std::span<const char* const>(FRENCH))
        if (installed(name)) {
            env.push_back(fmt::format("LC_ALL={}", name));
            break;
        }
    return env;
}

PickAsync zenity_picker(const std::string& zenity) {
    // The program's path is captured by value, since the returned function outlives the argument
    // it was made from.
    return [zenity](const brivane::ui::PickRequest& request, std::shared_ptr<brivane::ui::PickMailbox> mailbox,
                    std::function<void()> answered) {
        std::vector<std::string> argv{zenity};
        // The interface's language as the toolkit follows it: this runs on the interface thread.
        const std::string_view language = brivane::ui::i18n::hook_language();
        // Everything needed from `request` is worked out here, before the thread starts: it is a
        // reference that may be gone while the dialog is still open.
        const std::vector<std::string> args = picker_args(request, language);
        argv.insert(argv.end(), args.begin(), args.end());
        brivane::engine::spawn::Options options;
        options.env = picker_env(language);
        const bool several = request.mode == brivane::ui::PickMode::OpenSeveral;
        // The dialog waits for its user on a thread of its own; the frame loop goes on and takes
        // the answer from the mailbox once `answered` wakes it.
        std::thread([argv = std::move(argv), options = std::move(options), several, mailbox = std::move(mailbox),
                     answered = std::move(answered)] {
            const PickerRun run = picker_outcome(brivane::engine::spawn::run(argv, options), several);
            {
                // The lock covers only the two writes and is released before `answered` runs, so
                // the woken loop finds a complete answer and need not wait for the mutex.
                std::lock_guard lock(mailbox->mutex);
                mailbox->ran = run.ran;
                mailbox->answer = run.paths;
            }
            if (answered) answered();
        }).detach();
    };
}

Services make_services(bool headless) {
    Services s;
    // Launching an application needs no display of ours; xdg-open finds the system's.
    s.open_file = open_file;
    s.read_file = [](const std::string& path) -> std::expected<Services::Bytes, std::string> {
        auto r = brivane::format::read_file(path);
        if (!r) return std::unexpected(r.error().message());
        return std::move(*r);
    };
    // Whole-file replacement through a temporary file and a rename: a failed write keeps the old.
    s.write_file = [](const std::string& path,
                      std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
        if (auto r = brivane::format::write_file(path, bytes); !r) return std::unexpected(r.error().message());
        return {};
    };
    // Leaving here keeps the browser, clipboard and picker members unset; the file services above
    // work without a display.
    if (headless || !has_display()) return s;
    s.open_url = open_in_browser;
    s.clipboard_text = []() -> std::optional<std::string> {
        // Wayland wins when both displays are set, as they are in a session that also runs X
        // programs.
        const bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
        auto program = find_on_path(wayland ? "wl-paste" : "xclip");
        if (!program) return std::nullopt;
        // wl-paste adds a newline of its own unless told not to. The call waits for the helper to
        // end.
        auto text = wayland ? run_capture(*program, {"--no-newline", "--type", "text/plain"})
                            : run_capture(*program, {"-selection", "clipboard", "-o"});
        if (!text) return std::nullopt;
        return path_text(*text);
    };
    // zenity is looked up once, here; one installed later is not noticed by these services.
    if (auto program = dialog_program()) s.pick_async = zenity_picker(*program);
    return s;
}

void show_error(std::string_view text) {
    // Without `--no-markup`, zenity would read the text as Pango markup, and a "<" or "&" in an
    // error message could spoil it. `run_capture` holds the caller until the alert is closed.
    if (auto zenity = dialog_program())
        (void)run_capture(*zenity, {"--error", "--no-markup", "--text=" + std::string(text)});
}

}  // namespace quendrel
