#pragma once
// The program's identity as the bars and windows show it: the logo and the small icon (PNG
// images compiled in and turned into textures once), the name set in two weights, and, under
// `theme::qd`, the test-card emblem of seven bands and the screen backdrop of a magenta glow with
// faint scanlines.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "ui/kit/memory.h"
#include "ui/kit/painter.h"

namespace brivane::ui::kit {
class TextContext;
class TextureStore;
class GlTexture;
}  // namespace brivane::ui::kit

namespace brivane::ui::brand {

// What the painters draw with: the painter, the memory the textures are cached in, the store
// that holds them and the text context.
struct Ui {
    kit::Painter& painter;
    kit::IdMemory& memory;
    kit::TextureStore& textures;
    kit::TextContext& text;
};

// The compiled-in images.
inline constexpr std::string_view LOGO = "qd-logo";
inline constexpr std::string_view FAVICONE = "qd-favicone";
std::span<const std::uint8_t> logo_png();
std::span<const std::uint8_t> favicone_png();

// A cached image texture, held as the memory holds every texture, so that evicting textures
// (`IdMemory::evict_all`) drops these too; the store must outlive what is cached.
using Texture = std::shared_ptr<kit::GlTexture>;

// The texture of `name`: the one cached under ("qd-brand", name), else `png` decoded, uploaded
// with linear filtering and cached. None when the bytes do not decode; nothing is cached then.
std::optional<Texture> texture(const Ui& ui, std::string_view name, std::span<const std::uint8_t> png);

// The logo, its left edge at `x`, centred on `centre_y`, `height` high and as wide as its aspect
// gives; the painted rectangle, or none (and nothing painted) when the image does not decode.
std::optional<kit::Rect> paint_logo(const Ui& ui, float x, float centre_y, float height);
// The small icon the same way, multiplied by `tint`.
std::optional<kit::Rect> paint_favicone(const Ui& ui, kit::Rgba tint, float x, float centre_y, float height);

// "Tamsivo" in the semibold family, then after 0.3 × size "Quendrel" in the proportional one,
// both at `size`, sharing their top edge, centred on `centre_y` by the first part's height.
kit::Rect paint_name(const Ui& ui, kit::Rgba colour_suite, kit::Rgba colour_edition, float x, float centre_y,
                     float size);
// The width `paint_name` takes at `size`.
float name_width(const Ui& ui, float size);

}  // namespace brivane::ui::brand

namespace brivane::ui::theme::qd {

// The emblem's band colours, left to right.
inline constexpr kit::Rgba MIRE_COLOURS[7] = {
    {0xFF, 0x00, 0xBA, 255}, {0x8C, 0x91, 0x88, 255}, {0x9C, 0x8F, 0x45, 255}, {0xFF, 0x00, 0xBA, 255},
    {0x8E, 0x5A, 0x78, 255}, {0x3E, 0x5A, 0x8A, 255}, {0xA6, 0x50, 0x3E, 255},
};

// The test-card emblem: seven upright bands on whole-point boundaries filling `rect`.
void paint_mire(kit::Painter& painter, kit::Rect rect);
// The screen backdrop: a 25-column mesh glowing magenta a fifth of the way across, fading
// downwards, and a white scanline every 4 points.
void paint_screen(kit::Painter& painter, kit::Rect rect);

}  // namespace brivane::ui::theme::qd
