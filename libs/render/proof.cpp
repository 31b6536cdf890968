/*
 * Recolours a rendered image in place, working on premultiplied R, G, B, A bytes. Soft-proofing
 * gets a table for the setup from the active colour engine, then walks a clamped box row by row
 * and sends each pixel through that table. The separation view needs no table: it lays pixels on
 * white and derives the inks arithmetically, so its coverage figures do not depend on a colour
 * profile.
 */
#include "render/proof.h"

#include <algorithm>
#include <cmath>

#include "color/cms.h"
#include "color/proof.h"
#include "render/renderer.h"

namespace brivane::render {

namespace {

// round(v) half away from zero, clamped to 0..255.
std::uint8_t byte(float v) {
    const float r = std::round(v);
    // Written as a negated comparison so that NaN gives 0 too.
    return !(r > 0) ? 0 : r >= 255 ? 255 : std::uint8_t(r);
}

}  // namespace

void proof_pixel(const color::ProofLut& lut, std::uint8_t* px) {
    const unsigned a = px[3];
    if (a == 0) return;
    // Undoes the premultiplication: with alpha 128, a stored 64 becomes 127.5, which rounds to 128
    // before the lookup.
    const float k = 255.0f / float(a);
    color::Vec3 rgb;
    for (int c = 0; c < 3; ++c) rgb[c] = float(byte(float(px[c]) * k)) / 255.0f;
    const color::Vec3 out = lut.apply(rgb);
    for (int c = 0; c < 3; ++c) {
        const float v = std::isnan(out[c]) ? 0.0f : std::clamp(out[c], 0.0f, 1.0f);
        px[c] = std::uint8_t((unsigned(byte(v * 255.0f)) * a + 127) / 255);
    }
}

void proof_region(Rendered& image, const color::ProofLut& lut, const geom::Rect& box) {
    const auto clamp_to = [](double v, std::uint32_t max) {
        // Clamped before the cast, since converting an out-of-range double to an integer is
        // undefined.
        return std::isnan(v) ? 0u : std::uint32_t(std::clamp(v, 0.0, double(max)));
    };
    const std::uint32_t x0 = clamp_to(std::floor(box.x0), image.width), x1 = clamp_to(std::ceil(box.x1), image.width);
    const std::uint32_t y0 = clamp_to(std::floor(box.y0), image.height), y1 = clamp_to(std::ceil(box.y1), image.height);
    for (std::uint32_t y = y0; y < y1; ++y) {
        std::uint8_t* row = image.pixels.data() + std::size_t(y) * image.width * 4;
        for (std::uint32_t x = x0; x < x1; ++x) proof_pixel(lut, row + std::size_t(x) * 4);
    }
}

void proof_view(Rendered& image, const color::ProofSetup& setup) {
    const auto lut = color::cms::active()->proof_lut(setup);
    // Without a table the image stays unproofed.
    if (!lut) return;
    proof_region(image, *lut, {0, 0, double(image.width), double(image.height)});
}

void separation_view(Rendered& image, std::optional<std::uint8_t> plate, bool warn, float limit) {
    const std::size_t n = std::min<std::size_t>(image.pixels.size() / 4, std::size_t(image.width) * image.height);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* px = &image.pixels[i * 4];
        // The share of white paper showing through; adding it to premultiplied channels completes
        // the blend.
        const float t = 1.0f - float(px[3]) / 255.0f;
        const float r = std::min(float(px[0]) / 255.0f + t, 1.0f);
        const float g = std::min(float(px[1]) / 255.0f + t, 1.0f);
        const float b = std::min(float(px[2]) / 255.0f + t, 1.0f);
        float c = 0, m = 0, y = 0, k = 1.0f - std::max({r, g, b});
        // Near-black is taken as pure black, which keeps 1 - k below from reaching zero.
        if (k >= 0.999f) {
            k = 1;
        } else {
            // For r, g, b of 0.5, 0.25, 0.25, k is 0.5 and c, m, y are 0, 0.5, 0.5: coverage 1.5.
            c = (1 - r - k) / (1 - k);
            m = (1 - g - k) / (1 - k);
            y = (1 - b - k) / (1 - k);
        }
        if (plate) {
            const float inks[4] = {c, m, y, k};
            const float ink = std::clamp(inks[std::min<std::uint8_t>(*plate, 3)], 0.0f, 1.0f);
            px[0] = px[1] = px[2] = byte((1 - ink) * 255);
        } else {
            // Truncated, not rounded.
            px[0] = std::uint8_t(std::clamp(r * 255, 0.0f, 255.0f));
            px[1] = std::uint8_t(std::clamp(g * 255, 0.0f, 255.0f));
            px[2] = std::uint8_t(std::clamp(b * 255, 0.0f, 255.0f));
        }
        // Sums all four inks even when one plate is shown; coverage equal to the limit is not
        // marked.
        if (warn && c + m + y + k > limit) px[0] = 230, px[1] = 40, px[2] = 40;
        px[3] = 255;
    }
}

}  // namespace brivane::render
