#pragma once
// Incremental updates of finished PDF bytes: the shared toolkit of every pass that amends a file
// after it was written (output intents, form fields, page entries, viewer settings), and the
// passes that add page entries (transitions, durations, blend groups) and catalog entries. The passes
// do not parse PDF in general; they look for fixed byte texts that our writer guarantees (see
// writer/document.h), read the last trailer, find object bodies, splice entries into
// dictionaries and append objects, a cross-reference section and a trailer.
//
// Input is read-only and may be any bytes (damaged or foreign files included): every function
// answers "none" when what it needs is missing, and an update either returns complete new bytes
// or nothing, never part of a file. Text read from the bytes as UTF-8 (the trailer) has
// ill-formed sequences replaced by U+FFFD, which leaves keys and numbers intact.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdf/bytes.h"
#include "pdf/options.h"

namespace brivane::doc {
struct PageTransition;
enum class BlendSpace;
}  // namespace brivane::doc

namespace brivane::pdf::transitions {

// The white space that the updates trim: space, tab, line feed, carriage return, form feed,
// vertical tab.
bool is_space(char c);
std::string_view trim_space(std::string_view s);

// First position at or after `start` where `needle` (never empty) lies wholly inside the bytes.
std::optional<std::size_t> find(ByteView bytes, std::string_view needle, std::size_t start = 0);
// Last position of `needle`.
std::optional<std::size_t> rfind(ByteView bytes, std::string_view needle);
// The unsigned decimal after the first `key`, past any white space; none when the key is
// missing, no digit follows (a sign is not accepted) or the number exceeds 64 bits.
std::optional<std::uint64_t> int_after(std::string_view text, std::string_view key);

// What an update needs of the file's last trailer.
struct TrailerValues {
    std::uint64_t size = 0;             // /Size
    std::uint64_t root = 0;             // /Root's object number
    std::uint64_t prev = 0;             // the last startxref value: the next trailer's /Prev
    std::optional<std::uint64_t> info;  // /Info's object number
    // "/ID" through the first "]" after it, verbatim; none when that text holds a "/" (an ID is
    // two strings: a slash there would add keys to the next trailer)
    std::optional<std::string> id_text;
    bool operator==(const TrailerValues&) const = default;
};
std::optional<TrailerValues> last_trailer(ByteView bytes);

// An object's body: from just after its header "N 0 obj" to its first "endobj".
struct Body {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool operator==(const Body&) const = default;
};

// Where each object's newest copy lies, read once from the cross-reference chain (startxref,
// each classic section, /Prev). A lookup checks that "N 0 obj" stands at the listed offset
// directly after a line feed. When the chain cannot be read, or its entry is wrong, the lookup
// falls back to searching the text backwards for the last "\nN 0 obj" (which stream data can
// fool; the chain cannot). Keeps a view of the bytes: they must outlive the index.
class Index {
public:
    explicit Index(ByteView bytes);
    std::optional<Body> object(std::uint64_t num) const;
    std::optional<std::string_view> body(std::uint64_t num) const;
    // Whether the chain was read (lookups go through it).
    bool chained() const { return chained_; }

private:
    std::optional<Body> search(std::uint64_t num) const;
    void note(std::uint64_t num, std::optional<std::size_t> offset);

    // Per object number: 0 not listed, FREE free (or another generation), else offset + 1.
    static constexpr std::uint64_t FREE = ~std::uint64_t{0};
    ByteView bytes_;
    std::vector<std::uint64_t> dense_;                         // numbers below the trailer's /Size
    std::unordered_map<std::uint64_t, std::uint64_t> sparse_;  // the others
    bool chained_ = false;
};

// One-off lookup (builds an index); updates keep one `Index` for all their lookups.
std::optional<Body> object(ByteView bytes, std::uint64_t num);

// The page object numbers listed in the /Kids of the catalog's /Pages node, in order.
std::optional<std::vector<std::uint64_t>> page_objects(const Index& index, std::uint64_t catalog);
std::optional<std::vector<std::uint64_t>> page_objects(ByteView bytes, std::uint64_t catalog);

// Entries spliced into a dictionary body before its last ">>": verbatim keeps the body's own
// white space; trimmed strips white space around both halves. None when the body has no ">>".
std::optional<std::string> splice_verbatim(std::string_view body, std::string_view entries);
std::optional<std::string> splice_trimmed(std::string_view body, std::string_view entries);

// Order of the one-entry subsections of an update's cross-reference section.
enum class XrefOrder : std::uint8_t { Append, Sorted };

// One incremental update: a copy of the input (plus a line feed when it does not end in one),
// the appended objects, then on `finish` the cross-reference section and the trailer
//   trailer\n<</Size S/Root R 0 R[/Info I 0 R][/ID...]/Prev P>>\nstartxref\nX\n%%EOF\n
// Holds a view of the input: it must outlive the update.
class Update {
public:
    // None when the last trailer cannot be read.
    static std::optional<Update> begin(ByteView input);

