/*
 * Measures, paints and lays out single texts in a given size and colour. The functions share
 * galley(), which decides between translated interface text and names shown as they are, so a size
 * measured with one `translate` value holds for a painting with the same one. text_label() also
 * chooses between wrapping and shortening when the room is too small.
 */
#include "ui/panels/label.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "ui/kit/layout.h"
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
    // The colour plays no part in the size, so an empty one does.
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
    kit::GalleyRef g = panels_label::galley(text, size, colour, translate);
    // Without a layout the label still takes a one-point item, is logged, and paints nothing.
    kit::Vec2 s = g ? g->size() : kit::Vec2{1, 1};
    const float room = kit::text_room();
    // A sentence wider than a line of its own wraps (a hint keeps all its words); a label
    // wider than the room left on its row is shortened.
    const std::string shown = translate ? kit::shown_text(text) : std::string(text);
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    // After a SameLine the cursor stands further right than the indent, so the label shares its
    // row and must not wrap. The half point absorbs rounding.
    const bool line_start = ImGui::GetCursorPosX() <= window->DC.Indent.x + window->DC.ColumnsOffset.x + 0.5f;
    // With 150 points of room, a 200-point sentence at the line's start wraps; a single long word
    // there, or the same sentence after another item, is cut.
    if (s.x > room + 0.5f && line_start && shown.find(' ') != std::string::npos) {
        rtl::wrapped_text_item(text, shown, {std::string(kit::PROPORTIONAL), size}, colour, room);
        return;
    }
    const bool cut = s.x > room + 0.5f;
    // The item must shrink before area() lays it out; the text is then fitted to that same width.
    if (cut) s.x = std::max(room, 1.0f);
    const kit::Response r = widgets::area("##label", s.x, s.y, false);
    if (translate) kit::log_item("label", text, shown);
    else kit::log_data("label", text, text);
    if (cut) g = widgets::fitted_text(text, {std::string(kit::PROPORTIONAL), size}, colour, s.x, translate);
    if (!g) return;
    kit::DrawListPainter p;
    // Painted at the item's own rectangle, as the cursor has already moved on.
    kit::text_context().paint(p, {r.rect.x0, r.rect.y0}, *g);
}

void wrapped_hint(std::string_view english, float size) {
    rtl::wrapped_text_item(english, kit::shown_text(english), {std::string(kit::PROPORTIONAL), size},
                           theme::current().text_dim, std::max(1.0f, ImGui::GetContentRegionAvail().x));
}

}  // namespace brivane::ui::panels::detail
