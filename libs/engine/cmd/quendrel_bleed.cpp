// Bleed on every page: `quendrel.applyBleed` (the bleed set, objects at the trim grown to it, a
// coloured rectangle behind every page, a report of what still needs attention) and the refresh
// that keeps those rectangles one a page, fitted, after every edit.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "color/swatch.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/quendrel.h"
#include "engine/cmd/spec.h"
#include "engine/quendrel/builder.h"
#include "engine/quendrel/image_toc.h"
#include "engine/session.h"
#include "geom/shapes.h"

namespace brivane::engine {

// The verdicts of the spreads last checked, kept with the spreads themselves: an edit copies
// only the spreads it changes, so after one the other spreads are the same objects and their
// verdicts stand. Holding them also means no one changes them in place (a holder beside the
// document makes the next writer copy), so the same object always has the same content.
struct BleedChecks {
    // What was found for one spread, kept with the handle it was found for.
    // bleed_backgrounds_stale compares that handle with the document's: when they are equal the
    // two flags stand, otherwise the handle and both flags are replaced together.
    struct Verdict {
        doc::Shared<doc::Spread> spread;
        // Kept apart from `fitted` because a document with no background anywhere is not stale,
        // although its pages all lack one.
        bool has_background = false;
        bool fitted = false;  // exactly one fitted background on each page
    };
    // The settings under which the verdicts were reached. The page rectangles depend on them, and
    // an unchanged spread handle would not reveal that they changed, so a difference in either one
    // clears the list.
    std::array<double, 4> bleed{};
    bool facing = false;
    // One entry per spread, at the spread's position in the document.
    std::vector<Verdict> spreads;
};

}  // namespace brivane::engine

