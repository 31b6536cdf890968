// IDML export and import of the corpus document (one story threaded through its frames) in
// memory, each against the native package of the same document in the same run: export against
// `format::save`, import against `format::from_bytes`. Targets: each within 2× ("ratio").
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "corpus_document.h"
#include "doc/document.h"
#include "floor.h"
#include "format/package.h"
#include "idml/export.h"
#include "idml/import_package.h"

namespace bench_idml_roundtrip {

using namespace brivane;

namespace {

std::shared_ptr<const doc::Document> corpus() {
    static const auto d = std::make_shared<const doc::Document>(bench::corpus_document());
    return d;
}

void BM_ExportAgainstSave(benchmark::State& state) {
    const auto d = corpus();
    bench::against_floor(
        state,
        [&] {
            auto bytes = idml::export_::export_idml_with(d, true);
            if (!bytes) state.SkipWithError("export failed");
            benchmark::DoNotOptimize(bytes);
        },
        [&] {
            auto bytes = format::save(*d);
            if (!bytes) state.SkipWithError("save failed");
            benchmark::DoNotOptimize(bytes);
        });
}
BENCHMARK(BM_ExportAgainstSave)->Unit(benchmark::kMillisecond);

void BM_ImportAgainstOpen(benchmark::State& state) {
    const auto d = corpus();
    const auto idml_bytes = idml::export_::export_idml_with(d, true);
    const auto native = format::save(*d);
    if (!idml_bytes || !native) {
        state.SkipWithError("the packages could not be made");
        return;
    }
    bench::against_floor(
        state,
        [&] {
            auto read = idml::import_::import_idml_with(*idml_bytes, idml::import_::default_reader);
            if (!read) state.SkipWithError("import failed");
            benchmark::DoNotOptimize(read);
        },
        [&] {
            auto read = format::from_bytes(*native);
            if (!read) state.SkipWithError("open failed");
            benchmark::DoNotOptimize(read);
        });
}
BENCHMARK(BM_ImportAgainstOpen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_idml_roundtrip
