/*
 * Builds shared items, spreads and stories, plus plain layers, from bare numbers, without checking
 * that the numbers fit together. `frame` and `story` each record one side of the link between a
 * text frame and its text, so a test that wants a consistent document has to give matching ids to
 * both. Nothing here touches a document's `nextId`, which the caller sets where it matters.
 */
#pragma once
// Small documents built in code for the tests of the document's operations.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "geom/shapes.h"

namespace brivane::doc::fixture {

// The path is a rectangle whatever `kind` says.
inline Shared<Item> shape(std::uint64_t id, geom::Rect r, Shape kind = Shape::Rectangle, LayerId layer = LayerId{1}) {
    return make_shared_part<Item>(Item::new_(ItemId{id}, layer, kind, geom::shapes::rectangle(r)));
}

inline Shared<Item> frame(std::uint64_t id, std::uint64_t story, geom::Rect r = {0, 0, 100, 100}) {
    auto item = shape(id, r);
    item->content = TextFrame{StoryId{story}, TextFrameOptions::default_()};
    return item;
}

inline Shared<Item> group(std::uint64_t id, std::vector<Shared<Item>> members, geom::Affine xf = {}) {
    auto item = make_shared_part<Item>(Item::new_(ItemId{id}, LayerId{1}, Shape::Group, {}));
    item->content = Content::Group{std::move(members)};
    item->xf = xf;
    return item;
}

inline Shared<Spread> spread(std::uint64_t id, std::vector<Shared<Item>> items) {
    auto s = make_shared_part<Spread>();
    s->id = SpreadId{id};
    s->items = std::move(items);
    return s;
}

inline Shared<Story> story(std::uint64_t id, std::vector<std::uint64_t> frames, std::string_view text = "") {
    auto s = make_shared_part<Story>(Story::with_text(StoryId{id}, text, ParaFormat{}));
    for (std::uint64_t f : frames) s->frames.push_back(ItemId{f});
    return s;
}

inline void add_story(Document& d, Shared<Story> s) {
    // Read before the move below, which may leave `s` empty.
    const StoryId id = s->id;
    // A story already stored under the same id is replaced.
    d.stories.insert_or_assign(id, std::move(s));
}

inline Layer layer(std::uint64_t id, bool visible = true, bool locked = false) {
    Layer l;
    l.id = LayerId{id};
    l.visible = visible;
    l.locked = locked;
    return l;
}

}  // namespace brivane::doc::fixture
