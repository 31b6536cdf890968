#pragma once
// The system font scan's cheap reading of a font file: the family, style and script group of each
// face, from a few small tables read with bounded reads, never the whole file.
//
// Font files are outside input: every read has a fixed length at a fixed offset, and a read that
// fails or meets the end of the file counts as absent. A damaged face is left out; nothing is
// reported. Names are repaired with U+FFFD where they are decoded.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fonts/group.h"

namespace brivane::fonts {

// One face read from a file during the scan.
struct ScannedFace {
    std::string family;
    std::string style;
    std::optional<std::string> second_name;
    FontGroup group = FontGroup::Other;
    friend bool operator==(const ScannedFace&, const ScannedFace&) = default;
};

// Fills `into` with the bytes at `offset`; false when the read fails or meets the end.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> into)>;

// The faces of one font file (at most the first 256 members of a collection).
std::vector<ScannedFace> file_face_names(const ReadAt& read);
// The same over an open file (read with pread).
std::vector<ScannedFace> file_face_names(int fd);

// Table reads of the scan are bounded by these sizes.
inline constexpr std::uint64_t SCAN_NAME_LIMIT = 1'048'576;
inline constexpr std::uint64_t SCAN_SMALL_TABLE_LIMIT = 65'536;  // OS/2 and meta
inline constexpr std::uint64_t SCAN_CMAP_LIMIT = 4'194'304;
inline constexpr std::uint32_t SCAN_MEMBER_LIMIT = 256;

}  // namespace brivane::fonts
