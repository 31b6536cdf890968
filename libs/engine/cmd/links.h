#pragma once
// Links to placed files: each asset's link status, its placements, and the rows that relink,
// reload, embed, select and hand placed files to another program for editing. A linked file is
// read only when it is a regular file of at most MAX_SOURCE_BYTES (a FIFO or a device never
// blocks the caller); it is measured by `render::image_size`.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/ids.h"
#include "engine/error.h"
#include "json/value.h"

namespace brivane::doc {
struct Asset;
struct Document;
}  // namespace brivane::doc

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::links {

// The last component of a path as text (ill-formed UTF-8 repaired) when it is a plain name:
// not empty, not "." or "..", no "/". None otherwise ("/", "a/", "a/..").
std::optional<std::string> plain_name(std::string_view path);

// "embedded" (no link), "missing" (no metadata, not a regular file, too large, or unreadable),
// "modified" (another size, read not at all, or other bytes) or "ok" (the same bytes).
std::string_view status(const doc::Asset& asset);
// What keeps the placed file from showing, when the renderer gave up on it: "too slow to draw"
// for a PDF page that passed its drawing deadline (it shows as a grey box). None otherwise.
std::optional<std::string> drawing(const doc::Asset& asset);
// The status-bar text for that: "{name}: the page took too long to draw and shows as a grey box",
// the name a value of the template.
Said drawing_message(const doc::Asset& asset);
// What the file system says of the document's linked files (whether each is there, its size, its
// change time and its identity), digested: it changes whenever `status` of one may have. Cheap:
// no file is read.
std::uint64_t link_files_digest(const doc::Document& d);

// A linked file's bytes and natural size.
struct Loaded {
    std::vector<std::uint8_t> bytes;
    std::array<std::uint32_t, 2> size{};
};
// Reads and measures the file: the document error "{path}: {reason}" when it cannot be read,
// the bad parameters of `links` "{path}: unsupported or corrupt image" when it cannot be measured.
EngineResult<Loaded> reload(const std::string& path);

// The items placing the asset: spreads, then parent spreads, each item before its members.
std::vector<doc::ItemId> uses(const doc::Document& d, doc::AssetId asset);

// Puts `bytes` into `folder` (made with its parents) as `name`, or "{stem} ({n}){suffix}" for n
// from 2 to 999 when the name holds other contents; a regular file with the same bytes is reused.
// Files are written whole under a temporary name and renamed only when the name is free (never
// over anything, never through a symbolic link); only a regular file counts as holding the same
// bytes. Gives the path used, as text.
EngineResult<std::string> write_copy(const std::filesystem::path& folder, std::string_view name,
                                     std::span<const std::uint8_t> bytes);

// The folder that copies of an unsaved document's placed files go to:
// "$TMPDIR/brivane-{uid}/Tamsivo images", whose parent is this user's own folder, mode 0700
// (checked without following links); "{folder}: {reason}" when it cannot be had.
EngineResult<std::filesystem::path> private_folder();

// The handler of `links.editTarget`.
EngineResult<json::Value> edit_target(Session& session, const json::Value& params);

}  // namespace brivane::engine::cmd::links
