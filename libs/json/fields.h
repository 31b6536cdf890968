#pragma once
// Declaring a record's JSON form. A record lists its fields once, in declaration order:
//
//     struct TabStop {
//         double position = 0.0;
//         TabAlign align = TabAlign::Left;
//         std::string leader;
//         static constexpr auto json_fields() {
//             using namespace json::opt;
//             return json::fields<TabStop>("TabStop",
//                 BV_FIELD(TabStop, position, required),
//                 BV_FIELD(TabStop, align),
//                 BV_FIELD(TabStop, leader, skip_empty));
//         }
//         bool operator==(const TabStop&) const = default;
//     };
//
// The member's name is its JSON key (a trailing underscore, for keys that are C++ keywords, is
// dropped). A field that is absent when read keeps the value the default-constructed record
// has; a `required` one fails with "missing field `{}`". The generic reader and writer
// (json/record.h) and the attribute operations work from this list.
//
// An enumeration gives its JSON names, in the order of its values (which run from 0), with
// BV_ENUM_NAMES in its own namespace:
//
//     enum class TabAlign { Left, Center, Right };
//     BV_ENUM_NAMES(TabAlign, "left", "center", "right");
//
// A type with its own JSON form specialises `json::Codec<T>` with
//     static Status read(const Value&, T&, ReadMode);
//     static void write(const T&, Sink&);
//
// A record's codec is compiled once, in the record's own source file, not in every file that
// reads or writes it: its header declares, after the record, outside its namespace,
//
//     namespace brivane::json {
//     extern template struct Codec<doc::TabStop>;
//     }
//
// and its source file, which includes json/record.h, instantiates it:
//
//     namespace brivane::json {
//     template struct Codec<doc::TabStop>;
//     }
//
// This header stays light (no nlohmann/json.hpp, no fmt): every record header includes it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/value.h"

namespace brivane::json {

class Sink;

template <class T>
struct Codec;
struct TupleCodec;  // json/record.h: a fixed group whose messages say "a tuple of size N"

template <class T>
concept RecordType = requires {
    T::json_fields();
};

// The codec of a record, from its field list; the definitions are in json/record.h.
template <RecordType T>
struct Codec<T> {
    static Status read(const Value& v, T& out, ReadMode m);
    static void write(const T& obj, Sink& s);
};

// Field options, combined with |.
namespace opt {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t required = 1u << 0;      // absent key fails with "missing field"
inline constexpr uint32_t skip_empty = 1u << 1;    // not written when the text/list/map is empty
inline constexpr uint32_t skip_absent = 1u << 2;   // not written when the optional holds nothing
inline constexpr uint32_t skip_default = 1u << 3;  // not written when equal to the default record's
inline constexpr uint32_t skip = 1u << 4;          // neither read nor written (runtime state)
inline constexpr uint32_t buffered = 1u << 5;      // read in the buffered variation
}  // namespace opt

template <class C, class M, class Via = void>
struct Field {
    using Class = C;
    using Member = M;
    using CodecType = Via;
    std::string_view key;
    M C::*ptr;
    uint32_t opts = opt::none;
    bool (*skip_if)(const M&) = nullptr;  // not written when this says so

    constexpr bool has(uint32_t o) const { return (opts & o) != 0; }
    constexpr const M& get(const C& c) const { return c.*ptr; }
    constexpr M& get(C& c) const { return c.*ptr; }
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view key, M C::*ptr, uint32_t opts = opt::none,
                            bool (*skip_if)(const M&) = nullptr) {
    return {key, ptr, opts, skip_if};
}

// A field read and written by the codec `Via` instead of its type's own.
template <class Via, class C, class M>
constexpr Field<C, M, Via> field_via(std::string_view key, M C::*ptr, uint32_t opts = opt::none,
                                     bool (*skip_if)(const M&) = nullptr) {
    return {key, ptr, opts, skip_if};
}

// The field descriptors of a record. Every file that includes a record's header builds its
// list (the compiler checks json_fields() wherever the record is seen), so the list is a plain
// aggregate rather than a std::tuple, whose constructors cost far more to check at 70 fields.
// `field_at<I>(list)`, `field_list_size<List>` and `apply_fields(f, list)` stand for std::get,
// std::tuple_size and std::apply.
namespace detail {
template <size_t I, class F>
struct FieldSlot {
    F field;
};
template <class Seq, class... F>
struct FieldTuple;
template <size_t... I, class... F>
struct FieldTuple<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {
    static constexpr size_t size = sizeof...(F);
};
}  // namespace detail

template <class... F>
using FieldList = detail::FieldTuple<std::index_sequence_for<F...>, F...>;

template <size_t I, class F>
constexpr const F& field_at(const detail::FieldSlot<I, F>& slot) {
    return slot.field;
}

template <class List>
inline constexpr size_t field_list_size = std::remove_cvref_t<List>::size;

template <class Fn, size_t... I, class... F>
constexpr decltype(auto) apply_fields(Fn&& fn, const detail::FieldTuple<std::index_sequence<I...>, F...>& list) {
    return fn(static_cast<const detail::FieldSlot<I, F>&>(list).field...);
}

template <class T, class... F>
struct Fields {
    using Record = T;
    std::string_view name;  // the type name that messages use: "struct {name}"
    FieldList<F...> list;
};

template <class T, class... F>
constexpr Fields<T, F...> fields(std::string_view name, F... f) {
    return {name, FieldList<F...>{{f}...}};
}

// Lookups in a table of names indexed by an enumeration's values (JSON names, IDML names, ...).
constexpr std::string_view name_at(std::span<const std::string_view> names, size_t index) {
    return index < names.size() ? names[index] : std::string_view{};
}
template <class E>
constexpr std::optional<E> value_named(std::span<const std::string_view> names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<E>(i);
    return std::nullopt;
}

constexpr std::string_view member_key(std::string_view member) {
    return !member.empty() && member.back() == '_' ? member.substr(0, member.size() - 1) : member;
}

}  // namespace brivane::json

#define BV_FIELD(Class, member, ...) \
    ::brivane::json::field(::brivane::json::member_key(#member), &Class::member __VA_OPT__(, ) __VA_ARGS__)

#define BV_ENUM_NAMES(Enum, ...)                                              \
    inline constexpr std::string_view bv_json_names_##Enum[] = {__VA_ARGS__}; \
    [[maybe_unused]] constexpr std::span<const std::string_view> json_names(Enum) { return bv_json_names_##Enum; }
