// The clipboard and selection commands against their floors, each measured in the same run:
//  - `edit.copy` then `edit.paste` of 1,000 selected items (a fifth of them text frames) of the
//    20,000-item document of the document benchmark, next to building the clipboard document
//    plus one copying step of the same items (target: within 1.3×);
//  - `select.nextAbove` on a spread of 10,000 items, next to one pass over its items (target:
//    within 2×).
// Each prints its ratio to the floor as the counter "ratio".
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/edit.h"
#include "engine/cmd/object.h"
#include "engine/session.h"
#include "floor.h"
#include "spread_document.h"

namespace bench_clipboard {

using namespace brivane;

namespace {

void BM_CopyPaste(benchmark::State& state) {
    // Freed memory stays with the process: otherwise whichever side runs after the untimed reset
    // pays for faulting fresh pages in, and the ratio measures the allocator's trimming.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_TOP_PAD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    engine::Session s;
    s.add_document(engine::DocState::new_(bench::spread_document(400, 0)));
    engine::DocState& st = *s.active_state();
    std::vector<doc::ItemId> frames, shapes;
    for (const auto& spread : st.doc->spreads)
        for (const auto& item : spread->items) (item->content.text() ? frames : shapes).push_back(item->id);
    std::vector<doc::ItemId> ids;
    for (std::size_t k = 0; k < 200; ++k) ids.push_back(frames[k * frames.size() / 200]);
    for (std::size_t k = 0; k < 800; ++k) ids.push_back(shapes[k * shapes.size() / 800]);
    st.selection.items = ids;
    const engine::DocPtr base = st.doc;
    const doc::Selection selection = st.selection;
    // The floor's own session, on the same snapshot and selection, untouched by the commands.
    engine::Session f;
    f.add_document(engine::DocState::new_(doc::Document(*base)));
    f.active_state()->doc = base;
    f.active_state()->selection = selection;
    engine::DocPtr clip;
    doc::Document copy;
    bench::against_floor(
        state,
        [&] {
            if (!s.execute("edit.copy", json::Value::object()) || !s.execute("edit.paste", json::Value::object()))
                state.SkipWithError("paste failed");
            benchmark::DoNotOptimize(st.doc);
        },
        [&] {
            clip = std::make_shared<const doc::Document>(std::move(*engine::cmd::edit::clip_doc(f)));
            copy = base->clone();
            auto made = engine::cmd::object::duplicate_from(copy, *clip, ids, doc::SpreadRef::doc(0), {12, 12});
            benchmark::DoNotOptimize(made);
        },
        [&] {
            // Both sides' results are freed here, untimed.
            clip.reset();
            s.clipboard.reset();
            copy = doc::Document{};
            st.doc = base;
            st.selection = selection;
            st.history = {};
            s.log.clear();
        });
    state.counters["items"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_CopyPaste)->Unit(benchmark::kMillisecond);

void BM_NextAbove(benchmark::State& state) {
    doc::Document d = bench::spread_document(1, 0);
    doc::Layer layer;
    layer.id = doc::LayerId(1);
    layer.name = "Layer 1";
    d.layers.push_back(layer);
    std::mt19937_64 rng(5);
    auto& items = doc::make_mut(d.spreads.mut(0)).items;
    items.clear();
    for (std::uint64_t k = 0; k < 10'000; ++k) items.push_back(bench::shared(bench::leaf(100'000 + k, rng, 500)));
    const doc::ItemId middle = items[5'000]->id;
    engine::Session s;
    s.add_document(engine::DocState::new_(std::move(d)));
    engine::DocState& st = *s.active_state();
    const json::Value none = json::Value::object();
    bench::against_floor(
        state,
        [&] {
            if (!s.execute("select.nextAbove", none)) state.SkipWithError("select failed");
        },
        [&] {
            std::size_t n = 0;
            for (const auto& item : st.doc->spreads.front()->items)
                n += item->layer == doc::LayerId(1) && !item->hidden && !item->locked;
            benchmark::DoNotOptimize(n);
        },
        [&] {
            st.selection.items = {middle};
            s.log.clear();
        });
}
BENCHMARK(BM_NextAbove)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_clipboard
