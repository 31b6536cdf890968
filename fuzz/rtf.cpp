// RTF files: whatever is read must be a consistent story of valid UTF-8 whose only marks are the
// reader's own page and column breaks; a refusal must say what went wrong.

#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "json/utf8.h"
#include "textimport/rtf.h"

namespace fuzz_rtf {

using brivane::fuzz::check;
namespace rtf = brivane::textimport::rtf;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto result = rtf::import(bytes);
    if (!result) {
        check(result.error().message() == "can't read the file: not an RTF file", "an unexpected error",
              result.error().message());
        return 0;
    }
    const auto& story = result->story;
    const std::string story_text = story.text.str();
    check(brivane::json::utf8::valid(story_text), "story text that is not UTF-8", story_text);
    const auto consistent = story.check();
    check(consistent.has_value(), "an inconsistent story", consistent ? "" : consistent.error());
    for (std::size_t i = 0; i < story_text.size();) {
        const char32_t c = brivane::json::utf8::next(story_text, i);
        check(c < 0xE000 || c > 0xE1FF || c == 0xE002 || c == 0xE004, "a story mark from an RTF file", story_text);
    }
    check(result->warnings.size() <= 1, "more than one warning");
    return 0;
}

}  // namespace fuzz_rtf
