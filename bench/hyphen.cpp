// Hyphenation lookups over 100,000 words of the compiled-in word list.
//
// The word list carries no frequencies, so the words are taken evenly spaced over the whole
// (sorted) list. "per_word" is the time of one lookup.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compose/hyphen/dict.h"
#include "compose/hyphen/patterns.h"
#include "json/utf8.h"

namespace bench_hyphen {

namespace utf8 = brivane::json::utf8;

namespace {

using brivane::compose::Dictionary;
using brivane::compose::Patterns;

constexpr std::size_t WORDS = 100000;

const std::vector<std::string>& sample_words() {
    static const std::vector<std::string> words = [] {
        const Dictionary& d = Dictionary::en_us();
        std::vector<std::string> out;
        const std::size_t n = std::min(WORDS, d.size());
        out.reserve(n);
        for (std::size_t k = 0; k < n; ++k) out.emplace_back(d.word(k * d.size() / n));
        return out;
    }();
    return words;
}

void per_word(benchmark::State& state, std::size_t n) {
    state.counters["per_word"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PatternPoints(benchmark::State& state) {
    std::vector<std::u32string> words;
    for (const auto& w : sample_words()) words.push_back(utf8::decode(w));
    const Patterns& p = Patterns::en_us();
    for (auto _ : state) {
        for (const auto& w : words) benchmark::DoNotOptimize(p.points(w));
    }
    per_word(state, words.size());
}
BENCHMARK(BM_PatternPoints)->Unit(benchmark::kMillisecond);

void BM_DictionaryFind(benchmark::State& state) {
    const auto& words = sample_words();
    const Dictionary& d = Dictionary::en_us();
    for (auto _ : state) {
        for (const auto& w : words) benchmark::DoNotOptimize(d.find(w));
    }
    per_word(state, words.size());
}
BENCHMARK(BM_DictionaryFind)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_hyphen
