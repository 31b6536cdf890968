// What typing costs in memory when the typed text is drawn, as the window draws it: 1,000 letters
// (20 in the test build) typed one by one through `Session::execute` into the middle of page 100
// of a story threaded through 250 pages (the test build: a short story, its middle page), and
// after every letter the canvas's renderer drawing the page and its neighbours at 100% from the
// session's composition cache, as the frame loop does. range(0): 0, Latin (the corpus, a sentence
// typed over and over); 1, Japanese (Japanese prose, Japanese typed, three bytes a letter).
// Counters: live heap bytes a letter, resident growth over the letters and a letter (target:
// 8 MB over 1,000 letters, 8 KB a letter), the glyph cache's bytes at the end, and the paragraphs
// the compositions prepared a letter (shaped and broken again), with those prepared ahead on the
// worker pool and never placed.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "compose/cache.h"
#include "compose/composed.h"
#include "corpus_document.h"
#include "doc/document.h"
#include "doc/story.h"
#include "engine/session.h"
#include "heap_counter.h"
#include "typing.h"
#include "nlohmann/json.hpp"
#include "render/renderer.h"

namespace bench_typing_drawn {

namespace {

using namespace brivane;

// Letters typed, the story's pages and the page typed on (from 0).
#ifdef BRIVANE_TYPING_FULL
constexpr int LETTERS = 1000;
constexpr std::size_t PAGES = 250, PAGE = 99;
#else
constexpr int LETTERS = 20;
constexpr std::size_t PAGES = 12, PAGE = 5;
#endif

void Letters(benchmark::State& state) {
    const bool japanese = state.range(0) == 1;
    const doc::Document start = bench::make_document(bench::story_paragraphs(japanese, PAGES), PAGES);
    const std::string sentence = "and the words of the prophet were written in a book of the law ";
    const std::string kana = "にほんごのぶんしょうをかいています";
    const std::string& letters = japanese ? kana : sentence;
    const std::size_t letter_bytes = japanese ? 3 : 1;
    constexpr int count = LETTERS;
    constexpr std::size_t page = PAGE;
    double heap_per_letter = 0, resident_growth = 0, glyph_bytes = 0, composed_bytes = 0;
    double prepared = 0, unused = 0;
    for (auto _ : state) {
        engine::Session session;
        session.prefs.smartTextReflow = false;
        session.add_document(engine::DocState::new_(start));
        engine::DocState& st = *session.active_state();
        const doc::StoryId story = *st.doc->settings->primaryStory;
        const compose::Cache& cache = *session.cache->shared_cache();
        const auto composed = cache.get(*st.doc, story);
        if (composed->frames.size() <= page + 1 || composed->frames[page + 1].lines.empty()) {
            state.SkipWithError("the story does not reach the page");
            return;
        }
        // The middle of the page: after a space (Latin) or a full stop (Japanese).
        const compose::FrameText& f = composed->frames[page];
        const std::string text = st.doc->story(story)->text.str();
        std::size_t caret = f.start + (f.end - f.start) / 2;
        caret = japanese ? text.find("。", caret) + 3 : text.find(' ', caret) + 1;
        st.selection.text = doc::TextSel{.story = story, .anchor = caret, .focus = caret, .frame = {}, .cell = {}};

        // The page with its neighbours above and below, as the canvas stacks them, at 100%.
        render::Renderer renderer;
        renderer.threads = 0;
        const double step = st.doc->settings->pageHeight + 20;
        std::vector<render::Placed> placed;
        for (std::size_t p = page - 1; p <= page + 1; ++p) {
            placed.push_back({doc::SpreadRef::doc(p), geom::Affine::translate({0, (double(p) - double(page)) * step})});
        }
        const render::RenderOptions options;
        const auto draw = [&] {
            benchmark::DoNotOptimize(renderer.render(*session.active_state()->doc, cache, placed, 1100, 700,
                                                     geom::Affine::translate({300, -100}), options));
        };
        std::size_t k = 0;
        const auto letter = [&] {
            const std::string typed = letters.substr(k++ * letter_bytes % letters.size(), letter_bytes);
            if (!session.execute("text.insert", {{"text", typed}})) std::abort();
            draw();
        };
        draw();
        const bench::Typed measured = bench::measure_letters(session, count, letter, HEAP);
        heap_per_letter = static_cast<double>(measured.heap_grown) / count;
        resident_growth = measured.resident_grown;
        prepared = static_cast<double>(measured.prepared) / count;
        unused = static_cast<double>(measured.prepared_unused) / count;
        glyph_bytes = static_cast<double>(renderer.glyph_cache().total());
        composed_bytes = static_cast<double>(renderer.glyph_cache().lines_bytes());
    }
    const char* label = japanese ? "japanese" : "latin";
    state.SetLabel(label);
    state.counters["heap_bytes_per_letter"] = heap_per_letter;
    state.counters["resident_growth"] = resident_growth;
    state.counters["resident_bytes_per_letter"] = resident_growth / count;
    state.counters["glyph_cache_bytes"] = glyph_bytes;
    state.counters["paragraphs_prepared_per_letter"] = prepared;
    state.counters["prepared_unused_per_letter"] = unused;
    std::printf("typing drawn, %s: %d letters at page %zu of %zu: heap %.0f B a letter, resident +%.2f MB "
                "(%.0f B a letter; target at most 8 MB, 8 KB a letter); glyph cache %.1f MB (%.1f MB of it "
                "composed lines); %.1f paragraphs prepared a letter (%.1f of them ahead and never placed)\n",
                label, count, page + 1, PAGES, heap_per_letter, resident_growth / 1e6,
                resident_growth / count, glyph_bytes / 1e6, composed_bytes / 1e6, prepared, unused);
}

BENCHMARK(Letters)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_typing_drawn
