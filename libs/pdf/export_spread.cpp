// Page items in PDF: which items of a spread and of its parent spreads a sheet shows, in which
// order and under which transform, their transparency grouping, clipping and structure tags,
// and each kind of item taken apart into shadow, fill, content and stroke.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <unicode/uchar.h>

#include "compose/cache.h"
#include "compose/composed.h"
#include "compose/path_text.h"
#include "doc/anchored.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "geom/corners.h"
#include "geom/warp.h"
#include "json/utf8.h"
#include "pdf/export.h"
#include "pdf/writer/document.h"
#include "pdf/writer/embed.h"
#include "pdf/writer/image.h"

namespace brivane::pdf {

namespace {

// The text of a type-on-a-path frame, drawn as outlines, again as invisible text: readers
// search, copy and read aloud only text. Each run of glyphs of one face and style is set level
// across the width its glyphs take on the path, at the height of their middle: readers put
// letters into words only along level (or upright) lines, never along a curve.
void path_text_layer(Exporter& ex, writer::Surface& surface, const compose::ComposedStory& composed,
                     const compose::FrameText& frame, const geom::BezPath& path, const doc::PathType& type,
                     std::string_view text) {
    const geom::PathWarp warp(path, type.flip);
    for (const compose::Line& line : frame.lines) {
        // How far the baseline lies off the path. Moving by it along (-sin, cos) of the path's
        // angle is straight down on a level path, as y grows downwards.
        const double across = line.baseline - compose::path_reference_height(line, type.align);
        std::vector<compose::PlacedGlyph> glyphs;
        for (const auto& g : line.glyphs) glyphs.push_back(g);
        // Each pass starts where the last run ended. j is already past the run when a continue is
        // reached, so a skipped run cannot stall the loop.
        for (std::size_t i = 0, j = 0; i < glyphs.size(); i = j) {
            j = i + 1;
            while (j < glyphs.size() && glyphs[j].face == glyphs[i].face && glyphs[j].style == glyphs[i].style) ++j;
            const fonts::FontFace* face = glyphs[i].face.get();
            if (!face || glyphs[i].style >= composed.styles.size()) continue;
            const double size = composed.styles[glyphs[i].style].size;
            const double from = glyphs[i].x, to = glyphs[j - 1].x + glyphs[j - 1].advance;
            const auto font = ex.font(*face);
            // Written as !(a > b) so that NaN is refused too. Past this line the divisions by size
            // and by to - from are sound.
            if (!font || !(size > 0) || !(to > from)) continue;
            // Where the glyphs stand: their origins on the path, moved off it to their baseline.
            double x0 = INFINITY, x1 = -INFINITY, y = 0;
            std::size_t placed = 0;
            std::vector<writer::GlyphRecord> records;
            for (std::size_t k = i; k < j; ++k) {
                const compose::PlacedGlyph& g = glyphs[k];
                // A glyph whose middle has no place on the path adds nothing to the run's
                // position, but still gets its record below, so its text is kept in the layer.
                if (const auto at = warp.at(type.start + g.x + g.advance * 0.5)) {
                    const double px = at->point.x - across * std::sin(at->angle);
                    const double half = g.advance * 0.5;
                    // Half the advance, projected on the horizontal: a glyph 10 wide at 60 degrees
                    // reaches 2.5 to each side of its middle.
                    x0 = std::min(x0, px - half * std::cos(at->angle));
                    x1 = std::max(x1, px + half * std::cos(at->angle));
                    y += at->point.y + across * std::cos(at->angle);
                    ++placed;
                }
                const std::size_t pos = frame.lines.byte_pos(line, g);
                // Advances are stored relative to the type size, 6 at size 12 being 0.5; the draw
                // call below supplies the size again.
                records.push_back({g.glyph_id, pos, pos + g.byte_len, static_cast<float>(g.advance / size), 0, 0, 0});
            }
            // With no glyph placed, x0 and x1 are still infinite. A single glyph on an upright or
            // backward stretch of path has no positive width and is left out here as well.
            if (placed == 0 || !(x1 > x0)) continue;
            // Fits the run's set width to the width it covers: 100 set over 80 gives 0.8. The
            // floor of 0.2 keeps a run on a steep path from collapsing. The height is the mean
            // over the placed glyphs.
            const double stretch = std::max((x1 - x0) / (to - from), 0.2);
            surface.push_transform(geom::Affine{stretch, 0, 0, 1, x0, y / static_cast<double>(placed)});
            // In a tagged file the text is its paragraph's, as a frame's lines are.
            std::optional<writer::MarkedId> span;
            if (ex.story) span = surface.begin_span();
            surface.draw_invisible_glyphs({0, 0}, records, *font, text, static_cast<float>(size));
            if (span) {
                surface.end_marked();
                const doc::Story* story = ex.document->story(*ex.story);
                // The whole run is filed under the paragraph of its first glyph, in the map that
                // later gives anchored figures their position.
                const std::size_t para = story ? story->para_at(records.front().start) : 0;
                ex.paragraph_tags[{*ex.story, para}].push_back(*span);
            }
            surface.pop();
        }
    }
}

// Whether a spread item of a tagged export is drawn as an artifact, needing no tag of its own:
// marked so, or without alternative text an empty frame or a group.
bool needs_no_tag(const doc::Item& it) {
    const auto* group = it.content.group();
    return it.exportOptions.artifact ||
           (it.altText.empty() && (std::holds_alternative<doc::Content::Unassigned>(it.content.value) ||
                                   it.shape == doc::Shape::Group || (group && group->items.empty())));
}

// Whether the sheet being drawn shows at least as much of `bounds` (spread coordinates) as every
// other sheet of the export drawn from its spread, the first of equals winning.
bool shows_most(const Exporter& ex, const geom::Rect& bounds) {
    // Without a sheet list there is nothing to compare with, so the item counts as shown best here
    // and gets its tag.
    if (!ex.sheet_list || ex.sheet_index >= ex.sheet_list->size()) return true;
    const auto shown = [&](const Sheet& sheet) {
        const geom::Rect& t = sheet.trim;
        const double w = std::min(t.x1, bounds.x1) - std::max(t.x0, bounds.x0);
        const double h = std::min(t.y1, bounds.y1) - std::max(t.y0, bounds.y0);
        // Both sides must be positive before multiplying: two negative ones, from a sheet that
        // misses the item both ways, would otherwise make a positive area.
        return w > 0 && h > 0 ? w * h : 0.0;
    };
    const Sheet& here = (*ex.sheet_list)[ex.sheet_index];
    const double mine = shown(here);
    for (std::size_t i = 0; i < ex.sheet_list->size(); ++i) {
        const Sheet& other = (*ex.sheet_list)[i];
        if (i == ex.sheet_index || other.spread != here.spread) continue;
        const double theirs = shown(other);
        // Ties go to the lower index, so exactly one sheet of the spread wins. If sheets 0 and 1
        // both show 50, sheet 0 returns true and sheet 1 false; the same holds when both show 0.
        if (theirs > mine || (theirs == mine && i < ex.sheet_index)) return false;
    }
    return true;
}



// Drawing deeper than this is refused: documents nest far less, and a crafted one must not
// exhaust the stack.
constexpr std::size_t MAX_DRAW_DEPTH = 256;

bool contains(const std::vector<doc::ItemId>& ids, doc::ItemId id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The reach of an item's stroke outside its path: the weight, or more for arrowheads.
double stroke_reach(const doc::Stroke& stroke) {
    const bool heads = stroke.start != doc::Arrowhead::None || stroke.end != doc::Arrowhead::None;
    // Arrowheads grow with the weight, but not below that of a 0.5 stroke: weight 2 reaches 11,
    // weight 0.2 reaches 2.75.
    return heads ? std::max(stroke.weight, 0.5) * 5.5 : stroke.weight;
}

// NaN and infinities count as opaque, and are tested first because clamp would let NaN through.
float unit_opacity(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }

bool has_members(const doc::Item& item) {
    const auto* g = item.content.group();
    return g && !g->items.empty();
}

bool all_closed(const doc::Item& item) {
    const auto& subpaths = item.path.subpaths;
    // The test for emptiness is needed because all_of is true for an empty list, and a path
    // without subpaths has nothing to fill.
    return !subpaths.empty() && std::all_of(subpaths.begin(), subpaths.end(), [](const auto& s) { return s.closed; });
}

// The item's outline in its own coordinates, corner effects applied when any is on.
geom::BezPath outline_of(const doc::Item& item) {
    return item.corners.is_none() ? item.path.to_bezpath() : geom::corners::apply(item.path, item.corners);
}

// Pushes the item's blending, opacity or isolation; the number of pushes.
std::size_t push_grouping(writer::Surface& surface, const doc::Item& item) {
    const float opacity = unit_opacity(item.opacity);
    std::size_t pushed = 0;
    // A blend mode pushes two levels, the mode and then an opacity or isolated group: Multiply at
    // 0.5 gives 2, Normal at 0.5 gives 1, Normal at 1 gives 0. The caller has to pop just that
    // many. Opacity from 0.999 up is treated as full.
    if (item.blend != color::BlendMode::Normal) {
        surface.push_blend_mode(item.blend);
        ++pushed;
        if (opacity < 0.999f) surface.push_opacity(opacity);
        else surface.push_isolated();
        ++pushed;
    } else if (opacity < 0.999f) {
        surface.push_opacity(opacity);
        ++pushed;
    }
    return pushed;
}

void pop(writer::Surface& surface, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) surface.pop();
}

std::uint8_t gray_level(float v) {
    // NaN is turned to 0 before rounding, since converting it to an integer has no defined result.
    // A value of 0.5 gives 127.5, rounded to 128.
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(c * 255.0f));
}

writer::PointF spread_narrow(geom::Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// The gray paint of a gradient feather, in the item's own coordinates.
writer::Paint feather_paint(const doc::Item& item) {
    const auto& f = item.effects.gradientFeather;
    geom::Point start, end;
    if (f.vector) {
        start = {(*f.vector)[0], (*f.vector)[1]};
        end = {(*f.vector)[2], (*f.vector)[3]};
    } else {
        const geom::Rect b = item.path.bounds().value_or(geom::Rect{0, 0, 0, 0});
        const geom::Point c = b.center();
        const double w = b.width(), h = b.height();
        if (f.radial) {
            start = c;
            // Just the distance from start to end is used for a radial feather, so the direction
            // is free: the radius is half the longer side of the bounds.
            end = {c.x + std::max(w, h) / 2.0, c.y};
        } else {
            const double a = f.angle * std::numbers::pi / 180.0;
            // Half the extent of the bounds along the gradient's direction, so the ramp spans the
            // box from corner to corner: a box of 100 by 50 gives 50 at 0 degrees and 25 at 90.
            const double half = (w * std::abs(std::cos(a)) + h * std::abs(std::sin(a))) / 2.0;
            // The sine is negated because y grows downwards: at 90 degrees the ramp starts at the
            // bottom edge and ends at the top.
            const geom::Vec2 dir{std::cos(a), -std::sin(a)};
            start = c - dir * half;
            end = c + dir * half;
        }
    }
    std::vector<writer::GradientStop> stops{{0.0f, writer::DeviceColor::gray(gray_level(f.start)), 1.0f},
                                            {1.0f, writer::DeviceColor::gray(gray_level(f.end)), 1.0f}};
    if (f.radial) {
        // Kept above zero, so an item without extent or a vector of no length still gives a proper
        // circle.
        const float radius = static_cast<float>(std::max(std::hypot(end.x - start.x, end.y - start.y), 0.001));
        return writer::RadialGradient{spread_narrow(start), 0.0f, spread_narrow(start), radius, std::move(stops)};
    }
    return writer::LinearGradient{spread_narrow(start), spread_narrow(end), std::move(stops)};
}

// Keeps an item on the exporter's list of items being drawn while it is drawn.
struct Drawing {
    std::vector<const doc::Item*>& list;
    // Stores the item's address, so the item must outlive the guard. The destructor removes the
    // last entry, so guards have to end in the reverse order of their start, as locals do.
    Drawing(std::vector<const doc::Item*>& l, const doc::Item& item) : list(l) { list.push_back(&item); }
    ~Drawing() { list.pop_back(); }
    // A copy would remove an entry a second time on its destruction.
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
};

// Whether drawing `item` would reach an item already being drawn.
bool leads_back(const doc::Item& item, const std::vector<const doc::Item*>& drawing) {
    bool found = false;
    item.walk([&](const doc::Item& it) {
        // Ids are compared as well as addresses, so another copy of an item being drawn is
        // recognised too. The walk covers the item and what it contains, as an item deeper down
        // would start the same loop.
        for (const doc::Item* d : drawing)
            if (d == &it || d->id == it.id) found = true;
    });
    return found;
}

}  // namespace

std::optional<std::size_t> nth_mark(std::string_view text, char32_t mark, std::size_t k) {
    const std::string_view m = doc::mark_text(mark);
    // An empty mark would be found at once without moving on, matching again and again at the same
    // place.
    if (m.empty()) return std::nullopt;
    // k counts from 0, and each search resumes after the mark just found. With fewer than k + 1
    // marks in the text the result is empty.
    for (std::size_t at = text.find(m); at != std::string_view::npos; at = text.find(m, at + m.size()))
        if (k-- == 0) return at;
    return std::nullopt;
}

std::vector<ShownChild> shown_children(const doc::Item& group, const geom::Affine& parent) {
    std::vector<ShownChild> out;
    // The group's own transform is folded in here, so callers pass the one outside the group. The
    // result holds plain pointers to the members, which are good as long as the group is.
    const geom::Affine inner = parent * group.xf;
    for (const auto& member : group.shown_children()) out.push_back({member.get(), inner});
    return out;
}

void Exporter::spread(writer::Surface& surface, std::size_t index) {
    const doc::Document& d = *document;
    if (index >= d.spreads.size()) return;
    const doc::Spread& sp = *d.spreads[index];
    std::size_t first = 0;
    for (std::size_t s = 0; s < index; ++s) first += d.spreads[s]->pages.size();
    const bool tagged = options->tagged;
    const auto shown = [](const doc::Item& it) { return !it.hidden && !it.nonprinting; };
    // item and the functions below it ask for the reading direction of the spread being drawn, so
    // the answer kept from the previous spread is dropped here.
    drawn_spread = &sp;
    left_to_right_page.reset();

    // Layers run from last to first, so the first in the list ends up on top. Within a layer,
    // items from parent spreads are drawn before the spread's own and lie beneath them.
    for (auto layer = d.layers.rbegin(); layer != d.layers.rend(); ++layer) {
        if (!layer->visible || !layer->printable) continue;

        for (std::size_t k = 0; k < sp.pages.size(); ++k) {
            const doc::Page& page = sp.pages[k];
            if (!page.showParentItems || !page.parent) continue;
            const auto found =
                std::find_if(d.parents.begin(), d.parents.end(), [&](const auto& p) { return p->id == *page.parent; });
            // A parent without pages is passed over as well, since pp[chosen] below needs at least
            // one.
            if (found == d.parents.end() || (*found)->pages.empty()) continue;
            const doc::Spread& parent = **found;
            const auto& pp = parent.pages;
            // With a parent of two or more pages, a left page takes the first and other sides the
            // last. A parent of one page serves both sides.
            const std::size_t chosen = pp.size() >= 2 && page.side != doc::PageSide::Left ? pp.size() - 1 : 0;
            // Moves the parent's items from their parent page to this one: a page at x 600 drawn
            // from a parent page at 0 shifts them by 600.
            const double dx = page.x - pp[chosen].x;
            const std::optional<std::string> name = d.page_name(first + k);
            for (const auto& held : parent.items) {
                const doc::Item& it = *held;
                if (it.layer != layer->id || contains(page.overridden, it.id)) continue;
                const geom::Rect b = it.bounds();
                const double cx = (b.x0 + b.x1) / 2.0;
                std::optional<std::size_t> owner;
                // The item belongs to the parent page that holds the centre of its bounds. Ranges
                // are half open, so with pages at 0–400 and 400–800 a centre at 400 goes to the
                // second.
                for (std::size_t p = 0; p < pp.size() && !owner; ++p)
                    if (pp[p].x <= cx && cx < pp[p].x + pp[p].width) owner = p;
                // A centre outside the pages goes to the leftmost page if it lies left of it,
                // otherwise to the rightmost, even from a gap between pages. Items on the
                // pasteboard thus still have an owner.
                if (!owner) {
                    std::size_t lo = 0, hi = 0;
                    for (std::size_t p = 1; p < pp.size(); ++p) {
                        if (pp[p].x < pp[lo].x) lo = p;
                        if (pp[p].x > pp[hi].x) hi = p;
                    }
                    owner = cx < pp[lo].x ? lo : hi;
                }
                if (*owner != chosen && pp.size() != 1) continue;
                const bool artifact = tagged && shown(it);
                if (artifact) surface.begin_page_artifact();
                item(surface, it, geom::Affine::translate({dx, 0}), name);
                if (artifact) surface.end_marked();
            }
        }

        for (const auto& held : sp.items) {
            const doc::Item& it = *held;
            if (it.layer != layer->id) continue;
            if (!tagged || !shown(it)) {
                item(surface, it, geom::Affine::identity(), std::nullopt);
                continue;
            }
            const bool no_alt = it.altText.empty();
            if (needs_no_tag(it) || (!it.content.text() && !shows_most(*this, it.bounds()))) {
                // A picture on several sheets of a spread is filed once, where most of it shows.
                surface.begin_artifact();
                item(surface, it, geom::Affine::identity(), std::nullopt);
                surface.end_marked();
            } else if (const auto* text = it.content.text()) {
                // emplace records the index the entry is about to get, and reports false for a
                // story already filed. Several frames of one story therefore share a single tag.
                if (story_tags.emplace(text->story, tags.size()).second) tags.push_back(TagEntry::Story(text->story));
                // While story is set, the calls below treat the item as tagged text: its fill and
                // stroke become artifacts and its lines are filed under this story. It is put back
                // so that the next item does not inherit it.
                const auto saved = std::exchange(story, text->story);
                item(surface, it, geom::Affine::identity(), std::nullopt);
                story = saved;
            } else {
                const writer::MarkedId id = surface.begin_span();
                item(surface, it, geom::Affine::identity(), std::nullopt);
                surface.end_marked();
                StructNode node{"Figure", no_alt ? std::nullopt : std::optional<std::string>(it.altText), {id}};
                tags.push_back(TagEntry::Node(std::move(node)));
            }
        }
    }
}

bool Exporter::reads_left_to_right() {
    if (!drawn_spread) return true;
    // Worked out on first request and kept until spread() resets it, because the count goes
    // through the text of the whole spread.
    if (!left_to_right_page) left_to_right_page = reads_left_to_right(*drawn_spread);
    return *left_to_right_page;
}

bool Exporter::reads_left_to_right(const doc::Spread& sp) {
    long count = 0;  // letters left to right less letters right to left, as poppler counts them
    for (const auto& held : sp.items) {
        const auto* text = held->content.text();
        const doc::Story* s = text ? document->story(text->story) : nullptr;
        if (!s || held->hidden || held->nonprinting) continue;
        const std::string_view all = flat_text(*s);
        for (const auto& f : composed(text->story, std::nullopt)->frames) {
            // Each frame counts just its own part of the story. Empty ranges and those past the
            // end of the text are dropped before substr, which throws for a start beyond the end.
            if (f.item != held->id || f.start >= f.end || f.end > all.size()) continue;
            const std::string_view shown = all.substr(f.start, f.end - f.start);
            for (std::size_t i = 0; i < shown.size();) {
                // next() moves i on past the character it decodes, which is why the loop has no
                // step of its own.
                const auto direction = u_charDirection(static_cast<UChar32>(json::utf8::next(shown, i)));
                // Digits, spaces and punctuation have other direction classes and leave the count
                // alone. A spread without letters ends at 0, which reads left to right.
                if (direction == U_LEFT_TO_RIGHT) ++count;
                else if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) --count;
            }
        }
    }
    return count >= 0;
}

