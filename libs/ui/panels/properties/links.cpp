/*
 * Draws the linked stories, the table of placed graphics and the buttons that act on one of them.
 * links_panel first draws the stories, then fetches the graphics through a short-lived cache,
 * turns each entry into a status cell and a uses cell, measures them all and only then lays out
 * the table. A click on a name sets the chosen asset id, which is kept in the toolkit's memory and
 * is what the buttons send to the engine. The relink buttons go through pick_relink, whose
 * callback runs the command once a file has been picked.
 */
#include "ui/panels/properties/links.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/session.h"
#include "ui/app.h"
#include "ui/chrome/draw.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"
#include "ui/kit/text.h"
#include "ui/kit/widgets.h"
#include "ui/panels/memo.h"
#include "ui/regions.h"
#include "ui/rtl.h"
#include "ui/theme.h"
#include "ui/widgets.h"

namespace brivane::ui::panels::properties {

namespace links_parts {

using Answer = std::expected<json::Value, std::string>;

constexpr kit::Rgba AMBER{232, 179, 44, 255};
constexpr kit::Rgba RED{229, 75, 75, 255};
constexpr kit::Rgba OUT_OF_DATE{230, 160, 40, 255};
// The age at which a cached list is asked for again even if the document's version has not moved,
// so that a change which does not raise the version can still show up.
constexpr double CACHE_SECONDS = 0.5;
constexpr double LOW_PPI = 150;

// The last list together with what it is valid for: the time it was fetched, the document's uid
// and its version. A null list means that nothing has been fetched yet.
struct Cache {
    double time = 0;
    std::uint64_t uid = 0, version = 0;
    std::shared_ptr<const json::Value> list;
};

kit::MemoryKey cache_key() { return kit::text_key({"links_panel"}); }
kit::MemoryKey chosen_key() { return kit::text_key({"links_panel_sel"}); }

// A failed command and a reply that is not an array both become an empty array, so callers can
// loop over the result without checking it.
json::Value array_of(const engine::EngineResult<json::Value>& r) {
    return r && r->is_array() ? *r : json::Value::array();
}

// The list of graphics: the cached one while it is fresh and of this document and revision.
std::shared_ptr<const json::Value> graphics(BrivaneApp& app, const engine::DocState& state) {
    // Without an ImGui context there is no clock, and the time stays 0; a list stored at 0 then
    // never ages and is replaced only when the uid or version changes.
    const double now = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0;
    Cache& c = kit::memory().get_or(cache_key(), Cache{});
    // All conditions must hold. A list stored at 10.0 s is reused at 10.4 s and asked for again at
    // 10.5 s, or at once when the version changes.
    if (c.list && c.uid == state.uid && c.version == state.version && now - c.time < CACHE_SECONDS) return c.list;
    auto list = std::make_shared<const json::Value>(array_of(app.session.execute("links.list", json::Value::object())));
    // The slot is looked up again after the command has run, so that the write does not rely on
    // the reference taken before it.
    Cache& again = kit::memory().get_or(cache_key(), Cache{});
    again = Cache{now, state.uid, state.version, list};
    return list;
}

// Gives 0 when the entry is not an object or its "asset" is missing or not stored as an unsigned
// integer.
std::uint64_t asset_of(const json::Value& entry) {
    if (!entry.is_object()) return 0;
    const auto a = entry.find("asset");
    return a != entry.end() && a->is_number_unsigned() ? a->get<std::uint64_t>() : 0;
}

// A missing key, a value that is not a string and an entry that is not an object all read as empty
// text; a caller that must tell these from a real empty string has to look at the entry itself.
std::string text_of(const json::Value& entry, const char* key) {
    if (!entry.is_object()) return {};
    const auto v = entry.find(key);
    return v != entry.end() && v->is_string() ? v->get<std::string>() : std::string();
}

constexpr float CELL_PADDING = 5;
constexpr float MIN_NAME_WIDTH = 90;
constexpr const char* USES_HEADER = "Page \xC2\xB7 PPI";

float width_of(const std::string& shown) { return ImGui::CalcTextSize(shown.c_str()).x; }

// A cell's text: through the table (`translate`), or already in the interface language (a text
// filled from templates) and shown as it is.
void cell(std::string_view text, std::optional<kit::Rgba> colour, kit::Rgba muted, bool translate) {
    ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(colour.value_or(muted)));
    if (translate) {
        rtl::label(text);
    } else {
        // The guard lives until the closing brace, so it covers this one label and no later text.
        kit::translate::AsIs as_is;
        rtl::label(text);
    }
    ImGui::PopStyleColor();
}

// Folded, a graphic's name with its page and resolution under it, in one band: hovered or chosen,
// the band holds both lines, so that the page line is never read as the next row's.
kit::Response folded_name(std::string_view name, const LinkCell& uses, bool selected, float width, kit::Rgba muted) {
    constexpr float NAME_HEIGHT = 20;
    const theme::Tokens t = theme::current();
    // The name's 20 points, one line of text and 2 points of space: with a 13-point line the band
    // is 35 high.
    const float height = NAME_HEIGHT + ImGui::GetTextLineHeight() + 2;
    // The id comes from the name alone; two graphics of the same name are kept apart by the row
    // index that links_panel pushes around this call.
    ImGui::PushID(name.data(), name.data() + name.size());
    const kit::Response r = widgets::area("name", width, height);
    ImGui::PopID();
    kit::log_data("menuItem", name, name, true, selected);
    // The second line is placed by hand inside the band, which moves the cursor. The position
    // after the band is kept here and restored at the end, so that the layout goes on below the
    // band.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    // Only the painting is skipped for a row scrolled out of view; its area and its log entry
    // exist either way.
    if (ImGui::IsItemVisible()) {
        kit::DrawListPainter p;
        if (selected) p.rect_fill(r.rect, t.accent_soft, 2);
        else if (r.hovered) p.rect_fill(r.rect, t.hover_bg, 2);
        // The text starts 6 points in and is fitted to the width less 8, which leaves 2 points on
        // the right. It is centred in the upper 20 points: a 14-point galley starts 3 points down.
        if (const kit::GalleyRef g =
                widgets::fitted_text(name, {std::string(kit::PROPORTIONAL), 12}, t.text, r.rect.width() - 8, false))
            kit::text_context().paint(p, {r.rect.x0 + 6, r.rect.y0 + (NAME_HEIGHT - g->size().y) / 2}, *g);
    }
    ImGui::SetCursorScreenPos(ImVec2(r.rect.x0 + 6, r.rect.y0 + NAME_HEIGHT));
    cell(uses.text, uses.colour, muted, false);
    ImGui::SetCursorScreenPos(after);
    return r;
}

// Asks the engine on each call, with no cache, and draws nothing, not even the heading or the
// closing rule, when there are no linked stories.
void linked_stories(BrivaneApp& app) {
    const json::Value list = array_of(app.session.execute("story.links", json::Value::object()));
    if (list.empty()) return;
    const std::string& lang = app.ui_state.language;
    ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(theme::current().text_strong));
    rtl::label("Linked Stories");
    ImGui::PopStyleColor();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json::Value& e = list[i];
        // Skipped before PushID, so that the id stack stays balanced.
        if (!e.is_object()) continue;
        const json::Value story = e.value("story", json::Value());
        // The Update buttons share one label; the row index in the id is what keeps them apart.
        ImGui::PushID(static_cast<int>(i));
        rtl::label(
            i18n::fill(lang, "Story {} \xE2\x86\x90 story {}", story.dump(), e.value("parent", json::Value()).dump()));
        const auto out = e.find("outOfDate");
        // Only a boolean true counts: a missing flag or one of another type leaves the row without
        // the warning and its Update button.
        if (out != e.end() && out->is_boolean() && out->get<bool>()) {
            ImGui::SameLine();
            ImGui::PushStyleColor(ImGuiCol_Text, kit::straight(OUT_OF_DATE));
            rtl::label(i18n::tr(lang, "\xE2\x9A\xA0 out of date"));
            ImGui::PopStyleColor();
            ImGui::SameLine();
            // The command may run inside the loop because `list` is this function's own copy,
            // which a change in the engine does not touch.
            if (kit::button("Update").clicked) (void)app.run("story.updateLink", {{"story", story}});
        }
        ImGui::PopID();
    }
    ImGui::Separator();
}

