#pragma once
// Snapping: pulls what a canvas tool moves, resizes, draws or rotates onto nearby lines of the
// document (grids, guides, margins, columns, the edges and centres of pages and items), onto
// gaps that already exist between items, onto other items' sizes and onto their angles.
//
// A tool describes what moves as a `SnapQuery` in the coordinates of one spread; the answer says
// how far to shift the moving rectangle, how much to grow it, which angle to turn to and what to
// draw. Snapping never changes the document and has no errors: degenerate input simply yields
// no candidate.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "doc/ids.h"
#include "geom/primitives.h"
#include "tools/tool.h"

namespace brivane::doc {
struct Item;
}

namespace brivane::tools::snap {

enum class SnapMode : std::uint8_t { Move, Resize, Draw, Rotate, Point };

enum class Axis : std::uint8_t { X, Y };

// Which lines of a rectangle may snap on one axis: low edge, centre, high edge.
using Edges = std::array<bool, 3>;

struct SnapQuery {
    doc::SpreadRef spread{};
    geom::Rect rect{};  // the moving rectangle; for a point both corners at the point
    Edges x_edges{true, true, true};
    Edges y_edges{true, true, true};
    SnapMode mode = SnapMode::Move;
    std::vector<doc::ItemId> moving{};  // never targets
    bool exclude_selection = false;     // selected items are no targets either
    std::optional<double> x_length{};  // current width and height, for size matching
    std::optional<double> y_length{};
    std::optional<double> angle{};  // current rotation in degrees
    double radius = 0.0;            // from the rotation centre to the dragged point
    geom::Point pivot{};            // where rotation and size labels go
};

// The answer. Empty: nothing moves and nothing is drawn.
struct Snap {
    std::optional<double> rotation{};
    std::optional<double> x_dimension{};  // how much the width must grow to match another item
    std::optional<double> y_dimension{};
    std::vector<Overlay> overlays{};  // canvas coordinates
    double dx = 0.0;
    double dy = 0.0;
};

// The one entry point.
Snap snap(const ToolContext& ctx, const SnapQuery& query);

// An item's box as snapping sees it: a group's members (through its transform), otherwise the
// visible bounds; none when not finite.
std::optional<geom::Rect> moving_bounds(const doc::Item& item);

// Applies a snap's displacement to the edge that moves on each axis (only when exactly one edge
// of that axis is flagged).
geom::Rect nudge_edges(geom::Rect rect, Edges x_edges, Edges y_edges, double dx, double dy);

// Where the dimension line of a size change of d is drawn: along the bottom edge for x, the
// right edge for y.
std::optional<std::pair<geom::Point, geom::Point>> dimension_segment(const geom::Rect& rect, Axis axis, Edges edges,
                                                                     double d);

// Moves a snap's dimension lines onto the rectangle's actual extent once a resize is applied.
void lay_dimension_guides(std::vector<Overlay>& overlays, const geom::Affine& to_canvas, const geom::Rect& rect,
                          Edges x_edges, Edges y_edges, const Snap& snap);
// The same when the resize turned the rectangle the snap was asked about (`before`) into
// `after`: the lines laid for `before` move onto `after`'s extent.
void lay_dimension_guides(std::vector<Overlay>& overlays, const geom::Affine& to_canvas, const geom::Rect& before,
                          const geom::Rect& after, Edges x_edges, Edges y_edges, const Snap& snap);

// Moves the length line a point query at q laid onto the drawn line from a to p.
void lay_line_dimension(std::vector<Overlay>& overlays, const geom::Affine& to_canvas, geom::Point a, geom::Point q,
                        geom::Point p, double d);

// The rotation in degrees of the first selected item's own transform.
std::optional<double> reference_rotation(const ToolContext& ctx);

// An angle folded into (−180, 180].
std::optional<double> folded_rotation(double a);

// The delta equal to b − a modulo 360 that lies nearest to `near`.
std::optional<double> rotation_command_delta(double a, double b, double near);

}  // namespace brivane::tools::snap
