#pragma once
// The export files: a reflowable EPUB 3 package, a fixed-layout (pre-paginated) one with a page
// image and an invisible text layer per page, and one self-contained HTML page.
//
// Everything is built in memory and handed back (the fixed-layout book also piece by piece, as
// its pages are made); writing files is the callers' business. The zip entries carry the fixed time 1980-01-01 00:00, "mimetype" first and stored, so the same
// document always gives the same bytes.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pkg/warning.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::epub {

struct EpubOptions {
    // The book's language tag, written when it is letters, digits and "-"; absent (or not such
    // a tag): the language its text is tagged with (`text_language`).
    std::optional<std::string> language;
    std::optional<std::string> title;  // the document's title when absent
    std::optional<std::string> author;
    // "urn:brivane:{slug of the title}" when absent.
    std::optional<std::string> identifier;
    // The cover picture, as PNG (reflowable books only).
    std::optional<std::vector<std::uint8_t>> cover;
};

struct HtmlOptions {
    std::optional<std::string> title;     // the document's title when absent
    std::optional<std::string> language;  // as `EpubOptions::language`
};

// One page of a fixed-layout book.
struct FixedPage {
    std::vector<std::uint8_t> png;
    std::string text;  // the page's plain text, lines separated by "\n"
    double width = 0;  // points
    double height = 0;
};

using Bytes = std::vector<std::uint8_t>;

// The deflate level of the packages' text entries.
inline constexpr std::uint32_t DEFLATE_LEVEL = 6;

// The reflowable package, or the archive writer's error text. The navigation document lists the
// lines of the document's table of contents that point at headings, else the headings (nested by
// level), else one entry a story; its heading is the contents' title, else "Contents" in the
// book's language. With `warnings`,
// what the book could not carry is said there, with how many, the characters XML cannot carry
// last ("N characters that XML cannot carry (control characters, U+FFFE, U+FFFF) were left
// out", counted where they were left out). With `reasons`, the same warnings as their templates
// and values, in the same order.
std::expected<Bytes, std::string> export_epub(const doc::Document& document, const EpubOptions& options,
                                              std::vector<std::string>* warnings = nullptr,
                                              std::vector<pkg::Warning>* reasons = nullptr);

// The fixed-layout package of the pages in the order given, or an error text: "nothing to
// export (no pages selected)" without pages (no reader opens a book without one). With
// `warnings`, the characters XML cannot carry left out of the text layer and metadata are said
// there (and in `reasons` as their templates).
std::expected<Bytes, std::string> export_fixed_epub(const doc::Document& document, std::span<const FixedPage> pages,
                                                    const EpubOptions& options,
                                                    std::vector<std::string>* warnings = nullptr,
                                                    std::vector<pkg::Warning>* reasons = nullptr);

// The same package written as its pages are made, so that a long book's page images are never
// all held at once: each `page` appends that page's document and image entries to `out` (after
// the entries every EPUB opens with, the first time), ready to be written and dropped; `finish`
// appends the package document, the navigation and the archive's directory. Errors as
// `export_fixed_epub`'s, and the archive's bounds (65,535 entries, 4 GiB).
class FixedEpubStream {
public:
    FixedEpubStream(const doc::Document& document, const EpubOptions& options);
    FixedEpubStream(const FixedEpubStream&) = delete;
    FixedEpubStream& operator=(const FixedEpubStream&) = delete;
    ~FixedEpubStream();

    std::expected<void, std::string> page(const FixedPage& page, Bytes& out);
    std::expected<void, std::string> finish(Bytes& out);
    // The pages written so far.
    std::size_t pages() const;
    // What the pages written so far could not carry, as `export_fixed_epub` says it.
    std::vector<std::string> warnings() const;
    // The same as their templates and values.
    std::vector<pkg::Warning> reasons() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The HTML page: the stylesheet inside it, every picture as a data URI, the notes listed at its
// end. Never fails. With `warnings`, what the page could not carry is said there, as for
// `export_epub`.
std::string export_html(const doc::Document& document, const HtmlOptions& options,
                        std::vector<std::string>* warnings = nullptr, std::vector<pkg::Warning>* reasons = nullptr);

}  // namespace brivane::epub
