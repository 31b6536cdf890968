#include "engine/cmd/object.h"

#include <algorithm>

#include "doc/item/item.h"
#include "doc/story.h"

namespace brivane::engine::cmd::object {

void renumber(doc::Document& target, const doc::Document& source, doc::Item& item, StoryTable& stories) {
    item.id = doc::ItemId{++target.nextId};
    if (doc::Graphic* g = item.content.graphic()) {
        if (auto it = source.assets.find(g->asset); it != source.assets.end() && !target.assets.contains(g->asset))
            target.assets.emplace(g->asset, it->second);  // shared, not copied
    } else if (doc::Content::Group* group = item.content.group()) {
        for (doc::Shared<doc::Item>& member : group->items) renumber(target, source, doc::make_mut(member), stories);
    } else if (doc::TextFrame* frame = item.content.text()) {
        doc::StoryId made;
        if (auto known = stories.find(frame->story); known != stories.end()) {
            made = known->second;
        } else {
            made = doc::StoryId{++target.nextId};
            doc::Story story = source.story(frame->story) ? *source.story(frame->story) : doc::Story::new_(made);
            story.id = made;
            story.frames.clear();
            target.stories[made] = std::make_shared<doc::Story>(std::move(story));
            stories.emplace(frame->story, made);
        }
        frame->story = made;
        doc::make_mut(target.stories[made]).frames.push_back(item.id);
    }
}

EngineResult<std::vector<doc::ItemId>> duplicate_from(doc::Document& target, const doc::Document& source,
                                                      std::span<const doc::ItemId> ids, doc::SpreadRef at,
                                                      geom::Vec2 offset) {
    StoryTable stories;
    std::vector<doc::ItemId> out;
    for (const doc::ItemId id : ids) {
        const doc::Item* found = source.item(id);
        if (!found) continue;
        doc::Item copy = *found;
        copy.xf = geom::Affine::translate(offset) * copy.xf;
        renumber(target, source, copy, stories);
        if (std::ranges::none_of(target.layers, [&](const doc::Layer& l) { return l.id == copy.layer; }))
            copy.layer = target.layers.empty() ? doc::LayerId{} : target.layers.front().id;
        auto placed = target.insert_item(at, std::move(copy));
        if (!placed) return std::unexpected(EngineError::from(placed.error()));
        out.push_back(*placed);
    }
    return out;
}

}  // namespace brivane::engine::cmd::object
