// JSON text read as the cross-reference, text-variable and index records (each must write and
// read back equal), and the text operations that take document.json's strings as they are:
// every string of the input is expanded as a format, used as a date pattern, hyphenation entry
// and index topic. Results must be well-formed UTF-8 of bounded size; exception positions lie
// inside their words; an index built from the input's references is at most four levels deep.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doc/hyphenation.h"
#include "doc/index.h"
#include "doc/vars.h"
#include "doc/xref.h"
#include "fuzz/check.h"
#include "fuzz/round_trip.h"
#include "json/record.h"
#include "json/utf8.h"

namespace fuzz_lists {

using brivane::fuzz::check;
namespace doc = brivane::doc;
namespace json = brivane::json;

namespace {

void strings_of(const json::Value& v, std::vector<std::string>& out) {
    if (v.is_string()) out.push_back(v.get<std::string>());
    else if (v.is_array() || v.is_object())
        for (const auto& e : v) strings_of(e, out);
}

size_t chars(std::string_view s) {
    size_t n = 0;
    for (size_t i = 0; i < s.size();) n += (json::utf8::next(s, i), 1);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!v) return 0;
    brivane::fuzz::round_trip_all<doc::XrefFormat, doc::TextVariable, doc::IndexSpec, doc::IndexRef>(*v);

    std::vector<std::string> texts;
    strings_of(*v, texts);
    std::erase_if(texts, [](const std::string& s) { return !json::utf8::valid(s); });
    const int64_t seconds = v->is_number_integer() ? v->get<int64_t>() : static_cast<int64_t>(size) * 86'400'000'007;
    for (const std::string& t : texts) {
        const doc::XrefValues values{t, "1.", "7", t, "3", t};
        const std::string expanded = doc::xref::expand(t, values);
        check(json::utf8::valid(expanded), "an expansion that is not UTF-8", t);
        check(expanded.size() <= (t.size() + 1) * (3 * t.size() + 16), "an expansion out of bounds", t);
        check(json::utf8::valid(doc::xref::clean(t)), "a clean text that is not UTF-8", t);
        const std::string date = doc::vars::format_date(seconds, t);
        check(json::utf8::valid(date) && date.size() <= 24 * t.size() + 1, "a date out of bounds", t);
        check(json::utf8::valid(doc::index::sort_key(t)), "a sort key that is not UTF-8", t);
    }
    for (const auto& [word, positions] : doc::hyphenation_exception_map(texts)) {
        const size_t n = chars(word);
        for (size_t k = 0; k < positions.size(); ++k)
            check(positions[k] > 0 && positions[k] < n && (k == 0 || positions[k - 1] < positions[k]),
                  "an exception position outside its word", word);
    }

    if (const auto refs = json::from_value<std::vector<doc::IndexRef>>(*v)) {
        std::vector<doc::index::Resolved> resolved;
        for (size_t i = 0; i < refs->size(); ++i) resolved.push_back({(*refs)[i], doc::index::PageSpan{i, i + i % 3}});
        doc::IndexSpec spec;
        spec.runIn = size % 2 == 0;
        for (const auto& [style, text] :
             doc::index::build(spec, resolved, [](size_t page) { return std::to_string(page + 1); })) {
            check(style.size() <= 18 && style != "Index Level 5", "a paragraph style out of range", style);
            check(json::utf8::valid(text), "an index text that is not UTF-8", text);
        }
    }
    return 0;
}

}  // namespace fuzz_lists
