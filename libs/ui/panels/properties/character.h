#pragma once
// The Properties panel's Character section: a family drop-down over the section's width with a
// scrolling family list, the style drop-down, size, leading, kerning and tracking in two rows
// under icons, and "More Options", which brings up the Character panel in the dock. Each frame
// it reads the selection's attributes (`text_attrs`) and the font lists, keeps nothing of its
// own, and changes the text only by running "type.char" through `BrivaneApp::run`.
//
// Bad input: without a text selection the section draws nothing; missing or mistyped attributes
// show empty fields or their defaults; values typed outside a field's bounds are held to them;
// a family the database does not know lists no styles and sends the empty style.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/panels/properties/widths.h"
#include "ui/widgets.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// The size presets (the Size and Leading fields) and the tracking presets.
inline constexpr double SIZE_PRESETS[] = {6, 7, 8, 9, 10, 11, 12, 14, 18, 21, 24, 30, 36, 48, 60, 72};
inline constexpr double TRACKING_PRESETS[] = {-100, -75, -50, -25, -10, -5, 0, 5, 10, 25, 50, 75, 100, 200};
// The family list's scroll area at most.
inline constexpr float FAMILY_LIST_MAX_HEIGHT = 360;

// ---- the rules of the section, reachable without a frame

// The English closed text of the Kerning drop-down for the attributes.
std::string kerning_closed_text(const json::Value* attrs);
// The section's fields for a cell width of `field_width`.
enum class SectionField : std::uint8_t { Size, Leading, Tracking };
widgets::NumField section_field(SectionField which, const json::Value* attrs, float field_width);

// Draws the section at the toolkit's cursor in the current window.
void character_section(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
