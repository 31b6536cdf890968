// `object.clippingPath` on a 4000 × 3000 placed image (a PNG traced by its alpha, a JPEG by its
// dark pixels), next to decoding the same bytes with `decode_pixmap_page` in the same run: the
// whole command (decoding, the 400-cell mask, tracing and the edit with its undo step) against
// the decoding it cannot avoid (target: within 1.1×). Prints the ratio as the counter "ratio".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/session.h"
#include "engine/tests/placed_fixtures.h"
#include "floor.h"
#include "images/images.h"
#include "images/png_out.h"
#include "render/placed.h"
#include "jpeg.h"

namespace bench_clipping_path {

using namespace brivane;

namespace {

using Buffer = std::vector<std::uint8_t>;
// The sanitized test build runs each benchmark once to see that it works: a smaller image there.
#ifdef BRIVANE_BENCH_FULL
constexpr std::uint32_t W = 4000, H = 3000;
#else
constexpr std::uint32_t W = 1000, H = 750;
#endif

// Photo-like pixels (smooth gradients with fine noise) with dark blobs, opaque inside an ellipse
// and transparent around it.
const Buffer& photo() {
    static const Buffer px = [] {
        Buffer p(std::size_t(W) * H * 4);
        std::uint32_t seed = 12345;
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int noise = int(seed >> 28) - 8;
                const bool blob = (x / 250 + y / 250) % 3 == 0;
                const int base = blob ? 40 : 235;
                std::uint8_t* o = &p[(std::size_t(y) * W + x) * 4];
                o[0] = std::uint8_t(std::clamp(base + int(x * 15 / W) + noise, 0, 255));
                o[1] = std::uint8_t(std::clamp(base + int(y * 15 / H) + noise, 0, 255));
                o[2] = std::uint8_t(std::clamp(base + noise, 0, 255));
                const double dx = (x - W / 2.0) / (W * 0.45), dy = (y - H / 2.0) / (H * 0.45);
                o[3] = dx * dx + dy * dy <= 1 ? 255 : 0;
            }
        }
        return p;
    }();
    return px;
}

Buffer make_jpeg() { return brivane::bench::jpeg_of(photo(), W, H, 90); }

// A session whose document holds one graphic frame showing `bytes`, selected.
engine::Session session_with(const Buffer& bytes) {
    doc::Document d = doc::Document::new_(doc::NewDocument{});
    const doc::ItemId id =
        engine::testing::add_graphic(d, bytes, "photo", {0, 0, 400, 300}, {W, H}, geom::Affine{0.1, 0, 0, 0.1, 0, 0});
    engine::Session s;
    s.add_document(engine::DocState::new_(std::move(d)));
    s.active_state()->selection.items = {id};
    return s;
}

void clipping(benchmark::State& state, const Buffer& bytes, const char* type) {
    engine::Session s = session_with(bytes);
    engine::DocState& st = *s.active_state();
    const engine::DocPtr base = st.doc;
    bench::against_floor(
        state,
        [&] {
            auto r = s.execute("object.clippingPath", {{"type", type}});
            if (!r) state.SkipWithError(r.error().message().c_str());
        },
        [&] {
            auto pixmap = render::decode_pixmap_page(bytes, 0);
            if (!pixmap) state.SkipWithError("decoding failed");
            benchmark::DoNotOptimize(pixmap);
        },
        [&] {
            st.doc = base;
            st.history.undo.clear();
        });
}

void BM_ClippingPathPng(benchmark::State& state) {
    static const Buffer png = *images::encode_png(photo(), W, H);
    clipping(state, png, "alpha");
}
BENCHMARK(BM_ClippingPathPng)->Unit(benchmark::kMillisecond);

void BM_ClippingPathJpeg(benchmark::State& state) {
    static const Buffer jpeg = make_jpeg();
    clipping(state, jpeg, "edges");
}
BENCHMARK(BM_ClippingPathJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_clipping_path
