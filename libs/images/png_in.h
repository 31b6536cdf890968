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

}  // namespace brivane::images::png_in
