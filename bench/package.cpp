// The document file against the record layer, in the same run: `file.open` plus `file.save` of a
// package holding a 50 MB document.json and 100 assets of 100 KB, next to reading the same
// document.json (json::parse and the record reader) and writing it (the record writer). Target:
// within 1.5×. The save's final fsync depends on the disk, not on us: it is timed apart
// ("fsync_ms") and left out of "ratio".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "floor.h"
#include "format/package.h"
#include "json/parse.h"
#include "json/record.h"
#include "spread_document.h"

namespace bench_package {

using namespace brivane;
using doc::Document;

namespace {

// The generator of bench/document.cpp (bench/spread_document.h) with assets of 100 KB and the
// layer its items name.
Document generate(int spreads) {
    Document doc = bench::spread_document(spreads, 100 * 1024);
    doc::Layer layer;
    layer.id = doc::LayerId(1);
    layer.name = "Layer 1";
    doc.layers.push_back(layer);
    return doc;
}

// The sanitized test build runs the benchmark once to see that it works: a smaller file there.
#ifdef BRIVANE_BENCH_FULL
constexpr double JSON_BYTES = 50e6;
#else
constexpr double JSON_BYTES = 1e6;
#endif

// About 50 MB of document.json.
const Document& document() {
    static const Document d = [] {
        const std::size_t per_100 = json::to_file_text(generate(100))->size();
        return generate(static_cast<int>(100.0 * JSON_BYTES / static_cast<double>(per_100)) + 1);
    }();
    return d;
}

void BM_OpenSave(benchmark::State& state) {
    const Document& d = document();
    const std::string text = *json::to_file_text(d);
    const auto dir = std::filesystem::temp_directory_path() / "brivane_bench_package";
    std::filesystem::create_directories(dir);
    const auto file = dir / "bench.qdrl";
    (void)format::write_file(file, *format::save(d));
    engine::Session session;
    const json::Value open{{"path", file.string()}};
    bench::against_floor(
        state,
        [&] {
            auto opened = session.execute("file.open", open);
            auto saved = session.execute("file.save", json::Value::object());
            if (!opened || !saved) state.SkipWithError("open or save failed");
            session.close_document(0);
        },
        [&] {
            auto tree = json::parse(text);
            auto read = json::from_value<Document>(*tree);
            auto written = json::to_file_text(*read);
            benchmark::DoNotOptimize(written);
        });
    // The times above are this thread's CPU time, which waiting for the disk is not. What the
    // flush costs in wall time: the same bytes written without it, then flushed alone.
    (void)format::write_file(file, *format::save(d), false);
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = ::open(file.c_str(), O_RDONLY);
    ::fsync(fd);
    ::close(fd);
    state.counters["fsync_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.counters["json_mb"] = static_cast<double>(text.size()) / 1e6;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenSave)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_package
