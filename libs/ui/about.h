#pragma once
// The About window: a modal over the whole window, above any open dialog, with four tabs. "About"
// shows the logo and name, the test-card emblem, the version, the description, three link rows
// and the notes; "Contributors" and "Models" show the credits and "Licences" the third-party
// notices, in a region sized from the window.
// Its Close button, a click on its backdrop or Escape closes it. A link row runs its `help.`
// action, which queues the address for the browser; only http and https addresses ever reach it.

#include <string_view>

#include "ui/kit/painter.h"

namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::theme {
struct Tokens;
}

namespace brivane::ui::about {

// The tabs, in the order of the tab row and of `UiState::about_tab`; "Licences" lists what the
// program is built from (ui/notices.h).
inline constexpr std::string_view TABS[] = {"About", "Contributors", "Models", "Licences"};
inline constexpr int LICENCES_TAB = 3;

// One link row: its key (the action is "help.{key}"), its label and the address it opens.
struct Link {
    std::string_view key, label, url;
    bool primary = false;
};
// The fixed web addresses, also those of the Help menu's actions.
inline constexpr std::string_view SUITE_URL = "https://kelvara.org/tamsivo";
inline constexpr std::string_view COURSE_URL = "https://sarvelon.org";
inline constexpr std::string_view SOURCE_URL = "https://github.com/brivane/brivane";
inline constexpr Link LINKS[] = {
    {"appPage", "Kelvara: download the Tamsivo suite", SUITE_URL, true},
    {"website", "Sarvelon", COURSE_URL, false},
    {"github", "Based on Brivane (source code on GitHub)", SOURCE_URL, false},
};

inline constexpr std::string_view VERSION_LABEL = "Version 0.4.1";
inline constexpr std::string_view DESCRIPTION =
    "Quendrel lays out school books, booklets, zines and posters; written by Kelvara for the Sarvelon school.";
// The five notes under the links, in order.
inline constexpr std::string_view NOTES[] = {
    "Quendrel is free software: you may use, study, share and change it.",
    "Based on Brivane, \xC2\xA9 the Brivane contributors, released under the MIT licence.",
    "The Sarvelon logo belongs to the Sarvelon school and is used with its permission.",
    "Fonts: Source Sans 3, Source Serif 4, Inter, JetBrains Mono, Bricolage Grotesque, Newsreader and Space Mono (SIL "
    "OFL 1.1).",
    "No account, no telemetry: everything stays on your computer.",
};
inline constexpr std::string_view CREDITS_NOTE =
    "Brivane contributors: the people who built the open-source base of this app.";

// The content's width on a tab: 460 on "About", 640 on the others.
float content_width(int tab);
// The credits region's height for a window content area `window_height` high: 0.7 of it, within
// 160 and 400.
float credits_height(float window_height);

// ---- drawn (need a frame)

// The window while `UiState::about` holds; a link row clicked runs its action afterwards, in
// the same frame, and the window stays open.
void show(BrivaneApp& app);
// A label at 11 points in `colour`, wrapped to the available width.
void small(std::string_view english, kit::Rgba colour);
// One clickable row as wide as the content, 34 points high for the primary row and 26 for the
// others, with its address as its tooltip; whether it was clicked this frame.
bool link_row(std::string_view label, std::string_view tooltip, bool primary, const theme::Tokens& tokens);

}  // namespace brivane::ui::about
