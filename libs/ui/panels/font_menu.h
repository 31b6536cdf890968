#pragma once
// The font lists and pickers that bars, panels and dialogs share: the families of the active
// document's font scope in menu order, the rows of a family menu inside a caller's popup, the
// style and paragraph-style drop-downs, and the searchable family picker with favourites and
// "Sample" previews. Each lays out at the toolkit's cursor in the current window and changes the
// document only by running a command through `BrivaneApp::run`; a failed command leaves its
// message as the status text.
//
// The family list is worked out at most once a frame and again only when the font scope, the
// fonts loaded or the naming preference change; it never waits for the system font scan: until
// the scan ends the list holds the fonts already loaded, and the end asks for a frame.
//
// Bad input: a search text of any bytes filters without error (text that is not UTF-8 matches
// as the lower-casing repairs it); favourites naming fonts that are not installed are kept and
// simply not listed.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/group.h"
#include "ui/kit/painter.h"

namespace brivane::engine {
class Session;
}

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels {

using fonts::group::FamilyInfo;
using FamilyList = std::shared_ptr<const std::vector<FamilyInfo>>;

// The name a menu shows for a family: its second name unless `english`, else its family name.
const std::string& display_name(const FamilyInfo& family, bool english);

// The families of the active document's font scope (0 without a document), sorted for the menu
// under the "showFontNamesInEnglish" preference. Never null.
FamilyList font_menu(BrivaneApp& app);

// One selectable row per family, a separator between rows of different groups, the current
// family shown selected, the family name as the tooltip of a row showing its second name. The
// family name clicked in this frame (the last one), or none.
std::optional<std::string> font_menu_rows(const engine::Session& session, const std::vector<FamilyInfo>& families,
                                          std::string_view current);

// The style names of a family in the active document's font scope, as the font database orders
// them (italic, weight, name; no repeats); never waits for the system font scan.
std::vector<std::string> family_styles(const engine::Session& session, std::string_view family);

// A drop-down of the family's styles; a choice runs "type.char" {"attrs": {"fontStyle"}}.
void font_style_picker(BrivaneApp& app, std::string_view family, std::string_view current, float width);

// A drop-down of the document's paragraph styles ("[No Paragraph Style]" never offered; "+"
// after the name when the paragraph overrides its style); a choice runs "style.paragraph.apply"
// {"name", "clearOverrides": false}.
void para_style_picker(BrivaneApp& app, std::string_view current, bool overridden, float width);

// The searchable family drop-down: search text and favourites-only flag shared by every family
// picker, a star per row that adds or removes the family from the "favoriteFonts" preference,
// and a preview of "Sample" in each visible family. Enter in the search field chooses the first
// family listed. A choice runs "type.char" {"attrs": {"fontFamily", "fontStyle"}}.
void font_family_picker(BrivaneApp& app, std::string_view current, float width);

// ---- the parts tests reach without a frame

// The picker's shared state, kept in the toolkit's memory under "font_menu_state".
struct PickerState {
    std::string search;
    bool favorites_only = false;
    // The search field takes the keyboard back next frame: a click on the toggle or a star took
    // it, and the keys typed next belong to the list, never to the canvas.
    bool refocus = false;
};
PickerState& picker_state();

// The families the picker lists for a search text: those matching its lower-cased form and,
// with `favorites_only`, named in `favorites` (exactly); menu order kept.
std::vector<const FamilyInfo*> visible_families(std::span<const FamilyInfo> families, std::string_view search,
                                                bool favorites_only, std::span<const std::string> favorites);

// A star click: a favourite is removed (every entry of that name), another family appended.
void toggle_favorite(std::vector<std::string>& favorites, std::string_view family);


// The favourite star in a square: ten points around its centre at radii 6.5 and 2.73 points,
// the first straight up. Filled (a favourite): the pentagon of the inner points and a triangle
// at each outer point; otherwise the closed outline, 1 point wide.
void paint_star(kit::Painter& painter, kit::Rect square, bool filled, kit::Rgba colour);
// The ten points of the star, point k at −90° + 36° × k.
std::vector<kit::Vec2> star_points(kit::Rect square);

}  // namespace brivane::ui::panels
