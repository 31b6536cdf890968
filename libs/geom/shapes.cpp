#include "geom/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivane::geom::shapes {

namespace {

constexpr double DEG = 0.017453292519943295;

PathData closed_polyline(std::vector<Anchor> anchors) {
    PathData p;
    p.subpaths.push_back(SubPath{std::move(anchors), true});
    return p;
}

}  // namespace

PathData line(double x0, double y0, double x1, double y1) {
    PathData p;
    p.subpaths.push_back(SubPath{{Anchor::corner({x0, y0}), Anchor::corner({x1, y1})}, false});
    return p;
}

PathData rectangle(const Rect& rect) {
    const Rect r = rect.abs();
    return closed_polyline({Anchor::corner({r.x0, r.y0}), Anchor::corner({r.x1, r.y0}), Anchor::corner({r.x1, r.y1}),
                            Anchor::corner({r.x0, r.y1})});
}

PathData ellipse(const Rect& rect) {
    const Rect r = rect.abs();
    const double cx = 0.5 * (r.x0 + r.x1);
    const double cy = 0.5 * (r.y0 + r.y1);
    const double rx = 0.5 * r.width();
    const double ry = 0.5 * r.height();
    const double k = KAPPA;
    const auto smooth = [](Point p, Point in, Point out) { return Anchor{p, in, out, AnchorKind::Smooth}; };
    return closed_polyline({
        smooth({cx - rx, cy}, {cx - rx, cy + k * ry}, {cx - rx, cy - k * ry}),
        smooth({cx, cy - ry}, {cx - k * rx, cy - ry}, {cx + k * rx, cy - ry}),
        smooth({cx + rx, cy}, {cx + rx, cy - k * ry}, {cx + rx, cy + k * ry}),
        smooth({cx, cy + ry}, {cx + k * rx, cy + ry}, {cx - k * rx, cy + ry}),
    });
}

PathData polygon(std::uint32_t sides, double cx, double cy, double r, double rotation) {
    const std::uint32_t n = std::clamp<std::uint32_t>(sides, 3, MAX_SHAPE_COUNT);
    const double offset = rotation * DEG - std::numbers::pi / 2.0;
    std::vector<Anchor> anchors;
    anchors.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double th = i * 2.0 * std::numbers::pi / n + offset;
        anchors.push_back(Anchor::corner({cx + r * std::cos(th), cy + r * std::sin(th)}));
    }
    return closed_polyline(std::move(anchors));
}

PathData star(std::uint32_t points, double cx, double cy, double outer, double inner, double rotation) {
    const std::uint32_t n = std::clamp<std::uint32_t>(points, 2, MAX_SHAPE_COUNT);
    const double offset = rotation * DEG - std::numbers::pi / 2.0;
    std::vector<Anchor> anchors;
    anchors.reserve(2 * n);
    for (std::uint32_t i = 0; i < 2 * n; ++i) {
        const double th = i * 2.0 * std::numbers::pi / (2.0 * n) + offset;
        const double r = i % 2 == 0 ? outer : inner;
        anchors.push_back(Anchor::corner({cx + r * std::cos(th), cy + r * std::sin(th)}));
    }
    return closed_polyline(std::move(anchors));
}

}  // namespace brivane::geom::shapes