std::shared_ptr<const compose::ComposedStory> Exporter::composed(doc::StoryId id,
                                                                 const std::optional<std::string>& page_name) {
    // The page name is part of the key, so one story can have a separate composition for each page
    // name it is drawn under. The cache is asked just for a new key.
    auto [at, added] = compositions.try_emplace({id, page_name});
    if (added) at->second = cache.get(*document, id, page_name);
    return at->second;
}

void Exporter::item(writer::Surface& surface, const doc::Item& it, const geom::Affine& transform,
                    const std::optional<std::string>& page_name) {
    const auto& feather = it.effects.gradientFeather;
    if (!feather.on || it.hidden || it.nonprinting) return item_inner(surface, it, transform, page_name);
    // The mask has to cover the stroke as well as the path, with 4 to spare, or the feather would
    // cut off the item's edge.
    const double m = stroke_reach(it.stroke) + 4.0;
    const geom::Rect b = it.path.bounds().value_or(geom::Rect{0, 0, 0, 0}).inflate(m, m);
    const auto rect = writer::Path::rect(static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1),
                                         static_cast<float>(b.y1));
    const writer::Paint paint = feather_paint(it);
    const geom::Affine full = transform * it.xf;
    // The mask is pushed even when there is no rectangle to draw, so the pop after item_inner
    // always has its match. The paint is in the item's own coordinates, hence the full transform.
    surface.push_luminosity_mask([&](writer::Surface& s) {
        if (!rect) return;
        s.push_transform(full);
        s.set_fill(writer::FillStyle{paint, 1.0f, writer::FillRule::NonZero});
        s.draw_path(*rect);
        s.clear_fill();
        s.pop();
    });
    item_inner(surface, it, transform, page_name);
    surface.pop();
}

