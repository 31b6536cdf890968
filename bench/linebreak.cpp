// Line breaking over the bible-kjv corpus next to plain TeX setting the same paragraphs.
//
// The paragraphs are shaped once at set-up in Source Serif 4 Regular 10 pt, given desired spacing
// and hyphenation flags, and then broken at a 27-pica measure by each breaker: "ns_per_line" is
// the time of one line. TeX's time per line (start-up taken off, reading and hyphenating
// included) is measured in the same run from its CPU time as a child process; "ratio" is ours
// over TeX's. The statistics beside it (lines, hyphenated lines, lines looser than ratio 1
// against TeX's underfull boxes at \hbadness 100) are printed for comparison, not asserted.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "floor.h"
#include "compose/breaker.h"
#include "compose/hyphen/points.h"
#include "compose/shape.h"
#include "compose/spacing.h"
#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "fonts/fontdb.h"

namespace bench_linebreak {

namespace {

namespace compose = brivane::compose;
namespace breaker = brivane::compose::breaker;
namespace doc = brivane::doc;
namespace fonts = brivane::fonts;
using compose::shape::Glyph;

// The test build only checks that the program runs: a few paragraphs do.
#ifdef BRIVANE_TEX_PEER
constexpr std::size_t PARAGRAPHS = 300;
#else
constexpr std::size_t PARAGRAPHS = 8;
#endif
constexpr double SIZE = 10;
constexpr double MEASURE = 27 * 12;  // 27 picas

struct Paragraph {
    std::string text;
    std::vector<Glyph> glyphs;
    std::vector<std::uint8_t> flags;
};

std::vector<Glyph> shape(std::string_view text, const std::shared_ptr<fonts::FontFace>& face) {
    doc::CharProps props;
    props.fontFamily = "Source Serif 4";
    props.size = SIZE;
    std::vector<Glyph> out;
    compose::shape::shape_segment(text, 0, text.size(), std::nullopt, props, face, compose::shape::ShapeMetrics{}, 0, out,
                                  false);
    return out;
}

const std::vector<Paragraph>& corpus() {
    static const std::vector<Paragraph> paras = [] {
        auto face = fonts::FontDb::global().scoped(0).face("Source Serif 4", "Regular");
        const doc::ParaProps para;
        std::vector<Paragraph> out;
        std::ifstream in(BRIVANE_BENCH_CORPUS);
        for (std::string line; out.size() < PARAGRAPHS && std::getline(in, line);) {
            Paragraph p{line, shape(line, face), {}};
            compose::apply_desired_spacing(p.glyphs, para);
            p.flags = compose::hyphenation_points(p.text, p.glyphs, para, {}, {});
            out.push_back(std::move(p));
        }
        return out;
    }();
    return paras;
}

breaker::BreakParams params(bool justified) {
    doc::ParaProps para;
    if (justified) para.align = doc::Align::LeftJustified;
    doc::CharProps chars;
    chars.size = SIZE;
    return breaker::BreakParams::of(para, chars);
}

// ---------------------------------------------------------------------------------------------
// The TeX peer.

struct TexFigures {
    double ns_per_line = 0;
    std::size_t lines = 0;
    std::size_t underfull = 0;
};

#ifdef BRIVANE_TEX_PEER
double children_cpu_ns() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    auto ns = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_usec) * 1e3; };
    return ns(u.ru_utime) + ns(u.ru_stime);
}

// TeX reads the paragraphs this many times in one run, so that its start (about as long as
// setting the paragraphs once) weighs little.
constexpr int TEX_READS = 10;

// CPU time of one TeX run over the first `count` paragraphs (the least of three), and its log.
double run_tex(std::size_t count, std::string& log) {
    const std::string dir = BRIVANE_TEX_DIR;
    const std::string name = count ? "paras" : "empty";
    const std::string make = "mkdir -p '" + dir + "' && sh '" BRIVANE_TEX_SCRIPT "' '" BRIVANE_BENCH_CORPUS "' " +
                             std::to_string(count) + " '" + dir + "/" + name + ".tex' " + std::to_string(TEX_READS);
    if (std::system(make.c_str()) != 0) return -1;
    const std::string run = "cd '" + dir + "' && tex -interaction=batchmode " + name + ".tex >/dev/null 2>&1";
    double best = -1;
    for (int k = 0; k < 3; ++k) {
        const double t0 = children_cpu_ns();
        const int rc = std::system(run.c_str());
        const double t = children_cpu_ns() - t0;
        if (rc != 0) return -1;
        best = best < 0 ? t : std::min(best, t);
    }
    std::ifstream in(dir + "/" + name + ".log");
    std::stringstream ss;
    ss << in.rdbuf();
    log = ss.str();
    return best;
}
#endif