namespace brivane::engine::cmd::quendrel {

namespace quendrel_bleed {

constexpr std::string_view APPLY_BLEED = "quendrel.applyBleed";
// Both the layer's name and the name given to the rectangles. background_layer searches by this
// text, so with another value a document that already has the layer would get a second one.
constexpr std::string_view LAYER_NAME = "Fond perdu";
// Edges closer than this count as equal, so rounding in the coordinates does not cause a refit or
// a false gap.
constexpr double SLACK = 0.01;  // points
constexpr double MAX_BLEED_MM = 20.0;
using engine::quendrel::PT_PER_MM;

// Two overloads, for a plain text and for a formatted one, so that the errors raised through them
// carry the same command id.
EngineError invalid(std::string message) { return bad(APPLY_BLEED, std::move(message)); }
EngineError invalid(Said message) { return bad(APPLY_BLEED, std::move(message)); }

// The label alone decides, not the name, the layer or the shape. A rectangle that loses its label
// becomes an ordinary object to the code below.
bool is_background(const doc::Item& item) { return item.label == BLEED_BACKGROUND; }

// (smallest page x, 0, largest x + width, largest height): the spread's trim bounds.
geom::Rect trim_bounds(const doc::Spread& spread) {
    // Needs at least one page, so callers skip empty spreads first. The height starts at 0 and
    // grows to the tallest page: two pages 420 wide and 595 high at x 0 and 420 give (0, 0, 840,
    // 595).
    geom::Rect t{spread.pages.front().x, 0.0, spread.pages.front().x + spread.pages.front().width, 0.0};
    for (const doc::Page& p : spread.pages) {
        t.x0 = std::min(t.x0, p.x);
        t.x1 = std::max(t.x1, p.x + p.width);
        t.y1 = std::max(t.y1, p.height);
    }
    return t;
}

// The union of the pages' bleed rectangles.
geom::Rect bleed_bounds(const doc::DocSettings& settings, const doc::Spread& spread) {
    // Also needs a page. The top edge is the first page's; the loop widens the other three.
    geom::Rect b = engine::quendrel::page_bleed_rect(settings, spread.pages.front());
    for (const doc::Page& p : spread.pages) {
        const geom::Rect r = engine::quendrel::page_bleed_rect(settings, p);
        b.x0 = std::min(b.x0, r.x0);
        b.x1 = std::max(b.x1, r.x1);
        b.y1 = std::max(b.y1, r.y1);
    }
    return b;
}

// Where page_at_x finds no page, the object counts for the spread's first page, so the result is a
// valid index as long as the spread has pages.
std::size_t page_under(const doc::Spread& spread, double x) { return spread.page_at_x(x).value_or(0); }
// An object across two pages belongs to the one under its centre: a box from x 100 to 700 is
// placed by x 400.
double centre_x(const geom::Rect& r) { return 0.5 * (r.x0 + r.x1); }

// A range-checked number: the default when absent or not a number.
std::expected<double, EngineError> ranged(const json::Value& params, std::string_view key, double fallback,
                                          double lo, double hi) {
    const json::Value* v = member(params, key);
    // A value of the wrong type falls back silently, while a number outside the range is an error.
    if (!v || !v->is_number()) return fallback;
    const double n = v->get<double>();
    // The finiteness test is needed because a NaN fails both comparisons and would pass as in
    // range. The ends are included: a tolerance of 5 is accepted, 5.1 is refused.
    if (!std::isfinite(n) || n < lo || n > hi)
        return std::unexpected(invalid(said("`{}` must be between {} and {}", key, lo, hi)));
    return n;
}

// Gives the sides in the order top, bottom, inside, outside. A single 3 becomes {3, 3, 3, 3}; a
// list must have exactly four entries within range; a missing value, or one that is neither a
// number nor a list, gives 3 mm all round.
std::expected<std::array<double, 4>, EngineError> bleed_param(const json::Value& params) {
    const json::Value* v = member(params, "bleed");
    if (v && v->is_array()) {
        // Every entry is a number: a text among them is refused, never passed over.
        std::vector<double> numbers;
        // An entry that is not a number becomes NAN, which keeps the count right and then fails
        // the finiteness test: [3, "x", 3, 3] is refused as a whole.
        for (const json::Value& e : *v) numbers.push_back(e.is_number() ? e.get<double>() : NAN);
        const bool fits = numbers.size() == 4 && std::ranges::all_of(numbers, [](double n) {
                              return std::isfinite(n) && n >= 0.0 && n <= MAX_BLEED_MM;
                          });
        if (!fits) return std::unexpected(invalid("`bleed` must be a number or [top, bottom, inside, outside], 0–20 mm"));
        return std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
    }
    const auto all = ranged(params, "bleed", 3.0, 0.0, MAX_BLEED_MM);
    if (!all) return std::unexpected(all.error());
    return std::array<double, 4>{*all, *all, *all, *all};
}

// For the answer alone: 3.14159 becomes 314.159, then 314, then 3.14. The document gets the
// unrounded value.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// The set holds 0-based page numbers counted through the whole document, so the names come out in
// page order and a page with several findings appears once.
json::Value page_names(const doc::Document& d, const std::set<std::uint64_t>& pages) {
    json::Value out = json::Value::array();
    for (const std::uint64_t p : pages) out.push_back(d.page_name(p));
    return out;
}

// The background layer, found by name or appended as the lowest layer.
doc::LayerId background_layer(doc::Document& d) {
    // A layer found by name is used as it stands, even if its lock or visibility has been changed
    // since.
    for (const doc::Layer& l : d.layers)
        if (l.name == LAYER_NAME) return l.id;
    doc::Layer layer;
    // The counter is raised before use, as in the other places in this file that take a new id, so
    // it holds the last id given out.
    layer.id = doc::LayerId{++d.nextId};
    layer.name = std::string(LAYER_NAME);
    layer.color = {255, 72, 103};
    // Locked and printable together: the colour prints, while the layer is protected from editing.
    layer.visible = layer.locked = layer.printable = layer.showGuides = true;
    layer.suppressWrapWhenHidden = false;
    d.layers.push_back(layer);
    return layer.id;
}

// A text frame's box and page for the near-trim report: the item and the members of its groups.
void near_trim(const doc::Spread& spread, std::uint64_t base, const doc::Item& item, const geom::Affine& outer,
               bool top, double safe, unsigned depth, std::set<std::uint64_t>& out) {
    if (const auto* group = item.content.group()) {
        // Bounds the recursion; groups nested deeper than this are left out of the report.
        if (depth > doc::MAX_NESTING) return;
        // A member's box is in its group's space, so the transforms are chained on the way down.
        // For a top-level item `outer` is not used.
        const geom::Affine inner = top ? item.xf : outer * item.xf;
        for (const auto& m : group->items) near_trim(spread, base, *m, inner, false, safe, depth + 1, out);
        return;
    }
    // The caller filters just the top-level items, so the non-printing test is repeated here for
    // members of groups.
    if (!item.content.text() || item.nonprinting) return;
    // bounds() already takes the item's own transform into account; what is left to apply is that
    // of the enclosing groups.
    const geom::Rect b = top ? item.bounds() : outer.transform_rect_bbox(item.bounds());
    const std::size_t at = page_under(spread, centre_x(b));
    const doc::Page& p = spread.pages[at];
    // One side too close is enough, and the spine side counts too, since the edges are those of
    // the page and not of the spread. With 5 mm (about 14.17 points) and a page starting at x 420,
    // a frame starting at 430 is reported.
    if (b.x1 > p.x + p.width - safe || b.x0 < p.x + safe || b.y0 < safe || b.y1 > p.height - safe)
        out.insert(base + at);
}

// `Item::bounds` of a path whose handles all lie on their anchors (a background always): the box
// of the mapped anchors, without the curve arithmetic, since the check runs after every edit.
geom::Rect straight_bounds(const doc::Item& item) {
    // Anything other than a single simple path takes the general route, so the shortcut changes
    // the cost and not the result.
    if (item.is_group() || item.path.subpaths.size() != 1) return item.bounds();
    const auto& anchors = item.path.subpaths.front().anchors;
    if (anchors.size() < 2) return item.bounds();
    // The anchors are mapped one by one, which holds under rotation too: the extremes of a
    // straight-sided shape lie on its corners.
    const geom::Point first = item.xf.apply(anchors.front().point);
    geom::Rect r{first.x, first.y, first.x, first.y};
    for (const geom::Anchor& a : anchors) {
        // One handle away from its anchor means a curve that may bulge past the corners, so the
        // exact bounds are needed.
        if (!(a.handle_in == a.point) || !(a.handle_out == a.point)) return item.bounds();
        const geom::Point p = item.xf.apply(a.point);
        // std::min and std::max would silently drop a NaN coordinate and leave a plausible but
        // wrong box.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return item.bounds();
        r.x0 = std::min(r.x0, p.x);
        r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x);
        r.y1 = std::max(r.y1, p.y);
    }
    return r;
}

// What the refresh of one spread has to do.
struct SpreadPlan {
    std::vector<doc::ItemId> remove;
    // The background to keep, with the rectangle it has to take.
    std::vector<std::pair<doc::ItemId, geom::Rect>> refit;
    std::vector<geom::Rect> missing;  // unclaimed pages' bleed rectangles, in page order
    // An empty plan means that the spread has exactly one fitted background on each page.
    bool empty() const { return remove.empty() && refit.empty() && missing.empty(); }
};

// Written as "not all close" rather than "one apart", so that a NaN coordinate counts as a
// difference. Edges 0.005 apart are equal; 0.02 apart calls for a refit.
bool differs(const geom::Rect& a, const geom::Rect& b) {
    return !(std::abs(a.x0 - b.x0) < SLACK && std::abs(a.y0 - b.y0) < SLACK && std::abs(a.x1 - b.x1) < SLACK &&
             std::abs(a.y1 - b.y1) < SLACK);
}

// Plans a spread; `stop_early` gives up at the first thing to do (enough for the check).
SpreadPlan plan_spread(const doc::DocSettings& settings, const doc::Spread& spread, bool stop_early) {
    SpreadPlan plan;
    // Rectangles for up to this many pages stay on the stack, which spares the check that runs
    // after edits a heap allocation per spread.
    constexpr std::size_t INLINE_PAGES = 16;
    std::array<geom::Rect, INLINE_PAGES> small_rects;
    std::vector<geom::Rect> big_rects;
    const std::size_t n = spread.pages.size();
    std::span<geom::Rect> rects;
    if (n <= INLINE_PAGES) {
        rects = std::span<geom::Rect>(small_rects.data(), n);
    } else {
        big_rects.resize(n);
        rects = big_rects;
    }
    for (std::size_t i = 0; i < n; ++i) rects[i] = engine::quendrel::page_bleed_rect(settings, spread.pages[i]);
    // Up to 64 pages, the claims are bits of one integer; beyond that a vector takes over, because
    // shifting a 64-bit value by 64 or more is undefined. The test `n > 64` must stay the same in
    // the declaration and in both lambdas.
    std::uint64_t claimed_small = 0;
    std::vector<bool> claimed_big(n > 64 ? n : 0, false);
    const auto claimed = [&](std::size_t i) { return n > 64 ? bool(claimed_big[i]) : ((claimed_small >> i) & 1u) != 0; };
    const auto claim = [&](std::size_t i) {
        if (n > 64) claimed_big[i] = true;
        else claimed_small |= std::uint64_t{1} << i;
    };
    for (const auto& shared : spread.items) {
        const doc::Item& item = *shared;
        if (!is_background(item)) continue;
        const geom::Rect b = straight_bounds(item);
        const double c = centre_x(b);
        std::optional<std::size_t> page;
        // The page is found by the horizontal centre alone, and the earlier page wins where two
        // rectangles share an x. A wrong height or vertical position does not matter here: it
        // shows up as a refit.
        for (std::size_t i = 0; i < n; ++i)
            if (rects[i].x0 <= c && c <= rects[i].x1) {
                page = i;
                break;
            }
        // The first background in item order keeps the page. A second one on that page, or one
        // centred off the pages, is surplus.
        if (!page || claimed(*page)) {
            plan.remove.push_back(item.id);
        } else {
            // Claimed before the fit is tested, so a misplaced rectangle is refitted and keeps its
            // identity instead of being replaced.
            claim(*page);
            if (differs(b, rects[*page])) plan.refit.emplace_back(item.id, rects[*page]);
        }
        if (stop_early && !plan.empty()) return plan;
    }
    // Pages without a claim need a new rectangle. This has to wait until the items have all been
    // seen, since the last one may still claim a page.
    for (std::size_t i = 0; i < n; ++i)
        if (!claimed(i)) {
            plan.missing.push_back(rects[i]);
            if (stop_early) return plan;
        }
    return plan;
}

// Searches the document spreads, not the parents. The pointer leads into the document, so it must
// not be used after an edit.
const doc::Item* first_background(const doc::Document& d) {
    for (const auto& spread : d.spreads)
        for (const auto& item : spread->items)
            if (is_background(*item)) return item.get();
    return nullptr;
}

}  // namespace quendrel_bleed

