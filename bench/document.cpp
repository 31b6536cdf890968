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
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "geom/bezier.h"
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

Item leaf(std::uint64_t id, std::mt19937_64& rng, double extent) {
    std::uniform_real_distribution<double> pos(0.0, extent), size(5.0, 120.0);
    const double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
    const bool oval = id % 2 == 0;
    Item it = Item::new_(doc::ItemId(id), doc::LayerId(1), oval ? doc::Shape::Oval : doc::Shape::Polygon,
                         oval ? geom::shapes::ellipse(Rect(0, 0, w, h))
                              : geom::shapes::star(5, w / 2, h / 2, w / 2, w / 4, 0.0));
    it.xf = Affine::translate({x, y});
    it.fill = doc::Fill::of_swatch("[Black]");
    return it;
}

Shared<Item> shared(Item it) { return doc::make_shared_part<Item>(std::move(it)); }

const Document& document() {
    static const Document d = [] {
        Document doc;
        doc.styles = doc::make_shared_part<doc::Styles>(doc::Styles::default_());
        std::mt19937_64 rng(3);
        std::uint64_t id = 1;
        const std::string words = "The quick brown fox jumps over the lazy dog. ";
        for (int s = 0; s < 400; ++s) {
            auto spread = doc::make_shared_part<doc::Spread>();
            spread->id = doc::SpreadId(id++);
            doc::Page page;
            page.id = doc::PageId(id++);
            page.width = 612;
            page.height = 792;
            spread->pages.push_back(page);
            // 50 items: 5 text frames with a story each, 35 shapes, two groups of five.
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
        for (int a = 0; a < 100; ++a) {
            auto asset = doc::make_shared_part<doc::Asset>();
            asset->id = doc::AssetId(id++);
            asset->name = "image" + std::to_string(a) + ".png";
            asset->mime = "image/png";
            doc.assets.emplace(asset->id, std::move(asset));
        }
        doc.nextId = id;
        return doc;
    }();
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
