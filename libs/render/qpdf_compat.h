#pragma once
// qpdf before 11.4 keeps a std::vector<JSON> inside JSON itself, and since C++20 that vector's
// destructor is constexpr: clang instantiates it while JSON is still incomplete and refuses every
// file that includes qpdf's headers. Declaring the destructor as specialised before JSON.hh stops
// that instantiation; the definition below, once JSON is complete, does what the library's does.
// Clang builds (the fuzz targets) read this first through a forced include; gcc never needs it.
#include <memory>
#include <vector>

#include <qpdf/DLL.h>

#if defined(__clang__) && (QPDF_MAJOR_VERSION < 11 || (QPDF_MAJOR_VERSION == 11 && QPDF_MINOR_VERSION < 4))
class JSON;
template <>
constexpr std::vector<JSON>::~vector();

#include <qpdf/JSON.hh>

template <>
constexpr std::vector<JSON>::~vector() {
    std::destroy(begin(), end());
}
#endif
