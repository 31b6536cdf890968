#pragma once
// The Page Transitions panel: the transition of the spread holding the page in view (its kind,
// speed and direction), and the same transition for every spread. It keeps nothing between
// frames: what it shows is read from the document each frame.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/value.h"

namespace brivane::doc {
struct Document;
struct PageTransition;
}  // namespace brivane::doc

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

void transitions(BrivaneApp& app);

// The kinds offered, in the combo box's order: the label shown and the name sent.
struct TransitionChoice {
    std::string_view label;
    std::string_view name;
};
inline constexpr TransitionChoice TRANSITION_KINDS[] = {
    {"None", "none"},   {"Blinds", "blinds"},   {"Box", "box"},       {"Comb", "comb"},   {"Cover", "cover"},
    {"Dissolve", "dissolve"}, {"Fade", "fade"}, {"Push", "push"},     {"Split", "split"}, {"Uncover", "uncover"},
    {"Wipe", "wipe"},   {"Zoom In", "zoomIn"},  {"Zoom Out", "zoomOut"},
};

// The combo box's index of a spread's transition (0, "None", for none).
std::size_t transition_index(const std::optional<doc::PageTransition>& had);
// Whether choosing `chosen` changes a spread whose transition is `had`.
bool transition_changed(const std::optional<doc::PageTransition>& had, std::size_t chosen);
// The direction check box's label for a kind, or empty when the kind has none.
std::string_view direction_label(std::string_view kind);
// "page.transition"'s parameters: "spread", or "all" true when `spread` is none; a duration
// that is not finite goes as null, for the engine to refuse.
json::Value transition_args(std::optional<std::size_t> spread, std::string_view kind, double duration, bool horizontal);

}  // namespace brivane::ui::panels::interactive
