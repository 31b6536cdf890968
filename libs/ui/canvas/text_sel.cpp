#include "ui/canvas/text_sel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string_view>
#include <vector>

#include "color/swatch.h"
#include "compose/cache.h"
#include "compose/caret.h"
#include "compose/composed.h"
#include "compose/notes.h"
#include "compose/table.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/session.h"
#include "fonts/fontdb.h"
#include "render/raster.h"
#include "render/text.h"
#include "tools/layout.h"
#include "ui/app.h"
#include "ui/canvas/selection.h"
#include "ui/canvas/view.h"
#include "ui/canvas/worker.h"
#include "ui/kit/frame.h"
#include "ui/kit/gl.h"

namespace brivane::ui::canvas {

namespace canvas_text_sel {

using Quad = std::array<geom::Point, 4>;

// The band of a line from x = a to x = b.
Quad band(const compose::Line& line, double a, double b) {
    const double top = line.baseline - line.ascent, bottom = line.baseline + line.descent;
    return {geom::Point{a, top}, {b, top}, {b, bottom}, {a, bottom}};
}

// The highlighted part [s, e) of a line and its x span, by the line's caret positions; none when
// the line takes no part in the selection [lo, hi).
struct LineSpan {
    std::size_t s = 0, e = 0;
    double x0 = 0, x1 = 0;
};
std::optional<LineSpan> line_span(const compose::Line& line, std::size_t lo, std::size_t hi) {
    const std::size_t s = std::max(lo, line.start), e = std::min(hi, line.end);
    const bool runs_on = line.end < hi;
    if (!(s <= e && (runs_on || s != e))) return std::nullopt;
    LineSpan out{s, e, compose::caret_x(line, s), 0};
    if (runs_on) out.x1 = std::isnan(out.x0 + 3) ? line.end_x : std::max(line.end_x, out.x0 + 3);
    else out.x1 = compose::caret_x(line, e);
    return out;
}

void fill_quad(kit::Painter& painter, const Xf& xf, const geom::Affine& t, const Quad& q, kit::Rgba colour) {
    const kit::Vec2 pts[4] = {xf.to_screen(t.apply(q[0])), xf.to_screen(t.apply(q[1])), xf.to_screen(t.apply(q[2])),
                              xf.to_screen(t.apply(q[3]))};
    painter.convex_fill(pts, colour);
}

void draw_caret(kit::Painter& painter, const Xf& xf, const geom::Affine& t, const compose::CaretPos& c, double time) {
    if (caret_visible(time))
        painter.line(xf.to_screen(t.apply({c.x, c.baseline - c.ascent})),
                     xf.to_screen(t.apply({c.x, c.baseline + c.descent})), 1.0f, {0, 0, 0, 255});
    kit::request_repaint_after(CARET_REPAINT_MS);
}

// The frame transform of composed frame `i`: text space to canvas; none when its item is
// missing or has no place on the canvas.
std::optional<geom::Affine> frame_xf(const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                     const compose::ComposedStory& composed, std::size_t i) {
    if (i >= composed.frames.size()) return std::nullopt;
    const doc::Item* item = doc.item(composed.frames[i].item);
    if (!item) return std::nullopt;
    const auto to_canvas = item_canvas_xf(doc, slots, item->id);
    if (!to_canvas) return std::nullopt;
    return *to_canvas * doc.text_xf(*item);
}

// One frame's part of the inverse image, and its bands and glyphs, kept flat so that the
// buffers serve frame after frame.
struct Record {
    std::size_t frame = 0;
    geom::Affine t;
    std::size_t bands = 0, glyphs = 0;
};
struct GlyphRef {
    std::size_t record = 0, line = 0, glyph = 0;
};
struct Inverse {
    std::vector<Record> records;
    std::vector<std::pair<std::size_t, Quad>> bands;  // (record, quad)
    std::vector<GlyphRef> glyphs;
    std::vector<std::pair<double, double>> intervals;
    void clear() {
        records.clear();
        bands.clear();
        glyphs.clear();
    }
};

// What the pane's memory keeps: the key of the image and its texture.
struct InverseTexture {
    std::uint64_t key = 0;
    std::shared_ptr<kit::GlTexture> texture;
};

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    std::uint64_t x = h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Whether a frame whose screen box is `box` may show anything inside `clip`: the box is taken
// a quarter larger on each side (at least 16 points), for lines and glyphs that reach past it.
bool in_view(kit::Rect box, kit::Rect clip) {
    const float mx = std::max(16.0f, (box.x1 - box.x0) / 4), my = std::max(16.0f, (box.y1 - box.y0) / 4);
    return box.x0 - mx <= clip.x1 && box.x1 + mx >= clip.x0 && box.y0 - my <= clip.y1 && box.y1 + my >= clip.y0;
}

// The bands of the text in frames for one line.
void line_bands(Inverse& inv, std::size_t rec, const compose::Line& line, std::size_t j, std::size_t lo,
                std::size_t hi) {
    const std::optional<LineSpan> span = line_span(line, lo, hi);
    if (!span) return;
    const auto selected = [&](const compose::PlacedGlyph& g) {
        const std::size_t at = line.byte_pos(g);
        return g.byte_len != 0 && at >= span->s && at < span->e;
    };
    const bool rtl = std::any_of(line.glyphs.begin(), line.glyphs.end(), [](const auto& g) { return g.rtl; });
    if (rtl) {
        inv.intervals.clear();
        for (const compose::PlacedGlyph& g : line.glyphs)
            if (selected(g)) inv.intervals.emplace_back(g.x, g.x + g.advance);
        std::stable_sort(inv.intervals.begin(), inv.intervals.end(), [](const auto& a, const auto& b) {
            return std::strong_order(a.first, b.first) < 0;
        });
        std::optional<std::pair<double, double>> run;
        for (const auto& iv : inv.intervals) {
            if (run && iv.first <= run->second + 0.5) {
                if (!std::isnan(iv.second)) run->second = std::max(run->second, iv.second);
                continue;
            }
            if (run) inv.bands.emplace_back(rec, band(line, run->first, run->second));
            run = iv;
        }
        if (run) inv.bands.emplace_back(rec, band(line, run->first, run->second));
    } else {
        inv.bands.emplace_back(rec, band(line, span->x0, span->x1));
    }
    for (std::size_t k = 0; k < line.glyphs.size(); ++k)
        if (line.glyphs[k].drawn && selected(line.glyphs[k])) inv.glyphs.push_back({rec, j, k});
}

// Renders the inverse image of `inv` into a texture, or takes the pane's kept one, and draws it.
void draw_inverse(BrivaneApp& app, kit::Painter& painter, const Xf& xf, const doc::Document& doc,
                  const engine::DocState& state, const compose::ComposedStory& composed, const Inverse& inv,
                  const FrameInfo& frame) {
    const double ppp = painter.pixels_per_point();
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const auto& [rec, q] : inv.bands)
        for (const geom::Point& p : q) {
            const kit::Vec2 s = xf.to_screen(inv.records[rec].t.apply(p));
            if (!std::isnan(s.x)) x0 = std::min(x0, s.x), x1 = std::max(x1, s.x);
            if (!std::isnan(s.y)) y0 = std::min(y0, s.y), y1 = std::max(y1, s.y);
        }
    const std::optional<InverseBox> box = inverse_box({x0, y0, x1, y1}, frame.clip, ppp);
    if (!box || !app.textures) return;
    const kit::Vec2 base{box->dest.x0, box->dest.y0};
    const doc::TextSel& ts = *state.selection.text;
    std::uint64_t count = 0;
    for (const Record& r : inv.records) count += r.bands + 7919 * r.glyphs;
    std::uint64_t key = mix(0, std::hash<std::string_view>{}("inverse_sel"));
    for (const std::uint64_t v :
         {state.uid, state.version, std::uint64_t(reinterpret_cast<std::uintptr_t>(state.doc.get())), ts.story.value,
          count, std::uint64_t(box->width), std::uint64_t(box->height), std::uint64_t(std::bit_cast<std::uint32_t>(base.x)),
          std::uint64_t(std::bit_cast<std::uint32_t>(base.y)), std::bit_cast<std::uint64_t>(xf.zoom), ts.anchor, ts.focus})
        key = mix(key, v);
    kit::IdMemory& memory = kit::memory();
    const kit::MemoryKey slot = inverse_texture_key(frame.pane);
    const InverseTexture* kept = memory.get<InverseTexture>(slot);
    if (!kept || kept->key != key || !kept->texture || !*kept->texture) {
        const auto w = static_cast<std::uint16_t>(box->width), h = static_cast<std::uint16_t>(box->height);
        render::raster::Context ctx(w, h, 0);
        const geom::Affine a = xf.affine(ppp, base);
        ctx.set_paint(render::raster::Rgba{0, 0, 0, 1});
        geom::BezPath path;
        for (const auto& [rec, q] : inv.bands) {
            path.elements_mut().clear();
            path.move_to(q[0]);
            for (int i = 1; i < 4; ++i) path.line_to(q[i]);
            path.close_path();
            ctx.set_transform(a * inv.records[rec].t);
            ctx.fill_path(path);
        }
        const fonts::FontDb& db = fonts::FontDb::global();
        for (const GlyphRef& ref : inv.glyphs) {
            const Record& r = inv.records[ref.record];
            const compose::Line& line = composed.frames[r.frame].lines[ref.line];
            const compose::PlacedGlyph& g = line.glyphs[ref.glyph];
            if (g.style >= composed.styles.size() || !g.face.get()) continue;
            const compose::RunStyle& s = composed.styles[g.style];
            const std::optional<color::Color> c = color::swatch::resolve(doc.swatches, s.fill, s.fill_tint);
            if (!c) continue;
            const auto rgb = c->to_rgb();
            const auto inv_ch = [](float v) {
                const double q = std::round(std::clamp(std::isnan(v) ? 0.0 : double(v), 0.0, 1.0) * 255);
                return float((255 - q) / 255);
            };
            ctx.set_paint(render::raster::Rgba{inv_ch(rgb[0]), inv_ch(rgb[1]), inv_ch(rgb[2]), 1});
            std::shared_ptr<const fonts::Outline> outline = db.outline(*g.face, g.glyph_id);
            std::optional<fonts::Outline> missing;
            if (!outline || outline->empty()) {
                missing = db.missing_box(*g.face);
                if (!missing) continue;
            }
            const double k = s.skew == 0 ? 0.0 : -std::tan(s.skew * std::numbers::pi / 180.0);
            const geom::Affine gm{g.scale_x, 0, k * g.scale_y, g.scale_y, g.x, line.baseline + g.y};
            path.elements_mut().clear();
            render::append_outline(missing ? *missing : *outline, gm, path);
            ctx.set_transform(a * r.t);
            ctx.fill_path(path);
        }
        std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, 0);
        render::raster::Resources resources;
        ctx.read_back(resources, pixels);
        // The toolkit blends straight alpha.
        unpremultiply(pixels);
        auto texture =
            std::make_shared<kit::GlTexture>(*app.textures, w, h, pixels, kit::PixelOrder::Bgra, kit::Filter::Nearest);
        memory.set(slot, InverseTexture{key, std::move(texture)});
        kept = memory.get<InverseTexture>(slot);
    }
    if (!kept || !kept->texture || !*kept->texture) return;
    const kit::Rect d = box->dest;
    painter.image(kept->texture->id(), {kit::Vec2{d.x0, d.y0}, {d.x1, d.y0}, {d.x1, d.y1}, {d.x0, d.y1}},
                  {kit::Vec2{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {255, 255, 255, 255});
}

}  // namespace canvas_text_sel

std::size_t SELECTION_FRAMES_DRAWN = 0;

bool caret_visible(double time) {
    const double v = CARET_PHASES * time;
    if (std::isnan(v) || v <= 0) return true;
    if (v >= 0x1p64) return false;  // saturated at the largest count, which is odd
    return static_cast<std::uint64_t>(v) % 2 == 0;
}

kit::MemoryKey inverse_texture_key(std::uint8_t pane) {
    return kit::text_key({"inverse_sel_tex", pane == 0 ? std::string_view("pane0") : std::string_view("pane1")});
}

std::optional<InverseBox> inverse_box(kit::Rect bands, kit::Rect clip, double ppp) {
    if (!(ppp > 0)) return std::nullopt;
    kit::Rect b{std::max(bands.x0, clip.x0), std::max(bands.y0, clip.y0), std::min(bands.x1, clip.x1),
                std::min(bands.y1, clip.y1)};
    if (!(b.x0 <= b.x1) || !(b.y0 <= b.y1)) return std::nullopt;
    const auto lo = [&](float v) { return static_cast<float>(std::floor(double(v) * ppp) / ppp); };
    const auto hi = [&](float v) { return static_cast<float>(std::ceil(double(v) * ppp) / ppp); };
    b = {lo(b.x0), lo(b.y0), hi(b.x1), hi(b.y1)};
    const auto side = [&](float from, float to) {
        const double n = std::round((double(to) - double(from)) * ppp);
        return static_cast<std::uint32_t>(std::clamp(n, 1.0, double(INVERSE_MAX_SIDE)));
    };
    InverseBox out{b, side(b.x0, b.x1), side(b.y0, b.y1)};
    // An image cut to the largest side covers only that many pixels of the screen.
    if (std::round((double(b.x1) - b.x0) * ppp) > INVERSE_MAX_SIDE)
        out.dest.x1 = static_cast<float>(b.x0 + INVERSE_MAX_SIDE / ppp);
    if (std::round((double(b.y1) - b.y0) * ppp) > INVERSE_MAX_SIDE)
        out.dest.y1 = static_cast<float>(b.y0 + INVERSE_MAX_SIDE / ppp);
    return out;
}

std::optional<kit::Rect> draw_text_selection(BrivaneApp& app, kit::Painter& painter, const Xf& xf,
                                             const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                             const FrameInfo& frame) {
    using namespace canvas_text_sel;
    const engine::DocState* state = app.session.active_state();
    if (!state || !state->selection.text) return std::nullopt;
    const doc::TextSel& ts = *state->selection.text;
    const std::shared_ptr<const compose::ComposedStory> composed_ptr = composition_cache(app).get(doc, ts.story);
    const compose::ComposedStory& composed = *composed_ptr;
    const std::size_t lo = std::min(ts.anchor, ts.focus), hi = std::max(ts.anchor, ts.focus);
    const bool collapsed = ts.anchor == ts.focus;
    const auto& cells = state->selection.cells;

    if (cells && cells->story == ts.story) {
        // A range of cells.
        const doc::CellRange& r = cells->range;
        for (std::size_t i = 0; i < composed.frames.size(); ++i) {
            const auto t = frame_xf(doc, slots, composed, i);
            if (!t) continue;
            for (const compose::TableFrag& frag : composed.frames[i].tables) {
                if (frag.table != cells->table) continue;
                for (const compose::PlacedCell& c : frag.cells)
                    if (c.row >= r.r0 && c.row <= r.r1 && c.col >= r.c0 && c.col <= r.c1)
                        fill_quad(painter, xf, *t,
                                  {geom::Point{c.rect.x0, c.rect.y0}, {c.rect.x1, c.rect.y0}, {c.rect.x1, c.rect.y1},
                                   {c.rect.x0, c.rect.y1}},
                                  CELL_RANGE_TINT);
            }
        }
    } else if (ts.cell) {
        // Text inside one cell or footnote.
        const doc::CellAddr& at = *ts.cell;
        std::optional<std::size_t> in_frame;
        geom::Point origin;
        const compose::ComposedStory* inner = nullptr;
        if (at.is_footnote()) {
            for (std::size_t i = 0; i < composed.frames.size() && !inner; ++i)
                for (const compose::PlacedNote& n : composed.frames[i].notes)
                    if (n.id == at.row) {
                        in_frame = i, origin = n.origin, inner = n.composed.get();
                        break;
                    }
        } else {
            // The first placement that is not a repeated header or footer, else the first.
            std::optional<std::pair<std::size_t, const compose::PlacedCell*>> first, primary;
            for (std::size_t i = 0; i < composed.frames.size() && !primary; ++i)
                for (const compose::TableFrag& frag : composed.frames[i].tables)
                    for (const compose::PlacedCell& c : frag.cells) {
                        if (primary || frag.table != at.table || c.row != at.row || c.col != at.col) continue;
                        if (!first) first = {i, &c};
                        if (!c.repeated) primary = {i, &c};
                    }
            if (const auto& found = primary ? primary : first)
                in_frame = found->first, origin = found->second->origin, inner = found->second->composed.get();
        }
        const auto t = in_frame ? frame_xf(doc, slots, composed, *in_frame) : std::nullopt;
        if (inner && t) {
            const geom::Affine cell_t = *t * geom::Affine::translate({origin.x, origin.y});
            if (lo < hi && !inner->frames.empty())
                for (const compose::Line& line : inner->frames.front().lines)
                    if (const auto span = line_span(line, lo, hi))
                        fill_quad(painter, xf, cell_t, band(line, span->x0, span->x1), CELL_TEXT_TINT);
            if (collapsed) {
                const auto caret = at.is_footnote() ? compose::notes::note_caret(composed, at.row, ts.anchor)
                                                    : compose::table::cell_caret(composed, at.table, at.row, at.col,
                                                                                 ts.anchor);
                if (caret)
                    if (const auto ct = frame_xf(doc, slots, composed, caret->frame))
                        draw_caret(painter, xf, *ct, *caret, frame.time);
            }
        }
    } else {
        // Text in the story's frames.
        static thread_local Inverse inv;
        static thread_local Polylines lines;
        inv.clear();
        SELECTION_FRAMES_DRAWN = 0;
        for (std::size_t i = 0; i < composed.frames.size(); ++i) {
            const auto t = frame_xf(doc, slots, composed, i);
            if (!t) continue;
            const doc::Item& item = *doc.item(composed.frames[i].item);
            const auto to_canvas = item_canvas_xf(doc, slots, item.id);
            // Frames out of view are passed over: a selection through a long story would
            // otherwise cost the bands and glyphs of every page on every draw.
            if (!in_view(xf.rect(to_canvas->transform_rect_bbox(item.bounds())), frame.clip)) continue;
            ++SELECTION_FRAMES_DRAWN;
            path_screen_into(item, xf, *to_canvas, lines);
            const kit::Rgba c = scale_colour(layer_colour(doc.layers, item.layer), 0.6);
            for (std::size_t k = 0; k < lines.size(); ++k) painter.polyline(lines[k], false, 1.0f, c);
            if (lo >= hi) continue;
            const std::size_t rec = inv.records.size(), bands0 = inv.bands.size(), glyphs0 = inv.glyphs.size();
            const auto& flines = composed.frames[i].lines;
            for (std::size_t j = 0; j < flines.size(); ++j) line_bands(inv, rec, flines[j], j, lo, hi);
            if (inv.bands.size() > bands0)
                inv.records.push_back({i, *t, inv.bands.size() - bands0, inv.glyphs.size() - glyphs0});
            else
                inv.glyphs.resize(glyphs0);
        }
        if (!inv.records.empty()) draw_inverse(app, painter, xf, doc, *state, composed, inv, frame);
        if (collapsed)
            if (const auto caret = compose::caret(composed, ts.anchor))
                if (const auto t = frame_xf(doc, slots, composed, caret->frame))
                    draw_caret(painter, xf, *t, *caret, frame.time);
    }

    // The rectangle of the frame holding the selection.
    std::optional<doc::ItemId> holder = ts.frame;
    if (!holder)
        if (const auto caret = compose::caret(composed, ts.focus); caret && caret->frame < composed.frames.size())
            holder = composed.frames[caret->frame].item;
    if (!holder) return std::nullopt;
    const doc::Item* item = doc.item(*holder);
    const auto to_canvas = item ? item_canvas_xf(doc, slots, *holder) : std::nullopt;
    if (!to_canvas) return std::nullopt;
    return xf.rect(to_canvas->transform_rect_bbox(item->bounds()));
}

}  // namespace brivane::ui::canvas
