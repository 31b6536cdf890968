// Page items and anchored objects as a document file holds them: the reader takes or refuses any
// text without fault, and whatever reads writes and reads back equal.

#include <cstdint>
#include <string>
#include <string_view>

#include "doc/anchored.h"
#include "doc/item/item.h"
#include "fuzz/check.h"
#include "json/record.h"

using brivane::fuzz::check;
namespace doc = brivane::doc;
namespace json = brivane::json;

namespace {

template <class T>
void round_trip(const json::Value& v) {
    const auto read = json::from_value<T>(v);
    if (!read) {
        check(!read.error().message().empty(), "an error without a message");
        return;
    }
    const auto text = json::to_file_text(*read);
    check(text.has_value(), "a record read cannot be written");
    const auto again = json::from_text<T>(*text);
    check(again.has_value(), "written text does not read back", *text);
    check(*again == *read, "written text reads back different", *text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v) return 0;
    round_trip<doc::Item>(*v);
    round_trip<doc::AnchoredObject>(*v);
    round_trip<doc::AnchorPosition>(*v);
    return 0;
}
