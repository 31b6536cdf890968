// Placed text files: the first byte picks the file name, the rest is the file. Whatever is
// read must be a consistent story of valid UTF-8 that carries none of the story's own marks.

#include <array>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "json/utf8.h"
#include "textimport/import.h"

namespace fuzz_textimport {

using brivane::fuzz::check;
namespace textimport = brivane::textimport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static constexpr std::array<std::string_view, 8> NAMES = {"a.txt", "a.md",  "A.DOCX", "a.xlsx",
                                                              "a.rtf", "a.doc", "a",      "a.zip"};
    if (size == 0) return 0;
    const std::string_view name = NAMES[data[0] % NAMES.size()];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto result = textimport::import(name, bytes);
    if (!result) {
        check(!result.error().message().empty(), "an error without a message");
        return 0;
    }
    const auto& story = result->story;
    const std::string story_text = story.text.str();
    check(brivane::json::utf8::valid(story_text), "story text that is not UTF-8", story_text);
    const auto consistent = story.check();
    check(consistent.has_value(), "an inconsistent story", consistent ? "" : consistent.error());
    // Word documents and RTF files carry the reader's own marks (breaks, table anchors,
    // footnotes); nothing else may carry a story mark.
    const bool package = bytes.starts_with(std::string_view("PK\x03\x04", 4));
    const bool rtf = name == "a.rtf" || bytes.starts_with("{\\rtf");
    for (std::size_t i = 0; i < story_text.size();) {
        const char32_t c = brivane::json::utf8::next(story_text, i);
        const bool reader_mark = (package && (c == 0xE002 || c == 0xE004 || c == 0xE009 || c == 0xE00A)) ||
                                 (rtf && (c == 0xE002 || c == 0xE004 || c == 0xE009 || c == 0xE00A));
        check(c < 0xE000 || c > 0xE1FF || reader_mark, "a story mark from a text file", story_text);
    }
    return 0;
}

}  // namespace fuzz_textimport
