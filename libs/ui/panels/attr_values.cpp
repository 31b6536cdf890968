#include "ui/panels/attr_values.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

namespace brivane::ui::panels {

namespace attr_values_parts {

const json::Value* member_of(const json::Value* object, std::string_view key) {
    if (!object || !object->is_object()) return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

std::optional<double> finite_number(const json::Value* v) {
    if (!v || !v->is_number()) return std::nullopt;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace attr_values_parts

const json::Value* attr_group(const json::Value* attrs, std::string_view group) {
    const json::Value* g = attr_values_parts::member_of(attrs, group);
    return g && g->is_object() ? g : nullptr;
}

std::optional<double> attr_number(const json::Value* attrs, std::string_view group, std::string_view key) {
    return attr_values_parts::finite_number(attr_values_parts::member_of(attr_group(attrs, group), key));
}

std::optional<bool> attr_bool(const json::Value* attrs, std::string_view group, std::string_view key) {
    const json::Value* v = attr_values_parts::member_of(attr_group(attrs, group), key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<double> attr_first(const json::Value* attrs, std::string_view group, std::string_view key) {
    const json::Value* v = attr_values_parts::member_of(attr_group(attrs, group), key);
    if (!v || !v->is_array() || v->empty()) return std::nullopt;
    return attr_values_parts::finite_number(&v->front());
}

std::optional<std::string_view> attr_top_text(const json::Value* attrs, std::string_view key) {
    const json::Value* v = attr_values_parts::member_of(attrs, key);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string_view(v->get_ref<const std::string&>());
}

std::uint64_t attr_count(const json::Value* attrs, std::string_view key) {
    const json::Value* v = attr_values_parts::member_of(attrs, key);
    if (!v || !v->is_number()) return 0;
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) return v->get<std::int64_t>() > 0 ? static_cast<std::uint64_t>(v->get<std::int64_t>()) : 0;
    const double d = v->get<double>();
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= 1.8e19) return 0;
    return static_cast<std::uint64_t>(d);
}

}  // namespace brivane::ui::panels
