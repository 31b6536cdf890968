#pragma once
// JPEG files made from RGBA pixels (4:2:0), for the benchmarks that place photographs.

#include <cstdint>
#include <vector>

#include <turbojpeg.h>

namespace brivane::bench {

inline std::vector<std::uint8_t> jpeg_of(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                         std::uint32_t height, int quality) {
    tjhandle tj = tjInitCompress();
    unsigned char* data = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, rgba.data(), int(width), 0, int(height), TJPF_RGBA, &data, &size, TJSAMP_420, quality, 0);
    std::vector<std::uint8_t> out(data, data + size);
    tjFree(data);
    tjDestroy(tj);
    return out;
}

}  // namespace brivane::bench
