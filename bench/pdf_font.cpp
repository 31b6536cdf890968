// Font embedding costs, against raw HarfBuzz on the same glyphs in the same run. The glyph set is
// what a book in Source Serif 4 Regular draws: the glyphs of printable ASCII and the Latin-1
// letters, plus the f-ligatures, through the font's own map.
//   `subset`: our subset (the checks of a font file, glyph numbers kept, axes pinned, hinting and
//   layout tables dropped) against `hb_subset_or_fail` with the same input (target: at most 1.1×).
//   `finish`: a font made, its glyphs drawn once, the document finished: the trial subset when
//   the font is made, the subset, widths from the embedded font, descriptor and ToUnicode, the
//   file Flate-compressed; printed as a ratio to the raw subset for scale.

#include <benchmark/benchmark.h>
#include <hb-subset.h>
#include <hb.h>

#include <cstdio>
#include <string>
#include <vector>

#include "fonts/fonts.h"
#include "pdf/writer/document.h"
#include "pdf/writer/font.h"
#include "pdf/writer/surface.h"
#include "ratio.h"

namespace bench_pdf_font {

namespace {

using namespace brivane::pdf::writer;

std::span<const std::uint8_t> serif_bytes() { return brivane::fonts::compiled_in_fonts()[4].bytes; }

const std::vector<std::uint32_t>& book_glyphs() {
    static const std::vector<std::uint32_t> glyphs = [] {
        auto bytes = serif_bytes();
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_font_t* font = hb_font_create(face);
        std::vector<std::uint32_t> out;
        auto add = [&](hb_codepoint_t ch) {
            hb_codepoint_t g = 0;
            if (hb_font_get_nominal_glyph(font, ch, &g)) out.push_back(g);
        };
        for (hb_codepoint_t ch = 0x20; ch < 0x7F; ++ch) add(ch);
        for (hb_codepoint_t ch = 0xC0; ch <= 0xFF; ++ch) add(ch);
        for (const char* lig : {"fi", "fl", "ff", "ffi"}) {
            hb_buffer_t* buf = hb_buffer_create();
            hb_buffer_add_utf8(buf, lig, -1, 0, -1);
            hb_buffer_guess_segment_properties(buf);
            hb_shape(font, buf, nullptr, 0);
            unsigned n = 0;
            const auto* info = hb_buffer_get_glyph_infos(buf, &n);
            for (unsigned i = 0; i < n; ++i) out.push_back(info[i].codepoint);
            hb_buffer_destroy(buf);
        }
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        return out;
    }();
    return glyphs;
}

void BM_Subset(benchmark::State& state) {
    const FontProgram program{serif_bytes(), nullptr, 0, {}};
    std::size_t size = 0;
    for (auto _ : state) {
        auto file = subset(program, book_glyphs());
        if (!file) state.SkipWithError(file.error().c_str());
        else size = file->size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Subset)->Unit(benchmark::kMicrosecond);

// The same subset through HarfBuzz alone: face, input, the same flags and dropped tables.
void BM_RawSubset(benchmark::State& state) {
    const auto bytes = serif_bytes();
    std::size_t size = 0;
    for (auto _ : state) {
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_subset_input_t* input = hb_subset_input_create_or_fail();
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        hb_set_add(glyphs, 0);
        for (auto g : book_glyphs()) hb_set_add(glyphs, g);
        hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
        for (auto t : dropped_tables()) hb_set_add(drop, t);
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
        hb_face_t* out = hb_subset_or_fail(face, input);
        hb_blob_t* result = hb_face_reference_blob(out);
        unsigned n = 0;
        hb_blob_get_data(result, &n);
        size = std::string(hb_blob_get_data(result, &n), n).size();
        benchmark::DoNotOptimize(size);
        hb_blob_destroy(result);
        hb_face_destroy(out);
        hb_subset_input_destroy(input);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_RawSubset)->Unit(benchmark::kMicrosecond);

void BM_Finish(benchmark::State& state) {
    std::vector<GlyphRecord> records;
    std::string text;
    for (auto g : book_glyphs()) {
        records.push_back({g, text.size(), text.size() + 1, 0.5f, 0, 0, 0});
        text.push_back('a');
    }
    std::size_t size = 0;
    for (auto _ : state) {
        Settings settings;
        Document doc(settings);
        Resources res(doc);
        auto font = doc.fonts().make(FontProgram{serif_bytes(), nullptr, 0, {}});
        const Ref ref = doc.reserve();
        Surface surface(res, ref, 100, 100);
        surface.set_fill(FillStyle{PdfColor{DeviceColor::gray(0)}});
        surface.draw_glyphs({10, 50}, records, *font, text, 10);
        Page page;
        page.width = page.height = 100;
        surface.finish(page);
        doc.put_page(ref, page);
        auto bytes = doc.finish();
        size = bytes ? bytes->size() : 0;
        benchmark::DoNotOptimize(size);
    }
    state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Finish)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto raw = reporter.times.find("BM_RawSubset");
    if (raw != reporter.times.end() && raw->second > 0) {
        if (auto ours = reporter.times.find("BM_Subset"); ours != reporter.times.end())
            std::printf("subset: %.2fx hb_subset_or_fail of the same %zu glyphs (target: at most 1.1x)\n",
                        ours->second / raw->second, book_glyphs().size());
        if (auto fin = reporter.times.find("BM_Finish"); fin != reporter.times.end())
            std::printf("finish (trial subset, subset, widths, ToUnicode, Flate): %.2fx the raw subset\n",
                        fin->second / raw->second);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_pdf_font
