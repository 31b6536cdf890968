/*
 * Computes the rectangle of a custom-anchored object and reads and writes anchor positions as
 * JSON. place_custom resolves each axis against the mark or an area chosen by area_of, while the
 * codec keeps the kind and its settings together in one object.
 */
#include "doc/anchored.h"

#include "geom/shapes.h"
#include "json/record.h"

namespace brivane::doc {

AnchoredObject AnchoredObject::default_() {
    return {Item::new_(ItemId(0), LayerId(0), Shape::Rectangle, geom::shapes::rectangle(geom::Rect())),
            AnchorPosition{}};
}

namespace {

// An area that is absent falls back to the frame. The result refers into `areas`, so it must not
// outlive it.
const geom::Rect& area_of(AnchorRelative relative, const AnchorAreas& areas) {
    switch (relative) {
        case AnchorRelative::ColumnEdge: return areas.column ? *areas.column : areas.frame;
        case AnchorRelative::PageMargin: return areas.page_margin ? *areas.page_margin : areas.frame;
        case AnchorRelative::PageEdge: return areas.page_edge ? *areas.page_edge : areas.frame;
        default: return areas.frame;
    }
}

}  // namespace

// Puts the object's own grid point on the reference point, plus the offsets. For a column from x
// 100 to 300, with both points at the right edge and no offset, an object 50 wide gets ref_x 300
// and left 250.
geom::Rect place_custom(const AnchorPosition::Custom& p, double width, double height, const AnchorAreas& areas) {
    const GridPoint object = grid_point(p.object_point);
    const GridPoint ref = grid_point(p.ref_point);
    double ref_x = areas.mark_x;
    // Relative to the anchor, the mark's x is used directly and the reference point has no effect
    // on this axis.
    if (p.x_relative != AnchorRelative::Anchor) {
        const geom::Rect& a = area_of(p.x_relative, areas);
        ref_x = a.x0 + a.width() * ref.across;
    }
    double ref_y = areas.baseline;
    if (p.y_relative != AnchorRelative::Anchor) {
        const geom::Rect& a = area_of(p.y_relative, areas);
        ref_y = a.y0 + a.height() * ref.down;
    }
    const double left = ref_x + p.x_offset - width * object.across;
    double top = ref_y + p.y_offset - height * object.down;
    if (p.keep_within_column) {
        const geom::Rect& column = areas.column ? *areas.column : areas.frame;
        // The bottom is limited first so that the top limit wins. In a column from 0 to 100, a
        // height of 30 at top 90 moves to 70; a height of 120 gives -20, then 0. Only the vertical
        // position is limited.
        if (top + height > column.y1) top = column.y1 - height;
        if (top < column.y0) top = column.y0;  // also an object taller than the column
    }
    return {left, top, left + width, top + height};
}

}  // namespace brivane::doc

namespace brivane::json {

namespace {

// The order must match the alternatives of AnchorPosition's value and the cases in `read`, because
// `write` looks names up by the variant's index.
constexpr Variant position_variants[] = {
    {"inline", true, "Inline"},
    {"aboveLine", true, "AboveLine"},
    {"custom", true, "Custom"},
};
constexpr Internal position_spec{"AnchorPosition", "kind", position_variants};

template <class T>
Status read_setting(const Value& body, doc::AnchorPosition& out, ReadMode mode, std::string_view expecting) {
    // Read into a local first, so a failed read leaves `out` unchanged.
    T settings;
    if (auto st = read_record(body, settings, mode, expecting); !st) return st;
    out.value = std::move(settings);
    return {};
}

}  // namespace

Status Codec<doc::AnchorPosition>::read(const Value& v, doc::AnchorPosition& out, ReadMode m) {
    using P = doc::AnchorPosition;
    return read_internal(v, position_spec, m, [&](size_t index, const Value& body, ReadMode mode) -> Status {
        switch (index) {
            case 0: return read_setting<P::Inline>(body, out, mode, "struct variant AnchorPosition::Inline");
            case 1: return read_setting<P::AboveLine>(body, out, mode, "struct variant AnchorPosition::AboveLine");
            default: return read_setting<P::Custom>(body, out, mode, "struct variant AnchorPosition::Custom");
        }
    });
}

void Codec<doc::AnchorPosition>::write(const doc::AnchorPosition& p, Sink& s) {
    s.begin_object();
    s.key(position_spec.tag);
    s.string(position_variants[p.value.index()].name);
    // The settings' fields go beside the tag in the same object, not in a nested one.
    std::visit([&](const auto& settings) { RecordInfo<std::remove_cvref_t<decltype(settings)>>::write_fields(settings, s); },
               p.value);
    s.end_object();
}

}  // namespace brivane::json

namespace brivane::json {

template struct Codec<doc::AnchoredObject>;

}  // namespace brivane::json
