/*
 * Keeps the native bar off and gives callers no menu to poll.
 */
#include "native_menu.h"

namespace quendrel {

std::optional<NativeMenu> NativeMenu::install(brivane::ui::BrivaneApp& app) {
    app.native_menu_bar = false;
    return std::nullopt;
}

void NativeMenu::poll(brivane::ui::BrivaneApp&) {}

}  // namespace quendrel
