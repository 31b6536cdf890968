// The bleed-background refresh as it runs after every editing command (the check, and a copy and
// refresh only when the check asks for one), next to a walk over the top-level items of every
// spread of the same document in the same run. The document: 600 facing pages, a background and
// three frames on each; the edit before each refresh moves one frame (or takes the move back).
// Target: at most 2x the walk, and no copy.

#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/cmd/quendrel.h"
#include "engine/quendrel/image_toc.h"
#include "geom/shapes.h"
#include "ratio.h"

namespace bench_bleed_backgrounds {

namespace {

using namespace brivane;
namespace qc = brivane::engine::cmd::quendrel;

constexpr std::uint64_t PAGES = 600;
constexpr double MM = 72.0 / 25.4;

doc::Document make_document() {
    doc::NewDocument nd;
    nd.pages = PAGES;
    nd.facingPages = true;
    nd.width = 148 * MM;
    nd.height = 210 * MM;
    nd.bleed = {3 * MM, 3 * MM, 3 * MM, 3 * MM};
    doc::Document d = doc::Document::new_(nd);
    const doc::LayerId layer = d.layers.front().id;
    for (std::size_t s = 0; s < d.spreads.size(); ++s) {
        const std::vector<doc::Page> pages = d.spreads[s]->pages;
        for (const doc::Page& p : pages) {
            doc::Item bg = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle,
                                           geom::shapes::rectangle(engine::quendrel::page_bleed_rect(d.settings, p)));
            bg.label = std::string(qc::BLEED_BACKGROUND);
            bg.name = "Fond perdu";
            bg.locked = true;
            (void)d.insert_item(doc::SpreadRef::doc(s), std::move(bg), 0);
            for (int k = 0; k < 3; ++k) {
                const double y = 40.0 + 150.0 * k;
                (void)d.insert_item(doc::SpreadRef::doc(s),
                                    doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle,
                                                    geom::shapes::rectangle({p.x + 40, y, p.x + 300, y + 120})));
            }
        }
    }
    return d;
}

// The snapshot before an editing command, and the one it leaves: one frame of the middle spread
// moved, every other spread shared with the snapshot before.
const doc::Document& before() {
    static const doc::Document d = make_document();
    return d;
}
const doc::Document& edited() {
    static const doc::Document d = [] {
        doc::Document out = before().clone();
        const doc::ItemId moved = out.spreads[out.spreads.size() / 2]->items.back()->id;
        out.item_mut(moved)->xf = geom::Affine::translate({12.0, 8.0});
        return out;
    }();
    return d;
}

std::uint64_t copies = 0;
std::shared_ptr<engine::BleedChecks> checks;  // as a document's state keeps them between edits

// What `Session::refresh_after_edit` does with the two hooks.
bool after_edit(const doc::Document& d) {
    if (!qc::bleed_backgrounds_stale(d, checks)) return false;
    ++copies;
    doc::Document copy = d.clone();
    return qc::refresh_bleed_backgrounds(copy).value_or(false);
}

// Each iteration is one command's refresh: the edit and its undo by turns, so that every check
// meets the snapshot with one spread changed since the check before.
void refresh(benchmark::State& state) {
    bool undo = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(after_edit(undo ? before() : edited()));
        undo = !undo;
    }
}

// The peer: every top-level item of every spread visited once.
void walk(benchmark::State& state) {
    const doc::Document& d = edited();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const auto& spread : d.spreads)
            for (const auto& item : spread->items) sum += item->id.value;
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("pages: %llu, stale after the edit: %s\n", static_cast<unsigned long long>(PAGES),
                qc::bleed_backgrounds_stale(edited(), checks) ? "yes" : "no");
    benchmark::RegisterBenchmark("bleed_backgrounds/refresh", refresh)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("bleed_backgrounds/walk", walk)->Unit(benchmark::kMicrosecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string a = "bleed_backgrounds/refresh", b = "bleed_backgrounds/walk";
    if (reporter.times.contains(a) && reporter.times.contains(b) && reporter.times[b] > 0)
        std::printf("%-56s %.2fx\n", "refresh / top-level walk (aim <= 2)", reporter.times[a] / reporter.times[b]);
    std::printf("document copies made: %llu\n", static_cast<unsigned long long>(copies));
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_bleed_backgrounds