bool Exporter::effect_masks(writer::Surface& surface, const doc::Item& it, const geom::Affine& transform,
                            EffectPlace place, const writer::Path* inside) {
    const auto found = options->effect_masks.find(it.id.value);
    // The result says whether the item has masks at all, not whether one was drawn. item_inner
    // relies on it to leave out its plain shadow, also for a page drawn ahead.
    if (found == options->effect_masks.end()) return false;
    // The images are shared across the file: a page drawn ahead leaves them to its turn.
    if (writer::held()) return true;
    if (!placements) placements = std::make_shared<writer::Placements>(pdf);
    for (const EffectMask& m : found->second) {
        // Body masks are left to body_mask, which has to keep its mask open around the item's
        // drawing instead of painting a colour through it.
        if (!m.coverage || m.place != place || place == EffectPlace::Body) continue;
        const auto colour = swatch_color(m.swatch, 1.0f);
        const auto rect = writer::Path::rect(static_cast<float>(m.x0), static_cast<float>(m.y0),
                                             static_cast<float>(m.x1), static_cast<float>(m.y1));
        if (!colour || !rect) continue;
        const auto coverage = placements->images().gray(*m.coverage, m.width, m.height, true);
        if (!coverage) continue;
        const double w = m.x1 - m.x0, h = m.y1 - m.y0;
        std::size_t pushed = 0;
        // Pushed before the transform because the path is already in the surrounding coordinates:
        // item_inner passes it with T applied.
        if (inside) {
            surface.push_clip(*inside);
            ++pushed;
        }
        if (m.blend != color::BlendMode::Normal) {
            surface.push_blend_mode(m.blend);
            ++pushed;
        }
        surface.push_transform(transform);
        // The image fills a unit square with y upwards, so its height is negated and it starts at
        // the bottom edge: with y0 10 and h 20, 0 maps to 30 and 1 to 10.
        surface.push_luminosity_mask(
            [&](writer::Surface& s) { s.draw_xobject(*coverage, geom::Affine(w, 0, 0, -h, m.x0, m.y0 + h)); });
        surface.clear_stroke();
        surface.set_fill(writer::FillStyle{*colour, unit_opacity(m.opacity), writer::FillRule::NonZero});
        surface.draw_path(*rect);
        surface.clear_fill();
        // These two close the mask and the transform; the clip and the blend mode, which are
        // optional, are counted in pushed.
        surface.pop();
        surface.pop();
        pop(surface, pushed);
    }
    return true;
}

