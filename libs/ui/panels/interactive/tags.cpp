/*
 * Draws the active document's XML tags, structure and DTD controls and turns clicks into commands.
 * tags() queries the session afresh each frame; the tag list and the DTD flag come from the answer
 * read at its start, so they show a command's effect in a later frame. A text selection takes
 * precedence over selected objects when tagging. The validation report lives in the kit's memory:
 * Validate stores it, and Delete DTD or a successful load removes it.
 */
#include "ui/panels/interactive/tags.h"

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "engine/said_value.h"
#include "engine/session.h"
#include "ui/actions/export.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/response.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/label.h"
#include "ui/theme.h"

namespace brivane::ui::panels::interactive {

namespace {

// The white space trimmed from both ends of a typed tag name; blanks inside the name stay.
constexpr std::string_view TAG_SPACE = " \t\r\n\f\v";

// The first `count` characters (code points) of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t count) {
    // In "héllo" with `count` 2, "h" moves `at` to 1 and "é" moves it to 3, past its second byte,
    // so the result is 3 bytes long and no character is split.
    std::size_t at = 0;
    for (std::size_t n = 0; at < text.size() && n < count; ++n) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are stepped over without being
        // counted.
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return text.substr(0, at);
}

// A file of `kind` picked, then `id` run with {"path": it}; an error shown after `prefix`.
void pick_and_run(BrivaneApp& app, const char* kind, const char* id, const char* prefix, bool drop_problems) {
    (void)app.pick({PickMode::Open, kind, ""},
                   [id, prefix, drop_problems](BrivaneApp& app, Picked chosen) -> std::expected<json::Value, std::string> {
                       // A cancelled pick is a success with a null value: nothing is run and no
                       // status is shown.
                       if (chosen.empty()) return json::Value();
                       // The callback holds `id` and `prefix` as bare pointers, so a caller must
                       // pass strings that outlive it, such as literals.
                       auto done = app.run(id, {{"path", chosen.front()}});
                       // A failed load leaves the earlier report in memory; a successful one drops
                       // it, since it described the DTD before.
                       if (!done)
                           app.status(i18n::fill(app.ui_state.language, "{}: {}",
                                                 i18n::tr(app.ui_state.language, prefix),
                                                 i18n::tr(app.ui_state.language, done.error())));
                       else if (drop_problems) kit::memory().remove(kit::text_key({"dtd_problems"}));
                       return done;
                   });
}

}  // namespace

std::optional<std::array<std::uint8_t, 3>> tag_colour(const json::Value& colour) {
    if (!colour.is_array() || colour.size() != 3) return std::nullopt;
    std::array<std::uint8_t, 3> out{};
    // A component that is no non-negative integer keeps the 0 it starts with: [300, -1, 20] gives
    // 44, 0, 20, as 300 & 0xFF is 44.
    for (std::size_t i = 0; i < 3; ++i)
        if (colour[i].is_number_unsigned()) out[i] = static_cast<std::uint8_t>(colour[i].get<std::uint64_t>() & 0xFF);
        else if (colour[i].is_number_integer() && colour[i].get<std::int64_t>() >= 0)
            out[i] = static_cast<std::uint8_t>(colour[i].get<std::int64_t>() & 0xFF);
    return out;
}

std::string element_text(const json::Value& element) {
    // The cut counts characters, not bytes, so accented or non-Latin text is never broken inside a
    // character.
    return fmt::format("  <{}> {}", text_member(element, "tag"), first_chars(text_member(element, "text"), 40));
}

std::vector<std::string> dtd_problems(const json::Value& answer, std::string_view language) {
    std::vector<std::string> out;
    if (!answer.is_object() || !answer.contains("problems") || !answer["problems"].is_array()) return out;
    for (const json::Value& p : answer["problems"]) {
        // The message in the interface language where the answer gives its template; the path
        // names elements, shown as they are.
        std::string message = text_member(p, "message");
        // The plain "message" stands unless the problem has a "reason" that said_of() can read;
        // then the sentence is built from its key and arguments.
        if (const auto* reason = p.is_object() ? actions::member(p, "reason") : nullptr)
            if (auto said = engine::said_of(*reason))
                message = i18n::fill_reason(language, engine::as_sentence(said->key), said->args);
        // The text is put together once, when Validate is clicked, and stored that way; a later
        // change of language does not alter a stored report.
        out.push_back(i18n::fill(language, "{}: {}", text_member(p, "path"), message));
    }
    return out;
}

