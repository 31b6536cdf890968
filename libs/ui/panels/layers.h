#pragma once
// The Layers panel: the active document's layers from the last of the list to the first, each
// with its eye and lock toggles, a disclosure triangle, its colour, its name and its selection
// square; under an expanded layer, one row per top-level object of the current spread on that
// layer (the spread's last object first). A click on a row activates the layer or selects the
// object, a secondary click on a layer row opens the layer commands, and the footer names the
// current page and the number of layers beside the delete and new-layer buttons. Every change is
// a command through `BrivaneApp::run`; the panel keeps nothing but each layer's expansion flag,
// in the toolkit's memory under ("layer_open", layer id), by default open for the active layer
// only.
//
// Bad input: without an active document nothing is drawn; selected ids that no longer resolve
// mark no layer; a current page beyond the document's pages shows no object rows. A refused
// command's message is the status text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/item/label.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"

namespace brivane::doc {
struct Document;
struct Item;
struct Spread;
}  // namespace brivane::doc

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::layers {

inline constexpr float ROW_HEIGHT = 24;

// The panel for one frame.
void show(BrivaneApp& app);

// The label of an object row (`doc::item_label`): its name, its kind, or its story's first words.
using doc::item_label;
// Whether `label`, an item's label, is the placeholder of its kind ("<rectangle>") rather than its
// name or an excerpt of its story: an interface text, translated, where the others are data.
bool names_its_kind(const doc::Item& item, std::string_view label);
// The excerpt of a story text as `item_label` shows it (`doc::excerpt`).
using doc::excerpt;

// The spread shown for the current page `page` (counted from 0 over the document spreads): the
// first whose pages reach past it; none beyond the last page.
const doc::Spread* current_spread(const doc::Document& document, std::uint64_t page);
// The objects an expanded layer lists: the spread's top-level items on `layer`, last item first.
std::vector<const doc::Item*> spread_items(const doc::Spread& spread, std::uint64_t layer);

// Whether a layer's row is expanded: the stored flag, else whether it is the active layer.
bool expanded(std::uint64_t layer, bool active);
kit::MemoryKey open_key(std::uint64_t layer);

// The footer's label in the interface language: "Page: {}, 1 Layer", or "Page: {}, {} Layers"
// with the page's name and the layer count.
std::string footer_label(std::string_view language, std::string_view page_name, std::size_t layers);

// What a row's id source is: a kind ("layer" or "item") and a number.
struct IdSource {
    std::string_view kind;
    std::uint64_t id = 0;
};

// The eye and lock cells from `at` (the row's left-top corner), 22 points wide each and a row
// high, with their icons (dimmed for the objects of a hidden layer) and tooltips: which of the
// two was clicked.
std::pair<bool, bool> eye_lock(kit::Vec2 at, bool visible, bool locked, bool dimmed, IdSource source);

// The square at the right end of `row` in `colour`, 8 points on a layer row and 7 on an object
// row, solid when `filled`, outlined while hovered; true when clicked.
bool selection_square(kit::Rect row, kit::Rgba colour, bool filled, bool object_row, IdSource source);
// The square's rectangle and the wider one that senses clicks.
kit::Rect square_rect(kit::Rect row, bool object_row);

}  // namespace brivane::ui::panels::layers
