/*
 * Draws a URL field with a New button, then a row for each hyperlink the engine lists. The typed
 * text passes through hyperlink_args into "hyperlink.create", and the listed destinations pass
 * through destination_text into the rows' tooltips. Clicks on a row are sent back as commands
 * naming the hyperlink by its id, not by its place in the list.
 */
#include "ui/panels/interactive/hyperlinks.h"

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/session.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/interactive/rows.h"

namespace brivane::ui::panels::interactive {

// "mailto:ann" gives the email "ann". The prefix is compared with case, so "Mailto:ann" goes as a
// URL.
json::Value hyperlink_args(std::string_view typed) {
    constexpr std::string_view MAILTO = "mailto:";
    if (typed.starts_with(MAILTO)) return {{"email", typed.substr(MAILTO.size())}};
    return {{"url", typed}};
}

// A destination that is not an object, or lacks a member, leaves null here; null matches none of
// the cases, so the text falls through to the JSON dump.
std::string destination_text(const json::Value& dest) {
    const json::Value kind = dest.is_object() && dest.contains("kind") ? dest["kind"] : json::Value();
    const json::Value value = dest.is_object() && dest.contains("value") ? dest["value"] : json::Value();
    if (kind == "url" && value.is_string()) return value.get<std::string>();
    if (kind == "email" && value.is_string()) return fmt::format("mailto:{}", value.get<std::string>());
    // Unsigned values are tested first because is_number_integer is true for them too, and reading
    // a very large one as signed would change it. Page 4 reads "Page 5"; a negative page is dumped
    // as JSON.
    if (kind == "page" && value.is_number_unsigned()) return fmt::format("Page {}", value.get<std::uint64_t>() + 1);
    if (kind == "page" && value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return fmt::format("Page {}", value.get<std::int64_t>() + 1);
    return dest.dump();
}

void hyperlinks(BrivaneApp& app) {
    // A reference into the panel's memory: typing changes the kept text, and the note below reads
    // the same text.
    std::string& url = kit::memory().get_or(kit::text_key({"new_hyperlink_url"}), std::string("https://"));
    (void)kit::TextField::singleline("new_hyperlink_url").width(170).show(url);
    ImGui::SameLine();
    // Read once, so the disabled state, the tooltip and the click test agree within the frame.
    const bool selected = something_selected(app);
    ImGui::BeginDisabled(!selected);
    const kit::Response create = kit::button("New");
    if (selected) kit::tooltip(create, kit::shown_text("Hyperlink from the selected text or frames"));
    ImGui::EndDisabled();
    const auto made_note = [&](const json::Value& made) {
        // The answer may carry an array of ids when several hyperlinks were made: 3 ids give the
        // plural note with 3. Without an array the count is taken as 1.
        const std::size_t count = made.contains("ids") && made["ids"].is_array() ? made["ids"].size() : 1;
        return count == 1 ? i18n::fill(app.ui_state.language, "Hyperlink to {} made", url)
                          : i18n::fill(app.ui_state.language, "{} hyperlinks to {} made", count, url);
    };
    if (create.clicked && selected)
        if (auto made = app.run_told("hyperlink.create", hyperlink_args(url), made_note); !made)
            // The refusal as the status bar told it (its template translated, then filled), with
            // the panel's name before it.
            app.status(i18n::fill(app.ui_state.language, "Hyperlinks: {}", std::string(app.ui_state.status_text)));
    ImGui::Separator();

    // A refused query also arrives as an empty array, so it shows the same note as a document
    // without hyperlinks.
    const json::Value& list = engine_list(app, "hyperlink.list");
    if (list.empty()) {
        dim_note("No hyperlinks. Select text or a frame, type a URL and click New.");
        return;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json::Value& link = list[i];
        // A missing or non-text name gives an empty one, so the row and its Delete button are
        // still drawn.
        const std::string name = link.contains("name") && link["name"].is_string() ? link["name"].get<std::string>() : "";
        const RowClicks clicks =
            list_row(i, name, destination_text(link.contains("dest") ? link["dest"] : json::Value()));
        const json::Value id = link.contains("id") ? link["id"] : json::Value();
        if (clicks.name) (void)app.run("hyperlink.goToSource", {{"id", id}});
        if (clicks.remove) (void)app.run("hyperlink.delete", {{"id", id}});
    }
}

}  // namespace brivane::ui::panels::interactive
