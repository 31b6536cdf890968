// The story record's basic costs, each next to its floor measured in the same run:
//   Copy:        copying the sample story (what every edit of a shared story pays), against
//                copying its text bytes alone; "ratio" is story time / text time.
//   MarksBefore: counting the footnote marks before the end of 1 MB of text, against a memchr
//                count of the mark's last byte.

#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "floor.h"
#include "story_sample.h"

namespace bench_story_core {

namespace {

using namespace brivane;
using bench::against_floor;
using bench::memchr_count;

const doc::Story& sample() {
    static const doc::Story s = bench::sample_story();
    return s;
}

void Copy(benchmark::State& state) {
    const doc::Story& s = sample();
    state.SetLabel(std::to_string(s.text.size()) + " bytes, " + std::to_string(s.paras.size()) + " paragraphs, " +
                   std::to_string(s.chars.size()) + " runs");
    against_floor(
        state,
        [&] {
            doc::Story copy = s;
            benchmark::DoNotOptimize(copy);
        },
        [&] {
            std::string copy = s.text.str();
            benchmark::DoNotOptimize(copy);
        });
}

void MarksBefore(benchmark::State& state) {
    doc::Story s = sample();
    const std::string chunk = s.text.str();
    while (s.text.size() < 1'000'000) s.text += chunk;
    const auto last = static_cast<unsigned char>(doc::mark_text(doc::FOOTNOTE_MARK).back());
    const std::string flat = s.text.str();
    against_floor(
        state, [&] { benchmark::DoNotOptimize(s.marks_before(doc::FOOTNOTE_MARK, s.text.size())); },
        [&] { benchmark::DoNotOptimize(memchr_count(flat, last)); });
}

BENCHMARK(Copy)->Unit(benchmark::kMicrosecond);
BENCHMARK(MarksBefore)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_story_core