    const TrailerValues& trailer() const { return trailer_; }
    const Index& index() const { return index_; }
    // An object's body in the input.
    std::optional<std::string_view> body(std::uint64_t num) const { return index_.body(num); }
    // The number of the next new object: /Size, /Size + 1, ... in the order asked.
    std::uint64_t new_object() { return trailer_.size + new_objects_++; }
    // The trailer's /Info from now on (an Info object this update made).
    void set_info(std::uint64_t num) { info_ = num; }

    // Standard form: "N 0 obj\n" content "\nendobj\n".
    void append(std::uint64_t num, std::string_view content);
    // Verbatim form (for a verbatim splice): "N 0 obj" body "endobj\n".
    void append_verbatim(std::uint64_t num, std::string_view body);
    // Length of the new bytes so far.
    std::size_t length() const { return input_.size() + (line_feed_ ? 1 : 0) + added_.size(); }

    // The new bytes, or none when an offset no longer fits the table's ten digits.
    [[nodiscard]] std::optional<Bytes> finish(XrefOrder order) &&;

private:
    Update(ByteView input, TrailerValues trailer);
    void put_object(std::uint64_t num, std::string_view separator, std::string_view body, std::string_view tail);

    TrailerValues trailer_;
    Index index_;
    ByteView input_;
    bool line_feed_ = false;  // the input does not end in one: the update adds it
    std::string added_;       // the appended objects
    std::vector<std::pair<std::uint64_t, std::size_t>> record_;
    std::uint64_t new_objects_ = 0;
    std::optional<std::uint64_t> info_;
};

// ---------------------------------------------------------------------------------------------
// Page and catalog entries. Each pass is one update; on failure it returns nothing and the
// caller keeps the bytes it had.

// Dictionary entries per PDF page, in page order; an absent entry leaves the page alone.
using PageEntries = std::vector<std::optional<std::string>>;

// Splices each present entry before its page dictionary's last ">>" (keeping the body's own
// white space) and appends the page again; entries beyond the page list are ignored. An
// unchanged copy when no entry is present; none when the trailer or page list cannot be read,
// or a page that gets an entry is missing, is not a page dictionary or has no ">>". /Size stays.
std::optional<Bytes> add_page_entries(ByteView bytes, const PageEntries& entries);
// Splices the entries text into the catalog (white space around it trimmed). An unchanged copy
// for an empty text; none when the trailer, the catalog or its ">>" cannot be found.
std::optional<Bytes> add_catalog_entries(ByteView bytes, std::string_view entries);

// The /Trans entry of a page transition; the duration is held to 0..60 seconds.
std::string trans_dict(const doc::PageTransition& transition);
// `add_page_entries` with the /Trans entry of each page that has a transition.
std::optional<Bytes> add_transitions(ByteView bytes, const std::vector<std::optional<doc::PageTransition>>& pages);

// Whether page groups blend in CMYK: always for PDF/X-4 (its output intent is CMYK), never for
// PDF/A-2b (its output intent is sRGB), otherwise as the document's blend space says.
bool blends_in_cmyk(Standard standard, doc::BlendSpace space);
// A transparency page group with the blending colour space (DeviceCMYK or DeviceRGB) on each
// flagged page, through `add_page_entries`. A page that already has a /Group keeps it: a
// dictionary holds each key once.
std::optional<Bytes> add_blend_space(ByteView bytes, const std::vector<bool>& flagged, bool cmyk);

}  // namespace brivane::pdf::transitions
