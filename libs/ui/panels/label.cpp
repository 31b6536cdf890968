#include "ui/panels/label.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "ui/kit/log.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::detail {

namespace panels_label {

kit::GalleyRef galley(std::string_view text, float size, kit::Rgba colour, bool translate) {
    const kit::FontSelection font{std::string(kit::PROPORTIONAL), size};
    if (translate) return rtl::plain(kit::text_context(), text, font, colour);
    kit::TextFormat format;
    format.font = font;
    format.colour = colour;
    return kit::text_context().layout(kit::TextJob::single(std::string(text), format));
}

}  // namespace panels_label

kit::Vec2 text_size(std::string_view text, float size, bool translate) {
    const kit::GalleyRef g = panels_label::galley(text, size, kit::Rgba{}, translate);
    return g ? g->size() : kit::Vec2{};
}

kit::Vec2 paint_text(kit::Painter& painter, kit::Vec2 at, std::string_view text, float size, kit::Rgba colour,
                     bool translate) {
    const kit::GalleyRef g = panels_label::galley(text, size, colour, translate);
    if (!g) return {};
    kit::text_context().paint(painter, at, *g);
    return g->size();
}

void text_label(std::string_view text, float size, kit::Rgba colour, bool translate) {
    const kit::GalleyRef g = panels_label::galley(text, size, colour, translate);
    const kit::Vec2 s = g ? g->size() : kit::Vec2{1, 1};
    const kit::Response r = widgets::area("##label", s.x, s.y, false);
    if (translate) kit::log_item("label", text, kit::shown_text(text));
    else kit::log_data("label", text, text);
    if (!g) return;
    kit::DrawListPainter p;
    kit::text_context().paint(p, {r.rect.x0, r.rect.y0}, *g);
}

void wrapped_hint(std::string_view english, float size) {
    rtl::wrapped_text_item(english, kit::shown_text(english), {std::string(kit::PROPORTIONAL), size},
                           theme::current().text_dim, std::max(1.0f, ImGui::GetContentRegionAvail().x));
}

}  // namespace brivane::ui::panels::detail
