#pragma once
// What the bars, the tools panel and the dock share to paint and sense their own widgets: text
// laid out by the right-to-left layer in one of the two interface families, hit rectangles at
// fixed places with the kit's responses, tooltips, and entries in the widget log of test runs.

#include <functional>
#include <string_view>
#include <vector>

#include "ui/kit/painter.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"

namespace brivane::ui::chrome::draw {

// One line of `text` (translated through the hook) in the semibold or the proportional family.
kit::GalleyRef text(std::string_view text, bool semibold, float size, kit::Rgba colour);
float width(const kit::GalleyRef& galley);
float height(const kit::GalleyRef& galley);
void paint(kit::Painter& painter, kit::Vec2 at, const kit::GalleyRef& galley);
// Painted with its left edge at `x`, centred on `centre_y`; its width.
float paint_left(kit::Painter& painter, float x, float centre_y, const kit::GalleyRef& galley);
void paint_centred(kit::Painter& painter, kit::Vec2 centre, const kit::GalleyRef& galley);

// A clickable rectangle at a fixed place (the layout cursor moves past it) under `id`, pushed
// onto the current id stack; its response.
kit::Response hit(const char* id, kit::Rect r);
// The next item of the layout: `w` × `h`, clickable or not, under `id`.
kit::Response slot(const char* id, float w, float h, bool clicks = true);
// The English tooltip shown translated over the last item once due.
void tooltip(const kit::Response& r, std::string_view english);
// Records the last item in the widget log of test runs as `kind` with the English `key`.
void log(std::string_view kind, std::string_view key, std::string_view text = {}, bool checked = false);

// A bar's row: each group laid out as one item from `x`, centred in the row's height, the next
// `spacing` to its right.
struct Row {
    float x, top, height, spacing;
    void item(float item_height, const std::function<void()>& draw);
    void gap(float width) { x += width; }
};

// One cell of a two-row grid: its size and what draws it at the cursor.
struct Cell {
    float width, height;
    std::function<void()> draw;
};
// Rows of cells at the cursor, each column as wide as its widest cell and each cell centred in
// its row's height; the grid takes its whole size as one item.
void grid(const std::vector<std::vector<Cell>>& rows, float across, float down);
// A label cell: the English text translated, at 11 points in `colour`, recorded as a label.
Cell label_cell(std::string_view english, kit::Rgba colour);

}  // namespace brivane::ui::chrome::draw
