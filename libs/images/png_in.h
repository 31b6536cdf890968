#pragma once
// PNG reading from memory with libpng, shared by the readers that drive libpng themselves: the
// bytes with a read position, the read callback that refuses to run past their end, and error
// handlers that jump back to the caller's setjmp without printing.

#include <cstddef>
#include <cstdint>
#include <span>

#include <png.h>

namespace brivane::images::png_in {

// Largest ancillary chunk libpng may allocate; colour profiles and text are ignored anyway.
inline constexpr png_alloc_size_t CHUNK_MAX = 8u << 20;

struct Source {
    std::span<const std::uint8_t> data;
    std::size_t pos = 0;
};

// libpng's read callback over a `Source` given as the io pointer.
void read_bytes(png_structp png, png_bytep out, size_t n);
// Error and warning handlers for png_create_read_struct.
[[noreturn]] void fail(png_structp png, png_const_charp message);
void quiet(png_structp png, png_const_charp message);

// Makes a read struct with the handlers above and its info struct, hands both to `run` (which
// sets its own setjmp before calling libpng) and destroys them; false when libpng cannot make
// them or `run` returns false.
template <class Job>
bool read(bool (*run)(png_structp, png_infop, Job&), Job& job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    const bool ok = run(png, info, job);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

}  // namespace brivane::images::png_in
