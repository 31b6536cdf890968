// Pasting a long styled text: the sample story (200 KB, 10,000 runs, a few hundred notes,
// anchors, cross-references and index markers) pasted into the middle of a 1 MB story of the
// same make, next to a memcpy of the pasted text. "ratio" is paste time / memcpy time (target:
// 20 at most). Each paste is deleted again, untimed, before the next.

#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "floor.h"
#include "story_sample.h"

namespace bench_paste {

namespace {

using namespace brivane;

void Paste200K(benchmark::State& state) {
    doc::Story story = bench::sample_story(15'000, 50'000, 1'000'000);
    const doc::Story clip = bench::sample_story();
    size_t mid = story.text.size() / 2;
    while (story.text[mid] < 'a' || story.text[mid] > 'z') ++mid;
    std::vector<char> copy(clip.text.size());
    const std::string clip_text = clip.text.str();
    state.SetLabel(std::to_string(clip.text.size()) + " bytes, " + std::to_string(clip.chars.size()) + " runs into " +
                   std::to_string(story.text.size()) + " bytes, " + std::to_string(story.chars.size()) + " runs");
    size_t end = 0;
    bench::against_floor(
        state, [&] { end = story.insert_story(mid, clip); },
        [&] {
            std::memcpy(copy.data(), clip_text.data(), clip_text.size());
            benchmark::ClobberMemory();
        },
        [&] { story.delete_(mid, end); });
}

BENCHMARK(Paste200K)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_paste
