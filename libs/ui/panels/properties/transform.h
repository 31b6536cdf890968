#pragma once
// The Transform section of the Properties panel: a 3 × 3 reference-point proxy, X, Y, W and H
// measured at that point of the selection's box in the document's unit, a width-and-height
// link and a button opening the Info panel. Every edit is one "transform.set" with "ref".
//
// Bad input: a field text that does not read ("abc", "nan", "1e400") reverts and sends
// nothing; so does a width or height that is not above zero.

#include <array>
#include <cstdint>

#include "geom/primitives.h"
#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::panels {
struct SelInfo;
}

namespace brivane::ui::panels::properties {

// X, Y, W and H of `bounds` at reference point `ref` (0 top left … 8 bottom right).
std::array<double, 4> transform_values(const geom::Rect& bounds, std::uint8_t ref);

// What one frame's edits send: `edits` holds the new X, Y, W, H (none where unchanged), `shown`
// the values before; with `linked`, a new W or H scales its partner. An empty object when there
// is nothing to send; otherwise "ref" is set.
json::Value transform_edit(const std::array<std::optional<double>, 4>& edits, const std::array<double, 4>& shown,
                           bool linked, std::uint8_t ref);

void transform_section(BrivaneApp& app, const SelInfo& summary);

}  // namespace brivane::ui::panels::properties
