#pragma once
// The interface's icons, drawn as vector shapes from their names every frame: no images, so they
// stay sharp at every scale. Each icon is designed on a 20 × 20 grid (x right, y down) that
// `Pen` scales to the shorter side of the target rectangle and centres in it. An unknown name
// draws a square outline, so a misspelt name shows rather than vanishing.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "ui/kit/painter.h"
#include "ui/kit/response.h"

namespace brivane::ui::icons {

// Draws one icon. Every length given to it is in grid units.
struct Pen {
    kit::Painter& painter;
    kit::Rect target;  // the rectangle drawn into (`rect` is the outline operation)
    kit::Rgba color;
    float width = 1.3f;

    // Points per grid unit.
    float scale() const;
    // A grid point in window points.
    kit::Vec2 at(kit::Vec2 grid) const;

    void fill(kit::Vec2 a, kit::Vec2 b, kit::Vec2 c) const;
    void line(std::initializer_list<kit::Vec2> points) const;
    void line(std::span<const kit::Vec2> points) const;
    void closed(std::initializer_list<kit::Vec2> points) const;
    void closed(std::span<const kit::Vec2> points) const;
    void rect(float x0, float y0, float x1, float y1) const;
    void frect(float x0, float y0, float x1, float y1) const;
    void circle(float cx, float cy, float r) const;
    void fcircle(float cx, float cy, float r) const;
    // An ellipse about the grid's centre as a closed polygon of 32 points.
    void ellipse(float rx, float ry) const;
    // Text centred on (x, y) in the "semibold" family.
    void text(std::string_view text, float x, float y, float size) const;
};

// The selection pointer, outlined or filled.
void arrow(const Pen& pen, bool outline);

// Draws the icon called `name` (exact, case-sensitive) into `rect`; any other name draws the
// outline of the square (4, 4)–(16, 16).
void paint(kit::Painter& painter, kit::Rect rect, std::string_view name, kit::Rgba color);

// Every icon name, in the table's order.
std::span<const std::string_view> names();
// Whether `name` is an icon of the table (not the fallback).
bool has_icon(std::string_view name);

// A square icon button of `size` points: its background when selected or hovered, the icon
// inset by 0.16 × size, and `tooltip` on hover when not empty.
kit::Response button(std::string_view name, bool selected, std::string_view tooltip, float size = 20);

}  // namespace brivane::ui::icons
