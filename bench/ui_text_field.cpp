// The text field: a multi-line field holding a 20,000-character story (Latin, one paragraph in
// eight with Arabic), one keystroke a frame (a letter typed, then taken back), in an ImGui frame.
// Peer, in the same run: the same frame showing the story without editing, as a cached galley
// (the layout cache's lookup of the whole story each frame) of which the rows in the same box are
// drawn. Target: field <= 1.5x the peer, which holds only when an edit lays out its own
// paragraph and reuses every other paragraph's galley.

#include <imgui.h>

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ratio.h"
#include "ui/input.h"
#include "ui/kit/input.h"
#include "ui/kit/painter.h"
#include "ui/kit/platform.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/theme_fonts.h"

namespace bench_ui_text_field {

namespace {

namespace kit = brivane::ui::kit;
namespace input = brivane::ui::input;

constexpr float WIDTH = 600;
constexpr int ROWS = 30;

std::string story() {
    static const char* const words[] = {"the", "story", "of", "a", "page", "set", "in", "type", "with", "margins",
                                        "and", "columns", "where", "each", "line", "breaks", "at", "its", "measure"};
    static const char* const arabic = "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9";
    std::string s;
    std::size_t chars = 0;
    for (int p = 0; chars < 20000; ++p) {
        const int n = 20 + (p * 7) % 40;
        for (int w = 0; w < n && chars < 20000; ++w) {
            const std::string word = (p % 8 == 3 && w == 5) ? arabic : words[(p * 13 + w * 5) % 19];
            if (w) {
                s += ' ';
                ++chars;
            }
            s += word;
            chars += word == arabic ? 7 : word.size();
        }
        s += '\n';
        ++chars;
    }
    return s;
}

struct Setup {
    kit::Context imgui;
    Setup() {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1440, 900);
        io.DeltaTime = 1.0f / 60;
        brivane::ui::theme::install_fonts(kit::text_context(), "fr");
        kit::text_context().begin_frame(1);
        imgui.build_fonts_on_cpu();
    }
    static void begin() {
        kit::text_context().begin_frame(1);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1440, 900));
        ImGui::Begin("story");
    }
    static void end() {
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
};

void field(benchmark::State& state) {
    Setup setup;
    std::string text = story();
    // A first frame takes the focus, the caret at the story's start.
    Setup::begin();
    kit::TextField::multiline("Story").width(WIDTH).rows(ROWS).focus().show(text);
    Setup::end();
    const std::vector<input::Event> keys[] = {{input::Text{"x"}}, {input::KeyEvent{input::Key::Backspace, true, {}}}};
    std::size_t i = 0;
    std::size_t relaid = 0;
    for (auto _ : state) {
        kit::set_frame_events(keys[i++ % 2]);
        Setup::begin();
        const kit::TextFieldResponse r = kit::TextField::multiline("Story").width(WIDTH).rows(ROWS).show(text);
        relaid += r.changed;
        Setup::end();
    }
    kit::set_frame_events({});
    state.counters["edits"] = static_cast<double>(relaid) / static_cast<double>(state.iterations());
}

void galley(benchmark::State& state) {
    Setup setup;
    kit::TextContext& ctx = kit::text_context();
    kit::TextJob job = kit::TextJob::single(story(), kit::TextFormat{});
    job.wrap.max_width = WIDTH;
    // The rows in the field's box, as one galley made once.
    const float height = ROWS * ctx.row_height(kit::FontSelection{});
    kit::Galley shown;
    {
        const kit::GalleyRef whole = ctx.layout(job);
        for (const kit::Row& row : whole->rows)
            if (row.rect.y0 < height) shown.rows.push_back(row);
        shown.pixels_per_point = whole->pixels_per_point;
    }
    for (auto _ : state) {
        Setup::begin();
        const kit::GalleyRef whole = ctx.layout(job);
        benchmark::DoNotOptimize(whole.get());
        kit::DrawListPainter painter;
        painter.rect_fill({0, 0, WIDTH, height}, {40, 40, 40, 255});
        painter.push_clip({0, 0, WIDTH, height});
        ctx.paint(painter, {4, 3}, shown);
        painter.pop_clip();
        Setup::end();
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("ui_text_field/field", field)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_text_field/galley", galley)->Unit(benchmark::kMicrosecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string f = "ui_text_field/field", g = "ui_text_field/galley";
    if (reporter.times.contains(f) && reporter.times.contains(g))
        std::printf("%-56s %.2fx\n", "20,000-character field, a keystroke a frame / cached galley, CPU (aim <= 1.5)",
                    reporter.times[f] / reporter.times[g]);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_ui_text_field
