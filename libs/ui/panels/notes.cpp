#include "ui/panels/notes.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/session.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/memory.h"
#include "ui/kit/painter.h"
#include "ui/kit/response.h"
#include "ui/kit/text.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/interactive/rows.h"
#include "ui/panels/label.h"
#include "ui/rtl.h"
#include "ui/theme.h"

namespace brivane::ui::panels::notes {

namespace {

constexpr float CARD_MARGIN = 6;

// The note's own text, wrapped to the card's width and laid out by the interface's text layer
// (characters past U+FFFF and right-to-left runs whole and in order).
void note_text(std::string_view text, float width, const theme::Tokens& t) {
    rtl::wrapped_text_item(text, text, {std::string(kit::PROPORTIONAL), 12.5f}, t.text, width);
}

// The cards' heights under the list, width and language they were laid out for.
struct CardHeights {
    using Key = std::tuple<std::uint64_t, std::uint64_t, const void*, float, std::string>;
    Key key;
    std::vector<float> heights;
};

// What a card's buttons asked for.
enum class Asked { None, GoTo, Convert, Delete };

// One note's card: the toolkit's group frame around the author, the text and the buttons.
Asked card(const NoteCard& note, const theme::Tokens& t, const theme::Visuals& v) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    const float inner = std::max(1.0f, width - 2 * CARD_MARGIN);
    ImGui::SetCursorScreenPos(ImVec2(top.x + CARD_MARGIN, top.y + CARD_MARGIN));
    ImGui::BeginGroup();
    if (!note.author.empty()) detail::text_label(note.author, 10.5f, t.text_dim, false);
    note_text(note.text, inner, t);
    // The three buttons, wrapping onto a second row when a translation makes them too wide.
    constexpr std::string_view BUTTONS[] = {"Go To", "Convert to Text", "Delete"};
    constexpr Asked ASKS[] = {Asked::GoTo, Asked::Convert, Asked::Delete};
    kit::WrapRow row(inner, ImGui::GetStyle().ItemSpacing.x);
    Asked asked = Asked::None;
    for (std::size_t i = 0; i < std::size(BUTTONS); ++i) {
        const std::string shown = kit::shown_text(BUTTONS[i]);
        const float w = ImGui::CalcTextSize(shown.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
        if (row.next(w) && i > 0) ImGui::SameLine();
        if (kit::button(BUTTONS[i]).clicked) asked = ASKS[i];
    }
    ImGui::EndGroup();
    const float bottom = ImGui::GetItemRectMax().y + CARD_MARGIN;
    // The card takes its whole place in the layout; the frame is drawn around it.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy(ImVec2(width, bottom - top.y));
    kit::DrawListPainter p;
    p.rect_inside({top.x, top.y, top.x + width, bottom}, v.noninteractive.border_width, v.noninteractive.border,
                  v.noninteractive.rounding);
    return asked;
}

}  // namespace

NoteCard note_card(const json::Value& note) {
    NoteCard card;
    const json::Value at = interactive::member_or_null(note, "at");
    if (at.is_number_unsigned()) card.at = at.get<std::uint64_t>();
    else if (at.is_number_integer() && at.get<std::int64_t>() >= 0)
        card.at = static_cast<std::uint64_t>(at.get<std::int64_t>());
    card.author = interactive::text_member(note, "author");
    card.text = interactive::text_member(note, "text");
    return card;
}

void show(BrivaneApp& app) {
    const engine::DocState* state = app.session.active_state();
    if (!state) return;
    const json::Value& list = interactive::engine_list(app, "note.list");
    const bool caret = state && state->selection.text.has_value();
    const theme::Tokens t = theme::current();

    const kit::MemoryKey key = kit::text_key({"new_note_text"});
    const std::string* kept = kit::memory().get<std::string>(key);
    std::string text = kept ? *kept : std::string();
    (void)kit::TextField::multiline("new_note_text")
        .hint("Note text")
        .rows(2)
        .width(std::max(1.0f, ImGui::GetContentRegionAvail().x))
        .show(text);
    const std::string_view trimmed = json::utf8::trim(text);
    if (interactive::push_button("New Note at Cursor", caret && !trimmed.empty())) {
        if (auto made = app.run("note.new", {{"text", std::string(trimmed)}}); made) text.clear();
        else app.status(i18n::fill(app.ui_state.language, "Notes: {}", made.error()));
    }
    kit::memory().set(key, std::move(text));
    ImGui::Separator();

    if (list.empty()) {
        interactive::dim_note("No notes in this document.");
        return;
    }
    const theme::Visuals v = theme::current_visuals();
    // Each card's height when it was last laid out: a card outside the visible part of the panel
    // only takes its place, so that a long list costs what is shown. The heights start again when
    // the list, the width or the language changes.
    const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    CardHeights& heights = kit::memory().get_or(kit::pane_key(ImGui::GetID("note_heights")), CardHeights{});
    const CardHeights::Key laid_for{state->uid, state->version, state->doc.get(), width, app.ui_state.language};
    if (heights.key != laid_for) heights = {laid_for, std::vector<float>(list.size(), 0.0f)};
    std::optional<std::pair<const char*, json::Value>> asked;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const float known = heights.heights[i];
        if (known > 0 && !ImGui::IsRectVisible(ImVec2(width, known))) {
            ImGui::Dummy(ImVec2(width, known));
            continue;
        }
        const json::Value& note = list[i];
        const NoteCard shown = note_card(note);
        const float top = ImGui::GetCursorScreenPos().y;
        ImGui::PushID(static_cast<int>(i));
        const Asked a = card(shown, t, v);
        ImGui::PopID();
        heights.heights[i] = std::max(1.0f, ImGui::GetItemRectMax().y - top);
        const json::Value story = interactive::member_or_null(note, "story"),
                          id = interactive::member_or_null(note, "id");
        // The anchor is one private-use mark of three bytes.
        const std::uint64_t end = shown.at > std::numeric_limits<std::uint64_t>::max() - 3 ? shown.at : shown.at + 3;
        if (a == Asked::GoTo) asked = {"text.select", {{"story", story}, {"anchor", shown.at}, {"focus", end}}};
        else if (a == Asked::Convert) asked = {"note.convertToText", {{"story", story}, {"id", id}}};
        else if (a == Asked::Delete) asked = {"note.delete", {{"story", story}, {"id", id}}};
    }
    if (asked) (void)app.run(asked->first, std::move(asked->second));
}

}  // namespace brivane::ui::panels::notes
