#pragma once
// The one-command buttons the resource panels share: the footer buttons of the Layers panel, the
// new-style button of the two style panels, the Remove button of a Book row and the Delete and
// Place buttons of a Library row. Each draws its buttons where its panel puts the cursor and
// runs its command through `BrivaneApp::run` in the frame of the click; the result is not read,
// except that a failed place replaces the status text with "Library: {}".
//
// Also here, for the list panels' rows: `right_buttons`, small text buttons laid out from a row's
// right end, and `begin_row_menu`, the context menu a row opens on a secondary click.
//
// Bad input: none to refuse here; the engine's refusals (deleting the only layer, an index no
// longer in the list) become the status text inside `run`.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/kit/response.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels {

// A 20-point icon button with its tooltip that the widget log also lists under the tooltip, so
// that tests and automation find it by the words a user sees; true when clicked.
bool icon_button(std::string_view icon, std::string_view tooltip);

// The width `layer_buttons` takes: two 20-point icon buttons 4 points apart.
inline constexpr float LAYER_BUTTONS_WIDTH = 44;

// Small text buttons (English keys, shown translated) on the current row, laid out from the
// available region's right end: the first label rightmost. The index of the one clicked in this
// frame, if any. Call after `ImGui::SameLine()` to share a row with what precedes.
std::optional<std::size_t> right_buttons(std::initializer_list<std::string_view> labels);
// The width those buttons take, their spacing included: what a row leaves free for them.
float right_buttons_width(std::initializer_list<std::string_view> labels);

// The context menu `id` (in the current id scope) of the row whose response is `row`: opened by
// the row's secondary click; true while it is open, and then `kit::end_popup()` must follow.
// Entries made with `kit::menu_item` close it when chosen.
bool begin_row_menu(const kit::Response& row, const char* id);

// At the right end of the current row: "trash" ("Delete Layer", `layer.delete` {"id": layer})
// rightmost, then "plus" ("Create New Layer", `layer.new` {}).
void layer_buttons(BrivaneApp& app, std::uint64_t layer);

// The "plus" button "Create New Style from Selection" at the cursor: `style.paragraph.create`
// or `style.character.create` with `new_style_name` and "fromSelection": true.
void new_style_button(BrivaneApp& app, bool paragraph);

// The name a new style of `kind` ("paragraph", "character", "table", "cell") takes: "Paragraph
// Style {}" and so on in the interface's language, the first number the document's styles of
// that kind leave free.
std::string new_style_name(const BrivaneApp& app, std::string_view kind);

// "Remove" at the right end of a Book row: `book.remove` {"index": row}.
void book_row_button(BrivaneApp& app, std::size_t row);

// "Delete" then "Place" from the right end of a Library row, each with {"index": index} as the
// listing gave it: `library.remove`, `library.place`.
void library_row_buttons(BrivaneApp& app, const json::Value& index);

}  // namespace brivane::ui::panels
