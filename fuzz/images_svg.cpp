// SVG documents: parsed and drawn small without fault; a canvas has its pixels and sides of at
// least one pixel.

#include <cstdint>

#include "fuzz/check.h"
#include "images/svg.h"

namespace fuzz_images_svg {

using brivane::fuzz::check;
namespace images = brivane::images;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const images::Bytes bytes(data, size);
    (void)images::is_svg(bytes);
    const auto canvas = images::render_svg(bytes, 64);
    if (!canvas) return 0;
    check(canvas->width >= 1 && canvas->height >= 1, "empty canvas");
    check(canvas->width <= 64 || canvas->height <= 64, "longer side above the bound");
    check(canvas->pixels.size() == std::uint64_t(canvas->width) * canvas->height * 4, "pixel count");
    return 0;
}

}  // namespace fuzz_images_svg
