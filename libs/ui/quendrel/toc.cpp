/*
 * Lets a person choose which paragraph styles make up a table of contents, and has the engine
 * build or refresh it. The choice is kept in the dialog as one JSON object from style name to
 * level, where 0 means left out: it is filled from the document, changed by the row buttons and,
 * on OK, reduced to the styles above 0. Nothing here writes to the document itself; changes go
 * through the engine's "toc.generate" and "toc.update" commands.
 */
#include "ui/quendrel/toc.h"

#include <algorithm>
#include <string_view>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/toc.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/dialogs/confirm.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/quendrel/controls.h"
#include "ui/rtl.h"
#include "ui/theme.h"

#include <imgui.h>

namespace brivane::ui::quendrel {

namespace quendrel_toc {

// Names must match exactly, capitals included: "heading 1" and "Heading 10" both give 0.
int default_level(std::string_view name) {
    if (name == "Heading 1" || name == "Titre 1") return 1;
    if (name == "Heading 2" || name == "Titre 2") return 2;
    return 0;
}

// A JSON integer above 0 (a fraction, a negative number or another kind is not).
bool above_zero(const json::Value& v) {
    // Unsigned values are tested first, because one above the signed 64-bit range would be misread
    // by the signed test below. Thus 2 passes, while 0, -1 and 1.0 do not.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() > 0;
    return v.is_number_integer() && v.get<std::int64_t>() > 0;
}

}  // namespace quendrel_toc

Dialog toc_dialog(const BrivaneApp& app) {
    const bool french = !app.ui_state.language.empty();
    json::Value levels = json::Value::object();
    std::string title = french ? "Sommaire" : "Contents";
    // Without an active document the dialog still opens, with no styles and the default title.
    if (const engine::DocState* state = app.session.active_state()) {
        for (const doc::ParagraphStyle& style : state->doc->styles->paragraph) {
            // The space counts: "TOC 1" is skipped, a style named "TOCs" is kept.
            if (style.name.starts_with("TOC ") || style.name.starts_with("[")) continue;
            levels[style.name] = quendrel_toc::default_level(style.name);
        }
        if (const auto& toc = state->doc->toc) {
            // An existing table decides alone, so the levels guessed from names are cleared first.
            // If it lists only "Chapter" at 1, "Heading 1" goes from 1 back to 0. An entry whose
            // style is not in the list yet is added by the assignment.
            for (auto& [name, level] : levels.items()) level = 0;
            for (const doc::TocEntry& entry : toc->entries) levels[entry.style] = entry.level;
            title = toc->title;
        }
    }
    return Dialog::new_("qdToc", {{"title", title}, {"pageNumbers", true}, {"levels", std::move(levels)}});
}

void toc_body(BrivaneApp& app, Dialog& dialog) {
    constexpr float WIDTH = 420;
    ImGui::Dummy(ImVec2(WIDTH, 0));
    dialogs::label("Title:");
    ImGui::SameLine();
    dialogs::text_field(dialog, "title", 260);
    dialogs::check(dialog, "pageNumbers", "Page numbers");
    section("Paragraph styles in the table of contents");
    const auto field = dialog.fields.find("levels");
    // A copy is edited and written back only after a change, so the loop never alters the field it
    // was read from. A missing or malformed field gives an empty list.
    json::Value levels =
        field != dialog.fields.end() && field->second.is_object() ? field->second : json::Value::object();
    bool changed = false;
    static constexpr const char* BUTTONS[] = {"\u2014", "1", "2", "3"};
    const float row = ImGui::GetFrameHeight() + 4;
    // The list grows with its rows and scrolls past 300 points: with rows of 24, five styles take
    // 128, and thirteen would take 320 and are held at 300.
    const float height = std::min(300.0f, row * float(levels.size()) + 8);
    ImGui::BeginChild("##qd_toc_scroll", ImVec2(WIDTH, height), false);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 2));
    if (ImGui::BeginTable("qd_toc_levels", 2, ImGuiTableFlags_SizingFixedFit)) {
        for (auto& [name, level] : levels.items()) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::AlignTextToFramePadding();
            {
                // Lives for this label only: a style name is the document's own text, not wording
                // of the interface.
                const kit::translate::AsIs style_name;
                rtl::label(name);
            }
            ImGui::TableNextColumn();
            // A non-negative integer; anything else counts as left out.
            const std::uint64_t current = level.is_number_unsigned() ? level.get<std::uint64_t>()
                                          : level.is_number_integer() && level.get<std::int64_t>() >= 0
                                              ? std::uint64_t(level.get<std::int64_t>())
                                              : 0;
            // The four buttons have the same labels in each row, so the style name is needed to
            // keep their ImGui identities apart.
            ImGui::PushID(name.c_str());
            for (std::uint64_t n = 0; n < 4; ++n) {
                if (n) ImGui::SameLine();
                // Pressing the level already set is no change. A stored level above 3 lights no
                // button and stays until one is pressed.
                if (dialogs::selectable(BUTTONS[n], current == n, 22) && current != n) {
                    level = n;
                    changed = true;
                }
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    if (changed) dialog.fields.insert_or_assign("levels", std::move(levels));
    ImGui::Dummy(ImVec2(0, 4));
    // What OK does, said before it is pressed: where the contents go, and that a table the
    // document has already is the one rewritten.
    note(!engine::cmd::toc::has_toc(app.session)
             ? "Level 1, 2 or 3 for the styles to list (\u2014 leaves a style out). The document's table of "
               "contents is replaced where it stands, by this one."
             : "Level 1, 2 or 3 for the styles to list (\u2014 leaves a style out). The table of contents goes in the "
               "selected text frame when it is empty, else in a new frame on the current page: no text is replaced.",
         10.5f, theme::current().text_dim, WIDTH);
}

std::expected<json::Value, std::string> toc_confirm(BrivaneApp& app, const Dialog& dialog) {
    json::Value entries = json::Value::array();
    if (const auto it = dialog.fields.find("levels"); it != dialog.fields.end() && it->second.is_object())
        for (const auto& [name, level] : it->second.items())
            if (quendrel_toc::above_zero(level)) entries.push_back({{"style", name}, {"level", level}});
    // Returned before any command runs, so the document is untouched.
    if (entries.empty()) return std::unexpected(std::string("choose at least one paragraph style"));
    const auto title = dialog.fields.find("title");
    const auto numbers = dialog.fields.find("pageNumbers");
    // A title that is missing or not a text is sent empty, and page numbers without a boolean are
    // sent as off.
    json::Value args = {
        {"entries", std::move(entries)},
        {"title", title != dialog.fields.end() && title->second.is_string() ? title->second : json::Value("")},
        {"pageNumbers", numbers != dialog.fields.end() && numbers->second.is_boolean() && numbers->second.get<bool>()},
        {"page", canvas::current_page(app).value_or(0) + 1}};
    // An empty selected text frame takes the contents; one holding text is left as it is, and the
    // contents go in a new frame on the page in view.
    if (const engine::DocState* state = app.session.active_state())
        if (const auto empty = engine::cmd::empty_selected_frame(*state->doc, state->selection))
            args["frame"] = empty->value;
    auto done = app.run("toc.generate", std::move(args));
    // Only a success is announced here; a failure goes back to the caller in `done`.
    if (done) say_toc_made(app, *done);
    return done;
}

void say_toc_made(BrivaneApp& app, const json::Value& answer) {
    // The page is said: the contents may have gone out of sight.
    dialogs::generated_status(app, answer,
                              {"Table of contents generated on page {}: 1 entry",
                               "Table of contents generated on page {}: {} entries",
                               "Table of contents generated: 1 entry", "Table of contents generated: {} entries"});
}

void update_toc(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    // Does nothing without an active document, without a table, or when the table's story has been
    // deleted.
    if (!state || !state->doc->toc || !state->doc->story(state->doc->toc->story)) return;
    (void)app.run("toc.update", json::Value::object());
}

}  // namespace brivane::ui::quendrel
