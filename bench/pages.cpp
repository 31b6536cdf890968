// Inserting one page at the front of a 500-page facing document of 5,000 items while an earlier
// snapshot still holds every spread: every page changes sides, so regrouping moves, and thus
// copies, every item. Next to the floor: one copy-on-write copy of every item. Each insertion is
// undone, untimed, before the next.

#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "floor.h"
#include "geom/shapes.h"

namespace bench_pages {

namespace {

using namespace brivane;
using bench::against_floor;

constexpr int PAGES = 500;
constexpr int ITEMS_PER_PAGE = 10;

doc::Document facing_document() {
    doc::Document d;
    d.settings.mut().facingPages = true;
    (void)d.insert_pages(std::nullopt, PAGES, std::nullopt);
    d.spreads.for_each_mut([&](doc::Shared<doc::Spread>& s) {
        doc::Spread& spread = doc::make_mut(s);
        for (const doc::Page& p : spread.pages)
            for (int i = 0; i < ITEMS_PER_PAGE; ++i) {
                const double x = p.x + 20 + 50 * i;
                spread.items.push_back(doc::make_shared_part<doc::Item>(
                    doc::Item::new_(doc::ItemId(doc::take_ids(d.nextId)), doc::LayerId(1), doc::Shape::Rectangle,
                                    geom::shapes::rectangle({x, 40, x + 40, 80}))));
            }
    });

    return d;
}

void InsertPageAtFront(benchmark::State& state) {
    const doc::Document snapshot = facing_document();
    doc::Document work = snapshot;
    std::vector<doc::Shared<doc::Item>> handles;  // the floor's: every item, shared with the snapshot
    const auto gather = [&] {
        handles.clear();
        for (const doc::Shared<doc::Spread>& s : snapshot.spreads)
            handles.insert(handles.end(), s->items.begin(), s->items.end());
    };
    gather();
    against_floor(
        state, [&] { benchmark::DoNotOptimize(work.insert_pages(std::nullopt, 1, std::nullopt)); },
        [&] {
            for (doc::Shared<doc::Item>& h : handles) benchmark::DoNotOptimize(&doc::make_mut(h));
        },
        [&] {
            work = snapshot;
            gather();
        });
}

}  // namespace

BENCHMARK(InsertPageAtFront)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

}  // namespace bench_pages
