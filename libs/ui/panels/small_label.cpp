/*
 * Measures the translated text, reserves an item 21 points high for it, logs it, and paints it
 * centred in height, cut to fit when the item is narrower than the text.
 */
#include "ui/panels/small_label.h"

#include <algorithm>
#include <string>

#include <imgui.h>

#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/painter.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels {

void small_label(std::string_view english, float width) {
    const theme::Tokens t = theme::current();
    const kit::GalleyRef g =
        rtl::plain(kit::text_context(), english, {std::string(kit::PROPORTIONAL), 11}, t.text);
    const float natural = std::max(1.0f, g ? g->size().x : 1.0f);
    // A `width` of 0 takes the text's own width; either is capped by the room left and kept at 1
    // or more. An 80-point text in a width of 60 gets 60 and is shortened.
    const float w = std::max(1.0f, std::min(width > 0 ? width : natural, kit::text_room()));
    const std::string id = "small_label";
    ImGui::PushID(english.data(), english.data() + english.size());
    const kit::Response r = widgets::area(id.c_str(), w, 21, false);
    ImGui::PopID();
    kit::log_item("label", english, kit::shown_text(english));
    // A label wider than its place is shortened.
    const kit::GalleyRef shown =
        natural > w + 0.5f ? widgets::fitted_text(english, {std::string(kit::PROPORTIONAL), 11}, t.text, w) : g;
    // The item is already placed and logged here, so a hidden label still holds its space.
    if (!shown || !ImGui::IsItemVisible()) return;
    kit::DrawListPainter p;
    kit::text_context().paint(p, {r.rect.x0, r.rect.centre().y - shown->size().y / 2}, *shown);
}

}  // namespace brivane::ui::panels
