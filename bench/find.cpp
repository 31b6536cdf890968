// Find and change on the corpus story (one story threaded through the corpus document), each
// command through `Session::execute`, next to a raw `pcre2_jit_match` loop of the same pattern
// (same flags, no deadline callout) over the same text in the same run:
//  - `find.find` of «the» (caseless), whole-word «and» and "(\w+)-(\w+)": target within 1.5×;
//  - `find.change` of "(\w+)-(\w+)" with "$2-$1" (the edit undone between runs, untimed):
//    target within 3×;
//  - `find.change` of every "e" with "E", next to one full composition single-threaded:
//    target within 3×.
// The finds stop where the command does: `find.find` returns at most 10,000 records. Each prints its
// ratio to the raw loop as the counter "ratio". The time to refuse a pattern that backtracks
// past the limits at every start position is printed too.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "corpus_document.h"
#include "doc/story.h"
#include "engine/session.h"
#include "floor.h"

namespace bench_find {

using namespace brivane;

namespace {

engine::Session session() {
    engine::Session s;
    s.prefs.smartTextReflow = false;
    s.add_document(engine::DocState::new_(bench::corpus_document()));
    return s;
}

const std::string& corpus_text() {
    static const std::string text = [] {
        const doc::Document& d = bench::corpus_document();
        return d.story(*d.settings->primaryStory)->text.str();
    }();
    return text;
}

// The raw loop: every match of `pattern` as find/change compiles it, at most `cap`.
struct Raw {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    explicit Raw(const std::string& pattern) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                             PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX |
                                 PCRE2_NEVER_BACKSLASH_C,
                             &error, &offset, nullptr);
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        data = pcre2_match_data_create_from_pattern(code, nullptr);
    }
    ~Raw() {
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
    std::size_t run(const std::string& text, std::size_t cap) const {
        std::size_t n = 0;
        PCRE2_SIZE from = 0;
        auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        while (n < cap && pcre2_jit_match(code, subject, text.size(), from, 0, data, nullptr) > 0) {
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
            ++n;
            from = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
            if (from > text.size()) break;
        }
        return n;
    }
};

void find_against_raw(benchmark::State& state, nlohmann::json params, const std::string& raw_pattern) {
    engine::Session s = session();
    const Raw raw(raw_pattern);
    const std::string& text = corpus_text();
    std::size_t found = 0;
    bench::against_floor(
        state,
        [&] {
            auto r = s.execute("find.find", params);
            if (!r) state.SkipWithError("find failed");
            else found = r->size();
        },
        [&] { benchmark::DoNotOptimize(raw.run(text, 10'000)); });
    state.counters["matches"] = static_cast<double>(found);
}

void BM_FindThe(benchmark::State& state) { find_against_raw(state, {{"find", "the"}}, "the"); }
void BM_FindWholeWord(benchmark::State& state) {
    find_against_raw(state, {{"find", "and"}, {"wholeWord", true}}, "\\b(?:and)\\b");
}
void BM_FindGroups(benchmark::State& state) {
    find_against_raw(state, {{"find", "(\\w+)-(\\w+)"}, {"grep", true}}, "(\\w+)-(\\w+)");
}
BENCHMARK(BM_FindThe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindWholeWord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindGroups)->Unit(benchmark::kMicrosecond);

// `find.change` with `params` through the session against `floor`, the edit undone between
// runs (untimed); the number of changes as the counter "changes".
template <class Floor>
void change_against(benchmark::State& state, engine::Session& s, const nlohmann::json& params, Floor floor) {
    const engine::DocPtr original = s.active_state()->doc;
    std::size_t count = 0;
    bench::against_floor(
        state,
        [&] {
            auto r = s.execute("find.change", params);
            if (!r) state.SkipWithError("change failed");
            else count = (*r)["count"];
        },
        floor,
        [&] {
            engine::DocState& st = *s.active_state();
            st.doc = original;
            st.history = {};
        });
    state.counters["changes"] = static_cast<double>(count);
}

void BM_ChangeGroups(benchmark::State& state) {
    engine::Session s = session();
    const Raw raw("(\\w+)-(\\w+)");
    const std::string& text = corpus_text();
    change_against(state, s, {{"find", "(\\w+)-(\\w+)"}, {"change", "$2-$1"}, {"grep", true}},
                   [&] { benchmark::DoNotOptimize(raw.run(text, SIZE_MAX)); });
}
BENCHMARK(BM_ChangeGroups)->Unit(benchmark::kMicrosecond);

// `find.change` of every "e" with "E" over the corpus story (one undo step), next to one full
// composition of the same document single-threaded: target within 3×.
void BM_ChangeEveryE(benchmark::State& state) {
    engine::Session s = session();
    const doc::Document& d = *s.active_state()->doc;
    change_against(state, s, {{"find", "e"}, {"change", "E"}},
                   [&] { benchmark::DoNotOptimize(bench::compose_once(d, nullptr)); });
}
BENCHMARK(BM_ChangeEveryE)->Unit(benchmark::kMillisecond);

// Not a ratio: how long a refusal takes when every start position backtracks (printed once).
void BM_RefusalTime(benchmark::State& state) {
    engine::Session s = session();
    std::string runs;
    for (int i = 0; i < 200; ++i) runs += std::string(16, 'a') + "!";
    auto set = s.execute("story.setText", {{"story", s.active_state()->doc->settings->primaryStory->value}, {"text", runs}});
    if (!set) state.SkipWithError("setText failed");
    std::string answer;
    for (auto _ : state) {
        for (const char* pattern : {"(a+)+b", "(a|a)+$"}) {
            const auto t0 = std::chrono::steady_clock::now();
            auto r = s.execute("find.find", {{"find", pattern}, {"grep", true}});
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            state.counters[std::string(pattern) + " ms"] = ms;
            answer = r ? "matches: " + std::to_string(r->size()) : r.error().message();
            std::printf("%s: %.1f ms, %s\n", pattern, ms, answer.c_str());
        }
    }
}
BENCHMARK(BM_RefusalTime)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_find
