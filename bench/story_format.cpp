// Formatting and checking a story.
//   FormatWord, FormatParagraph: format_chars of one word and format_paras of one paragraph in
//     the middle of the sample story (200 KB, 10,000 runs), next to the floor of an edit there
//     (std::string::insert of one byte plus a count of the line feeds before it).
//   Check: Story::check of a 5 MB story holding tables, footnotes, endnotes and every mark
//     kind, next to one memchr pass over its text; "ratio" is check time / memchr time.

#include <algorithm>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "doc/anchored.h"
#include "doc/table.h"
#include "floor.h"
#include "story_sample.h"

namespace bench_story_format {

namespace {

using namespace brivane;
using bench::against_floor;
using bench::memchr_count;

// A word of the sample story: from the first word start after the edit point to the space
// after it.
struct Setup : bench::EditPoint {
    size_t word = 0;
    size_t word_end = 0;
    Setup() {
        word = story.text.find(' ', mid) + 1;
        word_end = story.text.find(' ', word);
    }
};

void FormatWord(benchmark::State& state) {
    Setup s;
    const doc::RunList saved = s.story.chars;
    against_floor(
        state, [&] { s.story.format_chars(s.word, s.word_end, [](doc::CharFormat& f) { f.style = "Bench"; }); },
        [&] { s.floor(); },
        [&] {
            s.story.chars = saved;
            s.reset_floor();
        });
}

void FormatParagraph(benchmark::State& state) {
    Setup s;
    against_floor(
        state,
        [&] {
            s.story.format_paras(s.word, s.word, [](doc::ParaFormat& f) { f.style = f.style == "A" ? "B" : "A"; });
        },
        [&] { s.floor(); }, [&] { s.reset_floor(); });
}

// The sanitized test build runs each benchmark once to see that it works: a tenth of the story
// there.
#ifdef BRIVANE_BENCH_FULL
constexpr size_t SCALE = 10;
#else
constexpr size_t SCALE = 1;
#endif

// The sample grown to 5 MB, with tables (each cell holding text), endnotes, anchored objects
// and editorial notes added through the editing operations.
doc::Story big_story() {
    doc::Story s = bench::sample_story(7'500 * SCALE, 25'000 * SCALE, 500'000 * SCALE);
    const doc::ParaFormat plain;
    for (size_t i = 0; i < 40; ++i) {
        const size_t at = s.text.size() * (2 * i + 1) / 80;
        doc::Table t = doc::Table::from_strings(0, {{"name", "value"}, {"kerning", "optical"}}, plain, {}, 200);
        s.insert_table(s.text.find('\n', at), std::move(t));
        s.insert_endnote(s.text.find(' ', at + 7), "endnote", plain);
        s.insert_object(s.text.find(' ', at + 13), doc::AnchoredObject::default_());
        s.insert(s.text.find(' ', at + 17), doc::mark_text(doc::EDITORIAL_MARK));
    }
    return s;
}

void Check(benchmark::State& state) {
    static const doc::Story s = big_story();
    if (auto st = s.check(); !st) {
        state.SkipWithError(st.error().c_str());
        return;
    }
    state.SetLabel(std::to_string(s.text.size()) + " bytes, " + std::to_string(s.chars.size()) + " runs, " +
                   std::to_string(s.tables.size()) + " tables");
    const std::string flat = s.text.str();
    against_floor(
        state, [&] { benchmark::DoNotOptimize(s.check()); },
        [&] { benchmark::DoNotOptimize(memchr_count(flat, 0xEE)); });
    // Bytes per microsecond are MB/s.
    const double mb = static_cast<double>(s.text.size());
    if (state.counters["us"] > 0) state.counters["check_MB/s"] = mb / state.counters["us"];
    if (state.counters["floor_us"] > 0) state.counters["memchr_MB/s"] = mb / state.counters["floor_us"];
}

BENCHMARK(FormatWord)->Unit(benchmark::kMicrosecond);
BENCHMARK(FormatParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(Check)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_story_format
