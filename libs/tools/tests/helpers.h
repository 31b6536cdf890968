#pragma once
// Small documents for the tools' tests.

#include <cstdint>
#include <initializer_list>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/page.h"
#include "geom/shapes.h"

namespace brivane::tools::testing {

inline doc::Page page(double x, doc::PageSide side = doc::PageSide::Single, double width = 612.0,
                      double height = 792.0) {
    doc::Page p;
    p.x = x;
    p.side = side;
    p.width = width;
    p.height = height;
    return p;
}

// A document whose spreads hold exactly these pages (no parent spreads kept).
inline doc::Document with_spreads(std::initializer_list<std::initializer_list<doc::Page>> spreads) {
    doc::NewDocument nd;
    nd.facingPages = false;
    doc::Document d = doc::Document::new_(nd);
    d.spreads.clear();
    for (const auto& pages : spreads) {
        doc::Spread s;
        s.pages.assign(pages.begin(), pages.end());
        d.spreads.push_back(doc::make_shared_part<doc::Spread>(std::move(s)));
    }
    return d;
}

inline doc::Item box(doc::Document& d, geom::Rect r) {
    const doc::LayerId layer = d.layers.empty() ? doc::LayerId{} : d.layers.front().id;
    return doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle, geom::shapes::rectangle(r));
}

// Puts a rectangle on top of a spread; gives its id.
inline doc::ItemId add_box(doc::Document& d, doc::SpreadRef spread, geom::Rect r, bool locked = false) {
    doc::Item item = box(d, r);
    item.locked = locked;
    return *d.insert_item(spread, std::move(item));
}

}  // namespace brivane::tools::testing
