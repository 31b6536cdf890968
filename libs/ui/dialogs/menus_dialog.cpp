/*
 * Lists the menu items that match a typed query as check boxes and runs a command as soon as one
 * is clicked. The list is rebuilt and filtered on each pass, and the ticks come from
 * `hiddenMenuItems`, so the dialog keeps no copy of which items show.
 */
#include "ui/dialogs/menus_dialog.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "doc/text.h"
#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/menus/table.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

namespace dialogs_menus {

// A menu path (titles joined by "/") shown translated, title by title, as menus are named
// everywhere else: "Type › Notes".
std::string shown_path(std::string_view language, std::string_view path) {
    // "Type/Notes" is cut at the slash: "Type" is translated and followed by the arrow, then
    // "Notes", which has no slash, ends the loop.
    std::string out;
    while (true) {
        const std::size_t slash = path.find('/');
        out += i18n::tr(language, path.substr(0, slash));
        if (slash == std::string_view::npos) return out;
        out += " \u203A ";
        path.remove_prefix(slash + 1);
    }
}

}  // namespace dialogs_menus

std::vector<MenuItem> filter_menu_items(std::string_view query, std::span<const MenuItem> items) {
    const std::string lowered = doc::text::lower(query);
    std::vector<MenuItem> out;
    for (const MenuItem& item : items)
        if (lowered.empty() || doc::text::lower(item.first).find(lowered) != std::string::npos ||
            doc::text::lower(item.second).find(lowered) != std::string::npos)
            out.push_back(item);
    return out;
}

// Built from the English texts, so a hidden item stays hidden when the interface language changes.
std::string menu_item_key(const MenuItem& item) { return item.first + "/" + item.second; }

void menus_dialog(BrivaneApp& app, Dialog& dialog) {
    text_field(dialog, "query", 260);
    const std::vector<MenuItem> all = menus::all_menu_items();
    const std::vector<MenuItem> listed = filter_menu_items(dialog.s("query"), all);
    const std::string& lang = app.ui_state.language;
    if (kit::begin_scroll_area("##menu_items", 320, 460)) {
        for (const MenuItem& item : listed) {
            const std::string key = menu_item_key(item);
            // Looked up anew for each item, because the command run for an earlier item may have
            // changed the list.
            const std::vector<std::string>& hidden = app.ui_state.hiddenMenuItems;
            bool shown = std::ranges::find(hidden, key) == hidden.end();
            const bool was = shown;
            // Each part translated on its own, the whole shown as it is.
            const std::string caption =
                dialogs_menus::shown_path(lang, item.first) + " \u203A " + std::string(i18n::tr(lang, item.second));
            {
                // The braces end this object right after the check box, so it covers no other
                // widget.
                const kit::translate::AsIs translated;
                widgets::checkbox(shown, caption);
            }
            if (shown != was) (void)app.run("window.hideMenuItem", {{"item", key}, {"hidden", !shown}});
        }
    }
    // Called whether or not the area was begun as visible, unlike the grids' end call.
    kit::end_scroll_area();
}

}  // namespace brivane::ui::dialogs
