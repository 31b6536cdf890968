// The document root against its floors, each measured in the same run:
//  - Document::clone of a document of 400 spreads, 20,000 items (some grouped), 2,000 stories
//    and 100 assets, next to copying a vector of as many shared handles (target: within 5×);
//  - writing its JSON text and reading it back, next to nlohmann's dump and parse of the same
//    text (target: within 2×);
//  - hit_item at a point that misses all 1,000 items of a spread, next to cairo_in_fill and
//    cairo_in_stroke on the same outlines (target: no slower).
// Each prints its ratio to the floor as the counter "ratio".
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "floor.h"
#include "doc/document.h"
#include "doc/edit.h"
#include "doc/item/item.h"
#include "geom/bezier.h"
#include "json/parse.h"
#include "json/record.h"
#include "spread_document.h"

namespace bench_document {

using namespace brivane;
using doc::Document;

namespace {

using bench::leaf;
using bench::shared;

// The sanitized test build runs each benchmark once to see that it works: fewer spreads there.
#ifdef BRIVANE_BENCH_FULL
constexpr int SPREADS = 400;
#else
constexpr int SPREADS = 40;
#endif

// 400 spreads: 20,000 items, 2,000 stories, 100 assets without bytes.
const Document& document() {
    static const Document d = bench::spread_document(SPREADS, 0);
    return d;
}

void BM_Clone(benchmark::State& state) {
    const Document& d = document();
    std::vector<std::shared_ptr<void>> handles;
    for (const auto& s : d.spreads) handles.push_back(s);
    for (const auto& [id, s] : d.stories) handles.push_back(s);
    for (const auto& [id, a] : d.assets) handles.push_back(a);
    handles.push_back(d.styles);
    bench::against_floor(
        state,
        [&] {
            Document copy = d.clone();
            benchmark::DoNotOptimize(copy);
        },
        [&] {
            std::vector<std::shared_ptr<void>> copy = handles;
            benchmark::DoNotOptimize(copy);
        });
}
BENCHMARK(BM_Clone);

void BM_JsonWriteRead(benchmark::State& state) {
    const Document& d = document();
    const std::string text = *json::to_file_text(d);
    bench::against_floor(
        state,
        [&] {
            auto written = json::to_file_text(d);
            auto read = json::from_text<Document>(*written);
            benchmark::DoNotOptimize(read);
        },
        [&] {
            auto tree = nlohmann::json::parse(text);
            std::string dumped = tree.dump(2);
            benchmark::DoNotOptimize(dumped);
        });
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_JsonWriteRead)->Unit(benchmark::kMillisecond);

// One spread of 1,000 filled ovals and stars, and a point none of them covers.
struct HitScene {
    Document doc;
    std::vector<geom::BezPath> outlines;  // in spread coordinates
    geom::Point miss;
};

const HitScene& hit_scene() {
    static const HitScene s = [] {
        HitScene r;
        std::mt19937_64 rng(9);
        auto spread = doc::make_shared_part<doc::Spread>();
        for (std::uint64_t i = 1; i <= 1000; ++i) spread->items.push_back(shared(leaf(i, rng, 1000)));
        r.doc.spreads.push_back(spread);
        for (const auto& it : spread->items) r.outlines.push_back(it->xf * it->path.to_bezpath());
        std::uniform_real_distribution<double> pos(0.0, 1100.0);
        do {
            r.miss = {pos(rng), pos(rng)};
        } while (r.doc.hit_item(0, r.miss.x, r.miss.y, 2.0));
        return r;
    }();
    return s;
}

void BM_HitMiss(benchmark::State& state) {
    const HitScene& s = hit_scene();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_width(cr, 2.0 * (2.0 + 0.5));
    bench::against_floor(
        state, [&] { benchmark::DoNotOptimize(s.doc.hit_item(0, s.miss.x, s.miss.y, 2.0)); },
        [&] {
            bool hit = false;
            for (const geom::BezPath& path : s.outlines) {
                cairo_new_path(cr);
                for (const geom::PathEl& el : path.elements()) {
                    switch (el.kind) {
                        case geom::PathElKind::MoveTo: cairo_move_to(cr, el.p0.x, el.p0.y); break;
                        case geom::PathElKind::LineTo: cairo_line_to(cr, el.p0.x, el.p0.y); break;
                        case geom::PathElKind::QuadTo: break;
                        case geom::PathElKind::CurveTo:
                            cairo_curve_to(cr, el.p0.x, el.p0.y, el.p1.x, el.p1.y, el.p2.x, el.p2.y);
                            break;
                        case geom::PathElKind::ClosePath: cairo_close_path(cr); break;
                    }
                }
                hit = hit || cairo_in_fill(cr, s.miss.x, s.miss.y) || cairo_in_stroke(cr, s.miss.x, s.miss.y);
            }
            benchmark::DoNotOptimize(hit);
        });
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_HitMiss);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_document
