#include "engine/cmd/text.h"

#include "doc/story.h"

namespace brivane::engine::cmd::text {

void set_story_direction(doc::Document& document, std::span<const doc::StoryId> stories, bool vertical) {
    for (const doc::StoryId id : stories) {
        doc::Story* story = document.story_mut(id);
        if (!story || story->vertical == vertical) continue;
        story->vertical = vertical;
        ++story->rev;
    }
}

}  // namespace brivane::engine::cmd::text
