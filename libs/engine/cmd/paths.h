#pragma once
// The routines the outline-rebuilding commands share: where an item lies with the transform that
// maps its path into spread coordinates, and the winding that makes inner subpaths holes.

#include <cstddef>
#include <optional>

#include "doc/document.h"
#include "geom/path.h"
#include "geom/primitives.h"

namespace brivane::engine::cmd::paths {

struct SpreadXf {
    doc::SpreadRef spread;
    geom::Affine xf;         // the groups' transforms, then the item's own `xf`
    doc::ItemLocation at;    // one index per group level; a top-level item has one
};

// The spread holding the item (document spreads first, then parent spreads, inside groups at
// any depth) and its full transform; none when no spread holds it.
std::optional<SpreadXf> spread_xf(const doc::Document& d, doc::ItemId id);

// Winds the subpaths so that those inside an odd number of others run counter-clockwise (holes
// under the non-zero rule) and the rest clockwise, y pointing down. Gives the number of
// containment tests made: only outlines whose bounds hold a subpath's first point are tested.
std::size_t orient_holes(geom::PathData& path);

}  // namespace brivane::engine::cmd::paths
