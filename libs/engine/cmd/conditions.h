#pragma once
// Conditional text: the colour reader of the `condition` rows, and the one pass that renames or
// drops a condition name in the runs of every text of the document.

#include <optional>
#include <string_view>

#include "doc/rgb.h"
#include "json/value.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::engine::cmd::conditions {

// params "color" as [r, g, b]: the first three members numbers (finite), each clamped to 0..255
// and truncated; further members ignored. None for anything else.
std::optional<doc::Rgb8> color_param(const json::Value& params);

// Renames `from` to `to` (none: drops it) in the run conditions of every story, and of every
// table cell and footnote inside one, at any depth; a list left empty is cleared. Only a text
// whose runs carry the name is rewritten (and made the edit's own).
void rename_everywhere(doc::Document& d, std::string_view from, std::optional<std::string_view> to);

}  // namespace brivane::engine::cmd::conditions
