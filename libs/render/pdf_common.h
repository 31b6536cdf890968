#pragma once
// qpdf helpers shared by the PDF page and layer readers.

#include <memory>
#include <optional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "render/pdf_pages.h"

namespace brivane::render::pdf {

// A parsed copy of the bytes, opened with the empty password and without warnings on the
// console; none when qpdf refuses it. qpdf's exceptions stop here.
std::unique_ptr<QPDF> open(PdfBytes bytes);

struct Rect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

// An array of four finite numbers as a rectangle with its corners ordered.
std::optional<Rect> rectangle(QPDFObjectHandle box);

// `a` cut to `b`; the sides never negative.
Rect intersect(const Rect& a, const Rect& b);

struct PageGeometry {
    Rect media;
    Rect visible;  // crop box within media box
    int rotation = 0;  // 0, 90, 180 or 270
    QPDFObjectHandle page;
};

// The geometry of page `index`; none when it is out of range or the file does not parse.
std::optional<PageGeometry> page_geometry(QPDF& pdf, std::uint32_t index);

}  // namespace brivane::render::pdf
