// The fixed-layout EPUB of the corpus's text pages, written to a file through `file.exportFixedEpub`,
// for a number of pages and for twice as many: the peak heap of each export (a counting
// allocator), their ratio ("ratio": flat in pages, target at most 1.25), the package's bytes a
// page ("kib_per_page": target at most 200) and the time a page.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "corpus.h"
#include "corpus_document.h"
#include "engine/session.h"
#include "heap_counter.h"

namespace bench_fixed_epub {

using namespace brivane;

namespace {

#ifdef BRIVANE_FIXED_EPUB_PAGES
constexpr std::uint64_t PAGES = BRIVANE_FIXED_EPUB_PAGES;
#else
constexpr std::uint64_t PAGES = 2;
#endif

struct Export {
    double peak_mib = 0;
    double bytes = 0;
    double seconds = 0;
    std::uint64_t pages = 0;
};

// The corpus set on `pages` pages (what does not fit is overset), exported to a file.
Export export_pages(std::uint64_t pages, benchmark::State& state) {
    engine::Session session;
    session.add_document(engine::DocState::new_(bench::make_document(bench::corpus_paragraphs(), pages)));
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("bench_fixed_epub_" + std::to_string(::getpid()) + ".epub");
    const long long before = HEAP.load();
    PEAK.store(before);
    const auto start = std::chrono::steady_clock::now();
    auto result = session.execute("file.exportFixedEpub", json::Value{{"path", path.string()}});
    const auto end = std::chrono::steady_clock::now();
    Export out;
    out.peak_mib = double(PEAK.load() - before) / (1024.0 * 1024.0);
    out.seconds = std::chrono::duration<double>(end - start).count();
    if (!result) {
        state.SkipWithError(result.error().message().c_str());
        return out;
    }
    out.bytes = (*result)["bytes"].get<double>();
    out.pages = (*result)["pages"].get<std::uint64_t>();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return out;
}

void BM_FixedEpubPeakHeapAgainstTwicethePages(benchmark::State& state) {
    Export small, large;
    for (auto _ : state) {
        small = export_pages(PAGES, state);
        large = export_pages(2 * PAGES, state);
    }
    if (small.pages == 0 || large.pages == 0) return;
    state.counters["peak_mib"] = small.peak_mib;
    state.counters["peak_mib_2x"] = large.peak_mib;
    state.counters["ratio"] = large.peak_mib / small.peak_mib;
    state.counters["kib_per_page"] = large.bytes / double(large.pages) / 1024.0;
    state.counters["ms_per_page"] = 1000.0 * large.seconds / double(large.pages);
    std::printf("fixed-layout EPUB: %llu pages peak %.1f MiB, %llu pages peak %.1f MiB: ratio %.2f (target <= 1.25); "
                "%.1f KiB a page (target <= 200); %.1f ms a page\n",
                (unsigned long long)small.pages, small.peak_mib, (unsigned long long)large.pages, large.peak_mib,
                large.peak_mib / small.peak_mib, large.bytes / double(large.pages) / 1024.0,
                1000.0 * large.seconds / double(large.pages));
}
BENCHMARK(BM_FixedEpubPeakHeapAgainstTwicethePages)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_fixed_epub
