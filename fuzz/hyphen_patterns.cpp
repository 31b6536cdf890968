// Hyphenation pattern text: parsing never fails, and the parsed set answers for any word.

#include <cstdint>
#include <string_view>

#include "compose/hyphen/patterns.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_hyphen_patterns {

using brivane::fuzz::check;
using brivane::compose::Patterns;
namespace utf8 = brivane::json::utf8;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Patterns p = Patterns::parse(text);
    check(p.longest() <= Patterns::MAX_LETTERS, "a pattern longer than the limit");
    // Every line of the text, taken as a word, gets values for each gap or none.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::u32string word;
        for (char32_t c : utf8::decode(text.substr(start, end - start)))
            if (c != utf8::INVALID && c != U'.') word.push_back(c);
        if (auto values = p.values(word)) check(values->size() == word.size() + 1, "values for the wrong gaps");
        start = end + 1;
    }
    return 0;
}

}  // namespace fuzz_hyphen_patterns
