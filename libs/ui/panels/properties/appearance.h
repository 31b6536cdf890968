#pragma once
// The Appearance section of the Properties panel: compact rows for the selection's fill and
// stroke swatches, stroke weight and type, corner size and shape, and opacity, with links to the
// Stroke and Effects panels and two quick toggles (frame fitting, drop shadow). It shows the
// first selected item's values from the selection summary it is given and sends every change
// without ids, so that it applies to the whole selection.

#include <span>
#include <string_view>

#include "geom/corners.h"
#include "json/value.h"
#include "ui/dialogs/dialog.h"
#include "ui/kit/painter.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/widgets.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// The weights the weight field's preset list offers.
std::span<const double> weight_presets();

// The bounded fields: weight 0 to 800 points, corner size 0 to 1000 points, opacity 0 to 100 %.
widgets::NumField section_weight_field(double weight);
widgets::NumField corner_size_field(double size);
widgets::NumField section_opacity_field(double opacity);

// "object.cornerOptions" for a new size (a shape of none becomes rounded), and for a shape
// chosen in the menu (the current size when above 0, else 12).
json::Value corner_size_args(geom::corners::CornerShape shape, double size);
json::Value corner_shape_args(geom::corners::CornerShape chosen, double current_size);
// What the "Corner" link opens: the Corner Options form of the selection's corners (a shape of
// none as rounded, a size not above 0 as 12), whose OK edits the selection and creates nothing.
Dialog corner_options_dialog(geom::corners::CornerShape shape, double size);

// The shapes in the menu's order, with their labels.
struct CornerRow {
    geom::corners::CornerShape shape;
    std::string_view label;
};
std::span<const CornerRow> corner_menu();

// The previews of the two 54 × 21 boxes, drawn into `box` (the marker zone and outline
// included): a black sample of the stroke kind, and one top-right corner of the shape.
void paint_stroke_type_box(kit::Painter& painter, kit::Rect box, std::string_view kind, bool hovered);
void paint_corner_box(kit::Painter& painter, kit::Rect box, geom::corners::CornerShape shape, bool hovered);

// The section, below the Properties panel's "Appearance" heading; nothing without a document.
void appearance_section(BrivaneApp& app, const SelInfo& info);

}  // namespace brivane::ui::panels::properties
