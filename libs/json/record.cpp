/*
 * Matches enumeration names and variant tags to their positions, and checks text and unit
 * contents, for the templates in json/record.h. Those cast a position to the enumeration or index
 * the variants with it, so each table must follow the order of the values. Failures come back as
 * errors for the caller to pass on.
 */
#include "json/record.h"

namespace brivane::json {

namespace {

std::optional<size_t> find_name(std::span<const std::string_view> names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    return std::nullopt;
}

}  // namespace

Result<size_t> read_unit_enum(const Value& v, std::span<const std::string_view> names, ReadMode mode) {
    if (v.is_string()) {
        const auto& name = v.get_ref<const std::string&>();
        if (auto i = find_name(names, name)) return *i;
        return std::unexpected(unknown_variant(name, names));
    }
    if (v.is_object()) {
        if (v.size() != 1) return std::unexpected(invalid_value(Found{"map"}, "map with a single key"));
        auto it = v.begin();
        auto i = find_name(names, it.key());
        if (!i) return std::unexpected(unknown_variant(it.key(), names));
        const Value& member = it.value();
        // With names "left" and "center", {"center": null} gives 1; {"center": {}} does so only
        // when buffered, and {"center": 5} fails expecting "unit".
        if (member.is_null() || (mode.buffered && member.is_object() && member.empty())) return *i;
        return std::unexpected(invalid_type(member, "unit"));
    }
    return std::unexpected(invalid_type(v, "string or map"));
}

Result<size_t> read_variant_tag(const Value& tag, std::span<const Variant> variants, ReadMode mode) {
    if (tag.is_string()) {
        const auto& name = tag.get_ref<const std::string&>();
        for (size_t i = 0; i < variants.size(); ++i)
            if (variants[i].name == name) return i;
        std::vector<std::string_view> names;
        names.reserve(variants.size());
        for (const Variant& v : variants) names.push_back(v.name);
        return std::unexpected(unknown_variant(name, names));
    }
    // A signed integer counts too if it is not negative, as in trees built in memory. With 3
    // variants, 2 picks the last, 3 is an invalid value and -1 falls through to the type error.
    if (mode.buffered && tag.is_number_integer() && (tag.is_number_unsigned() || tag.get<int64_t>() >= 0)) {
        const uint64_t i = tag.get<uint64_t>();
        if (i < variants.size()) return static_cast<size_t>(i);
        return std::unexpected(invalid_value(tag, fmt::format("variant index 0 <= i < {}", variants.size())));
    }
    return std::unexpected(invalid_type(tag, "variant identifier"));
}

// Walks the tree depth first and stops at the first bad string, checking a key before its value;
// numbers, booleans and null pass.
Status check_text(const Value& v) {
    if (v.is_string()) {
        if (!utf8::valid(v.get_ref<const std::string&>())) return std::unexpected(invalid_value(v, UTF8_EXPECTED));
    } else if (v.is_array()) {
        for (const Value& e : v)
            if (auto st = check_text(e); !st) return st;
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!utf8::valid(it.key())) return std::unexpected(invalid_value(Value(it.key()), UTF8_EXPECTED));
            if (auto st = check_text(it.value()); !st) return st;
        }
    }
    return {};
}

namespace detail {

// A variant "manual" of Kerning without an ident gives "unit variant Kerning::manual".
std::string unit_variant_expectation(std::string_view type_name, const Variant& v) {
    return fmt::format("unit variant {}::{}", type_name, v.label());
}

Status check_unit_content(const Value& content, std::string_view type_name, const Variant& v) {
    // Only null passes, even in buffered mode, where read_unit_enum also takes an empty object.
    if (content.is_null()) return {};
    return std::unexpected(invalid_type(content, unit_variant_expectation(type_name, v)));
}

}  // namespace detail

}  // namespace brivane::json
