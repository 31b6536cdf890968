/*
 * Paints the brand images, the two-part name and two decorative backdrops. Image bytes go from the
 * compiled-in arrays through the texture cache in the caller's memory to a quad scaled to the
 * requested height, so decoding happens on a cache miss and not on each paint. Painting and
 * measuring the name share one layout step, which keeps the reported width equal to the painted
 * one. The backdrops compute their shapes from the given rectangle on each call and keep no state.
 */
#include "ui/brand.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "images/images.h"
#include "ui/kit/gl.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"

// The images, assembled into the library by libs/ui/CMakeLists.txt.
extern "C" {
// These arrays have no size of their own: the length of an image is the distance from its begin
// symbol to its end symbol. C linkage keeps the names unmangled, so they must match the assembled
// symbols exactly.
extern const std::uint8_t brivane_qd_logo_begin[], brivane_qd_logo_end[];
extern const std::uint8_t brivane_qd_favicone_begin[], brivane_qd_favicone_end[];
}

namespace brivane::ui::brand {

namespace {

// Either image's height, taken as 1 when 0, gives the painted width.
std::optional<kit::Rect> paint_image(const Ui& ui, std::string_view name, std::span<const std::uint8_t> png,
                                     kit::Rgba tint, float x, float centre_y, float height) {
    const std::optional<Texture> t = texture(ui, name, png);
    if (!t) return std::nullopt;
    const float image_h = (*t)->height() > 0 ? static_cast<float>((*t)->height()) : 1.0f;
    // The aspect ratio is kept: an image of 200 by 50 pixels painted 20 high comes out 200 * 20 /
    // 50 = 80 wide.
    const float width = static_cast<float>((*t)->width()) * height / image_h;
    const kit::Rect r{x, centre_y - height / 2, x + width, centre_y + height / 2};
    // Corners and texture coordinates both run clockwise from the top left; changing one order
    // without the other would flip or twist the image.
    ui.painter.image((*t)->id(), {kit::Vec2{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}},
                     {kit::Vec2{0, 0}, {1, 0}, {1, 1}, {0, 1}}, tint);
    return r;
}

struct NameParts {
    kit::GalleyRef suite, edition;
};

NameParts lay_out_name(const Ui& ui, kit::Rgba colour_suite, kit::Rgba colour_edition, float size) {
    kit::TextFormat suite;
    suite.font = {std::string(rtl::SEMIBOLD), size};
    suite.colour = colour_suite;
    kit::TextFormat edition;
    edition.font = {std::string(kit::PROPORTIONAL), size};
    edition.colour = colour_edition;
    const auto one_line = [](std::string text, const kit::TextFormat& f) {
        kit::TextJob job = kit::TextJob::single(std::move(text), f);
        // Keeps each part on a single row, since the painter centres by the height of the first
        // part.
        job.break_on_newline = false;
        return job;
    };
    return {ui.text.layout(one_line(kit::shown_text("Tamsivo"), suite)),
            ui.text.layout(one_line(kit::shown_text("Quendrel"), edition))};
}

}  // namespace

std::span<const std::uint8_t> logo_png() {
    return {brivane_qd_logo_begin, static_cast<std::size_t>(brivane_qd_logo_end - brivane_qd_logo_begin)};
}

std::span<const std::uint8_t> favicone_png() {
    return {brivane_qd_favicone_begin,
            static_cast<std::size_t>(brivane_qd_favicone_end - brivane_qd_favicone_begin)};
}

std::optional<Texture> texture(const Ui& ui, std::string_view name, std::span<const std::uint8_t> png) {
    const kit::MemoryKey key = kit::text_key({"qd-brand", name});
    // The key holds the name but not the bytes, so two images under one name would both show the
    // first one cached. An entry holding an empty pointer counts as a miss.
    if (const Texture* cached = ui.memory.get<Texture>(key); cached && *cached) return *cached;
    const std::optional<images::RgbaImage> image = images::decode_rgba(png);
    // The upload takes its size from width and height, so the buffer must hold exactly four bytes
    // per pixel: 16 by 16 needs 1024. Widening the first factor makes the whole product use
    // size_t.
    if (!image || image->width == 0 || image->height == 0 ||
        image->pixels.size() != std::size_t{image->width} * image->height * 4)
        return std::nullopt;
    // Straight-alpha pixels: the toolkit's blending premultiplies them.
    auto made = std::make_shared<kit::GlTexture>(ui.textures, static_cast<int>(image->width),
                                                 static_cast<int>(image->height), image->pixels,
                                                 kit::PixelOrder::Rgba, kit::Filter::Linear);
    // A failed upload is not cached either, so the next call tries again.
    if (!*made) return std::nullopt;
    Texture t = std::move(made);
    ui.memory.set(key, t);
    return t;
}

std::optional<kit::Rect> paint_logo(const Ui& ui, float x, float centre_y, float height) {
    // A white tint multiplies by one and leaves the logo in its own colours.
    return paint_image(ui, LOGO, logo_png(), kit::Rgba{255, 255, 255, 255}, x, centre_y, height);
}

std::optional<kit::Rect> paint_favicone(const Ui& ui, kit::Rgba tint, float x, float centre_y, float height) {
    return paint_image(ui, FAVICONE, favicone_png(), tint, x, centre_y, height);
}

kit::Rect paint_name(const Ui& ui, kit::Rgba colour_suite, kit::Rgba colour_edition, float x, float centre_y,
                     float size) {
    const NameParts parts = lay_out_name(ui, colour_suite, colour_edition, size);
    const float suite_w = parts.suite->rect.width(), suite_h = parts.suite->rect.height();
    const float top = centre_y - suite_h / 2;
    // With x 10, a first part 70 wide and size 20, the second part starts at 10 + 70 + 6 = 86. The
    // same 0.3 gap stands in name_width and must change with it.
    const float edition_x = x + suite_w + 0.3f * size;
    if (!parts.suite->rows.empty() && !parts.suite->job.text.empty()) ui.text.paint(ui.painter, {x, top}, *parts.suite);
    if (!parts.edition->rows.empty() && !parts.edition->job.text.empty())
        ui.text.paint(ui.painter, {edition_x, top}, *parts.edition);
    return {x, top, edition_x + parts.edition->rect.width(), top + suite_h};
}

float name_width(const Ui& ui, float size) {
    // Colours do not affect the measured widths, so default ones will do.
    const NameParts parts = lay_out_name(ui, {}, {}, size);
    return parts.suite->rect.width() + 0.3f * size + parts.edition->rect.width();
}

}  // namespace brivane::ui::brand

