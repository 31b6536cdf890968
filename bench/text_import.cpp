// RTF and tagged text import against plain text, in the same run: the benchmark corpus (150,000
// words; the test build takes 10,000), one paragraph per line, written as RTF by our RTF writer
// and as tagged text by our tagged-text writer, read by `rtf::import` and `tagged::import` next
// to `plain` of the same text (target: within 3×).
#include <benchmark/benchmark.h>

#include <string>

#include "corpus.h"
#include "doc/document.h"
#include "floor.h"
#include "textimport/export.h"
#include "textimport/import.h"
#include "textimport/rtf.h"
#include "textimport/tagged.h"

namespace bench_text_import {

using namespace brivane;

namespace {

#ifdef BRIVANE_BENCH_FULL
constexpr std::size_t WORDS = 150'000;
#else
constexpr std::size_t WORDS = 10'000;
#endif

const std::string& text() {
    static const std::string out = [] {
        std::string t;
        std::size_t words = 0;
        const auto& paras = bench::corpus_paragraphs();
        for (std::size_t i = 0; words < WORDS && !paras.empty(); ++i) {
            const std::string& p = paras[i % paras.size()];
            if (i > 0) t.push_back('\n');
            t += p;
            words += 1;
            for (char c : p) words += c == ' ';
        }
        return t;
    }();
    return out;
}

const doc::Story& story() {
    static const doc::Story s = textimport::plain(text()).story;
    return s;
}

void BM_RtfImport(benchmark::State& state) {
    const std::string bytes = textimport::export_::rtf(doc::Document{}, story());
    bench::against_floor(
        state,
        [&] {
            auto imported = textimport::rtf::import(bytes);
            if (!imported) state.SkipWithError(imported.error().message().c_str());
            benchmark::DoNotOptimize(imported);
        },
        [&] { benchmark::DoNotOptimize(textimport::plain(text())); });
    state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1e3;
}
BENCHMARK(BM_RtfImport)->Unit(benchmark::kMillisecond);

void BM_TaggedImport(benchmark::State& state) {
    const std::string bytes = textimport::tagged::tagged_text(doc::Document{}, story());
    bench::against_floor(
        state,
        [&] {
            auto imported = textimport::tagged::import(bytes);
            benchmark::DoNotOptimize(imported);
        },
        [&] { benchmark::DoNotOptimize(textimport::plain(text())); });
    state.counters["file_kb"] = static_cast<double>(bytes.size()) / 1e3;
}
BENCHMARK(BM_TaggedImport)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_text_import
