#pragma once
// The system's menu bar. Linux desktops have none that a program fills with its own menus, so
// here `install` gives nothing and the in-window menu bar of the application bar serves alone,
// as it does everywhere with BRIVANE_NO_NATIVE_MENU set: `native_menu_bar` stays false and
// `native_shortcut_ids` stays empty.

#include <optional>

#include "ui/app.h"

namespace quendrel {

class NativeMenu {
public:
    // The menu bar built from the menu table and installed as the application's main menu;
    // none on this host, and none whenever BRIVANE_NO_NATIVE_MENU is set.
    static std::optional<NativeMenu> install(brivane::ui::BrivaneApp& app);
    // Every frame: the choices made since the last frame, then the items' states.
    void poll(brivane::ui::BrivaneApp& app);
};

}  // namespace quendrel
