#pragma once
// What the paint panels read of the selection: the active document, its first selected item
// (found at any depth), and the selection summary they show, with the paint values taken from
// that item when the shared summary has nothing to say.

#include <optional>
#include <string_view>

#include "ui/panels/properties/sel_info.h"

namespace brivane::color {
struct Swatch;
}

namespace brivane::doc {
struct Document;
struct Item;
}  // namespace brivane::doc

namespace brivane::ui::panels {

// The active document; none without one.
const doc::Document* active_document(const BrivaneApp& app);
// The first selected item of the active document; none without a document, with an empty
// selection or when that identifier names no item.
const doc::Item* first_selected_item(const BrivaneApp& app);
// What the object dialogs act on: the first selected item, else the frame that holds the caret
// or text selection; none without either.
const doc::Item* first_target_item(const BrivaneApp& app);
// The summary of `sel_info`; when it gives none while the first selected item exists, the
// appearance values of that item (fill, stroke, stroke type and weight, opacity, drop shadow,
// first corner) in a record counting one item.
std::optional<SelInfo> paint_sel_info(const BrivaneApp& app);
// The document's first swatch named exactly `name`; none when no swatch has that name.
const color::Swatch* find_swatch(const doc::Document& document, std::string_view name);
// The appearance values of one item as the summary holds them.
SelInfo item_paint_info(const doc::Item& item);

// Which paint a swatch or a colour goes to: the stroke when true, else the fill. One setting for
// the tools panel's proxy (its chip in front, the X key), the Swatches panel and the Color panel,
// kept for the program run; it starts on the fill.
bool stroke_is_target();
void set_stroke_target(bool stroke);

// Whether the person chose that formatting affects the text of the selected text frames rather
// than the frames: the tools panel's "Formatting affects text" (J), kept for the program run; it
// starts on the container.
bool text_is_chosen();
void set_text_chosen(bool text);
// Whether the next paint a panel applies goes to text: an insertion point or a text selection,
// or a text frame selected while the person chose "Formatting affects text". One rule for the
// Swatches, Color and Gradient panels.
bool paints_text(const BrivaneApp& app);

}  // namespace brivane::ui::panels
