// `type.createOutlines` on a text frame of 5,000 glyphs of a compiled-in font (the whole command:
// composition, outlines, the new items and the undo step), next to drawing the same placed glyphs
// through HarfBuzz's glyph drawing into one Bézier path, measured in the same run (target: within
// 2×). Prints the ratio to the floor as the counter "ratio".
#include <benchmark/benchmark.h>

#include <hb.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "compose/story.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/styles/styles.h"
#include "engine/session.h"
#include "floor.h"
#include "fonts/fontdb.h"
#include "geom/bezier.h"

namespace bench_outlines {

using namespace brivane;

namespace {

constexpr std::size_t GLYPHS = 5000;

// A document with one text frame holding GLYPHS characters of running words.
doc::Document document(doc::ItemId& frame) {
    doc::NewDocument nd;
    nd.pages = 1;
    nd.facingPages = false;
    doc::Document d = doc::Document::new_(nd);
    std::string text;
    const char* words[] = {"outline", "glyph", "frame", "path", "type", "curve", "point", "serif"};
    for (std::size_t k = 0; text.size() < GLYPHS; ++k) {
        text += words[k % 8];
        text += ' ';
    }
    text.resize(GLYPHS);
    doc::ParaFormat format;
    format.style = d.styles->defaultParagraph;
    auto made = d.add_text_frame(doc::SpreadRef::doc(0), {0, 0, 3000, 3000}, d.layers.front().id, text, format);
    frame = made ? made->first : doc::ItemId{};
    return d;
}

// One placed glyph as the floor draws it.
struct Placed {
    hb_font_t* font;
    std::uint32_t glyph;
    geom::Affine m;
};

struct Sink {
    geom::BezPath* path;
    geom::Affine m;
    geom::Point at(float x, float y) const { return m.apply(geom::Point{double(x), -double(y)}); }
};

hb_draw_funcs_t* draw_funcs() {
    static hb_draw_funcs_t* f = [] {
        hb_draw_funcs_t* d = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(
            d,
            [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x, float y, void*) {
                auto& s = *static_cast<Sink*>(p);
                s.path->move_to(s.at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(
            d,
            [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x, float y, void*) {
                auto& s = *static_cast<Sink*>(p);
                s.path->line_to(s.at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(
            d,
            [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x1, float y1, float x, float y, void*) {
                auto& s = *static_cast<Sink*>(p);
                s.path->quad_to(s.at(x1, y1), s.at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(
            d,
            [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, float x1, float y1, float x2, float y2, float x, float y,
               void*) {
                auto& s = *static_cast<Sink*>(p);
                s.path->curve_to(s.at(x1, y1), s.at(x2, y2), s.at(x, y));
            },
            nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(
            d, [](hb_draw_funcs_t*, void* p, hb_draw_state_t*, void*) { static_cast<Sink*>(p)->path->close_path(); },
            nullptr, nullptr);
        hb_draw_funcs_make_immutable(d);
        return d;
    }();
    return f;
}

void BM_CreateOutlines(benchmark::State& state) {
    doc::ItemId frame;
    engine::Session s;
    s.add_document(engine::DocState::new_(document(frame)));
    engine::DocState& st = *s.active_state();
    const engine::DocPtr base = st.doc;
    // The glyph run the floor draws: every placed glyph of the frame, where the command puts it.
    std::vector<Placed> run;
    const compose::ComposedStory composed =
        compose::compose_story(*base, base->item(frame)->content.text()->story);
    for (const compose::Line& line : composed.frames.front().lines) {
        for (const compose::PlacedGlyph& g : line.glyphs) {
            if (!g.drawn || !g.face.get()) continue;
            const double skew = composed.styles[g.style].skew;
            const double c = skew == 0 ? 0.0 : -std::tan(skew * std::numbers::pi / 180.0) * g.scale_y;
            run.push_back({g.face.get()->hb_font(), g.glyph_id, {g.scale_x, 0, c, g.scale_y, g.x, line.baseline + g.y}});
        }
    }
    bench::against_floor(
        state,
        [&] {
            auto r = s.execute("type.createOutlines", {{"ids", {frame.value}}});
            if (!r || (*r)["ids"].size() != 1) state.SkipWithError("outlines failed");
        },
        [&] {
            geom::BezPath path;
            for (const Placed& p : run) {
                Sink sink{&path, p.m};
                hb_font_get_glyph_shape(p.font, p.glyph, draw_funcs(), &sink);
            }
            benchmark::DoNotOptimize(path);
        },
        [&] {
            st.doc = base;
            st.selection = doc::Selection{};
            st.history.undo.clear();
        });
    state.counters["glyphs"] = static_cast<double>(run.size());
}
BENCHMARK(BM_CreateOutlines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

}  // namespace bench_outlines
