// Page items and anchored objects as a document file holds them: the reader takes or refuses any
// text without fault, and whatever reads writes and reads back equal.

#include <cstdint>
#include <string_view>

#include "doc/anchored.h"
#include "doc/item/item.h"
#include "fuzz/round_trip.h"
#include "json/parse.h"

namespace fuzz_items {

namespace doc = brivane::doc;
namespace json = brivane::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v) return 0;
    brivane::fuzz::round_trip_all<doc::Item, doc::AnchoredObject, doc::AnchorPosition>(*v);
    return 0;
}

}  // namespace fuzz_items
