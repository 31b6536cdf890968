#pragma once
// What the interactive panels share: a list row (a name that jumps somewhere, with a small
// "Delete" at the row's right end), the dim note of an empty list, and whether the active
// document has something selected.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "ui/kit/layout.h"

namespace brivane::doc {
struct Document;
}
namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

// What a list row's user clicked this frame.
struct RowClicks {
    bool name = false;
    bool remove = false;
};

// Row `index` of a list: `name` (the user's own text, shown as it is) as a button framed only
// while hovered, with `tip` as its tooltip, then the translated small button "Delete" at the
// right end of the row. Unless `name_enabled` the name is greyed and never clicked.
RowClicks list_row(std::size_t index, std::string_view name, std::string_view tip, bool name_enabled = true);

// A translated small button, greyed and never clicked unless `enabled`; true when clicked.
bool small_button(std::string_view english, bool enabled = true);
// The same at the full button size.
bool push_button(std::string_view english, bool enabled = true);
// The width of the small button of `english`.
float small_button_width(std::string_view english);
// Items laid out left to right from the cursor that wrap to a new row when the next would pass
// the right edge of the content region, so that a narrow panel cuts none off; the first item of
// a row always stays on it. Call `next` with each item's width just before the item.
class Flow {
public:
    Flow();
    void next(float width);

private:
    kit::WrapRow row_;
    bool first_ = true;
};

// Moves the next item onto this line, `width` from the right end of the content region (or
// right after the last item when the line is too full).
void to_right_end(float width);

// A translated note at 11 points in the theme's dim text colour.
void dim_note(std::string_view english);

// What the list query `query` answers for the active document; an empty list on a failure or
// an answer that is not a list. The answer is kept until the document changes (its snapshot or
// its change counter), so that a panel listing a long document does not walk it every frame.
// The reference holds until the next call with another document state.
const json::Value& engine_list(BrivaneApp& app, const char* query);

// The text member `key` of a JSON object; empty when absent or not text.
std::string text_member(const json::Value& v, const char* key);
// The member `key` of a JSON object as it is; null when absent.
json::Value member_or_null(const json::Value& v, const char* key);

// Where a document page is: its spread's index and its index within that spread.
struct PagePlace {
    std::size_t spread = 0;
    std::size_t page = 0;
    bool operator==(const PagePlace&) const = default;
};
// The place of document page `page` (counted from 0 over the spreads); none past the last page.
std::optional<PagePlace> locate_page(const doc::Document& d, std::uint64_t page);

// Whether the active document has a text selection whose ends differ or a selected item.
bool something_selected(const BrivaneApp& app);
// Whether the active document has a selected item.
bool items_selected(const BrivaneApp& app);

}  // namespace brivane::ui::panels::interactive
