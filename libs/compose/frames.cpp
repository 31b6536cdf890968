#include "compose/frames.h"

namespace brivane::compose {

std::vector<geom::Rect> FrameSpec::columns() const { return options.column_rects(rect); }

}  // namespace brivane::compose
