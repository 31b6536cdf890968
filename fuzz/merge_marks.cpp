// Typed "<<field>>" marks in story text and the link destinations of data cells. The one-pass
// mark scan must find exactly what the plain scan (looking for the closing ">>" again from
// every "<<") finds; a destination keeps the trimmed cell text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cmd/datamerge_fill.h"
#include "fuzz/check.h"
#include "json/utf8.h"

namespace fuzz_merge_marks {

using brivane::fuzz::check;
namespace dm = brivane::engine::cmd::datamerge;

namespace {

std::vector<dm::TypedMark> plain_scan(std::string_view text) {
    std::vector<dm::TypedMark> out;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text.compare(i, 2, "<<") == 0) {
            const std::size_t close = text.find(">>", i + 2);
            if (close != std::string_view::npos) {
                const std::string_view name = text.substr(i + 2, close - i - 2);
                if (!name.empty() && name.find_first_of("\n<>") == std::string_view::npos) {
                    out.push_back({i, close + 2, name});
                    i = close + 2;
                    continue;
                }
            }
        }
        ++i;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto marks = dm::typed_marks(input);
    const auto want = plain_scan(input);
    check(marks == want, "the mark scan differs from the plain scan");
    if (const auto dest = dm::classify_link(input)) {
        const std::string_view trimmed = brivane::json::utf8::trim(input);
        const auto* url = std::get_if<brivane::doc::HyperlinkDest::Url>(&dest->value);
        const auto* mail = std::get_if<brivane::doc::HyperlinkDest::Email>(&dest->value);
        check((url && url->value == trimmed) || (mail && mail->value == trimmed), "a destination that is not the cell");
    }
    return 0;
}

}  // namespace fuzz_merge_marks
