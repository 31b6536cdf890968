#pragma once
// The Properties panel: the selection-aware panel of the dock. Each frame it picks one of four
// modes from the active document (none open, a text cursor, nothing selected, objects), names
// the selection in a band and stacks that mode's sections, separated by rules. It keeps nothing
// between frames but the reference point (in the interface state) and two temporary booleans in
// the toolkit's memory; every change is a command through `BrivaneApp::run`.
//
// Bad input: a selection naming a vanished item counts as no selection; engine refusals become
// the status text and the panel shows the unchanged values on the next frame.

#include <optional>
#include <string_view>

namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::panels {
struct SelInfo;
}

namespace brivane::ui::panels::properties {

// Draws the whole panel into the current window.
void show(BrivaneApp& app);

// A temporary boolean kept in the toolkit's memory under `key` ("constrain_wh",
// "margins_linked"); none when nothing is stored (each caller has its own default). Not saved.
std::optional<bool> temp_bool(std::string_view key);
void set_temp_bool(std::string_view key, bool value);

// The band's text for a mode: "Characters" with a text cursor, "No Selection" without a
// summary, "Multiple Objects" for two or more items, else the word for the kind label.
std::string_view band_text(bool text_cursor, const SelInfo* summary);

namespace sections {
// Between two sections: 8 points, a rule, then `heading` when not empty.
void separator(std::string_view heading);
// Moves the layout cursor down by `points` (no item).
void advance(float points);
}  // namespace sections

}  // namespace brivane::ui::panels::properties
