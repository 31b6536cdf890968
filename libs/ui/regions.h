#pragma once
// The regions the frame layout draws and the per-frame services it calls, by the signatures
// their modules will have: the bars and the panel dock, the tools panel, the canvas, the start
// screen, the overlays, the keyboard shortcuts and the interface-only actions. Until those
// modules are built these are stand-ins: a bar takes no strip but the application bar, which
// holds the menu bar in a strip 24 points high at the top of the window; the overlays draw
// nothing but the palette, and the actions are only those the control channel's "ui.set", the
// menus, the dialogs and the canvas need. Each tells the app's `trace` its name. The shortcuts,
// the palette and the menus are built, in ui/menus; the canvas in ui/canvas; the dialog window
// in ui/dialogs.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/painter.h"

namespace brivane::ui {

class BrivaneApp;

namespace chrome {
// Each takes its strip of `area`.
void app_bar(BrivaneApp& app, kit::EdgeAreas& area);
void control_bar(BrivaneApp& app, kit::EdgeAreas& area);
void status_bar(BrivaneApp& app, kit::EdgeAreas& area);
// The document tabs above the canvas, in the central area.
void doc_tabs(BrivaneApp& app, kit::EdgeAreas& central);
}  // namespace chrome

namespace toolbar {
void show(BrivaneApp& app, kit::EdgeAreas& area);
}

namespace dock {
void show(BrivaneApp& app, kit::EdgeAreas& area);
void flyout(BrivaneApp& app);
void floating(BrivaneApp& app);
}  // namespace dock

namespace canvas {
// The current pane's canvas of the active document in `area`: its view made when missing (and
// fitted to its spread until fitted once), the area recorded as the pane's rectangle, the page
// image and the object menu on a secondary click (libs/ui/canvas).
void show(BrivaneApp& app, kit::Rect area);
}  // namespace canvas

namespace story_editor {
void show(BrivaneApp& app);
}
namespace about {
void show(BrivaneApp& app);
}

namespace quendrel {
// The start screen while no document is open.
void start_screen(BrivaneApp& app, kit::Rect area);
// The per-frame watcher of images opened in an external editor.
void watch_links(BrivaneApp& app);
// When no document is open, makes one from the blank template first; then opens the
// image-import dialog "qdImportImages" listing `images` (replacing any open dialog).
void open_import_dialog(BrivaneApp& app, const std::vector<std::string>& images, const std::string& folder);
}  // namespace quendrel

namespace menus {
// The keyboard shortcuts of this frame's input (ui/menus/shortcuts.cpp).
void shortcuts(BrivaneApp& app, const std::vector<input::Event>& events);
// The command palette while it is open (ui/menus/palette.cpp).
void palette(BrivaneApp& app);
// The in-window menu bar (ui/menus/bar.cpp).
void menu_bar(BrivaneApp& app);
// The canvas's right-click menu (ui/menus/bar.cpp).
void object_context_menu(BrivaneApp& app);
// An interface-only action: its answer (a value or an error text), or none when the id is not
// one of them.
std::optional<std::expected<json::Value, std::string>> run_ui(BrivaneApp& app, std::string_view id,
                                                              const json::Value& args);
}  // namespace menus

}  // namespace brivane::ui
