#pragma once
// The kit's widgets: the only road from interface code to ImGui's text-taking calls. Each takes
// its text in English, shows it through the translation hook, builds its id as
// "shown###english" so that the id stays when the language changes, records itself in the
// widget log of test runs and answers with its `Response`.

#include <optional>
#include <string>
#include <string_view>

#include "ui/kit/painter.h"
#include "ui/kit/response.h"

namespace brivane::ui::kit {

// The text shown for an English text: the hook's translation, or the text itself.
std::string shown_text(std::string_view english);

// A push button.
Response button(std::string_view english);
// Before a button that follows another on a row: it stays on the row where it fits, else it
// starts the next one (`next_in_row`).
void next_button(std::string_view english, float spacing = -1);
// A line of text.
void label(std::string_view english);
// A check box; a click flips `checked`.
Response checkbox(std::string_view english, bool& checked);
// An entry of an open menu; true when chosen.
bool menu_item(std::string_view english, bool checked = false, bool enabled = true);
// A menu of the menu bar or of an open menu; `end_menu` only when this returned true.
bool begin_menu(std::string_view english, bool enabled = true);
void end_menu();
// The row of the menu bar's titles as the last frame laid it out (window points); none before
// a bar was laid out.
std::optional<Rect> menu_bar_row();

}  // namespace brivane::ui::kit
