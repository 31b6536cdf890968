// File pickers: the open dialogs' filters, and the one road by which the interface asks for
// files, whatever answers it.
#include "ui/pick.h"

#include <sys/stat.h>

#include <cstdlib>
#include <initializer_list>

#include "ui/app.h"
#include "ui/dialogs/file_dialog.h"

namespace brivane::ui {

namespace pick_parts {

using List = std::vector<std::string>;

const List GRAPHICS = {"png", "jpg", "jpeg", "gif", "webp", "tif", "tiff", "bmp", "psd", "svg", "pdf", "ai", "eps"};
const List TEXT = {"docx", "rtf", "txt", "md", "xlsx"};
// Text as the combined filter lists it, with the documents that place as pages.
const List PLACED_TEXT = {"txt", "docx", "rtf", "md", "xlsx", "idml", "brivane"};
const List MEDIA = {"mp4", "m4v", "mov", "webm", "mp3", "m4a", "wav", "ogg"};

// Keeps the order of the parts and does not remove duplicates, so the combined filter lists
// extensions as its source lists do.
List join(std::initializer_list<const List*> parts) {
    List out;
    for (const List* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

// A host's picker that answers at once, if it has the one the request needs.
std::optional<Picked> blocking_pick(const Services& s, const PickRequest& r) {
    // No path from the host becomes an empty `Picked`, which still counts as an answer: the
    // caller's step runs with nothing picked, and no other picker is tried.
    const auto one = [](std::optional<std::string> path) { return path ? Picked{std::move(*path)} : Picked{}; };
    switch (r.mode) {
    case PickMode::Open:
        if (s.pick_file) return one(s.pick_file(r.kind));
        break;
    case PickMode::OpenSeveral:
        if (s.pick_files) return s.pick_files(r.kind);
        break;
    case PickMode::Save:
        if (s.save_file) return one(s.save_file(r.suggested));
        break;
    case PickMode::Folder:
        if (s.pick_folder) return one(s.pick_folder());
        break;
    }
    // Reached only when the host left the needed callback unset; `pick` then goes on to its other
    // ways of asking.
    return std::nullopt;
}

}  // namespace pick_parts

// A kind not named here gets the document filters at the end. Where a kind has several filters,
// the first is the broadest or the main one. Only "application" gives an empty list, which
// `picker_filters` leaves empty.
std::vector<FileFilter> open_filters(std::string_view kind) {
    using namespace pick_parts;
    if (kind == "idml")
        return {{"InDesign Markup (IDML)", {"idml"}},
                {"InDesign document (.indd): save it as IDML first", {"indd", "indt", "indb"}}};
    if (kind == "place")
        return {{"Graphics and text", join({&GRAPHICS, &PLACED_TEXT, &MEDIA})},
                {"Graphics", GRAPHICS},
                {"Text (Word, RTF, plain, Excel)", TEXT},
                {"Video and sound", MEDIA}};
    // Re-linking a missing graphic picks a graphic; the form import picks a DTD.
    if (kind == "relink") return {{"Graphics", GRAPHICS}};
    if (kind == "dtd") return {{"DTD", {"dtd"}}};
    if (kind == "images")
        return {{"Images",
                 {"png", "jpg", "jpeg", "gif", "webp", "tif", "tiff", "bmp", "psd", "svg", "PNG", "JPG", "JPEG", "TIF",
                  "TIFF"}}};
    if (kind == "dataMerge") return {{"Data source (CSV, TSV, text, Excel)", {"csv", "tsv", "tab", "txt", "xlsx"}}};
    if (kind == "library") return {{"Object Library", {"bvlib"}}};
    if (kind == "xml") return {{"XML", {"xml"}}};
    if (kind == "book") return {{"Book", {"bvbook"}}};
    if (kind == "icc") return {{"ICC profile", {"icc", "icm"}}};
    if (kind == "script") return {{"Script", {"bvscript", "txt", "json"}}};
    if (kind == "swatches") return {{"Swatch Exchange (ASE)", {"ase"}}};
    if (kind == "printerTemplate") return {{"Printer template (PDF)", {"pdf", "PDF"}}};
    // Applications on this host are programs, without an extension of their own: every file.
    if (kind == "application") return {};
    if (kind == "imageReferences") return {{"Image references (UTF-8)", {"tsv", "txt", "TSV", "TXT"}}};
    return {{"Quendrel (.qdrl) or IDML", {"qdrl", "brivane", "idml"}},
            {"Quendrel (.qdrl)", {"qdrl"}},
            {"Brivane", {"brivane"}},
            {"InDesign Markup (IDML)", {"idml"}}};
}

// Expects a bare file name and compares its last extension without regard to ASCII case:
// "photo.PNG" passes a filter listing "png", "a.tar.gz" is tested as "gz". A leading dot starts a
// hidden name, not an extension, so ".png" passes only a filter without extensions.
bool passes(const FileFilter& filter, std::string_view name) {
    if (filter.extensions.empty()) return true;
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string ext = ascii_lowercase(name.substr(dot + 1));
    for (const std::string& e : filter.extensions)
        if (ascii_lowercase(e) == ext) return true;
    return false;
}

FileFilter all_files_filter() { return {"All files", {}}; }

// "All files" is added only beside real filters; a kind without any already shows everything. Save
// and folder requests have no filters.
std::vector<FileFilter> picker_filters(const PickRequest& request) {
    if (request.mode != PickMode::Open && request.mode != PickMode::OpenSeveral) return {};
    std::vector<FileFilter> filters = open_filters(request.kind);
    if (!filters.empty()) filters.push_back(all_files_filter());
    return filters;
}

std::string pick_title(const PickRequest& request) {
    if (!request.title.empty()) return request.title;
    switch (request.mode) {
    case PickMode::Open:
    case PickMode::OpenSeveral:
        if (request.kind == "place") return "Place";
        if (request.kind == "relink") return "Relink";
        return request.mode == PickMode::Open ? "Open" : "Open Files";
    case PickMode::Save:
        // An export names what it writes; the document's own formats are saved.
        if (request.extension == "pdf") return "Export PDF";
        if (request.extension == "png") return "Export PNG";
        if (request.extension == "idml") return "Export IDML";
        if (request.extension == "epub") return "Export EPUB";
        if (request.extension == "html") return "Export HTML";
        return "Save As";
    case PickMode::Folder: return "Choose a Folder";
    }
    return "Open";
}

namespace pick_parts {

// A path ending in a slash gives an empty name, which `with_extension` relies on to leave such a
// path alone.
std::string_view file_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool exists(const std::string& path) {
    struct stat st {};
    // `lstat` does not follow links, so a symbolic link whose target is gone still counts as
    // existing. A failed call, whatever its reason, counts as no file.
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace pick_parts

// Looks at the last path component only, so dots in folder names do not count. ".profile" and
// "report." have no extension, while "v1.2" has one, "2".
bool has_extension(std::string_view path) {
    const std::string_view name = pick_parts::file_name(path);
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
}

// Any extension already there is kept, even a different one: "/a/notes.txt" with "pdf" stays as it
// is, and "/a/report" becomes "/a/report.pdf".
std::string with_extension(std::string_view path, std::string_view extension) {
    if (extension.empty() || has_extension(path) || pick_parts::file_name(path).empty()) return std::string(path);
    const std::string_view name = pick_parts::file_name(path);
    // These name folders. Without this test ".." would lose a dot below and come out as "..pdf".
    if (name == "." || name == "..") return std::string(path);
    std::string out(path);
    if (out.ends_with('.')) out.pop_back();  // "report." is "report" with its dot typed
    out += '.';
    out += extension;
    return out;
}

std::string without_extension(std::string_view name) {
    if (!has_extension(name)) return std::string(name);
    // Searching the whole string is enough, because `has_extension` has shown that the last dot
    // lies in the last component. Only one extension goes: "a.tar.gz" gives "a.tar".
    return std::string(name.substr(0, name.rfind('.')));
}

SaveTarget save_target(const PickRequest& request, std::string_view picked) {
    SaveTarget target{with_extension(picked, request.extension), false};
    // Asks only about a name the user did not pick: "/a/report" turned into an existing
    // "/a/report.pdf" asks, but an existing "/a/report.pdf" picked as such does not.
    target.asks_again = target.path != picked && pick_parts::exists(target.path);
    return target;
}

namespace pick_parts {

// A save's step behind the extension rule: the picked path gets the request's extension; when
// that names another file that exists, the user is asked before it is replaced.
BrivaneApp::PickThen saving_step(PickRequest request, BrivaneApp::PickThen then) {
    // Request and step are captured by value, since the returned function may run frames after
    // `pick` has returned.
    return [request = std::move(request), then = std::move(then)](
               BrivaneApp& app, Picked paths) -> std::expected<json::Value, std::string> {
        // An empty answer goes through unchanged; `front()` below needs at least one path.
        if (paths.empty()) return then(app, std::move(paths));
        SaveTarget target = save_target(request, paths.front());
        if (!target.asks_again) return then(app, Picked{std::move(target.path)});
        auto pending = std::make_shared<BrivaneApp::PendingPick>();
        pending->request = request;
        // This is the caller's own step, not the wrapped one, so the confirmed path does not go
        // through the extension rule a second time.
        pending->then = then;
        pending->dialog = std::make_shared<file_dialog::State>(file_dialog::confirm_replace(request, target.path));
        // When `finish_pick` runs this step it has already emptied `pending_pick`, so the question
        // takes the free slot and `show_file_dialog` shows it from there.
        app.pending_pick = std::move(pending);
        if (app.request_repaint) app.request_repaint();
        return json::Value();
    };
}

}  // namespace pick_parts

// Tries the sources in order: queued answers, a host picker that answers at once, a host that
// picks later, then an outside picker or the in-window dialog. The first two return the step's own
// result. The others return a null value at once, which means only that the question was asked.
std::expected<json::Value, std::string> BrivaneApp::pick(PickRequest request, PickThen then) {
    if (pending_pick) {
        std::string error = "a file dialog is already open";
        status(error);
        return std::unexpected(std::move(error));
    }
    // Wrapped before any source is tried, so the extension rule holds whichever one answers.
    if (request.mode == PickMode::Save && !request.extension.empty())
        then = pick_parts::saving_step(request, std::move(then));
    if (!queued_picks.empty()) {
        Picked answer = std::move(queued_picks.front());
        // Taken off the queue before the step runs, so a step that picks again gets the next
        // queued answer.
        queued_picks.pop_front();
        return then(*this, std::move(answer));
    }
    if (auto answer = pick_parts::blocking_pick(services, request)) return then(*this, std::move(*answer));
    // A host that lets the user pick later hands picked files back through its queue.
    if (request.mode == PickMode::Open && services.request_pick) {
        // No pending pick is recorded on this path, so `then` does not run for this request.
        services.request_pick(request.kind);
        return json::Value();
    }
    auto pending = std::make_shared<PendingPick>();
    pending->request = request;
    pending->then = std::move(then);
    if (services.pick_async) {
        pending->mailbox = std::make_shared<PickMailbox>();
        // Set before the host is called, so the mailbox can already be polled however early the
        // answer comes.
        pending_pick = pending;
        services.pick_async(request, pending->mailbox, request_repaint ? request_repaint : std::function<void()>());
    } else {
        pending->dialog = std::make_shared<file_dialog::State>(file_dialog::start(request, pick_start_folder()));
        pending_pick = pending;
        if (request_repaint) request_repaint();
    }
    return json::Value();
}

void BrivaneApp::poll_pick() {
    if (!pending_pick || !pending_pick->mailbox) return;
    std::optional<Picked> answer;
    bool ran = true;
    {
        // The lock covers only the copying out. `finish_pick` and the fallback below let go of the
        // mailbox, and its mutex must not be held when it is destroyed.
        std::lock_guard lock(pending_pick->mailbox->mutex);
        answer = std::move(pending_pick->mailbox->answer);
        ran = pending_pick->mailbox->ran;
    }
    if (!answer) return;
    if (!ran) {
        // The outside picker could not run: the in-window dialog asks instead.
        pending_pick->mailbox.reset();
        // Request and step stay in the same pending pick; with a dialog in place of the mailbox,
        // `show_file_dialog` carries it on.
        pending_pick->dialog =
            std::make_shared<file_dialog::State>(file_dialog::start(pending_pick->request, pick_start_folder()));
        return;
    }
    finish_pick(std::move(*answer));
}

// Prefers the active document's folder if its path is absolute, then the folder last browsed, then
// an absolute HOME, and "/" as the last resort.
std::string BrivaneApp::pick_start_folder() const {
    if (const engine::DocState* state = session.active_state(); state && state->path) {
        const std::string folder = state->path->parent_path().string();
        if (!folder.empty() && folder[0] == '/') return folder;
    }
    if (!pick_folder_hint.empty()) return pick_folder_hint;
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? std::string(home) : std::string("/");
}

void BrivaneApp::show_file_dialog() {
    if (!pending_pick || !pending_pick->dialog) return;
    // The dialog may finish the pick, and the step it runs may ask for another.
    const std::shared_ptr<file_dialog::State> dialog = pending_pick->dialog;
    if (auto answer = file_dialog::show(*dialog)) {
        // Stored before the step runs, so a pick made by that step can already start here. A
        // replace question involves no browsing and leaves the hint alone.
        if (!dialog->confirm_only) pick_folder_hint = dialog->folder;
        finish_pick(std::move(*answer));
    }
}

// Ends a delayed pick. The caller of `pick` is long gone, so an error from the step has to be
// reported here.
void BrivaneApp::finish_pick(Picked answer) {
    // Emptied before the step runs; otherwise a step that asks for another file would be refused
    // because a dialog is already open.
    const std::shared_ptr<PendingPick> done = std::move(pending_pick);
    pending_pick.reset();
    if (!done || !done->then) return;
    // An error becomes the status text, unless the step said something itself.
    const std::uint64_t said = status_serial;
    auto result = done->then(*this, std::move(answer));
    if (!result && status_serial == said) refuse(result.error());
}

}  // namespace brivane::ui
