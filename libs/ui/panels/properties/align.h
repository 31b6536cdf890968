#pragma once
// Aligning and distributing the selection: the Align panel (six edge buttons and two distribute
// buttons, sending no "to": one object aligns to its page, several to their common bounds) and
// the Align row of the Properties panel (what to align to, kept in the interface state's
// "alignTo", and six edge toggles that always send it).

#include <span>
#include <string_view>

#include "ui/kit/painter.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

struct AlignEdgeRow {
    std::string_view edge, glyph, icon, tooltip;
};
std::span<const AlignEdgeRow> align_edges();
struct AlignToRow {
    std::string_view label, value;
};
std::span<const AlignToRow> align_targets();

// The divider colour of the align row: each channel of `rule` × 1.6, rounded, at most 255.
kit::Rgba brightened(kit::Rgba rule);

void align_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
