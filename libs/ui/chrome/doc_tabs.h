#pragma once
// The document tabs above the canvas: one tab per open document, in the session's order, with
// "*" for unsaved changes, the title, the active view's zoom and a preview marker. A click on a
// tab activates its document, on its close box closes it; at most one of the two runs a frame.
// Tabs that do not fit run past the strip's right edge and are clipped.

#include <string>
#include <string_view>

#include "ui/kit/layout.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::chrome {

inline constexpr float DOC_TABS_HEIGHT = 28;

// "*" when unsaved, the isolated title, " @ Z%" and " [Preview]" when asked.
std::string tab_label(std::string_view title, bool unsaved, double zoom_percent, bool preview);
// A tab's width for a label `label_width` wide.
float tab_width(float label_width, bool active);

// Takes the strip from the top of `central`.
void doc_tabs(BrivaneApp& app, kit::EdgeAreas& central);

}  // namespace brivane::ui::chrome
