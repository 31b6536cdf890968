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
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "floor.h"
#include "format/package.h"
#include "geom/shapes.h"
#include "json/parse.h"
#include "json/record.h"

using namespace brivane;
using doc::Document;
using doc::Item;
using doc::Shared;
using geom::Affine;
using geom::Rect;

namespace {

// The generator of bench/document.cpp, with the number of spreads as a parameter.
Item leaf(std::uint64_t id, std::mt19937_64& rng, double extent) {
    std::uniform_real_distribution<double> pos(0.0, extent), size(5.0, 120.0);
    const double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    const bool oval = id % 2 == 0;
    Item it = Item::new_(
        doc::ItemId(id), doc::LayerId(1), oval ? doc::Shape::Oval : doc::Shape::Polygon,
        oval ? geom::shapes::ellipse(Rect(0, 0, w, h)) : geom::shapes::star(5, w / 2, h / 2, w / 2, w / 4, 0.0));
    it.xf = Affine::translate({x, y});
    it.fill = doc::Fill::of_swatch("[Black]");
    return it;
}

Shared<Item> shared(Item it) { return doc::make_shared_part<Item>(std::move(it)); }

Document generate(int spreads) {
    Document doc;
    doc.styles = doc::make_shared_part<doc::Styles>(doc::Styles::default_());
    doc::Layer layer;
    layer.id = doc::LayerId(1);
    layer.name = "Layer 1";
    doc.layers.push_back(layer);
    std::mt19937_64 rng(3);
    std::uint64_t id = 1;
    const std::string words = "The quick brown fox jumps over the lazy dog. ";
    for (int s = 0; s < spreads; ++s) {
        auto spread = doc::make_shared_part<doc::Spread>();
        spread->id = doc::SpreadId(id++);
        doc::Page page;
        page.id = doc::PageId(id++);
        page.width = 612;
        page.height = 792;
        spread->pages.push_back(page);
        for (int f = 0; f < 5; ++f) {
            Item frame = leaf(id, rng, 500);
            const doc::StoryId story(id + 1);
            frame.content = doc::TextFrame{story, doc::TextFrameOptions::default_()};
            auto st = doc::make_shared_part<doc::Story>(doc::Story::with_text(story, words + words + "\n" + words, {}));
            st->frames.push_back(frame.id);
            doc.stories.emplace(story, std::move(st));
            spread->items.push_back(shared(std::move(frame)));
            id += 2;
        }
        for (int i = 0; i < 35; ++i) spread->items.push_back(shared(leaf(id++, rng, 500)));
        for (int g = 0; g < 2; ++g) {
            Item group = Item::new_(doc::ItemId(id++), doc::LayerId(1), doc::Shape::Group, {});
            doc::Content::Group members;
            for (int m = 0; m < 4; ++m) members.items.push_back(shared(leaf(id++, rng, 200)));
            group.content = std::move(members);
            spread->items.push_back(shared(std::move(group)));
        }
        doc.spreads.push_back(std::move(spread));
    }
    std::vector<std::uint8_t> bytes(100 * 1024);
    for (int a = 0; a < 100; ++a) {
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        auto asset = doc::make_shared_part<doc::Asset>();
        asset->id = doc::AssetId(id++);
        asset->name = "image" + std::to_string(a) + ".png";
        asset->mime = "image/png";
        asset->bytes = std::make_shared<const std::vector<std::uint8_t>>(bytes);
        doc.assets.emplace(asset->id, std::move(asset));
    }
    doc.nextId = id;
    return doc;
}

// About 50 MB of document.json.
const Document& document() {
    static const Document d = [] {
        const std::size_t per_100 = json::to_file_text(generate(100))->size();
        return generate(static_cast<int>(100.0 * 50e6 / static_cast<double>(per_100)) + 1);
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
