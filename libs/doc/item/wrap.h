#pragma once
// Text wrap of an item (how other frames' text keeps away from it) and type on a path (a text
// frame setting its story along its own outline).

#include <array>
#include <cstdint>

#include "json/fields.h"

namespace brivane::doc {

enum class WrapMode : std::uint8_t { None, BoundingBox, Contour, JumpObject, JumpToNextColumn };
BV_ENUM_NAMES(WrapMode, "none", "boundingBox", "contour", "jumpObject", "jumpToNextColumn");

enum class WrapSide : std::uint8_t { BothSides, RightSide, LeftSide, TowardsSpine, AwayFromSpine, LargestArea };
BV_ENUM_NAMES(WrapSide, "bothSides", "rightSide", "leftSide", "towardsSpine", "awayFromSpine", "largestArea");

// The wrap area is the item's bounds with each edge moved outward by its offset. Composition
// reads `mode` and `offsets`; `invert` and `side` are kept and exchanged.
struct TextWrap {
    WrapMode mode = WrapMode::None;
    std::array<double, 4> offsets{0.0, 0.0, 0.0, 0.0};  // top, left, bottom, right; negative moves inward
    bool invert = false;
    WrapSide side = WrapSide::BothSides;

    static constexpr auto json_fields() {
        using S = TextWrap;
        return json::fields<S>("TextWrap", BV_FIELD(S, mode), BV_FIELD(S, offsets), BV_FIELD(S, invert),
                               BV_FIELD(S, side));
    }
    bool operator==(const TextWrap&) const = default;
};

// Which line of the type lies on the outline.
enum class PathAlign : std::uint8_t { Baseline, Ascender, Descender, Center };
BV_ENUM_NAMES(PathAlign, "baseline", "ascender", "descender", "center");

struct PathType {
    double start = 0.0;  // distance along the outline where the text begins (from its end when flipped)
    bool flip = false;   // runs from the end towards the start, on the other side of the outline
    PathAlign align = PathAlign::Baseline;

    static constexpr auto json_fields() {
        using S = PathType;
        return json::fields<S>("PathType", BV_FIELD(S, start), BV_FIELD(S, flip), BV_FIELD(S, align));
    }
    bool operator==(const PathType&) const = default;
};

}  // namespace brivane::doc

namespace brivane::json {

// Compiled once, in doc/item/item.cpp.
extern template struct Codec<doc::TextWrap>;
extern template struct Codec<doc::PathType>;

}  // namespace brivane::json
