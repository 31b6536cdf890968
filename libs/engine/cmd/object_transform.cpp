// The transform commands: move (also copying, and to another spread), resize, rotate, scale,
// shear, flip and clear; the transform panel's values (`transform.info`, `transform.set`) and
// `transform.again`; and the item-level operations they share.
//
// Every edit checks what it wrote: a transform that would leave a number that is not finite is
// refused ("result out of range"), and an item whose transform can't be inverted is refused
// where the edit works in the item's own coordinates.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <nlohmann/json.hpp>

#include "doc/item/item.h"
#include "doc/page.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/object.h"
#include "engine/cmd/object_handlers.h"
#include "engine/session.h"

namespace brivane::engine::cmd::object {

namespace {

// Multiplying by this turns degrees into radians, and dividing by it, as decompose does, turns
// radians back into degrees.
constexpr double DEG = std::numbers::pi / 180.0;

// The stroke factor of a scale by (sx, sy), √|sx·sy|, taken so that the product cannot overflow.
double weight_factor(double sx, double sy) {
    const double product = std::abs(sx * sy);
    // For sx = 2 and sy = 8 the factor is √16 = 4. For two factors of 1e200 the product is
    // infinite, so the roots are taken first: 1e100 · 1e100 = 1e200, still a finite number.
    return std::isfinite(product) ? std::sqrt(product) : std::sqrt(std::abs(sx)) * std::sqrt(std::abs(sy));
}

// Maps the fill's gradient vector through `a`.
void map_gradient(doc::Item& item, const geom::Affine& a) {
    if (!item.fill.gradientVector) return;
    auto& v = *item.fill.gradientVector;
    // The vector is two points, (v[0], v[1]) and (v[2], v[3]), in the same coordinates as the
    // item's path. Both ends go through the whole map, translation included, and are computed
    // before v is overwritten.
    const geom::Point p0 = a.apply({v[0], v[1]});
    const geom::Point p1 = a.apply({v[2], v[3]});
    v = {p0.x, p0.y, p1.x, p1.y};
}

// fmin and fmax return the other operand when one is NaN, so a NaN edge in one box gives way to
// the number in the other.
geom::Rect join(const geom::Rect& a, const geom::Rect& b) {
    return {std::fmin(a.x0, b.x0), std::fmin(a.y0, b.y0), std::fmax(a.x1, b.x1), std::fmax(a.y1, b.y1)};
}

// The range check after an edit (finite, within the coordinate limit), for each listed item that exists.
EngineResult<void> check_range(const doc::Document& d, const Locations& where, std::span<const doc::ItemId> ids,
                               std::string_view id) {
    // This looks at the document after the writes, so callers return its error from inside their
    // edit callback. An id that names no item passes unnoticed here; a command that must refuse
    // one does so itself.
    for (const doc::ItemId target : ids)
        if (const doc::ItemLocation* at = where.find(target))
            if (!bounded_item(*item_at(d, *at))) return std::unexpected(out_of_range(id));
    return {};
}

// The edit shared by the commands that change each existing target in place and answer null.
template <class F>
Result each_target(Session& session, std::span<const doc::ItemId> ids, std::string_view id, F&& change) {
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // The locations are taken once for the whole loop, so `change` may alter the item it is
        // given but must not add, remove or reorder items.
        const Locations where(d, ids);
        for (const doc::ItemId target : ids) {
            const doc::ItemLocation* at = where.find(target);
            if (!at) continue;
            if (auto done = change(*item_mut_at(d, *at)); !done) return std::unexpected(done.error());
        }
        if (auto ok = check_range(d, where, ids, id); !ok) return std::unexpected(ok.error());
        return json::Value();
    });
}

// Reads a spread reference only when the parameter is a JSON object. A missing key, a null or a
// plain number gives no spread, which transform_move takes as "stay on the present spread".
std::optional<doc::SpreadRef> spread_object(const json::Value& params, std::string_view key) {
    if (!params.is_object()) return std::nullopt;
    auto it = params.find(key);
    if (it == params.end() || !it->is_object()) return std::nullopt;
    return spread_param(params, key);
}

}  // namespace

// ---- shared operations

