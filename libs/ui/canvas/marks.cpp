/*
 * Paints marks over composed text and items: hidden characters, the flattener tint and spelling
 * squiggles. Both text passes go from a story to its composed frames in the compose cache, find
 * each frame's place on the canvas, and map glyph positions through the frame's transform and then
 * Xf to the screen. The flattener preview walks the spread slots instead and needs no composition.
 * The document is only read; the one state kept between calls is the SpellingCache, which
 * draw_dynamic_spelling holds in the interface's memory and clears of stale entries before each
 * use.
 */
#include "ui/canvas/marks.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "compose/cache.h"
#include "compose/composed.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/spelling.h"
#include "tools/layout.h"
#include "ui/canvas/selection.h"
#include "ui/canvas/view.h"

namespace brivane::ui::canvas {

namespace canvas_marks {

// The character at byte `at` of the story text: the few the marks tell apart, a space at or
// beyond the end, anything else 0.
char32_t mark_char(const doc::Story& story, std::size_t at) {
    const auto& text = story.text;
    const std::size_t n = text.size();
    if (at >= n) return U' ';
    const auto b = static_cast<unsigned char>(text[at]);
    if (b == ' ' || b == '\t') return b;
    // In UTF-8 a no-break space is the bytes C2 A0 and a line separator E2 80 A8. The length tests
    // come first, so a sequence cut off at the end of the text is not read past its end.
    if (b == 0xC2 && at + 1 < n && static_cast<unsigned char>(text[at + 1]) == 0xA0) return U'\u00A0';
    if (b == 0xE2 && at + 2 < n && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
        static_cast<unsigned char>(text[at + 2]) == 0xA8)
        return U'\u2028';
    return 0;
}

// Text at a screen point by its bottom edge: centred on it or starting there.
void text_at(kit::Painter& painter, const MeasureText& measure, kit::Vec2 p, bool centre, std::string_view text,
             float size, kit::Rgba colour) {
    const kit::Vec2 m = measure ? measure(text, size) : kit::Vec2{};
    // With no measure function, or a zero height from it, the font size serves as the height; a
    // centred mark then starts at the point, as its width is zero.
    const float h = m.y > 0 ? m.y : size;
    // The painter is given the top edge, so the height comes off: a bottom at 100 and a height of
    // 12 put it at 88.
    painter.text({centre ? p.x - m.x / 2 : p.x, p.y - h}, colour, text, size);
}

// Calls `fn(item, frame text, T)` for each composed frame of each story that has a place on the
// canvas, T mapping the frame's text space to canvas coordinates.
template <class Fn>
void each_frame(const doc::Document& doc, const tools::CanvasLayout& layout, const compose::Cache& cache, Fn&& fn) {
    // Built at the first composed frame, so a document without any does not pay for the lookup.
    std::optional<ItemPlaces> places;
    for (const auto& [id, story] : doc.stories) {
        if (!story) continue;
        const std::shared_ptr<const compose::ComposedStory> composed = cache.get(doc, id);
        for (const compose::FrameText& ft : composed->frames) {
            if (!places) places.emplace(doc, layout.slots);
            const ItemPlaces::Place* at = places->find(ft.item);
            // A frame whose item is not laid out, or has no canvas transform, is passed over
            // without a mark.
            if (!at || !at->to_canvas) continue;
            const doc::Item& item = *at->item;
            fn(*story, item, ft, *at->to_canvas * doc.text_xf(item));
        }
    }
}

}  // namespace canvas_marks

float hidden_mark_size(double ascent, double zoom) {
    // An ascent of 10 gives 7.5 at zoom 1, is raised to 6 at zoom 0.5 (3.75) and cut to 40 at zoom
    // 10 (75). NaN is tested apart because std::clamp would let it through.
    const double s = 0.75 * ascent * zoom;
    return static_cast<float>(std::isnan(s) ? 6.0 : std::clamp(s, 6.0, 40.0));
}

void draw_hidden_characters(kit::Painter& painter, const Xf& xf, const tools::CanvasLayout& layout,
                            const doc::Document& doc, const compose::Cache& cache, const MeasureText& measure) {
    using canvas_marks::text_at;
    canvas_marks::each_frame(doc, layout, cache, [&](const doc::Story& story, const doc::Item& item,
                                                     const compose::FrameText& ft, const geom::Affine& t) {
        const kit::Rgba colour = layer_colour(doc.layers, item.layer);
        const auto at = [&](double x, double y) { return xf.to_screen(t.apply({x, y})); };
        for (const compose::Line& line : ft.lines) {
            const float size = hidden_mark_size(line.ascent, xf.zoom);
            for (const compose::PlacedGlyph& g : line.glyphs) {
                // A glyph that covers no bytes of the story has no character of its own to mark.
                if (g.byte_len == 0) continue;
                switch (canvas_marks::mark_char(story, ft.lines.byte_pos(line, g))) {
                    // The dot sits in the middle of the space: a glyph at 20 with an advance of 6
                    // puts it at 23. The other marks start at the glyph's left edge.
                    case U' ': text_at(painter, measure, at(g.x + g.advance / 2, line.baseline), true, "·", size, colour); break;
                    case U'\t': text_at(painter, measure, at(g.x, line.baseline), false, "»", size, colour); break;
                    case U'\u00A0': text_at(painter, measure, at(g.x, line.baseline), false, "°", size, colour); break;
                    case U'\u2028': text_at(painter, measure, at(g.x, line.baseline), false, "¬", size, colour); break;
                    default: break;
                }
            }
            // The end of the paragraph's last line tells the two marks apart: in a story of 12
            // bytes, a line ending at 7 gets ¶ and one ending at 12 gets #.
            if (line.para_last)
                text_at(painter, measure, at(line.end_x + 1, line.baseline), false,
                        ft.lines.end_byte(line) < story.text.size() ? "¶" : "#", size, colour);
        }
    });
}

bool transparent(const doc::Item& item) {
    if (item.opacity < 1 || item.blend != color::BlendMode::Normal || item.effects.any_on() || item.knockout)
        return true;
    // A group that is plain itself still counts when a member does, at any depth; the search stops
    // at the first one, and null members are skipped.
    if (const doc::Content::Group* g = item.content.group())
        return std::any_of(g->items.begin(), g->items.end(), [](const auto& m) { return m && transparent(*m); });
    return false;
}

double flattener_margin(const doc::Item& item) {
    double m = 0;
    const doc::Effects& e = item.effects;
    // A shadow with distance 5 and size 10 reaches 5 + 16 + 1 = 22. With 0.0 as the first
    // argument, std::max also turns a NaN reach into 0.
    if (e.dropShadow.on) m = std::max(0.0, std::abs(e.dropShadow.distance) + 1.6 * std::abs(e.dropShadow.size) + 1);
    // The wider of the two effects decides, they are not added: a glow of size 10 reaches 17, so
    // beside that shadow the margin stays 22.
    if (e.outerGlow.on) m = std::max(m, 1.6 * std::abs(e.outerGlow.size) + 1);
    return m;
}

void draw_flattener_preview(kit::Painter& painter, const Xf& xf, const tools::CanvasLayout& layout,
                            const doc::Document& doc) {
    for (const tools::SpreadSlot& slot : layout.slots) {
        const doc::Spread* spread = doc.spread(slot.spread);
        if (!spread) continue;
        for (const auto& item : spread->items) {
            // Only top-level items are tinted: a group with a transparent member gets one tint
            // over its whole bounds.
            if (!item || item->hidden || !transparent(*item)) continue;
            const double m = flattener_margin(*item);
            const geom::Rect b = item->bounds();
            // The margin is added in spread coordinates, before the slot's transform, so it is
            // placed and scaled along with the item.
            painter.rect_fill(xf.rect(slot.xf.transform_rect_bbox({b.x0 - m, b.y0 - m, b.x1 + m, b.y1 + m})),
                              FLATTENER_TINT);
        }
    }
}

std::shared_ptr<const Ranges> SpellingCache::get(const doc::Document& doc, const std::shared_ptr<doc::Story>& story) {
    const std::size_t words = doc.userWords.size();
    // For a new address this makes an empty entry, whose null ranges fail the test below and lead
    // to the first computation.
    Entry& e = entries_[story.get()];
    // The address alone proves nothing: the entry must still hold this very snapshot.
    if (e.ranges && e.words == words && e.story.lock() == story) return e.ranges;
    ++computed;
    e.story = story;
    e.words = words;
    // The ranges are shared and constant, so a caller can keep them after the entry is replaced or
    // evicted.
    e.ranges = std::make_shared<const Ranges>(engine::cmd::spelling::misspellings(doc, story->id, doc.userWords));
    return e.ranges;
}

std::size_t SpellingCache::evict() {
    // The entry's weak handle does not keep the story alive, so it expires once the last owner
    // lets the snapshot go.
    return std::erase_if(entries_, [](const auto& entry) { return entry.second.story.expired(); });
}

kit::MemoryKey spelling_cache_key() { return kit::text_key({"dyn_spell"}); }

void squiggle_points(kit::Vec2 a, kit::Vec2 b, std::vector<kit::Vec2>& out) {
    out.clear();
    const double d = double(b.x) - double(a.x);
    const double steps = std::floor(d / 2);
    // A width of 7 gives 3 segments, with points at 0, 2.33, 4.67 and 7. Widths under 2, negative
    // ones and NaN give a single segment, and the cap of 100000 bounds the list before the cast to
    // an integer.
    const std::size_t n = std::isnan(steps) || steps < 1 ? 1 : static_cast<std::size_t>(std::min(steps, 1e5));
    for (std::size_t i = 0; i <= n; ++i)
        out.push_back({static_cast<float>(a.x + d * double(i) / double(n)), a.y + (i % 2 ? 2.0f : 0.0f)});
}

void draw_dynamic_spelling(kit::Painter& painter, kit::IdMemory& memory, const Xf& xf,
                           const tools::CanvasLayout& layout, const doc::Document& doc, const compose::Cache& cache) {
    auto& held = memory.get_or(spelling_cache_key(), std::make_shared<SpellingCache>());
    // An entry may exist and hold null, so it is filled before it is dereferenced.
    if (!held) held = std::make_shared<SpellingCache>();
    SpellingCache& spelling = *held;
    spelling.evict();
    // One buffer per thread serves every squiggle; squiggle_points clears it on each call, which
    // keeps its capacity.
    static thread_local std::vector<kit::Vec2> points;
    std::optional<ItemPlaces> places;
    for (const auto& [id, story] : doc.stories) {
        if (!story) continue;
        const std::shared_ptr<const Ranges> ranges = spelling.get(doc, story);
        // A story without misspellings needs no composed text, so it ends here before the compose
        // cache is asked.
        if (ranges->empty()) continue;
        const std::shared_ptr<const compose::ComposedStory> composed = cache.get(doc, id);
        for (const compose::FrameText& ft : composed->frames) {
            if (!places) places.emplace(doc, layout.slots);
            const ItemPlaces::Place* at = places->find(ft.item);
            if (!at || !at->to_canvas) continue;
            const geom::Affine t = *at->to_canvas * doc.text_xf(*at->item);
            for (const compose::Line& line : ft.lines)
                for (const auto& [start, end] : *ranges) {
                    // Both ranges are half open. A word at 10 to 15 meets a line of bytes 8 to 12
                    // but not one that starts at 15. A word broken across two lines gets a
                    // squiggle on each.
                    if (!(start < ft.lines.end_byte(line) && ft.lines.first_byte(line) < end)) continue;
                    double x0 = INFINITY, x1 = -INFINITY;
                    bool any = false;
                    for (const compose::PlacedGlyph& g : line.glyphs) {
                        const std::size_t at = ft.lines.byte_pos(line, g);
                        // A glyph belongs to the word when its first byte does; glyphs without
                        // bytes do not widen the squiggle.
                        if (g.byte_len == 0 || at < start || at >= end) continue;
                        any = true;
                        x0 = std::min(x0, g.x);
                        x1 = std::max(x1, g.x + g.advance);
                    }
                    // Without a matching glyph x0 and x1 are still infinite and must not reach the
                    // transform.
                    if (!any) continue;
                    // Half the descent past the baseline: a baseline of 100 and a descent of 4
                    // give 102.
                    const double y = line.baseline + line.descent / 2;
                    squiggle_points(xf.to_screen(t.apply({x0, y})), xf.to_screen(t.apply({x1, y})), points);
                    painter.polyline(points, false, 1.0f, SPELLING_RED);
                }
        }
    }
}

}  // namespace brivane::ui::canvas
