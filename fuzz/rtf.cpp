// RTF files: whatever is read must be a consistent story of valid UTF-8 whose only marks are the
// reader's own (page and column breaks, table anchors, footnote marks), in the story, its table
// cells and its notes; a refusal must say what went wrong.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "doc/notes.h"
#include "doc/table.h"
#include "json/utf8.h"
#include "textimport/rtf.h"

namespace fuzz_rtf {

using brivane::fuzz::check;
namespace rtf = brivane::textimport::rtf;

namespace {

void check_story(const brivane::doc::Story& story) {
    for (const auto& [id, table] : story.tables)
        for (const auto& cell : table->cells) check_story(cell.text);
    for (const auto& note : story.notes) check_story(note->text);
    const std::string story_text = story.text.str();
    check(brivane::json::utf8::valid(story_text), "story text that is not UTF-8", story_text);
    for (std::size_t i = 0; i < story_text.size();) {
        const char32_t c = brivane::json::utf8::next(story_text, i);
        const bool reader_mark = c == 0xE002 || c == 0xE004 || c == 0xE009 || c == 0xE00A;
        check(c < 0xE000 || c > 0xE1FF || reader_mark, "a story mark from an RTF file", story_text);
    }
}

}  // namespace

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
    check_story(result->story);
    // One warning at most of each kind.
    check(result->warnings.size() <= 10, "more warnings than kinds of warning");
    for (const auto& w : result->warnings) check(!w.empty(), "an empty warning");
    return 0;
}

}  // namespace fuzz_rtf