EngineResult<void> scale_item(doc::Item& item, const geom::Affine& t, bool scale_strokes, double w) {
    // The inverse is tested before this function writes anything, and for text and groups too,
    // although their branch does not use it.
    const auto inverse = item.xf.inverse();
    if (!inverse) return std::unexpected(not_invertible());
    // `t` works in the coordinates outside the item, and `m` is the same map in the item's own,
    // since xf · m = t · xf. With xf a move by 10 and t a doubling about 0, the path point 5
    // becomes (5 + 10) · 2 − 10 = 20, which xf shows at 30, twice the former 15. That is why xf
    // can stay as it is in the branches that bake `m`.
    const geom::Affine m = *inverse * t * item.xf;
    if (doc::Graphic* g = item.content.graphic()) {
        // The picture has its own transform inside the frame. It takes the same map as the path,
        // so frame and picture scale together.
        g->xf = m * g->xf;
        bake(item, m);
        if (scale_strokes) item.stroke.weight *= w;
    } else if (item.content.text() || item.content.group()) {
        // Text and group members can't be scaled through the path, so the scale goes into the
        // transform, which enlarges strokes as well. When strokes are to keep their weight, the
        // stored weights are divided by the factor: at w = 2 a weight of 4 is stored as 2 and
        // still shows as 4. The 1e-9 bound keeps 1 / w from blowing up.
        item.xf = t * item.xf;
        if (!scale_strokes && w > 1e-9) scale_weights(item, 1.0 / w);
    } else {
        bake(item, m);
        if (scale_strokes) item.stroke.weight *= w;
    }
    return {};
}

// Changes the frame without scaling what is in it: the map goes into the path, while stroke weight
// and text are left alone. A group has its members in place of a frame, so there the map goes into
// the transform and everything inside scales. `at` names the point of the frame a picture follows,
// as fractions of its box; without it carry_content chooses one.
EngineResult<void> reframe(doc::Item& item, const geom::Affine& m, std::optional<geom::Point> at) {
    if (item.is_group()) {
        item.xf = m * item.xf;
        return {};
    }
    const auto inverse = item.xf.inverse();
    if (!inverse) return std::unexpected(not_invertible());
    const geom::Affine a = *inverse * m * item.xf;
    // Has to be read before bake rewrites the path, because carry_content compares the old box
    // with the new one.
    const geom::Rect before = item.path.bounds().value_or(geom::Rect{});
    bake(item, a);
    carry_content(item, a, before, at);
    return {};
}

// Keeps a picture in place relative to a frame that has just been reshaped. The picture is shifted
// by as much as one held point of the old box moves, and is not scaled by `a`. The path must
// already be baked, since the new box is read from it. Items without a graphic return at once.
void carry_content(doc::Item& item, const geom::Affine& a, const geom::Rect& before, std::optional<geom::Point> at) {
    doc::Graphic* g = item.content.graphic();
    if (!g) return;
    const geom::Rect after = item.path.bounds().value_or(geom::Rect{});
    geom::Point f = at.value_or(geom::Point{0.0, 0.0});
    // Dragging the right edge of a frame from 100 to 150 leaves x0 still, so f.x is 0 and the
    // picture stays put. Dragging the left edge from 0 to -50 makes f.x 1, which holds the picture
    // to the edge at 100. Equal movement, as when the whole frame is moved, gives 0, and the
    // picture travels with the frame.
    if (!at) {
        // The edge that moved least holds the picture: none for a moved frame, the kept side for
        // a dragged one.
        f.x = std::abs(after.x1 - before.x1) < std::abs(after.x0 - before.x0) ? 1.0 : 0.0;
        f.y = std::abs(after.y1 - before.y1) < std::abs(after.y0 - before.y0) ? 1.0 : 0.0;
    }
    const geom::Point q{before.x0 + f.x * before.width(), before.y0 + f.y * before.height()};
    const geom::Point moved = a.apply(q);
    const geom::Affine shift = geom::Affine::translate({moved.x - q.x, moved.y - q.y});
    // A shift that is not finite is dropped, so the picture keeps its old transform.
    if (shift.is_finite()) g->xf = shift * g->xf;
    // When the graphic's own fitting yields a transform, it replaces the shifted one, so this step
    // has to come last.
    if (auto fit = g->fitted(after, g->autoFit)) g->xf = *fit;
}

// Goes down through nested groups with the same factor at every depth, because the transform of
// the outermost group acts on all the members below it.
void scale_weights(doc::Item& item, double k) {
    item.stroke.weight *= k;
    if (auto* g = item.content.group())
        for (auto& member : g->items) scale_weights(doc::make_mut(member), k);
}

// Outline and gradient share the item's coordinates and must go through the same map, or the fill
// would slide against the shape. The item's transform, stroke weight and content are left to the
// caller.
void bake(doc::Item& item, const geom::Affine& a) {
    item.path.transform(a);
    map_gradient(item, a);
}

// The box around the listed items that exist; ids not found are passed over. When none is found
// the answer is a default rect, so a caller that needs a real centre must deal with an empty list
// itself, as transform_scale does.
geom::Rect union_bounds(const doc::Document& d, std::span<const doc::ItemId> ids) {
    const Locations where(d, ids);
    std::optional<geom::Rect> out;
    for (const doc::ItemId id : ids)
        if (const doc::ItemLocation* at = where.find(id)) {
            const geom::Rect b = item_at(d, *at)->bounds();
            out = out ? join(*out, b) : b;
        }
    return out.value_or(geom::Rect{});
}

