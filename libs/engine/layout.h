#pragma once
// What smart text reflow needs to know of a composed story, and where it asks: the session's
// composition cache behind a narrow interface. The composition library's shared cache and its
// `compose_story` answer it through one adapter; tests answer it with stories of their own.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "doc/ids.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::compose {
class Cache;
}

namespace brivane::engine {

using DocPtr = std::shared_ptr<const doc::Document>;

// One frame of a composed story: whether it shows any of the story's text (a non-empty range),
// and how many lines it holds.
struct FrameFill {
    doc::ItemId frame;
    bool holds_text = false;
    std::size_t lines = 0;
};

// A composed story, as far as reflow reads it.
struct StoryFill {
    bool overset = false;  // the text does not fit its frames
    std::vector<FrameFill> frames;
};

class StoryComposer {
public:
    virtual ~StoryComposer() = default;
    // The story composed through the shared cache (composed again only when its inputs changed);
    // none when the story is not in the document.
    virtual std::optional<StoryFill> cached(const DocPtr& document, doc::StoryId story) = 0;
    // The story composed afresh with the default options, not cached.
    virtual std::optional<StoryFill> fresh(const doc::Document& document, doc::StoryId story) = 0;
    // The composition library's cache behind this, for the canvas tools; null when there is none.
    virtual const compose::Cache* shared_cache() const { return nullptr; }
};

// The composition library's shared cache as the session's composer.
class SharedComposer final : public StoryComposer {
public:
    SharedComposer();
    ~SharedComposer() override;
    std::optional<StoryFill> cached(const DocPtr& document, doc::StoryId story) override;
    std::optional<StoryFill> fresh(const doc::Document& document, doc::StoryId story) override;
    const compose::Cache* shared_cache() const override { return cache_.get(); }

private:
    std::unique_ptr<compose::Cache> cache_;
};

}  // namespace brivane::engine
