// The selection tool on a crowded spread: the one of bench/snap.cpp, a 5,000 × 4,000 pt page
// holding 10,000 frames (a 100 × 100 grid of 40 × 30 frames 10 pt apart, every tenth a group of
// two). Each case next to its floor measured in the same run:
// - a press with one item selected (the hit test, the handle search and the rotation zone) and
//   a marquee release catching 1,000 items, next to one linear pass over the spread's items
//   taking `Item::bounds` through the slot transform and testing it against the marquee;
// - `cursor` with 1,000 items selected, next to the union of those items' canvas bounds.
// Target: each within 1.5× its floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <unordered_set>
#include <vector>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/page.h"
#include "doc/selection.h"
#include "crowded_spread.h"
#include "floor.h"
#include "geom/shapes.h"
#include "tools/layout.h"
#include "tools/select.h"

namespace bench_select_tool {

using namespace brivane;
using geom::Point;
using geom::Rect;

namespace {

using bench::crowded_spread;

struct Scene {
    doc::Document d = crowded_spread();
    doc::Selection one;   // an item in the middle of the grid
    doc::Selection many;  // every tenth item: 1,000
    tools::CanvasLayout layout = tools::CanvasLayout::new_(d, false);
    const tools::SpreadSlot& slot = layout.slots.front();
    std::vector<Point> presses;  // canvas points over the grid
    Rect marquee;                // canvas: the first ten rows, 1,000 items

    Scene() {
        const auto& items = d.spreads[0]->items;
        one.items = {items[5050]->id};
        for (std::size_t i = 0; i < items.size(); i += 10) many.items.push_back(items[i]->id);
        for (int i = 0; i < 97; ++i)
            presses.push_back(slot.xf.apply({std::fmod(13.0 + i * 517.3, 4990.0), std::fmod(7.0 + i * 311.9, 3990.0)}));
        const Point a = slot.xf.apply({-5, -5}), b = slot.xf.apply({5005, 395});
        marquee = Rect::from_points(a, b);
    }
    tools::ToolContext cx(const doc::Selection& sel) const {
        return {.view = {.zoom = 1, .snap_zone = 4, .snapToGuides = false, .smartGuides = false},
                .doc = d,
                .selection = sel,
                .layout = layout};
    }

    // One pass over the items: the canvas box of each and the overlap test.
    std::size_t overlapping(const Rect& r) const {
        std::size_t n = 0;
        for (const auto& item : d.spreads[0]->items) {
            const Rect b = slot.xf.transform_rect_bbox(item->bounds());
            n += b.x0 < r.x1 && b.x1 > r.x0 && b.y0 < r.y1 && b.y1 > r.y0;
        }
        return n;
    }
    // The union of the selected items' canvas bounds.
    Rect selected_union(const doc::Selection& sel) const {
        const std::unordered_set<std::uint64_t> ids = [&] {
            std::unordered_set<std::uint64_t> out;
            for (doc::ItemId id : sel.items) out.insert(id.value);
            return out;
        }();
        Rect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const auto& item : d.spreads[0]->items)
            if (ids.contains(item->id.value)) out = out.union_with(slot.xf.transform_rect_bbox(item->bounds()));
        return out;
    }
};

const Scene& scene() {
    static const Scene s;
    return s;
}

void BM_select_press(benchmark::State& state) {
    const Scene& s = scene();
    const tools::ToolContext cx = s.cx(s.one);
    tools::select::SelectionTool tool(false);
    std::size_t i = 0;
    bench::against_floor(
        state,
        [&] {
            const Point p = s.presses[i % s.presses.size()];
            benchmark::DoNotOptimize(tool.pointer(cx, {p, tools::PointerPhase::Press, {}}));
        },
        [&] {
            const Point p = s.presses[i % s.presses.size()];
            benchmark::DoNotOptimize(s.overlapping(Rect{p.x - 4, p.y - 4, p.x + 4, p.y + 4}));
            ++i;
        });
}

void BM_select_marquee_release(benchmark::State& state) {
    const Scene& s = scene();
    const tools::ToolContext cx = s.cx(s.one);
    tools::select::SelectionTool tool(false);
    const Point a{s.marquee.x0, s.marquee.y0}, b{s.marquee.x1, s.marquee.y1};
    bench::against_floor(
        state,
        [&] {
            tool.gesture.value = tools::select::SelectGesture::Marquee{a, b};
            benchmark::DoNotOptimize(tool.pointer(cx, {b, tools::PointerPhase::Release, {}}));
        },
        [&] { benchmark::DoNotOptimize(s.overlapping(s.marquee)); });
}

void BM_select_cursor(benchmark::State& state) {
    const Scene& s = scene();
    const tools::ToolContext cx = s.cx(s.many);
    const tools::select::SelectionTool tool(false);
    std::size_t i = 0;
    bench::against_floor(
        state,
        [&] { benchmark::DoNotOptimize(tool.cursor(cx, {}, s.presses[i % s.presses.size()])); },
        [&] {
            benchmark::DoNotOptimize(s.selected_union(s.many));
            ++i;
        });
}

}  // namespace

BENCHMARK(BM_select_press);
BENCHMARK(BM_select_marquee_release);
BENCHMARK(BM_select_cursor);
BENCHMARK_MAIN();

}  // namespace bench_select_tool
