// Raster files (PNG, JPEG, GIF, WebP, TIFF, BMP): recognised, sized and decoded without fault;
// a decoded raster always holds exactly width × height pixels, premultiplied or not.

#include <cstdint>

#include "fuzz/check.h"
#include "images/images.h"

namespace fuzz_images_raster {

using brivane::fuzz::check;
namespace images = brivane::images;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const images::Bytes bytes(data, size);
    (void)images::mime(bytes);
    // A few bytes may rightly declare a picture of millions of pixels, which the decoders then
    // fill in time proportional to its size: no finding, but it outlasts the fuzzer's timeout under
    // its instrumentation. Headers of any size are read; pictures above 8M pixels are not decoded.
    if (const auto size = images::pixel_size(bytes); size && std::uint64_t(size->width) * size->height > (1u << 23))
        return 0;
    const auto straight = images::decode_rgba(bytes);
    const auto premultiplied = images::decode_premultiplied(bytes);
    check(straight.has_value() == premultiplied.has_value(), "straight and premultiplied decoding disagree");
    if (!straight) return 0;
    check(straight->pixels.size() == std::uint64_t(straight->width) * straight->height * 4, "pixel count");
    check(straight->pixels.size() <= images::MAX_DECODED_BYTES, "output above the bound");
    check(premultiplied->width == straight->width && premultiplied->height == straight->height, "sizes differ");
    for (std::size_t i = 0; i < premultiplied->pixels.size(); i += 4) {
        const std::uint8_t a = premultiplied->pixels[i + 3];
        check(premultiplied->pixels[i] <= a && premultiplied->pixels[i + 1] <= a && premultiplied->pixels[i + 2] <= a,
              "premultiplied colour above its alpha");
    }
    return 0;
}

}  // namespace fuzz_images_raster
