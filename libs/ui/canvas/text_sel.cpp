#include "ui/canvas/text_sel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <utility>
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

// The highlighted part [s, e) of a line (one of `lines`) and its x span, by the line's caret
// positions; none when the line takes no part in the selection [lo, hi).
struct LineSpan {
    std::size_t s = 0, e = 0;
    double x0 = 0, x1 = 0;
};
std::optional<LineSpan> line_span(const compose::FrameLines& lines, const compose::Line& line, std::size_t lo,
                                  std::size_t hi) {
    const std::size_t end = lines.end_byte(line);
    const std::size_t s = std::max(lo, lines.first_byte(line)), e = std::min(hi, end);
    const bool runs_on = end < hi;
    if (!(s <= e && (runs_on || s != e))) return std::nullopt;
    LineSpan out{s, e, compose::caret_x(lines, line, s), 0};
    if (runs_on) out.x1 = std::isnan(out.x0 + 3) ? line.end_x : std::max(line.end_x, out.x0 + 3);
    else out.x1 = compose::caret_x(lines, line, e);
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

// One frame's part of the inverse image: the frame's transform and its highlight.
struct Record {
    std::size_t frame = 0;
    geom::Affine t;
    const FrameHighlight* highlight = nullptr;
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

// The bands and selected glyphs of line `j` of `lines` for the selection [lo, hi), added to `out`;
// `intervals` is room for the work.
void line_highlight(FrameHighlight& out, std::vector<std::pair<double, double>>& intervals,
                    const compose::FrameLines& lines, std::size_t j, std::size_t lo, std::size_t hi) {
    const compose::Line& line = lines[j];
    const std::optional<LineSpan> span = line_span(lines, line, lo, hi);
    if (!span) return;
    const auto selected = [&](const compose::PlacedGlyph& g) {
        const std::size_t at = lines.byte_pos(line, g);
        return g.byte_len != 0 && at >= span->s && at < span->e;
    };
    const bool rtl = std::any_of(line.glyphs.begin(), line.glyphs.end(), [](const auto& g) { return g.rtl; });
    if (rtl) {
        intervals.clear();
        for (const compose::PlacedGlyph& g : line.glyphs)
            if (selected(g)) intervals.emplace_back(g.x, g.x + g.advance);
        std::stable_sort(intervals.begin(), intervals.end(),
                         [](const auto& a, const auto& b) { return std::strong_order(a.first, b.first) < 0; });
        std::optional<std::pair<double, double>> run;
        for (const auto& iv : intervals) {
            if (run && iv.first <= run->second + 0.5) {
                if (!std::isnan(iv.second)) run->second = std::max(run->second, iv.second);
                continue;
            }
            if (run) out.bands.push_back(band(line, run->first, run->second));
            run = iv;
        }
        if (run) out.bands.push_back(band(line, run->first, run->second));
    } else {
        out.bands.push_back(band(line, span->x0, span->x1));
    }
    for (std::size_t k = 0; k < line.glyphs.size(); ++k)
        if (line.glyphs[k].drawn && selected(line.glyphs[k])) out.glyphs.emplace_back(j, k);
}

void make_highlight(FrameHighlight& out, const compose::FrameText& frame, std::size_t lo, std::size_t hi) {
    static thread_local std::vector<std::pair<double, double>> intervals;
    out.bands.clear();
    out.glyphs.clear();
    for (std::size_t j = 0; j < frame.lines.size(); ++j) line_highlight(out, intervals, frame.lines, j, lo, hi);
}

// What a frame's highlight is made from in one line: its glyphs (an array that compositions
// share while it is unchanged, held here so that no other takes its address), its offsets from
// the frame's first text offset, and the metrics the bands take, bit for bit.
struct LineBasis {
    compose::LineGlyphs glyphs;
    std::size_t start = 0, end = 0;
    std::array<std::uint64_t, 4> metrics{};
};

std::array<std::uint64_t, 4> line_metrics(const compose::Line& line) {
    return {std::bit_cast<std::uint64_t>(line.baseline), std::bit_cast<std::uint64_t>(line.ascent),
            std::bit_cast<std::uint64_t>(line.descent), std::bit_cast<std::uint64_t>(line.end_x)};
}

// The highlights of the frames drawn lately, by frame index, each with what it was made from. A
// highlight depends only on the frame's lines and on the part of the selection inside the
// frame's text, both taken from the frame's first text offset: a draw takes it as it is while
// those are unchanged (under any view, after edits elsewhere that leave the frame's lines
// alone), and makes it again otherwise.
class HighlightCache {
public:
    // The most frames kept: those used last.
    static constexpr std::size_t KEEP = 32;

    const FrameHighlight& get(const compose::FrameText& frame, std::size_t index, std::size_t lo, std::size_t hi) {
        static const FrameHighlight none;
        if (frame.lines.empty()) return none;
        const compose::FrameLines& lines = frame.lines;
        std::size_t first = lines.first_byte(lines.front()), last = lines.end_byte(lines.front());
        for (const compose::Line& line : lines)
            first = std::min(first, lines.first_byte(line)), last = std::max(last, lines.end_byte(line));
        // Every line starts at `first` or later and ends at `last` or sooner, so the selection
        // cut to [first, last + 1] selects the same in each.
        const std::size_t end = std::max(first, last) + 1;
        const std::size_t a = std::clamp(lo, first, end) - first, b = std::clamp(hi, first, end) - first;
        // No part of the selection in the frame: nothing to make or keep.
        if (a == b) {
            frames_.erase(index);
            return none;
        }
        Kept& k = frames_[index];
        k.used = clock_;
        if (k.made && k.lo == a && k.hi == b && same_lines(k.lines, frame.lines, first)) return k.highlight;
        ++SELECTION_BANDS_BUILT;
        k.made = true;
        k.lo = a;
        k.hi = b;
        k.lines.clear();
        for (const compose::Line& line : frame.lines)
            k.lines.push_back(
                {line.glyphs, lines.first_byte(line) - first, lines.end_byte(line) - first, line_metrics(line)});
        make_highlight(k.highlight, frame, lo, hi);
        return k.highlight;
    }
    const FrameHighlight* find(std::size_t index) const {
        const auto it = frames_.find(index);
        return it == frames_.end() || !it->second.made ? nullptr : &it->second.highlight;
    }
    // A new draw begins.
    void tick() { ++clock_; }
    // Drops all but the KEEP frames used last (never those the last draw used).
    void trim() {
        if (frames_.size() <= KEEP) return;
        std::vector<std::uint64_t> uses;
        uses.reserve(frames_.size());
        for (const auto& [index, k] : frames_) uses.push_back(k.used);
        std::nth_element(uses.begin(), uses.begin() + std::ptrdiff_t(uses.size() - KEEP), uses.end());
        const std::uint64_t oldest_kept = uses[uses.size() - KEEP];
        std::erase_if(frames_, [&](const auto& entry) { return entry.second.used < oldest_kept; });
    }

    // Where the document's items lie, built once per set of spread records: looking each frame up
    // by a search of the document would cost every frame the items before it.
    const compose::ItemLocations& locations(const doc::Document& doc) {
        if (!locations_ || !locations_->built_from(doc))
            locations_ = std::make_shared<const compose::ItemLocations>(doc);
        return *locations_;
    }

private:
    struct Kept {
        std::vector<LineBasis> lines;
        std::size_t lo = 0, hi = 0;  // the selection cut to the frame's text, from its first offset
        FrameHighlight highlight;
        std::uint64_t used = 0;
        bool made = false;
    };
    static bool same_lines(const std::vector<LineBasis>& kept, const compose::FrameLines& lines, std::size_t first) {
        if (kept.size() != lines.size()) return false;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const compose::Line& line = lines[j];
            const LineBasis& was = kept[j];
            if (!was.glyphs.same(line.glyphs) || was.start != lines.first_byte(line) - first ||
                was.end != lines.end_byte(line) - first || was.metrics != line_metrics(line))
                return false;
        }
        return true;
    }

    std::unordered_map<std::size_t, Kept> frames_;
    std::shared_ptr<const compose::ItemLocations> locations_;
    std::uint64_t clock_ = 0;
};

// The interface's kept highlights.
HighlightCache& highlight_cache() {
    return kit::memory().get_or<HighlightCache>(kit::text_key({"selection_highlights"}), HighlightCache{});
}

// A frame's item and its transform to the canvas (as `item_canvas_xf`, by `where`); none when
// the item is missing or has no place on the canvas.
struct FramePlace {
    const doc::Item* item = nullptr;
    geom::Affine to_canvas;
};
std::optional<FramePlace> frame_place(const doc::Document& doc, std::span<const tools::SpreadSlot> slots,
                                      const compose::ItemLocations& where, doc::ItemId id) {
    const compose::ItemLocations::Place* at = where.find(id);
    const doc::Spread* spread = at ? doc.spread(at->spread) : nullptr;
    if (!spread) return std::nullopt;
    const std::vector<doc::Shared<doc::Item>>* list = &spread->items;
    const doc::Item* item = nullptr;
    for (const std::size_t i : at->path) {
        if (i >= list->size()) return std::nullopt;
        item = (*list)[i].get();
        if (const doc::Content::Group* g = item->content.group()) list = &g->items;
    }
    if (!item) return std::nullopt;
    for (const tools::SpreadSlot& slot : slots)
        if (slot.spread == at->spread)
            return FramePlace{item, at->path.size() < 2 ? slot.xf : slot.xf * doc.parent_xf({at->spread, at->path})};
    return std::nullopt;
}

// Renders the inverse image of `records` into a texture, or takes the pane's kept one, and draws it.
void draw_inverse(BrivaneApp& app, kit::Painter& painter, const Xf& xf, const doc::Document& doc,
                  const engine::DocState& state, const compose::ComposedStory& composed,
                  std::span<const Record> records, const FrameInfo& frame) {
    const double ppp = painter.pixels_per_point();
    float x0 = std::numeric_limits<float>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const Record& r : records)
        for (const Quad& q : r.highlight->bands)
            for (const geom::Point& p : q) {
                const kit::Vec2 s = xf.to_screen(r.t.apply(p));
                if (!std::isnan(s.x)) x0 = std::min(x0, s.x), x1 = std::max(x1, s.x);
                if (!std::isnan(s.y)) y0 = std::min(y0, s.y), y1 = std::max(y1, s.y);
            }
    const std::optional<InverseBox> box = inverse_box({x0, y0, x1, y1}, frame.clip, ppp);
    if (!box || !app.textures) return;
    const kit::Vec2 base{box->dest.x0, box->dest.y0};
    const doc::TextSel& ts = *state.selection.text;
    std::uint64_t count = 0;
    for (const Record& r : records) count += r.highlight->bands.size() + 7919 * r.highlight->glyphs.size();
    std::uint64_t key = mix(0, std::hash<std::string_view>{}("inverse_sel"));
    for (const std::uint64_t v :
         {state.uid, state.version, std::uint64_t(reinterpret_cast<std::uintptr_t>(state.doc.get())), ts.story.value,
          count, std::uint64_t(box->width), std::uint64_t(box->height),
          std::uint64_t(std::bit_cast<std::uint32_t>(base.x)), std::uint64_t(std::bit_cast<std::uint32_t>(base.y)),
          std::bit_cast<std::uint64_t>(xf.zoom), ts.anchor, ts.focus})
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
        for (const Record& r : records)
            for (const Quad& q : r.highlight->bands) {
                path.elements_mut().clear();
                path.move_to(q[0]);
                for (int i = 1; i < 4; ++i) path.line_to(q[i]);
                path.close_path();
                ctx.set_transform(a * r.t);
                ctx.fill_path(path);
            }
        const fonts::FontDb& db = fonts::FontDb::global();
        for (const Record& r : records)
            for (const auto& [line_at, glyph_at] : r.highlight->glyphs) {
                const compose::Line& line = composed.frames[r.frame].lines[line_at];
                const compose::PlacedGlyph& g = line.glyphs[glyph_at];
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
std::size_t SELECTION_BANDS_BUILT = 0;

FrameHighlight frame_highlight(const compose::FrameText& frame, std::size_t lo, std::size_t hi) {
    FrameHighlight out;
    canvas_text_sel::make_highlight(out, frame, lo, hi);
    return out;
}

const FrameHighlight* kept_highlight(std::size_t index) {
    const kit::IdMemory& memory = kit::memory();
    const auto* kept = memory.get<canvas_text_sel::HighlightCache>(kit::text_key({"selection_highlights"}));
    return kept ? kept->find(index) : nullptr;
}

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
            // Only the frames holding part of the table are looked up.
            const auto& tables = composed.frames[i].tables;
            if (std::none_of(tables.begin(), tables.end(), [&](const auto& f) { return f.table == cells->table; }))
                continue;
            const auto t = frame_xf(doc, slots, composed, i);
            if (!t) continue;
            for (const compose::TableFrag& frag : tables) {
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
                    if (const auto span = line_span(inner->frames.front().lines, line, lo, hi))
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
        HighlightCache& kept = highlight_cache();
        const compose::ItemLocations& where = kept.locations(doc);
        static thread_local std::vector<Record> records;
        static thread_local Polylines lines;
        records.clear();
        kept.tick();
        SELECTION_FRAMES_DRAWN = 0;
        SELECTION_BANDS_BUILT = 0;
        for (std::size_t i = 0; i < composed.frames.size(); ++i) {
            const std::optional<FramePlace> placed = frame_place(doc, slots, where, composed.frames[i].item);
            if (!placed) continue;
            const doc::Item& item = *placed->item;
            // Frames out of view are passed over: a selection through a long story would
            // otherwise cost the bands and glyphs of every page on every draw.
            if (!in_view(xf.rect(placed->to_canvas.transform_rect_bbox(item.bounds())), frame.clip)) continue;
            ++SELECTION_FRAMES_DRAWN;
            path_screen_into(item, xf, placed->to_canvas, lines);
            const kit::Rgba c = scale_colour(layer_colour(doc.layers, item.layer), 0.6);
            for (std::size_t k = 0; k < lines.size(); ++k) painter.polyline(lines[k], false, 1.0f, c);
            if (lo >= hi) continue;
            const FrameHighlight& h = kept.get(composed.frames[i], i, lo, hi);
            if (!h.bands.empty()) records.push_back({i, placed->to_canvas * doc.text_xf(item), &h});
        }
        if (!records.empty()) draw_inverse(app, painter, xf, doc, *state, composed, records, frame);
        records.clear();
        kept.trim();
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
