#pragma once
// The panel dock on the right of the window: an icon column of 34 panels, and beside it, while
// expanded, a resizable docked panel with three tabs (Properties, Pages, Layers). A panel opens
// from its icon as a flyout at a fixed place left of the dock; the flyout floats into an
// in-window floating window by its button or when its title bar is dragged more than 24 points.
// Every piece of state is in `UiState` (`dockTab`, `dockExpanded`, `openPanel`, `floating`), so
// the arrangement survives a restart. An id outside the panel table still shows, as "Panel"
// with the Info panel's body; nothing here fails.

#include <optional>
#include <span>
#include <string_view>

#include "ui/kit/layout.h"
#include "ui/kit/painter.h"
#include "ui/menus/panels.h"

namespace brivane::ui {
class BrivaneApp;
struct UiState;
}  // namespace brivane::ui

namespace brivane::ui::dock {

inline constexpr float DEFAULT_WIDTH = 253;
inline constexpr float ICON_COLUMN_WIDTH = 37;
inline constexpr float HEADER_HEIGHT = 11;
inline constexpr float TAB_STRIP_HEIGHT = 27;
inline constexpr float FLYOUT_WIDTH = 256;
inline constexpr float FLYOUT_TOP = 120;
// The dock width a flyout assumes while the dock is expanded and no width is remembered.
inline constexpr float UNREMEMBERED_WIDTH = 280;
inline constexpr float TEAR_OFF_DISTANCE = 24;
inline constexpr float FLOATING_WIDTH = 256;

// The docked tabs (the panel table's first three rows) and the icon column's panels (the rest).
std::span<const menus::PanelRow> tabs();
std::span<const menus::PanelRow> icon_panels();
bool is_icon_panel(std::string_view id);
// The English title of an icon-column panel; "Panel" for any other id, the tabs' included.
std::string_view panel_title(std::string_view id);

// ---- geometry, without a frame
// A docked-panel width after a drag of `delta` (dragging left widens), kept within 220..420.
float dragged_width(float width, float delta);
// The flyout's top-left corner in a window whose content ends at `content_right`.
kit::Vec2 flyout_origin(float content_right, bool dock_expanded, std::optional<float> remembered_width);
// The rectangle the open flyout covers in a window `display` points large; none without one.
std::optional<kit::Rect> flyout_rect(const UiState& state, kit::Vec2 display);
// Whether a drag of the flyout's title bar from `press` to `pointer` tears the panel off: more
// than 24 points, `scale` (pixels per point of the layer) taken out of the screen distance.
bool tears_off(kit::Vec2 press, kit::Vec2 pointer, float scale = 1);
// How many of `count` icons a column `height` points high shows, each `slot` points: all when
// they fit; else one fewer than fit, the last place left for the button that lists the rest.
std::size_t icons_shown(std::size_t count, float height, float slot);
// The docked panel's width the toolkit remembers; none before the dock was first laid out.
std::optional<float> remembered_width();

// ---- state changes
// Makes `id` float at (x, y): closes it as the flyout, drops any entry of it and appends it.
void float_panel(UiState& state, std::string_view id, float x, float y);
// Removes every floating entry of `id`; the others keep their order.
void dock_panel(UiState& state, std::string_view id);
// What a click on an icon of the column does: raises a floating panel (true), else toggles or
// switches the flyout (false).
bool icon_clicked(UiState& state, std::string_view id);

// ---- frames
// The icon column and, when expanded, the docked panel, taken from the right of `area`.
void show(BrivaneApp& app, kit::EdgeAreas& area);
// The flyout of `openPanel`, if any, above the floating windows.
void flyout(BrivaneApp& app);
// Every floating panel's window, in list order.
void floating(BrivaneApp& app);
// The content of panel `id`.
void panel_body(BrivaneApp& app, std::string_view id);
// The 11-point strip over the docked panel and the icon column, its glyph at the right.
void dock_header(std::string_view glyph);

}  // namespace brivane::ui::dock
