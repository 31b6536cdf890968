// Vertical and horizontal stories.

#include <algorithm>

#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/text_common.h"
#include "engine/session.h"

namespace brivane::engine::cmd::text {

// Turns whole stories vertical or horizontal. The command first collects story ids from the text
// selection, the selected cells and the selected text frames, then opens one edit and hands the
// ids to set_story_direction. A story that is not found, or that already has the wanted direction,
// is passed over there, so rev rises only on a real change.
void set_story_direction(doc::Document& document, std::span<const doc::StoryId> stories, bool vertical) {
    for (const doc::StoryId id : stories) {
        doc::Story* story = document.story_mut(id);
        if (!story || story->vertical == vertical) continue;
        story->vertical = vertical;
        ++story->rev;
    }
}

EngineResult<json::Value> story_direction(Session& session, const json::Value& params) {
    const json::Value* v = member(params, "vertical");
    if (!v || !v->is_boolean()) return std::unexpected(bad("type.storyDirection", "missing vertical"));
    const bool vertical = v->get<bool>();
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Selection& sel = s->selection;
    std::vector<doc::StoryId> stories;
    if (sel.text) stories.push_back(sel.text->story);
    if (sel.cells) stories.push_back(sel.cells->story);
    for (const doc::ItemId id : sel.items) {
        const doc::Item* item = s->doc->item(id);
        const doc::TextFrame* frame = item ? item->content.text() : nullptr;
        // Two selected frames of one thread hold the same story, so the second frame adds nothing
        // to the list.
        if (frame && std::ranges::find(stories, frame->story) == stories.end()) stories.push_back(frame->story);
    }
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        set_story_direction(d, stories, vertical);
        // Counts the stories addressed, including those that already ran in the wanted direction.
        return one_attr("stories", stories.size());
    });
}

Rows direction_rows() {
    return {
        {.id = "type.storyDirection",
         .label = "Story Direction",
         .params = "{vertical: bool} — the stories of the text selection or the selected frames: vertical lines run top to bottom and follow each other right to left, in every frame of the thread",
         .enabled = has_text_or_frames,
         .run = story_direction,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::text
