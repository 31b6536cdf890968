#pragma once
// The generic reader and writer: codecs for scalars, containers, enumerations and records
// (see json/fields.h for how a record declares its fields), the tagged forms, and the entry
// points `from_value`, `to_value`, `to_file_text` and `from_text`.
//
// Reading an object walks its members once, in key order (so of several wrong values the one
// whose key sorts first is reported), then checks the required fields in declaration order.
// A record is also read from an array of its fields in declaration order; trailing fields that
// are not required may be left off.

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "json/fields.h"
#include "json/nlohmann.h"
#include "json/parse.h"
#include "json/tri.h"
#include "json/utf8.h"
#include "json/value.h"
#include "json/write.h"

namespace brivane::json {

// ---------------------------------------------------------------------------------------------
// Concepts

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    { json_names(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

template <class T>
concept HasCodec = requires(const Value& v, T& out, const T& in, ReadMode m, Sink& s) {
    { Codec<T>::read(v, out, m) } -> std::same_as<Status>;
    Codec<T>::write(in, s);
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_tri : std::false_type {};
template <class T>
struct is_tri<Tri<T>> : std::true_type {};

// ---------------------------------------------------------------------------------------------
// Scalars

template <>
struct Codec<bool> {
    static Status read(const Value& v, bool& out, ReadMode) {
        if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
        out = v.get<bool>();
        return {};
    }
    static void write(bool v, Sink& s) { s.boolean(v); }
};

template <class I>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1: return s ? "i8" : "u8";
        case 2: return s ? "i16" : "u16";
        case 4: return s ? "i32" : "u32";
        default: return s ? "i64" : "u64";
    }
}

template <class I>
    requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>)
struct Codec<I> {
    static Status read(const Value& v, I& out, ReadMode) {
        constexpr std::string_view name = integer_name<I>();
        if (v.is_number_unsigned()) {
            const uint64_t u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<I>::max()))
                return std::unexpected(invalid_value(v, name));
            out = static_cast<I>(u);
            return {};
        }
        if (v.is_number_integer()) {  // parsed: negative or -0; built in memory: any sign
            const int64_t i = v.get<int64_t>();
            if constexpr (std::is_unsigned_v<I>) {
                if (i >= 0 && static_cast<uint64_t>(i) <= static_cast<uint64_t>(std::numeric_limits<I>::max())) {
                    out = static_cast<I>(i);
                    return {};
                }
                return std::unexpected(invalid_value(v, name));
            } else {
                if (i < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
                    i > static_cast<int64_t>(std::numeric_limits<I>::max()))
                    return std::unexpected(invalid_value(v, name));
                out = static_cast<I>(i);
                return {};
            }
        }
        return std::unexpected(invalid_type(v, name));
    }
    static void write(I v, Sink& s) {
        if constexpr (std::is_unsigned_v<I>) s.uinteger(v);
        else s.integer(v);
    }
};

// Numbers enter the model finite, so that every record read can be written back: a value tree
// built in memory may hold NaN or infinity, and a number beyond the 32-bit range would become
// infinity.
template <>
struct Codec<double> {
    static Status read(const Value& v, double& out, ReadMode) {
        if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
        const double d = v.get<double>();
        if (!std::isfinite(d)) return std::unexpected(invalid_value(v, "a finite f64"));
        out = d;
        return {};
    }
    static void write(double v, Sink& s) { s.f64(v); }
};

template <>
struct Codec<float> {
    static Status read(const Value& v, float& out, ReadMode) {
        float f = 0;
        if (v.is_number_unsigned()) f = static_cast<float>(v.get<uint64_t>());
        else if (v.is_number_integer()) f = static_cast<float>(v.get<int64_t>());
        else if (v.is_number_float()) f = static_cast<float>(v.get<double>());
        else return std::unexpected(invalid_type(v, "f32"));
        if (!std::isfinite(f)) return std::unexpected(invalid_value(v, "a finite f32"));
        out = f;
        return {};
    }
    static void write(float v, Sink& s) { s.f32(v); }
};

// Text enters valid, as numbers do: a value tree built in memory may hold bytes that are not
// UTF-8, which the file writer would refuse.
inline constexpr std::string_view UTF8_EXPECTED = "a string in UTF-8";

