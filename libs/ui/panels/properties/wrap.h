#pragma once
// How text flows around the selected objects: the Text Wrap panel (five mode buttons and an
// offset field) and the Text Wrap row of the Properties panel (five mode toggles and Invert).
// Both read the first selected item's mode from the selection summary and send
// "object.textWrap"; neither keeps state between frames.
//
// Bad input: an offset that does not read ("abc", "-1e400") reverts and sends nothing.

#include <span>
#include <string_view>

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

struct WrapModeRow {
    std::string_view icon, mode, tooltip;
};
std::span<const WrapModeRow> wrap_modes();

void wrap_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
