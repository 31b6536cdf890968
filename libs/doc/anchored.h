#pragma once
// Objects anchored in text: an item that travels with its mark in a story, placed in the line
// like a character ("inline"), in a space of its own above the line ("aboveLine"), or freely,
// measured from the mark, the frame, the column or the page ("custom").
//
// A story holds its anchored objects as shared parts copied on write; the item's geometry is
// in coordinates of its own, the top-left corner of its bounds at (0, 0), and the width and
// height of its bounds are the object's size.

#include <cstdint>
#include <optional>
#include <variant>

#include "doc/item/item.h"
#include "geom/primitives.h"
#include "json/fields.h"

namespace brivane::doc {

// The reference area of a "custom" position, across or down.
enum class AnchorRelative : std::uint8_t { Anchor, TextFrame, ColumnEdge, PageMargin, PageEdge };
BV_ENUM_NAMES(AnchorRelative, "anchor", "textFrame", "columnEdge", "pageMargin", "pageEdge");

enum class AnchorAlign : std::uint8_t { Left, Center, Right };
BV_ENUM_NAMES(AnchorAlign, "left", "center", "right");

// JSON: {"kind": ..., then every setting of the variant}, settings in snake case; or
// [kind, settings...].
struct AnchorPosition {
    // In the line: the object's bottom edge on the baseline, raised by `y_offset`.
    struct Inline {
        double y_offset = 0.0;  // counts upward
        static constexpr auto json_fields() {
            return json::fields<Inline>("Inline", BV_FIELD(Inline, y_offset));
        }
        bool operator==(const Inline&) const = default;
    };
    // In a space of its own above the line holding the mark.
    struct AboveLine {
        AnchorAlign align = AnchorAlign::Left;
        double space_before = 0.0;
        double space_after = 0.0;
        static constexpr auto json_fields() {
            using S = AboveLine;
            return json::fields<S>("AboveLine", BV_FIELD(S, align), BV_FIELD(S, space_before),
                                   BV_FIELD(S, space_after));
        }
        bool operator==(const AboveLine&) const = default;
    };
    // The object's reference point put on a reference point of a reference area, then moved.
    struct Custom {
        AnchorRelative x_relative = AnchorRelative::Anchor;
        AnchorRelative y_relative = AnchorRelative::Anchor;
        double x_offset = 0.0;  // positive to the right
        double y_offset = 0.0;  // positive downward
        std::uint8_t object_point = 0;  // grid_point index over the object's bounds
        std::uint8_t ref_point = 0;     // grid_point index over the reference area
        bool keep_within_column = false;
        static constexpr auto json_fields() {
            using S = Custom;
            return json::fields<S>("Custom", BV_FIELD(S, x_relative), BV_FIELD(S, y_relative), BV_FIELD(S, x_offset),
                                   BV_FIELD(S, y_offset), BV_FIELD(S, object_point), BV_FIELD(S, ref_point),
                                   BV_FIELD(S, keep_within_column));
        }
        bool operator==(const Custom&) const = default;
    };
    using Value = std::variant<Inline, AboveLine, Custom>;

    Value value;

    AnchorPosition() : value(Inline{}) {}
    template <class T>
        requires std::is_constructible_v<Value, T&&>
    AnchorPosition(T&& v) : value(std::forward<T>(v)) {}

    bool operator==(const AnchorPosition&) const = default;
};

struct AnchoredObject {
    Item item;
    AnchorPosition position;

    // Item 0 on layer 0, a rectangle whose four corners lie at the origin; inline, `y_offset` 0.
    static AnchoredObject default_();

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<AnchoredObject>("AnchoredObject", BV_FIELD(AnchoredObject, item, required),
                                            BV_FIELD(AnchoredObject, position));
    }
    bool operator==(const AnchoredObject&) const = default;
};

// The reference areas around a mark that a "custom" position may measure from; a column or page
// that the caller does not have falls back to the frame.
struct AnchorAreas {
    double mark_x = 0.0;    // the mark's horizontal position in its line
    double baseline = 0.0;  // the baseline of the line holding the mark
    geom::Rect frame;
    std::optional<geom::Rect> column;
    std::optional<geom::Rect> page_margin;
    std::optional<geom::Rect> page_edge;
};

// The box of a "custom" object of the given size, with the `keep_within_column` clamp (an
// object taller than the column has its top on the column's top). Pure.
geom::Rect place_custom(const AnchorPosition::Custom& position, double width, double height,
                        const AnchorAreas& areas);

}  // namespace brivane::doc

namespace brivane::json {
class Sink;
template <>
struct Codec<doc::AnchorPosition> {
    static Status read(const Value& v, doc::AnchorPosition& out, ReadMode m);
    static void write(const doc::AnchorPosition& p, Sink& s);
};
}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in doc/anchored.cpp.
extern template struct Codec<doc::AnchoredObject>;

}  // namespace brivane::json