namespace brivane::ui::theme::qd {

void paint_mire(kit::Painter& painter, kit::Rect rect) {
    const float w = rect.width();
    float xs[8];
    // Neighbouring bands share an edge, so rounding leaves neither gap nor overlap: a width of 100
    // gives offsets 0, 14, 29, 43, 57, 71, 86 and 100. The offset is rounded, not the sum, so the
    // left edge must itself be whole for whole-point bands.
    for (int k = 0; k <= 7; ++k) xs[k] = rect.x0 + std::round(static_cast<float>(k) * w / 7);
    for (int k = 0; k < 7; ++k) painter.rect_fill({xs[k], rect.y0, xs[k + 1], rect.y1}, MIRE_COLOURS[k]);
}

namespace {

// Returns a premultiplied colour: alpha 60 gives red 60, green 0 and blue 44. Alpha must not
// exceed 255, or the narrowing casts would wrap.
kit::Rgba magenta_at(int alpha) {
    const auto pm = [&](int c) { return static_cast<std::uint8_t>(std::lround(c * alpha / 255.0)); };
    if (alpha <= 0) return {0, 0, 0, 0};
    return {pm(255), pm(0), pm(186), static_cast<std::uint8_t>(alpha)};
}

}  // namespace

void paint_screen(kit::Painter& painter, kit::Rect rect) {
    const float w = rect.width();
    const float glow = rect.x0 + 0.2f * w;
    // The floor of 1 avoids dividing by zero when the rectangle has no width.
    const float falloff = std::max(0.6f * w, 1.0f);
    std::vector<kit::Vertex> vertices;
    vertices.reserve(50);
    for (int i = 0; i <= 24; ++i) {
        const float x = rect.x0 + static_cast<float>(i) * w / 24;
        const float d = std::min(std::abs(x - glow) / falloff, 1.0f);
        // The fade is quadratic. For a width of 240 the glow sits at 48 with a falloff of 144, so
        // column 12 at 120 has d 0.5 and alpha 15, and its lower vertex gets 5.
        const int alpha = static_cast<int>(std::min(255.0f, std::max(0.0f, 60 * (1 - d) * (1 - d))));
        vertices.push_back({{x, rect.y0}, magenta_at(alpha)});
        vertices.push_back({{x, rect.y1}, magenta_at(alpha / 3)});
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(48 * 3);
    for (std::uint32_t i = 0; i < 24; ++i) {
        // Each column adds its top vertex, then its bottom one, so even indices lie on top. Two
        // triangles sharing a diagonal fill each of the 24 cells.
        const std::uint32_t top = 2 * i, bottom = 2 * i + 1, next_top = 2 * i + 2, next_bottom = 2 * i + 3;
        indices.insert(indices.end(), {top, bottom, next_top, bottom, next_bottom, next_top});
    }
    painter.mesh(vertices, indices);
    std::vector<kit::Segment> lines;
    // Counted, so a rectangle far from the origin cannot stall the loop on rounding.
    for (int k = 0;; ++k) {
        const float y = rect.y0 + 4.0f * static_cast<float>(k);
        // Written as a negation so that a NaN coordinate also ends the loop. A height of 10 gives
        // lines at 0, 4 and 8.
        if (!(y < rect.y1)) break;
        lines.push_back({{rect.x0, y}, {rect.x1, y}});
    }
    if (!lines.empty()) painter.segments(lines, 1, {6, 6, 6, 6});
}

}  // namespace brivane::ui::theme::qd
