// Glyph outlines and advances of every glyph of Source Serif 4 Regular, through the font database
// and through direct HarfBuzz calls on the same font: the database's overhead over the library.
// Face lookup by family and style, against a plain hash map from the same keys to the same faces.
// Direction runs over the benchmark corpus and over a mixed Hebrew, Latin and digits text, against
// ICU's bidirectional levels alone on the same paragraphs, already in UTF-16.
// Each pair's ratio is printed after the run.

#include "fonts/bidi.h"
#include "fonts/fontdb.h"
#include "fonts/fonts.h"

#include "corpus.h"

#include <benchmark/benchmark.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <fstream>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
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

// ---------------------------------------------------------------------------------------------
// Face lookup.

struct Request {
    const char* family;
    const char* style;
};
// Exact styles, nearest styles, braces on a static face and an unknown family.
constexpr Request REQUESTS[] = {
    {"Source Serif 4", "Bold"},         {"Inter", "Medium"},           {"newsreader", "SemiBold Italic"},
    {"Space Mono", "Black"},            {"Source Sans 3", "Light"},    {"JetBrains Mono", "Bold Italic"},
    {"Space Mono", "Bold {wght:700}"},  {"Unknown Family", "Regular"},
};

// A database of the compiled-in faces only, whose (empty) catalogue is ready.
FontDb& lookup_db() {
    static FontDb* const db = [] {
        auto* d = new FontDb(FontDb::with_font_dirs({}));
        d->ensure_catalog();
        return d;
    }();
    return *db;
}

void BM_FaceLookup(benchmark::State& state) {
    ScopedFonts view = lookup_db().scoped(0);
    for (auto _ : state) {
        for (const Request& r : REQUESTS) benchmark::DoNotOptimize(view.face(r.family, r.style));
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::size(REQUESTS));
}
BENCHMARK(BM_FaceLookup);

void BM_FaceLookupHashMap(benchmark::State& state) {
    ScopedFonts view = lookup_db().scoped(0);
    std::unordered_map<std::string, std::shared_ptr<FontFace>> map;
    for (const Request& r : REQUESTS) map[std::string(r.family) + '\0' + r.style] = view.face(r.family, r.style);
    std::string key;
    for (auto _ : state) {
        for (const Request& r : REQUESTS) {
            key.assign(r.family).push_back('\0');
            key.append(r.style);
            benchmark::DoNotOptimize(map.find(key)->second);
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * std::size(REQUESTS));
}
BENCHMARK(BM_FaceLookupHashMap);

// ---------------------------------------------------------------------------------------------
// Direction runs.

using Paragraphs = std::vector<std::string>;

const Paragraphs& corpus() { return brivane::bench::corpus_paragraphs(); }

// Paragraphs of Hebrew words with Latin words, numbers and punctuation among them.
const Paragraphs& mixed() {
    static const Paragraphs paras = [] {
        const char* words[] = {"\u05E9\u05DC\u05D5\u05DD", "\u05E2\u05D5\u05DC\u05DD", "text", "1948",
                               "\u05E1\u05E4\u05E8,", "layout", "\u05D3\u05E3", "(3.5)", "\u05D0\u05D5\u05EA.",
                               "PDF"};
        Paragraphs out;
        unsigned k = 0;
        for (int p = 0; p < 300; ++p) {
            std::string para;
            for (int w = 0; w < 120; ++w) {
                if (w) para += ' ';
                k = k * 1103515245u + 12345u;
                para += words[(k >> 16 & 0xFFFF) % std::size(words)];
            }
            out.push_back(std::move(para));
        }
        return out;
    }();
    return paras;
}

std::vector<std::u16string> utf16(const Paragraphs& paras) {
    std::vector<std::u16string> out;
    for (const std::string& p : paras) {
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(p);
        out.emplace_back(reinterpret_cast<const char16_t*>(u.getBuffer()), std::size_t(u.length()));
    }
    return out;
}

std::int64_t bytes_of(const Paragraphs& paras) {
    std::int64_t n = 0;
    for (const auto& p : paras) n += std::int64_t(p.size());
    return n;
}

void run_direction_runs(benchmark::State& state, const Paragraphs& paras) {
    for (auto _ : state) {
        for (const std::string& p : paras) benchmark::DoNotOptimize(direction_runs(p));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes_of(paras));
}

void run_raw_icu(benchmark::State& state, const Paragraphs& paras) {
    std::vector<std::u16string> texts = utf16(paras);
    UBiDi* bidi = ubidi_open();
    for (auto _ : state) {
        for (const std::u16string& t : texts) {
            UErrorCode err = U_ZERO_ERROR;
            ubidi_setPara(bidi, reinterpret_cast<const UChar*>(t.data()), std::int32_t(t.size()), UBIDI_DEFAULT_LTR,
                          nullptr, &err);
            benchmark::DoNotOptimize(ubidi_getLevels(bidi, &err));
        }
    }
    ubidi_close(bidi);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes_of(paras));
}

void BM_DirectionRunsCorpus(benchmark::State& state) { run_direction_runs(state, corpus()); }
BENCHMARK(BM_DirectionRunsCorpus);
void BM_RawIcuCorpus(benchmark::State& state) { run_raw_icu(state, corpus()); }
BENCHMARK(BM_RawIcuCorpus);
void BM_DirectionRunsMixed(benchmark::State& state) { run_direction_runs(state, mixed()); }
BENCHMARK(BM_DirectionRunsMixed);
void BM_RawIcuMixed(benchmark::State& state) { run_raw_icu(state, mixed()); }
BENCHMARK(BM_RawIcuMixed);

// Prints each run as usual and keeps its CPU time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedCPUTime();  // steadier than wall time on a busy machine
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_OutlinesFontDb", "BM_OutlinesRawHarfBuzz"},
        {"BM_AdvancesFontDb", "BM_AdvancesRawHarfBuzz"},
        {"BM_FaceLookup", "BM_FaceLookupHashMap"},
        {"BM_DirectionRunsCorpus", "BM_RawIcuCorpus"},
        {"BM_DirectionRunsMixed", "BM_RawIcuMixed"},
    };
    for (auto [ours, peer] : pairs) {
        auto a = reporter.times.find(ours), b = reporter.times.find(peer);
        if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
            std::printf("%s / %s = %.2f\n", ours, peer, a->second / b->second);
    }
    benchmark::Shutdown();
    return 0;
}
