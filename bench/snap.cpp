// Snapping on a crowded spread: one 5,000 × 4,000 pt page holding 10,000 frames (a 100 × 100 grid
// of 40 × 30 frames 10 pt apart, every tenth a group of two) and 20 guides. `snap::snap` in Move
// mode (guides, smart guides and equal spacing on), in Resize mode (sizes) and in Rotate mode, for
// a rectangle swept across the grid, each next to its floor measured in the same run: one linear
// pass over the spread's items reading their visible bounds and testing the six moving lines
// against each box. Targets: Move and Resize within 3× the floor, Rotate within 2×, each under
// 2 ms a call. The document grid stays off: with it on, the grid answers every query first and
// nothing else runs.
#include <benchmark/benchmark.h>

#include <cmath>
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
#include "tools/snap.h"

namespace bench_snap {

using namespace brivane;
using geom::Rect;
using tools::snap::SnapMode;
using tools::snap::SnapQuery;

namespace {

// The crowded spread with 20 guides across it.
doc::Document crowded_spread() {
    doc::Document d = bench::crowded_spread();
    doc::Page& page = d.spreads[0]->pages[0];
    for (int i = 0; i < 20; ++i) {
        doc::Guide g;
        g.orientation = i % 2 ? doc::Orientation::Vertical : doc::Orientation::Horizontal;
        g.position = 123.0 + 197.0 * i;
        page.guides.push_back(g);
    }
    return d;
}

struct Scene {
    doc::Document d = crowded_spread();
    doc::Selection sel;
    tools::CanvasLayout layout = tools::CanvasLayout::new_(d, false);
    tools::ToolContext cx{.view = {.zoom = 1, .snap_zone = 4}, .doc = d, .selection = sel, .layout = layout};
    std::vector<Rect> rects;

    Scene() {
        for (int i = 0; i < 97; ++i) {
            const double x = std::fmod(13.0 + i * 517.3, 4900.0), y = std::fmod(7.0 + i * 311.9, 3900.0);
            rects.push_back({x, y, x + 40, y + 30});
        }
    }

    // One pass over the items: visible bounds and the six moving lines against each box.
    int floor(const Rect& r) const {
        int near = 0;
        const double xs[] = {r.x0, (r.x0 + r.x1) / 2, r.x1}, ys[] = {r.y0, (r.y0 + r.y1) / 2, r.y1};
        for (const auto& item : d.spreads[0]->items) {
            const Rect b = item->visible_bounds();
            for (double x : xs) near += std::fabs(b.x0 - x) <= 4 || std::fabs(b.x1 - x) <= 4;
            for (double y : ys) near += std::fabs(b.y0 - y) <= 4 || std::fabs(b.y1 - y) <= 4;
        }
        return near;
    }
};

const Scene& scene() {
    static const Scene s;
    return s;
}

void run(benchmark::State& state, SnapMode mode) {
    const Scene& s = scene();
    std::size_t i = 0;
    bench::against_floor(
        state,
        [&] {
            const Rect& r = s.rects[i % s.rects.size()];
            SnapQuery q{.rect = r, .mode = mode};
            if (mode == SnapMode::Resize) {
                q.x_length = r.width() + 1.5;
                q.y_length = r.height() - 1.5;
            }
            q.angle = 0.5 * static_cast<double>(i % 7);
            q.radius = 100;
            benchmark::DoNotOptimize(tools::snap::snap(s.cx, q));
        },
        [&] {
            benchmark::DoNotOptimize(s.floor(s.rects[i % s.rects.size()]));
            ++i;
        });
}

void BM_snap_move(benchmark::State& state) { run(state, SnapMode::Move); }
void BM_snap_resize(benchmark::State& state) { run(state, SnapMode::Resize); }
void BM_snap_rotate(benchmark::State& state) { run(state, SnapMode::Rotate); }

}  // namespace

BENCHMARK(BM_snap_move);
BENCHMARK(BM_snap_resize);
BENCHMARK(BM_snap_rotate);
BENCHMARK_MAIN();

}  // namespace bench_snap
