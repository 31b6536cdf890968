#pragma once
// The Stroke panel: every property of the selection's strokes in one grid (weight, cap, join,
// miter limit, alignment, type, arrowheads with a drawn sample of each, gap colour and colour),
// showing the first selected item's stroke. Also the stroke types the Appearance section's menu
// offers, and the arrowhead sample painter.
//
// Weight is kept within 0 to 800 points and the miter limit at 1 or more, the bounds the
// Appearance section and the engine's stroke geometry hold: a negative weight or a limit below
// 1 would otherwise reach the document from this panel alone.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "doc/appearance.h"
#include "json/value.h"
#include "ui/kit/painter.h"
#include "ui/panels/properties/sel_info.h"
#include "ui/widgets.h"

namespace brivane::doc {
struct Item;
}

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// A built-in stroke kind as the menus offer it: its JSON kind and its label.
struct StrokeKindRow {
    std::string_view kind;
    std::string_view label;
};
// The eleven kinds the Stroke panel offers, in menu order; the Appearance section offers the
// first seven.
std::span<const StrokeKindRow> stroke_kinds();
inline constexpr std::size_t APPEARANCE_STROKE_KINDS = 7;
// The "type" value a menu entry sends: {"kind": …}, a dash pattern of [12, 4] for "dashed".
json::Value stroke_type_value(std::string_view kind);
// The label a stroke type shows: the style's own name, else the kind's label ("Stripes" for
// stripes), untranslated.
std::string_view stroke_type_label(const doc::StrokeType& type);

// The arrowheads in menu order, with their labels.
struct ArrowRow {
    doc::Arrowhead head;
    std::string_view label;
};
std::span<const ArrowRow> arrow_menu();
std::string_view arrow_label(doc::Arrowhead head);

// The bounded fields of the panel.
inline constexpr double STROKE_WEIGHT_MAX = 800;
widgets::NumField weight_field(double weight);
widgets::NumField miter_field(double limit);

// The 56 × 14 sample of `head` in `rect` (its left edge 6 points in and its right 6 points in):
// the line, shortened where the head sits, and the head filled or outlined, in `colour`.
void paint_arrow_preview(kit::Painter& painter, kit::Rect rect, doc::Arrowhead head, bool at_start, kit::Rgba colour);
// The same as an item of 56 × 14 at the cursor (it senses nothing).
void arrow_preview(doc::Arrowhead head, bool at_start, kit::Rgba colour);

// The panel for the selection summary `info` (none: nothing usable selected); the stroke
// itself is read from the first selected item.
void stroke_panel(BrivaneApp& app, const std::optional<SelInfo>& info);
// The dock's entry: the panel for the first selected item.
void stroke_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
