#pragma once
// System libraries opened at their first use rather than at the program's start. Most sessions
// never read an SVG or draw a placed PDF page, and librsvg and poppler bring in a dozen more
// libraries (libxml2, gdk-pixbuf, NSS, OpenJPEG…) whose loading every start would pay.

namespace brivane::images::opened {

// The address of the function `name` in the library `soname`, which is opened once and kept
// open; null when the library or the function cannot be found (said once on standard error).
void* address(const char* soname, const char* name);

template <class F>
F* function(const char* soname, const char* name) {
    return reinterpret_cast<F*>(address(soname, name));
}

}  // namespace brivane::images::opened
