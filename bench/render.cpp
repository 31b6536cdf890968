// The rasteriser and page images. `raster_replay`: a recorded page (5,000 Bézier shapes, linear
// and radial gradients, dashed strokes, a group layer every 20 items) replayed at 2,400 × 3,200
// pixels on 0, 1, 2, 4 and all workers, next to the same drawing sent straight to cairo on one
// thread. `page_png`: render_page at 2 px/pt plus to_png, and the encoder next to libpng's own
// encode of the same pixels. Prints the ratios and the speed-ups over one worker (wall time).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>
#include <png.h>

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "geom/shapes.h"
#include "ratio.h"
#include "render/raster.h"
#include "render/renderer.h"

namespace bench_render {

namespace {

namespace raster = brivane::render::raster;
using brivane::geom::Affine;
using brivane::geom::BezPath;
using brivane::geom::Point;

// Compares the rasteriser with cairo and the PNG encoder with libpng, each pair on the same input.
// `page` makes a list of shapes from a fixed seed; `record` sends it to a raster context and
// `draw_cairo` to cairo, and the two must stay in step in colours, stroke settings and grouping.
// `document` makes a separate page of items, which `page_image` renders once for both encoders.
// `main` builds the shapes and that image before any timing, registers the benchmarks by name and
// works out the ratios from the reporter's times.
constexpr std::uint16_t W = 2400, H = 3200;
#ifndef BRIVANE_BENCH_FULL
constexpr int SHAPES = 200;  // the test build only checks that the program runs
#else
constexpr int SHAPES = 5000;
#endif

// `a` is the flat or stroke colour and the first gradient stop; `b` is the second stop and unused
// by kinds 0 and 3. `p0` and `p1` are the ends of the linear gradient, `radius` the reach of the
// radial one.
struct Shape {
    BezPath path;
    int kind = 0;  // 0 flat fill, 1 linear gradient, 2 radial gradient, 3 dashed stroke
    raster::Rgba a, b;
    Point p0, p1;
    double radius = 0;
};

std::vector<Shape> page() {
    std::vector<Shape> out;
    std::uint32_t seed = 7;
    auto rnd = [&](double lo, double hi) {
        // A linear congruential step that wraps at 32 bits. The weak low 8 bits are dropped and
        // the other 24 scaled to [0, 1), so the result is at least `lo` and below `hi`: for
        // rnd(15, 120), a value halfway through the range gives 67.5.
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * double(seed >> 8) / double(1u << 24);
    };
    Point last{0, 0};
    for (int i = 0; i < SHAPES; ++i) {
        Shape s;
        // The members of a group lie near its first one, as on a page.
        const Point c = i % 20 >= 1 && i % 20 <= 4 ? Point{last.x + rnd(-150, 150), last.y + rnd(-150, 150)}
                                                    : Point{rnd(0, W), rnd(0, H)};
        // Each later member of a group is placed within 150 of the shape just before it on each
        // axis, so the fifth can be up to 600 away from the first.
        last = c;
        const double r = rnd(15, 120);
        // A blob of four curves with jittered controls.
        const Point pts[4] = {{c.x + r, c.y}, {c.x, c.y + r * rnd(0.6, 1.2)}, {c.x - r, c.y}, {c.x, c.y - r * rnd(0.6, 1.2)}};
        // This first point, on the right of the blob, is also what `record` and `draw_cairo` read
        // back as the centre of the radial gradient.
        s.path.move_to(pts[0]);
        for (int k = 0; k < 4; ++k) {
            // The index wraps, so the fourth curve ends on the first point. Controls move by up to
            // half of `r` on each axis around the ends of the curve.
            const Point a = pts[k], b = pts[(k + 1) % 4];
            s.path.curve_to({a.x + rnd(-r, r) * 0.5, a.y + rnd(-r, r) * 0.5}, {b.x + rnd(-r, r) * 0.5, b.y + rnd(-r, r) * 0.5}, b);
        }
        s.path.close_path();
        // Of every ten shapes, 0 to 5 are flat, 6 is linear, 7 is radial, and 8 and 9 are dashed
        // strokes.
        s.kind = i % 10 < 6 ? 0 : i % 10 < 7 ? 1 : i % 10 < 8 ? 2 : 3;
        // Alpha from 0.4 up makes many shapes translucent, so overlaps have to be blended; `b` is
        // opaque.
        s.a = {float(rnd(0, 1)), float(rnd(0, 1)), float(rnd(0, 1)), float(rnd(0.4, 1))};
        s.b = {float(rnd(0, 1)), float(rnd(0, 1)), float(rnd(0, 1)), 1};
        s.p0 = {c.x - r, c.y - r};
        s.p1 = {c.x + r, c.y + r};
        s.radius = r;
        out.push_back(std::move(s));
    }
    return out;
}

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> s = page();
    return s;
}

// A group holds five shapes, such as 20 to 24, and the next fifteen are drawn outside any group.
// `SHAPES` should stay a multiple of 20: with 203, shape 200 would open a group that nothing
// closes.
bool opens_group(int i) { return i % 20 == 0; }
bool closes_group(int i) { return i % 20 == 4; }

// Sends the whole list to `ctx` in order. A layer is pushed before its first shape and popped
// after its last, so the group's shapes are composited together at 0.8, the alpha `draw_cairo`
// uses.
void record(raster::Context& ctx) {
    const auto& list = shapes();
    for (int i = 0; i < int(list.size()); ++i) {
        const Shape& s = list[i];
        if (opens_group(i)) ctx.push_layer(nullptr, std::nullopt, 0.8f);
        switch (s.kind) {
            case 0: ctx.set_paint(s.a); ctx.fill_path(s.path); break;
            case 1: ctx.set_paint(raster::LinearGradient{s.p0, s.p1, {{0, s.a}, {1, s.b}}}); ctx.fill_path(s.path); break;
            case 2:
                ctx.set_paint(raster::RadialGradient{s.path.elements()[0].p0, 0, s.path.elements()[0].p0, s.radius, {{0, s.a}, {1, s.b}}});
                ctx.fill_path(s.path);
                break;
            // Kind 3. Width 3 and dashes 8 and 4 are repeated in `draw_cairo`.
            default: {
                raster::StrokeStyle st;
                st.width = 3;
                st.dashes = {8, 4};
                ctx.set_paint(s.a);
                ctx.stroke_path(s.path, st);
            }
        }
        if (closes_group(i)) ctx.pop_layer();
    }
}

// The same drawing straight to cairo.
void draw_cairo(cairo_t* cr) {
    const auto& list = shapes();
    for (int i = 0; i < int(list.size()); ++i) {
        const Shape& s = list[i];
        if (opens_group(i)) cairo_push_group(cr);
        cairo_new_path(cr);
        for (const auto& e : s.path.elements()) {
            switch (e.kind) {
                case brivane::geom::PathElKind::MoveTo: cairo_move_to(cr, e.p0.x, e.p0.y); break;
                case brivane::geom::PathElKind::CurveTo: cairo_curve_to(cr, e.p0.x, e.p0.y, e.p1.x, e.p1.y, e.p2.x, e.p2.y); break;
                case brivane::geom::PathElKind::ClosePath: cairo_close_path(cr); break;
                // `page` makes only moves, curves and closes; another kind of element would be
                // left out of cairo's drawing without notice.
                default: break;
            }
        }
        // Stays null for flat fills and strokes, which the branches below tell apart by `kind`.
        cairo_pattern_t* p = nullptr;
        if (s.kind == 1) p = cairo_pattern_create_linear(s.p0.x, s.p0.y, s.p1.x, s.p1.y);
        if (s.kind == 2) {
            const Point c = s.path.elements()[0].p0;
            p = cairo_pattern_create_radial(c.x, c.y, 0, c.x, c.y, s.radius);
        }
        if (p) {
            cairo_pattern_add_color_stop_rgba(p, 0, s.a.r, s.a.g, s.a.b, s.a.a);
            cairo_pattern_add_color_stop_rgba(p, 1, s.b.r, s.b.g, s.b.b, s.b.a);
            // Beyond the end stops the nearest stop's colour goes on. The radial gradient needs
            // this: its centre is on the right of the blob, so the left side lies about twice the
            // radius away.
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
            cairo_set_source(cr, p);
            cairo_fill(cr);
            // The context holds its own reference to the pattern, so this gives up only the one
            // from creation.
            cairo_pattern_destroy(p);
        } else if (s.kind == 0) {
            cairo_set_source_rgba(cr, s.a.r, s.a.g, s.a.b, s.a.a);
            cairo_fill(cr);
        } else {
            const double dashes[2] = {8, 4};
            cairo_set_source_rgba(cr, s.a.r, s.a.g, s.a.b, s.a.a);
            cairo_set_line_width(cr, 3);
            cairo_set_dash(cr, dashes, 2, 0);
            cairo_stroke(cr);
            // The dash stays in cairo's state after the stroke; a count of 0 switches it off.
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        if (closes_group(i)) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, 0.8);
        }
    }
}

