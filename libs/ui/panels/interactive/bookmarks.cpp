/*
 * Lists the document's bookmarks, jumps to a page when a name is clicked, and adds or deletes
 * entries through engine commands. Pages are counted from 0 here, and 1 is added for plain page
 * numbers and for the add command.
 */
#include "ui/panels/interactive/bookmarks.h"

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/kit/widgets.h"
#include "ui/panels/interactive/rows.h"

namespace brivane::ui::panels::interactive {

// A missing, negative or non-integer page falls back to 0, the first page, so each row has
// somewhere to go.
std::uint64_t bookmark_page(const json::Value& bookmark) {
    if (!bookmark.is_object() || !bookmark.contains("page")) return 0;
    const json::Value& page = bookmark["page"];
    if (page.is_number_unsigned()) return page.get<std::uint64_t>();
    if (page.is_number_integer() && page.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(page.get<std::int64_t>());
    return 0;
}

std::string page_label(const BrivaneApp& app, std::uint64_t page) {
    const engine::DocState* state = app.session.active_state();
    // Without a document there are no page names to ask for, so the plain number is used: page 0
    // shows as "1".
    if (!state || !state->doc || app.session.prefs.absolutePageNumbers) return std::to_string(page + 1);
    return state->doc->page_name(page);
}

void bookmarks(BrivaneApp& app) {
    if (kit::button("New Bookmark for This Page").clicked) {
        // The command counts from 1: index 4 is sent as 5, and no current page as 1.
        const std::optional<std::uint64_t> shown = canvas::current_page(app);
        (void)app.run("bookmark.add", {{"page", shown ? *shown + 1 : 1}});
    }
    ImGui::Separator();
    const json::Value& list = engine_list(app, "bookmark.list");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json::Value& mark = list[i];
        const std::string name = mark.is_object() && mark.contains("name") && mark["name"].is_string()
                                     ? mark["name"].get<std::string>()
                                     : "";
        const std::uint64_t page = bookmark_page(mark);
        const RowClicks clicks = list_row(i, name, fmt::format("Page {}", page_label(app, page)));
        if (clicks.name) canvas::go_to_page(app, page);
        // Deletes by position, so the rows must keep the order of the engine's list.
        if (clicks.remove) (void)app.run("bookmark.delete", {{"index", i}});
    }
    if (list.empty()) dim_note("No bookmarks. They become the PDF outline.");
}

}  // namespace brivane::ui::panels::interactive