EngineResult<json::Value> apply_about_center(doc::Document& d, std::span<const doc::ItemId> targets,
                                             const geom::Affine& a, std::string_view id) {
    // The centre is one point for all targets and is fixed before any item is written, so several
    // items turn or flip as one body. Taking it inside the loop would let the items already
    // changed shift the centre for the rest.
    const geom::Point c = union_bounds(d, targets).center();
    // Read from right to left: bring the centre to the origin, apply `a`, move back. For a flip
    // with the centre at x = 50, the point 20 goes to -30, then 30, then 80.
    const geom::Affine t = geom::Affine::translate({c.x, c.y}) * a * geom::Affine::translate({-c.x, -c.y});
    const Locations where(d, targets);
    for (const doc::ItemId target : targets)
        if (const doc::ItemLocation* at = where.find(target)) {
            doc::Item& item = *item_mut_at(d, *at);
            item.xf = t * item.xf;
        }
    if (auto ok = check_range(d, where, targets, id); !ok) return std::unexpected(ok.error());
    return json::Value();
}

// ---- transform.move

Result transform_move(Session& session, const json::Value& params) {
    constexpr std::string_view id = "transform.move";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const double dx = number_param(params, "dx").value_or(0.0);
    const double dy = number_param(params, "dy").value_or(0.0);
    const bool copy = bool_or(params, "copy", false);
    const auto to = spread_object(params, "toSpread");
    // Holding the document from before the edit lets the copies be read from a source that does
    // not change while `d` gains items.
    const DocPtr before = session.active_state() ? session.active_state()->doc : nullptr;
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> Result {
        std::vector<doc::ItemId> ids = *listed;
        if (copy) {
            const doc::Document& source = *before;  // the snapshot before the edit
            const Locations where(source, ids);
            std::vector<doc::ItemId> copies;
            for (const doc::ItemId target : ids) {
                const doc::ItemLocation* at = where.find(target);
                // A copy goes to the requested spread, or else to the one its original is on. An
                // id that is not found falls back to the first document spread, and duplicate_from
                // gives the verdict on it.
                const doc::SpreadRef dest = to ? *to : at ? at->spread : doc::SpreadRef::doc(0);
                const doc::ItemId one[] = {target};
                auto made = duplicate_from(d, source, one, dest, {0.0, 0.0});
                if (!made) return std::unexpected(made.error());
                copies.insert(copies.end(), made->begin(), made->end());
            }
            // From here on the ids are those of the copies, so the offset below moves the copies
            // and the originals stay where they are. The copies also become the selection, which
            // transform_again reads to find what its next step acts on.
            ids = std::move(copies);
            sel = doc::Selection{};
            sel.items = ids;
        } else if (to) {
            for (const doc::ItemId target : ids) {
                // Each item taken out shifts the places of the rest: found afresh.
                const auto at = d.find(target);
                // Only an item directly on a spread changes spread. A member of a group has a
                // longer path and stays in its group, as does an item already on the wanted
                // spread; both still get the offset below.
                if (!at || at->path.size() != 1 || at->spread == *to) continue;
                auto taken = remove_item_keep_story(d, target);
                if (!taken) return std::unexpected(taken.error());
                auto placed = d.insert_item(*to, std::move(*taken));
                if (!placed) return std::unexpected(EngineError::from(placed.error()));
            }
        }
        // Built after copying and spread changes, because both alter where items are found;
        // locations taken earlier would point to the wrong places.
        const Locations where(d, ids);
        for (const doc::ItemId target : ids) {
            const doc::ItemLocation* at = where.find(target);
            // A missing id is an error here and in transform_resize, whereas scale, clear and the
            // about-centre commands pass over it.
            if (!at) return std::unexpected(no_item(target));
            if (item_at(d, *at)->locked) continue;
            doc::Item& item = *item_mut_at(d, *at);
            // Adding to the translation part equals putting a move in front of the whole
            // transform, so dx and dy run along the outer axes however the item is rotated.
            item.xf.m[4] += dx;
            item.xf.m[5] += dy;
            if (!item.xf.is_finite() || !bounded_item(item)) return std::unexpected(out_of_range(id));
        }
        return json::Value{{"moved", ids.size()}};
    });
}

// ---- transform.resize

