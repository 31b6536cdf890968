#pragma once
// Text commands shared with other families.

#include <span>

#include "doc/document.h"

namespace brivane::engine::cmd::text {

// Makes the listed stories vertical or horizontal; a story that changes raises its revision,
// unknown ids are skipped.
void set_story_direction(doc::Document& document, std::span<const doc::StoryId> stories, bool vertical);

}  // namespace brivane::engine::cmd::text
