// JSON text read as each of the document's resource, page and settings records: every record
// that reads must write and read back equal. A text range read from the input, sliced from the
// input's own text through `text_range`, must give well-formed UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "doc/datamerge.h"
#include "doc/page.h"
#include "doc/resources.h"
#include "doc/settings.h"
#include "fuzz/check.h"
#include "json/record.h"
#include "json/utf8.h"

using brivane::fuzz::check;
namespace doc = brivane::doc;
namespace json = brivane::json;

namespace {

template <class T>
void round_trip(const json::Value& v) {
    const auto record = json::from_value<T>(v);
    if (!record) {
        check(!record.error().message().empty(), "an error without a message");
        return;
    }
    const auto text = json::to_file_text(*record);
    check(text.has_value(), "a record read does not write");
    const auto again = json::from_text<T>(*text);
    check(again.has_value(), "written record does not read back", *text);
    check(*again == *record, "written record reads back different", *text);
    check(*json::from_value<T>(json::to_value(*record)) == *record, "the value form reads back different", *text);
}

template <class... T>
void round_trip_all(const json::Value& v) {
    (round_trip<T>(v), ...);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto v = json::parse(text);
    if (!v) return 0;
    round_trip_all<doc::Asset, doc::Hyperlink, doc::Bookmark, doc::Toc, doc::Article, doc::Condition,
                   doc::XmlSettings, doc::ColorGroup, doc::DataSource, doc::Placeholder, doc::MergeOptions,
                   doc::DataMerge, doc::Page, doc::ParentInfo, doc::Guide, doc::PageTransition, doc::DocSettings,
                   doc::Layer, doc::InkManager>(*v);

    if (const auto link = json::from_value<doc::Hyperlink>(*v); link && json::utf8::valid(text)) {
        if (const auto* t = std::get_if<doc::HyperlinkSource::Text>(&link->source.value)) {
            if (const auto r = doc::text_range(text, t->start, t->end)) {
                check(r->start <= r->end && r->end <= text.size(), "a range outside the text");
                check(json::utf8::valid(text.substr(r->start, r->end - r->start)), "a range that cuts a character");
            }
        }
    }
    return 0;
}