// Asks for one file of the kind "relink" through the app's pickers (a test's answer, zenity or
// the in-window dialog), then runs `then` with its path; a cancelled pick says so.
void pick_relink(BrivaneApp& app, std::function<Answer(BrivaneApp&, const std::string&)> then) {
    (void)app.pick({PickMode::Open, "relink", ""}, [then = std::move(then)](BrivaneApp& app, Picked paths) -> Answer {
        if (paths.empty()) {
            app.status("Relink cancelled: no file was chosen");
            return json::Value();
        }
        // Only the first path is used, even if the picker hands back several.
        return then(app, paths.front());
    });
}

}  // namespace links_parts

// The order of the tests decides which state shows: modified and missing come before the drawing
// problem, and that comes before embedded. An embedded graphic that is too slow to draw therefore
// shows the amber warning, and a status not named here falls through to "OK".
LinkCell link_status(const json::Value& entry) {
    const std::string s = links_parts::text_of(entry, "status");
    if (s == "modified") return {"\xE2\x96\xB2 Modified", links_parts::AMBER};
    if (s == "missing") return {"\xE2\x9A\xA0 Missing", links_parts::RED};
    // A file that is there but could not be drawn is not "OK".
    if (links_parts::text_of(entry, "drawing") == "too slow to draw")
        return {"\xE2\x9A\xA0 Too slow to draw", links_parts::AMBER};
    if (s == "embedded") return {"Embedded", std::nullopt};
    return {"OK", std::nullopt};
}

