/*
 * Draws one row per article and turns clicks into engine commands. The rows are rebuilt from the
 * engine's list on each call, so the panel keeps no copy of its own between frames. Each row draws
 * all its controls first and only then runs the commands for what was clicked, naming the article
 * by its text name.
 */
#include "ui/panels/interactive/articles.h"

#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/session.h"
#include "ui/app.h"
#include "ui/kit/log.h"
#include "ui/kit/response.h"
#include "ui/kit/widgets.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/label.h"
#include "ui/theme.h"

namespace brivane::ui::panels::interactive {

ArticleRow article_row(const json::Value& article) {
    ArticleRow row;
    if (!article.is_object()) return row;
    row.name = text_member(article, "name");
    // The key is checked before `[]`, because reading a missing key of a const value is undefined
    // in the JSON library.
    if (article.contains("items") && article["items"].is_array()) row.items = article["items"].size();
    if (article.contains("export") && article["export"].is_boolean()) row.exported = article["export"].get<bool>();
    return row;
}

void articles(BrivaneApp& app) {
    const bool selected = items_selected(app);
    ImGui::BeginDisabled(!selected);
    const bool create = kit::button("New Article from Selection").clicked;
    ImGui::EndDisabled();
    // Tests `selected` as well as the click, so the command depends on the selection itself and
    // not just on the disabled button.
    if (create && selected) (void)app.run("article.new", json::Value::object());
    ImGui::Separator();

    const json::Value& list = engine_list(app, "article.list");
    if (list.empty()) {
        dim_note("No articles: exports follow page order.");
        return;
    }
    const theme::Tokens t = theme::current();
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ArticleRow row = article_row(list[i]);
        // Rows repeat the same control labels, so the index keeps their ids apart, even for
        // articles of equal name.
        ImGui::PushID(static_cast<int>(i));
        // The checkbox edits this local value; the stored setting changes only through the command
        // below, and the next call reads it back from the engine.
        bool exported = row.exported;
        const std::string box = "##export";
        const bool toggled = ImGui::Checkbox(box.c_str(), &exported);
        const kit::Response r = kit::response();
        kit::log_item("checkbox", "Include when exporting", "", true, exported);
        kit::tooltip(r, kit::shown_text("Include when exporting"));
        ImGui::SameLine();
        // The name is the user's own: shown as it is.
        detail::text_label(row.name, 12, t.text_strong, false);
        ImGui::SameLine();
        detail::text_label(fmt::format("{} {}", row.items, kit::shown_text("objects")), 10.5f, t.text_dim, false);
        // From the right end: "Delete", and "Add" to its left.
        to_right_end(small_button_width("Add") + gap + small_button_width("Delete"));
        const bool add = small_button("Add", selected);
        kit::tooltip(kit::response(), kit::shown_text("Add the selection"));
        ImGui::SameLine();
        const bool remove = small_button("Delete");
        ImGui::PopID();
        // `row` owns its copy of the name, so these calls do not read `list[i]` again after a
        // command has run.
        if (toggled) (void)app.run("article.options", {{"name", row.name}, {"export", exported}});
        if (add) (void)app.run("article.add", {{"name", row.name}});
        if (remove) (void)app.run("article.delete", {{"name", row.name}});
    }
}

}  // namespace brivane::ui::panels::interactive