template <>
struct Codec<std::string> {
    static Status read(const Value& v, std::string& out, ReadMode) {
        if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
        const auto& s = v.get_ref<const std::string&>();
        if (!utf8::valid(s)) return std::unexpected(invalid_value(v, UTF8_EXPECTED));
        out = s;
        return {};
    }
    static void write(const std::string& v, Sink& s) { s.string(v); }
};

// Every string and key of a tree is UTF-8.
Status check_text(const Value& v);

// Any JSON kept as it is (its text valid).
template <>
struct Codec<Value> {
    static Status read(const Value& v, Value& out, ReadMode) {
        if (auto st = check_text(v); !st) return st;
        out = v;
        return {};
    }
    static void write(const Value& v, Sink& s) { s.value(v); }
};

// ---------------------------------------------------------------------------------------------
// Containers

template <class T>
struct Codec<std::optional<T>> {
    static Status read(const Value& v, std::optional<T>& out, ReadMode m) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        out.emplace();
        return Codec<T>::read(v, *out, m);
    }
    static void write(const std::optional<T>& v, Sink& s) {
        if (v) Codec<T>::write(*v, s);
        else s.null();
    }
};

template <class T>
struct Codec<Tri<T>> {
    static Status read(const Value& v, Tri<T>& out, ReadMode m) {
        if (v.is_null()) {
            out = Tri<T>::automatic();
            return {};
        }
        T value{};
        if (auto st = Codec<T>::read(v, value, m); !st) return st;
        out = Tri<T>(std::move(value));
        return {};
    }
    static void write(const Tri<T>& v, Sink& s) {
        if (v.has_value()) Codec<T>::write(v.value(), s);
        else s.null();
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static Status read(const Value& v, std::vector<T>& out, ReadMode m) {
        if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
        out.clear();
        out.reserve(v.size());
        for (const Value& e : v) {
            out.emplace_back();
            if (auto st = Codec<T>::read(e, out.back(), m); !st) return st;
        }
        return {};
    }
    static void write(const std::vector<T>& v, Sink& s) {
        s.begin_array();
        for (const T& e : v) Codec<T>::write(e, s);
        s.end_array();
    }
};

// A fixed group of N values (a box, a transform, a pair): an array of exactly N elements, read
// in order, so that a wrong element is reported before a wrong length; fewer elements fail
// expecting `expected`, more expecting "fewer elements in array".
template <class T, size_t N>
Status read_fixed(const Value& v, std::array<T, N>& out, ReadMode m, std::string_view expected) {
    if (!v.is_array()) return std::unexpected(invalid_type(v, expected));
    std::array<T, N> read{};
    const size_t n = v.size();
    for (size_t i = 0; i < n && i < N; ++i)
        if (auto st = Codec<T>::read(v[i], read[i], m); !st) return st;
    if (n < N) return std::unexpected(invalid_length(n, expected));
    if (n > N) return std::unexpected(invalid_length(n, "fewer elements in array"));
    out = std::move(read);
    return {};
}

template <class T, size_t N>
void write_fixed(const std::array<T, N>& v, Sink& s) {
    s.begin_array();
    for (const T& e : v) Codec<T>::write(e, s);
    s.end_array();
}

// Messages call it "an array of length N".
template <class T, size_t N>
struct Codec<std::array<T, N>> {
    static Status read(const Value& v, std::array<T, N>& out, ReadMode m) {
        static const std::string expected = fmt::format("an array of length {}", N);
        return read_fixed(v, out, m, expected);
    }
    static void write(const std::array<T, N>& v, Sink& s) { write_fixed(v, s); }
};

// The same fixed group where messages call it "a tuple of size N" (pairs such as a baseline
// grid's start and increment); an optional group reads null as absent.
struct TupleCodec {
    template <class T, size_t N>
    static Status read(const Value& v, std::array<T, N>& out, ReadMode m) {
        static const std::string expected = fmt::format("a tuple of size {}", N);
        return read_fixed(v, out, m, expected);
    }
    template <class T, size_t N>
    static Status read(const Value& v, std::optional<std::array<T, N>>& out, ReadMode m) {
        if (v.is_null()) {
            out.reset();
            return {};
        }
        std::array<T, N> read{};
        if (auto st = TupleCodec::read(v, read, m); !st) return st;
        out = std::move(read);
        return {};
    }
    template <class T, size_t N>
    static void write(const std::array<T, N>& v, Sink& s) {
        write_fixed(v, s);
    }
    template <class T, size_t N>
    static void write(const std::optional<std::array<T, N>>& v, Sink& s) {
        if (v) write_fixed(*v, s);
        else s.null();
    }
};

// Shared parts of the model are held by pointer; their JSON is the part's own.
template <class T>
struct Codec<std::shared_ptr<T>> {
    static Status read(const Value& v, std::shared_ptr<T>& out, ReadMode m) {
        auto part = std::make_shared<std::remove_const_t<T>>();
        if (auto st = Codec<std::remove_const_t<T>>::read(v, *part, m); !st) return st;
        out = std::move(part);
        return {};
    }
    static void write(const std::shared_ptr<T>& v, Sink& s) {
        if (v) Codec<std::remove_const_t<T>>::write(*v, s);
        else s.null();
    }
};

// How a map key is written and read. Text keys are themselves; integer keys (and types that
// declare `json_key_number`, such as identifiers) are written in decimal.
template <class K>
struct MapKey;

template <>
struct MapKey<std::string> {
    static std::string text(const std::string& k) { return k; }
    static Status parse(const std::string& s, std::string& out) {
        if (!utf8::valid(s)) return std::unexpected(invalid_value(Value(s), UTF8_EXPECTED));
        out = s;
        return {};
    }
};

template <class K>
    requires(std::integral<K> && !std::same_as<K, bool>)
struct MapKey<K> {
    static std::string text(K k) { return std::to_string(k); }
    static Status parse(const std::string& s, K& out) {
        if (s.empty()) return std::unexpected(invalid_type(Found{"string \"\""}, integer_name<K>()));
        uint64_t v = 0;
        bool neg = false;
        size_t i = 0;
        if constexpr (std::is_signed_v<K>) {
            if (s[0] == '-') {
                neg = true;
                i = 1;
            }
        }
        if (i == s.size()) return std::unexpected(invalid_type(Found{describe(Value(s))}, integer_name<K>()));
        for (; i < s.size(); ++i) {
            const char c = s[i];
            if (c < '0' || c > '9' || v > (std::numeric_limits<uint64_t>::max() - 9) / 10)
                return std::unexpected(invalid_type(Found{describe(Value(s))}, integer_name<K>()));
            v = v * 10 + static_cast<uint64_t>(c - '0');
        }
        if (!neg && v > static_cast<uint64_t>(std::numeric_limits<K>::max()))
            return std::unexpected(invalid_value(Found{describe(Value(s))}, integer_name<K>()));
        out = neg ? static_cast<K>(-static_cast<int64_t>(v)) : static_cast<K>(v);
        return {};
    }
};

template <class K>
    requires requires(K k) {
        k.value;
        K::json_key_number;
    }
struct MapKey<K> {
    static std::string text(const K& k) { return std::to_string(k.value); }
    static Status parse(const std::string& s, K& out) { return MapKey<decltype(out.value)>::parse(s, out.value); }
};

template <class K, class V, class Cmp>
struct Codec<std::map<K, V, Cmp>> {
    static Status read(const Value& v, std::map<K, V, Cmp>& out, ReadMode m) {
        if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
        out.clear();
        for (auto it = v.begin(); it != v.end(); ++it) {
            K key{};
            if (auto st = MapKey<K>::parse(it.key(), key); !st) return st;
            V value{};
            if (auto st = Codec<V>::read(it.value(), value, m); !st) return st;
            out.insert_or_assign(std::move(key), std::move(value));
        }
        return {};
    }
    static void write(const std::map<K, V, Cmp>& v, Sink& s) {
        s.begin_object();
        for (const auto& [k, e] : v) {
            s.key(MapKey<K>::text(k));
            Codec<V>::write(e, s);
        }
        s.end_object();
    }
};

// ---------------------------------------------------------------------------------------------
// Enumerations without data

template <NamedEnum E>
constexpr std::span<const std::string_view> enum_names() {
    return json_names(E{});
}

template <NamedEnum E>
constexpr std::string_view enum_name(E e) {
    return name_at(enum_names<E>(), static_cast<size_t>(e));
}

template <NamedEnum E>
constexpr std::optional<E> enum_from_name(std::string_view name) {
    return value_named<E>(enum_names<E>(), name);
}

// Reads an enumeration's name from "name" or {"name": null} (also {"name": {}} when buffered);
// returns its position in `names`.
Result<size_t> read_unit_enum(const Value& v, std::span<const std::string_view> names, ReadMode mode);

template <NamedEnum E>
struct Codec<E> {
    static Status read(const Value& v, E& out, ReadMode m) {
        auto i = read_unit_enum(v, enum_names<E>(), m);
        if (!i) return std::unexpected(std::move(i.error()));
        out = static_cast<E>(*i);
        return {};
    }
    static void write(E e, Sink& s) { s.string(enum_name(e)); }
};

// ---------------------------------------------------------------------------------------------
// Records

template <RecordType T>
struct RecordInfo {
    static constexpr auto desc = T::json_fields();
    using List = std::remove_cvref_t<decltype(desc.list)>;
    static constexpr size_t count = field_list_size<List>;

