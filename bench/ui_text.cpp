// Interface text: 500 labels a frame (Latin, one in ten with Arabic or Hebrew), laid out and
// drawn into an ImGui frame, with the galley caches and without. Peer: hb_shape of the same
// strings on the same fonts in the same run. Targets: cached <= 0.5x raw shaping, uncached <= 3x.
// Also the time ImGui's atlas takes to bake the interface fonts at 1 and 2 pixels a point.

#include <imgui.h>
#include <hb.h>

#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ratio.h"
#include "ui/kit/painter.h"
#include "ui/kit/platform.h"
#include "ui/kit/text.h"
#include "ui/kit/text_atlas.h"
#include "ui/rtl.h"
#include "ui/theme_fonts.h"

namespace bench_ui_text {

namespace {

namespace kit = brivane::ui::kit;
namespace rtl = brivane::ui::rtl;

// The strings are the same on every call, so both layout benchmarks and the HarfBuzz peer work on
// equal input.
std::vector<std::string> labels() {
    static const char* const words[] = {"Calque", "Document", "sans", "titre", "Page", "Styles", "Nuancier",
                                        "Aperçu", "Bloc", "texte", "Image", "Gabarit", "Paragraphe", "Couleur"};
    static const char* const arabic = "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9";
    static const char* const hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D";
    std::vector<std::string> out;
    for (int i = 0; i < 500; ++i) {
        // Built by appending: g++'s optimiser misreads the concatenation of temporaries.
        std::string s(words[i % 14]);
        // Since i * 7 modulo 14 is 0 or 7, the second word is "titre" for even i and "Image" for
        // odd i. Label 5 thus starts "Styles Image".
        s.append(" ").append(words[(i * 7 + 3) % 14]);
        // Each of the two tests holds for 25 of the 500 labels and never for the same one, so 50
        // labels mix directions.
        if (i % 20 == 5) s.append(" ").append(arabic);
        if (i % 20 == 15) s.append(" ").append(hebrew);
        // The index makes every label distinct, so no label can reuse the layout of another one in
        // the same frame.
        s.append(" ").append(std::to_string(i));
        out.push_back(std::move(s));
    }
    return out;
}

// The context member is built before the constructor body runs, which ImGui::GetIO needs. Each
// benchmark declares its Setup first, so the context outlives whatever is drawn in it.
struct Setup {
    kit::Context imgui;
    Setup() {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1440, 900);
        io.DeltaTime = 1.0f / 60;
        brivane::ui::theme::install_fonts(kit::text_context(), "fr");
        kit::text_context().begin_frame(1);
    }
};

// Labels are made before the timed loop, while building the job, layout, painting and the ImGui
// frame are all inside it. The two modes differ only in the cache flag and the layout function
// called.
void frame_of_labels(benchmark::State& state, bool cached) {
    Setup setup;
    kit::TextContext& ctx = kit::text_context();
    ctx.cache_galleys = cached;
    const std::vector<std::string> texts = labels();
    kit::TextFormat format;
    for (auto _ : state) {
        ctx.begin_frame(1);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1440, 900));
        ImGui::Begin("labels");
        kit::DrawListPainter painter;
        float y = 0;
        for (const std::string& t : texts) {
            const kit::TextJob job = kit::TextJob::single(t, format);
            const kit::GalleyRef g = cached ? rtl::layout(ctx, job) : rtl::layout_uncached(ctx, job);
            ctx.paint(painter, {10, y}, *g);
            // 500 steps of 1.7 end at 850, so the return to 0 comes into play only with a longer
            // list. Labels overlap, which keeps them all within the display's height.
            y = y > 880 ? 0 : y + 1.7f;
        }
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    // The flag belongs to the shared text context, so it is put back for whatever uses that
    // context next.
    ctx.cache_galleys = true;
}

void cached(benchmark::State& state) { frame_of_labels(state, true); }
void uncached(benchmark::State& state) { frame_of_labels(state, false); }

// Each label shaped once by HarfBuzz on the font our layout takes for it.
void raw_shaping(benchmark::State& state) {
    Setup setup;
    kit::TextContext& ctx = kit::text_context();
    const std::vector<std::string> texts = labels();
    // Finds a font by name with a linear scan and returns a HarfBuzz font the caller must destroy,
    // or null when no name matches.
    auto font_of = [&](std::string_view name) {
        for (std::uint32_t i = 0; i < ctx.font_count(); ++i)
            if (ctx.font_name(i) == name) {
                const auto bytes = ctx.font_bytes(i);
                // Read-only mode makes no copy, so the bytes must outlast the font.
                hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                                 nullptr, nullptr);
                hb_face_t* face = hb_face_create(blob, 0);
                hb_font_t* font = hb_font_create(face);
                // One em becomes 14 * 64 = 896 units in the shaped positions.
                hb_font_set_scale(font, 14 * 64, 14 * 64);
                // The font holds a reference to the face and the face one to the blob, so dropping
                // the local references here leaves both alive until the font is destroyed.
                hb_face_destroy(face);
                hb_blob_destroy(blob);
                return font;
            }
        return static_cast<hb_font_t*>(nullptr);
    };
    hb_font_t* latin = font_of("ui");
    hb_font_t* fallback = font_of("dejavu-sans");
    hb_buffer_t* buf = hb_buffer_create();
    for (auto _ : state) {
        for (const std::string& t : texts) {
            hb_buffer_clear_contents(buf);
            hb_buffer_add_utf8(buf, t.data(), static_cast<int>(t.size()), 0, static_cast<int>(t.size()));
            // Clearing the buffer also resets script and direction, so they are guessed again for
            // each label. The guess covers the whole label, which is shaped in one call without
            // being split by direction.
            hb_buffer_guess_segment_properties(buf);
            // A label with Arabic or Hebrew goes to the fallback font whole, its Latin words
            // included.
            hb_shape(rtl::may_have_rtl(t) ? fallback : latin, buf, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_length(buf));
        }
    }
    hb_buffer_destroy(buf);
    hb_font_destroy(latin);
    hb_font_destroy(fallback);
}

// Runs once for each registered argument, 1 and 2, which is the pixel density passed to the atlas.
void atlas_bake(benchmark::State& state) {
    Setup setup;
    const float ppp = static_cast<float>(state.range(0));
    kit::FontAtlas& atlas = kit::text_context().atlas();
    std::uint64_t key = 1000;
    double total = 0;
    for (auto _ : state) {
        // The key grows every round (1001, 1002, ...), so no round repeats the request of the one
        // before.
        atlas.rebuild_if_needed(ppp, ++key);
        total += atlas.last_bake_ms();
    }
    // The mean of the atlas's own bake times, reported beside the loop time measured by the
    // library.
    state.counters["bake_ms"] = total / static_cast<double>(state.iterations());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("ui_text/cached", cached)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_text/uncached", uncached)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_text/hb_shape", raw_shaping)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ui_text/atlas_bake", atlas_bake)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string c = "ui_text/cached", u = "ui_text/uncached", h = "ui_text/hb_shape";
    // A filter on the command line can leave out either run, and the ratio is then not printed.
    // With 100 for cached and 400 for shaping it reads 0.25x, within the aim.
    if (reporter.times.contains(c) && reporter.times.contains(h))
        std::printf("%-48s %.2fx\n", "500 labels cached / hb_shape, CPU (aim <= 0.5)", reporter.times[c] / reporter.times[h]);
    if (reporter.times.contains(u) && reporter.times.contains(h))
        std::printf("%-48s %.2fx\n", "500 labels uncached / hb_shape, CPU (aim <= 3)", reporter.times[u] / reporter.times[h]);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_ui_text