const TexFigures& tex() {
    static const TexFigures figures = [] {
        TexFigures f;
#ifdef BRIVANE_TEX_PEER
        std::string log;
        const double empty = run_tex(0, log);
        const double full = run_tex(corpus().size(), log);
        const auto at = log.find("linecount ");
        if (empty < 0 || full < 0 || at == std::string::npos) {
            std::fprintf(stderr, "linebreak: plain TeX did not run (scripts/install-deps bench installs it)\n");
            return f;
        }
        f.lines = std::strtoul(log.c_str() + at + 10, nullptr, 10);
        for (auto p = log.find("Underfull \\hbox"); p != std::string::npos; p = log.find("Underfull \\hbox", p + 1)) {
            ++f.underfull;
        }
        if (f.lines) f.ns_per_line = (full - empty) / static_cast<double>(f.lines);
        f.lines /= TEX_READS;
        f.underfull /= TEX_READS;
#endif
        return f;
    }();
    return figures;
}

// ---------------------------------------------------------------------------------------------

// Lines set looser than ratio 1 (word spaces stretched past their maximum), last lines aside.
std::size_t loose_lines(const Paragraph& p, const std::vector<breaker::LineBreak>& lines,
                        const breaker::BreakParams& bp) {
    std::size_t n = 0;
    for (const auto& l : lines) {
        if (l.forced) continue;
        double natural = 0, stretch = 0;
        for (std::size_t g = l.start; g < l.end; ++g) {
            natural += p.glyphs[g].advance;
            if (p.glyphs[g].ch == U' ') stretch += p.glyphs[g].look->space_width * (bp.wordSpaceMax - bp.wordSpaceDesired);
        }
        if (l.hyphenated) natural += 0.33 * SIZE;
        if (stretch <= 0 || (MEASURE - natural) / stretch > 1) ++n;
    }
    return n;
}

using BreakFn = std::vector<breaker::LineBreak> (*)(std::span<const Glyph>, std::span<const std::uint8_t>,
                                                    const breaker::BreakParams&, const breaker::WidthFn&);

void run_breaker(benchmark::State& state, BreakFn fn, bool justified) {
    const auto& paras = corpus();
    const auto bp = params(justified);
    const breaker::WidthFn width = [](std::size_t) { return MEASURE; };
    std::size_t lines = 0, hyphenated = 0, loose = 0;
    for (const auto& p : paras) {
        const auto result = fn(p.glyphs, p.flags, bp, width);
        lines += result.size();
        for (const auto& l : result) hyphenated += l.hyphenated;
        loose += loose_lines(p, result, bp);
    }
    double ns = 0;
    for (auto _ : state) {
        const double t0 = brivane::bench::thread_ns();
        for (const auto& p : paras) benchmark::DoNotOptimize(fn(p.glyphs, p.flags, bp, width));
        ns += brivane::bench::thread_ns() - t0;
    }
    const double per_line = ns / static_cast<double>(state.iterations()) / static_cast<double>(lines);
    const TexFigures& t = tex();
    state.counters["ns_per_line"] = per_line;
    state.counters["lines_per_para"] = static_cast<double>(lines) / static_cast<double>(paras.size());
    state.counters["hyphenated"] = static_cast<double>(hyphenated);
    state.counters["looser_than_1"] = static_cast<double>(loose);
    state.counters["tex_ns_per_line"] = t.ns_per_line;
    state.counters["tex_lines_per_para"] = static_cast<double>(t.lines) / static_cast<double>(paras.size());
    state.counters["tex_underfull"] = static_cast<double>(t.underfull);
    state.counters["ratio"] = t.ns_per_line > 0 ? per_line / t.ns_per_line : 0.0;
}

void BM_KnuthPlassJustified(benchmark::State& state) { run_breaker(state, breaker::knuth_plass, true); }
void BM_KnuthPlassRagged(benchmark::State& state) { run_breaker(state, breaker::knuth_plass, false); }
void BM_Greedy(benchmark::State& state) { run_breaker(state, breaker::greedy, false); }
void BM_Balanced(benchmark::State& state) { run_breaker(state, breaker::balanced, false); }
BENCHMARK(BM_KnuthPlassJustified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KnuthPlassRagged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Greedy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Balanced)->Unit(benchmark::kMillisecond);

// Hyphenation flags of every paragraph with the word memo warm: "ns_per_word".
void BM_HyphenationPoints(benchmark::State& state) {
    const auto& paras = corpus();
    const doc::ParaProps para;
    std::size_t words = 0;
    for (const auto& p : paras) {
        bool in_word = false;
        for (const auto& g : p.glyphs) {
            const bool letter = g.ch != U' ';
            words += letter && !in_word;
            in_word = letter;
        }
    }
    double ns = 0;
    for (auto _ : state) {
        const double t0 = brivane::bench::thread_ns();
        for (const auto& p : paras) benchmark::DoNotOptimize(compose::hyphenation_points(p.text, p.glyphs, para, {}, {}));
        ns += brivane::bench::thread_ns() - t0;
    }
    state.counters["ns_per_word"] = ns / static_cast<double>(state.iterations()) / static_cast<double>(words);
}
BENCHMARK(BM_HyphenationPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_linebreak