Result transform_resize(Session& session, const json::Value& params) {
    constexpr std::string_view id = "transform.resize";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const auto from = rect_param(params, "from");
    if (!from) return std::unexpected(bad(id, "missing from"));
    const auto to = rect_param(params, "to");
    if (!to) return std::unexpected(bad(id, "missing to"));
    const bool content = bool_or(params, "content", false);
    const bool distribute = bool_or(params, "distribute", false);
    // Both factors divide by these sides. The absolute value lets a source rect with swapped edges
    // through.
    if (std::abs(from->x1 - from->x0) < 1e-9 || std::abs(from->y1 - from->y0) < 1e-9)
        return std::unexpected(bad(id, "degenerate source rect"));
    // A target of no width would give a factor of 0 and a transform without an inverse, so small
    // factors are held at 0.001 with their sign kept. A negative factor mirrors the item and is
    // allowed.
    auto factor = [](double f) { return std::abs(f) < 0.001 ? std::copysign(0.001, f) : f; };
    const double sx = factor((to->x1 - to->x0) / (from->x1 - from->x0));
    const double sy = factor((to->y1 - to->y0) / (from->y1 - from->y0));
    // Maps `from` onto `to`. For x from 100..200 to 300..500, sx is 2 and the offset 300 − 2 · 100
    // = 100, so 100 goes to 300 and 200 to 500. When a factor was held at its minimum, the x0 or
    // y0 edge still lands exactly.
    const geom::Affine t{sx, 0.0, 0.0, sy, to->x0 - sx * from->x0, to->y0 - sy * from->y0};
    const bool scale_strokes = session.prefs.scaleStrokes;
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const std::vector<doc::ItemId>& ids = *listed;
        const Locations where(d, ids);
        for (const doc::ItemId target : ids) {
            const doc::ItemLocation* at = where.find(target);
            if (!at) return std::unexpected(no_item(target));
            if (item_at(d, *at)->locked) continue;
            doc::Item& item = *item_mut_at(d, *at);
            // `distribute` is tested first and wins over `content`: the items keep their size and
            // only their centres follow the map. With x doubled about 0, an item at 10..20 has its
            // centre moved from 15 to 30 and ends at 25..35.
            if (distribute) {
                const geom::Point c = item.bounds().center();
                const geom::Point moved = t.apply(c);
                item.xf.m[4] += moved.x - c.x;
                item.xf.m[5] += moved.y - c.y;
            } else if (content) {
                // With `content` the insides scale along with the frame; otherwise reframe changes
                // the frame and leaves text and pictures at their size.
                if (auto done = scale_item(item, t, scale_strokes, weight_factor(sx, sy)); !done)
                    return std::unexpected(done.error());
            } else if (auto done = reframe(item, t); !done) {
                return std::unexpected(done.error());
            }
        }
        if (auto ok = check_range(d, where, ids, id); !ok) return std::unexpected(ok.error());
        return json::Value{{"resized", ids.size()}};
    });
}

// ---- rotate, shear, flip, scale, clear

namespace {

Result about_center(Session& session, const json::Value& params, const geom::Affine& a, std::string_view id) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    return session.edit([&](doc::Document& d, doc::Selection&) { return apply_about_center(d, *listed, a, id); });
}

}  // namespace

Result transform_rotate(Session& session, const json::Value& params) {
    // The angle is negated, so 90 sends the direction (1, 0) to (0, -1). decompose negates in the
    // same way, so an angle applied to an unturned item reads back as the same number.
    const double phi = -number_param(params, "angle").value_or(0.0) * DEG;
    return about_center(session, params, {std::cos(phi), std::sin(phi), -std::sin(phi), std::cos(phi), 0.0, 0.0},
                        "transform.rotate");
}

Result transform_shear(Session& session, const json::Value& params) {
    // A shear steeper than 85° is taken as 85°, and the answer says so.
    const double angle = std::clamp(number_param(params, "angle").value_or(0.0), -SHEAR_LIMIT, SHEAR_LIMIT);
    // x grows by y · tan(angle), so at 45° a point one unit further down the y axis shifts by one
    // unit in x. The clamp has to come before the tangent, which grows without bound towards 90°.
    auto done = about_center(session, params, {1.0, 0.0, std::tan(angle * DEG), 1.0, 0.0, 0.0}, "transform.shear");
    if (done) put_warning(*done, clamp_warning("angle", params, -SHEAR_LIMIT, SHEAR_LIMIT));
    return done;
}

Result transform_flip(Session& session, const json::Value& params) {
    // Only the word "vertical" mirrors y; another word or no axis mirrors x.
    const bool vertical = str_param(params, "axis") == "vertical";
    return about_center(session, params,
                        vertical ? geom::Affine{1.0, 0.0, 0.0, -1.0, 0.0, 0.0} : geom::Affine{-1.0, 0.0, 0.0, 1.0, 0.0, 0.0},
                        "transform.flip");
}

