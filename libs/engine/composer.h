#pragma once
// Smart reflow's composer over the composition library: the process's shared composition cache
// for what is shown, `compose_story` for trial layouts that must not fill the cache.

#include <memory>

#include "engine/layout.h"

namespace brivane::compose {
class Cache;
}

namespace brivane::engine {

class CacheComposer final : public StoryComposer {
public:
    explicit CacheComposer(std::shared_ptr<const compose::Cache> cache);
    std::optional<StoryFill> cached(const DocPtr& document, doc::StoryId story) override;
    std::optional<StoryFill> fresh(const doc::Document& document, doc::StoryId story) override;
    // The cache itself, for whoever draws what the session composed.
    const std::shared_ptr<const compose::Cache>& cache() const { return cache_; }

private:
    std::shared_ptr<const compose::Cache> cache_;
};

}  // namespace brivane::engine