using namespace quendrel_bleed;

// A side is flagged when four things hold: the spread has bleed there, the box stops short of it,
// its edge is at or past the trim less the tolerance, and the box reaches into the page. With trim
// 0, bleed −8.5 and tolerance 1.42, a box from 0.5 to 300 is flagged on the left; one already at
// −8.5 is not, nor is one lying wholly outside the trim.
EdgeFlags touch_flags(const geom::Rect& b, const geom::Rect& t, const geom::Rect& bl, double tol) {
    EdgeFlags f;
    f.left = bl.x0 < t.x0 - SLACK && b.x0 > bl.x0 + SLACK && b.x0 <= t.x0 + tol && b.x1 > t.x0 + tol;
    // The trim's top is y 0 in spread coordinates, so no `t.y0` appears here.
    f.top = bl.y0 < -SLACK && b.y0 > bl.y0 + SLACK && b.y0 <= tol && b.y1 > tol;
    f.right = bl.x1 > t.x1 + SLACK && b.x1 < bl.x1 - SLACK && b.x1 >= t.x1 - tol && b.x0 < t.x1 - tol;
    f.bottom = bl.y1 > t.y1 + SLACK && b.y1 < bl.y1 - SLACK && b.y1 >= t.y1 - tol && b.y0 < t.y1 - tol;
    return f;
}

