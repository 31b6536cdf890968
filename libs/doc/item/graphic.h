#pragma once
// A placed graphic: which asset a frame shows, its natural size, where it sits in the frame and
// how it is fitted again when the frame changes; and the 3 × 3 reference-point grid that fitting,
// auto-sizing and anchored objects share.

#include <array>
#include <cstdint>
#include <optional>

#include "doc/ids.h"
#include "geom/path.h"
#include "json/fields.h"

namespace brivane::doc {

// A point of the 3 × 3 grid laid over a rectangle, numbered row by row from the top left (0 top
// left, 4 centre, 8 bottom right), as the fractions of the width and height at which it lies.
// A stored index above 8 takes the column index mod 3 on the bottom row.
struct GridPoint {
    double across = 0.0;
    double down = 0.0;
};
GridPoint grid_point(std::uint8_t index);

// How a graphic is fitted into its frame.
enum class Fitting : std::uint8_t { None, FillProportionally, FitProportionally, FitContentToFrame, CenterContent };
BV_ENUM_NAMES(Fitting, "none", "fillProportionally", "fitProportionally", "fitContentToFrame", "centerContent");

struct Graphic {
    AssetId asset;
    std::array<double, 2> size{0.0, 0.0};  // natural width and height: its own space is (0, 0)–(w, h)
    geom::Affine xf;                       // its own space into the frame's item space
    Fitting autoFit = Fitting::None;       // applied again whenever the frame is resized
    std::uint8_t fitAlign = 4;             // reference point of fitting (grid_point)
    std::array<double, 4> crop{0.0, 0.0, 0.0, 0.0};  // top, left, bottom, right: reach beyond the frame box

    // The content transform that places the graphic in `frame` (the box of the item's
    // untransformed path, or the zero box) by `mode`, the reference point and the crop; none for
    // "none", an empty size or fitting area, or a result that is not finite (the caller then
    // keeps `xf`). Pure; safe on any thread.
    std::optional<geom::Affine> fitted(const geom::Rect& frame, Fitting mode) const;

    static constexpr auto json_fields() {
        using namespace json::opt;
        using S = Graphic;
        return json::fields<S>("Graphic", BV_FIELD(S, asset, required), BV_FIELD(S, size, required),
                               BV_FIELD(S, xf, required), BV_FIELD(S, autoFit), BV_FIELD(S, fitAlign),
                               BV_FIELD(S, crop));
    }
    bool operator==(const Graphic&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/item/graphic.cpp.
extern template struct Codec<doc::Graphic>;

}  // namespace brivane::json
