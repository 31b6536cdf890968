/*
 * Builds small documents in memory and drives a tool over them, so a test can state its input in
 * spread coordinates and read the answer as text. The free functions make pages, spreads and
 * boxes; ToolFixture lays the document out, maps points to the canvas and passes events to the
 * tool, and text_of turns the actions into one line. The layout is computed from the document at
 * one moment, so a test that changes pages afterwards has to call relayout before it sends more
 * events.
 */
#pragma once
// Small documents for the tools' tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/page.h"
#include "doc/selection.h"
#include "geom/shapes.h"
#include "tools/layout.h"
#include "tools/tool.h"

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
    // Drops the spreads that new_ came with; the layers are left as they are, and box takes the
    // first of them.
    d.spreads.clear();
    for (const auto& pages : spreads) {
        doc::Spread s;
        // An initializer_list hands out const elements, so the pages are copied. An empty inner
        // list gives a spread without pages.
        s.pages.assign(pages.begin(), pages.end());
        d.spreads.push_back(doc::make_shared_part<doc::Spread>(std::move(s)));
    }
    return d;
}

// Makes the item without putting it in a spread, so a caller can still set its content or use it
// as a group member. The document changes all the same, as each call uses up an id from nextId.
inline doc::Item box(doc::Document& d, geom::Rect r) {
    const doc::LayerId layer = d.layers.empty() ? doc::LayerId{} : d.layers.front().id;
    return doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle, geom::shapes::rectangle(r));
}

// Puts a rectangle on top of a spread; gives its id.
inline doc::ItemId add_box(doc::Document& d, doc::SpreadRef spread, geom::Rect r, bool locked = false) {
    doc::Item item = box(d, r);
    item.locked = locked;
    // The id is read straight from the result, so the spread has to be one that insert_item
    // accepts.
    return *d.insert_item(spread, std::move(item));
}

inline constexpr auto P = PointerPhase::Press;
inline constexpr auto D = PointerPhase::Drag;
inline constexpr auto R = PointerPhase::Release;

// One action as text: "Begin Move", "Preview transform.move {...}", "Run ...", "Commit",
// "SetTool type", "OpenDialog frameSize {...}".
inline std::string text_of(const Action& a) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Action::Begin>) return "Begin " + v.label;
            else if constexpr (std::is_same_v<T, Action::Preview>) return "Preview " + v.id + " " + v.params.dump();
            else if constexpr (std::is_same_v<T, Action::Run>) return "Run " + v.id + " " + v.params.dump();
            else if constexpr (std::is_same_v<T, Action::Commit>) return "Commit";
            else if constexpr (std::is_same_v<T, Action::SetTool>) return "SetTool " + v.id;
            else if constexpr (std::is_same_v<T, Action::OpenDialog>) return "OpenDialog " + v.dialog + " " + v.values.dump();
            else return "other";
        },
        a.value);
}

// The separator goes between actions, so an empty list gives an empty string and a single action
// its bare text.
inline std::string text_of(const std::vector<Action>& actions) {
    std::string out;
    for (const Action& a : actions) out += (out.empty() ? "" : " | ") + text_of(a);
    return out;
}

// One spread of one 600 × 400 page laid out on the canvas (canvas x = spread x − 300), snapping
// off unless a test turns it on. Positions given to `at` are spread coordinates.
struct ToolFixture {
    // Stays ahead of layout: members are initialised in declaration order, and layout is computed
    // from d.
    doc::Document d = with_spreads({{page(0, doc::PageSide::Single, 600, 400)}});
    doc::Selection sel;
    ViewSettings view{.zoom = 1, .snap_zone = 4, .snapToGuides = false, .smartGuides = false};
    CanvasLayout layout = CanvasLayout::new_(d, false);

    void relayout() { layout = CanvasLayout::new_(d, false); }
    ToolContext cx() const { return {.view = view, .doc = d, .selection = sel, .layout = layout}; }
    // Uses the first spread's slot, so the layout needs at least one.
    geom::Point canvas(geom::Point p) const { return layout.slots.front().xf.apply(p); }
    std::vector<Action> at(Tool& tool, PointerPhase phase, geom::Point p, Mods mods = {}) const {
        return tool.pointer(cx(), {canvas(p), phase, mods});
    }
    std::string step(Tool& tool, PointerPhase phase, geom::Point p, Mods mods = {}) const {
        return text_of(at(tool, phase, p, mods));
    }
    std::string key(Tool& tool, ToolKey k, Mods mods = {}) const { return text_of(tool.key(cx(), k, mods)); }
};

}  // namespace brivane::tools::testing