void tags(BrivaneApp& app) {
    auto listed = app.session.execute("xml.tags", json::Value::object());
    if (!listed || !listed->is_object()) return;
    const json::Value& answer = *listed;
    const theme::Tokens t = theme::current();
    const bool objects = items_selected(app);
    const engine::DocState* state = app.session.active_state();
    // A bare caret has equal anchor and focus and does not count as a text selection.
    const bool text = state && state->selection.text && state->selection.text->anchor != state->selection.text->focus;
    const bool any = objects || text;

    // A reference into the kit's memory: the field edits the stored string itself, and clearing it
    // below empties the field.
    std::string& typed = kit::memory().get_or(kit::text_key({"new_tag_name"}), std::string());
    (void)kit::TextField::singleline("new_tag_name").hint("New tag").width(140).show(typed);
    ImGui::SameLine();
    if (kit::button("New").clicked) {
        // A name that is empty or all white space is ignored without a message.
        const std::size_t from = typed.find_first_not_of(TAG_SPACE);
        if (from != std::string::npos) {
            // For " ab " the first kept character is at 1 and the last at 2, so 2 - 1 + 1 = 2
            // characters are taken. The field is cleared on success only, so that a refused name
            // can be corrected.
            const std::string name = typed.substr(from, typed.find_last_not_of(TAG_SPACE) - from + 1);
            if (auto made = app.run("xml.newTag", {{"name", name}}); !made)
                app.status(
                    i18n::fill(app.ui_state.language, "Tags: {}", i18n::tr(app.ui_state.language, made.error())));
            else typed.clear();
        }
    }

    // A copy, so the loop goes on over the same tags while clicks in it run commands that add or
    // delete tags.
    const json::Value list = answer.contains("tags") && answer["tags"].is_array() ? answer["tags"] : json::Value::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string name = text_member(list[i], "name");
        // Read before the Dummy moves the cursor: the swatch goes straight to the draw list and
        // takes no room of its own.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        if (const auto c = tag_colour(list[i].is_object() && list[i].contains("color") ? list[i]["color"] : json::Value()))
            ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + 4), ImVec2(at.x + 12, at.y + 16),
                                                      IM_COL32((*c)[0], (*c)[1], (*c)[2], 255), 2.0f);
        // Reserved with or without a colour, so that the names line up.
        ImGui::Dummy(ImVec2(12, 12));
        ImGui::SameLine();
        // The name needs a selection to be clickable, while "Delete" works without one.
        const RowClicks clicks = list_row(i, name, kit::shown_text("Tag the selection"), any);
        if (clicks.name) (void)app.run(text ? "xml.tagText" : "xml.tag", {{"tag", name}});
        if (clicks.remove) (void)app.run("xml.deleteTag", {{"name", name}});
    }
    // A null tag sent through the same two commands takes the tag off.
    if (any && small_button("Untag Selection")) (void)app.run(text ? "xml.tagText" : "xml.tag", {{"tag", nullptr}});
    bool markers = app.ui_state.tagMarkers;
    // The box works on a copy of the flag; the change itself is left to the command, and the next
    // frame reads the flag again.
    if (kit::checkbox("Show Tag Markers", markers).clicked) (void)app.run("view.tagMarkers", {{"on", markers}});

    ImGui::Separator();
    detail::text_label("Structure", 12, t.text_strong);
    auto structure = app.session.execute("xml.structure", json::Value::object());
    const json::Value tree = structure && structure->is_object() ? *structure : json::Value::object();
    const std::string root = text_member(tree, "root");
    // Tells a missing root from one whose name is an empty text; text_member() gives an empty
    // string for both.
    const bool named = tree.contains("root") && tree["root"].is_string();
    detail::text_label(named ? root : std::string("Root"), 11, t.text_dim, false);
    if (tree.contains("elements") && tree["elements"].is_array()) {
        const json::Value& elements = tree["elements"];
        // Clear at rest, so an element reads as plain text until hovered; popped once after the
        // loop.
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
        for (std::size_t i = 0; i < elements.size(); ++i) {
            const std::string shown = element_text(elements[i]);
            ImGui::PushID(static_cast<int>(i));
            // Elements often share tag and text; the ID is made of the index and "###element", not
            // of what is shown.
            const std::string id = shown + "###element";
            ImGui::SmallButton(id.c_str());
            const bool clicked = kit::response().clicked;
            kit::log_item("button", shown, shown);
            ImGui::PopID();
            if (clicked) {
                // The list always has one entry, which is null when the element has no "id".
                const json::Value element_id = elements[i].is_object() && elements[i].contains("id") ? elements[i]["id"] : json::Value();
                (void)app.run("selection.set", {{"ids", json::Value::array({element_id})}});
            }
        }
        ImGui::PopStyleColor();
    }

    const bool dtd = answer.contains("dtd") && answer["dtd"].is_boolean() && answer["dtd"].get<bool>();
    const kit::MemoryKey problems_key = kit::text_key({"dtd_problems"});
    if (kit::button("Load DTD…").clicked) pick_and_run(app, "dtd", "xml.loadDtd", "Load DTD", true);
    ImGui::SameLine();
    ImGui::BeginDisabled(!dtd);
    const bool validate = kit::button("Validate").clicked;
    ImGui::EndDisabled();
    // The report is replaced only when the query succeeds; otherwise the last one stays on show.
    if (validate && dtd)
        if (auto checked = app.session.execute("xml.validate", json::Value::object()))
            kit::memory().set(problems_key, dtd_problems(*checked, app.ui_state.language));
    if (dtd) {
        ImGui::SameLine();
        if (small_button("Delete DTD")) {
            (void)app.run("xml.deleteDtd", json::Value::object());
            kit::memory().remove(problems_key);
        }
    }
    // No entry means no report to show, while an empty list means a validation that found nothing;
    // the two must stay distinct, which is why the key is removed and not set to an empty list.
    if (const auto* problems = kit::memory().get<std::vector<std::string>>(problems_key)) {
        for (const std::string& p : *problems) detail::text_label(fmt::format("⚠ {}", p), 11, t.text, false);
        if (problems->empty()) detail::text_label("The structure is valid.", 11, t.text_dim);
    }

    ImGui::Separator();
    if (kit::button("Export XML…").clicked) (void)app.run("app.exportXml", json::Value::object());
    ImGui::SameLine();
    if (kit::button("Import XML…").clicked) pick_and_run(app, "xml", "file.importXml", "Import XML", false);
}

}  // namespace brivane::ui::panels::interactive