// Only the first use sets the page, the resolution and the colour; the others are just counted.
// Three uses, the first on page "3" at 120 ppi, give "3 · 120 ppi (+2)" in amber.
LinkCell link_uses(const json::Value& entry, std::string_view language) {
    // Stays null for a missing, mistyped or empty "uses", so that the first element can be read
    // without a further check once the null case has returned.
    const json::Value* uses = nullptr;
    if (entry.is_object())
        if (auto u = entry.find("uses"); u != entry.end() && u->is_array() && !u->empty()) uses = &*u;
    if (!uses) return {std::string(i18n::tr(language, "unused")), std::nullopt};
    const json::Value& first = (*uses)[0];
    std::string text = links_parts::text_of(first, "page");
    // text_of gives empty text for a missing page too, so the entry is tested again: "PB" replaces
    // a missing or mistyped page, while a page whose text is really empty stays empty.
    if (!first.is_object() || !first.contains("page") || !first["page"].is_string()) text = "PB";
    std::optional<kit::Rgba> colour;
    if (first.is_object())
        if (auto p = first.find("ppi"); p != first.end() && p->is_number()) {
            const double ppi = p->get<double>();
            text = i18n::fill(language, "{} \xC2\xB7 {} ppi", text, i18n::number(language, ppi, 0));
            // The unrounded value is compared, so 149.6 is amber although it is shown without
            // decimals; exactly 150 is not.
            if (ppi < links_parts::LOW_PPI) colour = links_parts::AMBER;
        }
    if (uses->size() > 1) text = i18n::fill(language, "{} (+{})", text, uses->size() - 1);
    return {text, colour};
}

