#pragma once
// Placed images opened in an external editor and watched for changes: the file's stamp, the
// watch list the app object keeps, and the path helpers the workflow screens share. The launch
// (`quendrel::edit_original`) and the per-frame watcher (`quendrel::watch_links`) are declared
// with the other regions in ui/regions.h.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::quendrel {

// A file's state as last seen: modification time in nanoseconds since 1970-01-01 UTC, and size
// in bytes.
using Stamp = std::pair<unsigned __int128, std::uint64_t>;

// The file's stamp; none when its metadata cannot be read or it was modified before 1970.
std::optional<Stamp> file_stamp(const std::string& path);

// One image opened in an external editor and polled for changes.
struct WatchedLink {
    std::optional<Stamp> stamp;  // none when examining the file failed
    std::string path;            // the file opened in the editor
    std::uint64_t doc = 0;       // the uid of the document active at the launch; 0 when none was
    std::uint64_t asset = 0;     // the document asset the file feeds
    bool pending = false;        // a change was seen and not yet applied
    bool operator==(const WatchedLink&) const = default;
};

// The watch list holds at most this many entries; a launch beyond drops the oldest.
inline constexpr std::size_t MAX_WATCHED_LINKS = 64;

// The path's last component (trailing separators and "." components do not count), invalid UTF-8
// replaced by U+FFFD; the whole path when it has no such name (empty, a root, or ending in "..").
std::string file_name(std::string_view path);

// The key of the path's kind in "imageEditors": the text after the last "." of its last
// component, lower-cased, unless that dot comes first; otherwise the empty text.
std::string extension_key(std::string_view path);

// An application's name as the status shows it: its file name without its trailing ".app"s, and
// then without its trailing ".exe"s.
std::string application_label(std::string_view application);

// The watcher's poll at interface time `now` (seconds): at most once a second, each watched
// file's stamp taken again; a change that has stayed for one poll is reloaded with "links.update"
// while its document is the active one.
void poll_links(BrivaneApp& app, double now);

}  // namespace brivane::ui::quendrel
