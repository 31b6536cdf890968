// The object library against its floors, each measured in the same run, on a library of 200
// items of about 250 kB each (about 50 MB of file; each item the snippet of some spreads of the
// document benchmark's generated document):
//  - `library.open` of the file, next to `json::parse_strict` of the same text (target: within
//    1.3×);
//  - `library.add` of one more item to it, which saves the whole file, next to
//    `format::write_file` of the same bytes (target: within 1.3×).
// Each prints its ratio to the floor as the counter "ratio".
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/file.h"
#include "engine/session.h"
#include "floor.h"
#include "format/package.h"
#include "json/parse.h"
#include "spread_document.h"

namespace bench_library {

using namespace brivane;

namespace {

// The sanitized test build runs each benchmark once to see that it works: a library of a few
// items there (still more than one write batch).
#ifdef BRIVANE_BENCH_FULL
constexpr std::size_t ITEMS = 200;
#else
constexpr std::size_t ITEMS = 12;
#endif
constexpr std::size_t ITEM_BYTES = 250'000;

struct Fixture {
    engine::Session s;
    std::filesystem::path file;
    std::string text;
    doc::Selection one_spread;

    Fixture() {
        file = std::filesystem::temp_directory_path() / fmt::format("brivane-bench-library-{}.bvlib", ::getpid());
        s.add_document(engine::DocState::new_(bench::spread_document(40, 0)));
        engine::DocState& st = *s.active_state();
        const auto spread_items = [&](std::size_t first, std::size_t count) {
            doc::Selection sel;
            for (std::size_t k = 0; k < count; ++k)
                for (const auto& item : st.doc->spreads[(first + k) % st.doc->spreads.size()]->items)
                    sel.items.push_back(item->id);
            return sel;
        };
        one_spread = spread_items(0, 1);
        st.selection = one_spread;
        const std::size_t per_spread = engine::cmd::file::snippet_bytes(s)->size() * 4 / 3;
        const std::size_t spreads = std::max<std::size_t>(1, (ITEM_BYTES + per_spread - 1) / per_spread);
        s.execute("library.new", {{"path", file.string()}});
        const engine::DocPtr base = st.doc;
        for (std::size_t i = 0; i < ITEMS; ++i) {
            st.selection = spread_items(i, spreads);
            s.library->add({fmt::format("item {}", i), "",
                            engine::cmd::file::base64_encode(*engine::cmd::file::snippet_bytes(s))});
        }
        (void)s.library->save();
        text = s.library->file_text();
        st.selection = one_spread;
    }
    ~Fixture() {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Open(benchmark::State& state) {
    Fixture& f = fixture();
    const json::Value params{{"path", f.file.string()}};
    bench::against_floor(
        state,
        [&] {
            if (!f.s.execute("library.open", params)) state.SkipWithError("open failed");
        },
        [&] {
            auto v = json::parse_strict(f.text);
            benchmark::DoNotOptimize(v);
        });
    state.counters["MB"] = static_cast<double>(f.text.size()) / 1e6;
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_Add(benchmark::State& state) {
    Fixture& f = fixture();
    f.s.execute("library.open", {{"path", f.file.string()}});
    const json::Value none = json::Value::object();
    // The library as opened and saved once, put back after each addition.
    (void)f.s.library->save();
    const engine::cmd::library::Library saved = *f.s.library;
    std::string with_one;
    {
        if (!f.s.execute("library.add", none)) state.SkipWithError("add failed");
        with_one = f.s.library->file_text();
        *f.s.library = saved;
    }
    const std::filesystem::path floor_file = f.file.string() + ".floor";
    bench::against_floor(
        state,
        [&] {
            if (!f.s.execute("library.add", none)) state.SkipWithError("add failed");
        },
        [&] {
            auto written = format::write_file(
                floor_file, {reinterpret_cast<const std::uint8_t*>(with_one.data()), with_one.size()});
            benchmark::DoNotOptimize(written);
        },
        [&] {
            *f.s.library = saved;
            f.s.log.clear();
        });
    std::error_code ec;
    std::filesystem::remove(floor_file, ec);
}
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_library