bool extend_to_bleed(doc::Item& item, const EdgeFlags& flags, const geom::Rect& bleed) {
    const auto& m = item.xf.m;
    // The off-diagonal terms carry rotation and skew. Growing one side along the page axes would
    // distort such an item.
    if (std::abs(m[1]) > 1e-9 || std::abs(m[2]) > 1e-9) return false;
    if (item.shape != doc::Shape::Rectangle) return false;
    if (item.content.text() || item.content.group()) return false;
    const geom::Rect b = item.bounds();
    // Written as a negation so that NaN is refused too; a size near zero would make the divisions
    // below explode.
    if (!(b.width() >= 1e-6) || !(b.height() >= 1e-6)) return false;
    const auto inverse = item.xf.inverse();
    if (!inverse) return false;
    // The target box: flagged sides move to the bleed, the others stay where they are.
    const geom::Rect n{flags.left ? bleed.x0 : b.x0, flags.top ? bleed.y0 : b.y0, flags.right ? bleed.x1 : b.x1,
                       flags.bottom ? bleed.y1 : b.y1};
    const double sx = n.width() / b.width(), sy = n.height() / b.height();
    // Maps the old box onto the target. For x from 0 to 100 growing to −10, sx is 1.1 and the
    // shift −10, so 0 goes to −10 and 100 stays at 100.
    const geom::Affine s{sx, 0.0, 0.0, sy, n.x0 - b.x0 * sx, n.y0 - b.y0 * sy};
    // The stretch is expressed in spread coordinates but the path lives in the item's own, so it
    // is wrapped: out through the item's transform, stretched, and back. The item's transform
    // itself stays as it was, so a picture inside is not stretched with the frame.
    const geom::Affine local = *inverse * s * item.xf;
    // Must be read before the path changes; the test of whether the picture filled the frame needs
    // the old box.
    const auto old_box = item.path.bounds();
    item.path.transform(local);
    // The gradient's end points lie in the same space as the path and move with it, so the
    // gradient keeps its place relative to the shape.
    if (auto& v = item.fill.gradientVector) {
        const geom::Point p0 = local.apply({(*v)[0], (*v)[1]}), p1 = local.apply({(*v)[2], (*v)[3]});
        *v = {p0.x, p0.y, p1.x, p1.y};
    }
    doc::Graphic* g = item.content.graphic();
    const auto new_box = item.path.bounds();
    if (!g || !old_box || !new_box) return true;
    if (g->autoFit == doc::Fitting::None) {
        const geom::Rect gb = g->xf.transform_rect_bbox({0.0, 0.0, g->size[0], g->size[1]});
        const geom::Rect& o = *old_box;
        // A picture that left part of the old frame bare was fitted, not filling, and keeps its
        // size and place.
        const bool covered = gb.x0 <= o.x0 + 0.01 && gb.y0 <= o.y0 + 0.01 && gb.x1 >= o.x1 - 0.01 &&
                             gb.y1 >= o.y1 - 0.01 && gb.width() > 1e-6 && gb.height() > 1e-6;
        if (!covered) return true;
        const double cx = centre_x(o), cy = 0.5 * (o.y0 + o.y1);
        // The smallest uniform scale about the old centre that reaches the four new edges, and at
        // least 1, so the picture does not shrink. With frame and picture from 0 to 100 and a new
        // left edge at −10, the left ratio is 60 / 50 = 1.2, and the picture then runs from −10 to
        // 110.
        double k = 1.0;
        for (const double r : {(new_box->x1 - cx) / (gb.x1 - cx), (cx - new_box->x0) / (cx - gb.x0),
                               (new_box->y1 - cy) / (gb.y1 - cy), (cy - new_box->y0) / (cy - gb.y0)})
            if (std::isfinite(r)) k = std::max(k, r);
        g->xf = geom::Affine::translate({cx, cy}) * geom::Affine::scale(k) * geom::Affine::translate({-cx, -cy}) * g->xf;
    } else if (g->autoFit == doc::Fitting::FillProportionally) {
        // This mode has a placement rule of its own, so it is run again on the new box. Other
        // automatic modes keep their present placement.
        if (auto placed = g->fitted(*new_box, doc::Fitting::FillProportionally)) g->xf = *placed;
    }
    return true;
}

