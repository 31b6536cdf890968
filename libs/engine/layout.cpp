/*
 * Boils a composed story down to the few facts reflow reads, taking it from the cache this object
 * owns or composing it anew.
 */
#include "engine/layout.h"

#include "compose/cache.h"
#include "compose/story.h"
#include "doc/document.h"

namespace brivane::engine {

namespace {

StoryFill fill_of(const compose::ComposedStory& composed) {
    StoryFill out;
    out.overset = composed.overset.has_value();
    // A frame whose range is empty, say 12 to 12, is still listed, but as holding no text.
    for (const compose::FrameText& f : composed.frames) out.frames.push_back({f.item, f.start < f.end, f.lines.size()});
    return out;
}

}  // namespace

SharedComposer::SharedComposer() : cache_(std::make_unique<compose::Cache>()) {}
SharedComposer::~SharedComposer() = default;

std::optional<StoryFill> SharedComposer::cached(const DocPtr& document, doc::StoryId story) {
    if (!document || !document->story(story)) return std::nullopt;
    return fill_of(*cache_->get(*document, story));
}

std::optional<StoryFill> SharedComposer::fresh(const doc::Document& document, doc::StoryId story) {
    if (!document.story(story)) return std::nullopt;
    return fill_of(compose::compose_story(document, story));
}

}  // namespace brivane::engine
