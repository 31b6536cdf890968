#pragma once
// Turning page items into objects anchored in a story's text, and the helpers of the anchored
// object commands that other families and tests reach.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/anchored.h"
#include "doc/document.h"
#include "engine/cmd/spec.h"

namespace brivane::engine {
class Session;
}

namespace brivane::engine::cmd::anchored {

// Inserts one object mark per item at `pos` (cut to the text and snapped to a character start
// once) in the story with id `story`, each object the item moved so that its box's top-left
// corner is at the origin, with a copy of `position`. The items carry their full transform in
// spread coordinates. Returns the position just after the last mark (the cut start without
// items); "no such story {}" for a missing story.
doc::DocResult<std::size_t> anchor_items(doc::Document& d, doc::StoryId story, std::size_t pos,
                                         std::vector<doc::Item> items, const doc::AnchorPosition& position);

// The position settings the parameters ask for, starting from `base` when the kind stays.
EngineResult<doc::AnchorPosition> position_param(const json::Value& params, const doc::AnchorPosition& base);

// The anchored object a command means: "story" and "index", else the one at the insertion point.
EngineResult<std::pair<doc::StoryId, std::size_t>> object_ref(const json::Value& params, const Session& session,
                                                              std::string_view id);

// False when the item, or any member of it at any depth, is a text frame.
bool check_item(const doc::Item& item);

}  // namespace brivane::engine::cmd::anchored