// Parameters are checked before the document is touched. Inside the edit the order matters: bleed
// set, old backgrounds removed, objects grown, new backgrounds made, and last the report on the
// result.
EngineResult<json::Value> apply_bleed(Session& session, const json::Value& params) {
    const auto bleed_mm = bleed_param(params);
    if (!bleed_mm) return std::unexpected(bleed_mm.error());
    const auto tolerance = ranged(params, "tolerance", 0.5, 0.0, 5.0);
    if (!tolerance) return std::unexpected(tolerance.error());
    const auto safe = ranged(params, "safe", 5.0, 0.0, 50.0);
    if (!safe) return std::unexpected(safe.error());
    const auto min_ppi = ranged(params, "minPpi", 300.0, 1.0, 2400.0);
    if (!min_ppi) return std::unexpected(min_ppi.error());
    const bool extend = bool_or(params, "extend", true);
    const std::string background = str_param(params, "background").value_or("none");
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // "none", "black" and "richBlack" are keywords and are not looked up; the swatches of the two
    // blacks are made later if needed.
    if (background != "none" && background != "richBlack" && background != "black" && !state->doc->swatch(background))
        return std::unexpected(invalid(said("unknown swatch `{}`", background)));
    // Done through its own command ahead of the edit, so that the passes below already meet the
    // rearranged spreads.
    if (const json::Value* single = member(params, "singlePages");
        single && single->is_boolean() && single->get<bool>() && state->doc->settings->facingPages)
        if (auto off = session.execute("layout.documentSetup", {{"facingPages", false}}); !off)
            return std::unexpected(off.error());

    // The answer reports these millimetres while the document stores points: 3 mm is about 8.504
    // points.
    const std::array<double, 4> mm = *bleed_mm;
    const double tol = *tolerance * PT_PER_MM, safe_pt = *safe * PT_PER_MM;
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // First, because page_bleed_rect reads the settings in the steps that follow.
        for (std::size_t i = 0; i < 4; ++i) d.settings.mut().bleed[i] = mm[i] * PT_PER_MM;

        // Ids are gathered before the removal, which would otherwise change the lists being
        // walked. With "none" the old backgrounds go and nothing replaces them.
        std::vector<doc::ItemId> old;
        for (const auto& spread : d.spreads)
            for (const auto& item : spread->items)
                if (is_background(*item)) old.push_back(item->id);
        for (const doc::ItemId id : old)
            if (auto gone = d.remove_item(id); !gone) return std::unexpected(EngineError(gone.error()));

        std::optional<std::string> swatch;
        if (background == "richBlack" || background == "black") {
            const bool rich = background == "richBlack";
            const std::string_view name = rich ? RICH_BLACK : RGB_BLACK;
            // A swatch that already has this name is used with whatever colour it now holds.
            if (!d.swatch(name)) {
                color::Swatch s;
                s.name = std::string(name);
                s.value = color::SwatchValue::Color{rich ? color::Color::cmyk(0.6f, 0.4f, 0.4f, 1.0f)
                                                         : color::Color::rgb(0.0f, 0.0f, 0.0f),
                                                    color::ColorType::Process};
                s.named = true;
                d.swatches.push_back(std::move(s));
            }
            swatch = std::string(name);
        } else if (background != "none") {
            swatch = background;
        }

        std::uint64_t extended = 0;
        std::set<std::uint64_t> gaps, near, low, locked;
        if (extend) {
            // Objects on parent spreads grow as well. Locked ones there are not reported, since
            // parent pages have no place in the document's page count.
            for (const bool parents : {false, true}) {
                const auto& list = parents ? d.parents : d.spreads;
                std::uint64_t base = 0;
                for (std::size_t s = 0; s < list.size(); ++s) {
                    const doc::Spread& spread = *list[s];
                    // The number of pages before this spread: with spreads of 1, 2 and 2 pages,
                    // the third starts at 3. `base` advances before the empty-spread test.
                    const std::uint64_t first = base;
                    base += spread.pages.size();
                    if (spread.pages.empty()) continue;
                    const geom::Rect t = trim_bounds(spread), bl = bleed_bounds(d.settings, spread);
                    // Decisions are taken on the read-only spread and kept as ids, because write
                    // access may put a copy in its place.
                    std::vector<std::pair<doc::ItemId, EdgeFlags>> grow;
                    for (const auto& shared : spread.items) {
                        const doc::Item& item = *shared;
                        const geom::Rect b = item.bounds();
                        const EdgeFlags f = touch_flags(b, t, bl, tol);
                        if (!f.any() || item.hidden || item.label == BLEED_BACKGROUND ||
                            item.label == PRINTER_TEMPLATE)
                            continue;
                        if (item.locked) {
                            if (!parents) locked.insert(first + page_under(spread, centre_x(b)));
                            continue;
                        }
                        grow.emplace_back(item.id, f);
                    }
                    // Write access goes through the list this pass walks, so an identifier that
                    // also names a document item cannot send the parent pass to the wrong one.
                    doc::Spread* mut = d.spread_mut(parents ? doc::SpreadRef::parent(s) : doc::SpreadRef::doc(s));
                    if (!mut) continue;
                    // extend_to_bleed turns down text, groups and rotated items, so `extended`
                    // counts the items that really changed.
                    for (const auto& [id, f] : grow)
                        for (auto& shared : mut->items)
                            if (shared->id == id) {
                                if (extend_to_bleed(doc::make_mut(shared), f, bl)) ++extended;
                                break;
                            }
                }
            }
        }

        std::uint64_t made = 0;
        if (swatch) {
            // Asked for here so that no layer is added when there is no background to draw.
            const doc::LayerId layer = background_layer(d);
            for (std::size_t s = 0; s < d.spreads.size(); ++s) {
                // A copy, since inserting an item changes the spread that holds the pages.
                const std::vector<doc::Page> pages = d.spreads[s]->pages;
                for (const doc::Page& p : pages) {
                    const geom::Rect r = engine::quendrel::page_bleed_rect(d.settings, p);
                    doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle,
                                                     geom::shapes::rectangle(r));
                    item.fill = doc::Fill::of_swatch(*swatch);
                    item.stroke = doc::Stroke::none();
                    item.label = std::string(BLEED_BACKGROUND);
                    item.name = std::string(LAYER_NAME);
                    item.locked = true;
                    // Position 0 puts the rectangle ahead of the spread's other items.
                    if (auto put = d.insert_item(doc::SpreadRef::doc(s), std::move(item), 0); !put)
                        return std::unexpected(EngineError(put.error()));
                    ++made;
                }
            }
        }

        // A fresh pass over the finished document, with the page count starting again at 0. It
        // runs even when nothing was to be extended.
        std::uint64_t base = 0;
        for (const auto& shared_spread : d.spreads) {
            const doc::Spread& spread = *shared_spread;
            const std::uint64_t first = base;
            base += spread.pages.size();
            if (spread.pages.empty()) continue;
            const geom::Rect t = trim_bounds(spread), bl = bleed_bounds(d.settings, spread);
            // Pages with a background are left out of the gaps, as the colour already fills the
            // strip up to the bleed edge.
            std::set<std::size_t> covered;
            for (const auto& item : spread.items)
                if (is_background(*item)) covered.insert(page_under(spread, centre_x(item->bounds())));
            for (const auto& shared : spread.items) {
                const doc::Item& item = *shared;
                if (item.hidden || item.nonprinting || is_background(item)) continue;
                const geom::Rect b = item.bounds();
                const std::size_t at = page_under(spread, centre_x(b));
                // The same test as for growing, so what shows here is what still stops at the
                // trim: text, groups, rotated or locked items, or everything that touches it when
                // `extend` is off.
                if (!covered.contains(at) && touch_flags(b, t, bl, tol).any()) gaps.insert(first + at);
                near_trim(spread, first, item, {}, true, safe_pt, 0, near);
                std::vector<std::pair<geom::Rect, double>> images;
                graphic_ppi(d, item, {}, 0, images);
                // The page comes from the picture's own box, so pictures in a group that spans two
                // pages are credited separately.
                for (const auto& [box, ppi] : images)
                    if (ppi < *min_ppi) low.insert(first + page_under(spread, centre_x(box)));
            }
        }
        return json::Value{{"bleed", {round2(mm[0]), round2(mm[1]), round2(mm[2]), round2(mm[3])}},
                           {"extended", extended},
                           {"backgrounds", made},
                           {"gaps", page_names(d, gaps)},
                           {"textNearTrim", page_names(d, near)},
                           {"lowResolution", page_names(d, low)},
                           {"locked", page_names(d, locked)}};
    });
}

