#pragma once
// The operations shared by the attribute record pairs (CharAttrs/CharProps,
// ParaAttrs/ParaProps), driven by their field lists (json_fields()).
//
// An override record A and its resolved record R list the same fields in the same order under
// the same keys. Each field of A is either `std::optional<T>` (unset or a value) or
// `json::Tri<T>` (unset, the middle state, or a value); the field of R with the same index is
// `T` or `std::optional<T>` respectively (absent standing for the middle state).
//
//   count(a)            number of set fields (the middle state, empty texts and lists count)
//   is_empty(a)         count(a) == 0
//   merge(a, b)         each field set in b replaces a's (whole values, never combined)
//   apply(r, a)         each field set in a replaces r's; the middle state makes r's absent
//   delta(r1, r2)       override record of r2's values where they differ from r1's
//   common(records)     override record of the values on which all records agree (every field,
//                       for one record; the middle state where the record's value is absent)
//   set_json(a, k, v)   sets the field whose key matches k (underscores removed, ASCII lowered)
//                       from JSON value v; null clears it; the record is unchanged on failure

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "json/fields.h"
#include "json/utf8.h"
#include "json/record.h"
#include "json/tri.h"
#include "json/value.h"

namespace brivane::doc {

// The text with every underscore removed; nothing else changes.
inline std::string strip_underscores(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '_') out += c;
    return out;
}

namespace ops {

namespace detail {

using json::utf8::ascii_lower;

// How an override field and its resolved counterpart behave.
template <class M>
struct Override;

template <class T>
struct Override<std::optional<T>> {
    using Value = T;
    using Resolved = T;
    static bool is_set(const std::optional<T>& m) { return m.has_value(); }
    static void apply(Resolved& r, const std::optional<T>& m) { r = *m; }
    static std::optional<T> from_resolved(const Resolved& r) { return r; }
};

template <class T>
struct Override<json::Tri<T>> {
    using Value = T;
    using Resolved = std::optional<T>;
    static bool is_set(const json::Tri<T>& m) { return m.is_set(); }
    static void apply(Resolved& r, const json::Tri<T>& m) { r = m.as_optional(); }
    static json::Tri<T> from_resolved(const Resolved& r) { return json::Tri<T>::from_optional(r); }
};

template <class F>
using OverrideOf = Override<typename F::Member>;

template <class A, class R, std::size_t... I>
constexpr bool same_keys(std::index_sequence<I...>) {
    constexpr auto a = A::json_fields();
    constexpr auto r = R::json_fields();
    return ((json::field_at<I>(a.list).key == json::field_at<I>(r.list).key) && ...);
}

// Checks at compile time that A and R form a pair, then calls f(field of A, field of R) for
// each field in declaration order.
template <class A, class R, class Fn>
void for_each_pair(Fn&& fn) {
    constexpr auto a = A::json_fields();
    constexpr auto r = R::json_fields();
    constexpr std::size_t n = json::field_list_size<decltype(a.list)>;
    static_assert(n == json::field_list_size<decltype(r.list)>, "override and resolved records differ in length");
    static_assert(same_keys<A, R>(std::make_index_sequence<n>{}), "override and resolved records differ in keys");
    [&]<std::size_t... I>(std::index_sequence<I...>) { (fn(json::field_at<I>(a.list), json::field_at<I>(r.list)), ...); }
    (std::make_index_sequence<n>{});
}

template <class A, class Fn>
void for_each_field(Fn&& fn) {
    constexpr auto a = A::json_fields();
    json::apply_fields([&](const auto&... f) { (fn(f), ...); }, a.list);
}

// Resolved values compare numerically for floats (NaN never equal, 0.0 == -0.0), texts byte
// for byte, lists element by element: what the values' own == does.
template <class V>
bool same(const V& x, const V& y) {
    return x == y;
}

}  // namespace detail

template <class A>
std::size_t count(const A& a) {
    std::size_t n = 0;
    detail::for_each_field<A>([&](const auto& f) {
        using O = detail::OverrideOf<std::remove_cvref_t<decltype(f)>>;
        if (O::is_set(f.get(a))) ++n;
    });
    return n;
}

template <class A>
bool is_empty(const A& a) {
    return count(a) == 0;
}

template <class A>
void merge(A& a, const A& other) {
    detail::for_each_field<A>([&](const auto& f) {
        using O = detail::OverrideOf<std::remove_cvref_t<decltype(f)>>;
        if (O::is_set(f.get(other))) f.get(a) = f.get(other);
    });
}

template <class R, class A>
void apply(R& r, const A& overrides) {
    detail::for_each_pair<A, R>([&](const auto& fa, const auto& fr) {
        using O = detail::OverrideOf<std::remove_cvref_t<decltype(fa)>>;
        static_assert(std::is_same_v<typename O::Resolved, typename std::remove_cvref_t<decltype(fr)>::Member>,
                      "resolved field does not match its override field");
        if (O::is_set(fa.get(overrides))) O::apply(fr.get(r), fa.get(overrides));
    });
}

template <class A, class R>
A delta(const R& from, const R& to) {
    A out{};
    detail::for_each_pair<A, R>([&](const auto& fa, const auto& fr) {
        using O = detail::OverrideOf<std::remove_cvref_t<decltype(fa)>>;
        if (!detail::same(fr.get(from), fr.get(to))) fa.get(out) = O::from_resolved(fr.get(to));
    });
    return out;
}

template <class A, class R>
A common(std::span<const R> records) {
    A out{};
    if (records.empty()) return out;
    detail::for_each_pair<A, R>([&](const auto& fa, const auto& fr) {
        using O = detail::OverrideOf<std::remove_cvref_t<decltype(fa)>>;
        const auto& first = fr.get(records.front());
        for (const R& r : records.subspan(1))
            if (!detail::same(first, fr.get(r))) return;
        fa.get(out) = O::from_resolved(first);
    });
    return out;
}

// The command-protocol key of a field for matching: its JSON key, ASCII lowered (the JSON keys
// hold no underscores).
template <class A>
json::Status set_json(A& a, std::string_view key, const json::Value& value) {
    const std::string wanted = detail::ascii_lower(strip_underscores(key));
    bool found = false;
    json::Status status;
    detail::for_each_field<A>([&](const auto& f) {
        if (found || f.has(json::opt::skip) || detail::ascii_lower(strip_underscores(f.key)) != wanted) return;
        found = true;
        using F = std::remove_cvref_t<decltype(f)>;
        // A non-null value read by the field's codec is always a value, never the middle state.
        typename F::Member read{};
        if (!value.is_null()) {
            auto st = json::RecordInfo<A>::template CodecOf<F>::read(value, read, json::ReadMode{});
            if (!st) {
                status = std::unexpected(json::Error(fmt::format("{}: {}", key, st.error().message())));
                return;
            }
        }
        f.get(a) = std::move(read);
    });
    if (!found) return std::unexpected(json::Error(fmt::format("unknown attribute `{}`", key)));
    return status;
}

}  // namespace ops
}  // namespace brivane::doc
