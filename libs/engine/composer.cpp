/*
 * Reduces a composed story to what reflow asks about: whether it is overset, and which frames hold
 * any of its text. Both ways of composing end in fill_of(), so their answers can be compared.
 */
#include "engine/composer.h"

#include "compose/cache.h"
#include "compose/story.h"
#include "doc/document.h"

namespace brivane::engine {

namespace {

StoryFill fill_of(const compose::ComposedStory& composed) {
    StoryFill fill;
    fill.overset = composed.overset.has_value();
    fill.frames.reserve(composed.frames.size());
    for (const compose::FrameText& frame : composed.frames)
        fill.frames.push_back({frame.item, frame.end > frame.start});
    return fill;
}

}  // namespace

CacheComposer::CacheComposer(std::shared_ptr<const compose::Cache> cache) : cache_(std::move(cache)) {}

std::optional<StoryFill> CacheComposer::cached(const DocPtr& document, doc::StoryId story) {
    // A null document is ruled out before it is dereferenced, and an unknown story gives no answer
    // instead of an empty fill.
    if (!document || !document->story(story)) return std::nullopt;
    return fill_of(*cache_->get(*document, story));
}

std::optional<StoryFill> CacheComposer::fresh(const doc::Document& document, doc::StoryId story) {
    if (!document.story(story)) return std::nullopt;
    return fill_of(compose::compose_story(document, story));
}

}  // namespace brivane::engine
