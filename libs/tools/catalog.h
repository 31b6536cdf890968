#pragma once
// The tool catalogue: the one fixed list of the canvas tools a user can pick, in the order the
// tools panel shows them and lookups search them. Lookups compare ids and keys byte for byte
// and answer the first matching row; a miss is an absent result.

#include <optional>
#include <span>
#include <string_view>

#include "json/value.h"

namespace brivane::tools {

struct ToolInfo {
    std::string_view id;
    std::string_view label;
    std::string_view icon;
    std::optional<std::string_view> shortcut;  // "V", "\", "Shift+P"

    // {"icon", "id", "label", "shortcut"}: "shortcut" null when the row has none.
    json::Value to_value() const;
    bool operator==(const ToolInfo&) const = default;
};

// All rows, in catalogue order.
std::span<const ToolInfo> catalog();

// The first row with this id.
std::optional<ToolInfo> tool_info(std::string_view id);
// The id of the first row whose shortcut is exactly `key`.
std::optional<std::string_view> tool_for_shortcut(std::string_view key);

}  // namespace brivane::tools
