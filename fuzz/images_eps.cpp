// EPS files: recognition, bounding box and proxy never fault; a box is ordered and finite and a
// drawn placeholder stays within 4000 pixels a side.

#include <cmath>
#include <cstdint>

#include "fuzz/check.h"
#include "images/eps.h"

namespace fuzz_images_eps {

using brivane::fuzz::check;
namespace images = brivane::images;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const images::Bytes bytes(data, size);
    (void)images::eps::is_eps(bytes);
    const auto box = images::eps::bounding_box(bytes);
    const auto proxy = images::eps::eps_proxy(bytes);
    check(box.has_value() == proxy.has_value(), "a proxy without a box, or a box without a proxy");
    if (!box) return 0;
    check(box->x0 < box->x1 && box->y0 < box->y1, "box corners out of order");
    check(std::isfinite(proxy->width) && std::isfinite(proxy->height), "natural size not finite");
    const auto px = images::pixel_size(proxy->bytes);
    check(px.has_value(), "proxy bytes without a size");
    if (images::mime(proxy->bytes) == "image/png") check(px->width <= 4000 && px->height <= 4000, "placeholder too large");
    return 0;
}

}  // namespace fuzz_images_eps
