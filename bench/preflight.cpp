// `preflight.run` on the corpus document (one story threaded through the corpus pages) with a
// warm composition cache, next to its floor in the same run: `Cache::get` of every story of the
// document alone, the walk any check of composed text begins with. Target: within 1.5× (the
// interface asks on every change of the document). Prints the ratio as the counter "ratio".

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "corpus_document.h"
#include "engine/layout.h"
#include "engine/session.h"
#include "floor.h"

namespace bench_preflight {

using namespace brivane;

namespace {

void BM_PreflightWarm(benchmark::State& state) {
    engine::Session s;
    s.add_document(engine::DocState::new_(bench::corpus_document()));
    const compose::Cache& cache = *s.cache->shared_cache();
    const engine::DocPtr d = s.active_state()->doc;
    const nlohmann::json params = nlohmann::json::object();
    auto first = s.execute("preflight.run", params);  // warms the cache
    if (!first) {
        state.SkipWithError("preflight failed");
        return;
    }
    std::size_t issues = 0;
    bench::against_floor(
        state,
        [&] {
            auto r = s.execute("preflight.run", params);
            if (!r) state.SkipWithError("preflight failed");
            else issues = (*r)["issues"].size();
        },
        [&] {
            for (const auto& [id, story] : d->stories) benchmark::DoNotOptimize(cache.get(*d, id));
        });
    state.counters["issues"] = static_cast<double>(issues);
}
BENCHMARK(BM_PreflightWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_preflight
