// JSON text read as a story (with its tables, notes and side entries): a story that reads must
// write and read back to the same text. The story read may break every invariant, so the
// editing operations then run on it at positions taken from the input: each must keep the text
// well-formed UTF-8 and stay inside every list (the sanitizers check the latter).

#include <cstdint>
#include <string>
#include <string_view>

#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "fuzz/check.h"
#include "json/record.h"
#include "json/utf8.h"

namespace fuzz_story {

using brivane::fuzz::check;
namespace doc = brivane::doc;
namespace json = brivane::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto v = json::parse(text);
    if (!v) return 0;
    auto story = json::from_value<doc::Story>(*v);
    if (!story) {
        check(!story.error().message().empty(), "an error without a message");
        return 0;
    }
    const auto written = json::to_file_text(*story);
    check(written.has_value(), "a story read does not write");
    const auto again = json::from_text<doc::Story>(*written);
    check(again.has_value(), "a written story does not read back", *written);
    check(*json::to_file_text(*again) == *written, "a written story reads back different", *written);

    // Edits at positions drawn from the input's bytes.
    doc::Story s = std::move(*story);
    const size_t n = s.text.size() + 2;
    const size_t a = size % n, b = (size * 7 + 3) % n;
    const doc::Story clip = s.extract(b, a);
    s.insert(a, "x\n\xEE\x80\x8A\xEE\x80\x8B");
    s.delete_(a, b);
    s.replace(b, a, "\xEE\x80\x89y");
    s.insert_story(b, clip);
    (void)s.insert_note(a, "n", doc::ParaFormat{});
    (void)s.insert_anchor(b, "A");
    (void)s.insert_table(a, doc::Table{});
    s.fix_marks();
    s.fix_notes();
    s.fix_tables();
    const std::string edited = s.text.str();
    check(json::utf8::valid(edited), "an edit broke the text's UTF-8", edited);
    return 0;
}

}  // namespace fuzz_story
