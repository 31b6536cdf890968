/*
 * Builds a document in memory for the drawing and snapping benchmarks to work on. The builder
 * enlarges the first page of a default document, then walks the grid row by row and appends one
 * top-level item per cell to that page's spread. Item ids come from the document's own counter,
 * which the helper and the group branch both advance, so later items still get unused ids.
 */
#pragma once
// The crowded spread of the canvas-tool benchmarks: one 5,000 × 4,000 pt page holding 10,000 frames
// (a 100 × 100 grid of 40 × 30 frames 10 pt apart, every tenth a group of two).

#include <utility>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/page.h"
#include "geom/shapes.h"

namespace brivane::bench {

inline doc::Item grid_frame(doc::Document& d, geom::Rect r) {
    return doc::Item::new_(doc::ItemId{++d.nextId}, d.layers.front().id, doc::Shape::Rectangle,
                           geom::shapes::rectangle(r));
}

inline doc::Document crowded_spread() {
    doc::Document d = doc::Document::new_(doc::NewDocument{});
    doc::Page& page = d.spreads[0]->pages[0];
    page.width = 5000;
    page.height = 4000;
    for (int row = 0; row < 100; ++row)
        for (int col = 0; col < 100; ++col) {
            const double x = col * 50.0, y = row * 40.0;
            doc::Item item = grid_frame(d, {x, y, x + 40, y + 30});
            // Since row * 100 is a multiple of 10, the groups fall in columns 9, 19 up to 99 of
            // each row: 1,000 groups.
            if ((row * 100 + col) % 10 == 9) {
                doc::Item g = doc::Item::new_(doc::ItemId{++d.nextId}, item.layer, doc::Shape::Group, {});
                doc::Content::Group members;
                members.items.push_back(doc::make_shared_part<doc::Item>(grid_frame(d, {x, y, x + 18, y + 30})));
                // Two 18 pt members and a 4 pt gap fill the cell's 40 pt.
                members.items.push_back(doc::make_shared_part<doc::Item>(grid_frame(d, {x + 22, y, x + 40, y + 30})));
                g.content = std::move(members);
                item = std::move(g);
            }
            d.spreads[0]->items.push_back(doc::make_shared_part<doc::Item>(std::move(item)));
        }
    return d;
}

}  // namespace brivane::bench
