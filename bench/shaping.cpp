// Shaping the benchmark corpus with Source Serif 4 Regular at 10 pt, in ns per glyph, against raw
// HarfBuzz shaping each paragraph in one reused buffer with the same features (the peer):
//   shape_with_context            the font layer's entry (direction runs, context, logical order);
//   shape_segment, cache warm     glyph records through the shaped-word cache, every word known;
//   shape_segment, cache cold     the same on a face made anew (outside the timing) each iteration.
// Paragraph shaping of the corpus as one story (an italic run every twentieth word, a GREP style on
// capitalised words, a nested style through the first word), word cache warm, against the same
// peer; and the overlays of those rules alone, in ns per paragraph.
// The ratios to the peer are printed after the run.

#include "compose/overlay.h"
#include "compose/shape.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/lang.h"
#include "fonts/fontdb.h"
#include "fonts/fonts.h"
#include "fonts/shape.h"

#include "corpus.h"
#include "ratio.h"

#include <benchmark/benchmark.h>
#include <hb.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

namespace bench_shaping {

using namespace brivane;

namespace {

using Paragraphs = std::vector<std::string>;

// The sanitized test build runs each benchmark once to see that it works: a part of the corpus
// there.
const Paragraphs& corpus() {
#ifdef BRIVANE_BENCH_FULL
    return brivane::bench::corpus_paragraphs();
#else
    static const Paragraphs part = [] {
        Paragraphs p = brivane::bench::corpus_paragraphs();
        p.resize(std::min<std::size_t>(p.size(), 200));
        return p;
    }();
    return part;
#endif
}

std::shared_ptr<fonts::FontFace> new_serif() {
    auto bytes = fonts::compiled_in_fonts()[4].bytes;  // Source Serif 4 Regular
    return fonts::make_face(fonts::FontBytes::compiled_in(bytes), fonts::FontSource::builtin(), 0, "Source Serif 4",
                            "Regular", {});
}

const std::shared_ptr<fonts::FontFace>& serif() {
    static const auto face = new_serif();
    return face;
}

doc::CharProps props() {
    doc::CharProps p;
    p.size = 10;
    return p;
}

// The features and language segment shaping hands the engine for these attributes.
std::vector<fonts::FeatureSetting> features() { return compose::shape::feature_list(props()); }
std::optional<std::string_view> language() { return doc::language_tag(props().language); }

std::int64_t glyph_count() {
    static const std::int64_t n = [] {
        std::int64_t sum = 0;
        for (const std::string& p : corpus()) sum += std::int64_t(fonts::shape_with_context(*serif(), p).size());
        return sum;
    }();
    return n;
}

void BM_RawHarfBuzz(benchmark::State& state) {
    std::vector<hb_feature_t> raw;
    for (const fonts::FeatureSetting& f : features()) raw.push_back({f.tag.u32(), f.value, f.start, f.end});
    hb_language_t lang = hb_language_from_string(language()->data(), int(language()->size()));
    hb_buffer_t* buf = hb_buffer_create();
    for (auto _ : state) {
        for (const std::string& p : corpus()) {
            hb_buffer_clear_contents(buf);
            hb_buffer_add_utf8(buf, p.data(), int(p.size()), 0, int(p.size()));
            hb_buffer_set_language(buf, lang);
            hb_buffer_guess_segment_properties(buf);
            hb_shape(serif()->hb_font(), buf, raw.data(), unsigned(raw.size()));
            benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buf, nullptr));
        }
    }
    hb_buffer_destroy(buf);
    state.SetItemsProcessed(state.iterations() * glyph_count());
}
BENCHMARK(BM_RawHarfBuzz)->Unit(benchmark::kMillisecond);

void BM_ShapeWithContext(benchmark::State& state) {
    auto list = features();
    fonts::ShapeContext context{.before = "", .after = "", .language = language()};
    for (auto _ : state) {
        for (const std::string& p : corpus())
            benchmark::DoNotOptimize(fonts::shape_with_context(*serif(), p, list, fonts::identity_mapping, context));
    }
    state.SetItemsProcessed(state.iterations() * glyph_count());
}
BENCHMARK(BM_ShapeWithContext)->Unit(benchmark::kMillisecond);

