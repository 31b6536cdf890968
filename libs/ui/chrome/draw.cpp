#include "ui/chrome/draw.h"

#include <algorithm>

#include <imgui.h>

#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/widgets.h"
#include "ui/rtl.h"
#include "ui/widgets.h"

namespace brivane::ui::chrome::draw {

kit::GalleyRef text(std::string_view s, bool semibold, float size, kit::Rgba colour) {
    kit::FontSelection font;
    if (semibold) font.family = std::string(rtl::SEMIBOLD);
    font.size = size;
    return rtl::plain(kit::text_context(), s, font, colour);
}

float width(const kit::GalleyRef& galley) { return galley ? galley->size().x : 0; }
float height(const kit::GalleyRef& galley) { return galley ? galley->size().y : 0; }

void paint(kit::Painter& painter, kit::Vec2 at, const kit::GalleyRef& galley) {
    if (galley) kit::text_context().paint(painter, at, *galley);
}

float paint_left(kit::Painter& painter, float x, float centre_y, const kit::GalleyRef& galley) {
    paint(painter, {x, centre_y - height(galley) / 2}, galley);
    return width(galley);
}

void paint_centred(kit::Painter& painter, kit::Vec2 c, const kit::GalleyRef& galley) {
    paint(painter, {c.x - width(galley) / 2, c.y - height(galley) / 2}, galley);
}

kit::Response hit(const char* id, kit::Rect r) {
    const ImVec2 back = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
    ImGui::InvisibleButton(id, ImVec2(std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)));
    const kit::Response response = kit::response();
    ImGui::SetCursorScreenPos(back);
    return response;
}

kit::Response slot(const char* id, float w, float h, bool clicks) { return widgets::area(id, w, h, clicks); }

void tooltip(const kit::Response& r, std::string_view english) {
    // Translated only while it may show: the hover is timed every frame all the same.
    kit::tooltip(r, r.hovered && !english.empty() ? kit::shown_text(english) : std::string());
}

void log(std::string_view kind, std::string_view key, std::string_view text, bool checked) {
    kit::log_item(kind, key, text.empty() ? kit::shown_text(key) : std::string(text), true, checked);
}

}  // namespace brivane::ui::chrome::draw
