// Page-item queries and copies against their floors:
//  - Item::bounds of 10,000 items (rectangles, ovals, stars, groups two deep) next to
//    PathData::bounds of the same paths transformed beforehand (target: within 1.5×);
//  - copying a group item of 1,000 members next to copying a vector of 1,000 shared handles
//    (target: within 1.2×; members are shared, never copied deeply).
// After the runs it prints each ratio to its floor.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "doc/item/item.h"
#include "geom/shapes.h"

namespace bench_items {

using namespace brivane;
using doc::Item;
using geom::Affine;
using geom::PathData;
using geom::Rect;

namespace {

Item leaf(std::uint64_t id, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> pos(-500.0, 500.0), size(5.0, 200.0), angle(0.0, 6.28);
    const double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    PathData path;
    doc::Shape shape = doc::Shape::Rectangle;
    switch (id % 3) {
        case 0: path = geom::shapes::rectangle(Rect(0, 0, w, h)); break;
        case 1:
            path = geom::shapes::ellipse(Rect(0, 0, w, h));
            shape = doc::Shape::Oval;
            break;
        default:
            path = geom::shapes::star(5, w / 2, h / 2, w / 2, w / 4, 0.0);
            shape = doc::Shape::Polygon;
    }
    Item it = Item::new_(doc::ItemId(id), doc::LayerId(1), shape, std::move(path));
    it.xf = Affine::rotate(angle(rng)).then(Affine::translate({x, y}));
    return it;
}

Item group(std::uint64_t id, std::vector<Item> members, Affine xf) {
    Item g = Item::new_(doc::ItemId(id), doc::LayerId(1), doc::Shape::Group, PathData{});
    doc::Content::Group content;
    for (Item& m : members) content.items.push_back(doc::make_shared_part<Item>(std::move(m)));
    g.content = std::move(content);
    g.xf = xf;
    return g;
}

// 10,000 items in all: most single shapes, every tenth slot a group of a group (two deep).
struct Scene {
    std::vector<Item> items;
    std::vector<PathData> floor_paths;  // every leaf path mapped through its composed transform
};

void collect(const Item& it, const Affine& outer, std::vector<PathData>& out) {
    const Affine xf = outer * it.xf;
    if (it.is_group()) {
        for (const auto& m : it.content.group()->items) collect(*m, xf, out);
    } else {
        out.push_back(it.path.transformed(xf));
    }
}

const Scene& scene() {
    static const Scene s = [] {
        Scene r;
        std::mt19937_64 rng(11);
        std::uint64_t id = 1;
        std::size_t count = 0;
        while (count < 10000) {
            if (r.items.size() % 10 == 9) {
                std::vector<Item> inner{leaf(id++, rng), leaf(id++, rng)};
                Item g1 = group(id++, std::move(inner), Affine::translate({3, 4}));
                r.items.push_back(group(id++, {std::move(g1), leaf(id++, rng)}, Affine::scale(1.5)));
                count += 5;
            } else {
                r.items.push_back(leaf(id++, rng));
                ++count;
            }
        }
        for (const Item& it : r.items) collect(it, Affine(), r.floor_paths);
        return r;
    }();
    return s;
}

void BM_ItemBounds(benchmark::State& state) {
    const Scene& s = scene();
    for (auto _ : state)
        for (const Item& it : s.items) benchmark::DoNotOptimize(it.bounds());
}
BENCHMARK(BM_ItemBounds);

void BM_PathBoundsFloor(benchmark::State& state) {
    const Scene& s = scene();
    for (auto _ : state)
        for (const PathData& p : s.floor_paths) benchmark::DoNotOptimize(p.bounds());
}
BENCHMARK(BM_PathBoundsFloor);

const Item& big_group() {
    static const Item g = [] {
        std::mt19937_64 rng(5);
        std::vector<Item> members;
        for (std::uint64_t i = 0; i < 1000; ++i) members.push_back(leaf(i + 1, rng));
        return group(5000, std::move(members), Affine());
    }();
    return g;
}

void BM_CopyGroupItem(benchmark::State& state) {
    const Item& g = big_group();
    for (auto _ : state) {
        Item copy = g;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyGroupItem);

void BM_CopyHandlesFloor(benchmark::State& state) {
    const std::vector<doc::Shared<Item>> handles = big_group().content.group()->items;
    for (auto _ : state) {
        std::vector<doc::Shared<Item>> copy = handles;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyHandlesFloor);

// Keeps each run's time per iteration so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* name, const char* floor, double target) {
        auto a = reporter.times.find(name), b = reporter.times.find(floor);
        if (a == reporter.times.end() || b == reporter.times.end() || b->second <= 0) return;
        std::printf("%s / %s = %.2f (target within %.1f)\n", name, floor, a->second / b->second, target);
    };
    ratio("BM_ItemBounds", "BM_PathBoundsFloor", 1.5);
    ratio("BM_CopyGroupItem", "BM_CopyHandlesFloor", 1.2);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_items