void links_panel(BrivaneApp& app) {
    using namespace links_parts;
    // Drawn before the state and the graphics are fetched, so an Update pressed there has already
    // run when they are read.
    linked_stories(app);
    const engine::DocState* state = app.session.active_state();
    if (!state) return;
    const kit::Rgba muted = theme::current().text_dim;
    // Holding the shared pointer keeps this list alive to the end of the function, even if the
    // cache slot is replaced meanwhile.
    const std::shared_ptr<const json::Value> list = graphics(app, *state);
    // Returns before the buttons, so with no graphics Relink to Folder is not offered either.
    if (list->empty()) {
        cell("No placed graphics.", std::nullopt, muted, true);
        return;
    }
    std::optional<std::uint64_t> chosen;
    if (const auto* kept = kit::memory().get<std::optional<std::uint64_t>>(chosen_key())) chosen = *kept;
    // The status and page columns take their texts' width and the names what is left; where that
    // leaves the names too little (a flyout), the page and resolution go under the name, so that
    // neither the status nor the page is ever cut.
    const std::string& lang = app.ui_state.language;
    // Filled in the order of the list, so that index i means the same graphic in all three. They
    // are built before the table because the column widths must be known when the columns are set
    // up.
    std::vector<LinkCell> statuses, uses;
    float status_w = width_of(kit::shown_text("Status")), uses_w = width_of(kit::shown_text(USES_HEADER));
    for (const json::Value& e : *list) {
        statuses.push_back(link_status(e));
        uses.push_back(link_uses(e, lang));
        // Measured as translated, because cell translates the status when it draws it; the uses
        // text is already in the interface language and is measured as it stands.
        status_w = std::max(status_w, width_of(kit::shown_text(statuses.back().text)));
        uses_w = std::max(uses_w, width_of(uses.back().text));
    }
    // Padding on both sides of three columns: 6 × 5 = 30. With a status width of 80 and a uses
    // width of 100, the table folds below 90 + 80 + 100 + 30 = 300 points.
    const float gaps = 6 * CELL_PADDING;
    const bool folded = ImGui::GetContentRegionAvail().x < MIN_NAME_WIDTH + status_w + uses_w + gaps;
    if (ImGui::BeginTable("links_grid", folded ? 2 : 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("status", ImGuiTableColumnFlags_WidthFixed, status_w);
        if (!folded) ImGui::TableSetupColumn("uses", ImGuiTableColumnFlags_WidthFixed, uses_w);
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(CELL_PADDING, 2));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // The folded heading is joined from parts that are already translated, so it must not go
        // through the table again; the plain "Name" still has to.
        cell(folded ? std::string(kit::shown_text("Name")) + " / " + kit::shown_text(USES_HEADER) : "Name", std::nullopt,
             muted, !folded);
        ImGui::TableNextColumn();
        cell("Status", std::nullopt, muted, true);
        if (!folded) {
            ImGui::TableNextColumn();
            cell(USES_HEADER, std::nullopt, muted, true);
        }
        for (std::size_t i = 0; i < list->size(); ++i) {
            const json::Value& e = (*list)[i];
            const std::uint64_t asset = asset_of(e);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::PushID(static_cast<int>(i));
            // The floor of 24 keeps the width positive in a very narrow panel, where folded_name
            // takes 8 off it for the text.
            const float name_w = std::max(ImGui::GetContentRegionAvail().x, 24.0f);
            // Folded, the page and resolution go under the name; else in the last column.
            const kit::Response name = folded ? folded_name(text_of(e, "name"), uses[i], chosen == asset, name_w, muted)
                                              : panels::detail::name_button(text_of(e, "name"), chosen == asset, name_w);
            // The row has been drawn with the earlier choice by now, so its highlight follows on
            // the next frame.
            if (name.clicked) chosen = asset;
            ImGui::PopID();
            ImGui::TableNextColumn();
            cell(statuses[i].text, statuses[i].colour, muted, true);
            // Logged as it is drawn: in the interface language.
            chrome::draw::log("linkStatus", text_of(e, "name"), kit::shown_text(statuses[i].text));
            if (!folded) {
                ImGui::TableNextColumn();
                cell(uses[i].text, uses[i].colour, muted, false);
            }
        }
        ImGui::PopStyleVar();
        ImGui::EndTable();
    }
    if (chosen) kit::memory().set(chosen_key(), chosen);
    ImGui::Dummy(ImVec2(0, 6));

    if (!chosen) {
        cell("Choose a link.", std::nullopt, muted, true);
    } else {
        const std::uint64_t asset = *chosen;
        // The clicks are gathered first and the commands run after the whole row of buttons is
        // drawn.
        const bool relink = kit::button("Relink\xE2\x80\xA6").clicked;
        kit::next_button("Go To");
        const bool go = kit::button("Go To").clicked;
        kit::next_button("Update");
        const bool update = kit::button("Update").clicked;
        kit::next_button("Embed");
        const bool embed = kit::button("Embed").clicked;
        const bool original = kit::button("Edit Original").clicked;
        kit::next_button("Edit With\xE2\x80\xA6");
        const bool with = kit::button("Edit With\xE2\x80\xA6").clicked;
        if (relink)
            pick_relink(app, [asset](BrivaneApp& app, const std::string& path) {
                // The asset id was captured by value, since the picker may answer after
                // links_panel has returned.
                auto done = app.run("links.relink", {{"asset", asset}, {"path", path}});
                if (done)
                    app.status(i18n::fill(app.ui_state.language, "Relinked to {}", path));
                return done;
            });
        if (go) (void)app.run("links.goTo", {{"asset", asset}});
        if (update) (void)app.run("links.update", {{"asset", asset}});
        if (embed) (void)app.run("links.embed", {{"asset", asset}});
        // Both edit buttons share one call, told apart by `with`; a failure's text becomes the
        // status.
        if (original || with)
            if (auto r = quendrel::edit_original(app, {{"asset", asset}}, with); !r) app.status(r.error());
    }
    // Stands outside the choice, because it works on a folder and needs no chosen graphic.
    const kit::Response folder = kit::button("Relink to Folder\xE2\x80\xA6");
    chrome::draw::tooltip(folder, "Pick a file in the folder holding the moved graphics");
    if (folder.clicked)
        pick_relink(app, [](BrivaneApp& app, const std::string& path) -> Answer {
            // The picked file only points out its folder: /a/b/c.png gives /a/b.
            const std::filesystem::path parent = std::filesystem::path(path).parent_path();
            // A file directly under the root, or a bare file name, leaves no folder below the
            // root; nothing is relinked then.
            if (!parent.has_relative_path()) return json::Value();
            auto done = app.run("links.relinkFolder", {{"dir", parent.string()}});
            // The count is printed as the engine's JSON value, and as "null" when the reply has
            // none.
            if (done)
                app.status(i18n::fill(app.ui_state.language, "Relinked {}",
                                      done->is_object() ? done->value("relinked", json::Value()).dump() : "null"));
            return done;
        });
}

}  // namespace brivane::ui::panels::properties
