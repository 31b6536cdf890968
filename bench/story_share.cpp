// What an undo step of a typed letter costs in memory: one-character insertions into a 1 MB
// styled story (15,000 paragraphs, 50,000 runs), each kept as a snapshot beside the next, as the
// history keeps them. The heap counter gives the new bytes per step. Measured for the story
// record as it stands (text, paragraph formats and runs held whole, so each step copies them)
// and for the same content in the chunked shared storage (doc/chunks.h), where a step copies
// one text chunk, one run chunk and the nodes above them. "ratio" is bytes per step / 2 KB
// (target: 1 at most).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/chunks.h"
#include "heap_counter.h"
#include "story_sample.h"

#ifndef BRIVANE_SHARE_STEPS
#define BRIVANE_SHARE_STEPS 2
#endif

namespace {

using namespace brivane;

constexpr double GOAL = 2048.0;
double whole_per_step = 0;
double chunked_per_step = 0;

const doc::Story& megabyte_story() {
    static const doc::Story story = bench::sample_story(15'000, 50'000, 1'000'000);
    return story;
}

// The n-th caret position of the sweep: scattered over the text, on a character's first byte.
std::size_t caret(const std::string& text, int n) {
    std::size_t at = (static_cast<std::size_t>(n) * 104729) % text.size();
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

// The story record as it stands: every step a private copy of the story with one letter more.
void WholeStory(benchmark::State& state) {
    constexpr int steps = BRIVANE_SHARE_STEPS;
    for (auto _ : state) {
        std::vector<std::shared_ptr<const doc::Story>> history;
        history.push_back(std::make_shared<const doc::Story>(megabyte_story()));
        const long long before = HEAP.load();
        for (int i = 0; i < steps; ++i) {
            auto next = std::make_shared<doc::Story>(*history.back());
            next->insert(caret(next->text, i), "x");
            history.push_back(std::move(next));
        }
        whole_per_step = double(HEAP.load() - before) / steps;
        state.counters["bytes_per_step"] = whole_per_step;
    }
}

// The same content in chunks: text, paragraph formats and runs, shared between steps.
struct ChunkedStory {
    doc::TextChunks text;
    doc::Chunked<doc::ParaFormat, 8> paras;
    doc::Chunked<doc::CharRun, 8> chars;
};

// The index of the run that text typed at `pos` continues, and nothing else: the bench's steps
// type inside runs.
std::size_t run_at(const doc::Chunked<doc::CharRun, 8>& runs, std::size_t pos) {
    std::size_t index = 0;
    std::size_t end = 0;
    std::size_t found = runs.size() - 1;
    bool done = false;
    runs.for_each_span([&](std::span<const doc::CharRun> span) {
        for (const doc::CharRun& r : span) {
            if (done) return;
            end += r.len;
            if (pos <= end) {
                found = index;
                done = true;
                return;
            }
            ++index;
        }
    });
    return found;
}

void ChunkedSteps(benchmark::State& state) {
    constexpr int steps = BRIVANE_SHARE_STEPS * 30;
    const doc::Story& story = megabyte_story();
    const std::string flat = story.text;
    for (auto _ : state) {
        std::vector<std::shared_ptr<const ChunkedStory>> history;
        auto first = std::make_shared<ChunkedStory>();
        first->text = doc::text_chunks(story.text);
        first->paras = doc::Chunked<doc::ParaFormat, 8>(std::span<const doc::ParaFormat>(story.paras));
        first->chars = doc::Chunked<doc::CharRun, 8>(std::span<const doc::CharRun>(story.chars));
        history.push_back(std::move(first));
        const long long before = HEAP.load();
        for (int i = 0; i < steps; ++i) {
            auto next = std::make_shared<ChunkedStory>(*history.back());
            const std::size_t at = caret(flat, i);
            doc::insert_text(next->text, at, "x");
            next->chars.update(run_at(next->chars, at), [](doc::CharRun& r) { ++r.len; });
            history.push_back(std::move(next));
        }
        chunked_per_step = double(HEAP.load() - before) / steps;
        state.counters["bytes_per_step"] = chunked_per_step;
        if (doc::text_of(history.back()->text).size() != flat.size() + steps) state.SkipWithError("lost text");
    }
}

BENCHMARK(WholeStory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ChunkedSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("story record as it stands: %.0f bytes per step, ratio %.1f to the 2 KB goal\n", whole_per_step,
                whole_per_step / GOAL);
    std::printf("chunked shared storage:    %.0f bytes per step, ratio %.2f to the 2 KB goal (%s)\n", chunked_per_step,
                chunked_per_step / GOAL, chunked_per_step <= GOAL ? "met" : "missed");
    return 0;
}
