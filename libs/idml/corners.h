#pragma once
// The IDML names of a frame's four corners, shared by the reader and the writer: corner options
// are written per named corner ("TopLeftCornerOption"), and a frame's path may start at any of
// its corners.

#include <array>
#include <string_view>

#include "geom/path.h"

namespace brivane::idml::export_ {

// The corner name of each of the model's four corners, in the model's corner order. A path whose
// first subpath has exactly four anchors names corner k after anchor k's place against the box
// centre ("Top"/"Bottom", then "Left"/"Right"); any other path, or four anchors that do not give
// four different names, gives "TopLeft", "TopRight", "BottomRight", "BottomLeft".
std::array<std::string_view, 4> corner_names(const geom::PathData& path);

}  // namespace brivane::idml::export_