Result transform_scale(Session& session, const json::Value& params) {
    constexpr std::string_view id = "transform.scale";
    const double sx = number_param(params, "sx").value_or(1.0);
    // Leaving out sy scales evenly by sx.
    const double sy = number_param(params, "sy").value_or(sx);
    // A scale of nothing has no inverse: refused by the factor's name.
    for (const auto& [key, factor] : {std::pair{"sx", sx}, std::pair{"sy", sy}})
        if (std::abs(factor) < 1e-4) return std::unexpected(bad(id, said("`{}` is too small: at least {} either way", key, "0.0001")));
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const bool scale_strokes = session.prefs.scaleStrokes;
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const std::vector<doc::ItemId>& ids = *listed;
        // Without targets there is no centre to scale about, so the command answers null and
        // changes nothing.
        if (ids.empty()) return json::Value();
        const geom::Point c = union_bounds(d, ids).center();
        // The offsets keep the common centre fixed: with c.x = 50 and sx = 2 the offset is -50, so
        // 50 stays at 50 and 60 goes to 70. The work goes through scale_item rather than
        // apply_about_center because paths and stroke weights have to take part.
        const geom::Affine t{sx, 0.0, 0.0, sy, c.x - sx * c.x, c.y - sy * c.y};
        const double w = weight_factor(sx, sy);
        const Locations where(d, ids);
        for (const doc::ItemId target : ids)
            if (const doc::ItemLocation* at = where.find(target))
                if (auto done = scale_item(*item_mut_at(d, *at), t, scale_strokes, w); !done)
                    return std::unexpected(done.error());
        if (auto ok = check_range(d, where, ids, id); !ok) return std::unexpected(ok.error());
        return json::Value();
    });
}

Result transform_clear(Session& session, const json::Value& params) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    return each_target(session, *listed, "transform.clear", [](doc::Item& item) -> EngineResult<void> {
        // A group is left as it is.
        if (item.is_group()) return {};
        // The box depends on the transform, so its centre has to be read before the transform is
        // replaced. The new transform is a plain move that brings the path's centre to that spot:
        // from a path centre of (50, 20) to a box centre of (200, 100) it is (150, 80). Rotation,
        // shear and scale vanish while the item stays centred where it was.
        const geom::Point c = item.bounds().center();
        const geom::Point p = item.path.bounds().value_or(geom::Rect{}).center();
        item.xf = {1.0, 0.0, 0.0, 1.0, c.x - p.x, c.y - p.y};
        return {};
    });
}

// ---- the transform panel

