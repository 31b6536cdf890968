#include "ui/panels/attr_values.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace brivane::ui::panels {

const json::Value* attr_member(const json::Value* attrs, std::string_view group, std::string_view key) {
    if (!attrs || !attrs->is_object()) return nullptr;
    const auto g = attrs->find(group);
    if (g == attrs->end() || !g->is_object()) return nullptr;
    const auto m = g->find(key);
    if (m == g->end() || m->is_null()) return nullptr;
    return &*m;
}

std::optional<double> attr_number(const json::Value* attrs, std::string_view group, std::string_view key) {
    const json::Value* m = attr_member(attrs, group, key);
    if (!m || !m->is_number()) return std::nullopt;
    return m->get<double>();
}

bool attr_bool(const json::Value* attrs, std::string_view group, std::string_view key, bool fallback) {
    const json::Value* m = attr_member(attrs, group, key);
    return m && m->is_boolean() ? m->get<bool>() : fallback;
}

json::Value finite_or_null(double value) { return std::isfinite(value) ? json::Value(value) : json::Value(nullptr); }

}  // namespace brivane::ui::panels
