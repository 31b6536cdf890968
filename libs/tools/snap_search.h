#pragma once
// What the two halves of snapping share: the search state of one call, the candidate on one
// axis, and the walks over targets. Private to libs/tools.

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tools/snap.h"

namespace brivane::doc {
struct Document;
struct Spread;
}  // namespace brivane::doc

namespace brivane::tools::snap {

// A gap between two items, drawn as a measure.
struct GapMark {
    std::string text;
    geom::Point from;
    geom::Point to;
};

// The best candidate on one axis while searching.
struct AxisHit {
    std::optional<geom::Rect> box{};  // a box target; none for a line
    std::optional<double> dimension{};
    std::vector<GapMark> gaps{};
    std::optional<std::string> label{};
    std::optional<std::pair<geom::Point, geom::Point>> segment{};
    double delta = 0.0;
    double pos = 0.0;
};

// One call of `snap`: the context, the query and the tolerance in points.
struct Search {
    const ToolContext& ctx;
    const SnapQuery& query;
    double t = 0.0;
    const doc::Spread* spread = nullptr;  // the query's spread, when it exists

    // Whether the query's rule keeps this item from being a target.
    bool excluded(doc::ItemId id) const;
    // The item's box as a target: none when hidden, excluded or not finite.
    std::optional<geom::Rect> item_target_rect(const doc::Item& item) const;
    // Visits the parent items shown on the query's spread, each with the shift that moves it
    // onto its document page; nothing while the view shows parent spreads.
    void for_each_parent_item(const std::function<void(const doc::Item&, double shift)>& visit) const;
};

// The union of a group's shown members through its transform (`search` null: nothing excluded).
std::optional<geom::Rect> group_box(const doc::Item& group, const Search* search, std::size_t depth,
                                    std::unordered_set<doc::ItemId>& visited);

// A group with members: boxed by them.
bool is_member_group(const doc::Item& item);

// The angle of a transform in degrees, atan2(−b, a); −180 shown as 180; 0 when degenerate.
double angle_of(const geom::Affine& xf);

// Groups nest at most this deep in a search.
inline constexpr std::size_t MAX_DEPTH = 32;

// The comparing searches: equal spacing and matching sizes on one axis, and rotation.
std::optional<AxisHit> equal_spacing(const Search& s, Axis axis);
std::optional<AxisHit> dimensions(const Search& s, Axis axis);
Snap rotation(const Search& s);

// The slot transform of the query's spread (identity without a slot).
geom::Affine to_canvas(const Search& s);

}  // namespace brivane::tools::snap
