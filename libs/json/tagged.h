#pragma once
// Codecs for a std::variant whose alternatives are records, tagged inside: {"kind": name,
// ...the record's fields} with the tag written first, or [name, field, ...]. Each alternative
// names itself "Type::Variant" in its field list, which messages quote as "struct variant
// Type::Variant". Include only in .cpp files (it pulls in json/record.h).

#include <variant>

#include <fmt/format.h>

#include "json/record.h"

namespace brivane::json {

namespace detail {
// Reads the alternative at `index` of the variant (the tag's position among the variants).
template <size_t I = 0, class... R>
Status read_alternative(size_t index, const Value& body, ReadMode m, std::variant<R...>& out) {
    if constexpr (I < sizeof...(R)) {
        if (index != I) return read_alternative<I + 1>(index, body, m, out);
        using T = std::variant_alternative_t<I, std::variant<R...>>;
        static const std::string expecting = fmt::format("struct variant {}", RecordInfo<T>::desc.name);
        T record{};
        if (auto st = read_record(body, record, m, expecting); !st) return st;
        out = std::move(record);
    }
    return {};
}
}  // namespace detail

template <class... R>
Status read_tagged_records(const Value& v, const Internal& form, ReadMode mode, std::variant<R...>& out) {
    return read_internal(v, form, mode, [&](size_t index, const Value& body, ReadMode m) -> Status {
        return detail::read_alternative(index, body, m, out);
    });
}

template <class... R>
void write_tagged_records(Sink& s, const Internal& form, const std::variant<R...>& x) {
    s.begin_object();
    s.key(form.tag);
    s.string(form.variants[x.index()].name);
    std::visit([&]<class T>(const T& record) { RecordInfo<T>::write_fields(record, s); }, x);
    s.end_object();
}

}  // namespace brivane::json
