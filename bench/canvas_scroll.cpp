// Scrolling the canvas of a 200-page composed document by 40 points a frame over 600 frames,
// paced at 60 frames a second, with the render worker on: the interface thread's CPU time per
// frame (thread CPU clock), and the share of frames after warm-up whose page image covered the
// view. Peer: a bare ImGui frame (NewFrame, one empty window, Render) in the same run, timed the
// same way. Target: a frame within 16.7 ms and the interface thread within 4 ms, no frame
// without its image after warm-up.

#include <imgui.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "engine/layout.h"
#include "engine/session.h"
#include "ratio.h"
#include "spread_document.h"
#include "tools/layout.h"
#include "ui/app.h"
#include "ui/canvas/images.h"
#include "ui/canvas/view.h"
#include "ui/canvas/worker.h"
#include "ui/kit/gl.h"
#include "ui/kit/platform.h"
#include "ui/regions.h"

namespace bench_canvas_scroll {

namespace {

namespace kit = brivane::ui::kit;
namespace canvas = brivane::ui::canvas;

// The sanitized test build runs each benchmark once to see that it works: fewer frames there.
#ifdef BRIVANE_BENCH_FULL
constexpr int FRAMES = 600;
#else
constexpr int FRAMES = 120;
#endif
constexpr int WARM_UP = 60;
constexpr double FRAME_MS = 1000.0 / 60;
constexpr kit::Rect AREA{0, 0, 1440, 900};

double thread_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Totals {
    int frames = 0, ready = 0;
};
Totals g_totals;

void begin_frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(AREA.x1, AREA.y1);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(AREA.x1, AREA.y1));
    ImGui::Begin("canvas", nullptr, ImGuiWindowFlags_NoDecoration);
}

void end_frame() {
    ImGui::End();
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
}

void canvas_scroll(benchmark::State& state) {
    kit::Context context;
    context.build_fonts_on_cpu();
    kit::FakeTextureStore store;
    brivane::engine::Session session;
    session.cache = std::make_shared<brivane::engine::SharedComposer>();
    session.add_document(brivane::engine::DocState::new_(brivane::bench::spread_document(200, 0)));
    brivane::ui::BrivaneApp app(std::move(session));
    app.textures = &store;
    int frame = 0;
    for (auto _ : state) {
        const auto due = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(FRAME_MS);
        const double started = thread_cpu_s();
        begin_frame();
        canvas::show(app, AREA);
        end_frame();
        state.SetIterationTime(thread_cpu_s() - started);
        // Whether the image on screen covers the whole view.
        const brivane::ui::View& view = *app.view();
        const canvas::Request want = canvas::make_request(app, view, AREA, 1, store.max_side(), *canvas::current_layout(app));
        if (++frame > WARM_UP) {
            ++g_totals.frames;
            if (app.canvas_cache->shown && canvas::covers(*app.canvas_cache->shown, want, 0.5)) ++g_totals.ready;
        }
        app.view_mut()->origin_y += 40;  // screen points at zoom 1 after the fit: about 40 points
        std::this_thread::sleep_until(due);
    }
    app.canvas_cache.reset();
    canvas::join_workers();  // a render still running ends while what it uses stands
}

void bare_frame(benchmark::State& state) {
    kit::Context context;
    context.build_fonts_on_cpu();
    for (auto _ : state) {
        const double started = thread_cpu_s();
        begin_frame();
        end_frame();
        state.SetIterationTime(thread_cpu_s() - started);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("canvas_scroll/ui_thread", canvas_scroll)
        ->Iterations(FRAMES)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("canvas_scroll/bare_imgui", bare_frame)->UseManualTime()->Unit(benchmark::kMicrosecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string a = "canvas_scroll/ui_thread/iterations:" + std::to_string(FRAMES) + "/manual_time", b = "canvas_scroll/bare_imgui/manual_time";
    if (reporter.wall.contains(a) && reporter.wall.contains(b))
        std::printf("%-56s %.3f ms, %.2fx\n", "UI thread CPU per frame / bare ImGui frame (aim <= 4 ms)",
                    reporter.wall[a] / 1e3, reporter.wall[a] / reporter.wall[b]);
    if (g_totals.frames > 0)
        std::printf("%-56s %.1f %% (%d of %d)\n", "frames whose image covered the view after warm-up (aim 100)",
                    100.0 * g_totals.ready / g_totals.frames, g_totals.ready, g_totals.frames);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_canvas_scroll