namespace {

constexpr std::string_view SET = "transform.set";

// (groups' transform or the identity, measured transform) of an item; none when no spread holds it.
std::optional<std::pair<geom::Affine, geom::Affine>> measured_xf(const doc::Document& d, const doc::ItemLocation& at,
                                                                 bool totals) {
    const doc::Item* item = item_at(d, at);
    if (!item) return std::nullopt;
    // The groups' part is returned next to the product because transform_values needs its inverse
    // to turn a measured transform back into the item's own.
    const geom::Affine p = totals ? d.parent_xf(at) : geom::Affine{};
    return std::pair{p, p * item->xf};
}

struct Decomposed {
    double sx = 0, sy = 0, rotation = 0, shear = 0;  // scales as factors, angles in degrees
};

// Splits the linear part into rotation · shear · scale, the order in which transform_values puts
// it together again; the two must stay in step. The length of the first column is sx, and sy is
// det / sx, so mirroring shows as a negative sy. A transform whose first column is practically
// zero gives all zeros, which transform_values refuses.
Decomposed decompose(const geom::Affine& f) {
    const double a = f.m[0], b = f.m[1], c = f.m[2], d = f.m[3];
    const double sx = std::hypot(a, b);
    if (sx < 1e-12) return {};
    const double det = a * d - b * c;
    double rotation = std::atan2(-b, a) / DEG;
    // Keeps a half turn at one value. For a horizontal flip a is -1 and b is 0, so atan2(-0.0, -1)
    // gives -180, which becomes 180; the flip therefore reads as rotation 180 with sy = -1.
    if (rotation <= -179.999999999) rotation = 180.0;
    return {sx, det / sx, rotation, std::atan((a * c + b * d) / det) / DEG};
}

json::Value rounded(double v) {
    const double r = std::round(v * 1e4) / 1e4 + 0.0;  // half away from zero; no negative zero
    // JSON has no form for NaN or infinity, so such a value becomes null.
    return std::isfinite(r) ? json::Value(r) : json::Value();
}

json::Value values_json(const geom::Affine& f) {
    const Decomposed v = decompose(f);
    return json::Value{{"scaleX", rounded(100.0 * v.sx)},
                       {"scaleY", rounded(100.0 * v.sy)},
                       {"rotation", rounded(v.rotation)},
                       {"shear", rounded(v.shear)}};
}

geom::Affine rot(double radians) {
    return {std::cos(radians), std::sin(radians), -std::sin(radians), std::cos(radians), 0.0, 0.0};
}
geom::Affine tr(geom::Point p) { return geom::Affine::translate({p.x, p.y}); }
// Drops the translation, so that its inverse undoes only rotation, shear and scale and the
// position is dealt with separately.
geom::Affine linear(const geom::Affine& f) { return {f.m[0], f.m[1], f.m[2], f.m[3], 0.0, 0.0}; }

// The point `ref` names on a box: column ref mod 3, row min(ref div 3, 2).
std::pair<double, double> ref_fractions(std::uint64_t ref) {
    constexpr double F[3] = {0.0, 0.5, 1.0};
    // 4 gives (0.5, 0.5), the centre, and 5 gives (1, 0.5). Numbers past 8 stay in the last row:
    // 10 has column 1 and row min(3, 2) = 2.
    return {F[ref % 3], F[std::min<std::uint64_t>(ref / 3, 2)]};
}
geom::Point ref_point(const geom::Rect& box, std::uint64_t ref) {
    const auto [fx, fy] = ref_fractions(ref);
    return {box.x0 + fx * (box.x1 - box.x0), box.y0 + fy * (box.y1 - box.y0)};
}

// Rotation, shear and scale of `transform.set`, absolute, about the reference point.
Result transform_values(Session& session, const json::Value& params, std::span<const doc::ItemId> ids,
                        std::uint64_t ref) {
    const auto rotation = number_param(params, "rotation");
    const auto shear =
        number_param(params, "shear").transform([](double v) { return std::clamp(v, -SHEAR_LIMIT, SHEAR_LIMIT); });
    const auto scale_x = number_param(params, "scaleX");
    const auto scale_y = number_param(params, "scaleY");
    // These fields are percentages, so 0.01 is a factor of 0.0001, the same bound transform_scale
    // uses.
    for (const auto& [key, factor] : {std::pair{"scaleX", scale_x}, std::pair{"scaleY", scale_y}})
        if (factor && std::abs(*factor) < 0.01)
            return std::unexpected(bad(SET, said("`{}` is too small: at least {} either way", key, "0.01")));
    const bool totals = session.prefs.transformationsAreTotals;
    const bool scale_strokes = session.prefs.scaleStrokes;
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const Locations where(d, ids);
        for (const doc::ItemId target : ids) {
            const doc::ItemLocation* at = where.find(target);
            if (!at) continue;
            const auto [p, f] = *measured_xf(d, *at, totals);
            const geom::Affine groups = d.parent_xf(*at);
            const doc::Item& now = *item_at(d, *at);
            const geom::Rect path_box = now.path.bounds().value_or(geom::Rect{});
            // The reference point is first found on the item's box in spread coordinates. Without
            // totals the measuring is done inside the item's group, so the point has to be brought
            // back through the groups' transform.
            geom::Point r = ref_point((groups * now.xf).transform_rect_bbox(path_box), ref);
            if (!totals) {
                const auto back = groups.inverse();
                if (!back) return std::unexpected(not_invertible());
                r = back->apply(r);
            }
            const Decomposed v = decompose(f);
            const auto p_inv = p.inverse();
            const auto l_inv = linear(f).inverse();
            if (v.sx < 1e-12 || !p_inv || !l_inv) return std::unexpected(not_invertible());
            const double new_rotation = rotation.value_or(v.rotation);
            const double new_shear = shear.value_or(v.shear);
            // Fields that were not given keep their present value, and the present scale is always
            // put back in. An item at 30° given rotation 45 therefore ends at 45°, not 75°.
            const geom::Affine l2 = rot(-new_rotation * DEG) * geom::Affine{1.0, 0.0, std::tan(new_shear * DEG), 1.0, 0.0, 0.0} *
                                    geom::Affine::scale_non_uniform(v.sx, v.sy);
            // The inverse takes out the old linear part and l2 puts in the new one. Both happen
            // around r, so the reference point does not move.
            const geom::Affine f2 = tr(r) * l2 * *l_inv * tr({-r.x, -r.y}) * f;
            doc::Item& item = *item_mut_at(d, *at);
            item.xf = *p_inv * f2;
            if (scale_x || scale_y) {
                // The ratio from the present scale to the wanted one: at 50 percent, a field of
                // 200 gives 200 / 100 / 0.5 = 4.
                const double yx = scale_x ? *scale_x / 100.0 / v.sx : 1.0;
                const double yy = scale_y ? *scale_y / 100.0 / v.sy : 1.0;
                // scale_item expects a map in the coordinates directly outside the item, so the
                // scale about r is wrapped in p and its inverse. It must follow the write to
                // item.xf, since scale_item reads that transform.
                const geom::Affine ts =
                    *p_inv * tr(r) * geom::Affine::scale_non_uniform(yx, yy) * tr({-r.x, -r.y}) * p;
                if (auto done = scale_item(item, ts, scale_strokes, weight_factor(yx, yy)); !done)
                    return std::unexpected(done.error());
            }
        }
        if (auto ok = check_range(d, where, ids, SET); !ok) return std::unexpected(ok.error());
        return json::Value();
    });
}

