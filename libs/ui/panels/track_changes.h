#pragma once
// The Track Changes panel: the document's change-tracking switch, every tracked insertion and
// deletion (a click shows the change selected in the text, Accept and Reject act on it), and
// Accept All and Reject All over every story. The list is asked of the engine every frame; the
// panel keeps nothing between frames.
//
// Bad input: a list answer that is not a list, or an engine error, shows "No changes."; a change
// without "kind" or "text" counts them as empty texts; text that is not UTF-8 is shown with
// U+FFFD in place of each bad byte. The shown text is cut by code points, never inside one.

#include <cstddef>
#include <string>
#include <string_view>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::track_changes {

// How many code points of a change's text its row shows.
inline constexpr std::size_t SHOWN_CHARS = 40;
// The most height the list takes before it scrolls.
inline constexpr float LIST_MAX_HEIGHT = 260;

// Draws the panel for the active document; nothing without one.
void show(BrivaneApp& app);

// The first `SHOWN_CHARS` code points of a change's text between “ and ”, each line break among
// them (CR LF as one) shown as ¶.
std::string excerpt(std::string_view text);

// A change's row text: its kind label ("Added" for "inserted", "Deleted" for any other kind),
// translated, a space and the excerpt of its "text".
std::string row_text(const json::Value& change);

// Whether a change's row is struck through: its kind is exactly "deleted".
bool struck(const json::Value& change);

}  // namespace brivane::ui::panels::track_changes
