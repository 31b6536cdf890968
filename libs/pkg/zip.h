#pragma once
// Zip archives in memory, over libzip: reading hostile packages within stated bounds, and writing
// packages in a fixed entry order.
//
// Reading: entry names are compared byte for byte, never used as paths; a name given twice is
// refused; the entry count, the size of one entry and of all entries read (absolute, and relative
// to the archive's size) are bounded by `Limits`. libzip does not hold entries to the sizes they
// declare, so a read is capped while it inflates: no buffer is sized from what the archive says,
// and an entry that inflates to more or less than it declares is refused.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "pkg/warning.h"

struct zip;  // libzip's archive (zip_t)

namespace brivane::pkg {

// What an archive may hold. Tests shrink it to reach each bound with small files.
struct Limits {
    std::uint64_t entries = 65536;
    std::uint64_t entry_bytes = std::uint64_t{1} << 30;  // one entry, inflated
    std::uint64_t total_bytes = std::uint64_t{4} << 30;  // every entry read, inflated
    // Past the first `free_bytes` of inflated data, at most `ratio` times the archive's size.
    std::uint64_t free_bytes = std::uint64_t{64} << 20;
    std::uint64_t ratio = 250;
};

// The most inflated bytes one reading of an archive of `archive_bytes` may produce.
std::uint64_t inflate_cap(const Limits& limits, std::uint64_t archive_bytes);

class ZipError {
public:
    enum class Kind : std::uint8_t {
        Invalid,        // "invalid Zip archive: {}"
        Unsupported,    // "unsupported Zip archive: {}"
        NotFound,       // "specified file not found in archive"
        WrongPassword,  // "provided password is incorrect"
        Io,             // "i/o error"
        TooLarge,       // a bound of `Limits` passed; the text says which
        NotRegular,     // a folder, link or device entry read as a file
        Write,          // the archive could not be written; libzip's text
        Library,        // "cannot open the library {}": libzip is not installed
    };

    // A detail given as a finished text is its own template.
    ZipError(Kind kind, std::string detail) : ZipError(kind, plain(std::move(detail))) {}
    ZipError(Kind kind, Warning detail) : kind_(kind), detail_(detail.text()), said_(std::move(detail)) {}
    // The error for a libzip error code, with libzip's text as the detail.
    static ZipError from_libzip(int code, std::string text);

    Kind kind() const { return kind_; }
    // libzip's text, or what was wrong ("more than 64 entries", "`a.xml` is too large").
    const std::string& detail() const { return detail_; }
    // The detail as its template and values ("more than {} entries", {"64"}), for a caller that
    // tells it in another language; libzip's text is a template of its own.
    const Warning& detail_said() const { return said_; }
    std::string message() const;
    // The message as its template and values: its text is `message()`.
    Warning reason() const;
    // The same, the reader's own bounds (an entry too large, or no regular file) told as faults
    // of the archive: for a reader of a format held in one.
    Warning archive_reason() const;
    // Equal when they say the same: the template kept beside the text does not count.
    bool operator==(const ZipError& o) const { return kind_ == o.kind_ && detail_ == o.detail_; }

private:
    Kind kind_;
    std::string detail_;
    Warning said_;
};

template <class T>
using ZipResult = std::expected<T, ZipError>;

struct ZipEntry {
    std::string name;        // as stored, not necessarily UTF-8
    std::uint64_t size = 0;  // the inflated size the archive declares
    bool regular = true;     // false for folders, links and devices
};

// An archive opened over bytes the caller keeps alive as long as the reader.
class ZipReader {
public:
    // Refuses what is not a zip archive, an inconsistent one, a name given twice ("duplicate entry
    // `{}`"), more than `limits.entries` entries ("more than {} entries") and a regular entry
    // declaring more than `limits.entry_bytes` ("`{}` is too large").
    static ZipResult<ZipReader> open(std::span<const std::uint8_t> bytes, const Limits& limits = {});

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The index of the entry named exactly `name` (case-sensitive).
    std::optional<std::size_t> find(std::string_view name) const;
    // The sum of the declared sizes of the regular entries.
    std::uint64_t declared_bytes() const;

    // The inflated bytes of entry `index`: TooLarge ("`{}` is too large") past `limits.entry_bytes`
    // or the reader's remaining budget, NotRegular for other entries, Invalid when the entry is
    // damaged or its size is not the one declared ("larger than it says", "shorter than it says").
    ZipResult<std::string> read(std::size_t index);
    // The entry named exactly `name`; NotFound when there is none.
    ZipResult<std::string> read(std::string_view name);

private:
    ZipReader() = default;

    struct Closer {
        void operator()(zip* z) const;
    };
    std::unique_ptr<zip, Closer> archive_;
    std::vector<ZipEntry> entries_;
    Limits limits_;
    std::uint64_t cap_ = 0;
    std::uint64_t used_ = 0;
};

// Builds an archive in memory. Entries are written in the order they are added.
class ZipWriter {
public:
    enum class Method : std::uint8_t { Store, Deflate };

    struct Options {
        // Every entry's time as a DOS time and date; none for the current time.
        std::optional<std::pair<std::uint16_t, std::uint16_t>> dos_time;
        // The deflate level, 1 to 9; 0 for libzip's default.
        std::uint32_t level = 0;
    };
    // 1980-01-01 00:00, the earliest DOS time.
    static constexpr std::pair<std::uint16_t, std::uint16_t> EPOCH{0, (1 << 5) | 1};

    ZipWriter();
    explicit ZipWriter(Options options);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter();

    // Adds an entry over bytes that must stay alive until `finish` returns.
    void add(std::string_view name, std::span<const std::uint8_t> bytes, Method method);
    void add(std::string_view name, std::string_view bytes, Method method);
    // Adds an entry over bytes the writer keeps.
    void add_owned(std::string_view name, std::string bytes, Method method);

    // The archive's bytes, or the first failure (of any `add`, or of closing the archive).
    ZipResult<std::vector<std::uint8_t>> finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Writes an archive as it is made, one entry at a time, for packages too large to hold whole:
// each `add` appends the entry's local header and data to `out`, ready to be written and dropped;
// `finish` appends the central directory. Entries keep the order they are added; a name given
// twice is refused, as is, in this plain (not Zip64) archive, an entry past 65,535 or 4 GiB.
class ZipStream {
public:
    using Method = ZipWriter::Method;

    explicit ZipStream(ZipWriter::Options options = {});

    ZipResult<void> add(std::string_view name, std::span<const std::uint8_t> bytes, Method method,
                        std::vector<std::uint8_t>& out);
    ZipResult<void> add(std::string_view name, std::string_view bytes, Method method, std::vector<std::uint8_t>& out);
    ZipResult<void> finish(std::vector<std::uint8_t>& out);

    // The archive's size so far.
    std::uint64_t written() const { return offset_; }

private:
    struct Central {
        std::string name;
        std::uint32_t crc = 0;
        std::uint32_t packed = 0;
        std::uint32_t size = 0;
        std::uint32_t offset = 0;
        std::uint16_t method = 0;
    };
    ZipWriter::Options options_;
    std::pair<std::uint16_t, std::uint16_t> time_;
    std::vector<Central> central_;
    std::unordered_set<std::string> names_;
    std::uint64_t offset_ = 0;
};

}  // namespace brivane::pkg
