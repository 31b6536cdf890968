#pragma once
// Marks the canvas lays over composed text and items without changing the document: hidden
// characters (spaces, tabs, special spaces, line and paragraph ends), the flattener preview's
// tint over every item the transparency flattener would have to treat, and the squiggles under
// misspelled words. The misspellings are worked out once per story snapshot and dictionary size
// and kept in the interface's memory; an entry goes as soon as its story snapshot is gone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/canvas/rulers.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"

namespace brivane::doc {
struct Document;
struct Item;
struct Story;
}  // namespace brivane::doc
namespace brivane::tools {
struct CanvasLayout;
}
namespace brivane::compose {
class Cache;
}

namespace brivane::ui::canvas {

struct Xf;

inline constexpr kit::Rgba SPELLING_RED{230, 30, 30, 255};
// (230, 30, 30) at alpha 110, premultiplied.
inline constexpr kit::Rgba FLATTENER_TINT{99, 13, 13, 110};

// The size of the hidden-character marks of a line with `ascent` at `zoom`: 0.75 × ascent ×
// zoom, held to 6..40 points.
float hidden_mark_size(double ascent, double zoom);

void draw_hidden_characters(kit::Painter& painter, const Xf& xf, const tools::CanvasLayout& layout,
                            const doc::Document& doc, const compose::Cache& cache,
                            const MeasureText& measure = toolkit_text_size);

// Whether the flattener has to treat the item: opacity, blend mode, effects, knockout, or a
// member of a group that has to be.
bool transparent(const doc::Item& item);
// How far beyond its bounds the item's shadow and glow reach.
double flattener_margin(const doc::Item& item);
void draw_flattener_preview(kit::Painter& painter, const Xf& xf, const tools::CanvasLayout& layout,
                            const doc::Document& doc);

// The misspelled ranges of story snapshots. An entry is found by the snapshot's address and
// kept only while a weak handle to that very snapshot still holds it, so a new story made where
// a freed one lay never sees the old ranges.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
class SpellingCache {
public:
    // The ranges of `story` in `doc` with `words` user-dictionary words, worked out when absent.
    std::shared_ptr<const Ranges> get(const doc::Document& doc, const std::shared_ptr<doc::Story>& story);
    // Drops the entries whose snapshot is gone; how many.
    std::size_t evict();
    std::size_t size() const { return entries_.size(); }
    // How many times ranges were worked out.
    std::uint64_t computed = 0;

private:
    struct Entry {
        std::weak_ptr<doc::Story> story;
        std::size_t words = 0;
        std::shared_ptr<const Ranges> ranges;
    };
    std::unordered_map<const doc::Story*, Entry> entries_;
};
kit::MemoryKey spelling_cache_key();

// The squiggle from screen point a to b: max(1, ⌊(b.x − a.x) / 2⌋) segments, every odd point
// 2 points lower. `out` is reused.
void squiggle_points(kit::Vec2 a, kit::Vec2 b, std::vector<kit::Vec2>& out);

// Squiggles under the misspelled words, through the cache in `memory`; the cache's stale
// entries go first.
void draw_dynamic_spelling(kit::Painter& painter, kit::IdMemory& memory, const Xf& xf,
                           const tools::CanvasLayout& layout, const doc::Document& doc, const compose::Cache& cache);

}  // namespace brivane::ui::canvas
