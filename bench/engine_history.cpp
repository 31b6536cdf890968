// What the undo history costs in memory. A document with one long story (the corpus: 150,000
// words, and a tenth of it) takes 1,000 one-character insertions at scattered places, each a
// `Session::edit` recorded by `push_undo` as `Session::execute` records it, then all undone.
// A counting allocator gives the live bytes: the history's are those held after the edits
// beyond those of the document alone. Target: at most 10% of the document, and bytes per step
// that do not grow with the story.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "compose/cache.h"
#include "corpus.h"
#include "corpus_document.h"
#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "engine/session.h"
#include "heap_counter.h"
#include "typing.h"
#include "nlohmann/json.hpp"

#ifndef BRIVANE_HISTORY_STEPS
#define BRIVANE_HISTORY_STEPS 20
#endif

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
    if (!d.set_story_text(*d.settings->primaryStory, text)) std::abort();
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
        const long long empty = HEAP.load();
        session.add_document(engine::DocState::new_(corpus_document(words)));
        const long long with_doc = HEAP.load();
        const doc::StoryId story = *session.active_state()->doc->settings->primaryStory;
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
        history_bytes = static_cast<double>(HEAP.load() - with_doc);
        doc_bytes = static_cast<double>(with_doc - empty);
        state.ResumeTiming();

        engine::DocState& st = *session.active_state();
        while (!st.history.undo.empty()) {
            engine::HistoryEntry entry = std::move(st.history.undo.back());
            st.history.undo.pop_back();
            st.history.redo.push_back({entry.label, st.selection, st.doc});
            st.doc = std::move(entry.doc);
            st.selection = entry.selection.get();
        }
        if (st.doc != st.saved) std::abort();
    }
    state.counters["text_bytes"] = text_bytes;
    state.counters["doc_bytes"] = doc_bytes;
    state.counters["bytes_per_step"] = history_bytes / steps;
    // The target: the history of the thousand steps within 10% of the document.
    state.counters["history_ratio"] = history_bytes / steps * 1000.0 / doc_bytes;
}

// Paragraphs of Japanese prose, `bytes` of text in all, as the corpus document sets its type.
doc::Document japanese_document(std::size_t bytes) {
    return bench::make_document(bench::japanese_paragraphs(bytes), 40);
}

// Ordinary text around one word of `letters` letters, as the corpus document sets its type.
doc::Document long_word_document(std::size_t letters) {
    std::string word;
    for (std::size_t i = 0; i < letters; ++i) word += static_cast<char>('a' + i * 7 % 26);
    const std::string around = "and the words of the prophet were written in a book of the law ";
    return bench::make_document({around + around + word + " " + around, around + around}, 2);
}

// What the program keeps per typed letter: 1,000 one-letter `text.insert` commands (20 in the
// test build) through `Session::execute` at one caret, each composed again through the session's
// cache as the canvas asks. range(0) says where: 0, in the middle of the corpus document's story
// (one frame a page, as bench/corpus_document.h sets it), a sentence typed over and over; 1, in
// the middle of a Japanese story of 47 KB, Japanese typed (no spaces: the run typed grows); 2, in
// the middle of one 2,000-letter word, letters typed. Live heap bytes and resident bytes grown
// per letter (target: 4 KB at most), and what held the heap's: the undo steps, the command log,
// the rest (the composition cache, the shaped-word cache and whatever else the session keeps);
// `history_counted_per_letter` is the history's own count of its steps' bytes.
void Letters(benchmark::State& state) {
    const int where = static_cast<int>(state.range(0));
    const doc::Document start = where == 0   ? bench::corpus_document()
                                : where == 1 ? japanese_document(47'000)
                                             : long_word_document(2'000);
    // Ordinary words, so that the shaped-word cache meets words it knows, as in real typing.
    const std::string sentence = "and the words of the prophet were written in a book of the law ";
    const std::string japanese = "にほんごのぶんしょうをかいています";  // three bytes a letter
    const std::string letters = where == 0 ? sentence : where == 1 ? japanese : std::string("typing");
    const std::size_t letter_bytes = where == 1 ? 3 : 1;
    constexpr int count = BRIVANE_HISTORY_STEPS;
    double heap_per_letter = 0, resident_per_letter = 0, history_per_letter = 0;
    double undo_per_letter = 0, log_per_letter = 0, rest_per_letter = 0;
    for (auto _ : state) {
        engine::Session session;
        session.prefs.smartTextReflow = false;
        session.add_document(engine::DocState::new_(start));
        engine::DocState& st = *session.active_state();
        const doc::StoryId story = *st.doc->settings->primaryStory;
        const std::string text = st.doc->story(story)->text.str();
        std::size_t caret = text.size() / 2;
        if (where == 0) caret = text.find(' ', caret) + 1;
        if (where == 1) caret = text.find("。", caret) + 3;
        if (where == 2) caret = text.find("aho") + 1000;
        st.selection.text = doc::TextSel{.story = story, .anchor = caret, .focus = caret, .frame = {}, .cell = {}};
        const compose::Cache& cache = *session.cache->shared_cache();
        std::size_t k = 0;
        const auto letter = [&] {
            const std::string typed = letters.substr(k++ * letter_bytes % letters.size(), letter_bytes);
            if (!session.execute("text.insert", {{"text", typed}})) std::abort();
            benchmark::DoNotOptimize(cache.get(*session.active_state()->doc, story));
        };
        const bench::Typed measured = bench::measure_letters(session, count, letter, HEAP);
        const long long heap0 = measured.heap_before;
        heap_per_letter = static_cast<double>(measured.heap_grown) / count;
        resident_per_letter = measured.resident_grown / count;
        std::size_t held = 0;
        for (const engine::HistoryEntry& e : session.active_state()->history.undo) held += e.bytes;
        history_per_letter = static_cast<double>(held) / count;
        // What held the growth: the undo steps, then the command log, then the rest.
        const long long grown = HEAP.load();
        session.active_state()->history.undo.clear();
        const long long without_history = HEAP.load();
        session.log.clear();
        session.log.shrink_to_fit();
        const long long without_log = HEAP.load();
        undo_per_letter = static_cast<double>(grown - without_history) / count;
        log_per_letter = static_cast<double>(without_history - without_log) / count;
        rest_per_letter = static_cast<double>(without_log - heap0) / count;
    }
    state.SetLabel(where == 0 ? "corpus" : where == 1 ? "japanese" : "long word");
    state.counters["heap_bytes_per_letter"] = heap_per_letter;
    state.counters["undo_steps_per_letter"] = undo_per_letter;
    state.counters["log_per_letter"] = log_per_letter;
    state.counters["rest_per_letter"] = rest_per_letter;
    state.counters["resident_bytes_per_letter"] = resident_per_letter;
    state.counters["history_counted_per_letter"] = history_per_letter;
}

BENCHMARK(Letters)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(History)->Args({150'000, 1})->Args({15'000, 1})->Args({150'000, 0})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_engine_history
