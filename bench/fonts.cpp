// Glyph outlines and advances of every glyph of Source Serif 4 Regular, through the font database
// and through direct HarfBuzz calls on the same font: the database's overhead over the library.
// Face lookup by family and style, against a plain hash map from the same keys to the same faces.
// Direction runs over the benchmark corpus and over a mixed Hebrew, Latin and digits text, against
// ICU's bidirectional levels alone on the same paragraphs, already in UTF-16.
// Per-character fallback for 2,000 kana and kanji no compiled-in face covers, in a database fresh
// from its scan of the system font folders, against one pass over the catalogue's files.
// Each pair's ratio is printed after the run.

#include "fonts/bidi.h"
#include "fonts/fontdb.h"
#include "fonts/fonts.h"

#include "corpus.h"
#include "floor.h"
#include "ratio.h"

#include <benchmark/benchmark.h>
#include <hb.h>
#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <fstream>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench_fonts {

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

// ---------------------------------------------------------------------------------------------
// Per-character fallback over the system font catalogue.

// The catalogue's files the fallback's catalogue stage may read, in path order.
std::vector<std::string> catalogue_files(FontDb& db) {
    db.ensure_catalog();
    std::vector<std::string> paths = db.catalog.read([](const std::vector<CatalogEntry>& c) {
        std::vector<std::string> out;
        for (const CatalogEntry& e : c) out.push_back(e.path.string());
        return out;
    });
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::erase_if(paths, [](const std::string& p) {
        std::error_code ec;
        return std::filesystem::file_size(p, ec) > FontDb::FALLBACK_FILE_LIMIT || ec;
    });
    return paths;
}

struct Uncovered {
    char32_t ch;
    std::optional<std::string_view> lang;
};

// 2,000 distinct kana and kanji of a Japanese run that no compiled-in face covers: what a Japanese
// document costs on a system without CJK fonts, where no catalogued file maps them either.
const std::vector<Uncovered>& uncovered() {
    static const std::vector<Uncovered> chars = [] {
        FontDb db = FontDb::with_font_dirs({});
        ScopedFonts view = db.scoped(0);
        std::vector<Uncovered> out;
        auto take = [&](char32_t first, char32_t last) {
            for (char32_t c = first; c <= last && out.size() < 2000; ++c)
                if (!view.loaded_fallback(c, 0)) out.push_back({c, "ja"});
        };
        take(0x3041, 0x30FF);
        take(0x4E00, 0x9FFF);
        return out;
    }();
    return chars;
}

// Fallback for each of the characters, in a database fresh from its scan, next to one pass over
// the catalogue's files: each read whole and one character looked up in each of its faces, which
// is what the catalogue stage used to pay for every character no file maps.
void BM_FallbackUncovered(benchmark::State& state) {
    const std::vector<std::filesystem::path> dirs = system_font_dirs();
    auto fresh = [&] {
        auto db = std::unique_ptr<FontDb>(new FontDb(FontDb::with_font_dirs(dirs)));
        db->ensure_catalog();
        // The compiled-in faces' coverage is made on their first use, long before any fallback.
        for (const auto& face : db->loaded_faces()) benchmark::DoNotOptimize(face->coverage_bits());
        return db;
    };
    std::unique_ptr<FontDb> db = fresh();
    const std::vector<std::string> files = catalogue_files(*db);
    const std::vector<Uncovered>& chars = uncovered();
    std::size_t found = 0;
    brivane::bench::against_floor(
        state,
        [&] {
            ScopedFonts view = db->scoped(0);
            for (const Uncovered& u : chars) found += view.fallback_for(u.ch, 0, u.lang) != nullptr;
        },
        [&] {
            for (const std::string& path : files) {
                std::ifstream in(path, std::ios::binary);
                std::string bytes(std::size_t(std::filesystem::file_size(path)), '\0');
                in.read(bytes.data(), std::streamsize(bytes.size()));
                hb_blob_t* blob = hb_blob_create(bytes.data(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY,
                                                 nullptr, nullptr);
                for (unsigned i = 0, n = hb_face_count(blob); i < n; ++i) {
                    hb_face_t* face = hb_face_create(blob, i);
                    hb_font_t* font = hb_font_create(face);
                    hb_codepoint_t glyph = 0;
                    found += hb_font_get_nominal_glyph(font, chars.front().ch, &glyph);
                    hb_font_destroy(font);
                    hb_face_destroy(face);
                }
                hb_blob_destroy(blob);
            }
        },
        [&] { db = fresh(); });
    benchmark::DoNotOptimize(found);
    state.counters["chars"] = double(chars.size());
    state.counters["files"] = double(files.size());
}
BENCHMARK(BM_FallbackUncovered)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    brivane::bench::RatioReporter reporter;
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
    if (auto it = reporter.ratios.find("BM_FallbackUncovered"); it != reporter.ratios.end())
        std::printf("BM_FallbackUncovered: fallback for 2,000 uncovered characters / one pass over the catalogue's "
                    "files = %.2f (target: within 2x)\n",
                    it->second);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_fonts
