// One frame of the headless interface loop: the app's logic, then its layout between ImGui's
// NewFrame and Render, with no GL. Peer: a bare ImGui frame (NewFrame, one empty window,
// Render) in the same run. Target: within 1.5x the bare frame; later panels are measured
// against this baseline.

#include <imgui.h>

#include <atomic>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "headless.h"
#include "ratio.h"
#include "ui/app.h"
#include "ui/kit/frame.h"
#include "ui/kit/platform.h"

namespace {

namespace kit = brivane::ui::kit;

// No window: no input, nothing drawn.
class NoWindow : public kit::Platform {
public:
    void wait(std::optional<double>) override {}
    void take_input(std::vector<brivane::ui::input::Event>&, std::vector<std::string>&,
                    brivane::ui::input::Modifiers& held, float) override {
        held = {};
    }
    kit::Surface surface() const override { return {1440, 900, 1440, 900, 1.0f}; }
    bool close_requested() const override { return false; }
    void resize(double, double, float) override {}
    void new_frame() override {}
    void present(ImDrawData*, std::span<const std::uint64_t>, std::vector<kit::Capture>&) override {}
};

void headless_frame(benchmark::State& state) {
    kit::Context context;
    context.build_fonts_on_cpu();
    brivane::ui::BrivaneApp app{brivane::engine::Session()};
    static const std::atomic<bool> never{false};
    quendrel::Hooks hooks(app, never);
    NoWindow platform;
    kit::FrameLoop loop(platform, hooks);
    double time = 0;
    for (auto _ : state) loop.frame(time += 1.0 / 60);
}

void bare_frame(benchmark::State& state) {
    kit::Context context;
    context.build_fonts_on_cpu();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1440, 900);
    io.DeltaTime = 1.0f / 60;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::Begin("empty");
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("ui_frame/headless", headless_frame)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_frame/bare_imgui", bare_frame)->Unit(benchmark::kMicrosecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string a = "ui_frame/headless", b = "ui_frame/bare_imgui";
    if (reporter.times.contains(a) && reporter.times.contains(b))
        std::printf("%-48s %.2fx\n", "headless frame / bare ImGui frame, CPU (aim <= 1.5)",
                    reporter.times[a] / reporter.times[b]);
    benchmark::Shutdown();
    return 0;
}
