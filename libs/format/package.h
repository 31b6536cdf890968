#pragma once
// The native document file: a zip package, or a bare JSON document.
//
// The package holds, in this order: "mimetype" (stored, "application/vnd.brivane+zip"),
// "meta.json" ({"format": 1, "generator": ...}), "document.json" (the document record, deflated)
// and one "assets/{id}.{ext}" entry per asset with bytes (images that are compressed already are
// stored, the rest deflated). Bytes that do not begin with a zip signature are read as a bare
// JSON document.
//
// Reading is hostile-input safe: entry names are only compared, never used as paths; only
// regular-file entries are read (an entry whose Unix attributes carry permission bits without a
// file type, as some writers make them, is a regular file); a name given twice is refused; the
// entry count, the size of each entry and the size of all of
// them (absolute, and relative to the size of the file) are bounded by `Limits`, on the sizes the
// zip declares and again while inflating; JSON nesting is bounded by `json::MAX_DEPTH`. A bad
// file answers an error and nothing else.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "doc/document.h"
#include "pkg/zip.h"

namespace brivane::format {

inline constexpr std::string_view MIMETYPE = "application/vnd.brivane+zip";
inline constexpr std::string_view GENERATOR = "Quendrel 0.4.1";
// The package format this build writes and the newest it reads.
inline constexpr std::int64_t FORMAT = 1;

// What a package may hold (the zip layer's bounds). Tests shrink it to reach each bound with
// small files.
using Limits = pkg::Limits;

class FormatError {
public:
    enum class Kind : std::uint8_t { NotDocument, Newer, Record, Write, Io };

    // "not a Brivane document: {reason}"; a reason given as a finished text is its own template.
    static FormatError not_document(std::string reason) { return not_document(pkg::plain(std::move(reason))); }
    static FormatError not_document(const pkg::Warning& reason);
    // `format` as the file writes it.
    static FormatError newer(std::string format) { return {Kind::Newer, std::move(format)}; }
    // The record reader's or the integrity check's text, passed on; bytes of the input it
    // quotes that are not UTF-8 become U+FFFD.
    static FormatError record(std::string text);
    static FormatError write(std::string text) { return {Kind::Write, std::move(text)}; }
    static FormatError io(std::string text) { return {Kind::Io, std::move(text)}; }
    // A file operation that failed: "{path}: {cause}", the cause the system's message
    // (`std::strerror(err)`, in English) or a fixed text ("not a regular file"); both are kept
    // beside the text for a caller that tells them in another language.
    static FormatError io_failure(std::string path, std::string cause);
    static FormatError io_failure(const std::filesystem::path& path, int err);
    // A file larger than its reader takes: "{path}: larger than {} MiB" (a whole number of MiB),
    // else "{path}: larger than {} bytes"; the template and its values kept beside the text.
    static FormatError too_large(std::string path, std::uint64_t max_bytes);

    Kind kind() const { return kind_; }
    // "not a Brivane document: {reason}", "document is from a newer Brivane (format {}); please
    // update", or the text as given.
    std::string message() const;
    // The path and cause of an `io_failure`; empty for every other error.
    const std::string& path() const { return path_; }
    const std::string& cause() const { return cause_; }
    // The text as its template and values, for a caller that tells it in another language; an
    // empty template for an error that has none (its text is all there is).
    const std::string& key() const { return key_; }
    const std::vector<std::string>& args() const { return args_; }
    // Equal when they say the same: the template kept beside the text does not count.
    bool operator==(const FormatError& o) const {
        return kind_ == o.kind_ && detail_ == o.detail_ && path_ == o.path_ && cause_ == o.cause_;
    }

private:
    FormatError(Kind k, std::string detail) : kind_(k), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
    std::string path_, cause_;
    std::string key_;
    std::vector<std::string> args_;
};

template <class T>
using FormatResult = std::expected<T, FormatError>;

struct Opened {
    doc::Document document;
    std::vector<std::string> warnings;  // e.g. an asset whose entry is missing
};

// The package bytes of a document. Fails when the record cannot be written (a number that is
// not finite) or the zip cannot be built.
[[nodiscard]] FormatResult<std::vector<std::uint8_t>> save(const doc::Document& document);
// The document.json text alone (what `save` deflates), for those who need the bare form.
[[nodiscard]] FormatResult<std::string> document_text(const doc::Document& document);

// Reads package bytes or a bare JSON document; the document passed the integrity check.
[[nodiscard]] FormatResult<Opened> from_bytes(std::span<const std::uint8_t> bytes, const Limits& limits = {});

// Replaces `path` with `bytes` atomically: a temporary file beside it is written, flushed to
// disk (unless `sync` is false), renamed over it, and the folder flushed. On failure the old
// file is untouched and the temporary file removed.
//
// What the user set up stays: a symbolic link is followed and the file it points to replaced
// (the link stays a link); a file that exists keeps its permission bits, and its group where
// the system permits. The temporary name is ".{name}.tmp-XXXXXX", its name part shortened to
// fit the file system's name limit; the writer holds an advisory lock on it while it lives, so
// the temporaries of ours that a crash left beside the target (none holds their lock) are
// removed first.
[[nodiscard]] FormatResult<void> write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                            bool sync = true);
// The bytes of a file handed over in turn: each call gives the next pieces (valid until the next
// call), an empty list at the end.
using FilePieces = std::function<std::span<const std::span<const std::uint8_t>>()>;
// The same for a file made of pieces held apart, each batch written as it comes (while it is
// still in the cache of whoever made it), never joined into one buffer.
[[nodiscard]] FormatResult<void> write_file_pieces(const std::filesystem::path& path, const FilePieces& next,
                                                   bool sync = true);
// Pieces from a source that can fail part way (a file made as it is written): its error ends the
// write as a `Write` error with its text, the temporary removed and the old file untouched.
using FalliblePieces = std::function<std::expected<std::span<const std::span<const std::uint8_t>>, std::string>()>;
[[nodiscard]] FormatResult<void> write_file_made(const std::filesystem::path& path, const FalliblePieces& next,
                                                 bool sync = true);
// Creates the new file `path` holding `bytes`, atomically and without replacing anything: the
// same temporary as `write_file`, renamed only when the name is free (never through a symbolic
// link). False when something already has the name (nothing is written); the system's reason
// otherwise, with nothing left behind.
[[nodiscard]] FormatResult<bool> create_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                             bool sync = true);
// Removes every stale temporary of `write_file` in `folder` (a regular file of this user named
// ".{name}.tmp-XXXXXX" whose lock nobody holds), for folders whose file names change between runs.
void remove_stale_temporaries(const std::filesystem::path& folder);

// The largest file `read_file` reads by default: more than a package may hold.
inline constexpr std::uint64_t MAX_FILE_BYTES = std::uint64_t{4} << 30;

// The whole file, or the system's reason ("{path}: {reason}"). Only a regular file is read (a
// FIFO or a device is refused at once, never waited on), and only one of at most `max_bytes`,
// judged by its size before it is read ("{path}: larger than {n} MiB", or "{n} bytes").
[[nodiscard]] FormatResult<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path,
                                                                std::uint64_t max_bytes = MAX_FILE_BYTES);

}  // namespace brivane::format
