// Placed graphics and effects. `draw_graphic`: a 4000 × 3000 placed image at scales 0.1, 0.6 and
// 2 with the cache warm, next to raw cairo painting the same mip level through the same matrix
// with the same bilinear filter. `shadows`: a spread of 50 items with default drop shadows at
// 2 px/pt on 0 workers and on all (offscreen). `blur`: a 2,000 × 2,000 layer at sigma 5 px next
// to a copy of that layer. `halve`: levels 1 to 3 next to a copy of level 0. `plate`: plate
// conversion, in ns a pixel. Prints the ratios.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "geom/shapes.h"
#include "ratio.h"
#include "render/images.h"
#include "render/plates.h"
#include "render/raster.h"
#include "render/renderer.h"

namespace bench_render_fx {

namespace {

namespace raster = brivane::render::raster;
namespace render = brivane::render;
namespace images = brivane::render::images;
namespace doc = brivane::doc;
namespace color = brivane::color;
using brivane::geom::Affine;

#ifndef BRIVANE_BENCH_FULL
// Pixel sizes; LAYER is the side of the square layer that `blur` works on. The small set keeps the
// raw image at 400 × 300 × 4 = 480,000 bytes, against 48,000,000 for the full one.
constexpr std::uint16_t IMG_W = 400, IMG_H = 300, LAYER = 200;  // the test build only runs it
#else
constexpr std::uint16_t IMG_W = 4000, IMG_H = 3000, LAYER = 2000;
#endif
// Upper bound on the drawn surface, so that enlarging does not allocate the whole scaled image: at
// scale 2 the full width of 4000 × 2 = 8000 px is cut to 2400, and the height of 6000 to 1800.
constexpr std::uint16_t VIEW_W = 2400, VIEW_H = 1800;

const brivane::compose::Cache& no_cache() {
    alignas(std::max_align_t) static std::byte storage[256];  // text frames are not drawn here
    return *reinterpret_cast<const brivane::compose::Cache*>(storage);
}

// A document holding the placed image as asset 1 and a page of 50 shadowed items.
const doc::Document& document() {
    // The lambda runs once, on first use, and every benchmark then shares the result. `main`
    // touches it while warming the cache, so building and encoding the image stay out of the timed
    // loops.
    static const doc::Document d = [] {
        doc::Document d;
        doc::Layer layer;
        layer.id = doc::LayerId{1};
        d.layers.push_back(layer);
        color::Swatch black;
        black.name = "[Black]";
        black.value = color::SwatchValue::Color{color::Color::cmyk(0, 0, 0, 1)};
        color::Swatch red;
        red.name = "Red";
        red.value = color::SwatchValue::Color{color::Color::rgb(0.9f, 0.1f, 0.1f)};
        d.swatches = {black, red};

        render::Rendered img;
        img.width = IMG_W;
        img.height = IMG_H;
        img.pixels.resize(std::size_t(IMG_W) * IMG_H * 4);
        for (std::size_t y = 0; y < IMG_H; ++y) {
            for (std::size_t x = 0; x < IMG_W; ++x) {
                std::uint8_t* p = &img.pixels[(y * IMG_W + x) * 4];
                // Two gradients and an XOR pattern vary the content from pixel to pixel. The
                // gradient stays below 255: in the small build the last column gives 399 * 255 /
                // 400 = 254. The XOR keeps its low 8 bits. Alpha 255 makes each pixel opaque, so
                // plain and premultiplied colour are equal.
                p[0] = std::uint8_t(x * 255 / IMG_W), p[1] = std::uint8_t(y * 255 / IMG_H), p[2] = std::uint8_t(x ^ y),
                p[3] = 255;
            }
        }
        auto asset = std::make_shared<doc::Asset>();
        asset->id = doc::AssetId{1};
        asset->mime = "image/png";
        // Stored as an encoded PNG rather than raw pixels, so the image cache has real decoding to
        // do. The lookups below all pass this same shared vector.
        asset->bytes = std::make_shared<const std::vector<std::uint8_t>>(img.to_png());
        d.assets[asset->id] = asset;

        auto spread = std::make_shared<doc::Spread>();
        doc::Page p;
        p.width = 595.28;
        p.height = 841.89;
        spread->pages.push_back(p);
        for (std::uint64_t i = 0; i < 50; ++i) {
            // Five columns 110 pt apart and ten rows 80 pt apart. Item 49 falls in column 4, row
            // 9, so it spans (470, 750) to (550, 805) and still lies on the page. The gaps of 30
            // and 25 pt leave room for shadows.
            const double x = 30 + double(i % 5) * 110, y = 30 + double(i / 5) * 80;
            doc::Item item = doc::Item::new_(doc::ItemId{i + 10}, layer.id, doc::Shape::Rectangle,
                                             brivane::geom::shapes::rectangle({x, y, x + 80, y + 55}));
            item.fill = doc::Fill::of_swatch("Red");
            item.effects.dropShadow.on = true;
            spread->items.push_back(std::make_shared<doc::Item>(std::move(item)));
        }
        d.spreads.push_back(spread);
        return d;
    }();
    return d;
}

// The size equals the pixel dimensions, so under an identity placement one image pixel covers one
// document unit, and the view scale is also the number of device pixels per image pixel.
doc::Graphic graphic() {
    doc::Graphic g;
    g.asset = doc::AssetId{1};
    g.size = {double(IMG_W), double(IMG_H)};
    return g;
}

// Width of the scaled image, capped by the view. The cap comes before the narrowing cast, which
// keeps the value within 16 bits. `draw_graphic` and `raw_cairo` both size their surfaces this
// way, so a pair fills the same area: 400 × 300 at 0.1 and 2400 × 1800 at 0.6 with the full sizes.
std::uint16_t view_w(double scale) { return std::uint16_t(std::min<double>(IMG_W * scale, VIEW_W)); }
std::uint16_t view_h(double scale) { return std::uint16_t(std::min<double>(IMG_H * scale, VIEW_H)); }

void draw_graphic(benchmark::State& state, double scale) {
    const render::RenderOptions opts;
    render::Renderer r;
    const std::uint16_t w = view_w(scale), h = view_h(scale);
    // The visible rectangle is the surface mapped back to document units, and the last value is
    // the length of one device pixel there. A 2400 × 1800 surface at scale 2 gives 1200 × 900
    // units and 0.5.
    const render::DrawEnv env{document(), no_cache(), opts, Affine::scale(scale), {0, 0, w / scale, h / scale},
                              1 / scale};
    raster::Context ctx(w, h, 0);
    raster::Resources res;
    std::vector<std::uint8_t> buffer(std::size_t(w) * h * 4);
    for (auto _ : state) {
        // The context is reused between iterations, so it has to be reset before drawing; its
        // allocation is not timed.
        ctx.reset();
        r.draw_graphic(ctx, env, graphic(), Affine::identity());
        // The clear is timed here and in `raw_cairo`, so both sides of the ratio pay for it. The
        // read back counts too, because the pixels must end up in a plain buffer, as they do with
        // cairo.
        std::fill(buffer.begin(), buffer.end(), 0);
        ctx.read_back(res, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void raw_cairo(benchmark::State& state, double scale) {
    const auto& bytes = document().assets.at(doc::AssetId{1})->bytes;
    // Looked up before the loop with the arguments `main` warmed the cache with. Holding `pix`
    // keeps the level's pixels alive while the cairo surfaces below point into them.
    const auto pix = images::cache().mip(bytes, 0, IMG_W, scale);
    const std::uint16_t w = view_w(scale), h = view_h(scale);
    std::vector<std::uint8_t> buffer(std::size_t(w) * h * 4);
    for (auto _ : state) {
        std::fill(buffer.begin(), buffer.end(), 0);
        cairo_surface_t* s = cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
        cairo_t* cr = cairo_create(s);
        // Cairo borrows these pixels instead of copying them. The cast is needed because the call
        // takes a mutable pointer, although a source surface is just read. The stride of width × 4
        // relies on rows without padding.
        cairo_surface_t* src =
            cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(pix->data().data()), CAIRO_FORMAT_ARGB32,
                                                pix->width(), pix->height(), pix->width() * 4);
        cairo_scale(cr, scale, scale);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(src);
        // Bilinear sampling at the border reaches past the image. Padding repeats the edge pixels
        // there, where cairo's default extend mode would blend in transparency.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(p, CAIRO_FILTER_BILINEAR);
        cairo_matrix_t m;
        // A cairo pattern matrix maps user space to pattern space, so it shrinks when the level is
        // smaller than the image. For a level 1000 px wide standing for 4000, the factor is 0.25
        // and user x = 4000 reads level x = 1000.
        cairo_matrix_init_scale(&m, double(pix->width()) / IMG_W, double(pix->height()) / IMG_H);
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, 0, 0, IMG_W, IMG_H);
        cairo_fill(cr);
        // Cairo objects are reference counted: the context holds the pattern and the pattern holds
        // the source, so dropping our references in this order is fine. Each iteration must
        // release all four or the loop leaks.
        cairo_pattern_destroy(p);
        cairo_surface_destroy(src);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void shadows(benchmark::State& state, std::uint16_t workers) {
    render::Renderer r;
    r.threads = workers;
    const render::RenderOptions opts;
    for (auto _ : state) {
        // The page at 2 px/pt, rounded up to whole pixels: 595.28 × 2 = 1190.56 becomes 1191 and
        // 841.89 × 2 = 1683.78 becomes 1684.
        auto img = r.render(document(), no_cache(), {render::Placed{doc::SpreadRef::doc(0), Affine::identity()}}, 1191,
                            1684, Affine::scale(2), opts);
        benchmark::DoNotOptimize(img.pixels.data());
    }
}

// A transparent square whose middle half is filled, from 500 up to 1499 on each axis at the full
// size, so the blur has edges to spread. All four bytes are 200, which is valid premultiplied
// colour since no channel exceeds alpha.
std::vector<std::uint8_t> layer() {
    std::vector<std::uint8_t> px(std::size_t(LAYER) * LAYER * 4, 0);
    for (std::size_t y = LAYER / 4; y < LAYER * 3 / 4; ++y)
        for (std::size_t x = LAYER / 4; x < LAYER * 3 / 4; ++x)
            for (int c = 0; c < 4; ++c) px[(y * LAYER + x) * 4 + std::size_t(c)] = 200;
    return px;
}

void blur(benchmark::State& state) {
    const std::vector<std::uint8_t> src = layer();
    std::vector<std::uint8_t> px;
    for (auto _ : state) {
        // The blur works in place, so the input is restored each time; otherwise every iteration
        // would blur an already blurred layer. This copy is part of the measured time, and after
        // the first iteration it reuses the allocation.
        px = src;
        raster::gaussian_blur(px.data(), LAYER, LAYER, std::size_t(LAYER) * 4, 5.0);
        benchmark::DoNotOptimize(px.data());
    }
}

void copy_layer(benchmark::State& state) {
    const std::vector<std::uint8_t> src = layer();
    std::vector<std::uint8_t> px(src.size());
    for (auto _ : state) {
        std::memcpy(px.data(), src.data(), src.size());
        benchmark::DoNotOptimize(px.data());
    }
}

// The static handle keeps the decoded image alive, so the returned reference stays valid between
// calls.
const render::Pixmap& level0() {
    static const auto pix = images::cache().decoded(document().assets.at(doc::AssetId{1})->bytes, 0);
    return *pix;
}

void halve(benchmark::State& state) {
    for (auto _ : state) {
        // Each level is made from the one before. With a quarter of the pixels at each step, the
        // three outputs together hold 1/4 + 1/16 + 1/64 = 21/64 of level 0, about a third.
        const render::Pixmap a = images::halve(level0());
        const render::Pixmap b = images::halve(a);
        const render::Pixmap c = images::halve(b);
        benchmark::DoNotOptimize(c.data().data());
    }
}

void copy_level0(benchmark::State& state) {
    const auto data = level0().data();
    std::vector<std::uint8_t> out(data.size());
    for (auto _ : state) {
        std::memcpy(out.data(), data.data(), data.size());
        benchmark::DoNotOptimize(out.data());
    }
}

void plate(benchmark::State& state) {
    const auto table = render::cmyk_lut::table();
    for (auto _ : state) {
        const render::Pixmap p = render::plate_pixmap::convert(level0(), 1, *table);
        benchmark::DoNotOptimize(p.data().data());
    }
    // The rate flag multiplies the pixel count by the iterations and divides by the time; the
    // invert flag turns that into seconds per pixel. For 12,000,000 pixels, 100 iterations in 2 s
    // give 6e8 pixels per second, or about 1.67e-9 s each.
    state.counters["ns_per_pixel"] =
        benchmark::Counter(double(level0().width()) * level0().height(),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Warm the cache: the level of every scale, and the table.
    for (const double s : {0.1, 0.6, 2.0})
        (void)images::cache().mip(document().assets.at(doc::AssetId{1})->bytes, 0, IMG_W, s);
    (void)render::cmyk_lut::table();
    // Parallel to `values`. These strings go into the benchmark names and again into the ratio
    // lookups at the end, so both uses must spell a scale the same way.
    const char* scales[] = {"0.1", "0.6", "2"};
    const double values[] = {0.1, 0.6, 2.0};
    for (int i = 0; i < 3; ++i) {
        benchmark::RegisterBenchmark((std::string("draw_graphic/scale:") + scales[i]).c_str(), draw_graphic, values[i])
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("draw_graphic/raw_cairo/scale:") + scales[i]).c_str(), raw_cairo,
                                     values[i])
            ->Unit(benchmark::kMillisecond);
    }
    // `hardware_concurrency` may return 0 when the count is unknown; the floor of 1 keeps this run
    // distinct from the one on 0 workers.
    const auto all = std::uint16_t(std::max(1u, std::thread::hardware_concurrency()));
    // Wall time drives these runs, because the default CPU time covers the main thread and would
    // miss work done on the workers.
    benchmark::RegisterBenchmark("shadows/workers:0", shadows, std::uint16_t(0))
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("shadows/workers:" + std::to_string(all)).c_str(), shadows, all)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("blur/sigma:5", blur)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("blur/memcpy", copy_layer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("halve/levels:1-3", halve)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("halve/memcpy_level0", copy_level0)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("plate/convert", plate)->Unit(benchmark::kMillisecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& cpu = reporter.times;
    // A name filter on the command line can leave a benchmark out. The check skips that ratio,
    // since indexing the map would insert a zero time and divide by it or with it.
    auto ratio = [&](const std::string& a, const std::string& b, const char* what) {
        if (cpu.contains(a) && cpu.contains(b)) std::printf("%-52s %.2fx\n", what, cpu[a] / cpu[b]);
    };
    for (const char* s : scales) {
        const std::string what = std::string("draw_graphic / raw cairo at ") + s + ", CPU (aim <= 1.1)";
        ratio(std::string("draw_graphic/scale:") + s, std::string("draw_graphic/raw_cairo/scale:") + s, what.c_str());
    }
    ratio("blur/sigma:5", "blur/memcpy", "blur sigma 5 / memcpy of the layer, CPU (aim <= 8)");
    ratio("halve/levels:1-3", "halve/memcpy_level0", "halve levels 1-3 / memcpy of level 0, CPU (aim <= 2)");
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_render_fx
