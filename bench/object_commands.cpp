// The object commands against their floors, on the 20,000-item document of the document
// benchmark, each measured in the same run:
//  - a drag preview of `transform.move` on 1,000 selected items spread over the document (each
//    preview a whole command on the drag's base snapshot), next to one copy-on-write change of
//    the same 1,000 items in a copy of that snapshot (target: within 2×);
//  - `edit.stepAndRepeat` making 1,000 copies of one shape (the whole command, undo step
//    included), next to 1,000 copies of the item (target: within 2×).
// Each prints its ratio to the floor as the counter "ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/session.h"
#include "floor.h"
#include "spread_document.h"

namespace bench_object_commands {

using namespace brivane;

namespace {

const doc::Document& document() {
    static const doc::Document d = bench::spread_document(400, 0);
    return d;
}

// A session on the document with `count` top-level items selected, evenly spread over its spreads;
// their places are appended to `places` (spread, index).
engine::Session session_with(std::size_t count, std::vector<std::pair<std::size_t, std::size_t>>& places) {
    engine::Session s;
    s.add_document(engine::DocState::new_(document()));
    const doc::Document& d = *s.active_state()->doc;
    std::vector<std::pair<std::size_t, std::size_t>> all;
    for (std::size_t i = 0; i < d.spreads.size(); ++i)
        for (std::size_t k = 0; k < d.spreads[i]->items.size(); ++k) all.emplace_back(i, k);
    const std::size_t stride = std::max<std::size_t>(all.size() / count, 1);
    for (std::size_t n = 0; n < count && n * stride < all.size(); ++n) {
        const auto [i, k] = all[n * stride];
        places.emplace_back(i, k);
        s.active_state()->selection.items.push_back(d.spreads[i]->items[k]->id);
    }
    return s;
}

void BM_DragPreview(benchmark::State& state) {
    std::vector<std::pair<std::size_t, std::size_t>> places;
    engine::Session s = session_with(1000, places);
    if (!s.begin_interaction("Move")) state.SkipWithError("no interaction");
    const engine::DocPtr base = s.active_state()->doc;
    double dx = 0;
    bench::against_floor(
        state,
        [&] {
            dx += 1;
            if (!s.preview("transform.move", {{"dx", dx}, {"dy", 0.5}})) state.SkipWithError("preview failed");
            benchmark::DoNotOptimize(s.active_state()->doc);
        },
        [&] {
            doc::Document copy = base->clone();
            for (const auto& [i, k] : places) doc::make_mut(doc::make_mut(copy.spreads.mut(i)).items[k]).xf.m[4] += dx;
            benchmark::DoNotOptimize(copy);
        });
    state.counters["items"] = static_cast<double>(places.size());
}
BENCHMARK(BM_DragPreview)->Unit(benchmark::kMillisecond);

void BM_StepAndRepeat(benchmark::State& state) {
    std::vector<std::pair<std::size_t, std::size_t>> places;
    engine::Session s = session_with(1, places);
    engine::DocState& st = *s.active_state();
    const engine::DocPtr base = st.doc;
    // A shape: a copied text frame would also bring a copy of its story, which the floor lacks.
    const auto& items = base->spreads[0]->items;
    const auto shape = std::ranges::find_if(items, [](const auto& i) { return !i->content.text(); });
    st.selection.items = {(*shape)->id};
    const doc::Selection selected = st.selection;
    const doc::Item& original = **shape;
    std::vector<doc::Item> clones;
    clones.reserve(1000);
    bench::against_floor(
        state,
        [&] {
            auto r = s.execute("edit.stepAndRepeat", {{"count", 1000}, {"dx", 1}, {"dy", 1}});
            if (!r || (*r)["created"] != 1000) state.SkipWithError("step and repeat failed");
        },
        [&] {
            for (int k = 0; k < 1000; ++k) clones.push_back(original);
            benchmark::DoNotOptimize(clones);
        },
        [&] {
            clones.clear();
            st.doc = base;
            st.selection = selected;
            st.history.undo.clear();
        });
}
BENCHMARK(BM_StepAndRepeat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_object_commands