// Position and size of `transform.set`, by the reference point of the targets' box.
Result transform_geometry(Session& session, const json::Value& params, std::span<const doc::ItemId> ids,
                          std::uint64_t ref) {
    const bool with_stroke = session.prefs.dimensionsIncludeStroke;
    const auto width = number_param(params, "width");
    const auto height = number_param(params, "height");
    const auto x = number_param(params, "x");
    const auto y = number_param(params, "y");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        const Locations where(d, ids);
        std::optional<geom::Rect> gb;
        std::optional<geom::Rect> mb;
        for (const doc::ItemId target : ids)
            if (const doc::ItemLocation* at = where.find(target)) {
                const doc::Item& item = *item_at(d, *at);
                const geom::Rect b = item.bounds();
                // `gb` collects the bare bounds and `mb` the box the fields speak of, which takes
                // in strokes when the preference says so. Positions and sizes are worked out on mb
                // and then carried over to gb.
                const geom::Rect vb = with_stroke ? item.visible_bounds() : b;
                gb = gb ? join(*gb, b) : b;
                mb = mb ? join(*mb, vb) : vb;
            }
        // None of the ids was found, which counts as success with nothing done. Past this line
        // `ids` has at least one entry, so ids.front() is valid.
        if (!gb) return json::Value();
        const double w = std::max(width.value_or(mb->width()), 0.01);
        const double h = std::max(height.value_or(mb->height()), 0.01);
        const auto [fx, fy] = ref_fractions(ref);
        const geom::Point r = ref_point(*mb, ref);
        // The box grows around the reference point. With the centre as reference, a box of 0..100
        // widened to 200 starts at 50 − 0.5 · 200 = -50 and ends at 150.
        geom::Point start{r.x - fx * w, r.y - fy * h};
        if (x) {
            // Measured from the rulers' zero: the top-left corner of the spread's pages, the same
            // origin the Transform fields show positions from.
            double zero_x = 0.0;
            if (const doc::ItemLocation* first = where.find(ids.front()))
                if (const doc::Spread* spread = d.spread(first->spread); spread && !spread->pages.empty())
                    zero_x = spread->bounds().x0;
            start.x += zero_x + *x - r.x;
        }
        if (y) start.y += *y - r.y;
        // Takes the stroke margins off again. With bounds 10..110 measured as 8..112 and a width
        // of 204 from the left edge, the new bounds are 8 + 2 = 10 to 8 + 204 − 2 = 210, a factor
        // of 2. Scaling by 204 / 104 instead would miss the width, because reframe does not
        // thicken a frame's stroke.
        geom::Rect next{start.x + (gb->x0 - mb->x0), start.y + (gb->y0 - mb->y0), start.x + w - (mb->x1 - gb->x1),
                        start.y + h - (mb->y1 - gb->y1)};
        // Margins wider than the requested size would turn the box inside out, so a sliver of 0.01
        // is kept.
        next.x1 = std::max(next.x1, next.x0 + 0.01);
        next.y1 = std::max(next.y1, next.y0 + 0.01);
        // A horizontal or vertical line has a box without height or width; the lower bound avoids
        // dividing by zero.
        const double sx = next.width() / std::max(gb->width(), 1e-9);
        const double sy = next.height() / std::max(gb->height(), 1e-9);
        const geom::Affine t{sx, 0.0, 0.0, sy, next.x0 - sx * gb->x0, next.y0 - sy * gb->y0};
        for (const doc::ItemId target : ids)
            if (const doc::ItemLocation* at = where.find(target)) {
                // The content follows the reference point the fields move the frame by.
                if (auto done = reframe(*item_mut_at(d, *at), t, geom::Point{fx, fy}); !done)
                    return std::unexpected(done.error());
            }
        if (auto ok = check_range(d, where, ids, SET); !ok) return std::unexpected(ok.error());
        return json::Value();
    });
}

// True also for a key whose value is null: in transform_set it is the presence of a key that
// decides which half runs.
bool has_key(const json::Value& params, std::string_view key) { return params.is_object() && params.contains(key); }

}  // namespace

