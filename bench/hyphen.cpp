// Hyphenation lookups over 100,000 words of the compiled-in word list, and the expansion of that
// list from its compiled-in blob (what the first hyphenated paragraph of a run waits for).
//
// The word list carries no frequencies, so the words are taken evenly spaced over the whole
// (sorted) list. "per_word" is the time of one lookup.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "compose/hyphen/dict.h"
#include "compose/hyphen/patterns.h"
#include "json/utf8.h"

// The compiled-in word list (the library's generated data).
extern "C" {
extern const unsigned char brivane_hyphen_dict[];
extern const unsigned char brivane_hyphen_dict_end[];
}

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

void BM_DictionaryLoad(benchmark::State& state) {
    const std::span<const unsigned char> blob(brivane_hyphen_dict,
                                              static_cast<std::size_t>(brivane_hyphen_dict_end - brivane_hyphen_dict));
    std::size_t words = 0;
    for (auto _ : state) {
        auto d = Dictionary::from_bytes(blob);
        if (!d) {
            state.SkipWithError(d.error().message().c_str());
            return;
        }
        words = d->size();
        benchmark::DoNotOptimize(d);
    }
    state.counters["words"] = static_cast<double>(words);
}
BENCHMARK(BM_DictionaryLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_hyphen
