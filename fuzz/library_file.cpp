// Library files: what reads must write and read back as the same library, pretty and compact,
// in text that is UTF-8. The same text then opens through `library.open`, which must agree with
// the reader, and its first item is placed into a document: a hostile snippet is refused with
// an error, never a crash.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/cmd/library.h"
#include "engine/session.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_library_file {

using brivane::fuzz::check;
namespace library = brivane::engine::cmd::library;

namespace {

void through_open(std::string_view text, const brivane::engine::EngineResult<library::Library>& read) {
    brivane::engine::Session session;
    const auto opened = session.execute("library.open", {{"json", std::string(text)}});
    check(opened.has_value() == read.has_value(), "library.open disagrees with the reader",
          opened ? opened->dump() : opened.error().message());
    if (!read) {
        check(opened.error().message() ==
                  "invalid parameters for `library.open`: not a library: " + read.error().message(),
              "library.open gives another message", opened.error().message());
        return;
    }
    check(session.library && session.library->items == read->items && !session.library->path,
          "library.open holds another library");
    if (read->items.empty()) return;
    session.execute("file.new", brivane::json::Value::object());
    const auto placed = session.execute("library.place", {{"index", 0}});
    check(placed.has_value() || !placed.error().message().empty(), "library.place failed without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = library::Library::parse(text);
    through_open(text, read);
    if (!read) return 0;
    for (const std::string& written : {read->file_text(), read->compact_text()}) {
        check(brivane::json::utf8::valid(written), "the library text is not UTF-8", written);
        const auto again = library::Library::parse(written);
        check(again.has_value() && *again == *read, "the library text does not read back", written);
    }
    return 0;
}

}  // namespace fuzz_library_file
