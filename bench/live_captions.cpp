// The live-caption refresh after an edit that no caption template reads, next to its floor in the
// same run: 400 pages, each with a graphic frame and a live caption of it in the default template.
// `refresh_live` must expand and compare every caption and copy nothing; the floor is one
// `Document::all_items` walk over every item. Target: within 3x. The ratio prints as "ratio".

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/captions.h"
#include "floor.h"
#include "geom/shapes.h"
#include "ratio.h"

namespace bench_live_captions {

namespace {

using namespace brivane::doc;

constexpr int PAGES = 400;
constexpr char TEMPLATE[] = "{name}";

Document make_document() {
    Document d;
    d.layers.push_back(Layer{LayerId(1), "Layer 1", {}, true, false});
    std::uint64_t next = 1;
    for (int p = 0; p < PAGES; ++p) {
        auto spread = make_shared_part<Spread>();
        spread->id = SpreadId(next++);
        Page page;
        page.id = PageId(next++);
        page.width = 612;
        page.height = 792;
        spread->pages.push_back(page);
        d.spreads.push_back(std::move(spread));

        const AssetId asset_id(next++);
        Asset asset;
        asset.id = asset_id;
        asset.name = "photo-" + std::to_string(p) + ".jpg";
        asset.mime = "image/jpeg";
        asset.pixels = std::array<std::uint32_t, 2>{3000, 2000};
        d.assets[asset_id] = make_shared_part<Asset>(std::move(asset));

        Item photo = Item::new_(ItemId(next++), LayerId(1), Shape::Rectangle,
                                brivane::geom::shapes::rectangle({36, 36, 396, 276}));
        Graphic g;
        g.asset = asset_id;
        g.size = {720, 480};
        g.xf = brivane::geom::Affine::scale(0.5);
        photo.content = g;
        const ItemId photo_id = photo.id;
        (void)d.insert_item(SpreadRef::doc(static_cast<std::uint64_t>(p)), std::move(photo));

        auto made = d.add_text_frame(SpreadRef::doc(static_cast<std::uint64_t>(p)), {36, 280, 396, 304}, LayerId(1),
                                     "", ParaFormat{});
        d.item_mut(made->first)->liveCaption = LiveCaption{photo_id, TEMPLATE};
        next = d.nextId + 1;
    }
    d.nextId = next;
    // Bring every caption up to date: what the engine leaves after the edit that made them.
    brivane::engine::cmd::captions::refresh_live(d);
    return d;
}

void BM_RefreshUnchanged(benchmark::State& state) {
    Document d = make_document();
    const Document before = d.clone();
    bool changed = false;
    std::size_t walked = 0;
    brivane::bench::against_floor(
        state, [&] { changed = brivane::engine::cmd::captions::refresh_live(d) || changed; },
        [&] { walked += d.all_items().size(); });
    benchmark::DoNotOptimize(walked);
    if (changed) state.SkipWithError("a caption was rewritten");
    for (const auto& [id, story] : d.stories)
        if (before.stories.at(id) != story) state.SkipWithError("a story was copied");
    state.counters["captions"] = PAGES;
}
BENCHMARK(BM_RefreshUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("refresh_live with nothing to rewrite / Document::all_items: see `ratio` (target: within 3x)\n");
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_live_captions
