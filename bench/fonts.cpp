// Glyph outlines and advances of every glyph of Source Serif 4 Regular, through the font database
// and through direct HarfBuzz calls on the same font: the database's overhead over the library.

#include "fonts/fontdb.h"
#include "fonts/fonts.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <vector>

using namespace brivane::fonts;

namespace {

const FontFace& serif() {
    static const std::shared_ptr<FontFace> face = FontDb::global().loaded_faces()[4];  // Source Serif 4 Regular
    return *face;
}

// A plain HarfBuzz font over the same bytes, made the way a caller without the database would.
hb_font_t* raw_font() {
    static hb_font_t* font = [] {
        auto bytes = compiled_in_fonts()[4].bytes;
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, 0);
        hb_font_t* f = hb_font_create(face);
        hb_font_make_immutable(f);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        return f;
    }();
    return font;
}

unsigned glyph_count() { return hb_face_get_glyph_count(serif().shaper_data.get()); }

// The raw sink keeps the same points (as doubles, y negated) that the database's outline keeps.
struct RawPath {
    std::vector<double> coords;
    std::vector<unsigned char> verbs;
};
hb_draw_funcs_t* raw_funcs() {
    static hb_draw_funcs_t* f = [] {
        hb_draw_funcs_t* d = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            d,
            [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x, float y, void*) {
                auto& r = *static_cast<RawPath*>(p);
                r.verbs.push_back(0);
                r.coords.insert(r.coords.end(), {double(x), -double(y)});
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            d,
            [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x, float y, void*) {
                auto& r = *static_cast<RawPath*>(p);
                r.verbs.push_back(1);
                r.coords.insert(r.coords.end(), {double(x), -double(y)});
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            d,
            [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x1, float y1, float x, float y, void*) {
                auto& r = *static_cast<RawPath*>(p);
                r.verbs.push_back(2);
                r.coords.insert(r.coords.end(), {double(x1), -double(y1), double(x), -double(y)});
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            d,
            [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x1, float y1, float x2, float y2, float x, float y,
               void*) {
                auto& r = *static_cast<RawPath*>(p);
                r.verbs.push_back(3);
                r.coords.insert(r.coords.end(),
                                {double(x1), -double(y1), double(x2), -double(y2), double(x), -double(y)});
            },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            d, [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, void*) { static_cast<RawPath*>(p)->verbs.push_back(4); },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(d);
        return d;
    }();
    return f;
}

void BM_OutlinesFontDb(benchmark::State& state) {
    const FontFace& face = serif();
    unsigned n = glyph_count();
    for (auto _ : state) {
        for (GlyphId g = 0; g < n; ++g) benchmark::DoNotOptimize(font_outline(face, g));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_OutlinesFontDb);

void BM_OutlinesRawHarfBuzz(benchmark::State& state) {
    hb_font_t* font = raw_font();
    unsigned n = glyph_count();
    for (auto _ : state) {
        for (GlyphId g = 0; g < n; ++g) {
            RawPath path;
            hb_font_get_glyph_shape(font, g, raw_funcs(), &path);
            benchmark::DoNotOptimize(path);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_OutlinesRawHarfBuzz);

void BM_MemoisedOutlines(benchmark::State& state) {
    const FontFace& face = serif();
    unsigned n = glyph_count();
    FontDb& db = FontDb::global();
    for (auto _ : state) {
        for (GlyphId g = 0; g < n; ++g) benchmark::DoNotOptimize(db.outline(face, g));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_MemoisedOutlines);

void BM_AdvancesFontDb(benchmark::State& state) {
    const FontFace& face = serif();
    unsigned n = glyph_count();
    for (auto _ : state) {
        for (GlyphId g = 0; g < n; ++g) benchmark::DoNotOptimize(face.advance(g));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_AdvancesFontDb);

void BM_AdvancesRawHarfBuzz(benchmark::State& state) {
    hb_font_t* font = raw_font();
    unsigned n = glyph_count();
    for (auto _ : state) {
        for (GlyphId g = 0; g < n; ++g) benchmark::DoNotOptimize(hb_font_get_glyph_h_advance(font, g));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}
BENCHMARK(BM_AdvancesRawHarfBuzz);

}  // namespace

BENCHMARK_MAIN();
