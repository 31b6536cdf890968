// The frame tool on the crowded spread of bench/snap.cpp (one 5,000 × 4,000 pt page holding
// 10,000 frames): a drag of 200 events through `Session::pointer`, each snapping the dragged
// rectangle and previewing one "frame.create" on the drag's base snapshot, next to its floor
// measured in the same run: 200 `snap::snap` calls with the same queries plus 200 "frame.create"
// runs through `Session::execute`, each on the same base. Target: within 1.3× the floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "crowded_spread.h"
#include "engine/session.h"
#include "floor.h"
#include "tools/frame.h"
#include "tools/layout.h"
#include "tools/snap.h"

namespace bench_draw_tools {

using namespace brivane;
using geom::Point;
using geom::Rect;

namespace {

// The sanitized test build runs each benchmark once to see that it works: a shorter drag there.
#ifdef BRIVANE_BENCH_FULL
constexpr int EVENTS = 200;
#else
constexpr int EVENTS = 20;
#endif

struct Scene {
    engine::Session session;
    engine::DocPtr base;
    tools::CanvasLayout layout;
    engine::ViewSettings view{.zoom = 1, .snap_zone = 4};
    Point press{1013, 1007};    // spread coordinates, among the frames
    std::vector<Point> path;  // spread coordinates of the drag events

    Scene() {
        session.add_document(engine::DocState::new_(bench::crowded_spread()));
        session.set_tool("rectangleFrame");
        base = session.active_state()->doc;
        layout = tools::CanvasLayout::new_(*base, false);
        for (int i = 1; i <= EVENTS; ++i) path.push_back({press.x + 3.7 * i, press.y + 2.9 * i});
    }
    Point canvas(Point p) const { return layout.slots.front().xf.apply(p); }
    void restore() {
        engine::DocState& s = *session.active_state();
        s.doc = base;
        s.history.undo.clear();
        s.history.redo.clear();
        s.interaction.reset();
        session.log.clear();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_frame_drag(benchmark::State& state) {
    Scene& s = scene();
    const tools::PointerEvent down{s.canvas(s.press), tools::PointerPhase::Press, {}};
    bench::against_floor(
        state,
        [&] {
            (void)s.session.pointer(down, s.view);
            for (const Point p : s.path)
                (void)s.session.pointer({s.canvas(p), tools::PointerPhase::Drag, {}}, s.view);
            (void)s.session.pointer({s.canvas(s.path.back()), tools::PointerPhase::Release, {}}, s.view);
        },
        [&] {
            engine::DocState& st = *s.session.active_state();
            const doc::Selection sel;
            const tools::ToolContext cx{.view = s.view, .doc = *s.base, .selection = sel, .layout = s.layout};
            for (const Point p : s.path) {
                const Rect r = tools::frame::drag_rect({}, s.press, p);
                const auto [x_edges, y_edges] = tools::frame::moving_edges(r, false, s.press, p);
                tools::snap::SnapQuery q{.rect = r, .x_edges = x_edges, .y_edges = y_edges,
                                         .mode = tools::snap::SnapMode::Draw};
                q.x_length = r.width();
                q.y_length = r.height();
                q.pivot = p;
                benchmark::DoNotOptimize(tools::snap::snap(cx, q));
                st.doc = s.base;
                benchmark::DoNotOptimize(s.session.execute(
                    "frame.create", {{"content", "graphic"}, {"rect", tools::rect_json(r)}, {"shape", "rectangle"},
                                     {"spread", tools::spread_json(doc::SpreadRef::doc(0))}}));
            }
        },
        [&] { s.restore(); });
}

}  // namespace

BENCHMARK(BM_frame_drag)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

}  // namespace bench_draw_tools
