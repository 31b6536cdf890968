#pragma once
// The inspection commands: read-only views of the session and the active document
// (`document.inspect`, `document.list`, `document.history`, `tool.list`, `app.links`) and
// `tool.select`. Results are built afresh from the current snapshot on every call; objects list
// their keys in byte order, and a length that is not finite is written as null.

#include <string_view>
#include <vector>

#include "engine/cmd/spec.h"
#include "json/value.h"

namespace brivane::doc {
struct Item;
}

namespace brivane::engine::cmd::inspect {

// The six rows, in table order.
std::vector<CommandSpec> specs();

// What kind of item it is: "<text frame>", "<image>", "<group>", "<rectangle>", "<ellipse>",
// "<polygon>", "<line>" or "<path>".
std::string_view kind_text(const doc::Item& item);
// The same without the angle brackets: "text frame", "image" ...
std::string_view kind_word(const doc::Item& item);

// The summary of one item: bounds, fill, hidden, id, kind, layer, locked, name, stroke, and by
// content "story" and "columns" (text frame), "asset" (graphic) or "children" (group).
json::Value item_json(const doc::Item& item);

}  // namespace brivane::engine::cmd::inspect
