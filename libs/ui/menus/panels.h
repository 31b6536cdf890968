/*
 * Holds the fixed table of panels as compile-time data, with one constant that splits it by
 * position into a leading group and the rest.
 */
#pragma once
// The dockable panels: id, English title and drawn icon. The first three rows form a group of
// their own (PANEL_FIRST_GROUP); an id is looked up there first, then in the rest.

#include <cstddef>
#include <string_view>

namespace brivane::ui::menus {

// The views own nothing; the rows below point at string literals, which live as long as the
// program.
struct PanelRow {
    std::string_view id;
    std::string_view title;
    std::string_view icon;
};

// Counts rows from the top of PANELS, so indices 0 to 2 (properties, pages, layers) form the
// group. A row inserted among them pushes "layers" out unless this number grows too.
inline constexpr std::size_t PANEL_FIRST_GROUP = 3;

// Row order carries meaning because of the leading group. Icon names can't be derived from ids:
// "paragraphStyles" goes with "panel-pstyles" and "textWrap" with "panel-wrap", so a new row must
// spell out all three fields.
inline constexpr PanelRow PANELS[] = {
    {"properties", "Properties", "panel-properties"},
    {"pages", "Pages", "panel-pages"},
    {"layers", "Layers", "panel-layers"},
    {"stroke", "Stroke", "panel-stroke"},
    {"swatches", "Swatches", "panel-swatches"},
    {"color", "Color", "panel-color"},
    {"gradient", "Gradient", "panel-gradient"},
    {"effects", "Effects", "panel-effects"},
    {"paragraphStyles", "Paragraph Styles", "panel-pstyles"},
    {"characterStyles", "Character Styles", "panel-cstyles"},
    {"character", "Character", "panel-character"},
    {"glyphs", "Glyphs", "panel-glyphs"},
    {"paragraph", "Paragraph", "panel-paragraph"},
    {"textWrap", "Text Wrap", "panel-wrap"},
    {"table", "Table", "panel-table"},
    {"align", "Align", "panel-align"},
    {"pathfinder", "Pathfinder", "panel-pathfinder"},
    {"links", "Links", "panel-links"},
    {"info", "Info", "panel-info"},
    {"preflight", "Preflight", "panel-preflight"},
    {"attributes", "Attributes", "panel-attributes"},
    {"conditions", "Conditional Text", "panel-conditions"},
    {"notes", "Notes", "panel-notes"},
    {"library", "Library", "panel-library"},
    {"hyperlinks", "Hyperlinks", "panel-hyperlinks"},
    {"bookmarks", "Bookmarks", "panel-bookmarks"},
    {"articles", "Articles", "panel-articles"},
    {"tags", "Tags", "panel-tags"},
    {"book", "Book", "panel-book"},
    {"states", "Object States", "panel-states"},
    {"buttons", "Buttons and Forms", "panel-buttons"},
    {"liquid", "Liquid Layout", "panel-liquid"},
    {"media", "Media", "panel-media"},
    {"transitions", "Page Transitions", "panel-transitions"},
    {"trackChanges", "Track Changes", "panel-track-changes"},
    {"scripts", "Scripts", "panel-scripts"},
    {"dataMerge", "Data Merge", "panel-datamerge"},
};

}  // namespace brivane::ui::menus
