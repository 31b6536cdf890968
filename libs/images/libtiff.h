#pragma once
// libtiff's functions as the images library calls them, opened at the first TIFF read
// (json/opened.h): libtiff brings zstd, LZMA, LERC and JBIG-KIT, which a session without a TIFF
// would load for nothing. Included by the library's TIFF readers only.

#include <tiffio.h>

namespace brivane::images::detail {

struct Libtiff {
    decltype(&::TIFFClientOpenExt) TIFFClientOpenExt;
    decltype(&::TIFFClose) TIFFClose;
    decltype(&::TIFFGetField) TIFFGetField;
    decltype(&::TIFFGetFieldDefaulted) TIFFGetFieldDefaulted;
    decltype(&::TIFFIsTiled) TIFFIsTiled;
    decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc;
    decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree;
    decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR;
    decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc;
    decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR;
    decltype(&::TIFFRGBAImageOK) TIFFRGBAImageOK;
    decltype(&::TIFFReadRGBAImageOriented) TIFFReadRGBAImageOriented;
    decltype(&::TIFFReadScanline) TIFFReadScanline;
    decltype(&::TIFFReadTile) TIFFReadTile;
    decltype(&::TIFFScanlineSize64) TIFFScanlineSize64;
    decltype(&::TIFFTileRowSize64) TIFFTileRowSize64;
    decltype(&::TIFFTileSize64) TIFFTileSize64;
};

// Null when libtiff or one of its functions cannot be found (said once on standard error):
// then no TIFF is read.
const Libtiff* libtiff();

}  // namespace brivane::images::detail
