#pragma once
// Pasting a story that is given away: `Story::insert_story` copies the pasted story's tables,
// since the story pasted from usually stays (the clipboard, a selection dragged); a story made
// only to be pasted (a placed file's) gives its tables over instead, so that a large grid is
// held once, not twice, while it goes in.

#include <cstddef>

namespace brivane::doc {

struct Story;

// `into.insert_story(pos, given)`, with the tables `given` alone holds taken over rather than
// copied; `given` keeps its text and formats, and its tables taken over are left empty.
std::size_t insert_story_given(Story& into, std::size_t pos, Story& given);

}  // namespace brivane::doc
