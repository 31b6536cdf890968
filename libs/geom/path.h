#pragma once
// The path model of every page item: contours of anchors with absolute handles.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geom/bezier.h"
#include "geom/primitives.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::geom {

// A handle counts as extended when it lies farther than this from its anchor's point.
inline constexpr double HANDLE_EPSILON = 1e-9;

enum class AnchorKind : std::uint8_t { Corner = 0, Smooth = 1 };
BV_ENUM_NAMES(AnchorKind, "Corner", "Smooth");

// The smooth rule: both handles extended, collinear (within 1e-6, growing with handles longer
// than one point) and pointing in opposite directions.
AnchorKind smooth_rule(Point point, Point handle_in, Point handle_out);

struct Anchor {
    Point point;
    Point handle_in;   // control point of the segment arriving here (absolute)
    Point handle_out;  // control point of the segment leaving here (absolute)
    AnchorKind kind = AnchorKind::Corner;

    static Anchor corner(Point p) { return {p, p, p, AnchorKind::Corner}; }
    static Anchor with_handles(Point p, Point in, Point out) { return {p, in, out, smooth_rule(p, in, out)}; }

    bool has_in() const { return handle_in.distance(point) > HANDLE_EPSILON; }
    bool has_out() const { return handle_out.distance(point) > HANDLE_EPSILON; }
    bool operator==(const Anchor&) const = default;
};

struct SubPath {
    std::vector<Anchor> anchors;
    bool closed = false;

    // Number of segments: n − 1 when open, n when closed, none for fewer than two anchors
    // (a closed lone point has no segment either).
    std::size_t segment_count() const;
    // Segment i as a cubic (anchor i point, its out handle, anchor i+1's in handle, its point).
    CubicBez segment_cubic(std::size_t i) const;
    // Whether segment i is drawn as a curve (either of its handles extended).
    bool segment_is_curve(std::size_t i) const;
    // Appends this contour's elements to `path`.
    void to_bezpath_into(BezPath& path) const;
    // Inserts an anchor at parameter t of the segment without changing the curve's shape;
    // returns the new anchor's index, or none when the subpath has no anchors or the segment
    // index is out of range.
    std::optional<std::size_t> insert_anchor(std::size_t segment, double t);
    bool operator==(const SubPath&) const = default;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<SubPath>("SubPath", BV_FIELD(SubPath, anchors, required), BV_FIELD(SubPath, closed));
    }
};

struct PathHit {
    Point point;
    std::size_t subpath = 0;
    std::size_t segment = 0;
    double t = 0.0;
    double distance = 0.0;
};

struct PathData {
    std::vector<SubPath> subpaths;

    BezPath to_bezpath() const;
    static PathData from_bezpath(const BezPath& path);
    void transform(const Affine& a);
    PathData transformed(const Affine& a) const;
    // Tight bounds; none when the path has no anchor.
    std::optional<Rect> bounds() const;
    // The tight bounds of transformed(a), without building the mapped path.
    std::optional<Rect> bounds_under(const Affine& a) const;
    // Nearest point over all segments; none when there is no segment.
    std::optional<PathHit> nearest(Point q) const;
    // Whether every coordinate of every anchor is finite.
    bool is_finite() const;
    bool operator==(const PathData&) const = default;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<PathData>("PathData", BV_FIELD(PathData, subpaths, required));
    }
};

std::string debug_string(const Anchor& a);
std::string debug_string(const PathData& p);

}  // namespace brivane::geom

// JSON forms. A transform is the array of its six numbers [a, b, c, d, e, f] (exactly six).
// An anchor is written {"p": [x, y]} plus "in" and "out" when they differ from "p"
// and "kind" when smooth; it is also read from [p, in, out, kind]. A path is {"subpaths": [...]}
// or [[...]]. Defined in geom/path_json.cpp.
namespace brivane::json {
class Sink;
template <>
struct Codec<geom::Affine> {
    static Status read(const Value& v, geom::Affine& out, ReadMode mode);
    static void write(const geom::Affine& a, Sink& s);
};
template <>
struct Codec<geom::Anchor> {
    static Status read(const Value& v, geom::Anchor& out, ReadMode mode);
    static void write(const geom::Anchor& a, Sink& s);
};
template <>
struct Codec<geom::PathData> {
    static Status read(const Value& v, geom::PathData& out, ReadMode mode);
    static void write(const geom::PathData& p, Sink& s);
};
}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in geom/path.cpp.
extern template struct Codec<geom::SubPath>;

}  // namespace brivane::json
