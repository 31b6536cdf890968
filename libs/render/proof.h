#pragma once
// Views over finished pixels: soft-proofing a rendered image through a proof table, and the
// separations and ink-coverage view. Both change the image in place and never look at the
// document.

#include <cstdint>
#include <optional>

#include "geom/primitives.h"

namespace brivane::color {
struct ProofLut;
struct ProofSetup;
}  // namespace brivane::color

namespace brivane::render {

struct Rendered;

// One premultiplied R, G, B, A pixel proofed through the table; transparent pixels and alpha
// are left alone.
void proof_pixel(const color::ProofLut& lut, std::uint8_t* rgba);

// Every pixel of the image within `box` (device pixels, rounded outwards and cut to the image)
// proofed.
void proof_region(Rendered& image, const color::ProofLut& lut, const geom::Rect& box);

// Soft-proofs every pixel for the setup through the active colour engine's table.
void proof_view(Rendered& image, const color::ProofSetup& setup);

// Every pixel flattened on white paper and shown as the grey of its ink on `plate` (0 cyan,
// 1 magenta, 2 yellow, 3 and above black) or, without a plate, as the flattened colour; with
// `warn`, pixels whose ink coverage (C + M + Y + K, 0 to 4) exceeds `limit` turn red. The result
// is opaque.
void separation_view(Rendered& image, std::optional<std::uint8_t> plate, bool warn, float limit);

}  // namespace brivane::render
