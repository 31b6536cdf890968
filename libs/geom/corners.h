#pragma once
// Corner effects of a page item (rounded, inverse rounded, inset, bevel, fancy), applied when
// the item's outline is drawn; the item's path itself keeps its sharp anchors.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "geom/bezier.h"
#include "geom/path.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::geom::corners {

enum class CornerShape : std::uint8_t { none, rounded, inverseRounded, inset, bevel, fancy };
BV_ENUM_NAMES(CornerShape, "none", "rounded", "inverseRounded", "inset", "bevel", "fancy");

std::string_view corner_shape_name(CornerShape s);
std::optional<CornerShape> corner_shape_from_name(std::string_view name);

struct Corner {
    CornerShape shape = CornerShape::none;
    double size = 0.0;  // points along each edge from the corner
    bool operator==(const Corner&) const = default;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Corner>("Corner", BV_FIELD(Corner, shape, required), BV_FIELD(Corner, size, required));
    }
};

// Corner k applies to the anchors of a contour whose index is k modulo 4; for a rectangle:
// top-left, top-right, bottom-right, bottom-left.
struct CornerOptions {
    std::array<Corner, 4> corners{};

    // True when no corner has an effect (shape none or size not above 0).
    bool is_none() const;
    bool operator==(const CornerOptions&) const = default;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<CornerOptions>("CornerOptions", BV_FIELD(CornerOptions, corners, required));
    }
};

// The outline of `path` with the corner effects, as a Bézier path; the path is not changed.
BezPath apply(const PathData& path, const CornerOptions& options);

}  // namespace brivane::geom::corners

// {"corners": [four corners]} or [[four corners]]; defined in geom/corners_json.cpp.
namespace brivane::json {
class Sink;
template <>
struct Codec<geom::corners::CornerOptions> {
    static Status read(const Value& v, geom::corners::CornerOptions& out, ReadMode mode);
    static void write(const geom::corners::CornerOptions& o, Sink& s);
};
}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in geom/corners.cpp.
extern template struct Codec<geom::corners::Corner>;

}  // namespace brivane::json
