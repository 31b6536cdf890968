// Imposed output of the corpus document (bench/corpus_document.h), composition cached:
// `export_booklet` (saddle stitch) and `export_folded`, each against `export_pdf_with_report` of
// the same document in the same run. Every page is drawn once and every font written once in
// all three, so the imposed exports should cost little more than the plain one.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "compose/cache.h"
#include "corpus_document.h"
#include "pdf/export.h"
#include "pdf/imposition.h"
#include "ratio.h"

namespace bench_pdf_imposition {

namespace {

namespace pdf = brivane::pdf;

const brivane::compose::Cache& cache() {
    static const brivane::compose::Cache c;
    return c;
}

const std::shared_ptr<const brivane::doc::Document>& document() {
    static const std::shared_ptr<const brivane::doc::Document> d = [] {
        auto out = std::make_shared<const brivane::doc::Document>(brivane::bench::corpus_document());
        (void)cache().get(*out, *out->settings->primaryStory);  // composed once, before timing
        // One untimed run of each export: the font database, the faces' tables and every other
        // table built on first use are ready before the first timed run, whichever runs first.
        (void)pdf::export_pdf_with_report(out, cache(), pdf::PdfOptions{});
        (void)pdf::export_booklet(out, cache(), pdf::BookletOptions{});
        (void)pdf::export_folded(out, cache(), pdf::FoldedOptions{});
        return out;
    }();
    return d;
}

// The document is made, composed and exported once before the timing starts: the first
// benchmark (the plain export) would otherwise pay for all of that in its first iteration.
template <class Export>
void measure(benchmark::State& state, Export run) {
    const auto& d = document();
    std::size_t size = 0, pages = 0;
    for (auto _ : state) {
        auto r = run(d);
        if (!r) {
            state.SkipWithError(r.error().message().c_str());
            return;
        }
        size = r->bytes.size();
        pages = r->pages;
    }
    state.counters["pdf_pages"] = double(pages);
    state.counters["file_kB"] = double(size) / 1e3;
}

using Doc = std::shared_ptr<const brivane::doc::Document>;

void BM_Plain(benchmark::State& state) {
    measure(state, [](const Doc& d) { return pdf::export_pdf_with_report(d, cache(), pdf::PdfOptions{}); });
}
BENCHMARK(BM_Plain)->Unit(benchmark::kMillisecond);

void BM_Booklet(benchmark::State& state) {
    measure(state, [](const Doc& d) { return pdf::export_booklet(d, cache(), pdf::BookletOptions{}); });
}
BENCHMARK(BM_Booklet)->Unit(benchmark::kMillisecond);

void BM_Folded(benchmark::State& state) {
    measure(state, [](const Doc& d) { return pdf::export_folded(d, cache(), pdf::FoldedOptions{}); });
}
BENCHMARK(BM_Folded)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.times;
    if (t.contains("BM_Plain") && t.at("BM_Plain") > 0) {
        for (const char* name : {"BM_Booklet", "BM_Folded"})
            if (t.contains(name))
                std::printf("imposition %s: %.2fx export_pdf_with_report (target: at most 1.2x)\n", name,
                            t.at(name) / t.at("BM_Plain"));
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_pdf_imposition
