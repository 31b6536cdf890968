#pragma once
// Encapsulated PostScript without interpreting PostScript: recognition, the bounding box from
// the header comments, and a raster stand-in (the file's own TIFF preview, or a drawn grey
// placeholder of the box's proportions, at most 4000 pixels a side).

#include <cstdint>
#include <optional>
#include <vector>

#include "images/images.h"

namespace brivane::images::eps {

// The bounding box in points, x0 < x1 and y0 < y1.
struct BoundingBox {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const BoundingBox&) const = default;
};

// The raster stand-in of an EPS (TIFF or PNG bytes) and its natural size in points.
struct Proxy {
    std::vector<std::uint8_t> bytes;
    double width = 0;
    double height = 0;
};

// A DOS EPS header, or "%!PS-Adobe" with "EPSF" in the first 64 bytes.
bool is_eps(Bytes bytes);

// The first usable "%%HiResBoundingBox:" line within the first 65,536 bytes of the PostScript
// text, else the first usable "%%BoundingBox:" line; none when neither gives a box.
std::optional<BoundingBox> bounding_box(Bytes bytes);

// None only without a bounding box (or when the placeholder cannot be encoded).
std::optional<Proxy> eps_proxy(Bytes bytes);

}  // namespace brivane::images::eps
