// The drawing surface against cairo's PDF surface, measured in the same run: ten pages of 2000
// shapes each (rectangles and curved paths, filled and stroked in RGB and CMYK, every tenth
// under a translucent group, every fiftieth stroke dashed), written and finished to compressed
// bytes. Both sides write Flate content streams; cairo also lays out its own page objects.

#include <cairo-pdf.h>
#include <cairo.h>

#include "floor.h"
#include "pdf/writer/document.h"
#include "pdf/writer/surface.h"

namespace bench_pdf_surface {

namespace {

using namespace brivane::pdf::writer;

// Times two functions that draw the same list of shapes, `ours` through the writer's Surface and
// `cairo` through cairo's PDF stream surface. `shapes` makes the list once from a fixed seed and
// both functions walk all of it for each page, so a change to a width, dash or opacity on one side
// has to be mirrored on the other. Each returns the size of its file, which `BM_Surface` reports
// beside the timing.
constexpr int PAGES = 10;
constexpr int SHAPES = 2000;
constexpr float W = 595, H = 842;

struct Shape {
    float x, y, w, h;
    bool curve, cmyk, group, dashed;
    std::uint8_t r, g, b;
    FillStyle fill;
    StrokeStyle stroke;
};

const std::vector<Shape>& shapes() {
    static const std::vector<Shape> all = [] {
        std::vector<Shape> out;
        std::uint64_t seed = 0x2545F4914F6CDD1Dull;
        auto next = [&] {
            // Xorshift: a nonzero state never turns into zero, so the seed must not be 0, or each
            // number drawn would be 0 as well.
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return seed;
        };
        for (int i = 0; i < SHAPES; ++i) {
            Shape s{};
            // x is at most 499 and w at most 94, so the right edge reaches 593 at most and stays
            // inside the width of 595.
            s.x = float(next() % 500), s.y = float(next() % 760);
            s.w = 5 + float(next() % 90), s.h = 5 + float(next() % 80);
            // The periods nest, 50 being a multiple of 10 and 10 of 2: each dashed shape is also
            // grouped, and each grouped one is CMYK. Shape 30 is curved, CMYK and grouped, but not
            // dashed.
            s.curve = i % 3 == 0, s.cmyk = i % 2 == 0, s.group = i % 10 == 0, s.dashed = i % 50 == 0;
            s.r = std::uint8_t(next()), s.g = std::uint8_t(next()), s.b = std::uint8_t(next());
            s.fill.paint = PdfColor(s.cmyk ? DeviceColor::cmyk(s.r, s.g, s.b, 0) : DeviceColor::rgb(s.r, s.g, s.b));
            s.stroke.paint = PdfColor(DeviceColor::gray(s.b));
            s.stroke.width = 0.5f;
            if (s.dashed) s.stroke.dash = Dash{{3, 2}, 0};
            out.push_back(s);
        }
        return out;
    }();
    return all;
}

Path outline(const Shape& s) {
    PathBuilder b;
    b.move_to({s.x, s.y});
    if (s.curve) {
        // One cubic with the two right-hand corners as control points; closing the path adds the
        // straight left edge.
        b.cubic_to({s.x + s.w, s.y}, {s.x + s.w, s.y + s.h}, {s.x, s.y + s.h});
    } else {
        b.line_to({s.x + s.w, s.y});
        b.line_to({s.x + s.w, s.y + s.h});
        b.line_to({s.x, s.y + s.h});
    }
    b.close();
    return *b.finish();
}

std::size_t ours() {
    Settings settings;
    Document doc(settings);
    Resources res(doc);
    for (int p = 0; p < PAGES; ++p) {
        // Reserved first because the surface is built on the reference; `put_page` then stores the
        // finished page under the same one.
        const Ref ref = doc.reserve();
        Surface surface(res, ref, W, H);
        for (const auto& s : shapes()) {
            if (s.group) surface.push_opacity(0.5f);
            surface.set_fill(s.fill);
            surface.set_stroke(s.stroke);
            surface.draw_path(outline(s));
            surface.clear_fill();
            surface.clear_stroke();
            if (s.group) surface.pop();
        }
        Page page;
        page.width = W;
        page.height = H;
        surface.finish(page);
        doc.put_page(ref, page);
    }
    auto bytes = doc.finish();
    // A failed finish counts as 0 bytes, so it shows up as a `file_kB` of 0.
    return bytes ? bytes->size() : 0;
}

// Adds up the lengths in the `size` that `cairo` passes as closure and drops the bytes; a status
// other than success would put the surface into an error state.
cairo_status_t discard(void* closure, const unsigned char*, unsigned int length) {
    *static_cast<std::size_t*>(closure) += length;
    return CAIRO_STATUS_SUCCESS;
}

std::size_t cairo() {
    std::size_t size = 0;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(discard, &size, W, H);
    cairo_t* cr = cairo_create(surface);
    const double dash[] = {3, 2};
    for (int p = 0; p < PAGES; ++p) {
        for (const auto& s : shapes()) {
            if (s.group) cairo_push_group(cr);
            cairo_move_to(cr, s.x, s.y);
            if (s.curve) {
                cairo_curve_to(cr, s.x + s.w, s.y, s.x + s.w, s.y + s.h, s.x, s.y + s.h);
            } else {
                cairo_line_to(cr, s.x + s.w, s.y);
                cairo_line_to(cr, s.x + s.w, s.y + s.h);
                cairo_line_to(cr, s.x, s.y + s.h);
            }
            cairo_close_path(cr);
            cairo_set_source_rgb(cr, s.r / 255.0, s.g / 255.0, s.b / 255.0);  // cairo has no CMYK
            // Keeps the path, which a plain `cairo_fill` would clear, for the stroke below.
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, s.b / 255.0, s.b / 255.0, s.b / 255.0);
            cairo_set_line_width(cr, 0.5);
            // A count of 0 means a solid line. The dash is part of cairo's drawing state, so it is
            // set for each shape, not just the dashed ones.
            cairo_set_dash(cr, dash, s.dashed ? 2 : 0, 0);
            cairo_stroke(cr);
            if (s.group) {
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, 0.5);
            }
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing sends the rest of the file through `discard`, so `size` is complete only after
    // this call.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return size;
}

void BM_Surface(benchmark::State& state) {
    std::size_t a = 0, b = 0;
    brivane::bench::against_floor(
        state, [&] { a = ours(); }, [&] { b = cairo(); });
    state.counters["file_kB"] = double(a) / 1e3;
    state.counters["cairo_kB"] = double(b) / 1e3;
    state.SetLabel("ratio: this surface's time over cairo's PDF surface's");
}
BENCHMARK(BM_Surface)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_pdf_surface
