/*
 * Names each anchor of a four-cornered first subpath by the quadrant it occupies around the box
 * centre.
 */
#include "idml/corners.h"

namespace brivane::idml::export_ {

std::array<std::string_view, 4> corner_names(const geom::PathData& path) {
    static constexpr std::array<std::string_view, 4> DEFAULT{"TopLeft", "TopRight", "BottomRight", "BottomLeft"};
    if (path.subpaths.empty() || path.subpaths.front().anchors.size() != 4) return DEFAULT;
    const auto box = path.bounds();
    if (!box) return DEFAULT;
    const double cx = (box->x0 + box->x1) / 2, cy = (box->y0 + box->y1) / 2;
    std::array<std::string_view, 4> out;
    for (std::size_t k = 0; k < 4; ++k) {
        const geom::Point p = path.subpaths.front().anchors[k].point;
        // Strict comparisons put an anchor on a centre line at the bottom or right: a diamond's
        // anchors (5,0), (10,5), (5,10), (0,5) around (5,5) give BottomRight twice, hence the
        // default order.
        const bool top = p.y < cy, left = p.x < cx;
        out[k] = top ? (left ? DEFAULT[0] : DEFAULT[1]) : (left ? DEFAULT[3] : DEFAULT[2]);
    }
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j)
            if (out[i] == out[j]) return DEFAULT;
    return out;
}

}  // namespace brivane::idml::export_