void shape_corpus(const std::shared_ptr<fonts::FontFace>& face, std::vector<compose::shape::Glyph>& out) {
    doc::CharProps p = props();
    for (const std::string& para : corpus()) {
        out.clear();
        compose::shape::shape_segment(para, 0, para.size(), std::nullopt, p, face, {}, 0, out, false);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ShapeSegmentWarm(benchmark::State& state) {
    std::vector<compose::shape::Glyph> out;
    shape_corpus(serif(), out);  // every word in the cache
    for (auto _ : state) shape_corpus(serif(), out);
    state.SetItemsProcessed(state.iterations() * glyph_count());
}
BENCHMARK(BM_ShapeSegmentWarm)->Unit(benchmark::kMillisecond);

void BM_ShapeSegmentCold(benchmark::State& state) {
    std::vector<compose::shape::Glyph> out;
    for (auto _ : state) {
        state.PauseTiming();
        auto face = new_serif();  // a new id: an empty table
        state.ResumeTiming();
        shape_corpus(face, out);
    }
    state.SetItemsProcessed(state.iterations() * glyph_count());
}
BENCHMARK(BM_ShapeSegmentCold)->Unit(benchmark::kMillisecond);

// The corpus as one story, its paragraph ranges, and the paragraph rules.
struct CorpusStory {
    doc::Story story;
    std::vector<std::pair<std::size_t, std::size_t>> paras;
    doc::Styles styles;
    std::vector<doc::NestedStyle> nested{{"Lead", true, 1, doc::NestedUntil::of(doc::NestedUntil::Kind::Words)}};
    std::vector<doc::GrepStyle> grep{{"Caps", "\\p{Lu}\\w*"}};
};

const CorpusStory& corpus_story() {
    static const CorpusStory s = [] {
        CorpusStory c;
        doc::CharFormat plain;
        doc::CharFormat italic;
        italic.over.mut().fontStyle = "Italic";
        std::size_t run_start = 0, words = 0;
        auto cut = [&](std::size_t at, const doc::CharFormat& f) {
            if (at > run_start) c.story.chars.push_back({at - run_start, f});
            run_start = at;
        };
        c.story.chars.clear();
        for (const std::string& para : corpus()) {
            std::size_t start = c.story.text.size();
            for (std::size_t i = 0; i <= para.size();) {
                std::size_t space = std::min(para.find(' ', i), para.size());
                if (++words % 20 == 0) {
                    cut(start + i, plain);
                    cut(start + space, italic);
                }
                i = space + 1;
            }
            c.story.text += para;
            c.story.text += '\n';
            c.paras.emplace_back(start, c.story.text.size());
        }
        cut(c.story.text.size(), plain);
        doc::CharacterStyle lead;
        lead.name = "Lead";
        lead.chars.fill = "Red";
        doc::CharacterStyle caps;
        caps.name = "Caps";
        caps.chars.tracking = 10.0;
        c.styles.character = {lead, caps};
        return c;
    }();
    return s;
}

void BM_ShapePara(benchmark::State& state) {
    const CorpusStory& c = corpus_story();
    fonts::ScopedFonts fonts = fonts::FontDb::global().scoped(0);
    doc::CharProps base = props();
    std::vector<compose::shape::RunStyle> styles;
    std::unordered_map<std::string, bool> families;
    compose::shape::StyleTable table{styles, families};
    auto shape_all = [&] {
        for (auto [start, end] : c.paras)
            benchmark::DoNotOptimize(compose::shape::shape_para(fonts, c.styles, c.story, start, end, base, {}, {},
                                                                table, c.nested, c.grep, {}));
    };
    shape_all();  // every word in the cache
    for (auto _ : state) shape_all();
    state.SetItemsProcessed(state.iterations() * glyph_count());
}
BENCHMARK(BM_ShapePara)->Unit(benchmark::kMillisecond);

void BM_Overlays(benchmark::State& state) {
    const CorpusStory& c = corpus_story();
    const std::string text = c.story.text.str();
    for (auto _ : state) {
        for (auto [start, end] : c.paras)
            benchmark::DoNotOptimize(compose::overlays(text, start, end, c.nested, c.grep));
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(c.paras.size()));
}
BENCHMARK(BM_Overlays)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const char* peer = "BM_RawHarfBuzz";
    const char* ours[] = {"BM_ShapeWithContext", "BM_ShapeSegmentWarm", "BM_ShapeSegmentCold", "BM_ShapePara"};
    auto b = reporter.times.find(peer);
    double glyphs = double(glyph_count());
    if (b != reporter.times.end() && b->second > 0) {
        std::printf("%s: %.1f ns/glyph\n", peer, b->second * 1e6 / glyphs);
        for (const char* name : ours) {
            auto a = reporter.times.find(name);
            if (a == reporter.times.end()) continue;
            std::printf("%s: %.1f ns/glyph, %s / %s = %.2f\n", name, a->second * 1e6 / glyphs, name, peer,
                        a->second / b->second);
        }
    }
    if (auto o = reporter.times.find("BM_Overlays"); o != reporter.times.end())
        std::printf("BM_Overlays: %.0f ns/paragraph\n", o->second * 1e6 / double(corpus().size()));
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_shaping
