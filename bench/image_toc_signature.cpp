// The illustrated image table's signature, taken twice after every editing command, next to
// `Document::all_items` of the same document in the same run. The document: 500 imported images,
// one a page, their table after them, 600 pages in all. Target: at most 3x the walk.

#include <cstdio>

#include <benchmark/benchmark.h>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/quendrel/image_toc.h"
#include "geom/shapes.h"
#include "ratio.h"

namespace bench_image_toc_signature {

namespace {

using namespace brivane;
namespace qd = brivane::engine::quendrel;

// Number of imported images, and of the pages that carry them: each page gets one, and the table
// is appended after page index 499.
constexpr std::uint64_t IMAGES = 500;
constexpr std::uint64_t PAGES = 600;

// Builds the document in an order that matters: pages first, then one asset and one item per page,
// then the table made from the collected entries, and last the plain pages that bring the total up
// to PAGES.
doc::Document make_document() {
    doc::NewDocument nd;
    nd.pages = 1;
    nd.facingPages = false;
    nd.width = 595.0;
    nd.height = 842.0;
    doc::Document d = doc::Document::new_(nd);
    (void)d.insert_pages(0, IMAGES - 1, std::nullopt);
    std::vector<qd::TocImageEntry> entries;
    // Pages in the spreads already passed, so first + p is a page's index in the whole document,
    // whatever the number of pages per spread.
    std::uint64_t first = 0;
    for (std::size_t s = 0; s < d.spreads.size(); ++s) {
        for (std::size_t p = 0; p < d.spreads[s]->pages.size(); ++p) {
            const doc::Page& page = d.spreads[s]->pages[p];
            doc::Asset asset;
            // Assets and items draw their ids from the same counter, so each round takes two and
            // none repeats.
            asset.id = doc::AssetId{++d.nextId};
            asset.name = "image-" + std::to_string(first + p) + ".png";
            asset.mime = "image/png";
            asset.pixels = std::array<std::uint32_t, 2>{1200, 800};
            d.assets[asset.id] = doc::make_shared_part<doc::Asset>(asset);
            // The frame covers its whole page; page.x shifts it to where the page starts within
            // its spread.
            doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                                             geom::shapes::rectangle({page.x, 0, page.x + page.width, page.height}));
            item.label = std::string(qd::IMPORTED_IMAGE);
            doc::Graphic g;
            g.asset = asset.id;
            g.size = {1200, 800};
            item.content = g;
            (void)d.insert_item(doc::SpreadRef::doc(s), std::move(item));
            entries.push_back({asset.id, asset.name, first + p});
        }
        first += d.spreads[s]->pages.size();
    }
    (void)qd::append_image_toc(d, IMAGES, entries, "white", 20, "[Black]", "Inter");
    // Counted only now, because the table brings pages of its own; the test below also keeps the
    // unsigned subtraction from wrapping when there are already PAGES or more.
    std::uint64_t pages = 0;
    for (const auto& s : d.spreads) pages += s->pages.size();
    if (pages < PAGES) (void)d.insert_pages(IMAGES - 1, PAGES - pages, std::nullopt);  // plain pages between
    return d;
}

// Built on the first call, which main makes before any timing starts.
const doc::Document& document() {
    static const doc::Document d = make_document();
    return d;
}

// The call in main and every timed call are given this one object, so the timed loop never starts
// with a fresh one.
engine::SpreadVerdicts verdicts;  // as a document's state keeps them between commands

// Times a single signature per iteration, so the printed ratio is one signature to one walk.
void signature(benchmark::State& state) {
    const doc::Document& d = document();
    for (auto _ : state) benchmark::DoNotOptimize(qd::image_toc_signature(d, verdicts));
}

void walk(benchmark::State& state) {
    const doc::Document& d = document();
    for (auto _ : state) benchmark::DoNotOptimize(d.all_items());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Builds the document and takes one signature outside the timing. The printed count shows that
    // the table was found: it is 0 both for no signature and for an empty one.
    const auto sig = qd::image_toc_signature(document(), verdicts);
    std::printf("listed images: %zu\n", sig ? sig->size() : std::size_t{0});
    benchmark::RegisterBenchmark("image_toc_signature/signature", signature)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("image_toc_signature/all_items", walk)->Unit(benchmark::kMicrosecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These must match the registered names exactly, as the times are looked up by them.
    const std::string a = "image_toc_signature/signature", b = "image_toc_signature/all_items";
    // A benchmark filter can leave out either run; no ratio is printed then.
    if (reporter.times.contains(a) && reporter.times.contains(b) && reporter.times[b] > 0)
        std::printf("%-56s %.2fx\n", "signature / Document::all_items (aim <= 3)", reporter.times[a] / reporter.times[b]);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_image_toc_signature
