/*
 * Sorts placed bytes into PDF, SVG or other images, testing in that order, and either measures or
 * decodes them. Sizes of vector files are rounded to whole points, while other images report their
 * pixel size as read. Decoding goes through one unguarded function, wrapped once to turn
 * allocation exceptions into a failure value and again to drop the reason.
 */
#include "render/placed.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "images/svg.h"
#include "render/pdf_pages.h"

namespace brivane::render {

namespace {

bool placed_is_pdf(std::span<const std::uint8_t> b) {
    return b.size() >= 4 && b[0] == '%' && b[1] == 'P' && b[2] == 'D' && b[3] == 'F';
}

// A size in points as whole units: rounded half away from zero, at least 1, saturated.
std::uint32_t whole(double v) {
    // The negated test also catches NaN, which gives 1. So 595.2756 becomes 595, 0.2 becomes 1,
    // and the upper bound is tested before the cast, which would be undefined beyond it.
    const double r = std::round(v);
    return !(r >= 1) ? 1 : r >= 4294967295.0 ? UINT32_MAX : std::uint32_t(r);
}

}  // namespace

std::optional<::brivane::images::PixelSize> image_size(std::span<const std::uint8_t> bytes) {
    if (placed_is_pdf(bytes)) {
        auto size = pdf_page_size(bytes, 0);
        if (!size) return std::nullopt;
        return ::brivane::images::PixelSize{whole(size->first), whole(size->second)};
    }
    if (::brivane::images::is_svg(bytes)) {
        auto tree = ::brivane::images::svg_tree(bytes);
        if (!tree) return std::nullopt;
        // From 96 to 72 units an inch: a width of 400 gives 300 points.
        return ::brivane::images::PixelSize{whole(tree->width * 0.75), whole(tree->height * 0.75)};
    }
    return ::brivane::images::pixel_size(bytes);
}

namespace {

// Only the PDF branch can report TooSlow, as it passes on the result of draw_pdf_page; failures
// below it become Unreadable. The page number matters to PDF alone.
std::expected<Pixmap, DecodeFailure> decode_unguarded(std::span<const std::uint8_t> bytes, std::uint32_t page) {
    const auto unreadable = std::unexpected(DecodeFailure::Unreadable);
    if (placed_is_pdf(bytes)) return draw_pdf_page(bytes, page, VECTOR_PIXMAP_SIDE, pdf_page_deadline());
    std::optional<::brivane::images::RgbaImage> img;
    if (::brivane::images::is_svg(bytes)) {
        img = ::brivane::images::render_svg(bytes, VECTOR_PIXMAP_SIDE);
    } else {
        // A header too large for a pixmap is refused before anything is decoded.
        if (auto size = ::brivane::images::pixel_size(bytes); size && (size->width > 65535 || size->height > 65535)) {
            return unreadable;
        }
        // Also reached when no size could be read from the header; from_rgba then still applies
        // the side limit.
        img = ::brivane::images::decode_premultiplied(bytes);
    }
    if (!img) return unreadable;
    auto pixmap = Pixmap::from_rgba(img->width, img->height, std::move(img->pixels));
    if (!pixmap) return unreadable;
    return std::move(*pixmap);
}

}  // namespace

std::expected<Pixmap, DecodeFailure> decode_placed_page(std::span<const std::uint8_t> bytes, std::uint32_t page) {
    // Allocation failure is a failed decoding like any other.
    try {
        return decode_unguarded(bytes, page);
    } catch (const std::bad_alloc&) {
        return std::unexpected(DecodeFailure::Unreadable);
    } catch (const std::length_error&) {
        // Containers throw this, not bad_alloc, when asked for more elements than they can ever
        // hold.
        return std::unexpected(DecodeFailure::Unreadable);
    }
}

std::optional<Pixmap> decode_pixmap_page(std::span<const std::uint8_t> bytes, std::uint32_t page) {
    auto decoded = decode_placed_page(bytes, page);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

}  // namespace brivane::render
