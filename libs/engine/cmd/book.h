#pragma once
// Books: a small file that lists document files (its members) so that they number their pages
// on from one another, share the styles and swatches of one of them and export as one PDF.
//
// The book commands work on the member files on disk only: they never read or change the
// documents open in the session. The open book lives in the session, in memory only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"
#include "json/fields.h"

namespace brivane::doc {
struct Document;
}
namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::book {

// The open book: its file's path (as given, never written into the file), the member paths in
// book order (verbatim, resolved against the working directory each time they are used) and
// the index of the member whose styles and swatches `book.syncStyles` copies.
struct Book {
    std::string path;
    std::vector<std::string> documents;
    std::uint64_t styleSource = 0;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Book>("Book", BV_FIELD(Book, path, skip), BV_FIELD(Book, documents),
                                  BV_FIELD(Book, styleSource));
    }
    bool operator==(const Book&) const = default;
};

// The largest book file read: far more than any list of members needs.
inline constexpr std::uint64_t MAX_BOOK_FILE_BYTES = std::uint64_t{16} << 20;

// The book file's text: {"documents", "styleSource"} pretty printed with two-space indents.
std::string file_text(const Book& book);
// A book file's text as a book without a path; the JSON reader's message when it is none
// (a repeated key, a wrong type, an array of more than two elements).
EngineResult<Book> parse(std::string_view text);

// Availability: "no book open" without a book.
std::optional<std::string> has_book(const Session& session);

// A member document from its file: IDML when the path ends in ".idml" (case ignored), else a
// native package or bare JSON document.
EngineResult<doc::Document> load(const std::string& path);
// Every member of the open book can be read (open in the window, or its file a document): else
// the first one that cannot, named, and why ("chap3.qdrl is missing (moved or deleted)",
// "chap2.qdrl could not be read: not a document"). What the book's export checks before it asks
// for anything.
EngineResult<void> check_members(Session& session);
// Writes the book file to the book's path, whole or not at all.
EngineResult<void> save(const Book& book);

}  // namespace brivane::engine::cmd::book
