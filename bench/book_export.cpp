// One PDF of a book of three members of 40 corpus pages each (the corpus as one story threaded
// through a frame a page), `book.exportPdf`, next to what a user would do without a book in the
// same run: open each member, `file.exportPdf` it, and join the three PDFs with `merge_pdfs`,
// writing the result. Both sides start from cold caches (shaped words, hyphenation) and compose
// every member afresh; wall time, as composition runs on the worker pool.
//
// The test build (sanitized) takes members of 4 pages, once.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "compose/hyphen/points.h"
#include "compose/shape.h"
#include "corpus_document.h"
#include "engine/cmd/export.h"
#include "engine/session.h"
#include "format/base64.h"
#include "format/package.h"
#include "pdf/export.h"
#include "render/pdf_pages.h"

namespace bench_book_export {

namespace {

using namespace brivane;
namespace fs = std::filesystem;

#ifdef BRIVANE_BOOK_FULL
constexpr std::uint64_t PAGES = 40;
#else
constexpr std::uint64_t PAGES = 4;
#endif

// Writes one saved document under three names, so the members have the same content and differ
// only by path. The process id in the directory name keeps runs at the same time apart. `dir` has
// its initialiser in place, so it is set before the constructor body uses it.
struct Files {
    fs::path dir = fs::temp_directory_path() / fmt::format("brivane-bench-book-{}", ::getpid());
    std::vector<std::string> members;
    Files() {
        fs::create_directories(dir);
        const doc::Document d = bench::make_document(bench::corpus_paragraphs(), PAGES);
        const auto bytes = format::save(d);
        // Without the saved bytes there is nothing to measure, so the whole process ends here.
        if (!bytes) std::abort();
        for (const char* name : {"one.qdrl", "two.qdrl", "three.qdrl"}) {
            members.push_back((dir / name).string());
            std::ofstream(members.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        }
    }
    // Also removes the PDFs and the book that the benchmark writes into `dir`. The overload taking
    // an error code reports a failed removal there instead of throwing from a destructor.
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Files& files() {
    // Built on the first call, which `BM_BookExport` makes before its timed sections, and
    // destroyed at normal program exit.
    static const Files f;
    return f;
}

// Has to run before each side: otherwise the peer, which goes second, would find the words and
// hyphenation left by the book export and look faster than it is.
void empty_caches() {
    compose::shape::WORD_CACHE.clear();
    compose::clear_hyphenation_memo();
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Marks the run as failed but does not leave the caller. It serves the setup before the loop;
// inside the loop a failure must also return.
void must(const engine::EngineResult<json::Value>& r, benchmark::State& state) {
    if (!r) state.SkipWithError(r.error().message().c_str());
}

void BM_BookExport(benchmark::State& state) {
    const Files& f = files();
    const std::string book_pdf = (f.dir / "book.pdf").string();
    const std::string peer_pdf = (f.dir / "peer.pdf").string();
    // The book is set up once and kept for all iterations, outside both sums.
    engine::Session book;
    must(book.execute("book.new", {{"path", (f.dir / "book.bvbook").string()}}), state);
    for (const auto& m : f.members) must(book.execute("book.add", {{"path", m}}), state);
    double ours_s = 0, peer_s = 0;
    for (auto _ : state) {
        empty_caches();
        const auto t0 = std::chrono::steady_clock::now();
        const auto r = book.execute("book.exportPdf", {{"path", book_pdf}});
        ours_s += seconds_since(t0);
        if (!r) return state.SkipWithError(r.error().message().c_str());

        empty_caches();
        const auto t1 = std::chrono::steady_clock::now();
        // A fresh session each iteration, created after `t1`, so its construction counts for the
        // peer.
        engine::Session s;
        std::vector<std::vector<std::uint8_t>> pdfs;
        for (const auto& m : f.members) {
            if (!s.execute("file.open", {{"path", m}})) return state.SkipWithError("file.open failed");
            auto exported = s.execute("file.exportPdf", json::Value::object());
            if (!exported) return state.SkipWithError(exported.error().message().c_str());
            // Called without a path, the export hands its PDF back as base64 text; decoding it is
            // part of the peer's time.
            pdfs.push_back(format::base64_decode((*exported)["base64"].get<std::string>()));
        }
        std::vector<pdf::MergePart> parts;
        for (const auto& p : pdfs) {
            pdf::MergePart part{p, {}, {}};
            const std::uint32_t n = render::pdf_page_count(p).value_or(0);
            for (std::uint32_t i = 0; i < n; ++i)
                if (auto size = render::pdf_page_size(p, i))
                    part.sizes.emplace_back(static_cast<float>(size->first), static_cast<float>(size->second));
            parts.push_back(std::move(part));
        }
        auto merged = pdf::merge_pdfs(parts, std::nullopt);
        if (!merged) return state.SkipWithError(merged.error().message().c_str());
        // The peer writes its file inside the timed span because the book export is given a path
        // to write to as well.
        if (!engine::cmd::export_::write_file(peer_pdf, *merged)) return state.SkipWithError("write failed");
        peer_s += seconds_since(t1);
    }
    // The sums become means per iteration in milliseconds: over 5 iterations, 10 s against 12.5 s
    // gives 2000, 2500 and a ratio of 0.8.
    const double n = static_cast<double>(state.iterations());
    state.counters["book_ms"] = ours_s / n * 1000;
    state.counters["peer_ms"] = peer_s / n * 1000;
    state.counters["ratio"] = peer_s > 0 ? ours_s / peer_s : 0.0;
}
#ifdef BRIVANE_BOOK_FULL
// The count is fixed, so the library does not choose one by running time. The time it reports
// itself spans both sides; the counters separate them.
BENCHMARK(BM_BookExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#else
BENCHMARK(BM_BookExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
#endif

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Arguments that `Initialize` did not consume end the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("book.exportPdf / three file.exportPdf and merge_pdfs: see `ratio` of BM_BookExport (target: within 1.15x)\n");
    return 0;
}

}  // namespace bench_book_export
