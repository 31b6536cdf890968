// Photoshop files: the composite decodes or is refused, never beyond the bounds of its header.

#include <cstdint>

#include "fuzz/check.h"
#include "images/psd.h"

namespace fuzz_images_psd {

using brivane::fuzz::check;
namespace images = brivane::images;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const images::Bytes bytes(data, size);
    const auto img = images::psd::decode(bytes);
    if (size > 26) {
        (void)images::psd::layer_count(bytes.subspan(26), false);
        (void)images::psd::layer_count(bytes.subspan(26), true);
    }
    if (!img) return 0;
    check(img->pixels.size() == std::uint64_t(img->width) * img->height * 4, "pixel count");
    const auto header = images::pixel_size(bytes);
    check(header && header->width == img->width && header->height == img->height, "decoded size differs from header");
    return 0;
}

}  // namespace fuzz_images_psd
