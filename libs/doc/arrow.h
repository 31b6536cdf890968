#pragma once
// Arrowheads at the ends of open stroked paths: the head shapes and the shortened path that is
// stroked in place of the item's own.

#include <optional>
#include <vector>

#include "doc/appearance.h"
#include "geom/bezier.h"

namespace brivane::doc::arrow {

// One head to draw, in the coordinates of the stroked path.
struct ArrowShape {
    geom::BezPath path;
    // None: fill the path. A width: stroke the path with that width.
    std::optional<double> stroke;
};

struct Applied {
    geom::BezPath path;              // the path to stroke instead of the original
    std::vector<ArrowShape> shapes;  // start head first, then end head
};

// The head outline of `kind` for the effective weight `w`, in the head's own frame: tip at the
// origin, pointing along +x, so the head lies towards negative x.
geom::BezPath head_outline(Arrowhead kind, double w);
// How far the path is shortened at an end carrying this head (0: not at all).
double trim_length(Arrowhead kind, double w);
// True when the head is drawn as an outline rather than filled.
bool head_is_stroked(Arrowhead kind);

// The shortened path and the heads of `stroke` on `path`; none when there is nothing to do
// (`closed` set, no heads, a path without segments). `closed` is true when every subpath of
// the item's path is closed.
std::optional<Applied> apply(const geom::BezPath& path, const Stroke& stroke, bool closed);

}  // namespace brivane::doc::arrow
