// CMYK TIFF read as CMYK for PDF export: exact buffer sizes whenever it decodes.

#include <cstdint>

#include "fuzz/check.h"
#include "images/images.h"

namespace fuzz_images_cmyk_tiff {

using brivane::fuzz::check;
namespace images = brivane::images;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const images::Bytes bytes(data, size);
    const bool cmyk = images::is_cmyk_tiff(bytes);
    const auto raster = images::decode_cmyk_tiff(bytes);
    if (!raster) return 0;
    check(cmyk, "decoded as CMYK but not recognised as CMYK");
    const std::uint64_t pixels = std::uint64_t(raster->width) * raster->height;
    check(raster->cmyk.size() == pixels * 4, "CMYK byte count");
    check(!raster->alpha || raster->alpha->size() == pixels, "alpha byte count");
    return 0;
}

}  // namespace fuzz_images_cmyk_tiff
