#pragma once
// The swatch list the paint controls share: `swatch_picker`, a compact chip-and-chevron control
// that opens the active document's swatches under it, and `properties::swatch_menu`, the same
// list attached to a chip its caller drew. Both hand the chosen name to the caller's action in
// the frame of the click, which runs the caller's command; neither compares it with the current
// value first. Beside them, `sel_tint`: the tint of the first selected item's fill or stroke.
//
// Bad input: an unknown current name is no error (its chip shows what the document resolves it
// to, no row is selected); a document without swatches opens an empty list.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/response.h"

namespace brivane::doc {
struct Document;
}

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels {

// Receives the chosen swatch name.
using PickAction = std::function<void(std::string)>;

// A 30 × 18 control inside the id scope `id`: an 18 × 18 chip of the current swatch (#A0A0A0
// when there is none) and a chevron; a click opens the list beneath it. Nothing at all without
// an active document.
void swatch_picker(BrivaneApp& app, std::string_view id, std::optional<std::string> current, const PickAction& pick);

// The tint of the first selected item's stroke (`stroke`) or fill; 1 without a document, with
// an empty selection or when that item is not found.
float sel_tint(const BrivaneApp& app, bool stroke);

namespace properties {

// The list as the popup of `chip` (the response of a chip the caller drew): at least 200 points
// wide, at most 320 high, a row per swatch in document order with its chip and its name, the row
// whose name equals `current` exactly shown selected.
void swatch_menu(const kit::Response& chip, const doc::Document& document, std::string_view current,
                 const PickAction& pick);

}  // namespace properties

}  // namespace brivane::ui::panels
