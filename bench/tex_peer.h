#pragma once
// Plain pdfTeX setting the whole benchmark corpus into a PDF: the peer of the composition and
// PDF benchmarks, run as a process in the same run. bench/tex_peer.sh writes the TeX file; the
// build names the script (BRIVANE_TEX_SCRIPT), the corpus (BRIVANE_BENCH_CORPUS) and a folder of
// the benchmark's own for pdfTeX's files (BRIVANE_TEX_DIR): see `brivane_tex_peer` in
// bench/corpus.cmake. Only the measuring build defines BRIVANE_TEX_PEER and runs pdfTeX.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

namespace brivane::bench {

// pdfTeX's run as a benchmark body: the TeX file written once, then each iteration one pdfTeX
// process with its PDF written (time it with UseRealTime). Counters: pdfTeX's own peak resident
// size in MiB (`peak_rss_mib`, through GNU time: ours would count the forked benchmark), its
// processor time per run in ms (`cpu_ms`, user and system: steadier than wall time on a busy
// machine) and the size of its PDF (`pdf_bytes`).
inline void pdftex_run(benchmark::State& state) {
    const std::string dir = BRIVANE_TEX_DIR;
    const std::string make =
        "mkdir -p '" + dir + "' && sh '" BRIVANE_TEX_SCRIPT "' '" BRIVANE_BENCH_CORPUS "' 0 '" + dir + "/bible.tex'";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("cannot write the TeX file");
        return;
    }
    const std::string run = "cd '" + dir +
                            "' && /usr/bin/time -f %M -o rss.txt pdftex -interaction=batchmode bible.tex "
                            "> /dev/null 2>&1";
    const auto children_ms = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const double cpu_before = children_ms();
    for (auto _ : state) {
        if (std::system(run.c_str()) != 0) state.SkipWithError("pdftex failed");
    }
    const double cpu = children_ms() - cpu_before;
    double kib = 0;
    if (std::FILE* f = std::fopen((dir + "/rss.txt").c_str(), "r")) {
        if (std::fscanf(f, "%lf", &kib) != 1) kib = 0;
        std::fclose(f);
    }
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(dir + "/bible.pdf", ec);
    state.counters["peak_rss_mib"] = kib / 1024.0;
    state.counters["cpu_ms"] = state.iterations() ? cpu / static_cast<double>(state.iterations()) : 0.0;
    state.counters["pdf_bytes"] = ec ? 0.0 : static_cast<double>(bytes);
}

}  // namespace brivane::bench