// `hardware_concurrency` may return 0 when the number is unknown, hence the floor of one worker.
std::uint16_t all_workers() { return std::uint16_t(std::max(1u, std::thread::hardware_concurrency())); }

// Times the replay alone: the page is recorded and flushed once before the loop, and each
// iteration rasterises it into the same buffer.
void replay(benchmark::State& state, std::uint16_t workers) {
    raster::Context ctx(W, H, workers);
    record(ctx);
    ctx.flush();
    raster::Resources res;
    std::vector<std::uint8_t> buffer(std::size_t(W) * H * 4);
    for (auto _ : state) {
        // Each iteration starts from clear pixels, so translucent shapes do not build up over
        // earlier results. `raw_cairo` clears its buffer inside the timing too, which keeps the
        // two comparable.
        std::fill(buffer.begin(), buffer.end(), 0);
        ctx.read_back(res, buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// The cost of recording that `replay` leaves out. The context is reset before each recording, and
// nothing is read back.
void record_only(benchmark::State& state) {
    raster::Context ctx(W, H, 0);
    for (auto _ : state) {
        ctx.reset();
        record(ctx);
    }
}

void raw_cairo(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(std::size_t(W) * H * 4);
    for (auto _ : state) {
        std::fill(buffer.begin(), buffer.end(), 0);
        // cairo draws straight into `buffer`, which must outlive the surface. A row is 2400 × 4 =
        // 9600 bytes with no padding.
        cairo_surface_t* s = cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_ARGB32, W, H, W * 4);
        cairo_t* cr = cairo_create(s);
        draw_cairo(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        benchmark::DoNotOptimize(buffer.data());
    }
}

// ---- page images

namespace doc = brivane::doc;
namespace color = brivane::color;

// One page of 1000 overlapping items, built once. Items name their swatches as strings, so the
// names made here, "c0" to "c7" and "ramp", must match those used in the item loop.
const doc::Document& document() {
    static const doc::Document d = [] {
        doc::Document d;
        doc::Layer layer;
        layer.id = doc::LayerId{1};
        d.layers.push_back(layer);
        for (int i = 0; i < 8; ++i) {
            color::Swatch s;
            s.name = "c" + std::to_string(i);
            // Runs from (0, 1, 0.5) for c0 to (0.875, 0.125, 0.5) for c7.
            s.value = color::SwatchValue::Color{color::Color::rgb(i / 8.0f, 1 - i / 8.0f, 0.5f)};
            d.swatches.push_back(s);
        }
        color::Swatch g;
        g.name = "ramp";
        color::Gradient ramp;
        ramp.stops = {{0, color::Color::rgb(1, 0, 0), 1, 0.5f}, {1, color::Color::rgb(0, 0, 1), 1, 0.5f}};
        g.value = color::SwatchValue::Gradient{ramp};
        d.swatches.push_back(g);
        auto spread = std::make_shared<doc::Spread>();
        doc::Page p;
        p.width = 595.28;
        p.height = 841.89;
        spread->pages.push_back(p);
        std::uint32_t seed = 3;
        auto rnd = [&](double lo, double hi) {
            seed = seed * 1664525u + 1013904223u;
            return lo + (hi - lo) * double(seed >> 8) / double(1u << 24);
        };
        for (std::uint64_t i = 0; i < 1000; ++i) {
            // An item can reach 620 across and 860 down, past the page's 595.28 and 841.89, so
            // some are cut by its edge.
            const double x = rnd(0, 560), y = rnd(0, 800), w = rnd(5, 60), h = rnd(5, 60);
            doc::Item item = doc::Item::new_(doc::ItemId{i + 10}, layer.id, i % 3 ? doc::Shape::Rectangle : doc::Shape::Oval,
                                             i % 3 ? brivane::geom::shapes::rectangle({x, y, x + w, y + h})
                                                   : brivane::geom::shapes::ellipse({x, y, x + w, y + h}));
            // Every tenth item gets the gradient, the rest cycle through the eight colours.
            // Strokes are offset by 3, so they never match a flat fill: item 4 is filled with c4
            // and stroked with c7.
            item.fill = doc::Fill::of_swatch(i % 10 == 0 ? "ramp" : "c" + std::to_string(i % 8));
            if (i % 4 == 0) {
                item.stroke.swatch = "c" + std::to_string((i + 3) % 8);
                item.stroke.weight = 1.5;
            }
            spread->items.push_back(std::make_shared<doc::Item>(std::move(item)));
        }
        d.spreads.push_back(spread);
        return d;
    }();
    return d;
}

const brivane::compose::Cache& no_cache() {
    alignas(std::max_align_t) static std::byte storage[256];  // text frames are not drawn here
    return *reinterpret_cast<const brivane::compose::Cache*>(storage);
}

// Rendered once and kept, so `to_png` and `libpng` encode the very same pixels and neither is
// charged for rendering.
const brivane::render::Rendered& page_image() {
    static const brivane::render::Rendered img = [] {
        brivane::render::Renderer r;
        brivane::render::RenderOptions o;
        o.paper = true;
        return *r.render_page(document(), no_cache(), 0, false, 2, o);
    }();
    return img;
}

// Rendering and encoding together. One renderer serves all iterations, so anything it keeps
// between calls is reused after the first.
void page_png(benchmark::State& state) {
    brivane::render::Renderer r;
    brivane::render::RenderOptions o;
    o.paper = true;
    for (auto _ : state) {
        auto img = r.render_page(document(), no_cache(), 0, false, 2, o);
        auto png = img->to_png();
        benchmark::DoNotOptimize(png.data());
    }
}

void to_png(benchmark::State& state) {
    const auto& img = page_image();
    for (auto _ : state) {
        auto png = img.to_png();
        benchmark::DoNotOptimize(png.data());
    }
}

// Write callback for libpng: the io pointer is the vector handed to `png_set_write_fn`, and each
// block is appended to it.
void sink(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Passed in place of null, for which libpng would use its default flush, and that treats the io
// pointer as a FILE.
void no_flush(png_structp) {}

// libpng's own encode of the same (opaque) pixels with its default settings.
void libpng(benchmark::State& state) {
    const auto& img = page_image();
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) state.SkipWithError("libpng failed");
        png_set_write_fn(png, &out, sink, no_flush);
        png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are packed without padding, four bytes to a pixel, so row y starts at y × width ×
        // 4. The cast makes the product size_t from the start.
        for (std::uint32_t y = 0; y < img.height; ++y) png_write_row(png, img.pixels.data() + std::size_t(y) * img.width * 4);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    (void)shapes();
    (void)page_image();
    const std::uint16_t all = all_workers();
    // 0 workers is compared with cairo on one thread, 1 is the base of the speed-ups, and the last
    // is the whole machine.
    for (int n : {0, 1, 2, 4, int(all)}) {
        // `UseRealTime` adds "/real_time" to the reported name, so the lookups after the run have
        // to include that suffix.
        benchmark::RegisterBenchmark(("raster_replay/workers:" + std::to_string(n)).c_str(), replay, std::uint16_t(n))
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("raster_replay/raw_cairo", raw_cairo)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("raster_record", record_only)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("page_png/render_and_encode", page_png)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("page_png/to_png", to_png)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("page_png/libpng", libpng)->UseRealTime()->Unit(benchmark::kMillisecond);
    brivane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Single-threaded pairs by CPU time (steadier on a shared machine), worker speed-ups by wall
    // time (the workers' CPU time is not the calling thread's).
    auto& cpu = reporter.times;
    auto& wall = reporter.wall;
    auto ratio = [&](const std::string& a, const std::string& b, const char* what) {
        // Checking both names first skips pairs that a filter left out, and keeps `[]` from
        // inserting a zero time. Both sides are registered in milliseconds, so the units cancel.
        if (cpu.contains(a) && cpu.contains(b)) std::printf("%-48s %.2fx\n", what, cpu[a] / cpu[b]);
    };
    ratio("raster_replay/workers:0/real_time", "raster_replay/raw_cairo/real_time",
          "replay on 0 workers / raw cairo, CPU (aim <= 1.1)");
    const std::string one = "raster_replay/workers:1/real_time";
    for (int n : {2, 4, int(all)}) {
        const std::string name = "raster_replay/workers:" + std::to_string(n) + "/real_time";
        if (wall.contains(name) && wall.contains(one)) {
            // The base is divided by the time on n workers, so higher is better: 80 ms on one
            // worker and 25 ms on four prints 3.20x.
            std::printf("speed-up 1 -> %d workers, wall                    %.2fx\n", n, wall[one] / wall[name]);
        }
    }
    ratio("page_png/to_png/real_time", "page_png/libpng/real_time", "to_png / libpng encode, CPU (aim <= 1.2)");
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_render