bool bleed_backgrounds_stale(const doc::Document& d, std::shared_ptr<BleedChecks>& checks) {
    if (!checks) checks = std::make_shared<BleedChecks>();
    BleedChecks& memo = *checks;
    if (memo.bleed != d.settings->bleed || memo.facing != d.settings->facingPages) {
        memo.spreads.clear();
        memo.bleed = d.settings->bleed;
        memo.facing = d.settings->facingPages;
    }
    // Entries go by position, so inserting a spread early shifts the later ones. Their handles
    // then differ and they are checked again, which costs time but not correctness.
    memo.spreads.resize(d.spreads.size());
    bool any = false, stale = false;
    std::size_t i = 0;
    for (const doc::Shared<doc::Spread>& at : d.spreads) {  // the list's iterator: no lookup from the root
        BleedChecks::Verdict& v = memo.spreads[i++];
        // Compares the handles, so an unchanged spread costs no walk over its items.
        if (v.spread != at) {
            const doc::Spread& spread = *at;
            v.spread = at;
            v.has_background = std::ranges::any_of(spread.items, [](const auto& item) { return is_background(*item); });
            // Just the plan's emptiness matters here, so planning stops at the first thing to do.
            v.fitted = plan_spread(d.settings, spread, true).empty();
        }
        any = any || v.has_background;
        stale = stale || !v.fitted;
    }
    // Both must hold across the whole document. A background on the first spread alone makes the
    // bare pages of other spreads stale; with no background at all the answer is false.
    return any && stale;
}

