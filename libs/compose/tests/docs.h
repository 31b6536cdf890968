#pragma once
// Small documents for the composition tests: pages of one size, text frames threaded into one
// story, and items to wrap around.

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "geom/shapes.h"

namespace compose_test {

namespace doc = brivane::doc;
namespace geom = brivane::geom;

// `pages` single pages of 612 × 792 with margins 36, no text.
inline doc::Document pages_doc(std::uint64_t pages, bool facing = false) {
    doc::NewDocument n;
    n.pages = pages;
    n.facingPages = facing;
    return doc::Document::new_(n);
}

// Adds a text frame over `rect` on document spread `spread`; threads it to `after` when given
// (its story then holds the text), otherwise it starts a story with `text`.
inline doc::ItemId add_frame(doc::Document& d, std::size_t spread, const geom::Rect& rect, const std::string& text = "",
                             std::optional<doc::ItemId> after = std::nullopt) {
    auto made = d.add_text_frame(doc::SpreadRef::doc(spread), rect, d.layers.front().id, text, {});
    if (!made) throw std::runtime_error(made.error().message());
    if (after) {
        // Join the first frame's story directly, without the separator threading would add.
        const doc::StoryId story = d.item(*after)->content.text()->story;
        d.stories.erase(made->second);
        d.item_mut(made->first)->content.text()->story = story;
        d.story_mut(story)->frames.push_back(made->first);
    }
    return made->first;
}

inline doc::StoryId story_of(const doc::Document& d, doc::ItemId frame) {
    return d.item(frame)->content.text()->story;
}

inline doc::Item& item_mut(doc::Document& d, doc::ItemId id) { return *d.item_mut(id); }

// A rectangle item with the wrap mode and offsets given, on top of spread 0.
inline doc::ItemId add_wrap(doc::Document& d, const geom::Rect& rect, doc::WrapMode mode,
                            std::array<double, 4> offsets = {}) {
    const doc::ItemId id{++d.nextId};
    doc::Item it = doc::Item::new_(id, d.layers.front().id, doc::Shape::Rectangle, geom::shapes::rectangle(rect));
    it.wrap.mode = mode;
    it.wrap.offsets = offsets;
    if (auto r = d.insert_item(doc::SpreadRef::doc(0), std::move(it)); !r) throw std::runtime_error(r.error().message());
    return id;
}

}  // namespace compose_test
