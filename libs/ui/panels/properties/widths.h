#pragma once
// The widths the Properties panel's sections lay their rows out in, shared by every section.

namespace brivane::ui::panels::properties {

// The width a section's rows take in a column `available` wide: 8 points less, at least 60.
float section_width(float available);
// A half-width button of the quick actions: (section width − 10) ÷ 2.
float half_button_width(float available);

}  // namespace brivane::ui::panels::properties
