// The page menu: the context menu of a page picture in the Pages panel. Its size and margin
// submenus act on every selected page; the spread and override items on the right-clicked page
// or its spread only. Every item that runs a command closes the whole menu.
#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/panels/pages/panel.h"
#include "ui/panels/pages/selection.h"
#include "ui/rtl.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::pages {

namespace page_menu_parts {

using Size = std::pair<double, double>;

// Runs the item's command, then closes the whole menu.
void run(BrivaneApp& app, std::string_view id, json::Value args) {
    (void)app.run(id, std::move(args));
    // The command's result is dropped above, so the menu closes whether the command succeeded or
    // failed.
    ImGui::CloseCurrentPopup();
}

// Starts from an explicit array, so an empty selection is sent as [] and not as null. The order of
// `selected` is kept.
json::Value indices(const std::vector<std::uint64_t>& selected) {
    json::Value pages = json::Value::array();
    for (const std::uint64_t i : selected) pages.push_back(i);
    return pages;
}

// A labelled drag value held to [lo, hi]; a typed value outside comes back inside.
void drag_row(std::string_view label, const char* id, double& value, double lo, double hi) {
    rtl::label(label);
    ImGui::SameLine();
    const widgets::DragField drag{.id = id,
                                  .key = std::string(label),
                                  .value = value,
                                  .min = lo,
                                  .max = hi,
                                  .kind = widgets::NumKind::Plain({}, 2)};
    // `moved.value` is empty in a frame without an edit, and `value` then stays as the caller
    // passed it.
    if (const widgets::DragField::Moved moved = widgets::DragField::show(drag); moved.value) value = *moved.value;
    // Runs every frame, not just after an edit, so a kept or default value is also brought into
    // range before the caller stores it.
    value = held(value, lo, hi, lo);
}

// The right-clicked page gives only the starting size, used while nothing is kept under the key;
// Apply sends the size to every index in `selected`. The fields edit a local copy, which is why it
// is written back to memory each frame: without that an edit would be lost before Apply is
// pressed.
void size_submenu(BrivaneApp& app, const doc::Document& d, std::uint64_t page, const std::vector<std::uint64_t>& selected) {
    const kit::MemoryKey key = kit::pane_key(ImGui::GetID("page_selection_dimensions"));
    const Size fallback = default_size_mm(d, page);
    Size size = kit::memory().get_or<Size>(key, fallback);
    drag_row("Width (mm)", "##page_width_mm", size.first, SIZE_MIN_MM, SIZE_MAX_MM);
    drag_row("Height (mm)", "##page_height_mm", size.second, SIZE_MIN_MM, SIZE_MAX_MM);
    kit::memory().set<Size>(key, size);
    if (kit::button("Apply to Selected Pages").clicked)
        run(app, "layout.pageSize", page_size_args(selected, size.first, size.second));
}

// Works like the size submenu with one number, which starts at 10 mm whatever margins the pages
// have now.
void margins_submenu(BrivaneApp& app, const std::vector<std::uint64_t>& selected) {
    const kit::MemoryKey key = kit::pane_key(ImGui::GetID("page_selection_margins"));
    double margin = kit::memory().get_or<double>(key, 10.0);
    drag_row("Uniform Margin (mm)", "##page_margin_mm", margin, MARGIN_MIN_MM, MARGIN_MAX_MM);
    kit::memory().set<double>(key, margin);
    if (kit::button("Apply to Selected Pages").clicked)
        run(app, "layout.marginsAndColumns", margins_args(selected, margin));
}

// Belongs to the item drawn just before the call, so it has to follow that item with no other
// widget between them.
void tooltip(std::string_view text) {
    if (!kit::item_tooltip_shows()) return;
    ImGui::BeginTooltip();
    rtl::label(text);
    ImGui::EndTooltip();
}

}  // namespace page_menu_parts

// Call it between the popup's begin and end. `page`, `spread` and `selected` are zero-based
// indices into `d`, and the caller must keep `d` alive for the whole call, since the items further
// down still read it after a command has run.
void page_menu(BrivaneApp& app, const doc::Document& d, std::uint64_t page, std::uint64_t spread,
               const std::vector<std::uint64_t>& selected) {
    using namespace page_menu_parts;
    const std::string& language = app.ui_state.language;
    rtl::label(i18n::fill(language, "{} page(s) selected", selected.size()));
    if (kit::begin_menu("Size of Selected Pages\xE2\x80\xA6")) {
        size_submenu(app, d, page, selected);
        kit::end_menu();
    }
    if (kit::begin_menu("Margins of Selected Pages\xE2\x80\xA6")) {
        margins_submenu(app, selected);
        kit::end_menu();
    }
    ImGui::Separator();
    if (kit::menu_item("Insert Page After")) run(app, "layout.pages.insert", {{"after", page}, {"count", 1}});
    // Despite its singular label this sends the whole selection, while the insert item above uses
    // the right-clicked page alone.
    if (kit::menu_item("Delete Page")) run(app, "layout.pages.delete", {{"pages", indices(selected)}});
    // The click is held in a variable so that the tooltip can be attached to the item before the
    // command runs.
    const bool duplicate = kit::menu_item("Duplicate Spread");
    tooltip("Duplicates the spread that was right-clicked, not every selected page.");
    if (duplicate) run(app, "layout.pages.duplicateSpread", {{"spread", spread}});
    // The first spread has none before it, and `spread - 1` on an unsigned 0 would wrap round to a
    // huge index.
    if (spread > 0) {
        const bool join = kit::menu_item("Add to Previous Spread");
        tooltip(i18n::tr(language, "Spreads of up to 10 pages"));
        if (join) run(app, "layout.pages.toSpread", {{"page", page + 1}, {"spread", spread - 1}});
    }
    // An index past the list or an empty slot counts as allowed. The checkbox works on this local
    // copy; the document changes only through the command.
    bool shuffle = spread < d.spreads.size() && d.spreads[spread] ? d.spreads[spread]->allowShuffle : true;
    if (kit::checkbox("Allow Spread to Shuffle", shuffle).clicked)
        run(app, "layout.spreadShuffle", {{"spread", spread}, {"allow", shuffle}});
    ImGui::Separator();
    if (kit::menu_item("Override All Parent Page Items")) run(app, "layout.overrideParentItems", {{"page", page}});
    if (kit::menu_item("Remove All Local Overrides")) run(app, "layout.removeOverrides", {{"page", page}});
    if (kit::menu_item("Detach All Objects from Parent")) run(app, "layout.detachAll", {{"page", page}});
    if (kit::begin_menu("Apply Parent")) {
        if (kit::menu_item("[None]")) run(app, "layout.pages.applyParent", {{"pages", indices(selected)}, {"parent", nullptr}});
        // From here to the end of the submenu texts are shown untranslated, because parent names
        // belong to the document. "[None]" comes before it and so is still translated.
        const kit::translate::AsIs parent_names;
        for (const auto& ps : d.parents) {
            if (!ps) continue;
            const std::string prefix = ps->parent ? ps->parent->prefix : std::string();
            const std::string label = ps->parent ? ps->parent->prefix + "-" + ps->parent->name : std::string();
            // The pointer keeps the ids apart when two parents have the same label. Prefix "A" and
            // name "Cover" give "A-Cover", but the command is told only the prefix "A".
            ImGui::PushID(ps.get());
            if (kit::menu_item(label))
                run(app, "layout.pages.applyParent", {{"pages", indices(selected)}, {"parent", prefix}});
            ImGui::PopID();
        }
        kit::end_menu();
    }
}

}  // namespace brivane::ui::panels::pages
