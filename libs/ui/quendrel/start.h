#pragma once
// The start screen shown while no document is open: the header band, the four ways to begin,
// the InDesign card, one card for each starter template and the footer links. A template card,
// shared with the new-from-template dialog, shows a live preview of the template's first page;
// previews are made once per template and interface language and kept for the session, and a
// template whose preview cannot be made is remembered too, so that it is not tried again every
// frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/painter.h"

namespace brivane::engine::cmd::quendrel {
struct Template;
}
namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::kit {
class IdMemory;
class TextureStore;
class GlTexture;
}  // namespace brivane::ui::kit

namespace brivane::ui::quendrel {

// What a card saw this frame.
struct CardClicks {
    bool clicked = false;         // a primary click, or keyboard activation
    bool double_clicked = false;  // a primary double click
};

// One card `width` × `height` points at the cursor for the template; `selected` draws the
// selection look. The template's description is its tooltip.
CardClicks card(BrivaneApp& app, const engine::cmd::quendrel::Template& tpl, bool selected, float width, float height);

// The whole start screen in `area`.
void start_screen(BrivaneApp& app, kit::Rect area);

// A preview's pixels: RGBA rows top to bottom.
struct PreviewImage {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0, height = 0;
};
// The template's document (its own size, pages, margins, bleed and facing pages, with the
// starting layout, in `language`), its first page without bleed at 220 pixels on its longer
// side; none when the template does not build or its page does not render.
std::optional<PreviewImage> render_preview(std::string_view key, const std::string& language);
using PreviewMaker = std::function<std::optional<PreviewImage>(std::string_view key, const std::string& language)>;

// The preview texture of (key, language): the one kept in `memory`, else made with `make`,
// uploaded to `textures` with linear filtering and kept. A preview that `make` or the upload
// fails is remembered as failed for the session: none then, without trying again.
std::shared_ptr<kit::GlTexture> preview(kit::IdMemory& memory, kit::TextureStore& textures, std::string_view key,
                                        const std::string& language, const PreviewMaker& make = render_preview);

}  // namespace brivane::ui::quendrel
