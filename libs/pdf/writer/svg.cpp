/*
 * Turns a parsed SVG tree into the bytes of a one-page PDF held in memory. svg_to_pdf sizes a
 * cairo PDF surface from the tree and paints the tree on it, while append collects what cairo
 * emits. Painting runs under the shared reader lock, and the bytes count as a result once the
 * surface has finished without an error.
 */
#include "pdf/writer/svg.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include <cairo-pdf.h>
#include <cairo.h>

#include "images/svg.h"

namespace brivane::pdf::writer {

namespace {

constexpr double POINTS_PER_UNIT = 0.75;  // 72 points an inch, 96 user units
constexpr double FALLBACK_DPI = 288;      // four device pixels a point for rasterised parts

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<SvgPdf> svg_to_pdf(const images::SvgTree& tree) {
    if (!tree.handle) return std::nullopt;
    // A zero or negative side becomes 1 unit; 96 units make a page side of 72 points.
    const double w = std::clamp(double(tree.width), 1.0, 200000.0);
    const double h = std::clamp(double(tree.height), 1.0, 200000.0);
    SvgPdf out;
    std::lock_guard lock(images::vector_reader_lock());
    images::svg_options::use_on_this_thread();
    {
        std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
            cairo_pdf_surface_create_for_stream(append, &out.bytes, w * POINTS_PER_UNIT, h * POINTS_PER_UNIT),
            cairo_surface_destroy);
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
        cairo_pdf_surface_restrict_to_version(surface.get(), CAIRO_PDF_VERSION_1_5);
        cairo_surface_set_fallback_resolution(surface.get(), FALLBACK_DPI, FALLBACK_DPI);
        cairo_t* cr = cairo_create(surface.get());
        cairo_scale(cr, POINTS_PER_UNIT, POINTS_PER_UNIT);
        out.complete = images::draw_svg_document(tree, cr, w, h);
        const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        // Finishing sends the rest of the file through append, so the surface's status is read
        // after it; the context's status had to be taken before cairo_destroy.
        cairo_surface_finish(surface.get());
        if (!drawn || cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    }
    return out;
}

}  // namespace brivane::pdf::writer
