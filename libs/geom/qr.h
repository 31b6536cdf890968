#pragma once
// QR codes as vector paths: the dark modules of the symbol, filling a square centred in a
// rectangle.

#include <optional>
#include <string_view>

#include "geom/path.h"
#include "geom/primitives.h"

namespace brivane::geom::qr {

// The path of the code's dark modules (one rectangle per horizontal run of a row), with a quiet
// zone of two modules; nothing when the text does not fit in a QR code.
std::optional<PathData> qr_path(std::string_view text, const Rect& rect);

// The side of the module grid that `qr_path` draws for `text`; nothing when it does not fit.
std::optional<int> module_count(std::string_view text);

}  // namespace brivane::geom::qr
