#pragma once
// The bounds of a glyph outline, shared by run shaping (tsume) and emphasis marks.

#include <algorithm>
#include <limits>
#include <optional>

#include "fonts/fontdb.h"

namespace brivane::compose {

struct OutlineBox {
    double x0, y0, x1, y1;  // font units, y down
};

// The box of every point of the outline (on- and off-curve); none for an empty outline.
inline std::optional<OutlineBox> outline_box(const fonts::Outline& outline) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    OutlineBox b{inf, inf, -inf, -inf};
    for (const fonts::PathEl& e : outline.elements) {
        int n = e.kind == fonts::PathEl::Kind::ClosePath ? 0
                : e.kind == fonts::PathEl::Kind::QuadTo  ? 2
                : e.kind == fonts::PathEl::Kind::CurveTo ? 3
                                                         : 1;
        for (int i = 0; i < n; ++i) {
            b.x0 = std::min(b.x0, e.pts[i].x);
            b.x1 = std::max(b.x1, e.pts[i].x);
            b.y0 = std::min(b.y0, e.pts[i].y);
            b.y1 = std::max(b.y1, e.pts[i].y);
        }
    }
    if (b.x0 > b.x1) return std::nullopt;
    return b;
}

}  // namespace brivane::compose
