// What an undo step of a typed letter costs in memory: one-character insertions at scattered
// carets of a 1 MB styled story (15,000 paragraphs, 50,000 runs), each edit made on a copy of the
// story before it and every version kept, as the history keeps its snapshots. The heap counter
// gives the new bytes per step; "ratio" is bytes per step / 2 KB (the goal: 1 at most).
//
// For scale, the bytes of one whole copy of the same content held as one string and two plain
// vectors (what a step cost while the story kept them so), and the time of a typed letter. The
// step is also given without the story record: the new chunks of text, formats, runs and side
// lists of mark entries (the story has about 1,900 marks). The story is threaded through 300
// frames, as a book is in the program, and holds 40 tables.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/story.h"
#include "doc/table.h"
#include "heap_counter.h"
#include "story_sample.h"

namespace bench_story_share {

#ifndef BRIVANE_SHARE_STEPS
#define BRIVANE_SHARE_STEPS 20
#endif

namespace {

using namespace brivane;

constexpr double GOAL = 2048.0;
double flat_copy = 0;
double per_step = 0;
double chunks_per_step = 0;  // of that, the new chunks of text, formats, runs and side lists

constexpr std::uint64_t FRAMES = 300;
constexpr std::uint64_t TABLES = 40;

const doc::Story& megabyte_story() {
    static const doc::Story story = [] {
        doc::Story s = bench::sample_story(15'000, 50'000, 1'000'000);
        for (std::uint64_t f = 1; f <= FRAMES; ++f) s.frames.push_back(doc::ItemId(1000 + f));
        for (std::uint64_t t = 1; t <= TABLES; ++t) s.insert_table(s.text.size(), doc::Table::new_(t, 2, 2, 0, 0, 100));
        return s;
    }();
    return story;
}

// The n-th caret of the sweep: scattered over the text (the story snaps it to a character).
std::size_t caret(std::size_t size, int n) { return (static_cast<std::size_t>(n) * 104729) % size; }

// One whole copy of the content as a string and two vectors.
void FlatCopy(benchmark::State& state) {
    const doc::Story& story = megabyte_story();
    const std::string text = story.text.str();
    const std::vector<doc::ParaFormat> paras = story.paras.to_vector();
    const std::vector<doc::CharRun> chars = story.chars.to_vector();
    for (auto _ : state) {
        const long long before = HEAP.load();
        auto copy = std::make_unique<std::tuple<std::string, std::vector<doc::ParaFormat>, std::vector<doc::CharRun>>>(
            text, paras, chars);
        flat_copy = double(HEAP.load() - before);
        benchmark::DoNotOptimize(copy);
    }
    state.counters["bytes"] = flat_copy;
}

// Typed letters, each on a copy of the story before it, every version kept.
void TypedSteps(benchmark::State& state) {
    constexpr int steps = BRIVANE_SHARE_STEPS;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<const doc::Story>> history;
        history.reserve(steps + 1);
        history.push_back(std::make_shared<const doc::Story>(megabyte_story()));
        const long long before = HEAP.load();
        state.ResumeTiming();
        double chunks = 0;
        for (int i = 0; i < steps; ++i) {
            auto next = std::make_shared<doc::Story>(*history.back());
            next->insert(caret(next->text.size(), i), "x");
            const doc::Story& last = *history.back();
            chunks += double(next->unshared_bytes(&last) - next->unshared_bytes(next.get()));
            history.push_back(std::move(next));
        }
        state.PauseTiming();
        per_step = double(HEAP.load() - before) / steps;
        chunks_per_step = chunks / steps;
        if (history.back()->text.size() != megabyte_story().text.size() + steps) state.SkipWithError("lost text");
        history.clear();
        state.ResumeTiming();
    }
    state.counters["bytes_per_step"] = per_step;
    state.counters["chunk_bytes_per_step"] = chunks_per_step;
    state.counters["ratio"] = per_step / GOAL;
}

BENCHMARK(FlatCopy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(TypedSteps)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("one whole copy of the content: %.0f bytes\n", flat_copy);
    std::printf("a typed letter's undo step: %.0f bytes, ratio %.2f to the 2 KB goal (%s)\n", per_step, per_step / GOAL,
                per_step <= GOAL ? "met" : "missed");
    std::printf("  of which new chunks of text, formats, runs and side lists: %.0f bytes, ratio %.2f; the rest is\n"
                "  the story record and the history's handle to it\n",
                chunks_per_step, chunks_per_step / GOAL);
    return 0;
}

}  // namespace bench_story_share
