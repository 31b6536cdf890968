#pragma once
// System libraries opened at their first use rather than at the program's start. Most sessions
// never read an SVG, a TIFF or a Zip archive or draw a placed PDF page, and librsvg, libtiff,
// libzip and poppler bring in a dozen more libraries each (libxml2, gdk-pixbuf, Pango, GIO, NSS,
// OpenJPEG, libcrypto, zstd, LERC…) whose loading and relocation every start would pay.

namespace brivane::json::opened {

// The address of the function `name` in the library `soname`, which is opened once and kept
// open; null when the library or the function cannot be found (said once on standard error).
void* address(const char* soname, const char* name);

template <class F>
F* function(const char* soname, const char* name) {
    return reinterpret_cast<F*>(address(soname, name));
}

// Sets `slot` to the function `name` of the library `soname`; false when it cannot be found.
template <class F>
bool resolve(F*& slot, const char* soname, const char* name) {
    slot = function<F>(soname, name);
    return slot != nullptr;
}

}  // namespace brivane::json::opened
