/*
 * Works out the transform that puts a graphic's natural box into a frame. fitted widens the frame
 * by the crop, finds the reference point through grid_point, and builds a matrix for the chosen
 * mode. It changes nothing in the graphic; the caller decides whether to store the result.
 */
#include "doc/item/graphic.h"

#include <algorithm>
#include <cmath>

#include "json/record.h"

namespace brivane::doc {

GridPoint grid_point(std::uint8_t index) {
    static constexpr double steps[] = {0.0, 0.5, 1.0};
    // Index 5 gives column 2 and row 1, the middle of the right edge. Index 9 would give row 3,
    // past the table, hence the cap.
    return {steps[index % 3], steps[std::min(index / 3, 2)]};
}

std::optional<geom::Affine> Graphic::fitted(const geom::Rect& frame, Fitting mode) const {
    const double w = size[0], h = size[1];
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const auto [top, left, bottom, right] = crop;
    // Positive crop values push the area outward, so the graphic reaches past the frame by that
    // much on each side.
    const geom::Rect area(frame.x0 - left, frame.y0 - top, frame.x1 + right, frame.y1 + bottom);
    const double W = area.width(), H = area.height();
    if (!(W > 0) || !(H > 0)) return std::nullopt;
    const GridPoint at = grid_point(fitAlign);

    std::optional<geom::Affine> out;
    switch (mode) {
        case Fitting::None: return std::nullopt;
        case Fitting::FillProportionally:
        case Fitting::FitProportionally: {
            // fmax/fmin keep the other ratio when one is not a number.
            const double s = mode == Fitting::FillProportionally ? std::fmax(W / w, H / h) : std::fmin(W / w, H / h);
            // The spare room, negative when the graphic overflows, is shared out by the reference
            // point. A 200 × 100 graphic centred in a 100 × 100 area fills at scale 1 with x
            // offset -50, or fits at scale 0.5 with y offset 25.
            out = geom::Affine(s, 0, 0, s, area.x0 + at.across * (W - w * s), area.y0 + at.down * (H - h * s));
            break;
        }
        case Fitting::FitContentToFrame: out = geom::Affine(W / w, 0, 0, H / h, area.x0, area.y0); break;
        case Fitting::CenterContent: {
            // Centring measures the graphic as now transformed and changes only the translation,
            // so its scale and rotation survive.
            const geom::Rect b = xf.transform_rect_bbox(geom::Rect(0, 0, w, h));
            const double dx = area.x0 + at.across * (W - b.width()) - b.x0;
            const double dy = area.y0 + at.down * (H - b.height()) - b.y0;
            const auto& m = xf.m;
            out = geom::Affine(m[0], m[1], m[2], m[3], m[4] + dx, m[5] + dy);
            break;
        }
    }
    if (out && !out->is_finite()) return std::nullopt;
    return out;
}

}  // namespace brivane::doc

namespace brivane::json {

template struct Codec<doc::Graphic>;

}  // namespace brivane::json
