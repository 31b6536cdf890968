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

// pdfTeX in the benchmark's folder: `prepare` writes the TeX file, each `run` is one pdfTeX
// process with its PDF written. Its own peak resident size comes through GNU time (ours would
// count the forked benchmark).
struct TexPeer {
    std::string dir = BRIVANE_TEX_DIR;

    bool prepare() const {
        const std::string make = "mkdir -p '" + dir +
                                 "' && sh '" BRIVANE_TEX_SCRIPT "' '" BRIVANE_BENCH_CORPUS "' 0 '" + dir +
                                 "/bible.tex'";
        return std::system(make.c_str()) == 0;
    }
    bool run() const {
        const std::string cmd = "cd '" + dir +
                                "' && /usr/bin/time -f %M -o rss.txt pdftex -interaction=batchmode bible.tex "
                                "> /dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }
    // The last run's peak resident size in MiB (0 when unknown).
    double rss_mib() const {
        double kib = 0;
        if (std::FILE* f = std::fopen((dir + "/rss.txt").c_str(), "r")) {
            if (std::fscanf(f, "%lf", &kib) != 1) kib = 0;
            std::fclose(f);
        }
        return kib / 1024.0;
    }
    // The size of the PDF written (0 when there is none).
    double pdf_bytes() const {
        std::error_code ec;
        const auto n = std::filesystem::file_size(dir + "/bible.pdf", ec);
        return ec ? 0.0 : static_cast<double>(n);
    }
};

// pdfTeX's run as a benchmark body: the TeX file written once, then each iteration one pdfTeX
// process with its PDF written (time it with UseRealTime). Counters: pdfTeX's own peak resident
// size in MiB (`peak_rss_mib`), its processor time per run in ms (`cpu_ms`, user and system:
// steadier than wall time on a busy machine) and the size of its PDF (`pdf_bytes`).
inline void pdftex_run(benchmark::State& state) {
    const TexPeer tex;
    if (!tex.prepare()) {
        state.SkipWithError("cannot write the TeX file");
        return;
    }
    const auto children_ms = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const double cpu_before = children_ms();
    for (auto _ : state) {
        if (!tex.run()) state.SkipWithError("pdftex failed");
    }
    const double cpu = children_ms() - cpu_before;
    state.counters["peak_rss_mib"] = tex.rss_mib();
    state.counters["cpu_ms"] = state.iterations() ? cpu / static_cast<double>(state.iterations()) : 0.0;
    state.counters["pdf_bytes"] = tex.pdf_bytes();
}

}  // namespace brivane::bench
