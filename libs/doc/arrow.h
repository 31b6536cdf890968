#pragma once
// Arrowheads at the ends of open stroked paths: the head shapes and the shortened
// path that is stroked in place of the item's own.

#include <optional>
#include <utility>
#include <vector>

#include "doc/appearance.h"

namespace brivane::doc::arrow {

// Plain path types used until the geometry library's Bézier paths are available.
struct Point {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const Point&) const = default;
};

struct PathEl {
    enum class Op { MoveTo, LineTo, QuadTo, CurveTo, ClosePath };
    Op op = Op::MoveTo;
    // MoveTo/LineTo use p[0]; QuadTo p[0..1]; CurveTo p[0..2]; ClosePath none.
    Point p[3]{};
    bool operator==(const PathEl&) const = default;
};

using BezPath = std::vector<PathEl>;

// One head to draw, in the coordinates of the stroked path.
struct ArrowShape {
    BezPath path;
    // None: fill the path. A width: stroke the path with that width.
    std::optional<double> stroke;
};

struct Applied {
    BezPath path;                    // the path to stroke instead of the original
    std::vector<ArrowShape> shapes;  // start head first, then end head
};

// The head outline of `kind` for the effective weight `w`, in the head's own frame:
// tip at the origin, pointing along +x, so the head lies towards negative x.
BezPath head_outline(Arrowhead kind, double w);
// How far the path is shortened at an end carrying this head (0: not at all).
double trim_length(Arrowhead kind, double w);
// True when the head is drawn as an outline rather than filled.
bool head_is_stroked(Arrowhead kind);

// The shortened path and the heads of `stroke` on `path`; none when there is
// nothing to do (closed paths, no heads, an empty path).
std::optional<Applied> apply(const BezPath& path, const Stroke& stroke, bool closed);

}  // namespace brivane::doc::arrow
