#pragma once
// The Effects panel: the opacity, blend mode and drop shadow of the selected objects, showing the
// first selected item's values; a shadow that follows the document's global light edits that
// light's angle.
//
// The shadow's opacity is kept within 0 to 100 % and its size at 0 or more: the shadow record
// holds a ratio and a blur radius, which a value outside those ranges would make meaningless.

#include <optional>
#include <span>
#include <string_view>

#include "color/blend.h"
#include "ui/widgets.h"

namespace brivane::doc {
struct Item;
}

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// The blend modes in the drop-down's order, with their labels.
struct BlendRow {
    color::BlendMode mode;
    std::string_view label;
};
std::span<const BlendRow> blend_menu();
std::string_view blend_label(color::BlendMode mode);

// The bounded fields of the panel: the item's opacity (percent), the shadow's opacity
// (percent) and size (points).
widgets::NumField opacity_percent_field(double opacity);
widgets::NumField shadow_opacity_field(double opacity);
widgets::NumField shadow_size_field(double size);

// The panel for the item it shows (none: nothing usable selected).
void effects_panel(BrivaneApp& app, const doc::Item* item);
// The dock's entry: the panel for the first selected item.
void effects_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
