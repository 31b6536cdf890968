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
#include "fuzz/round_trip.h"
#include "json/record.h"
#include "json/utf8.h"

namespace fuzz_doc_records {

using brivane::fuzz::check;
using brivane::fuzz::round_trip_all;
namespace doc = brivane::doc;
namespace json = brivane::json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto v = json::parse(text);
    if (!v) return 0;
    round_trip_all<doc::Asset, doc::Hyperlink, doc::Bookmark, doc::Toc, doc::Article, doc::Condition, doc::XmlSettings,
                   doc::ColorGroup, doc::DataSource, doc::Placeholder, doc::MergeOptions, doc::DataMerge, doc::Page,
                   doc::ParentInfo, doc::Guide, doc::PageTransition, doc::DocSettings, doc::Layer, doc::InkManager>(*v);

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

}  // namespace fuzz_doc_records
