#pragma once
// Small documents and a session for the engine's tests.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/session.h"
#include "geom/shapes.h"

namespace brivane::engine::testing {

// A new document of `pages` pages, one layer; with `frames` a threaded primary text frame on
// every page.
inline doc::Document document(std::uint64_t pages = 1, bool frames = false, std::string title = "Untitled-1") {
    doc::NewDocument nd;
    nd.name = std::move(title);
    nd.pages = pages;
    nd.facingPages = false;
    nd.primaryTextFrame = frames;
    return doc::Document::new_(nd);
}

// Adds a rectangle on top of document spread `spread`; gives its id.
inline doc::ItemId add_box(doc::Document& d, std::uint64_t spread = 0, geom::Rect r = {100, 100, 200, 200}) {
    const doc::ItemId id{++d.nextId};
    const doc::LayerId layer = d.layers.empty() ? doc::LayerId{} : d.layers.front().id;
    auto item = doc::Item::new_(id, layer, doc::Shape::Rectangle, geom::shapes::rectangle(r));
    auto placed = d.insert_item(doc::SpreadRef::doc(spread), std::move(item));
    return *placed;
}

inline json::Value params(const char* text) { return json::Value::parse(text); }

}  // namespace brivane::engine::testing
