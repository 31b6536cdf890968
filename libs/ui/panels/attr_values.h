#pragma once
// Typed reads of the selection attributes (`text_attrs`) that the text panels and sections
// share, and the number form their commands send. A member that is absent, null or of another
// JSON type counts as missing; a number of any JSON kind reads as a double.

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/value.h"

namespace brivane::ui::widgets {
struct NumField;
}

namespace brivane::ui::panels {

// What the engine takes of the numeric attribute `key` of the record `group` ("para", "chars"),
// in points for a length: the bounds every field that edits it holds typed, stepped and preset
// values to, so that no value typed reaches the engine's refusal. None for an attribute the
// engine does not bound.
struct AttrBounds {
    double min, max;
};
std::optional<AttrBounds> attr_bounds(std::string_view group, std::string_view key);
// `field` held to those bounds (within any narrower ones it has already).
void hold_to_attr(widgets::NumField& field, std::string_view group, std::string_view key);

// The member `key` of the object `group` ("chars", "para") of the attributes; null when either
// is absent or not what it should be.
const json::Value* attr_member(const json::Value* attrs, std::string_view group, std::string_view key);
// The member as a number; none when it is missing or not a number.
std::optional<double> attr_number(const json::Value* attrs, std::string_view group, std::string_view key);
// The member as a boolean; `fallback` when it is missing or not a boolean.
bool attr_bool(const json::Value* attrs, std::string_view group, std::string_view key, bool fallback = false);

// The first element of an array of numbers ("borderWeights", "shadingOffsets" …); none when
// missing, empty or not a number.
std::optional<double> attr_first(const json::Value* attrs, std::string_view group, std::string_view key);
// A top-level text ("paragraphStyle", "characterStyle"); none when missing or not text.
std::optional<std::string_view> attr_top_text(const json::Value* attrs, std::string_view key);
// A top-level count ("paraOverrides", "charOverrides"): a non-negative whole number, else 0.
std::uint64_t attr_count(const json::Value* attrs, std::string_view key);

// A field's value as a command sends it: the number, or JSON null when it is not finite.
json::Value finite_or_null(double value);

}  // namespace brivane::ui::panels
