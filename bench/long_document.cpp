// A long document: the corpus split into stories of one page each, every story opening with a
// chapter heading and a section heading, with index markers and cross-references in the text.
//   - the entries of a table of contents next to composing the same stories once (its floor:
//     every heading's page comes from a composition);
//   - a second "index.list" next to the first (the cache keeps the compositions);
//   - "xref.list" of the references next to one walk over every story's text, character by
//     character.
// The measuring build takes 300 stories, 600 headings, 2,000 markers and 1,000 references; the
// test build a twentieth of that, once.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/story.h"
#include "corpus_document.h"
#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/toc.h"
#include "engine/session.h"
#include "floor.h"
#include "json/utf8.h"

namespace bench_long_document {

namespace {

using namespace brivane;

// The corpus is cut into a page for each of the measuring build's stories; the test build takes
// the first of those pages, not the whole corpus in longer stories.
constexpr int CORPUS_PAGES = 300;
#ifdef BRIVANE_LONG_FULL
constexpr int STORIES = CORPUS_PAGES;
#else
constexpr int STORIES = 15;
#endif
constexpr int MARKERS = STORIES * 2000 / 300;
constexpr int REFERENCES = STORIES * 1000 / 300;

const std::vector<doc::TocEntry>& entries() {
    static const std::vector<doc::TocEntry> E{{"H1", 1}, {"H2", 2}};
    return E;
}

const doc::Document& long_document() {
    static const doc::Document d = [] {
        doc::NewDocument n;
        n.width = 4.5 * bench::POINTS_PER_INCH + 2 * bench::MARGIN;
        n.height = 7.5 * bench::POINTS_PER_INCH + 2 * bench::MARGIN;
        n.margins = {bench::MARGIN, bench::MARGIN, bench::MARGIN, bench::MARGIN};
        n.pages = STORIES;
        n.facingPages = false;
        doc::Document d = doc::Document::new_(n);
        for (const char* name : {"H1", "H2"}) {
            doc::ParagraphStyle s;
            s.name = name;
            s.basedOn = "[Basic Paragraph]";
            d.styles_mut().paragraph.push_back(s);
        }
        bench::set_corpus_styles(d);
        const std::vector<std::string>& paras = bench::corpus_paragraphs();
        const std::size_t total = std::max<std::size_t>(paras.size(), 1);
        std::vector<doc::StoryId> ids;
        for (int k = 0; k < STORIES; ++k) {
            std::string text = fmt::format("Chapter {}\nSection {}", k + 1, k + 1);
            // About a page of the corpus, in order; at least one paragraph.
            const std::size_t from = total * k / CORPUS_PAGES, to = std::max(total * (k + 1) / CORPUS_PAGES, from + 1);
            for (std::size_t p = from; p < to; ++p) text += "\n" + (paras.empty() ? std::string("text") : paras[p % total]);
            const doc::Page& page = d.spreads[k]->pages[0];
            auto made = d.add_text_frame(doc::SpreadRef::doc(k), page.margin_rect(), d.layers.front().id, text,
                                         doc::ParaFormat{});
            if (!made) std::abort();
            doc::Story& s = *d.story_mut(made->second);
            const auto ranges = s.para_ranges();
            s.format_paras(ranges[0].start, ranges[0].start, [](doc::ParaFormat& f) { f.style = "H1"; });
            s.format_paras(ranges[1].start, ranges[1].start, [](doc::ParaFormat& f) { f.style = "H2"; });
            ids.push_back(made->second);
        }
        // Each chapter heading is a destination; story k refers to the chapters after it.
        std::vector<std::uint64_t> anchors;
        for (const doc::StoryId id : ids) anchors.push_back(d.paragraph_anchor(id, 0).value());
        for (int k = 0; k < STORIES; ++k) {
            doc::Story& s = *d.story_mut(ids[k]);
            const auto ranges = s.para_ranges();
            const int markers = MARKERS / STORIES + (k < MARKERS % STORIES ? 1 : 0);
            // From the back, so that the earlier positions stay where they are.
            for (int j = markers - 1; j >= 0; --j) {
                const std::size_t at = ranges[2 + std::size_t(j) % (ranges.size() - 2)].start;
                s.insert_index_ref(at, doc::IndexRef{{fmt::format("Topic {}", (k * 7 + j) % 97)}, {}, {}});
            }
            const int refs = REFERENCES / STORIES + (k < REFERENCES % STORIES ? 1 : 0);
            for (int j = 0; j < refs; ++j)
                s.insert_xref(s.text.size(), doc::CrossRef{anchors[(k + j + 1) % STORIES], "Full Paragraph & Page Number"});
        }
        return d;
    }();
    return d;
}

void BM_TocEntries(benchmark::State& state) {
    const doc::Document& d = long_document();
    // Once untimed: fonts, shaping and the word list are loaded on first use.
    std::size_t found = engine::cmd::toc::collect(d, entries(), std::nullopt).size();
    bench::against_floor(
        state, [&] { found = engine::cmd::toc::collect(d, entries(), std::nullopt).size(); },
        [&] {
            std::size_t lines = 0;
            for (const auto& [id, story] : d.stories) lines += compose::compose_story(d, id).frames.size();
            benchmark::DoNotOptimize(lines);
        });
    state.counters["entries"] = static_cast<double>(found);
}

BENCHMARK(BM_TocEntries)->Unit(benchmark::kMillisecond);

// Each iteration opens the document in a new session (an empty cache), then lists twice.
void BM_IndexListAgain(benchmark::State& state) {
    double first_ns = 0, second_ns = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        engine::Session session;
        session.add_document(engine::DocState::new_(long_document().clone()));
        const double t0 = bench::thread_ns();
        const auto first = session.execute("index.list", json::Value::object());
        const double t1 = bench::thread_ns();
        const auto second = session.execute("index.list", json::Value::object());
        const double t2 = bench::thread_ns();
        if (!first || !second || *first != *second) std::abort();
        listed = first->size();
        first_ns += t1 - t0;
        second_ns += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_us"] = first_ns / n / 1000.0;
    state.counters["us"] = second_ns / n / 1000.0;
    state.counters["ratio"] = first_ns > 0 ? second_ns / first_ns : 0.0;
    state.counters["markers"] = static_cast<double>(listed);
}

BENCHMARK(BM_IndexListAgain)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_XrefList(benchmark::State& state) {
    engine::Session session;
    session.add_document(engine::DocState::new_(long_document().clone()));
    const auto warm = session.execute("xref.list", json::Value::object());
    if (!warm || warm->size() != std::size_t(REFERENCES)) std::abort();
    const doc::Document& d = long_document();
    bench::against_floor(
        state, [&] { benchmark::DoNotOptimize(session.execute("xref.list", json::Value::object())); },
        [&] {
            // One walk: every character of every story decoded, the reference marks counted.
            std::size_t marks = 0;
            for (const auto& [id, story] : d.stories)
                story->text.for_each_view([&](std::string_view v) {  // views hold whole characters
                    for (std::size_t i = 0; i < v.size();) marks += json::utf8::next(v, i) == 0xE00C;
                });
            benchmark::DoNotOptimize(marks);
        });
    state.counters["references"] = REFERENCES;
}

BENCHMARK(BM_XrefList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("toc.entries / compose_story of the same stories: see `ratio` of BM_TocEntries (target: within 1.1x)\n");
    std::printf("second index.list / first: see `ratio` of BM_IndexListAgain (target: at most 0.05)\n");
    std::printf("xref.list / one walk over all stories' text: see `ratio` of BM_XrefList (target: within 5x)\n");
    return 0;
}

}  // namespace bench_long_document
