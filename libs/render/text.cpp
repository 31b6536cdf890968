/*
 * Turns composed text frames into filled outlines and paints them with their tables, overlays,
 * notes and anchored objects. Renderer::draw_text leaves out lines outside the visible box,
 * reduces tiny ones to bars, and asks GlyphCache::get for the paths of the rest. The cache answers
 * from an entry of the same composition, shares glyphs whose lines and run styles are unchanged,
 * or builds new ones through build_line, one path per run style in each line. Entries carry the
 * stamp of the render that last used them, and replacement, ageing and eviction all go by it.
 * Table cells and notes call draw_text again with a shifted transform, so it must restore its own
 * transform after each such cell.
 */
#include "render/text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>

#include "color/swatch.h"
#include "compose/composed.h"
#include "doc/anchored.h"
#include "doc/document.h"
#include "doc/story.h"
#include "fonts/fontdb.h"
#include "render/paint.h"
#include "render/renderer.h"

namespace brivane::render {

using geom::Affine;
using geom::BezPath;
using geom::Point;
using geom::Rect;

namespace {

// Unions that ignore NaN: a NaN side keeps what the boxes already united hold.
Rect unite(const Rect& a, const Rect& b) {
    return {std::fmin(a.x0, b.x0), std::fmin(a.y0, b.y0), std::fmax(a.x1, b.x1), std::fmax(a.y1, b.y1)};
}
// The first box is copied as it stands, NaN sides included; a later box with real numbers fills
// those sides in.
void unite_into(std::optional<Rect>& into, const Rect& r) { into = into ? unite(*into, r) : r; }

}  // namespace

// Maps each point through `a` and appends to what `out` already holds, so many glyphs can share
// one path. One outline element gives exactly one path element, and build_line counts on that when
// it reserves room.
void append_outline(const fonts::Outline& outline, const Affine& a, BezPath& out) {
    auto p = [&](const fonts::Point& q) { return a.apply(Point{q.x, q.y}); };
    auto& els = out.elements_mut();
    // Grown geometrically: a line's path takes glyph after glyph, and room for exactly one more
    // outline each time would copy the whole path for every glyph.
    if (const std::size_t need = els.size() + outline.elements.size(); need > els.capacity()) {
        // With 90 elements in a capacity of 100 and an outline of 20 more, 110 are needed and 200
        // are reserved.
        els.reserve(std::max(need, 2 * els.capacity()));
    }
    for (const fonts::PathEl& el : outline.elements) {
        switch (el.kind) {
            case fonts::PathEl::Kind::MoveTo: els.push_back(geom::PathEl::move_to(p(el.pts[0]))); break;
            case fonts::PathEl::Kind::LineTo: els.push_back(geom::PathEl::line_to(p(el.pts[0]))); break;
            case fonts::PathEl::Kind::QuadTo: els.push_back(geom::PathEl::quad_to(p(el.pts[0]), p(el.pts[1]))); break;
            case fonts::PathEl::Kind::CurveTo:
                els.push_back(geom::PathEl::curve_to(p(el.pts[0]), p(el.pts[1]), p(el.pts[2])));
                break;
            case fonts::PathEl::Kind::ClosePath: els.push_back(geom::PathEl::close_path()); break;
        }
    }
}

// ---- building lines

namespace {

// `n` rounded up to one of a few sizes a power of two holds (eight steps to each doubling): the
// paths of lines built again while typing then fit exactly the room earlier ones left.
std::size_t size_class(std::size_t n) {
    // Small counts stay exact. This also keeps zero away from the `n - 1` below and makes `top` at
    // least 6, so the shift by `top - 3` cannot be negative.
    if (n <= 64) return n;
    const int top = std::bit_width(n - 1) - 1;  // 2^top < n <= 2^(top + 1)
    // For n = 100, top is 6 and the step is 8, giving 104; for n = 129, top is 7 and the step is
    // 16, giving 144. An n of 128 is already a multiple of its step and stays 128.
    const std::size_t step = std::size_t(1) << (top - 3);
    return (n + step - 1) / step * step;
}

}  // namespace

// Works in two passes: the first emits decorations, fetches outlines and counts elements per
// style; the second places the outlines in paths of the right size. `bounds` stays empty when
// nothing is drawn, and draw_text then skips the line. `source` and `baseline` are left for the
// caller, and build sets them.
LineGlyphs build_line(const fonts::FontDb& db, const compose::ComposedStory& story, const compose::Line& line,
                      bool vertical) {
    LineGlyphs out;
    // First the decorations, the outlines and the room each style's path needs, so that every
    // path is made once at its size: a line's glyphs are many, and a path grown glyph by glyph
    // leaves the heap strewn with the sizes it outgrew.
    struct Drawn {
        // Shared ownership keeps the outline alive from the first pass to the second.
        std::shared_ptr<const fonts::Outline> outline;
        compose::PlacedGlyph glyph;
        std::size_t path = 0;  // index into out.paths
    };
    std::vector<Drawn> drawn;
    drawn.reserve(line.glyphs.size());
    std::vector<std::size_t> room;  // per path, its elements
    for (const compose::PlacedGlyph& g : line.glyphs) {
        // The range check here is what lets the second pass and the bounds loop index story.styles
        // without checking again.
        if (!g.drawn || g.style >= story.styles.size()) continue;
        const compose::RunStyle& s = story.styles[g.style];
        // Decorations follow the line's baseline, one per glyph, spaces included.
        if (s.underline) {
            // y grows downwards: with a baseline of 100, an offset of 2 and a weight of 0.5, the
            // bar runs from 102 to 102.5.
            const double y0 = line.baseline + s.underline_offset;
            out.decos.push_back(
                {{g.x, y0, g.x + g.advance, y0 + s.underline_weight}, s.underline_color, s.underline_tint});
        }
        if (s.strikethrough) {
            const double y0 = line.baseline + s.strike_offset;
            out.decos.push_back({{g.x, y0, g.x + g.advance, y0 + s.strike_weight}, s.strike_color, s.strike_tint});
        }
        // This comes after the decorations on purpose: a glyph without a face or with an empty
        // outline, such as a space, still gets its underline and strikethrough.
        if (!g.face.get()) continue;
        auto outline = db.outline(*g.face, g.glyph_id);
        if (!outline || outline->empty()) continue;
        // One path per style, kept in the order the styles first appear on the line, which is also
        // the order draw_text paints them in.
        auto path = std::find_if(out.paths.begin(), out.paths.end(), [&](const auto& p) { return p.first == g.style; });
        if (path == out.paths.end()) {
            out.paths.emplace_back(g.style, BezPath{});
            room.push_back(0);
            // Taken afresh because emplace_back may move the vector and leave the earlier iterator
            // dangling.
            path = out.paths.end() - 1;
        }
        // An index rather than a pointer, since a later style can still make out.paths reallocate.
        const auto index = std::size_t(path - out.paths.begin());
        room[index] += outline->elements.size();
        drawn.push_back({std::move(outline), g, index});
    }
    // All paths exist and all counts are final here, so the appends below find their room and do
    // not reallocate.
    for (std::size_t i = 0; i < out.paths.size(); ++i) out.paths[i].second.elements_mut().reserve(size_class(room[i]));
    for (const Drawn& d : drawn) {
        const compose::PlacedGlyph& g = d.glyph;
        const compose::RunStyle& s = story.styles[g.style];
        // The shear is measured from the baseline, so a glyph leans without its foot moving. A
        // skew of 45 degrees gives k = -1, and a point 10 above the baseline (scaled y of -10)
        // shifts 10 to the right.
        const double k = s.skew == 0 ? 0.0 : -std::tan(s.skew * std::numbers::pi / 180.0);
        Affine m{g.scale_x, 0, k * g.scale_y, g.scale_y, g.x, line.baseline + g.y};
        if (vertical) {
            // The vertical transform goes on the left so that it acts on the glyph already placed
            // on its line. Where there is none for a glyph, the plain placement stands.
            if (const auto v = line.vertical_xf(g)) m = *v * m;
        }
        append_outline(*d.outline, m, out.paths[d.path].second);
    }
    for (const auto& [style, path] : out.paths) {
        const compose::RunStyle& s = story.styles[style];
        // A centred stroke reaches half its weight past the outline, so growing the box by the
        // whole weight leaves a margin: a weight of 2 reaches out 1 and the box grows by 2.
        // Without this, draw_text could cull a line whose stroke is still in view.
        const double w = s.stroke == doc::SWATCH_NONE ? 0.0 : s.stroke_weight;
        unite_into(out.bounds, path.bounding_box().inflate(w, w));
    }
    // Decorations count towards the bounds too, otherwise a line of underlined spaces would have
    // none and would not be drawn.
    for (const LineDeco& d : out.decos) unite_into(out.bounds, d.rect);
    return out;
}

// ---- the cache

namespace {

template <class T>
std::size_t vector_bytes(const std::vector<T>& v) {
    // Counts capacity, not size, because the cache budget is about memory held.
    return v.capacity() * sizeof(T);
}

// Every line pointer must be set before this is called, as each one is dereferenced. A line shared
// with another FrameGlyphs is counted in full in both, so the sum is an estimate that leans high
// for shared lines.
std::size_t glyphs_bytes(const FrameGlyphs& g) {
    std::size_t n = sizeof(FrameGlyphs) + vector_bytes(g.lines) + vector_bytes(g.styles) + vector_bytes(g.style_values);
    for (const auto& line : g.lines) {
        const LineGlyphs& l = *line;
        n += sizeof(LineGlyphs) + 16 + vector_bytes(l.paths) + vector_bytes(l.decos);  // with its control block
        for (const auto& [style, path] : l.paths) n += vector_bytes(path.elements());
        // A capacity above 15 is taken to mean that the name lives on the heap, with one byte more
        // for its terminator: a capacity of 30 adds 31.
        for (const LineDeco& d : l.decos) n += d.color.capacity() > 15 ? d.color.capacity() + 1 : 0;
    }
    return n;
}

// The glyphs of `frame` of `story`, from the process-wide font database. The lines of `was`, an
// earlier composition's glyphs of the frame made with the same run styles, are taken as they are
// where this frame holds the same composed glyphs at the same baseline; the others are let go
// before the new ones are built, so that these take the room those leave.
std::shared_ptr<const FrameGlyphs> build(const compose::ComposedStory& story, const compose::FrameText& frame,
                                         std::shared_ptr<const FrameGlyphs> was) {
    auto glyphs = std::make_shared<FrameGlyphs>();
    glyphs->lines.resize(frame.lines.size());
    if (was) {
        std::size_t next = 0;  // where in `was` to look first: lines keep their order
        for (std::size_t i = 0; i < frame.lines.size(); ++i) {
            const compose::Line& line = frame.lines[i];
            if (line.glyphs.empty()) continue;
            // The baseline is part of the path coordinates, so a line that moved needs new paths
            // even when its glyphs are the same.
            const auto same = [&](const std::shared_ptr<const LineGlyphs>& l) {
                return l->source.same(line.glyphs) && l->baseline == line.baseline;
            };
            auto it = std::find_if(was->lines.begin() + std::ptrdiff_t(std::min(next, was->lines.size())),
                                   was->lines.end(), same);
            if (it == was->lines.end()) it = std::find_if(was->lines.begin(), was->lines.end(), same);
            if (it == was->lines.end()) continue;
            glyphs->lines[i] = *it;
            next = std::size_t(it - was->lines.begin()) + 1;
        }
        // This frees the lines not taken over only when it is the last reference, which is why get
        // drops the cache entry and moves its own pointer in here.
        was.reset();
    }
    const fonts::FontDb& db = fonts::FontDb::global();
    for (std::size_t i = 0; i < frame.lines.size(); ++i) {
        const compose::Line& line = frame.lines[i];
        if (!glyphs->lines[i]) {
            auto built = std::make_shared<LineGlyphs>(build_line(db, story, line, frame.vertical));
            // A later build compares against these two values to decide whether it can reuse the
            // line, so they are set before the line is stored as const.
            built->source = line.glyphs;
            built->baseline = line.baseline;
            glyphs->lines[i] = std::move(built);
        }
        for (const compose::PlacedGlyph& g : line.glyphs) {
            // Skipping repeats of the previous style keeps the list short before sorting: styles 3
            // 3 3 5 3 are pushed as 3 5 3, and end up as 3 5.
            if (g.drawn && (glyphs->styles.empty() || glyphs->styles.back() != g.style)) {
                glyphs->styles.push_back(g.style);
            }
        }
    }
    std::sort(glyphs->styles.begin(), glyphs->styles.end());
    glyphs->styles.erase(std::unique(glyphs->styles.begin(), glyphs->styles.end()), glyphs->styles.end());
    glyphs->styles.shrink_to_fit();
    // `styles` is sorted, so indices past the end of the story's list all come last and
    // style_values[k] still belongs to styles[k].
    for (const std::uint32_t i : glyphs->styles) {
        if (i < story.styles.size()) glyphs->style_values.push_back(story.styles[i]);
    }
    // Measured last, once every vector has its final capacity. The cache adds this figure and
    // later subtracts it, so it must not change afterwards.
    glyphs->cost = glyphs_bytes(*glyphs);
    return glyphs;
}

// Whether `glyphs` draw with `now` as with the run styles they were built from.
bool same_styles(const FrameGlyphs& glyphs, const std::vector<compose::RunStyle>& now) {
    // Indices inside the list they were built from come first, sorted, with their values.
    for (std::size_t k = 0; k < glyphs.styles.size(); ++k) {
        const std::uint32_t i = glyphs.styles[k];
        // With built indices 1, 3 and 7 and a list that had 4 styles, only 1 and 3 have values.
        // Index 7 then matches only if the new list is also too short to hold it.
        const bool in_was = k < glyphs.style_values.size(), in_now = i < now.size();
        if (in_was != in_now || (in_was && glyphs.style_values[k] != now[i])) return false;
    }
    return true;
}

// Whether `a` and `b` name one composition: alive or not, its control block stays while either lives.
template <class A, class B>
bool same_owner(const A& a, const B& b) {
    // Comparing owners needs no lock and also works for expired pointers, whereas a plain address
    // could belong to a new story placed where a dead one was.
    return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

// The seed is drawn once, because a key must keep its hash for as long as entries_ holds it. The
// map's iteration order differs with the seed, so nothing may depend on it.
GlyphCache::GlyphCache() : entries_(0, Hash{std::random_device{}()}) {}

std::size_t GlyphCache::Hash::operator()(const Key& k) const {
    // splitmix64 over the seeded words: identifiers differ in few low bits.
    auto mix = [](std::uint64_t x) {
        x += 0x9e3779b97f4a7c15ull;
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        return x ^ (x >> 31);
    };
    // The story is mixed before the item is xored in; a plain xor would send every pair of equal
    // numbers, such as 5 and 5, to the same value 0.
    return std::size_t(mix(mix(k.story ^ seed) ^ k.item.value));
}

// Tries three sources in order of cost: the entry of this very composition, glyphs of an earlier
// composition that share the line body, and a new build that takes over matching lines. The last
// two end in add, which records the result under the new composition.
std::shared_ptr<const FrameGlyphs> GlyphCache::get(const std::shared_ptr<const compose::ComposedStory>& story,
                                                   const compose::FrameText& frame) {
    const void* lines = frame.lines.identity();
    std::shared_ptr<const FrameGlyphs> glyphs;
    // The glyphs of the frame as last drawn, where the run styles they read are unchanged.
    std::shared_ptr<const FrameGlyphs> was;
    if (const auto it = entries_.find(Key{story->story.value, frame.item}); it != entries_.end()) {
        std::vector<Entry>& list = it->second;
        for (Entry& e : list) {
            if (!same_owner(e.story, story)) continue;
            // Marks the entry as used in this render, so that add, age and evict leave it alone
            // until the stamp moves on.
            e.stamp = stamp;
            return e.glyphs;
        }
        // An earlier composition's glyphs of the very lines this one took over.
        for (const Entry& e : list) {
            // The null test keeps two frames without a line body from passing as equal. Writing
            // direction is compared because it changes how the glyphs are placed in their paths.
            if (lines && e.lines.identity() == lines && e.vertical == frame.vertical &&
                same_styles(*e.glyphs, story->styles)) {
                glyphs = e.glyphs;
                break;
            }
        }
        // The entries the new one replaces go before it is built, so that its paths take the
        // room theirs leave rather than the heap growing by a frame a keystroke.
        if (!glyphs) {
            std::erase_if(list, [&](Entry& e) {
                // An entry already used in this render stays, since another composition of the
                // same frame is still being drawn from it.
                if (e.stamp >= stamp) return false;
                if (e.vertical == frame.vertical && same_styles(*e.glyphs, story->styles)) was = e.glyphs;
                // The tallies are corrected while the entry still exists; `was` now holds the
                // glyphs so build can pick from them.
                drop(e);
                return true;
            });
        }
    }
    if (!glyphs) glyphs = build(*story, frame, std::move(was));
    add(story, frame.item, Entry{{}, glyphs, frame.lines, frame.vertical, stamp});
    return glyphs;
}

// Stores glyphs made elsewhere. Without a line body the entry is found by its composition alone,
// though a later build for a frame that is not vertical may still take lines from it.
void GlyphCache::insert(const std::shared_ptr<const compose::ComposedStory>& story, doc::ItemId item,
                        std::shared_ptr<const FrameGlyphs> glyphs) {
    add(story, item, Entry{{}, std::move(glyphs), {}, false, stamp});
}

// Keeps one entry per composition under a key and brings all tallies up to date. `entry.glyphs`
// must not be null, as its cost is read here.
void GlyphCache::add(const std::shared_ptr<const compose::ComposedStory>& story, doc::ItemId item, Entry entry) {
    std::vector<Entry>& list = entries_[Key{story->story.value, item}];
    // The same composition's entry, and those of compositions this render no longer draws.
    std::erase_if(list, [&](Entry& e) {
        // At stamp 8, another composition's entry stays if it was used at 8 and goes if it was
        // last used at 7.
        if (!same_owner(e.story, story) && e.stamp >= stamp) return false;
        drop(e);
        return true;
    });
    hold(entry.lines);
    total_ += entry.glyphs->cost;
    ++count_;
    entry.story = story;
    entry.stamp = stamp;
    list.push_back(std::move(entry));
    // The new entry carries the current stamp, so neither eviction nor ageing can remove it.
    if (total_ > EVICT_ABOVE) evict();
    // Runs the full sweep once per stamp, on the first add, rather than on every add.
    if (aged_at_ != stamp) age();
}

void GlyphCache::age() {
    aged_at_ = stamp;
    // This early no entry can be old enough to go, so the walk is spared.
    if (stamp <= KEEP_RENDERS) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        std::erase_if(it->second, [&](Entry& e) {
            // Adding to the older stamp avoids an unsigned subtraction that could wrap. If
            // KEEP_RENDERS were 4, then at stamp 10 an entry last used at 6 would stay and one
            // last used at 5 would go.
            if (e.stamp + KEEP_RENDERS >= stamp) return false;
            drop(e);
            return true;
        });
        it = it->second.empty() ? entries_.erase(it) : std::next(it);
    }
}

// Needs a non-null story. An entry whose composition has died locks to null and so cannot match,
// and asking does not refresh the entry's stamp.
bool GlyphCache::contains(const compose::ComposedStory* story, doc::ItemId item) const {
    const auto it = entries_.find(Key{story->story.value, item});
    return it != entries_.end() && std::any_of(it->second.begin(), it->second.end(),
                                               [&](const Entry& e) { return e.story.lock().get() == story; });
}

// Resets the tallies directly instead of dropping entry by entry. Glyphs already handed out live
// on through their holders' shared pointers.
void GlyphCache::clear() {
    entries_.clear();
    bodies_.clear();
    count_ = total_ = lines_bytes_ = 0;
}

// Several entries can share one line body, so its bytes are charged to the total once and counted
// by reference: two entries on a body of 4000 bytes add 4000, not 8000.
void GlyphCache::hold(const compose::FrameLines& lines) {
    const void* id = lines.identity();
    if (!id) return;
    auto [it, fresh] = bodies_.try_emplace(id);
    if (fresh) {
        std::size_t bytes = sizeof(std::vector<compose::Line>) + lines.capacity() * sizeof(compose::Line);
        for (const compose::Line& l : lines) bytes += l.glyphs.heap_bytes();
        // The charged size is remembered so that release subtracts exactly what was added.
        it->second.bytes = bytes;
        lines_bytes_ += bytes;
        total_ += bytes;
    }
    ++it->second.refs;
}

void GlyphCache::release(const compose::FrameLines& lines) {
    const auto it = bodies_.find(lines.identity());
    // The reference count falls only when a record is found. A null identity has no record,
    // because hold does not make one, so releasing it does nothing.
    if (it == bodies_.end() || --it->second.refs > 0) return;
    lines_bytes_ -= it->second.bytes;
    total_ -= it->second.bytes;
    bodies_.erase(it);
}

// Adjusts the tallies only; the caller must erase the entry itself right after, or it would be
// subtracted again later.
void GlyphCache::drop(Entry& e) {
    total_ -= e.glyphs->cost;
    --count_;
    release(e.lines);
}

// Removes the least recently used entries until the total is down to EVICT_TO. Starting at one
// limit and stopping at another keeps a full cache from evicting on every add.
void GlyphCache::evict() {
    struct Aged {
        std::uint64_t stamp;
        Key key;
        // Entries are remembered by key and owner, not by pointer, because erasing from a list
        // moves the entries behind it.
        std::weak_ptr<const compose::ComposedStory> story;
    };
    std::vector<Aged> list;
    list.reserve(count_);
    for (const auto& [key, entries] : entries_) {
        for (const Entry& e : entries) list.push_back({e.stamp, key, e.story});
    }
    std::sort(list.begin(), list.end(), [](const Aged& a, const Aged& b) { return a.stamp < b.stamp; });
    for (const Aged& a : list) {
        // Stops at the first entry of the current render, so the total may stay above EVICT_TO
        // when this render alone needs more than that.
        if (total_ <= EVICT_TO || a.stamp >= stamp) break;
        const auto it = entries_.find(a.key);
        if (it == entries_.end()) continue;
        std::erase_if(it->second, [&](Entry& e) {
            if (!same_owner(e.story, a.story)) return false;
            drop(e);
            return true;
        });
        if (it->second.empty()) entries_.erase(it);
    }
}

// ---- overlays

std::vector<OverlayMark> overlay_marks(const doc::Document& doc, const RenderOptions& opts,
                                       const compose::ComposedStory& story, const compose::FrameText& frame,
                                       double px) {
    // The marks are painted in the order they are added, so a later kind lies over an earlier one.
    // `px` is the size of one device pixel in text units, used for marks that should keep their
    // thickness at any zoom.
    std::vector<OverlayMark> out;
    const auto& styles = story.styles;
    auto style_of = [&](const compose::PlacedGlyph& g) -> const compose::RunStyle* {
        return g.style < styles.size() ? &styles[g.style] : nullptr;
    };
    auto any_style = [&](auto&& has) { return std::any_of(styles.begin(), styles.end(), has); };
    auto add = [&](BezPath path, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        out.push_back({std::move(path), r, g, b, a});
    };
    auto add_rect = [&](const Rect& rect, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        add(BezPath::from_rect(rect), r, g, b, a);
    };
    auto glyph_boxes = [&](bool compose::RunStyle::*flag, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                           std::uint8_t a) {
        // A look through the styles spares the walk over all glyphs when no style has the flag.
        if (!any_style([&](const compose::RunStyle& s) { return s.*flag; })) return;
        for (const compose::Line& line : frame.lines) {
            for (const compose::PlacedGlyph& gl : line.glyphs) {
                const compose::RunStyle* s = style_of(gl);
                // Written as a negation so that a NaN advance is left out along with zero and
                // negative ones.
                if (!s || !(s->*flag) || !(gl.advance > 0)) continue;
                add_rect({gl.x, line.baseline - line.ascent, gl.x + gl.advance, line.baseline + line.descent}, r, g, b,
                         a);
            }
        }
    };

    if (opts.highlight_substituted_fonts) glyph_boxes(&compose::RunStyle::missing_font, 255, 166, 214, 255);
    if (opts.highlight_keeps) {
        for (const compose::Line& l : frame.lines) {
            if (l.keep_violation)
                add_rect({l.left, l.baseline - l.ascent, l.right, l.baseline + l.descent}, 255, 236, 120, 255);
        }
    }
    if (opts.highlight_hj) {
        for (const compose::Line& l : frame.lines) {
            if (l.spacing < 1) continue;
            // A line shorter than one unit still gets a box one unit wide.
            const Rect box{l.left, l.baseline - l.ascent, std::max(l.end_x, l.left + 1), l.baseline + l.descent};
            if (l.spacing == 1) add_rect(box, 255, 246, 176, 255);
            else if (l.spacing == 2) add_rect(box, 255, 234, 112, 255);
            else add_rect(box, 255, 216, 48, 255);
        }
    }
    if (opts.highlight_custom_tracking) glyph_boxes(&compose::RunStyle::custom_spacing, 176, 236, 176, 255);
    if (opts.show_tag_markers && any_style([](const compose::RunStyle& s) { return s.xml_tag.has_value(); })) {
        // The stroke thickness does not fall below 0.3 units: at ten pixels to the unit px is 0.1,
        // so t is 0.3 and the arms are 0.25 long; at px = 0.5, t is 0.5 and the arms 1.25.
        const double t = std::max(px, 0.3), w = 2.5 * px, h = t / 2;
        for (const compose::Line& l : frame.lines) {
            std::vector<compose::PlacedGlyph> text;
            // Glyphs that stand for no source bytes are left out, so they neither split a tagged
            // run nor set where its brackets go.
            for (const compose::PlacedGlyph& g : l.glyphs)
                if (g.byte_len != 0) text.push_back(g);
            const double top = l.baseline - l.ascent, bottom = l.baseline + l.descent;
            for (std::size_t i = 0; i < text.size();) {
                const compose::RunStyle* s = style_of(text[i]);
                if (!s || !s->xml_tag) {
                    ++i;
                    continue;
                }
                const std::string& tag = *s->xml_tag;
                std::size_t j = i + 1;
                // The run grows by tag name, not style index, so a change of font inside one tag
                // does not break it. It ends with the line, and each line gets its own pair of
                // brackets.
                while (j < text.size()) {
                    const compose::RunStyle* n = style_of(text[j]);
                    if (!n || !n->xml_tag || *n->xml_tag != tag) break;
                    ++j;
                }
                // This colour stands when the document's list has no tag of that name.
                std::uint8_t r = 100, g = 100, b = 220;
                const auto& tags = doc.xml->tags;
                if (const auto it =
                        std::find_if(tags.begin(), tags.end(), [&](const auto& x) { return x.name == tag; });
                    it != tags.end()) {
                    r = it->color.r, g = it->color.g, b = it->color.b;
                }
                const double x0 = text[i].x, x1 = text[j - 1].x + text[j - 1].advance;
                // Three bars form the opening bracket with its arms pointing right, and three more
                // the closing one with its arms pointing left.
                add_rect({x0 - h, top, x0 + h, bottom}, r, g, b, 255);
                add_rect({x0, top, x0 + w, top + t}, r, g, b, 255);
                add_rect({x0, bottom - t, x0 + w, bottom}, r, g, b, 255);
                add_rect({x1 - h, top, x1 + h, bottom}, r, g, b, 255);
                add_rect({x1 - w, top, x1, top + t}, r, g, b, 255);
                add_rect({x1 - w, bottom - t, x1, bottom}, r, g, b, 255);
                i = j;
            }
        }
    }
    if (opts.show_added_text) glyph_boxes(&compose::RunStyle::inserted, 120, 190, 255, 110);
    if (opts.show_note_anchors) {
        const auto found = doc.stories.find(story.story);
        if (found != doc.stories.end() && !found->second->editorial.empty()) {
            const doc::StoryText& text = found->second->text;
            for (const compose::Line& l : frame.lines) {
                for (const compose::PlacedGlyph& g : l.glyphs) {
                    const std::size_t at = frame.lines.byte_pos(l, g);
                    // U+E010 as UTF-8; its lead byte is a character boundary by itself.
                    if (at >= text.size() || text.size() - at < 3 || text.substr(at, 3) != "\xEE\x80\x90") continue;
                    // With an ascent of 10 and a baseline of 100, the triangle spans 2.5 either
                    // side of x at 90 and points down to 94.5, while the pole starts at 94 and so
                    // overlaps its tip. The floor of 4 keeps the flag visible in tiny text.
                    const double s = std::max(l.ascent, 4.0), x = g.x, b = l.baseline;
                    BezPath flag;
                    flag.move_to({x - 0.25 * s, b - s});
                    flag.line_to({x + 0.25 * s, b - s});
                    flag.line_to({x, b - 0.55 * s});
                    flag.close_path();
                    add(std::move(flag), 232, 160, 32, 255);
                    add_rect({x - 0.03 * s, b - 0.6 * s, x + 0.03 * s, b + l.descent / 2}, 232, 160, 32, 255);
                }
            }
        }
    }
    if (opts.show_conditions && !doc.conditions.empty() &&
        any_style([](const compose::RunStyle& s) { return s.condition.has_value(); })) {
        for (const compose::Line& l : frame.lines) {
            for (const compose::PlacedGlyph& g : l.glyphs) {
                const compose::RunStyle* s = style_of(g);
                if (!g.drawn || !(g.advance > 0) || !s || !s->condition) continue;
                const auto& list = doc.conditions;
                const auto c =
                    std::find_if(list.begin(), list.end(), [&](const auto& x) { return x.name == *s->condition; });
                // A condition name that the document does not list gets no mark.
                if (c == list.end()) continue;
                const double y = l.baseline + 0.6 * l.descent;
                // The bar is two device pixels high at any zoom, as its height is given in `px`.
                add_rect({g.x, y, g.x + g.advance, y + 2 * px}, c->color.r, c->color.g, c->color.b, 255);
            }
        }
    }
    return out;
}

// ---- drawing

void Renderer::draw_text(raster::Context& ctx, const DrawEnv& env,
                         const std::shared_ptr<const compose::ComposedStory>& story, const compose::FrameText& frame,
                         const Affine& xf) {
    // A transform that flattens the text to a line or a point shows nothing and has no usable
    // inverse.
    if (!story || std::abs(xf.determinant()) < 1e-12) return;
    const auto inverse = xf.inverse();
    if (!inverse) return;
    // Cells, notes and anchored objects can lead back into drawing text, so the depth is counted
    // before the limit is tested and endless nesting is cut off.
    const DepthGuard depth(depth_);
    if (depth_ > MAX_DRAW_DEPTH) return;

    const Affine t = env.view * xf;
    // The visible rectangle in text space.
    const Rect& v = env.visible;
    // env.visible lies in the space xf maps into, so it comes back through the inverse of xf,
    // without the view. All four corners are needed because a rotation can make any of them the
    // outermost; the resulting box may be larger than the real view but does not miss part of it.
    const Point c[4] = {inverse->apply({v.x0, v.y0}), inverse->apply({v.x1, v.y0}), inverse->apply({v.x0, v.y1}),
                        inverse->apply({v.x1, v.y1})};
    Rect local{c[0].x, c[0].y, c[0].x, c[0].y};
    for (const Point& p : c) local = unite(local, Rect::from_point(p));
    auto overlaps = [&](const Rect& r) {
        // The comparisons are strict, so boxes that merely touch do not overlap, and a NaN side
        // makes the test fail.
        return r.x0 < local.x1 && r.y0 < local.y1 && r.x1 > local.x0 && r.y1 > local.y0;
    };

    const auto& swatches = env.doc.swatches;
    // Makes (name, tint) the paint; false when the swatch paints nothing.
    auto paint = [&](const std::string& name, float tint) {
        const auto colour = color::swatch::resolve(swatches, name, tint);
        if (colour) set_paint(ctx, color_of(*colour, 1.0f));
        return colour.has_value();
    };
    ctx.set_transform(t);

    for (const compose::Deco& d : frame.decos) {
        const Rect r{d.x0, d.y0, d.x1, d.y1};
        if (overlaps(r) && paint(d.color, d.tint)) ctx.fill_rect(r);
    }

    for (const compose::TableFrag& table : frame.tables) {
        const double half = 0.5 * env.pt_per_px;
        // All fills go down before any cell's content. Each is grown by half a pixel a side so
        // that neighbours leave no hairline between them, and that overlap would otherwise cover
        // the next cell's text.
        for (const compose::PlacedCell& cell : table.cells) {
            if (cell.fill && paint(*cell.fill, cell.fill_tint)) ctx.fill_rect(cell.rect.inflate(half, half));
        }
        for (const compose::PlacedCell& cell : table.cells) {
            if (cell.graphic) {
                const BezPath clip = BezPath::from_rect(cell.content);
                ctx.set_transform(t);
                {
                    raster::LayerGuard layer(ctx, &clip, std::nullopt, std::nullopt);
                    draw_graphic(ctx, env, *cell.graphic, xf * Affine::translate({cell.content.x0, cell.content.y0}));
                    ctx.set_transform(t);
                }
            } else if (cell.composed && !cell.composed->frames.empty()) {
                draw_text(ctx, env, cell.composed, cell.composed->frames.front(),
                          xf * Affine::translate({cell.origin.x, cell.origin.y}));
                // The nested call sets its own transform, while the cells and strokes that follow
                // are in this frame's coordinates.
                ctx.set_transform(t);
            }
        }
        // Strokes come after every cell so that fills and contents do not cover the borders.
        for (const compose::StrokeSeg& seg : table.strokes) {
            if (!paint(seg.color, seg.tint)) continue;
            raster::StrokeStyle style;
            style.width = seg.weight;
            style.miter_limit = 4;
            style.join = raster::Join::Round;
            style.start_cap = style.end_cap = raster::Cap::Square;
            if (seg.kind.is<doc::StrokeType::Dotted>()) {
                // A dash of length zero with round caps is a dot as wide as the stroke: at a
                // weight of 2 the dots are 2 across with their centres 4 apart.
                style.dashes = {0.0, 2 * seg.weight};
                style.start_cap = style.end_cap = raster::Cap::Round;
            } else if (const auto* dashed = seg.kind.get<doc::StrokeType::Dashed>();
                       dashed && !dashed->pattern.empty()) {
                style.dashes = dashed->pattern;
                // Butt caps keep each dash at its pattern length; square ones would lengthen it by
                // half the weight at both ends. An empty pattern does not get here and is drawn
                // solid.
                style.start_cap = style.end_cap = raster::Cap::Butt;
            }
            BezPath line;
            line.move_to({seg.x0, seg.y0});
            line.line_to({seg.x1, seg.y1});
            ctx.stroke_path(line, style);
        }
    }

    // The scale as the square root of the area factor, which ignores rotation: stretching by 4 one
    // way and 1 the other gives 2.
    const double s = std::sqrt(std::abs(t.determinant()));
    if (env.opts.highlight_substituted_fonts || env.opts.highlight_keeps || env.opts.highlight_hj ||
        env.opts.highlight_custom_tracking || env.opts.show_tag_markers || env.opts.show_added_text ||
        env.opts.show_note_anchors || env.opts.show_conditions) {
        const double px = 1.0 / std::max(s, 1e-9);
        ctx.set_transform(t);
        // Painted before the glyphs, so the highlights lie behind the text.
        for (const OverlayMark& m : overlay_marks(env.doc, env.opts, *story, frame, px)) {
            set_paint(ctx, DisplayColor::fixed(m.r, m.g, m.b, m.a));
            ctx.fill_path(m.path);
        }
    }

    // Lines in view, and the bars of those too small to read.
    std::vector<std::size_t> drawn;
    BezPath greek;
    for (std::size_t i = 0; i < frame.lines.size(); ++i) {
        const compose::Line& l = frame.lines[i];
        if (l.glyphs.empty()) continue;
        // Starting from NaN lets fmin take the first glyph's x, with no made-up starting value.
        double x_min = NAN, x_max = l.end_x;
        for (const compose::PlacedGlyph& g : l.glyphs) {
            x_min = std::fmin(x_min, g.x);
            x_max = std::fmax(x_max, g.x + std::max(g.advance, 0.0));
        }
        // Glyphs may reach outside their advance or the line's ascent and descent, so the test box
        // is widened by the ascent, or by at least 1.
        const double pad = std::max(l.ascent, 1.0);
        // The whole test is negated so that a NaN coordinate leaves the line out.
        if (!(x_min - pad < local.x1 && x_max + pad > local.x0 && l.baseline - l.ascent - pad < local.y1 &&
              l.baseline + std::max(l.descent, 0.0) + pad > local.y0)) {
            continue;
        }
        // With a scale of 0.25, an ascent of 8 comes to 2 device pixels, so a limit of 3 turns the
        // line into a bar. A limit of 0 turns this off.
        if (env.opts.greek_below > 0 && s * l.ascent < env.opts.greek_below) {
            const double x0 = l.glyphs.front().x;
            if (l.end_x > x0) {
                greek.move_to({x0, l.baseline - l.ascent / 2});
                greek.line_to({l.end_x, l.baseline - l.ascent / 2});
                greek.line_to({l.end_x, l.baseline});
                greek.line_to({x0, l.baseline});
                greek.close_path();
            }
            continue;
        }
        drawn.push_back(i);
    }

    if (!drawn.empty()) {
        // Asked for only when some line is large enough to read, so a page seen from afar builds
        // no outlines. Holding the pointer keeps the glyphs alive whatever the cache drops.
        const std::shared_ptr<const FrameGlyphs> fg = glyphs_.get(story, frame);
        const auto& styles = story->styles;
        // An empty outer value means the fill is not resolved yet; a set outer value around an
        // empty inner one means the swatch paints nothing. Each style is thus resolved at most
        // once per call.
        std::vector<std::optional<std::optional<DisplayColor>>> fills(styles.size());
        const bool black_overprints = env.opts.overprint_preview && env.doc.settings->overprintBlack;
        ctx.set_transform(t);
        for (const std::size_t i : drawn) {
            // `drawn` is in ascending order, so once one index is past the glyphs' lines all later
            // ones are too.
            if (i >= fg->lines.size()) break;
            const LineGlyphs& lg = *fg->lines[i];
            if (!lg.bounds || !overlaps(*lg.bounds)) continue;
            for (const auto& [index, path] : lg.paths) {
                if (index >= styles.size()) continue;
                const compose::RunStyle& r = styles[index];
                auto& fill = fills[index];
                if (!fill) {
                    const auto colour = color::swatch::resolve(swatches, r.fill, r.fill_tint);
                    // The explicit optional type matters: it sets the outer value even when there
                    // is no colour, where assigning a bare nullopt would clear it and the swatch
                    // would be resolved again for each line.
                    fill = colour ? std::optional<DisplayColor>(color_of(*colour, 1.0f)) : std::nullopt;
                }
                if (*fill) {
                    set_paint(ctx, **fill);
                    // Multiplying lets what lies beneath show through solid black as overprinting
                    // does. The limit just under 1 allows for rounding in the stored tint.
                    if (black_overprints && r.fill == doc::SWATCH_BLACK && r.fill_tint >= 0.999f) {
                        raster::LayerGuard multiply(
                            ctx, nullptr, raster::BlendMode{raster::Mix::Multiply, raster::Compose::SourceOver},
                            std::nullopt);
                        ctx.fill_path(path);
                    } else {
                        ctx.fill_path(path);
                    }
                }
                if (r.stroke != doc::SWATCH_NONE && paint(r.stroke, r.stroke_tint)) {
                    raster::StrokeStyle style;
                    style.width = r.stroke_weight;
                    style.miter_limit = 4;
                    style.join = raster::Join::Round;
                    style.start_cap = style.end_cap = raster::Cap::Round;
                    ctx.stroke_path(path, style);
                }
            }
            // Decorations are painted after the line's glyphs and so lie over them.
            for (const LineDeco& d : lg.decos) {
                if (paint(d.color, d.tint)) ctx.fill_rect(d.rect);
            }
        }
    }

    // The bars of all small lines were gathered in one path, so a single fill in half-opaque grey
    // paints them.
    if (!greek.is_empty()) {
        ctx.set_transform(t);
        set_paint(ctx, color_of(color::Color::gray(0.35f), 0.5f));
        ctx.fill_path(greek);
    }

    for (const compose::PlacedNote& note : frame.notes) {
        if (!note.composed || note.composed->frames.empty()) continue;
        draw_text(ctx, env, note.composed, note.composed->frames.front(),
                  xf * Affine::translate({note.origin.x, note.origin.y}));
    }

    const auto found = env.doc.stories.find(story->story);
    // Anchored objects are looked up in the document's story, so without that story there is
    // nothing left to draw.
    if (found == env.doc.stories.end()) return;
    const auto& objects = found->second->objects;
    for (const compose::PlacedObject& o : frame.objects) {
        // The index comes from the composition and the list from the document, so it is checked
        // before use.
        if (o.object >= objects.size()) continue;
        draw_item(ctx, env, objects[o.object]->item, xf * Affine::translate({o.x, o.y}), std::nullopt);
    }
}

}  // namespace brivane::render
