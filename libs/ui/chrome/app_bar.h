#pragma once
// The application bar across the top of the window: logo, Home button and the in-window menu
// bar at the left; the active document's title in the middle when it fits between the groups;
// the search field (a placeholder), the workspace switcher and the brand at the right; the
// test-card stripe along its bottom. The switcher runs the workspace commands; a failing one
// leaves its message in the status text.

#include <array>
#include <optional>
#include <string_view>

#include "ui/kit/layout.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::chrome {

inline constexpr float APP_BAR_HEIGHT = 43;
inline constexpr std::array<std::string_view, 7> BUILTIN_WORKSPACES = {
    "Essentials", "Advanced", "Book", "Digital Publishing", "Interactive for PDF", "Printing and Proofing", "Typography"};

// Where a title `width` wide starts when centred on `centre` between the left group ending at
// `left` and the right group starting at `right`; none when it would come within 12 points of
// either.
std::optional<float> title_left(float centre, float width, float left, float right);

void app_bar(BrivaneApp& app, kit::EdgeAreas& area);

}  // namespace brivane::ui::chrome
