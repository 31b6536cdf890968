// The keystroke path on the sample story (200 KB, 3,000 paragraphs, 10,000 runs): typing a
// letter in the middle, Enter, Backspace, and pasting a 2 KB extract, each next to the floor
// of an edit there: std::string::insert of one byte at the same place plus a count of the line
// feeds before it. Each edit is undone, untimed, before the next.

#include <algorithm>
#include <string>

#include <benchmark/benchmark.h>

#include "floor.h"
#include "story_sample.h"

namespace bench_story_edit {

namespace {

using namespace brivane;
using bench::against_floor;

using Setup = bench::EditPoint;

void TypeLetter(benchmark::State& state) {
    Setup s;
    against_floor(
        state, [&] { s.story.insert(s.mid, "x"); }, [&] { s.floor(); },
        [&] {
            s.story.delete_(s.mid, s.mid + 1);
            s.reset_floor();
        });
}

void Enter(benchmark::State& state) {
    Setup s;
    against_floor(
        state, [&] { s.story.insert(s.mid, "\n"); }, [&] { s.floor(); },
        [&] {
            s.story.delete_(s.mid, s.mid + 1);
            s.reset_floor();
        });
}

void Backspace(benchmark::State& state) {
    Setup s;
    const std::string letter(1, s.story.text[s.mid - 1]);
    against_floor(
        state, [&] { s.story.delete_(s.mid - 1, s.mid); }, [&] { s.floor(); },
        [&] {
            s.story.insert(s.mid - 1, letter);
            s.reset_floor();
        });
}

void Paste2K(benchmark::State& state) {
    Setup s;
    const doc::Story clip = s.story.extract(s.mid / 2, s.mid / 2 + 2048);
    state.SetLabel(std::to_string(clip.text.size()) + " bytes, " + std::to_string(clip.chars.size()) + " runs");
    size_t end = 0;
    against_floor(
        state, [&] { end = s.story.insert_story(s.mid, clip); }, [&] { s.floor(); },
        [&] {
            s.story.delete_(s.mid, end);
            s.reset_floor();
        });
}

BENCHMARK(TypeLetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(Enter)->Unit(benchmark::kMicrosecond);
BENCHMARK(Backspace)->Unit(benchmark::kMicrosecond);
BENCHMARK(Paste2K)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_story_edit
