#pragma once
// The system font scan's cheap reading of a font file: the family, style and script group of each
// face, from a few small tables read with bounded reads, never the whole file; and the character
// coverage of a file, from its character maps alone.
//
// Font files are outside input: every read has a fixed length at a fixed offset, and a read that
// fails or meets the end of the file counts as absent. A damaged face is left out; nothing is
// reported. Names are repaired with U+FFFD where they are decoded.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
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

// The faces of one font file (at most the first 256 members of a collection). Only faces the
// loader can open are listed: an OpenType version tag, and head, hhea and maxp tables of their
// minimum lengths inside the file (a collection's whole offset table too).
std::vector<ScannedFace> file_face_names(const ReadAt& read);
// The same over an open file (read with pread).
std::vector<ScannedFace> file_face_names(int fd);

// One range of characters, both ends included.
struct CharRange {
    char32_t first = 0, last = 0;
    friend bool operator==(const CharRange&, const CharRange&) = default;
};

// The characters the faces of a font file of `size` bytes map, as sorted, disjoint ranges, read
// from each face's character map alone (every member of a collection that the loader takes, up
// to 1,024). Every character a face of the file covers is listed; a damaged face may add some it
// does not. No read reaches past `size`; a file without a readable character map lists nothing.
std::vector<CharRange> file_coverage(const ReadAt& read, std::uint64_t size);

// What per-character fallback knows of a catalogued file without reading it whole.
struct FileCoverage {
    std::filesystem::path path;
    std::vector<CharRange> ranges;
    bool covers(char32_t ch) const;
};

// A file's size and modification time: a file read before counts as unchanged while both are.
struct FileStamp {
    std::uint64_t size = 0;
    std::filesystem::file_time_type modified{};
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
// The stamp of a file (links followed); none when its metadata cannot be read.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// Catalogued font files whose read added no face to the database, each with the stamp it had then.
// They are not read again during the run unless their size or modification time changes, so a
// family whose files never make a face costs one read, not one per lookup. Any thread may use it;
// its lock is taken alone.
class UnusedFiles {
public:
    bool contains(const std::filesystem::path& path, const FileStamp& stamp) const;
    void add(const std::filesystem::path& path, const FileStamp& stamp);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, FileStamp> files_;
};

// Table reads of the scan are bounded by these sizes.
inline constexpr std::uint64_t SCAN_NAME_LIMIT = 1'048'576;
inline constexpr std::uint64_t SCAN_SMALL_TABLE_LIMIT = 65'536;  // OS/2 and meta
inline constexpr std::uint64_t SCAN_CMAP_LIMIT = 4'194'304;
inline constexpr std::uint32_t SCAN_MEMBER_LIMIT = 256;

}  // namespace brivane::fonts
