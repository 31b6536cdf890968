#pragma once
// The editors of one entry of the Paragraph Style Options lists: a nested style, a nested line
// style and a GREP style. Each lays its widgets out in a row, edits its entry in place and tells
// the list when it changed the entry or when the user asked to remove it; a row writes only what
// the user changed this frame, so untouched keys stay as they are.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/value.h"

namespace brivane::ui::dialogs::pso {

// What a row tells its list.
struct RowEdit {
    bool changed = false;
    std::optional<std::size_t> remove;
};

void nested_style_row(json::Value& entry, std::size_t position, std::span<const std::string> styles, RowEdit& edit);
void nested_line_row(json::Value& entry, std::size_t position, std::span<const std::string> styles, RowEdit& edit);
void grep_row(json::Value& entry, std::size_t position, std::span<const std::string> styles, RowEdit& edit);

// ---- what the rows show and write, for tests

// The entry's "style" when it is a string, else "[None]".
std::string shown_style(const json::Value& entry);
// A count or line number: the member when it is a non-negative JSON integer, else 1; within 1 to
// 999 for the drag value.
std::uint32_t shown_count(const json::Value& entry, std::string_view key);
// The "until" kind shown: the member's "kind" when it is a text, else "words".
std::string shown_until(const json::Value& entry);
// The ten until kinds, in the popup's order.
std::span<const std::string_view> until_kinds();
// What choosing a kind makes "until": {"kind": K}; {"kind": "chars", "chars": ":"} for "chars".
json::Value until_value(std::string_view kind);

}  // namespace brivane::ui::dialogs::pso
