// What the undo history costs in memory. A document with one long story (the corpus: 150,000
// words, and a tenth of it) takes 1,000 one-character insertions at scattered places, each a
// `Session::edit` recorded by `push_undo` as `Session::execute` records it, then all undone.
// A counting allocator gives the live bytes: the history's are those held after the edits
// beyond those of the document alone. Target: at most 10% of the document, and bytes per step
// that do not grow with the story.

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "corpus.h"
#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "engine/session.h"

#ifndef BRIVANE_HISTORY_STEPS
#define BRIVANE_HISTORY_STEPS 20
#endif

namespace {

std::atomic<long long> live_bytes{0};

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    live_bytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    live_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace bench_engine_history {

namespace {

using namespace brivane;

// The corpus's first `words` words as one story in the primary text frame of a new document.
doc::Document corpus_document(std::size_t words) {
    doc::NewDocument nd;
    nd.primaryTextFrame = true;
    doc::Document d = doc::Document::new_(nd);
    std::string text;
    std::size_t counted = 0;
    for (const std::string& para : bench::corpus_paragraphs()) {
        if (counted >= words) break;
        std::size_t start = text.size();
        if (!text.empty()) text += '\n', ++start;
        for (std::size_t i = 0; i < para.size() && counted < words;) {
            std::size_t space = para.find(' ', i);
            if (space == std::string::npos) space = para.size();
            text.append(para, i, space - i);
            ++counted;
            i = space + 1;
            if (i < para.size() && counted < words) text += ' ';
        }
        (void)start;
    }
    if (!d.set_story_text(*d.settings.primaryStory, text)) std::abort();
    return d;
}

// range(0): the story's words; range(1): 1 to insert into the story, 0 to change only the
// document's title (what a step costs without the story: the document record alone).
void History(benchmark::State& state) {
    const auto words = static_cast<std::size_t>(state.range(0));
    const bool into_story = state.range(1) != 0;
    constexpr int steps = BRIVANE_HISTORY_STEPS;
    double doc_bytes = 0, history_bytes = 0, text_bytes = 0;
    (void)bench::corpus_paragraphs();  // read once, before anything is counted
    for (auto _ : state) {
        state.PauseTiming();
        engine::Session session;
        const long long empty = live_bytes.load();
        session.add_document(engine::DocState::new_(corpus_document(words)));
        const long long with_doc = live_bytes.load();
        const doc::StoryId story = *session.active_state()->doc->settings.primaryStory;
        text_bytes = static_cast<double>(session.active_state()->doc->story(story)->text.size());
        std::uint64_t seed = 0x9E3779B97F4A7C15u;
        state.ResumeTiming();

        for (int i = 0; i < steps; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            engine::DocState& st = *session.active_state();
            const engine::DocPtr before = st.doc;
            auto r = session.edit([&](doc::Document& d, doc::Selection&) -> engine::EngineResult<void> {
                if (!into_story) {
                    d.title += 'x';
                    return {};
                }
                doc::Story* s = d.story_mut(story);
                s->insert(static_cast<std::size_t>((seed >> 16) % (s->text.size() + 1)), "x");
                return {};
            });
            if (!r) std::abort();
            engine::DocState& after = *session.active_state();
            engine::push_undo(after, {"Insert Text", after.selection, before});
        }

        state.PauseTiming();
        history_bytes = static_cast<double>(live_bytes.load() - with_doc);
        doc_bytes = static_cast<double>(with_doc - empty);
        state.ResumeTiming();

        engine::DocState& st = *session.active_state();
        while (!st.history.undo.empty()) {
            engine::HistoryEntry entry = std::move(st.history.undo.back());
            st.history.undo.pop_back();
            st.history.redo.push_back({entry.label, st.selection, st.doc});
            st.doc = std::move(entry.doc);
            st.selection = std::move(entry.selection);
        }
        if (st.doc != st.saved) std::abort();
    }
    state.counters["text_bytes"] = text_bytes;
    state.counters["doc_bytes"] = doc_bytes;
    state.counters["bytes_per_step"] = history_bytes / steps;
    // The target: the history of the thousand steps within 10% of the document.
    state.counters["history_ratio"] = history_bytes / steps * 1000.0 / doc_bytes;
}

BENCHMARK(History)->Args({150'000, 1})->Args({15'000, 1})->Args({150'000, 0})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_engine_history