EngineResult<bool> refresh_bleed_backgrounds(doc::Document& d) {
    const doc::Item* found = first_background(d);
    if (!found) return false;
    // Copied because the steps below may remove or change the item that `found` points to. New
    // rectangles take its layer, fill, stroke and name.
    const doc::Item model = *found;
    bool changed = false;
    for (std::size_t s = 0; s < d.spreads.size(); ++s) {
        // The full plan, holding ids and rectangles rather than pointers, so it stays usable while
        // the spread is being changed. Spreads with an empty plan are not opened for writing.
        const SpreadPlan plan = plan_spread(d.settings, *d.spreads[s], false);
        if (plan.empty()) continue;
        changed = true;
        for (const doc::ItemId id : plan.remove)
            if (auto gone = d.remove_item(id); !gone) return std::unexpected(EngineError(gone.error()));
        // Path and transform are reset together: the rectangle is already in spread coordinates,
        // and an old transform would move it again. Id and fill survive.
        for (const auto& [id, r] : plan.refit)
            if (doc::Item* item = d.item_mut(id)) {
                item->path = geom::shapes::rectangle(r);
                item->xf = geom::Affine::identity();
            }
        // New rectangles get the label, without which the next check would not recognise them and
        // would report their pages as missing again.
        for (const geom::Rect& r : plan.missing) {
            doc::Item item =
                doc::Item::new_(doc::ItemId{++d.nextId}, model.layer, doc::Shape::Rectangle, geom::shapes::rectangle(r));
            item.fill = model.fill;
            item.stroke = model.stroke;
            item.name = model.name;
            item.label = std::string(BLEED_BACKGROUND);
            item.locked = true;
            if (auto put = d.insert_item(doc::SpreadRef::doc(s), std::move(item), 0); !put)
                return std::unexpected(EngineError(put.error()));
        }
    }
    return changed;
}

}  // namespace brivane::engine::cmd::quendrel
