/*
 * Lays out text as galleys, measures and paints them, and submits ImGui items for the places that
 * sense the pointer or take room in the layout. Logging and responses refer to the last item
 * submitted, so a caller logs after `hit` or `slot` and before the next item. A grid measures its
 * cells first and only then draws them through their callbacks.
 */
#include "ui/chrome/draw.h"

#include <algorithm>
#include <string>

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

// A null galley measures zero both ways and paints nothing, so callers need no test of their own.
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
    // The cursor is moved for this item alone and put back, so the surrounding layout goes on from
    // where it stood.
    const ImVec2 back = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(r.x0, r.y0));
    // ImGui asserts on a zero-sized invisible button, so an empty rectangle is raised to 1 × 1.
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

// Centring uses the height passed in, not the one drawn: with top 10, height 46 and an item of 16,
// the group starts at 10 + 15 = 25. Grouping makes one item of whatever `draw` submits, so the
// right edge read afterwards spans all of it.
void Row::item(float item_height, const std::function<void()>& draw) {
    ImGui::SetCursorScreenPos(ImVec2(x, top + (height - item_height) / 2));
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    x = ImGui::GetItemRectMax().x + spacing;
}

void grid(const std::vector<std::vector<Cell>>& rows, float across, float down) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Rows may differ in length; a column is added when a row first reaches it.
    std::vector<float> widths, heights(rows.size(), 0.0f);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], rows[r][c].width);
            heights[r] = std::max(heights[r], rows[r][c].height);
        }
    float y = at.y, total_w = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        float x = at.x;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const Cell& cell = rows[r][c];
            // Row 1, column 2 gets 66. The numbers stay distinct while no row has more than 64
            // cells.
            ImGui::PushID(static_cast<int>(r * 64 + c));
            ImGui::SetCursorScreenPos(ImVec2(x, y + (heights[r] - cell.height) / 2));
            if (cell.draw) cell.draw();
            ImGui::PopID();
            x += widths[c] + across;
        }
        y += heights[r] + down;
    }
    for (float w : widths) total_w += w;
    if (!widths.empty()) total_w += across * static_cast<float>(widths.size() - 1);
    // The loop adds `down` after the last row too: two rows of 20 with `down` 4 move y by 48, and
    // the height is 44.
    const float total_h = y - at.y - (rows.empty() ? 0 : down);
    ImGui::SetCursorScreenPos(at);
    ImGui::Dummy(ImVec2(std::max(total_w, 1.0f), std::max(total_h, 1.0f)));
}

Cell label_cell(std::string_view english, kit::Rgba colour) {
    const kit::GalleyRef g = text(english, false, 11, colour);
    const std::string key(english);
    // The callback runs after this function has returned, so it owns its galley and key instead of
    // keeping the `english` view.
    return {width(g), std::max(height(g), 1.0f), [g, key] {
                const kit::Response r = slot("##label", std::max(width(g), 1.0f), std::max(height(g), 1.0f), false);
                log("label", key);
                kit::DrawListPainter painter;
                paint(painter, {r.rect.x0, r.rect.y0}, g);
            }};
}

}  // namespace brivane::ui::chrome::draw
