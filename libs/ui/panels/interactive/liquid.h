#pragma once
// The Liquid Layout panel: how the page in view and the selected object adapt when the page is
// resized (the page's rule, the object's resize and pin settings, the page's liquid guides), and
// alternate layouts: a copy of every page at another size. Only the alternate layout's name and
// size are kept between frames, for the whole run ("alt_layout").

#include <cstddef>
#include <string>
#include <string_view>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

void liquid(BrivaneApp& app);

// The rules offered, in the combo box's order (the document's own): label and name sent.
struct LiquidChoice {
    std::string_view label;
    std::string_view name;
};
inline constexpr LiquidChoice LIQUID_RULES[] = {
    {"Off", "off"}, {"Scale", "scale"}, {"Re-center", "reCenter"}, {"Guide-based", "guideBased"},
    {"Object-based", "objectBased"},
};

// The alternate layout row's values.
struct AltLayout {
    std::string name = "Tablet H";
    double width = 1024;
    double height = 768;
};
// The smallest and largest alternate page side, points.
inline constexpr double ALT_SIDE_MIN = 1, ALT_SIDE_MAX = 15552;
// A side as the row holds it: within [ALT_SIDE_MIN, ALT_SIDE_MAX]; a NaN gives the smallest.
double alt_side(double typed);
// "layout.createAlternate"'s parameters; a side that is not finite goes as null.
json::Value alternate_args(const AltLayout& alt);
// A guide's check box label in `language`: "Horizontal at 72.0", "Horizontal à 72,0".
std::string guide_label(std::string_view language, bool horizontal, double position);

}  // namespace brivane::ui::panels::interactive
