// Style resolution of a whole story against its floor: the same `apply` calls on styles found
// beforehand, without any name lookup. The story has 10,000 paragraphs of three runs each; the
// sheet holds 300 paragraph and 100 character styles in chains four deep.

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "doc/story.h"
#include "doc/styles/styles.h"

namespace bench_styles {

namespace {

using namespace brivane::doc;

constexpr int PARAGRAPHS = 10'000;
constexpr int RUNS = 3;
constexpr int DEPTH = 4;

struct Input {
    Styles styles;
    std::vector<ParaFormat> paras;
    std::vector<CharFormat> runs;  // RUNS per paragraph
};

// Styles "{prefix} {i}", each based on the one before it except at the start of every group of
// DEPTH, so that every chain is at most DEPTH long and the last of a group has the full depth.
template <class S, class Fill>
void add_styles(std::vector<S>& list, std::string_view prefix, int count, Fill&& fill) {
    for (int i = 0; i < count; ++i) {
        S s{};
        s.name = fmt::format("{} {}", prefix, i);
        if (i % DEPTH != 0) s.basedOn = fmt::format("{} {}", prefix, i - 1);
        fill(s, i);
        list.push_back(std::move(s));
    }
}

const Input& input() {
    static const Input in = [] {
        Input in;
        in.styles = Styles::default_();
        add_styles(in.styles.paragraph, "Paragraph", 300, [](ParagraphStyle& s, int i) {
            s.para.spaceBefore = i % 7;
            if (i % 2) s.para.leftIndent = 12.0;
            if (i % 3 == 0) s.para.align = Align::Center;
            s.chars.size = 9.0 + i % 5;
            if (i % 4 == 0) s.chars.fontFamily = "Source Sans 3";
        });
        add_styles(in.styles.character, "Character", 100, [](CharacterStyle& s, int i) {
            if (i % 2) s.chars.fontStyle = "Italic";
            else s.chars.fontStyle = "Bold";
            s.chars.tracking = i % 11;
        });
        std::mt19937 rng(20);
        for (int p = 0; p < PARAGRAPHS; ++p) {
            ParaFormat f = ParaFormat::default_();
            f.style = fmt::format("Paragraph {}", rng() % 300);
            if (p % 5 == 0) f.para.mut().firstLineIndent = 9.0;
            in.paras.push_back(std::move(f));
            for (int r = 0; r < RUNS; ++r) {
                CharFormat run;
                run.style = r == 1 ? fmt::format("Character {}", rng() % 100) : std::string("[None]");
                if (r == 2) run.over.mut().underline = true;
                in.runs.push_back(std::move(run));
            }
        }
        return in;
    }();
    return in;
}

void set_rate(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * PARAGRAPHS);
}

void BM_Resolve(benchmark::State& state) {
    const Input& in = input();
    for (auto _ : state) {
        for (int p = 0; p < PARAGRAPHS; ++p) {
            const ResolvedPara para = in.styles.resolve_para(in.paras[p]);
            benchmark::DoNotOptimize(para.para.spaceBefore);
            for (int r = 0; r < RUNS; ++r) {
                const CharProps run = in.styles.resolve_char(para.chars, in.runs[p * RUNS + r]);
                benchmark::DoNotOptimize(run.size);
            }
        }
    }
    set_rate(state);
}

// The floor: the chains found beforehand, so only the layering is left.
void BM_Floor(benchmark::State& state) {
    const Input& in = input();
    std::vector<std::vector<const ParagraphStyle*>> para_chains;
    std::vector<std::vector<const CharacterStyle*>> run_chains;
    for (const ParaFormat& f : in.paras) {
        auto& chain = para_chains.emplace_back();
        for (const ParagraphStyle& s : in.styles.para_chain(f.style)) chain.push_back(&s);
    }
    for (const CharFormat& run : in.runs) {
        auto& chain = run_chains.emplace_back();
        for (const CharacterStyle& s : in.styles.char_chain(run.style)) chain.push_back(&s);
    }
    for (auto _ : state) {
        for (int p = 0; p < PARAGRAPHS; ++p) {
            ParaProps para;
            CharProps chars;
            for (const ParagraphStyle* s : para_chains[p]) {
                para.apply(s->para);
                chars.apply(s->chars);
            }
            if (!in.paras[p].para.is_default()) para.apply(*in.paras[p].para);
            if (!in.paras[p].chars.is_default()) chars.apply(*in.paras[p].chars);
            benchmark::DoNotOptimize(para.spaceBefore);
            for (int r = 0; r < RUNS; ++r) {
                CharProps run = chars;
                for (const CharacterStyle* s : run_chains[p * RUNS + r]) run.apply(s->chars);
                if (!in.runs[p * RUNS + r].over.is_default()) run.apply(*in.runs[p * RUNS + r].over);
                benchmark::DoNotOptimize(run.size);
            }
        }
    }
    set_rate(state);
}

BENCHMARK(BM_Resolve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);

// Prints each run as usual and keeps the times, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto resolve = reporter.times.find("BM_Resolve");
    const auto floor = reporter.times.find("BM_Floor");
    if (resolve != reporter.times.end() && floor != reporter.times.end() && floor->second > 0)
        std::printf("resolution / floor: %.2fx (target: within 2x)\n", resolve->second / floor->second);
    return 0;
}

}  // namespace bench_styles