    template <size_t I>
    static constexpr const auto& field() {
        return field_at<I>(desc.list);
    }

    template <class F>
    using CodecOf =
        std::conditional_t<std::is_void_v<typename F::CodecType>, Codec<typename F::Member>, typename F::CodecType>;

    static constexpr std::array<std::string_view, count> keys = []<size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, count>{field_at<I>(desc.list).key...};
    }
    (std::make_index_sequence<count>{});

    static constexpr std::array<uint32_t, count> opts = []<size_t... I>(std::index_sequence<I...>) {
        return std::array<uint32_t, count>{field_at<I>(desc.list).opts...};
    }
    (std::make_index_sequence<count>{});

    // Fields that take part in JSON, in key order, for the merge walk over an object's members.
    static constexpr auto sorted = [] {
        std::array<uint16_t, count> order{};
        size_t n = 0;
        for (size_t i = 0; i < count; ++i)
            if (!(opts[i] & opt::skip)) order[n++] = static_cast<uint16_t>(i);
        std::sort(order.begin(), order.begin() + n, [](uint16_t a, uint16_t b) { return keys[a] < keys[b]; });
        return std::pair{order, n};
    }();

    // Number of fields in the array form.
    static constexpr size_t json_count = sorted.second;

    using ReadFn = Status (*)(T&, const Value&, ReadMode);
    template <size_t I>
    static Status read_one(T& obj, const Value& v, ReadMode m) {
        const auto& f = field<I>();
        if (f.has(opt::buffered)) m.buffered = true;
        return CodecOf<std::remove_cvref_t<decltype(f)>>::read(v, obj.*(f.ptr), m);
    }
    static constexpr std::array<ReadFn, count> readers = []<size_t... I>(std::index_sequence<I...>) {
        return std::array<ReadFn, count>{&read_one<I>...};
    }
    (std::make_index_sequence<count>{});

