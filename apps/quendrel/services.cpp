#include "services.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/spawn.h"
#include "format/package.h"
#include "json/utf8.h"

namespace quendrel {

namespace fs = std::filesystem;
using brivane::ui::Services;

namespace {

using List = std::vector<std::string>;

const List GRAPHICS = {"png", "jpg", "jpeg", "gif", "webp", "tif", "tiff", "bmp", "psd", "svg", "pdf", "ai", "eps"};
const List TEXT = {"docx", "rtf", "txt", "md", "xlsx"};
// Applications on this host are programs, without an extension of their own: the picker starts
// where they are installed and shows every file.
const std::string APPLICATIONS_START = "--filename=/usr/bin/";

// Text as the combined filter lists it, with the documents that place as pages.
const List PLACED_TEXT = {"txt", "docx", "rtf", "md", "xlsx", "idml", "brivane"};
const List MEDIA = {"mp4", "m4v", "mov", "webm", "mp3", "m4a", "wav", "ogg"};

List join(std::initializer_list<const List*> parts) {
    List out;
    for (const List* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

bool has_display() {
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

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
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// A chosen path as text: bytes that are not UTF-8 become U+FFFD.
std::string path_text(std::string_view bytes) { return brivane::json::utf8::repair_subparts(bytes); }

std::optional<std::string> one_path(std::optional<std::string> out) {
    if (!out) return std::nullopt;
    if (!out->empty() && out->back() == '\n') out->pop_back();
    if (out->empty()) return std::nullopt;
    return path_text(*out);
}

}  // namespace

std::vector<FileFilter> open_filters(std::string_view kind) {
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
    if (kind == "printerTemplate") return {{"Gabarit d'imprimeur (PDF)", {"pdf", "PDF"}}};
    if (kind == "application") return {};
    if (kind == "imageReferences") return {{"Références des images (UTF-8)", {"tsv", "txt", "TSV", "TXT"}}};
    return {{"Quendrel (.qdrl) or IDML", {"qdrl", "brivane", "idml"}},
            {"Quendrel (.qdrl)", {"qdrl"}},
            {"Brivane", {"brivane"}},
            {"InDesign Markup (IDML)", {"idml"}}};
}

std::vector<std::string> pick_file_args(std::string_view kind, bool multiple) {
    std::vector<std::string> args = {"--file-selection"};
    if (multiple) args.insert(args.end(), {"--multiple", "--separator=\n"});
    else if (kind == "application") args.emplace_back(APPLICATIONS_START);
    for (const FileFilter& f : open_filters(kind)) {
        std::string arg = "--file-filter=" + f.name + " |";
        for (const std::string& ext : f.extensions) arg += " *." + ext;
        args.push_back(std::move(arg));
    }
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
    if (!ran || !ran->succeeded()) return std::nullopt;
    return std::move(ran->out);
}

void open_in_browser(const std::string& url) {
    if (!brivane::ui::web_url(url)) return;
    if (auto program = find_on_path("xdg-open")) (void)brivane::engine::spawn::start_detached({*program, url});
}

std::optional<std::vector<std::string>> open_file_argv(const std::optional<std::string>& application,
                                                       const std::string& path, const std::string& xdg_open) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec || !absolute.is_absolute()) return std::nullopt;
    if (application) return std::vector<std::string>{*application, absolute.string()};
    return std::vector<std::string>{xdg_open, absolute.string()};
}

std::expected<void, std::string> open_file(const std::optional<std::string>& application, const std::string& path) {
    const auto has_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
    if (has_nul(path) || (application && (application->empty() || has_nul(*application))))
        return std::unexpected(std::string(std::strerror(EINVAL)));
    std::optional<std::string> xdg_open;
    if (!application) {
        xdg_open = find_on_path("xdg-open");
        if (!xdg_open) return std::unexpected(std::string(std::strerror(ENOENT)));
    }
    const auto argv = open_file_argv(application, path, xdg_open.value_or(""));
    if (!argv) return std::unexpected(std::string(std::strerror(ENOENT)));
    if (auto started = brivane::engine::spawn::start_detached(*argv); !started)
        return std::unexpected(std::string(std::strerror(started.error())));
    return {};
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
    if (headless || !has_display()) return s;
    s.open_url = open_in_browser;
    s.clipboard_text = []() -> std::optional<std::string> {
        const bool wayland = std::getenv("WAYLAND_DISPLAY") && *std::getenv("WAYLAND_DISPLAY");
        auto program = find_on_path(wayland ? "wl-paste" : "xclip");
        if (!program) return std::nullopt;
        auto text = wayland ? run_capture(*program, {"--no-newline", "--type", "text/plain"})
                            : run_capture(*program, {"-selection", "clipboard", "-o"});
        if (!text) return std::nullopt;
        return path_text(*text);
    };
    auto program = dialog_program();
    if (!program) return s;
    const std::string zenity = *program;
    s.pick_file = [zenity](const std::string& kind) {
        return one_path(run_capture(zenity, pick_file_args(kind, false)));
    };
    s.pick_files = [zenity](const std::string& kind) {
        std::vector<std::string> paths;
        auto out = run_capture(zenity, pick_file_args(kind, true));
        if (!out) return paths;
        std::string_view rest = *out;
        while (!rest.empty()) {
            const size_t nl = rest.find('\n');
            if (nl != 0) paths.push_back(path_text(rest.substr(0, nl)));
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
        return paths;
    };
    s.pick_folder = [zenity] { return one_path(run_capture(zenity, {"--file-selection", "--directory"})); };
    s.save_file = [zenity](const std::string& name) {
        return one_path(run_capture(zenity, {"--file-selection", "--save", "--filename=" + name}));
    };
    return s;
}

void show_error(std::string_view text) {
    if (auto zenity = dialog_program())
        (void)run_capture(*zenity, {"--error", "--no-markup", "--text=" + std::string(text)});
}

}  // namespace quendrel
