// GREP styles from documents: the first line is a pattern, the rest a paragraph. Compiling never
// fails loudly, matching stays bounded, and every overlay is a non-empty range of the paragraph on
// character boundaries.

#include <cstdint>
#include <string>
#include <string_view>

#include "compose/overlay.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_grep_styles {

using brivane::fuzz::check;
namespace utf8 = brivane::json::utf8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = std::min(input.find('\n'), input.size());
    const std::string pattern(input.substr(0, cut));
    const std::string text = utf8::repair(input.substr(std::min(cut + 1, input.size())));  // story text is valid
    const brivane::doc::GrepStyle grep[] = {{"G", pattern}};
    const brivane::doc::NestedStyle nested[] = {
        {"N", false, 2, brivane::doc::NestedUntil::of_chars(pattern.substr(0, 4))}};
    for (const auto& o : brivane::compose::overlays(text, 0, text.size(), nested, grep)) {
        check(o.start < o.end && o.end <= text.size(), "an overlay outside the paragraph or empty");
        check(utf8::char_start(text, o.start) == o.start && utf8::char_start(text, o.end) == o.end,
              "an overlay off a character boundary");
    }
    return 0;
}

}  // namespace fuzz_grep_styles
