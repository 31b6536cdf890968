#pragma once
// The Preferences dialog's sections that exist only with a document: Advanced Type, Units &
// Increments, Grids, Guides & Pasteboard, Dictionary and Appearance of Black. Lengths are edited
// as texts with units and read only on OK.

#include <span>
#include <string_view>

namespace brivane::ui {
struct Dialog;
}

namespace brivane::ui::dialogs {

// The eleven measurement units the unit lists offer: JSON name and English label, in order.
struct UnitChoice {
    std::string_view name;
    std::string_view label;
};
std::span<const UnitChoice> unit_choices();

namespace preferences_sections {
void advanced_type(Dialog& d);
void units(Dialog& d);
void grids(Dialog& d);
void guides(Dialog& d);
void dictionary(Dialog& d);
void black(Dialog& d);
}  // namespace preferences_sections

}  // namespace brivane::ui::dialogs