    static const T& default_record() {
        static const T d{};
        return d;
    }

    template <size_t I>
    static bool omitted(const T& obj) {
        constexpr const auto& f = field<I>();
        using M = typename std::remove_cvref_t<decltype(f)>::Member;
        const M& m = obj.*(f.ptr);
        if constexpr (f.has(opt::skip)) return true;
        if constexpr (is_tri<M>::value) {
            if (m.is_unset()) return true;
        }
        if constexpr (is_optional<M>::value && f.has(opt::skip_absent)) {
            if (!m) return true;
        }
        if constexpr (f.has(opt::skip_empty)) {
            if (m.empty()) return true;
        }
        if constexpr (f.has(opt::skip_default)) {
            if (m == default_record().*(f.ptr)) return true;
        }
        if (f.skip_if && f.skip_if(m)) return true;
        return false;
    }

    template <size_t I>
    static void write_one(const T& obj, Sink& s) {
        if (omitted<I>(obj)) return;
        const auto& f = field<I>();
        s.key(f.key);
        CodecOf<std::remove_cvref_t<decltype(f)>>::write(obj.*(f.ptr), s);
    }

    static void write_fields(const T& obj, Sink& s) {
        [&]<size_t... I>(std::index_sequence<I...>) { (write_one<I>(obj, s), ...); }
        (std::make_index_sequence<count>{});
    }
};

