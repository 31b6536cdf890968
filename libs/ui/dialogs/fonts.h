#pragma once
// The Find/Replace Font dialog ("findFont"): the fonts the active document's text uses, the
// missing ones marked, one of them picked (family and style) and a replacement family and style.
// The list is asked of the engine once, when the dialog is first drawn, and kept in the field
// "_fonts" (null when the engine refused). OK replaces the font in text and styles, and only
// when both the font and the replacement family are chosen.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/dialogs/confirm.h"

namespace brivane::ui {
class BrivaneApp;
struct Dialog;
}  // namespace brivane::ui

namespace brivane::ui::dialogs {

// One font of the list: non-text names read as empty; marked when its family or its style is
// missing.
struct FontEntry {
    std::string family;
    std::string style;
    bool missing = false;
    bool operator==(const FontEntry&) const = default;
};

// The entries of "_fonts": none unless it is an array; an element that is not an object reads
// as an empty entry.
std::vector<FontEntry> font_entries(const Dialog& dialog);
// A row's text: "⚠ " before a marked font, then the family, a space and the style.
std::string font_row_text(const FontEntry& font);
// The header over the list, translated into `language`: how many fonts, how many missing.
std::string font_count_header(std::string_view language, const std::vector<FontEntry>& fonts);

// What OK sends to "font.replace": "family" and "toFamily", and "style" and "toStyle" when they
// are not empty (an empty style matches every style, an empty replacement style keeps the
// style); none when "family" or "toFamily" is empty.
std::optional<json::Value> find_font_args(const Dialog& dialog);
// Null and nothing run without both families.
Confirmed confirm_find_font(BrivaneApp& app, const Dialog& dialog);

// The body.
void find_font(BrivaneApp& app, Dialog& dialog);

}  // namespace brivane::ui::dialogs
