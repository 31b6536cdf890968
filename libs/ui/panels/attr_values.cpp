/*
 * Reads typed values out of a JSON object of text attributes and narrows number fields to the
 * engine's ranges. The readers of grouped attributes go through attr_member, which accepts a null
 * pointer and answers null for whatever does not fit, so they need only test the type they want.
 * The two top-level readers look their key up directly. hold_to_attr applies the range that
 * attr_bounds gets from the engine.
 */
#include "ui/panels/attr_values.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/cmd/lengths.h"
#include "ui/widgets.h"

namespace brivane::ui::panels {

const json::Value* attr_member(const json::Value* attrs, std::string_view group, std::string_view key) {
    if (!attrs || !attrs->is_object()) return nullptr;
    const auto g = attrs->find(group);
    if (g == attrs->end() || !g->is_object()) return nullptr;
    const auto m = g->find(key);
    if (m == g->end() || m->is_null()) return nullptr;
    // The pointer leads into the caller's JSON and is good only while that value lives unchanged.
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

std::optional<double> attr_first(const json::Value* attrs, std::string_view group, std::string_view key) {
    const json::Value* m = attr_member(attrs, group, key);
    // Only the first element is tested, so [2, "x"] gives 2.
    if (!m || !m->is_array() || m->empty() || !m->front().is_number()) return std::nullopt;
    return m->front().get<double>();
}

std::optional<std::string_view> attr_top_text(const json::Value* attrs, std::string_view key) {
    if (!attrs || !attrs->is_object()) return std::nullopt;
    const auto v = attrs->find(key);
    if (v == attrs->end() || !v->is_string()) return std::nullopt;
    // get_ref reaches the stored string without copying it; a view of a temporary copy would
    // dangle on return.
    return std::string_view(v->get_ref<const std::string&>());
}

std::uint64_t attr_count(const json::Value* attrs, std::string_view key) {
    if (!attrs || !attrs->is_object()) return 0;
    const auto v = attrs->find(key);
    if (v == attrs->end() || !v->is_number()) return 0;
    // The three number kinds are read apart to keep large integers exact: 3 and 3.0 both give 3,
    // while -3 and 2.5 give 0.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer()) return v->get<std::int64_t>() > 0 ? static_cast<std::uint64_t>(v->get<std::int64_t>()) : 0;
    const double d = v->get<double>();
    // The limit lies just under 2^64, about 1.845e19, because converting a double beyond the
    // target's range is undefined.
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= 1.8e19) return 0;
    return static_cast<std::uint64_t>(d);
}

json::Value finite_or_null(double value) { return std::isfinite(value) ? json::Value(value) : json::Value(nullptr); }

std::optional<AttrBounds> attr_bounds(std::string_view group, std::string_view key) {
    namespace cmd = engine::cmd;
    // A group other than "para" is looked up among the character attributes.
    const auto range = cmd::attr_range(group == "para" ? cmd::AttrRecord::Para : cmd::AttrRecord::Char, key);
    if (!range) return std::nullopt;
    return AttrBounds{range->first, range->second};
}

void hold_to_attr(widgets::NumField& field, std::string_view group, std::string_view key) {
    const auto bounds = attr_bounds(group, key);
    if (!bounds) return;
    // The range can only shrink: a field of 0 to 100 held to 1 to 500 ends as 1 to 100.
    field.min = std::max(field.min, bounds->min);
    field.max = std::min(field.max, bounds->max);
}

}  // namespace brivane::ui::panels
