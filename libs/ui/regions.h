#pragma once
// The regions the frame layout draws and the per-frame services it calls, by the signatures
// their modules will have: the bars and the panel dock, the tools panel, the canvas, the
// overlays and the keyboard shortcuts. Until those modules are built these are stand-ins: the
// overlays draw nothing but the palette. Each tells the app's `trace` its name. The bars, the
// tools panel and the dock are built, in ui/chrome; the shortcuts, the palette and the menus in
// ui/menus; the canvas in ui/canvas; the dialog window in ui/dialogs; the interface-only actions
// in ui/actions; the story editor in ui/story_editor; the About window in ui/about; the start
// screen in ui/quendrel/start.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "ui/input.h"
#include "ui/kit/layout.h"
#include "ui/kit/painter.h"

// The bars, the tools panel and the dock (ui/chrome).
#include "ui/chrome/app_bar.h"
#include "ui/chrome/control_bar.h"
#include "ui/chrome/doc_tabs.h"
#include "ui/chrome/dock.h"
#include "ui/chrome/status_bar.h"
#include "ui/chrome/toolbar.h"

namespace brivane::ui {

class BrivaneApp;

namespace canvas {
// The current pane's canvas of the active document in `area`: its view made when missing (and
// fitted to its spread until fitted once), the area recorded as the pane's rectangle, the page
// image and the object menu on a secondary click (libs/ui/canvas).
void show(BrivaneApp& app, kit::Rect area);
}  // namespace canvas

namespace quendrel {
// The per-frame watcher of images opened in an external editor.
void watch_links(BrivaneApp& app);
// Inserts a table of contents at once; its result or error.
std::expected<json::Value, std::string> quick_toc(BrivaneApp& app);
// Opens the selected placed image in an external application (chosen first when asked) and
// watches it for changes.
std::expected<json::Value, std::string> edit_original(BrivaneApp& app, const json::Value& args, bool choose);
}  // namespace quendrel

namespace menus {
// The keyboard shortcuts of this frame's input (ui/menus/shortcuts.cpp).
void shortcuts(BrivaneApp& app, std::span<const input::Event> events);
// The command palette while it is open (ui/menus/palette.cpp).
void palette(BrivaneApp& app);
// The in-window menu bar (ui/menus/bar.cpp).
void menu_bar(BrivaneApp& app);
// The canvas's right-click menu (ui/menus/bar.cpp).
void object_context_menu(BrivaneApp& app);
}  // namespace menus

}  // namespace brivane::ui
