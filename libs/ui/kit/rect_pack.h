#pragma once
// stb_rect_pack's skyline packer as the font atlas uses it (bottom-left, rectangles taken by
// height), over arrays rather than its linked nodes, and passing over the places that cannot
// rest lower than the best one found. The same places for the same rectangles: the atlas's
// glyphs keep their texture coordinates, and packing them no longer dominates building it.

#include <stb_rect_pack.h>

#include <span>

namespace brivane::ui::kit {

// As stbrp_pack_rects(context, rects): packs into the context where it stands, sets each
// rectangle's x, y and was_packed, leaves the context as stb_rect_pack would and returns whether
// every rectangle was packed. A context set to another heuristic is left to stb_rect_pack.
bool pack_rects(stbrp_context& context, std::span<stbrp_rect> rects);

}  // namespace brivane::ui::kit