Result transform_info(Session& session, const json::Value& params) {
    constexpr std::string_view id = "transform.info";
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    if (listed->empty()) return std::unexpected(bad(id, "nothing selected"));
    const doc::Document& d = *state->doc;
    const bool totals = session.prefs.transformationsAreTotals;
    // Only the first target is measured, and the document is read directly, without an edit.
    const auto at = d.find(listed->front());
    const auto measured = at ? measured_xf(d, *at, totals) : std::nullopt;
    if (!measured) return std::unexpected(bad(id, "no such object"));
    const geom::Affine& f = measured->second;
    json::Value out = values_json(f);
    // The picture's transform is relative to its frame. With totals it is measured together with
    // the frame and its groups, otherwise on its own.
    if (const doc::Graphic* g = item_at(d, *at)->content.graphic()) out["content"] = values_json(totals ? f * g->xf : g->xf);
    return out;
}

Result transform_set(Session& session, const json::Value& params) {
    auto listed = frame_targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const auto ref = id_param(params, "ref");
    const bool values = std::ranges::any_of(std::array{"rotation", "shear", "scaleX", "scaleY"},
                                            [&](const char* k) { return has_key(params, k); });
    const bool geometry = std::ranges::any_of(std::array{"x", "y", "width", "height"},
                                              [&](const char* k) { return has_key(params, k); });
    // Rotation, shear and scale are one edit, position and size a second. The state from before
    // both is kept, so that if the second fails, keep_partial can give the first a single undo
    // entry.
    const DocState* state = session.active_state();
    const std::uint64_t uid = state ? state->uid : 0;
    const DocPtr before = state ? state->doc : nullptr;
    if (values) {
        // Runs before the geometry half, which then measures the boxes as already turned and
        // scaled. The default reference point is the centre here and the top-left corner there.
        auto done = transform_values(session, params, *listed, ref.value_or(4));
        if (done) put_warning(*done, clamp_warning("shear", params, -SHEAR_LIMIT, SHEAR_LIMIT));
        if (!done || !geometry) return done;
    }
    // The answer of this half replaces that of the first, so the shear warning has to be added
    // again below.
    auto done = transform_geometry(session, params, *listed, ref.value_or(0));
    if (!done) keep_partial(session, uid, before, "Transform Panel");
    else if (values) put_warning(*done, clamp_warning("shear", params, -SHEAR_LIMIT, SHEAR_LIMIT));
    return done;
}

// ---- transform.again

Result transform_again(Session& session, const json::Value& params) {
    constexpr std::string_view id = "transform.again";
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const RecentTransforms& record = session.recent_transforms;
    if (record.list.empty()) return std::unexpected(bad(id, "no transform to repeat"));
    std::vector<std::pair<std::string, json::Value>> steps;
    // The steps are copied out of the record, so the loop does not depend on the record while the
    // commands run. Without `sequence` only the latest transform is repeated.
    if (has_key(params, "sequence") && params["sequence"] == true) steps = record.list;
    else steps.push_back(record.list.back());
    std::vector<std::vector<doc::ItemId>> groups;
    if (has_key(params, "individually") && params["individually"] == true) {
        // One group per target makes a repeated rotation turn each item about its own centre; a
        // single group turns them together about their common centre.
        for (const doc::ItemId target : *listed) groups.push_back({target});
    } else {
        groups.push_back(*listed);
    }
    const DocState* state = session.active_state();
    const std::uint64_t uid = state ? state->uid : 0;
    const DocPtr before = state ? state->doc : nullptr;
    // A later step that fails keeps what the earlier ones did, undoable as this command's step.
    auto failed = [&](EngineError e) -> Result {
        keep_partial(session, uid, before, "Transform Again");
        return std::unexpected(std::move(e));
    };
    std::uint64_t repeated = 0;
    for (const auto& [command, step_params] : steps) {
        // The recorded name is looked up at the time of repeating, and a name without a runnable
        // row stops the command through `failed`, as earlier steps may already have changed the
        // document.
        const CommandSpec* row = find_command(command, session.table);
        if (!row || !row->run) return failed(bad(id, "unknown transform"));
        for (const auto& group : groups) {
            json::Value ids = json::Value::array();
            for (const doc::ItemId item : group) ids.push_back(item.value);
            // The recorded parameters are reused with their ids replaced by the present targets.
            auto ran = row->run(session, with_param(step_params, "ids", std::move(ids)));
            if (!ran) return failed(ran.error());
        }
        if (has_key(step_params, "copy") && step_params["copy"] == true) {
            // Fetched afresh, because `state` dates from before the steps ran. A copying move
            // leaves its copies selected, so the next step of a sequence takes the selection as
            // its one group and works on the copies.
            const DocState* now = session.active_state();
            if (!now) return failed(EngineError::no_document());
            groups = {now->selection.items};
        }
        // Counts steps, not runs: two steps over three groups give 2.
        ++repeated;
    }
    return json::Value{{"repeated", repeated}};
}

}  // namespace brivane::engine::cmd::object
