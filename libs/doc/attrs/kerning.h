#pragma once
// Kerning and leading of a run: a kind, completed by one number for the kinds that carry one.
// JSON form: {"kind": "manual", "value": -20.0}; kinds without number write only "kind".

#include <array>
#include <cstdint>
#include <string_view>

#include "json/fields.h"
#include "json/value.h"

namespace brivane::json {
class Sink;
}

namespace brivane::doc {

struct Kerning {
    enum class Kind : std::uint8_t { Metrics, Optical, None, Manual };

    Kind kind = Kind::Metrics;
    double value = 0.0;  // thousandths of an em; meaningful for Manual only

    static constexpr Kerning metrics() { return {Kind::Metrics, 0.0}; }
    static constexpr Kerning optical() { return {Kind::Optical, 0.0}; }
    static constexpr Kerning none() { return {Kind::None, 0.0}; }
    static constexpr Kerning manual(double v) { return {Kind::Manual, v}; }

    // Same kind and, for Manual, numerically equal amounts (a NaN is never equal).
    friend bool operator==(const Kerning& a, const Kerning& b) {
        return a.kind == b.kind && (a.kind != Kind::Manual || a.value == b.value);
    }
};

struct Leading {
    enum class Kind : std::uint8_t { Auto, Points };

    Kind kind = Kind::Auto;
    double value = 0.0;  // points; meaningful for Points only

    static constexpr Leading automatic() { return {Kind::Auto, 0.0}; }
    static constexpr Leading points(double v) { return {Kind::Points, v}; }

    friend bool operator==(const Leading& a, const Leading& b) {
        return a.kind == b.kind && (a.kind != Kind::Points || a.value == b.value);
    }
};

inline constexpr std::array<std::string_view, 4> kerning_kind_names{"metrics", "optical", "none", "manual"};
inline constexpr std::array<std::string_view, 2> leading_kind_names{"auto", "points"};

}  // namespace brivane::doc

// JSON: {"kind": name} or {"kind": name, "value": number}; also read from [name, number]. The
// kind may be given as {"name": null}; in buffered content also as its position in the array
// form. (The layer's adjacently tagged reader takes only a plain name for the kind.)
template <>
struct brivane::json::Codec<brivane::doc::Kerning> {
    static Status read(const Value& v, doc::Kerning& out, ReadMode mode);
    static void write(const doc::Kerning& v, Sink& s);
};

template <>
struct brivane::json::Codec<brivane::doc::Leading> {
    static Status read(const Value& v, doc::Leading& out, ReadMode mode);
    static void write(const doc::Leading& v, Sink& s);
};
