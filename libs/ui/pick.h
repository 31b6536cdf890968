#pragma once
// File pickers as the interface asks for them. What is asked (one file to open, several, a file
// to save, a folder) and the answer (the chosen paths, none when cancelled) are plain records, so
// that the same request can be answered by a test's queued answer, by a host's blocking dialog,
// by a picker running beside the frame loop, or by the in-window file dialog.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivane::ui {

enum class PickMode : std::uint8_t { Open, OpenSeveral, Save, Folder };

struct PickRequest {
    PickMode mode = PickMode::Open;
    std::string kind;       // which files the open modes offer (`open_filters`)
    std::string suggested;  // the file name a save dialog starts with
    // What a save adds to a typed name that has no extension of its own ("qdrl", "pdf"), before
    // any question about replacing a file; empty: the name is taken as typed.
    std::string extension{};
    // The picker's title in English, when the road that asks names it ("Package", "Relink");
    // empty: the title `pick_title` derives from the request.
    std::string title{};
    bool operator==(const PickRequest&) const = default;
};

// The chosen paths, in the picker's order; empty when the user cancelled.
using Picked = std::vector<std::string>;

// A picker's file filter: the name shown and the extensions, without the dot.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
    bool operator==(const FileFilter&) const = default;
};

// The filters the open dialogs offer for a kind of file, in order. Kinds compare exactly; any
// other kind, the empty one included, gets the program's documents; an application is any file
// (no filter).
std::vector<FileFilter> open_filters(std::string_view kind);

// Whether a file name passes a filter: its extension (after the last dot, not a leading one)
// equals one of the filter's, capitals and small letters alike (a camera's PHOTO.JPG is a
// "jpg"). A filter without extensions passes every name.
bool passes(const FileFilter& filter, std::string_view name);

// The filter that lists every file, offered last by the in-window dialog.
FileFilter all_files_filter();

// The filters every picker offers for a request, in order: for the open modes the kind's
// (`open_filters`) with every file last; none for a save or a folder. The in-window dialog and
// an outside picker offer the same list.
std::vector<FileFilter> picker_filters(const PickRequest& request);

// A picker's title, in English (translated where it is shown): the one the request names, else
// what the request is for: "Place" for placing, "Relink" for a file to relink to, "Export PDF" for
// a save that writes a PDF (and so for the other exports), "Save As" for other saves.
std::string pick_title(const PickRequest& request);

// Whether the file name of a path has an extension: a dot after its first character.
bool has_extension(std::string_view path);
// The path with ".{extension}" added when its file name has no extension (and `extension` is
// not empty); else the path unchanged.
std::string with_extension(std::string_view path, std::string_view extension);
// A file name without its extension: "report.qdrl" gives "report"; a name without one, or a
// leading dot's ("." files), unchanged.
std::string without_extension(std::string_view name);

// The path a save will write: the picked path with the request's extension added. When that
// adds an extension and names a file that exists, the picker's own question (if any) was about
// another name: `asks_again` is then true, and the caller asks before replacing it.
struct SaveTarget {
    std::string path;
    bool asks_again = false;
};
SaveTarget save_target(const PickRequest& request, std::string_view picked);

// Where an outside picker leaves its answer for the frame loop to take: written once, from the
// picker's thread. `ran` is false when the picker could not run at all (the in-window dialog then
// takes over).
struct PickMailbox {
    std::mutex mutex;
    std::optional<Picked> answer;
    bool ran = true;
};

}  // namespace brivane::ui
