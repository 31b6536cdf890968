#pragma once
// Typed reads of the selection attributes (`text_attrs`) that every text panel makes: a key that
// is absent, null or of another JSON type counts as missing, so each control applies its own
// fallback. Numbers may be any JSON number kind and are read as doubles; a number that is not
// finite counts as missing.

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/value.h"

namespace brivane::ui::panels {

// The object under `group` ("para", "chars"); null when absent or not an object.
const json::Value* attr_group(const json::Value* attrs, std::string_view group);
std::optional<double> attr_number(const json::Value* attrs, std::string_view group, std::string_view key);
std::optional<bool> attr_bool(const json::Value* attrs, std::string_view group, std::string_view key);
// The first element of an array of numbers ("borderWeights", "shadingOffsets" …).
std::optional<double> attr_first(const json::Value* attrs, std::string_view group, std::string_view key);
// A top-level text ("paragraphStyle", "characterStyle").
std::optional<std::string_view> attr_top_text(const json::Value* attrs, std::string_view key);
// A top-level count ("paraOverrides", "charOverrides"): a non-negative whole number, else 0.
std::uint64_t attr_count(const json::Value* attrs, std::string_view key);

}  // namespace brivane::ui::panels
