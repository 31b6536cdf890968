// Fills, strokes and colours: the document's swatches, fills and strokes as what the surface draws.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "color/color.h"
#include "color/swatch.h"
#include "doc/arrow.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "pdf/export.h"

namespace brivane::pdf {

using writer::DeviceColor;
using writer::PdfColor;

namespace {

constexpr float TOLERANCE = 0.05f;  // flattening of decorated stroke outlines

writer::PointF narrow(geom::Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

writer::LineCap cap_of(doc::Cap c) {
    switch (c) {
        case doc::Cap::Round: return writer::LineCap::Round;
        case doc::Cap::Projecting: return writer::LineCap::Square;
        case doc::Cap::Butt: break;
    }
    return writer::LineCap::Butt;
}

writer::LineJoin join_of(doc::Join j) {
    switch (j) {
        case doc::Join::Round: return writer::LineJoin::Round;
        case doc::Join::Bevel: return writer::LineJoin::Bevel;
        case doc::Join::Miter: break;
    }
    return writer::LineJoin::Miter;
}

// A plain stroke for gap colours and arrowheads: miter limit 10, butt caps, miter joins, no dash.
writer::StrokeStyle plain_stroke(const PdfColor& colour, double width) {
    return writer::StrokeStyle{
        colour, static_cast<float>(width), 10.0f, writer::LineCap::Butt, writer::LineJoin::Miter, 1.0f, std::nullopt};
}

// The surface paints a path with whatever fill and stroke are set, so the fill is cleared first
// and the stroke afterwards. Without the first step a leftover fill would flood the outline;
// without the last the stroke would carry over to the next path drawn.
void stroke_once(writer::Surface& s, writer::StrokeStyle style, const writer::Path& path) {
    s.clear_fill();
    s.set_stroke(std::move(style));
    s.draw_path(path);
    s.clear_stroke();
}

void fill_once(writer::Surface& s, const PdfColor& colour, const writer::Path& path) {
    s.clear_stroke();
    s.set_fill(writer::FillStyle{colour, 1.0f, writer::FillRule::NonZero});
    s.draw_path(path);
    s.clear_fill();
}

// NaN needs its own test because std::clamp would hand it back unchanged; it counts as fully
// opaque.
float unit_or_one(float v) { return std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// Dots are dashes of length zero that the round caps set in stroke() turn into circles. A centred
// stroke of weight 3 gives {0, 6}: circles 3 across with their centres 6 apart. No result means a
// solid line.
std::optional<writer::Dash> dash_of(const doc::StrokeType& kind, double weight) {
    if (kind.is<doc::StrokeType::Dotted>()) return writer::Dash{{0.0f, static_cast<float>(2.0 * weight)}, 0.0f};
    const auto* dashed = kind.get<doc::StrokeType::Dashed>();
    // An empty pattern passes none_of as well, so it ends up solid just like one made up of zeros,
    // negatives or NaN.
    if (!dashed || std::none_of(dashed->pattern.begin(), dashed->pattern.end(), [](double v) { return v > 0; }))
        return std::nullopt;
    writer::Dash d;
    for (double v : dashed->pattern) d.array.push_back(static_cast<float>(v > 0 ? v : 0.0));
    if (d.array.size() % 2 == 1) d.array.insert(d.array.end(), d.array.begin(), d.array.end());
    return d;
}

// With to_rgb set, which callers tie to pdfa, only CMYK is converted; RGB and gray keep their own
// space either way. A colour that is neither CMYK nor RGB must be gray, since as_gray() is
// dereferenced without a test.
writer::DeviceColor regular(const color::Color& colour, bool to_rgb) {
    using writer::quantize;
    if (const auto* c = colour.as_cmyk()) {
        if (!to_rgb) return DeviceColor::cmyk(quantize(c->c), quantize(c->m), quantize(c->y), quantize(c->k));
        const auto rgb = colour.to_rgb();
        return DeviceColor::rgb(quantize(rgb[0]), quantize(rgb[1]), quantize(rgb[2]));
    }
    if (const auto* c = colour.as_rgb()) return DeviceColor::rgb(quantize(c->r), quantize(c->g), quantize(c->b));
    // Gray is stored as an amount of ink, while device gray counts light, hence the inversion: k =
    // 0.25 becomes 0.75.
    return DeviceColor::gray(quantize(1.0f - colour.as_gray()->k));
}

// Coordinates narrow from double to float here. An empty result comes straight from finish(), and
// callers must test it before drawing.
std::optional<writer::Path> to_path(const geom::BezPath& elements) {
    writer::PathBuilder b;
    for (const auto& e : elements.elements()) {
        switch (e.kind) {
            case geom::PathElKind::MoveTo: b.move_to(narrow(e.p0)); break;
            case geom::PathElKind::LineTo: b.line_to(narrow(e.p0)); break;
            case geom::PathElKind::QuadTo: b.quad_to(narrow(e.p0), narrow(e.p1)); break;
            case geom::PathElKind::CurveTo: b.cubic_to(narrow(e.p0), narrow(e.p1), narrow(e.p2)); break;
            case geom::PathElKind::ClosePath: b.close(); break;
        }
    }
    return b.finish();
}

// Follows tint swatches down to a swatch that holds a colour, multiplying the tints on the way:
// 0.5 of a swatch that is 0.4 of a base gives 0.2 of that base. Walking the chain here, rather
// than resolving it at once, lets a spot base still come out as a separation. An unknown name or
// the None swatch gives no colour, and callers then paint nothing.
std::optional<PdfColor> Exporter::swatch_color(std::string_view name, float tint) const {
    const doc::Document& doc = *document;
    // The longest run of tint swatches walked here; a longer one is the colour resolver's.
    constexpr int TINTS_WALKED = 7;
    float t = tint;
    std::string_view current = name;
    for (int tints = 0;; ++tints) {
        const color::Swatch* swatch = doc.swatch(current);
        if (!swatch) return std::nullopt;
        const auto& v = swatch->value;
        if (v.get<color::SwatchValue::None>()) return std::nullopt;
        // Paper ignores the tint. For print intent or X4 it becomes zero ink instead of the
        // paper's preview colour.
        if (const auto* paper = v.get<color::SwatchValue::Paper>()) {
            if (doc.settings->intent == doc::Intent::Print || options->standard == Standard::X4)
                return regular(color::Color::cmyk(0, 0, 0, 0), pdfa);
            return regular(paper->color, pdfa);
        }
        // "All" is the PDF colorant name that marks every plate. The four full inks are only the
        // alternate colour for devices without separations.
        if (v.get<color::SwatchValue::Registration>())
            return writer::SeparationColor{"All", regular(color::Color::cmyk(1, 1, 1, 1), pdfa), writer::quantize(t)};
        if (const auto* c = v.get<color::SwatchValue::Color>()) {
            if (c->color_type == color::ColorType::Process)
                return regular(color::swatch::apply_tint(c->color, t), pdfa);
            // A spot colour prints as the ink it is aliased to, when that ink is a spot swatch.
            const auto [ink, process] = doc.inks->resolve(swatch->name);
            // Ink name and colour must change together, so that the separation's alternate belongs
            // to the ink it names. An alias to a missing or non-spot swatch leaves the swatch's
            // own pair in place.
            const color::Swatch* used = swatch;
            const color::SwatchValue::Color* colour = c;
            if (const auto* other = doc.swatch(ink)) {
                const auto* oc = other->value.get<color::SwatchValue::Color>();
                if (oc && oc->color_type == color::ColorType::Spot) used = other, colour = oc;
            }
            if (process) return regular(color::swatch::apply_tint(colour->color, t), pdfa);
            // The alternate goes in at full strength because the tint travels separately; applying
            // it to the colour too would tint twice.
            return writer::SeparationColor{used->name, regular(colour->color, pdfa), writer::quantize(t)};
        }
        if (const auto* tinted = v.get<color::SwatchValue::Tint>()) {
            // This limit also ends a chain that loops back on itself. The resolver starts again
            // from the original name and tint, not from the running product, and its result is
            // written as a plain colour even when the base is a spot.
            if (tints == TINTS_WALKED) {
                const auto resolved = color::swatch::resolve(doc.swatches, name, tint);
                if (!resolved) return std::nullopt;
                return regular(*resolved, pdfa);
            }
            t *= tinted->tint;
            current = tinted->base;
            continue;
        }
        // A gradient: its first stop, tinted.
        const auto first = color::swatch::resolve(doc.swatches, swatch->name, t);
        if (!first) return std::nullopt;
        return regular(*first, pdfa);
    }
}

// Only a gradient swatch named directly by the fill gives a gradient. A tint swatch based on one
// goes through swatch_color() and becomes a flat colour from its first stop.
std::optional<writer::Paint> Exporter::fill_paint(const doc::Fill& fill, const geom::Rect& bounds) const {
    const color::Swatch* swatch = document->swatch(fill.swatch);
    const auto* gradient_swatch = swatch ? swatch->value.get<color::SwatchValue::Gradient>() : nullptr;
    if (!gradient_swatch) {
        auto colour = swatch_color(fill.swatch, fill.tint);
        if (!colour) return std::nullopt;
        return writer::Paint{std::move(*colour)};
    }
    const color::Gradient& gradient = gradient_swatch->gradient;

    // Offsets never decrease and stay within 0..1; the fill's tint does not apply.
    std::vector<writer::GradientStop> stops;
    float previous = 0.0f;
    for (const auto& s : gradient.expanded_stops()) {
        // Offsets 0.2, 0.6, 0.4 come out as 0.2, 0.6, 0.6. NaN is tested first since min and max
        // in this order would let it through; it becomes 1, which pushes the stops after it to 1
        // as well.
        const float offset = std::isnan(s.offset) ? 1.0f : std::min(std::max(s.offset, previous), 1.0f);
        previous = offset;
        stops.push_back({offset, regular(s.color, pdfa), unit_or_one(s.opacity)});
    }
    if (stops.empty()) return std::nullopt;

    const geom::Point centre = bounds.center();
    const double w = bounds.width(), h = bounds.height();
    if (gradient.kind == color::GradientKind::Radial) {
        geom::Point c = centre;
        double radius = std::max(w, h) / 2.0;
        // The vector's first point is the centre and its distance to the second the radius: (10,
        // 10) to (13, 14) gives 5. The floor below keeps the radius above zero when the two points
        // coincide.
        if (const auto& v = fill.gradientVector) {
            c = {(*v)[0], (*v)[1]};
            radius = std::hypot((*v)[2] - (*v)[0], (*v)[3] - (*v)[1]);
        }
        radius = std::max(radius, 0.001);
        return writer::RadialGradient{narrow(c), 0.0f, narrow(c), static_cast<float>(radius), std::move(stops)};
    }
    if (const auto& v = fill.gradientVector)
        return writer::LinearGradient{narrow({(*v)[0], (*v)[1]}), narrow({(*v)[2], (*v)[3]}), std::move(stops)};
    // Across the bounds at the fill's angle; y points down, so positive angles turn
    // counter-clockwise on the page.
    const double theta = fill.gradientAngle.value_or(0.0) * std::numbers::pi / 180.0;
    const geom::Vec2 dir{std::cos(theta), -std::sin(theta)};
    // Half the extent of the bounds along the gradient's direction, so the end stops land on the
    // outermost edges or corners. For 200 by 100, an angle of 0 gives 100 (left to right) and 90
    // gives 50 (bottom to top).
    const double half = std::max((std::abs(w * dir.x) + std::abs(h * dir.y)) / 2.0, 0.001);
    return writer::LinearGradient{narrow(centre - dir * half), narrow(centre + dir * half), std::move(stops)};
}

void Exporter::fill_rect(writer::Surface& surface, const geom::Rect& r, const PdfColor& colour) const {
    if (const auto path = to_path(geom::BezPath::from_rect(r))) fill_once(surface, colour, *path);
}

// The outline comes in twice and both must describe the same shape: `elements` feeds the geometry
// (decorated outlines, arrows, bounds), `path` is what the surface draws. Paint order matters, as
// later marks cover earlier ones: gap colour, then the stroke, then arrowheads.
void Exporter::stroke(writer::Surface& surface, const doc::Item& item, const geom::BezPath& elements,
                      const writer::Path& path) const {
    const doc::Stroke& st = item.stroke;
    const auto colour = swatch_color(st.swatch, st.tint);
    if (!colour) return;
    const auto& subpaths = item.path.subpaths;
    // One open subpath makes the whole item count as open, and its stroke is then centred whatever
    // its alignment says. The emptiness test is needed because all_of is true for no subpaths.
    const bool closed =
        !subpaths.empty() && std::all_of(subpaths.begin(), subpaths.end(), [](const auto& s) { return s.closed; });
    const doc::StrokeType kind = document->stroke_kind(st.type);
    const auto gap = [&] {
        return st.gapSwatch == doc::SWATCH_NONE ? std::nullopt : swatch_color(st.gapSwatch, st.gapTint);
    };
    const auto gap_stroke = [&](const PdfColor& g, double w) {
        writer::StrokeStyle style = plain_stroke(g, w);
        style.overprint = st.gapOverprint;
        return style;
    };

    // Decorated types: the gap under the filled outline; nothing else applies to them.
    if (auto outline = kind.outline(elements, st.weight, TOLERANCE)) {
        if (const auto shapes = to_path(*outline)) {
            if (const auto g = gap()) stroke_once(surface, gap_stroke(*g, st.weight), path);
            fill_once(surface, *colour, *shapes);
            return;
        }
    }

    const auto dash = dash_of(kind, st.weight);
    const bool dotted = kind.is<doc::StrokeType::Dotted>();

    const auto arrows = doc::arrow::apply(elements, st, closed);
    std::optional<writer::Path> shortened;
    if (arrows) shortened = to_path(arrows->path);
    const writer::Path& stroked = shortened ? *shortened : path;

    const bool aligned = closed && st.align != doc::StrokeAlign::Center;
    // An inside stroke of weight 4 is drawn 8 wide, and the clip leaves the 4 that lie within the
    // path.
    const double width = aligned ? 2.0 * st.weight : st.weight;

    // Inside and outside show the matching half of a stroke twice as wide.
    bool clipped = false;
    if (aligned && st.align == doc::StrokeAlign::Inside) {
        surface.push_clip(stroked, writer::FillRule::NonZero);
        clipped = true;
    } else if (aligned) {
        // With the even-odd rule, the area between this rectangle and the path is crossed once and
        // stays visible, while the path's interior is crossed twice and drops out. The rectangle
        // must reach past the stroke's outer half: weight 4 gives width 8 and a margin of 26,
        // against 4 needed along a straight edge.
        const double grow = 2.0 * width + 10.0;
        geom::BezPath outside = geom::BezPath::from_rect(elements.bounding_box().inflate(grow, grow));
        outside.extend(elements);
        if (const auto clip = to_path(outside)) {
            surface.push_clip(*clip, writer::FillRule::EvenOdd);
            clipped = true;
        }
    }

    // The gap colour is a solid line under the dashes, so it has to be drawn first. It is left out
    // for solid strokes, which would hide it, and for clipped ones.
    if (dash && !clipped) {
        if (const auto g = gap()) stroke_once(surface, gap_stroke(*g, width), stroked);
    }
    stroke_once(surface,
                writer::StrokeStyle{
                    *colour, static_cast<float>(width), static_cast<float>(std::max(st.miterLimit, 1.0)),
                    dotted ? writer::LineCap::Round : cap_of(st.cap), join_of(st.join), 1.0f, dash, st.overprint},
                stroked);
    // Balances the push_clip above, and comes before the arrowheads so that the clip does not cut
    // them.
    if (clipped) surface.pop();

    if (!arrows) return;
    for (const auto& shape : arrows->shapes) {
        const auto head = to_path(shape.path);
        if (!head) continue;
        // A head that carries a stroke width is drawn as a line of that width; the others are
        // filled. Both take the stroke's own colour.
        if (shape.stroke) stroke_once(surface, plain_stroke(*colour, *shape.stroke), *head);
        else fill_once(surface, *colour, *head);
    }
}

}  // namespace brivane::pdf
