// `table.sortRows` on a table of 20,000 body rows holding numbers, accented words and blanks
// (the whole command: keys, sort, the rows rebuilt, the undo step), next to std::stable_sort of
// the same rows' precomputed (number, lowered text) pairs (target: within 3×). Prints the ratio
// as the counter "ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "doc/table.h"
#include "engine/cmd/tables.h"
#include "engine/session.h"
#include "floor.h"

namespace bench_table_sort {

using namespace brivane;

namespace {

constexpr std::size_t ROWS = 20'000;

std::vector<std::string> texts() {
    static const char* const words[] = {"\xC3\xA9t\xC3\xA9", "Zebra", "\xC3\x84pfel", "apple", "na\xC3\xAFve",
                                        "\xC3\x85ngstr\xC3\xB6m", "caf\xC3\xA9", "Ol\xC3\xA9", "\xC3\x9C" "ber", "mango"};
    std::mt19937 random(7);
    std::vector<std::string> out;
    out.reserve(ROWS);
    for (std::size_t i = 0; i < ROWS; ++i) {
        switch (random() % 3) {
            case 0: out.push_back(fmt::format("{},{:03}", random() % 1000, random() % 1000)); break;
            case 1: out.push_back(fmt::format("{} {}", words[random() % 10], random() % 100)); break;
            default: out.push_back(random() % 2 ? "" : "  "); break;
        }
    }
    return out;
}

void BM_SortRows(benchmark::State& state) {
    const std::vector<std::string> cells = texts();
    doc::NewDocument nd;
    nd.pages = 1;
    doc::Document d = doc::Document::new_(nd);
    const auto made = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 336, 576}, d.layers.front().id, "",
                                       doc::ParaFormat{});
    if (!made) return state.SkipWithError("no frame");
    std::vector<std::vector<std::string>> rows;
    for (const std::string& t : cells) rows.push_back({t});
    doc::Story& story = *d.story_mut(made->second);
    const std::uint64_t id = ++d.nextId;
    story.insert_table(0, doc::Table::from_strings(id, rows, doc::ParaFormat{}, doc::CharFormat{}, 300));

    engine::Session s;
    s.add_document(engine::DocState::new_(std::move(d)));
    engine::DocState& st = *s.active_state();
    st.selection.cells = doc::TableSel{made->second, id, {0, 0, 0, 0}};
    const engine::DocPtr base = st.doc;
    const json::Value params{{"table", id}, {"column", 0}};

    // The floor: the keys already made (the numbers, all whole thousandths here, as integers, so
    // that the order is consistent, as std::stable_sort needs), sorted stably.
    using Pair = std::pair<std::optional<std::int64_t>, std::string>;
    std::vector<Pair> keys;
    for (const std::string& t : cells) {
        const auto k = engine::cmd::table::SortKey::of(t);
        std::optional<std::int64_t> bits;
        if (k.number) bits = static_cast<std::int64_t>(*k.number * 1000);
        keys.emplace_back(bits, k.text);
    }
    std::vector<Pair> sorted;
    bench::against_floor(
        state,
        [&] {
            auto r = s.execute("table.sortRows", params);
            if (!r) state.SkipWithError(r.error().message().c_str());
            else if ((*r)["sorted"] != ROWS) state.SkipWithError("not every row sorted");
        },
        [&] {
            sorted = keys;
            std::stable_sort(sorted.begin(), sorted.end());
            benchmark::DoNotOptimize(sorted);
        },
        [&] {
            st.doc = base;
            st.history.undo.clear();
        });
    state.counters["rows"] = static_cast<double>(ROWS);
}
BENCHMARK(BM_SortRows)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_table_sort