bool Exporter::body_mask(writer::Surface& surface, const doc::Item& it, const geom::Affine& transform) {
    const auto found = options->effect_masks.find(it.id.value);
    if (found == options->effect_masks.end()) return false;
    // Just the first Body mask of an item is used. On true the mask is still open on the surface
    // and the caller must pop it; on false nothing was pushed.
    const auto body = std::ranges::find(found->second, EffectPlace::Body, &EffectMask::place);
    if (body == found->second.end() || !body->coverage || writer::held()) return false;
    if (!placements) placements = std::make_shared<writer::Placements>(pdf);
    const auto coverage = placements->images().gray(*body->coverage, body->width, body->height, true);
    if (!coverage) return false;
    const double w = body->x1 - body->x0, h = body->y1 - body->y0;
    const double x0 = body->x0, y0 = body->y0;
    surface.push_luminosity_mask([&](writer::Surface& s) {
        // Set inside the mask, so it places the coverage alone and leaves the surface's transform
        // as it was for the item drawn afterwards.
        s.push_transform(transform);
        s.draw_xobject(*coverage, geom::Affine(w, 0, 0, -h, x0, y0 + h));
        s.pop();
    });
    return true;
}

void Exporter::item_inner(writer::Surface& surface, const doc::Item& it, const geom::Affine& transform,
                          const std::optional<std::string>& page_name) {
    // An item is painted from the bottom up: grouping, effects beneath, shadow, fill, content,
    // stroke, inner effects, then anchored objects. Groups and frames with members take their own
    // branches and return early.
    if (it.hidden || it.nonprinting) return;
    if (drawing.size() >= MAX_DRAW_DEPTH) return;

    // Culling against the sheet's bleed box; touching counts.
    const auto& shadow = it.effects.dropShadow;
    double margin = stroke_reach(it.stroke) + 2.0;
    if (shadow.on) margin += std::abs(shadow.distance) + std::abs(shadow.size);
    const geom::Rect box = transform.transform_rect_bbox(it.bounds());
    // The condition is negated as a whole, so a box with NaN in it is skipped too. It comes before
    // the first push, so the early return leaves the surface balanced.
    if (!(box.x0 - margin <= clip.x1 && clip.x0 <= box.x1 + margin && box.y0 - margin <= clip.y1 &&
          clip.y0 <= box.y1 + margin))
        return;

    // Lives to the end of the function, past the anchored objects: leads_back reads the list
    // there, and its length is the depth checked above.
    const Drawing guard(drawing, it);
    const geom::Affine T = transform * it.xf;

    if (it.shape == doc::Shape::Group && has_members(it)) {
        std::size_t pushed = push_grouping(surface, it);
        effect_masks(surface, it, transform, EffectPlace::Beneath);
        // One isolated group serves both flags, even when both are set.
        if (it.isolate || it.knockout) {
            surface.push_isolated();
            ++pushed;
        }
        // Passes transform and not T, since shown_children multiplies in the group's own xf; with
        // T it would count twice.
        for (const auto& child : shown_children(it, transform)) item(surface, *child.item, child.transform, page_name);
        pop(surface, pushed);
        return;
    }

    const geom::BezPath elements = outline_of(it);
    const auto path = to_path(elements);
    const bool painted_stroke = it.stroke.weight > 0 && it.stroke.swatch != doc::SWATCH_NONE;

    if (has_members(it)) {
        const std::size_t pushed = push_grouping(surface, it);
        effect_masks(surface, it, transform, EffectPlace::Beneath);
        if (path) {
            surface.push_transform(T);
            if (it.fill.swatch != doc::SWATCH_NONE) {
                if (auto paint = fill_paint(it.fill, elements.bounding_box())) {
                    surface.set_fill(
                        writer::FillStyle{std::move(*paint), 1.0f, writer::FillRule::NonZero, it.fill.overprint});
                    surface.draw_path(*path);
                    surface.clear_fill();
                }
            }
            surface.pop();
        }
        // The clip path is built in the surrounding coordinates because T is not on the surface
        // here: the members get it as their transform argument instead. Without a usable path the
        // members are not drawn.
        const auto clip_path = path ? to_path(T * elements) : std::nullopt;
        if (clip_path) {
            surface.push_clip(*clip_path);
            for (const auto& member : it.content.group()->items) item(surface, *member, T, page_name);
            surface.pop();
        }
        // Drawn after the clip is popped, so the outer half of the stroke is kept and the stroke
        // lies over the members.
        if (path && painted_stroke) {
            surface.push_transform(T);
            stroke(surface, it, elements, *path);
            surface.pop();
        }
        pop(surface, pushed);
        return;
    }

    const std::size_t pushed = push_grouping(surface, it);
    // Set while a text frame of a tagged export is drawn. Shadow, fill and stroke are then marked
    // as artifacts, so just the text itself is filed under the story.
    const bool tagged_text = story.has_value();
    if (tagged_text) surface.begin_artifact();
    const bool masked = effect_masks(surface, it, transform, EffectPlace::Beneath);
    if (shadow.on && path && !masked) {
        if (const auto colour = swatch_color(shadow.color, 1.0f)) {
            const double angle =
                (shadow.globalLight ? document->settings->globalLight : shadow.angle) * std::numbers::pi / 180.0;
            // The angle is where the light comes from, so the shadow falls the opposite way: at 90
            // degrees and distance 5 the offset is (0, 5), straight down.
            const geom::Vec2 offset{-std::cos(angle) * shadow.distance, std::sin(angle) * shadow.distance};
            // The offset is added after the item's own transform, so turning or scaling the item
            // does not change where its shadow falls.
            surface.push_transform(T.with_translation(T.translation() + offset));
            surface.clear_stroke();
            surface.set_fill(writer::FillStyle{*colour, unit_opacity(shadow.opacity), writer::FillRule::NonZero});
            surface.draw_path(*path);
            surface.clear_fill();
            surface.pop();
        }
    }
    // A feathered item: its own drawing, inks and all, shown through the feather's coverage.
    if (tagged_text) surface.end_marked();
    // The artifact is closed before and opened again after this call, so that marked content does
    // not begin outside the mask and end inside it.
    const bool feathered = body_mask(surface, it, transform);
    if (tagged_text) surface.begin_artifact();
    surface.push_transform(T);
    // One open subpath is enough to leave out the fill; the stroke further down is drawn all the
    // same.
    if (path && it.fill.swatch != doc::SWATCH_NONE && all_closed(it)) {
        if (auto paint = fill_paint(it.fill, elements.bounding_box())) {
            surface.clear_stroke();
            surface.set_fill(writer::FillStyle{std::move(*paint), 1.0f, writer::FillRule::NonZero, it.fill.overprint});
            surface.draw_path(*path);
            surface.clear_fill();
        }
    }
    if (tagged_text) surface.end_marked();

    // Declared out here because frame points into the composition, which must stay alive until the
    // anchored objects at the end are drawn.
    std::shared_ptr<const compose::ComposedStory> composed;
    const compose::FrameText* frame = nullptr;
    const doc::Story* text_story = nullptr;
    if (const auto* text = it.content.text()) {
        text_story = document->story(text->story);
        if (text_story) {
            composed = this->composed(text->story, page_name);
            for (const auto& f : composed->frames)
                if (f.item == it.id) frame = &f;
        }
        if (frame && text->options.path) {
            // The outlines only show the text, which the layer below them says.
            if (tagged_text) surface.begin_artifact();
            for (const auto& [style, outline] :
                 compose::path_glyphs(*composed, *frame, elements, *text->options.path)) {
                // Style numbers index the composition's own list, so one beyond its end is passed
                // over.
                if (style >= composed->styles.size()) continue;
                const auto& rs = composed->styles[style];
                const auto colour = swatch_color(rs.fill, rs.fill_tint);
                const auto glyphs = to_path(outline);
                if (!colour || !glyphs) continue;
                surface.clear_stroke();
                surface.set_fill(writer::FillStyle{*colour, 1.0f, writer::FillRule::NonZero});
                surface.draw_path(*glyphs);
                surface.clear_fill();
            }
            if (tagged_text) surface.end_marked();
            if (text_story) path_text_layer(*this, surface, *composed, *frame, elements, *text->options.path,
                                            flat_text(*text_story));
        } else if (frame) {
            const geom::Affine local = document->text_local(it);
            // The frame's text may have a transform of its own on top of T. It is pushed just when
            // it changes something, and popped under the same condition.
            const bool turned = local != geom::Affine::identity();
            if (turned) surface.push_transform(local);
            frame_text(surface, *composed, *frame, flat_text(*text_story));
            if (turned) surface.pop();
        }
    } else if (path) {
        std::optional<doc::Graphic> shown;
        if (const auto* g = it.content.graphic()) shown = *g;
        if (it.media)
            if (auto g = it.drawn_graphic(document->assets)) shown = std::move(*g);
        if (shown) {
            // The graphic may be larger than its frame, so it is cropped to the item's path. The
            // stroke follows once this clip is gone.
            surface.push_clip(*path);
            graphic(surface, *shown);
            surface.pop();
        }
    }

    if (path && painted_stroke) {
        if (tagged_text) surface.begin_artifact();
        stroke(surface, it, elements, *path);
        if (tagged_text) surface.end_marked();
    }
    surface.pop();  // T
    // The feather mask was pushed before T, so it is popped after it, and the stroke above is
    // still feathered with the rest.
    if (feathered) surface.pop();
    // Inner effects over the finished body, inside its path.
    if (masked) {
        if (const auto inside = to_path(T * elements)) {
            if (tagged_text) surface.begin_artifact();
            effect_masks(surface, it, transform, EffectPlace::Inside, &*inside);
            if (tagged_text) surface.end_marked();
        }
    }
    pop(surface, pushed);

    // The frame's opacity and blending have been popped by now, so anchored objects are drawn with
    // just their own.
    if (frame && text_story && !text_story->objects.empty()) {
        // Anchored objects are not part of the story's paragraphs' text: in a tagged frame a
        // picture is a Figure in the paragraph of its mark, anything else an artifact with its
        // own text untagged.
        const auto saved = std::exchange(story, std::nullopt);
        // Anchored objects take the frame's rotation and scale from here, and their position from
        // the placed point after T is applied to it.
        const geom::Affine linear = T.with_translation({0, 0});
        for (const auto& placed : frame->objects) {
            if (placed.object >= text_story->objects.size()) continue;
            const doc::Item& anchored = text_story->objects[placed.object]->item;
            // An anchored object that contains this frame, or an item around it, would draw itself
            // without end, so it is left out.
            if (leads_back(anchored, drawing)) continue;
            const geom::Point at = T.apply({placed.x, placed.y});
            const auto draw = [&] { item(surface, anchored, linear.with_translation({at.x, at.y}), page_name); };
            // Looked up just for a visible, non-text object that needs a tag. Without a mark in
            // the story there is no paragraph to file a figure under, so the object falls back to
            // an artifact.
            const auto mark = saved && !anchored.hidden && !anchored.nonprinting && !anchored.content.text() &&
                                      !needs_no_tag(anchored)
                                  ? nth_mark(flat_text(*text_story), doc::OBJECT_MARK, placed.object)
                                  : std::nullopt;
            if (!mark) {
                if (saved) surface.begin_artifact();
                draw();
                if (saved) surface.end_marked();
                continue;
            }
            // Building the element already opens its span, so the drawing has to follow directly
            // and end_marked must close it.
            writer::StructElement figure{"Figure",
                                         std::nullopt,
                                         anchored.altText.empty() ? std::nullopt : std::optional(anchored.altText),
                                         {surface.begin_span()}};
            draw();
            surface.end_marked();
            const std::pair key{*saved, text_story->para_at(*mark)};
            // The number of text spans the paragraph has so far is the figure's place among them:
            // after 3 spans it gets position 3. This needs the frame's text to have been drawn
            // first, as it is above.
            figure.position = paragraph_tags[key].size();
            paragraph_children[key].push_back(std::move(figure));
        }
        story = saved;
    }
}

}  // namespace brivane::pdf
