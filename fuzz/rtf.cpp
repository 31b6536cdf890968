// RTF files: whatever is read must be a consistent story of valid UTF-8 whose only marks are the
// reader's own (page and column breaks, table anchors, note marks), in the story, its table
// cells and its notes; a refusal must say what went wrong.

#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/imported_story.h"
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
    const auto consistent = result->story.check();
    check(consistent.has_value(), "an inconsistent story", consistent ? "" : consistent.error());
    brivane::fuzz::check_imported_story(result->story);
    // One warning at most of each kind.
    check(result->warnings.size() <= 14, "more warnings than kinds of warning");
    for (const auto& w : result->warnings) check(!w.empty(), "an empty warning");
    return 0;
}

}  // namespace fuzz_rtf
