// Reading a data source: `table_from_bytes` of a generated CSV of 100,000 rows and 20 columns
// (every third field quoted, some holding the delimiter, doubled quotes or a line feed; UTF-8
// text throughout), next to its floor in the same run: one strict UTF-8 validation pass plus a
// memchr count of the line feeds of the same bytes. Target: within 3×. The ratio is printed as
// the counter "ratio".

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "engine/cmd/datamerge_parse.h"
#include "floor.h"
#include "json/utf8.h"

namespace bench_data_source {

using namespace brivane;
namespace parse = brivane::engine::cmd::datamerge::parse;

namespace {

// The sanitized test build runs each benchmark once to see that it works: a smaller file there.
#ifdef BRIVANE_BENCH_FULL
constexpr std::size_t ROWS = 100000;
#else
constexpr std::size_t ROWS = 2000;
#endif

std::string generated(std::size_t rows, std::size_t columns) {
    std::string out;
    for (std::size_t c = 0; c < columns; ++c) out += (c ? ",field " : "field ") + std::to_string(c);
    out += '\n';
    std::uint64_t seed = 88172645463325252ull;
    const auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    static const char* const WORDS[] = {"Zoë", "Ångström", "Łódź", "café", "naïve", "Müller", "東京", "plain", "text", "1234"};
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (c) out += ',';
            const std::uint64_t x = next();
            const std::string word = std::string(WORDS[x % 10]) + " " + WORDS[(x >> 8) % 10];
            switch ((r + c) % 3) {
            case 0: out += word; break;
            case 1: out += '"' + word + ((x >> 16) % 4 == 0 ? ", \"\"quoted\"\"" : "") + '"'; break;
            default: out += (x >> 20) % 16 == 0 ? "\"two\nlines\"" : word; break;
            }
        }
        out += '\n';
    }
    return out;
}

void BM_TableFromBytes(benchmark::State& state) {
    const std::string csv = generated(ROWS, 20);
    parse::Parsed<parse::Table> table = std::unexpected(brivane::engine::Said());
    bench::against_floor(
        state,
        [&] {
            table = parse::table_from_bytes(csv, "people.csv");
            if (!table || table->rows.size() != ROWS) state.SkipWithError("the table was not read");
            benchmark::DoNotOptimize(table);
        },
        [&] {
            const bool valid = json::utf8::valid(csv);
            const std::size_t lines = bench::memchr_count(csv, '\n');
            benchmark::DoNotOptimize(valid);
            benchmark::DoNotOptimize(lines);
        },
        // The table is freed untimed: its caller keeps it.
        [&] { table = std::unexpected(brivane::engine::Said()); });
    state.counters["MB"] = static_cast<double>(csv.size()) / 1e6;
    state.counters["rows"] = static_cast<double>(ROWS);
}
BENCHMARK(BM_TableFromBytes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_data_source