// Reads a record; `expecting` is what messages call it ("struct Stop", "struct variant X::Y").
template <RecordType T>
Status read_record(const Value& v, T& out, ReadMode mode, std::string_view expecting) {
    using Info = RecordInfo<T>;
    if (v.is_object()) {
        const auto& members = v.get_ref<const Value::object_t&>();
        std::array<bool, Info::count> seen{};
        auto it = members.begin();
        size_t j = 0;
        const auto& [order, n] = Info::sorted;
        while (it != members.end() && j < n) {
            const std::string_view key = Info::keys[order[j]];
            const int c = std::string_view(it->first).compare(key);
            if (c < 0) {
                ++it;
            } else if (c > 0) {
                ++j;
            } else {
                if (auto st = Info::readers[order[j]](out, it->second, mode); !st) return st;
                seen[order[j]] = true;
                ++it;
                ++j;
            }
        }
        for (size_t i = 0; i < Info::count; ++i)
            if ((Info::opts[i] & opt::required) && !seen[i]) return std::unexpected(missing_field(Info::keys[i]));
        return {};
    }
    if (v.is_array()) {
        const size_t given = v.size();
        size_t k = 0;
        for (size_t i = 0; i < Info::count; ++i) {
            if (Info::opts[i] & opt::skip) continue;
            if (k < given) {
                if (auto st = Info::readers[i](out, v[k], mode); !st) return st;
            } else if (Info::opts[i] & opt::required) {
                return std::unexpected(
                    invalid_length(k, fmt::format("{} with {} element{}", expecting, Info::json_count,
                                                  Info::json_count == 1 ? "" : "s")));
            }
            ++k;
        }
        if (given > k) {
            if (mode.buffered)
                return std::unexpected(invalid_length(
                    given, k == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", k)));
            return std::unexpected(invalid_length(given, "fewer elements in array"));
        }
        return {};
    }
    return std::unexpected(invalid_type(v, expecting));
}

// Out of the class, so that a record whose header declares `extern template struct
// Codec<R>` is compiled only where its source file instantiates it (see json/fields.h).
template <RecordType T>
Status Codec<T>::read(const Value& v, T& out, ReadMode m) {
    static const std::string expecting = fmt::format("struct {}", RecordInfo<T>::desc.name);
    return read_record(v, out, m, expecting);
}

template <RecordType T>
void Codec<T>::write(const T& obj, Sink& s) {
    s.begin_object();
    RecordInfo<T>::write_fields(obj, s);
    s.end_object();
}

// ---------------------------------------------------------------------------------------------
// Field access by position, for operations that work on every field (attribute overrides) and
// for setting one attribute by key.

template <RecordType T>
inline constexpr size_t field_count = RecordInfo<T>::count;

template <RecordType T>
constexpr std::span<const std::string_view> field_keys() {
    return RecordInfo<T>::keys;
}

// Calls f(field) for each field descriptor in declaration order (`field.key`, `field.ptr`,
// `field.opts`, `field.get(record)`).
template <RecordType T, class F>
constexpr void for_each_field(F&& f) {
    apply_fields([&](const auto&... field) { (f(field), ...); }, RecordInfo<T>::desc.list);
}

// Calls f(field_of_A, field_of_B) for the fields of two records with field lists of the same
// length, pairwise in declaration order (an override record and its resolved record).
template <RecordType A, RecordType B, class F>
constexpr void for_each_field_pair(F&& f) {
    static_assert(RecordInfo<A>::count == RecordInfo<B>::count, "paired records must have the same fields");
    [&]<size_t... I>(std::index_sequence<I...>) {
        (f(field_at<I>(RecordInfo<A>::desc.list), field_at<I>(RecordInfo<B>::desc.list)), ...);
    }
    (std::make_index_sequence<RecordInfo<A>::count>{});
}

// Reads one field's value (the field's own codec and options); `obj` is unchanged on failure
// only for fields whose codec leaves its target unchanged on failure, so callers that must
// keep the record unchanged read into a copy.
template <RecordType T>
Status read_field(T& obj, size_t index, const Value& v, ReadMode mode = {}) {
    return RecordInfo<T>::readers[index](obj, v, mode);
}

// ---------------------------------------------------------------------------------------------
// Tagged forms

struct Variant {
    std::string_view name;     // the JSON name ("manual")
    bool has_data = false;     // the variant carries a value
    std::string_view ident{};  // the name messages use ("Manual"); the JSON name when empty
    std::string_view label() const { return ident.empty() ? name : ident; }
};

// Finds the variant named by a tag value: a string, or in buffered content also its position.
Result<size_t> read_variant_tag(const Value& tag, std::span<const Variant> variants, ReadMode mode);

// Adjacently tagged: {"kind": name, "value": data} in either order, or [name, data].
struct Adjacent {
    std::string_view type_name;  // "Kerning": messages say "adjacently tagged enum Kerning"
    std::string_view tag;        // "kind"
    std::string_view content;    // "value"
    std::span<const Variant> variants;
};

// Reads the tag and hands the data (nullptr for variants without data) to
// on_variant(index, const Value* data, ReadMode) -> Status.
template <class F>
Status read_adjacent(const Value& v, const Adjacent& spec, ReadMode mode, F&& on_variant);

// Writes {tag: name[, content: data]}; `write_data(Sink&)` is called for variants with data.
template <class F>
void write_adjacent(Sink& s, const Adjacent& spec, size_t index, F&& write_data) {
    s.begin_object();
    s.key(spec.tag);
    s.string(spec.variants[index].name);
    if (spec.variants[index].has_data) {
        s.key(spec.content);
        write_data(s);
    }
    s.end_object();
}
inline void write_adjacent(Sink& s, const Adjacent& spec, size_t index) {
    write_adjacent(s, spec, index, [](Sink&) {});
}

// Internally tagged: {"type": name, ...the variant's fields}, or [name, field, field, ...].
struct Internal {
    std::string_view type_name;  // messages say "internally tagged enum {}"
    std::string_view tag;        // "type" or "kind"
    std::span<const Variant> variants;
};

// Reads the tag and calls on_variant(index, const Value& body, ReadMode) -> Status, where body
// is the object itself or the array without its tag; the body is read in buffered mode. A
// record variant reads itself with read_record(body, out, mode, "struct variant T::V").
template <class F>
Status read_internal(const Value& v, const Internal& spec, ReadMode mode, F&& on_variant);

// Externally tagged: "name" for a variant without data, {"name": data} otherwise.
// on_variant(index, const Value* data, ReadMode) -> Status.
template <class F>
Status read_external(const Value& v, std::span<const Variant> variants, ReadMode mode, F&& on_variant);

// ---- implementation of the tagged forms

namespace detail {
std::string unit_variant_expectation(std::string_view type_name, const Variant& v);
Status check_unit_content(const Value& content, std::string_view type_name, const Variant& v);
}  // namespace detail

template <class F>
Status read_adjacent(const Value& v, const Adjacent& spec, ReadMode mode, F&& on_variant) {
    const std::string expectation = fmt::format("adjacently tagged enum {}", spec.type_name);
    if (v.is_object()) {
        auto tag_it = v.find(std::string(spec.tag));
        if (tag_it == v.end()) return std::unexpected(missing_field(spec.tag));
        auto index = read_variant_tag(*tag_it, spec.variants, mode);
        if (!index) return std::unexpected(std::move(index.error()));
        const Variant& variant = spec.variants[*index];
        auto content_it = v.find(std::string(spec.content));
        // A content key that sorts before the tag was gathered before the tag was known.
        ReadMode content_mode = mode;
        if (spec.content < spec.tag) content_mode.buffered = true;
        if (variant.has_data) {
            if (content_it == v.end()) return std::unexpected(missing_field(spec.content));
            return on_variant(*index, &*content_it, content_mode);
        }
        if (content_it != v.end())
            if (auto st = detail::check_unit_content(*content_it, spec.type_name, variant); !st) return st;
        return on_variant(*index, static_cast<const Value*>(nullptr), mode);
    }
    if (v.is_array()) {
        if (v.empty()) return std::unexpected(invalid_length(0, expectation));
        auto index = read_variant_tag(v[0], spec.variants, mode);
        if (!index) return std::unexpected(std::move(index.error()));
        if (v.size() < 2) return std::unexpected(invalid_length(1, expectation));
        const Variant& variant = spec.variants[*index];
        Status st = variant.has_data ? on_variant(*index, &v[1], mode)
                                     : detail::check_unit_content(v[1], spec.type_name, variant);
        if (!st) return st;
        if (v.size() > 2)
            return std::unexpected(
                invalid_length(v.size(), mode.buffered ? "2 elements in sequence" : "fewer elements in array"));
        if (!variant.has_data) return on_variant(*index, static_cast<const Value*>(nullptr), mode);
        return {};
    }
    return std::unexpected(invalid_type(v, expectation));
}

template <class F>
Status read_internal(const Value& v, const Internal& spec, ReadMode mode, F&& on_variant) {
    ReadMode body_mode = mode;
    body_mode.buffered = true;
    if (v.is_object()) {
        auto tag_it = v.find(std::string(spec.tag));
        if (tag_it == v.end()) return std::unexpected(missing_field(spec.tag));
        auto index = read_variant_tag(*tag_it, spec.variants, mode);
        if (!index) return std::unexpected(std::move(index.error()));
        return on_variant(*index, v, body_mode);
    }
    if (v.is_array()) {
        if (v.empty()) return std::unexpected(missing_field(spec.tag));
        auto index = read_variant_tag(v[0], spec.variants, mode);
        if (!index) return std::unexpected(std::move(index.error()));
        Value rest = Value::array();
        for (size_t i = 1; i < v.size(); ++i) rest.push_back(v[i]);
        return on_variant(*index, rest, body_mode);
    }
    return std::unexpected(invalid_type(v, fmt::format("internally tagged enum {}", spec.type_name)));
}

template <class F>
Status read_external(const Value& v, std::span<const Variant> variants, ReadMode mode, F&& on_variant) {
    if (v.is_string()) {
        auto index = read_variant_tag(v, variants, mode);
        if (!index) return std::unexpected(std::move(index.error()));
        if (variants[*index].has_data) return std::unexpected(invalid_type(Found{"unit variant"}, "newtype variant"));
        return on_variant(*index, static_cast<const Value*>(nullptr), mode);
    }
    if (v.is_object()) {
        if (v.size() != 1) return std::unexpected(invalid_value(Found{"map"}, "map with a single key"));
        auto it = v.begin();
        auto index = read_variant_tag(Value(it.key()), variants, mode);
        if (!index) return std::unexpected(std::move(index.error()));
        if (!variants[*index].has_data) {
            if (!it.value().is_null() && !(mode.buffered && it.value().is_object() && it.value().empty()))
                return std::unexpected(invalid_type(it.value(), "unit"));
            return on_variant(*index, static_cast<const Value*>(nullptr), mode);
        }
        return on_variant(*index, &it.value(), mode);
    }
    return std::unexpected(invalid_type(v, "string or map"));
}

// ---------------------------------------------------------------------------------------------
// Entry points

template <class T>
Status read_into(const Value& v, T& out, ReadMode mode = {}) {
    return Codec<T>::read(v, out, mode);
}

template <class T>
Result<T> from_value(const Value& v, ReadMode mode = {}) {
    T out{};
    if (auto st = Codec<T>::read(v, out, mode); !st) return std::unexpected(std::move(st.error()));
    return out;
}

template <class T>
void write_to(const T& x, Sink& s) {
    Codec<T>::write(x, s);
}

// A value tree, as command results carry it: keys in byte order, 32-bit floats widened.
template <class T>
Value to_value(const T& x) {
    TreeSink sink;
    Codec<T>::write(x, sink);
    return std::move(sink).take();
}

// The file text: two-space indentation, keys in declaration order. Fails rather than write a
// number that is not finite.
template <class T>
Result<std::string> to_file_text(const T& x) {
    TextSink sink(TextSink::Style::pretty);
    Codec<T>::write(x, sink);
    return std::move(sink).finish();
}

// Compact text with keys in byte order (what the command protocol sends).
template <class T>
std::string to_compact_text(const T& x) {
    return to_compact(to_value(x));
}

template <class T>
Result<T> from_text(std::string_view text) {
    auto v = parse(text);
    if (!v) return std::unexpected(std::move(v.error()));
    return from_value<T>(*v);
}

// Reads a file that must not repeat keys; every error names a place in the text.
template <class T>
Result<T> from_text_strict(std::string_view text) {
    auto v = parse_strict(text);
    if (!v) return std::unexpected(std::move(v.error()));
    auto out = from_value<T>(*v);
    if (!out) {
        size_t end = text.find_last_not_of(" \t\r\n");
        return fail(out.error().message() + position_suffix(text, end == std::string_view::npos ? 0 : end));
    }
    return out;
}

}  // namespace brivane::json
