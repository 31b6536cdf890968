// Spelling over the corpus story, next to Hunspell (en_US) in the same run:
//   - `misspellings` of the whole story next to Hunspell's `spell` of the same words;
//   - `suggest` for misspelled words (corpus words with two letters swapped) next to Hunspell's
//     `suggest` of the same words.
// The time per 1,000 words of the story is printed as `us_per_1000_words`. The test build takes
// the first 40 paragraphs and 40 misspelled words, once.

#include <hunspell.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "corpus_document.h"
#include "doc/document.h"
#include "doc/text.h"
#include "engine/cmd/spelling.h"
#include "floor.h"
#include "json/utf8.h"

namespace bench_spelling {

namespace {

using namespace brivane;

#ifdef BRIVANE_SPELLING_FULL
constexpr std::size_t MISSPELLED = 1000;
#else
constexpr std::size_t MISSPELLED = 40;
#endif

Hunhandle* hunspell() {
    static Hunhandle* const H =
        Hunspell_create("/usr/share/hunspell/en_US.aff", "/usr/share/hunspell/en_US.dic");
    return H;
}

const doc::Document& document() { return bench::corpus_document(); }

// The story's words as `misspellings` splits them: letters, with an apostrophe between letters.
const std::vector<std::string>& words() {
    static const std::vector<std::string> W = [] {
        std::vector<std::string> out;
        const std::string flat = document().story(*document().settings->primaryStory)->text.str();
        const std::string_view text = flat;
        std::size_t i = 0;
        while (i < text.size()) {
            const std::size_t start = i;
            if (!doc::text::is_letter(json::utf8::next(text, i))) continue;
            std::size_t end = i;
            while (end < text.size()) {
                std::size_t after = end;
                const char32_t c = json::utf8::next(text, after);
                if (c == U'\'' || c == 0x2019) {
                    std::size_t beyond = after;
                    if (after >= text.size() || !doc::text::is_letter(json::utf8::next(text, beyond))) break;
                } else if (!doc::text::is_letter(c)) {
                    break;
                }
                end = after;
            }
            out.emplace_back(text.substr(start, end - start));
            i = end;
        }
        return out;
    }();
    return W;
}

// Lower-case ASCII words (no capitals) of five letters or more from the whole corpus file, with their second
// and third letters swapped, each once.
const std::vector<std::string>& misspelled() {
    static const std::vector<std::string> M = [] {
        std::vector<std::string> all;
        for (const std::string& para : bench::corpus_paragraphs()) {
            std::string w;
            for (const char c : para + " ") {
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                    w += c;
                } else {
                    if (!w.empty()) all.push_back(w);
                    w.clear();
                }
            }
        }
        std::vector<std::string> out;
        for (const std::string& w : all) {
            if (out.size() == MISSPELLED) break;
            if (w.size() < 5 || w[1] == w[2]) continue;
            bool plain = true;
            for (const char c : w) plain = plain && c >= 'a' && c <= 'z';
            if (!plain) continue;
            std::string m = w;
            std::swap(m[1], m[2]);
            if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
        }
        return out;
    }();
    return M;
}

void BM_Misspellings(benchmark::State& state) {
    const doc::Document& d = document();
    const doc::StoryId story = *d.settings->primaryStory;
    const auto& list = engine::cmd::spelling::WordList::en_us();
    std::size_t flagged = 0;
    bench::against_floor(
        state, [&] { flagged = engine::cmd::spelling::misspellings(d, story, d.userWords, list).size(); },
        [&] {
            int known = 0;
            for (const std::string& w : words()) known += Hunspell_spell(hunspell(), w.c_str()) != 0;
            benchmark::DoNotOptimize(known);
        });
    state.counters["words"] = static_cast<double>(words().size());
    state.counters["flagged"] = static_cast<double>(flagged);
    state.counters["us_per_1000_words"] = state.counters["us"] * 1000.0 / static_cast<double>(words().size());
}

BENCHMARK(BM_Misspellings)->Unit(benchmark::kMillisecond);

void BM_Suggest(benchmark::State& state) {
    const auto& list = engine::cmd::spelling::WordList::en_us();
    std::size_t offered = 0;
    bench::against_floor(
        state,
        [&] {
            for (const std::string& w : misspelled()) offered += engine::cmd::spelling::suggest(w, list).size();
        },
        [&] {
            for (const std::string& w : misspelled()) {
                char** out = nullptr;
                const int n = Hunspell_suggest(hunspell(), &out, w.c_str());
                Hunspell_free_list(hunspell(), &out, n);
            }
        });
    benchmark::DoNotOptimize(offered);
    state.counters["words"] = static_cast<double>(misspelled().size());
}

BENCHMARK(BM_Suggest)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("misspellings / Hunspell spell of the same words: see `ratio` of BM_Misspellings (target: at most 1x); "
                "`us_per_1000_words` is the time for a 1,000-word story\n");
    std::printf("suggest / Hunspell suggest of the same misspelled words: see `ratio` of BM_Suggest (target: at most 1x)\n");
    return 0;
}

}  // namespace bench_spelling
