// Book files: what reads must write and read back as the same book, in text that is UTF-8. The
// same bytes then open through `book.open`, which must agree with the reader and list the same
// members.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/cmd/book.h"
#include "engine/session.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_book_file {

using brivane::fuzz::check;
namespace book = brivane::engine::cmd::book;
namespace fs = std::filesystem;

namespace {

// `read` is the caller's parse of the same `text` and serves as the expected answer: success or
// failure, the book's contents and the error text must all match it.
void through_open(std::string_view text, const brivane::engine::EngineResult<book::Book>& read) {
    // The process id keeps parallel fuzzing processes off each other's file; within one process
    // the path is reused.
    static const fs::path file = fs::temp_directory_path() / fmt::format("brivane-fuzz-book-{}.bvbook", ::getpid());
    // The stream is a temporary, so it is flushed and closed when this statement ends, before
    // `book.open` reads the path.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
    brivane::engine::Session session;
    const auto opened = session.execute("book.open", {{"path", file.string()}});
    check(opened.has_value() == read.has_value(), "book.open disagrees with the reader",
          opened ? opened->dump() : opened.error().message());
    if (read) {
        check(session.book && session.book->documents == read->documents &&
                  session.book->styleSource == read->styleSource,
              "book.open holds another book");
        check(session.execute("book.close", brivane::json::Value::object()).has_value(), "book.close failed");
    } else {
        // `opened` surely holds an error here, since the agreement check above aborts otherwise.
        check(opened.error().message() == "invalid parameters for `book.open`: not a book: " + read.error().message(),
              "book.open gives another message", opened.error().message());
    }
    // With an error code, a failed removal does not throw. A failed check aborts earlier and
    // leaves the file behind.
    std::error_code ec;
    fs::remove(file, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = book::parse(text);
    // Comes before the early return so that rejected input also has its error message compared.
    through_open(text, read);
    if (!read) return 0;
    const std::string written = book::file_text(*read);
    check(brivane::json::utf8::valid(written), "the book file text is not UTF-8", written);
    const auto again = book::parse(written);
    // Compares books, not texts, so input laid out differently from `written` still passes.
    check(again.has_value() && *again == *read, "the book file does not read back", written);
    return 0;
}

}  // namespace fuzz_book_file
