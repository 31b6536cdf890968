// The modifier keys of the control server's synthetic input: text either reads as `Mods` (both
// strictly and, once parsed, from the tree) or is refused with a message.

#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "json/parse.h"
#include "tools/tool.h"

namespace fuzz_mods {

using brivane::fuzz::check;
using brivane::tools::Mods;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto strict = Mods::from_text(text);
    if (!strict) check(!strict.error().message().empty(), "an error without a message");
    if (auto tree = brivane::json::parse(text)) {
        const auto read = Mods::from_json(*tree);
        if (!read) check(!read.error().message().empty(), "an error without a message");
        // What reads strictly reads the same from its tree.
        if (strict) check(read && *read == *strict, "the tree reads differently", text);
    }
    return 0;
}

}  // namespace fuzz_mods
