/*
 * Reads and writes Kerning and Leading through one shared set of helpers, with a constant
 * KindedType supplying what differs between the two. A codec's read calls read_kinded, which picks
 * the object or the array form; both give a Kinded, a kind index plus a number, which the codec
 * casts to its enum. Errors pass back as std::unexpected before the output is assigned, so a
 * failed read leaves it unchanged. Writing produces the object form alone.
 */
#include "doc/attrs/kerning.h"

#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/record.h"
#include "json/write.h"

namespace brivane::doc {

namespace {

// What the reader needs to know of a kind-plus-number type.
struct KindedType {
    std::string_view name;                            // "Kerning"
    std::span<const std::string_view> kinds;          // JSON names, in order
    std::span<const std::string_view> message_names;  // names of the kinds without number
    std::size_t with_number;                          // the one kind that carries a number
};

// The last entry is a placeholder that keeps the indexes aligned with the kind names: read_number
// returns before it consults this table for the kind that carries a number.
constexpr std::array<std::string_view, 4> kerning_message_names{"Metrics", "Optical", "None", ""};
constexpr std::array<std::string_view, 2> leading_message_names{"Auto", ""};

// Index 3 is "manual" in kerning_kind_names. Reordering the kinds means changing the enum, both
// name tables and this index together.
constexpr KindedType kerning_type{"Kerning", kerning_kind_names, kerning_message_names, 3};
constexpr KindedType leading_type{"Leading", leading_kind_names, leading_message_names, 1};

std::string enum_expectation(const KindedType& t) { return fmt::format("adjacently tagged enum {}", t.name); }

json::Result<std::size_t> kind_from_string(const KindedType& t, const std::string& s) {
    for (std::size_t i = 0; i < t.kinds.size(); ++i)
        if (t.kinds[i] == s) return i;
    return std::unexpected(json::unknown_variant(s, t.kinds));
}

// The value of "kind": a name, or the one-entry object {"name": null}.
json::Result<std::size_t> read_kind(const KindedType& t, const json::Value& v, json::ReadMode mode) {
    return json::read_unit_enum(v, t.kinds, mode);
}

// The number for a kind: required for the kind with number, null for the others.
json::Result<double> read_number(const KindedType& t, std::size_t kind, const json::Value& v) {
    if (kind == t.with_number) {
        double number = 0.0;
        if (auto st = json::Codec<double>::read(v, number, {}); !st) return std::unexpected(st.error());
        return number;
    }
    // A kind without number still accepts an explicit null. Kerning kind 0 with the value 5 fails,
    // and the message names "unit variant Kerning::Metrics".
    if (!v.is_null())
        return std::unexpected(
            json::invalid_type(v, fmt::format("unit variant {}::{}", t.name, t.message_names[kind])));
    return 0.0;
}

struct Kinded {
    std::size_t kind;
    double value;
};

json::Result<Kinded> read_object(const KindedType& t, const json::Value& v, json::ReadMode mode) {
    // A parsed object holds each key once, in byte order: "kind" comes before "value".
    auto kind_it = v.find("kind");
    if (kind_it == v.end()) return std::unexpected(json::missing_field("kind"));
    auto kind = read_kind(t, *kind_it, mode);
    if (!kind) return std::unexpected(kind.error());
    auto value_it = v.find("value");
    if (value_it == v.end()) {
        // Leaving out "value" is an error just for the kind that needs it: {"kind": "auto"} reads
        // as 0.0, {"kind": "points"} fails.
        if (*kind == t.with_number) return std::unexpected(json::missing_field("value"));
        return Kinded{*kind, 0.0};
    }
    auto number = read_number(t, *kind, *value_it);
    if (!number) return std::unexpected(number.error());
    return Kinded{*kind, *number};
}

// The checks run in a fixed order that decides which error is reported: the kind, the presence of
// a second element, its type, and surplus elements last. An unknown name in a one-element array is
// therefore reported as an unknown kind, not as a wrong length.
json::Result<Kinded> read_array(const KindedType& t, const json::Value& v, json::ReadMode mode) {
    if (v.empty()) return std::unexpected(json::invalid_length(0, enum_expectation(t)));
    const json::Value& first = v[0];
    std::size_t kind = 0;
    if (first.is_string()) {
        auto k = kind_from_string(t, first.get_ref<const std::string&>());
        if (!k) return std::unexpected(k.error());
        kind = *k;
    } else if (mode.buffered && first.is_number_unsigned()) {
        // Buffered [1, null] read as kerning gives Optical; index 4 is refused, because four kinds
        // allow 0 to 3.
        auto index = first.get<std::uint64_t>();
        if (index >= t.kinds.size())
            return std::unexpected(
                json::invalid_value(first, fmt::format("variant index 0 <= i < {}", t.kinds.size())));
        kind = static_cast<std::size_t>(index);
    } else {
        return std::unexpected(json::invalid_type(first, "variant identifier"));
    }
    // Stricter than the object form: the second place must be filled even for a kind without
    // number, so ["auto", null] reads and ["auto"] fails.
    if (v.size() < 2) return std::unexpected(json::invalid_length(1, enum_expectation(t)));
    auto number = read_number(t, kind, v[1]);
    if (!number) return std::unexpected(number.error());
    if (v.size() > 2)
        return std::unexpected(
            json::invalid_length(v.size(), mode.buffered ? "2 elements in sequence" : "fewer elements in array"));
    return Kinded{kind, *number};
}

json::Result<Kinded> read_kinded(const KindedType& t, const json::Value& v, json::ReadMode mode) {
    if (v.is_object()) return read_object(t, v, mode);
    if (v.is_array()) return read_array(t, v, mode);
    return std::unexpected(json::invalid_type(v, enum_expectation(t)));
}

// A null `value` means the kind carries no number; the "value" key is then left out rather than
// written as null.
void write_kinded(json::Sink& out, std::string_view kind, const double* value) {
    out.begin_object();
    out.key("kind");
    out.string(kind);
    if (value) {
        out.key("value");
        out.f64(*value);
    }
    out.end_object();
}

}  // namespace

}  // namespace brivane::doc

namespace brivane::json {

using doc::Kerning;
using doc::Leading;

Status Codec<Kerning>::read(const Value& v, Kerning& out, ReadMode mode) {
    auto r = doc::read_kinded(doc::kerning_type, v, mode);
    if (!r) return std::unexpected(r.error());
    // The cast is valid because the index comes from kerning_kind_names, which follows the order
    // of Kerning::Kind.
    out = Kerning{static_cast<Kerning::Kind>(r->kind), r->value};
    return {};
}

void Codec<Kerning>::write(const Kerning& v, Sink& s) {
    auto i = static_cast<std::size_t>(v.kind);
    doc::write_kinded(s, doc::kerning_kind_names[i], v.kind == Kerning::Kind::Manual ? &v.value : nullptr);
}

Status Codec<Leading>::read(const Value& v, Leading& out, ReadMode mode) {
    auto r = doc::read_kinded(doc::leading_type, v, mode);
    if (!r) return std::unexpected(r.error());
    out = Leading{static_cast<Leading::Kind>(r->kind), r->value};
    return {};
}

void Codec<Leading>::write(const Leading& v, Sink& s) {
    auto i = static_cast<std::size_t>(v.kind);
    // The test is on the kind, not the amount, so a Points leading of 0.0 still gets its "value"
    // key.
    doc::write_kinded(s, doc::leading_kind_names[i], v.kind == Leading::Kind::Points ? &v.value : nullptr);
}

}  // namespace brivane::json
