#pragma once
// QR codes as vector paths: the dark modules of the symbol, filling a square centred in a
// rectangle.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "geom/path.h"
#include "geom/primitives.h"

namespace brivane::geom::qr {

// The path of the code's dark modules (one rectangle per horizontal run of a row), with a quiet
// zone of two modules; nothing when the text does not fit in a QR code.
std::optional<PathData> qr_path(std::string_view text, const Rect& rect);

// The modules of the code of `text`, row by row, `size` × `size`, 1 for dark; nothing when the
// text does not fit.
struct Modules {
    int size = 0;
    std::vector<std::uint8_t> dark;
    bool at(int x, int y) const {
        return dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] != 0;
    }
};
std::optional<Modules> modules(std::string_view text);

// The side of the module grid that `qr_path` draws for `text`; nothing when it does not fit.
std::optional<int> module_count(std::string_view text);

}  // namespace brivane::geom::qr
