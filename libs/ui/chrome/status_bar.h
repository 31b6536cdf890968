#pragma once
// The status bar along the bottom of the window. With a document active: the zoom menu (ten
// presets), the first, previous, next and last page buttons around the page field with its
// list of pages, the preflight profile, the preflight state and the status text; without one,
// the status text alone; a status text with a list behind it (an export's warnings) opens the
// list when clicked. Page moves are clamped to the document's pages. Also the vertical
// separator and the captioned icon that the control bar places in its rows.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/kit/layout.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::chrome {

inline constexpr float STATUS_BAR_HEIGHT = 17;
// The status text's key in the widget log of test runs ("statusText", or "statusButton" when a
// list is behind it), logged with the text as shown.
inline constexpr std::string_view STATUS_KEY = "status text";
inline constexpr std::array<double, 10> ZOOM_PRESETS = {0.05, 0.125, 0.25, 0.5, 0.75, 1, 2, 4, 8, 16};

// "5%", "12.5%" … "1600%" in `language`'s form ("12,5%" in French).
std::string zoom_preset_label(std::string_view language, double fraction);
// "50.00% ▾" in `language`'s form ("50,00% ▾" in French).
std::string zoom_button_label(std::string_view language, double zoom_percent);
// The page a button moves to from page `p` of `n` (n ≥ 1): "first", "prev", "next" or "last".
std::uint64_t page_target(std::string_view button, std::uint64_t p, std::uint64_t n);
// "No errors ▾", "1 error ▾", "3 errors ▾", translated.
std::string preflight_label(std::string_view language, std::uint64_t errors);

void status_bar(BrivaneApp& app, kit::EdgeAreas& area);
// A 9 × 46 slot in a row with a vertical line at its centre.
void vsep();
// A 16 × 16 icon with `caption` as its tooltip.
void icon_caption(std::string_view icon, std::string_view caption);

}  // namespace brivane::ui::chrome
