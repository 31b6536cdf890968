/*
 * Turns the differences between two snapshots into rectangles to repaint, and gives up with an
 * empty optional once a difference cannot be bounded. `damage_with` first compares document-wide
 * parts, then the top-level items of each changed spread: differing items add their old and new
 * areas and mark the stories inside them as touched. A second pass visits stories that changed or
 * were touched, adding the areas of changed lines where an old composition is cached and of whole
 * frames otherwise. The item pass must come first, because a resized frame can reflow text whose
 * story record is still shared. Both snapshots' item indexes are made on first use and kept for
 * the rest of the call.
 */
#include "render/damage.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "compose/cache.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/lists.h"
#include "doc/story.h"
#include "json/utf8.h"

namespace brivane::render::damage {

namespace {

using compose::ItemLocations;

// The item at `id`'s place in `locations` and that place; none when the place no longer holds
// an item in `d`.
std::optional<std::pair<const doc::Item*, const ItemLocations::Place*>> item_at(const doc::Document& d,
                                                                                const ItemLocations& locations,
                                                                                doc::ItemId id) {
    const ItemLocations::Place* at = locations.find(id);
    if (!at || at->path.empty()) return std::nullopt;
    const doc::Spread* spread = d.spread(at->spread);
    if (!spread || at->path.front() >= spread->items.size()) return std::nullopt;
    const doc::Item* item = spread->items[at->path.front()].get();
    // Each further index steps into a group: path {2, 0} is the first member of the spread's third
    // item. Indices are checked before use, so a path that does not fit `d` gives none instead of
    // reading past the end.
    for (std::size_t k = 1; k < at->path.size(); ++k) {
        const auto* g = item->content.group();
        if (!g || at->path[k] >= g->items.size()) return std::nullopt;
        item = g->items[at->path[k]].get();
    }
    return std::pair{item, at};
}

std::optional<Area> frame_area_at(const doc::Document& d, const ItemLocations& locations, doc::ItemId id) {
    const auto found = item_at(d, locations, id);
    if (!found) return std::nullopt;
    const auto [item, at] = *found;
    const geom::Affine outer = d.parent_xf(doc::ItemLocation{at->spread, at->path});
    const geom::Rect b = item->bounds();
    // Starting from infinities lets the first corner set the box. Four corners are mapped because
    // under a rotation a different one may become the extreme on each side.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (geom::Point p : {geom::Point{b.x0, b.y0}, geom::Point{b.x1, b.y0}, geom::Point{b.x0, b.y1}, geom::Point{b.x1, b.y1}}) {
        const geom::Point q = outer * p;
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    // The sideways margin follows the longer side: a frame 50 wide and 400 high gets 400 * 0.1 +
    // 24 = 64 points left and right, but 24 above and below.
    const double pad_x = std::max(x1 - x0, y1 - y0) * 0.1 + 24.0;
    const double pad_y = 24.0;
    return Area{at->spread, geom::Rect(x0 - pad_x, y0 - pad_y, x1 + pad_x, y1 + pad_y)};
}

// The text frame at `id` and the transform from its text space to its spread; none for an item
// that is no text frame or sets its text on a path (drawn along the path, not by lines).
std::optional<std::pair<doc::SpreadRef, geom::Affine>> text_space_at(const doc::Document& d,
                                                                     const ItemLocations& locations, doc::ItemId id) {
    const auto found = item_at(d, locations, id);
    if (!found) return std::nullopt;
    const auto [item, at] = *found;
    const doc::TextFrame* text = item->content.text();
    if (!text || text->options.path) return std::nullopt;
    return std::pair{at->spread, d.parent_xf(doc::ItemLocation{at->spread, at->path}) * d.text_xf(*item)};
}

// What a composed line may paint, in its frame's text space: its glyphs' boxes and its span,
// grown by its height on every side (accents, swashes and marks above or below the glyph boxes);
// none for a line without glyphs, which paints nothing.
std::optional<geom::Rect> line_area(const compose::Line& l) {
    if (l.glyphs.empty()) return std::nullopt;
    // `low` and `high` start at 0, so the baseline itself stays inside the area even when the
    // glyphs are all shifted to one side of it.
    double x0 = std::min(l.left, l.end_x), x1 = std::max(l.right, l.end_x), low = 0, high = 0;
    for (const compose::PlacedGlyph& g : l.glyphs) {
        x0 = std::min(x0, g.x);
        x1 = std::max(x1, g.x + std::max(g.advance, 0.0));
        low = std::min(low, g.y);
        high = std::max(high, g.y);
    }
    // With ascent 9, descent 3 and unshifted glyphs the pad is 14, so a line with its baseline at
    // 100 covers 77 to 117.
    const double ascent = std::max(l.ascent, 0.0), descent = std::max(l.descent, 0.0);
    const double pad = ascent + descent + 2.0;
    return geom::Rect(x0 - pad, l.baseline + low - ascent - pad, x1 + pad, l.baseline + high + descent + pad);
}

// In UTF-8 the code points U+E000 to U+EFFF begin with byte EE (U+E100 is EE 84 80), so the search
// jumps from one such byte to the next and decodes just those characters. EE is never a
// continuation byte, so in valid text a hit is the start of a character.
bool has_variable_mark(std::string_view text) {
    for (std::size_t i = text.find('\xEE'); i != std::string_view::npos; i = text.find('\xEE', i + 1)) {
        std::size_t j = i;
        const char32_t c = json::utf8::next(text, j);
        if (c >= 0xE100 && c <= 0xE1FF) return true;
    }
    return false;
}

// Whether the story's text depends on other stories: cross-references, variables, the table of
// contents, endnote numbers, numbers of a list that continues across stories.
bool depends_on_others(const doc::Document& d, doc::StoryId id, const doc::Story& s) {
    bool marks = false;
    s.text.for_each_view([&](std::string_view v) { marks = marks || has_variable_mark(v); });  // whole characters
    if (!s.xrefs.empty() || marks || !s.endnotes.empty()) return true;
    if (d.toc && d.toc->story == id) return true;
    for (const auto& list : d.settings->lists) {
        if (!list.continueAcrossStories) continue;
        // Counting over this one story makes a continuing list matter just when the story itself
        // takes part in it.
        const doc::Story* one[] = {&s};
        if (doc::list_count(*d.styles, one, list.name) > 0) return true;
    }
    return false;
}

// A missing story counts as 0 notes, so adding or deleting a story without notes does not force a
// full redraw in `damage_with`.
std::size_t note_count(const doc::Document& d, doc::StoryId id) {
    const doc::Story* s = d.story(id);
    return s ? s->notes.size() : 0;
}

}  // namespace

std::optional<geom::Rect> item_area(const doc::Item& item) {
    bool unbounded = false;
    item.walk([&](const doc::Item& it) {
        if (it.effects.any_on() || it.wrap.mode != doc::WrapMode::None) unbounded = true;
    });
    if (unbounded) return std::nullopt;
    // A stroke of weight 2 with an arrowhead gives 2 * 5.5 + 2 = 13, and 37 on a text frame.
    // Arrowheads are sized as if the weight were at least 0.5.
    double pad = item.stroke.weight;
    if (item.stroke.start != doc::Arrowhead::None || item.stroke.end != doc::Arrowhead::None)
        pad = std::max(pad, 0.5) * 5.5;
    pad = std::max(pad, 0.0) + 2.0;
    if (item.content.text()) pad += 24.0;
    const geom::Rect b = item.bounds();
    return geom::Rect(b.x0 - pad, b.y0 - pad, b.x1 + pad, b.y1 + pad);
}

// Indexes the whole document for one lookup; `damage_with` calls `frame_area_at` with an index it
// keeps, so that many frames share it.
std::optional<Area> frame_area(const doc::Document& d, doc::ItemId id) {
    return frame_area_at(d, ItemLocations(d), id);
}

// A story that runs through several frames of a group is listed once per frame; the set in
// `damage_with` drops the repeats.
std::vector<doc::StoryId> text_stories(const doc::Item& item) {
    std::vector<doc::StoryId> out;
    item.walk([&](const doc::Item& it) {
        if (const auto* t = it.content.text()) out.push_back(t->story);
    });
    return out;
}

std::optional<std::vector<Area>> damage_with(const doc::Document& old, const doc::Document& new_,
                                             const compose::Cache* cache) {
    std::vector<Area> areas;
    if (&old == &new_) return areas;
    // The size comparisons closing this test also guard the loops below, which index both
    // snapshots with one counter.
    if (!doc::same_part(old.styles, new_.styles) || old.swatches != new_.swatches || old.layers != new_.layers ||
        !(old.settings == new_.settings) || old.sections != new_.sections || old.textVariables != new_.textVariables ||
        !(old.footnoteOptions == new_.footnoteOptions) || old.xrefFormats != new_.xrefFormats ||
        // What every composition or stroke reads: hidden conditions, hyphenation, endnotes.
        old.conditions != new_.conditions || old.hyphenationExceptions != new_.hyphenationExceptions ||
        !(old.endnoteOptions == new_.endnoteOptions) || old.strokeStyles != new_.strokeStyles ||
        old.spreads.size() != new_.spreads.size() || old.parents.size() != new_.parents.size())
        return std::nullopt;
    for (std::size_t i = 0; i < old.parents.size(); ++i)
        if (!doc::same_part(old.parents[i], new_.parents[i])) return std::nullopt;

    // Stories shown by changed items. The story pass looks at them even when their own record is
    // the same in both snapshots.
    std::set<std::uint64_t> touched;
    auto touch = [&](const doc::Item& it) {
        for (doc::StoryId s : text_stories(it)) touched.insert(s.value);
    };
    for (std::size_t i = 0; i < new_.spreads.size(); ++i) {
        const doc::Spread& o = *old.spreads[i];
        const doc::Spread& n = *new_.spreads[i];
        if (&o == &n) continue;
        if (o.pages != n.pages) return std::nullopt;
        const doc::SpreadRef at = doc::SpreadRef::doc(i);
        // The maps point at the handles inside `o.items` and `n.items` and copy nothing. If an id
        // occurs twice, `try_emplace` keeps the first.
        std::unordered_map<std::uint64_t, const doc::Shared<doc::Item>*> old_items, new_items;
        for (const auto& it : o.items) old_items.try_emplace(it->id.value, &it);
        for (const auto& it : n.items) new_items.try_emplace(it->id.value, &it);
        auto add = [&](const doc::Item& it) {
            const auto a = item_area(it);
            if (!a) return false;
            areas.emplace_back(at, *a);
            return true;
        };
        for (const auto& it : n.items) {
            auto found = old_items.find(it->id.value);
            if (found == old_items.end()) {
                if (!add(*it)) return std::nullopt;
                touch(*it);
            } else if (found->second->get() != it.get()) {
                // The old area is repainted to clear where the item was, the new one to show where
                // it is. Both versions' stories are touched, since the edit may have given the
                // frame another story.
                if (!add(**found->second) || !add(*it)) return std::nullopt;
                touch(**found->second);
                touch(*it);
            }
        }
        for (const auto& it : o.items) {
            if (new_items.contains(it->id.value)) continue;
            if (!add(*it)) return std::nullopt;
            touch(*it);
        }
        // Stacking order is compared over the items present on both sides, so an insertion or
        // deletion is not taken for a reorder. Old [1, 2, 3] and new [3, 1, 4] give [1, 3] against
        // [3, 1]: reordered. Old [1, 2, 3] and new [1, 3] give equal lists.
        std::vector<std::uint64_t> old_order, new_order;
        for (const auto& it : o.items)
            if (new_items.contains(it->id.value)) old_order.push_back(it->id.value);
        for (const auto& it : n.items)
            if (old_items.contains(it->id.value)) new_order.push_back(it->id.value);
        // Old areas are not needed here: a kept item that changed has already added both of its
        // areas above. The same rectangle can now be listed twice; nothing merges them.
        if (old_order != new_order)
            for (const auto& it : n.items)
                if (!add(*it)) return std::nullopt;
    }

    // The cache's index when it has one for the snapshot (an edit of text leaves the spreads).
    std::shared_ptr<const ItemLocations> old_locs, new_locs;
    const auto locations_of = [&](const doc::Document& d) {
        return cache ? cache->item_locations(d) : std::make_shared<const ItemLocations>(d);
    };
    // Parsed as `old_locs ? old_locs : (old_locs = ...)`: the index is made at the first call and
    // reused after it. The outer pointer owns it, which keeps the returned reference valid.
    auto old_at = [&]() -> const ItemLocations& { return *(old_locs ? old_locs : old_locs = locations_of(old)); };
    auto new_at = [&]() -> const ItemLocations& { return *(new_locs ? new_locs : new_locs = locations_of(new_)); };
    auto add_frame = [&](const doc::Document& d, const ItemLocations& locs, doc::ItemId id) {
        const auto a = frame_area_at(d, locs, id);
        if (a) areas.push_back(*a);
        return a.has_value();
    };
    // A frame whose lines alone changed: the areas of those lines as they were and as they are
    // (a letter typed redraws its paragraph's changed lines, not the whole frame); false when
    // the frame is to be drawn whole.
    auto add_lines = [&](doc::ItemId id, const compose::ComposedStory& before, const compose::ComposedStory& after,
                         const doc::Story* os, const doc::Story* ns) {
        const auto lines = compose::Cache::changed_lines(before, after, id, os, ns);
        if (!lines) return false;
        const auto was = text_space_at(old, old_at(), id), is = text_space_at(new_, new_at(), id);
        // Tested before the first area is added, so a false return leaves `areas` unchanged and
        // the caller can fall back to whole frames.
        if (!was || !is) return false;
        for (const compose::Cache::LinePair& pair : *lines) {
            // Either side of a pair may be null, as for a line present in one composition alone;
            // then just the other side is repainted.
            if (pair.old)
                if (const auto r = line_area(*pair.old)) areas.emplace_back(was->first, was->second.transform_rect_bbox(*r));
            if (pair.now)
                if (const auto r = line_area(*pair.now)) areas.emplace_back(is->first, is->second.transform_rect_bbox(*r));
        }
        return true;
    };

    std::set<std::uint64_t> ids;
    for (const auto& [id, s] : old.stories) ids.insert(id.value);
    for (const auto& [id, s] : new_.stories) ids.insert(id.value);
    bool stories_changed = false;
    for (std::uint64_t raw : ids) {
        const doc::StoryId id{raw};
        auto o = old.stories.find(id);
        auto n = new_.stories.find(id);
        const doc::Story* os = o == old.stories.end() ? nullptr : o->second.get();
        const doc::Story* ns = n == new_.stories.end() ? nullptr : n->second.get();
        const bool same = os && os == ns;
        if (same && !touched.contains(raw)) continue;
        if (!same) stories_changed = true;
        if (note_count(old, id) != note_count(new_, id)) return std::nullopt;
        std::shared_ptr<const compose::ComposedStory> before;
        // Without a cache, without a cached old composition, or with the story in one snapshot
        // alone, `before` stays null and the whole frames are repainted instead.
        if (cache && os && ns) before = cache->composed_for(old, id);
        if (before) {
            const auto after = cache->get(new_, id);
            for (doc::ItemId f : compose::Cache::changed_frames(*before, *after, os, ns)) {
                if (add_lines(f, *before, *after, os, ns)) continue;
                // A changed frame may exist in one snapshot alone, so being absent is accepted
                // here; a frame that is found but yields no area still ends in none.
                if (old_at().find(f) && !add_frame(old, old_at(), f)) return std::nullopt;
                if (new_at().find(f) && !add_frame(new_, new_at(), f)) return std::nullopt;
            }
        } else {
            if (os)
                for (doc::ItemId f : os->frames)
                    if (!add_frame(old, old_at(), f)) return std::nullopt;
            if (ns)
                for (doc::ItemId f : ns->frames)
                    if (!add_frame(new_, new_at(), f)) return std::nullopt;
        }
    }
    // One changed story is enough to test the stories of the new snapshot, because such text can
    // change without its own record changing.
    if (stories_changed)
        for (const auto& [id, s] : new_.stories)
            if (s && depends_on_others(new_, id, *s)) return std::nullopt;
    // The result promises document spreads, so a single area on another kind of spread, such as a
    // frame on a parent spread, turns the whole answer into none.
    for (const auto& [spread, rect] : areas)
        if (spread.kind != doc::SpreadRef::Kind::Doc) return std::nullopt;
    return areas;
}

}  // namespace brivane::render::damage
