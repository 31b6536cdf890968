/*
 * Draws small groups of buttons at the ImGui cursor and runs the matching command in the frame
 * that reports the click. Text buttons for list rows go through right_buttons, which measures the
 * labels before it places them, and the Book and Library rows turn the label index it returns into
 * a command. Icon buttons go through icon_button. A new style gets its name from new_style_name,
 * which looks for one the active document does not use.
 */
#include "ui/panels/action_buttons.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "doc/document.h"
#include "engine/session.h"
#include "ui/icons.h"
#include "ui/kit/layout.h"
#include "ui/kit/log.h"
#include "ui/kit/widgets.h"

namespace brivane::ui::panels {

bool icon_button(std::string_view icon, std::string_view tooltip) {
    const bool clicked = icons::button(icon, false, tooltip, 20).clicked;
    kit::log_item("button", tooltip, kit::shown_text(tooltip));
    return clicked;
}

namespace {

// The toolkit's small button: a push button without vertical padding.
constexpr float SMALL_PADDING_X = 4;

// The width of one button is its shown text plus the padding on both sides, so a text 30 wide
// gives 38. The padding has to match the FramePadding pushed in right_buttons, or the buttons
// would miss the places worked out for them.
float small_width(std::string_view english) {
    const std::string shown = kit::shown_text(english);
    return ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x + 2 * SMALL_PADDING_X;
}

}  // namespace

float right_buttons_width(std::initializer_list<std::string_view> labels) {
    float width = 0;
    for (std::string_view label : labels) width += small_width(label);
    // There is one gap fewer than there are buttons. The test for an empty list keeps the unsigned
    // subtraction from wrapping round.
    return width + ImGui::GetStyle().ItemSpacing.x * static_cast<float>(labels.size() > 0 ? labels.size() - 1 : 0);
}

std::optional<std::size_t> right_buttons(std::initializer_list<std::string_view> labels) {
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Places are worked out from the right edge inwards. With the edge at 300, widths 40 and 50
    // and a spacing of 8, xs becomes 260 and 202.
    float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    std::vector<float> xs;
    for (std::string_view label : labels) {
        right -= small_width(label);
        xs.push_back(right);
        right -= spacing;
    }
    std::optional<std::size_t> clicked;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(SMALL_PADDING_X, 0));
    // Drawn left to right, the last label first, so that the row's items advance in order.
    for (std::size_t k = labels.size(); k-- > 0;) {
        // The last label is drawn first and starts where the caller left the cursor; the others
        // continue on its line.
        if (k + 1 < labels.size()) ImGui::SameLine();
        // In a narrow row xs[k] can lie left of the cursor. Taking the larger of the two keeps a
        // button off what was drawn before it, at the price of running past the right edge.
        ImGui::SetCursorPosX(std::max(xs[k], ImGui::GetCursorPosX()));
        if (kit::button(labels.begin()[k]).clicked) clicked = k;
    }
    ImGui::PopStyleVar();
    return clicked;
}

bool begin_row_menu(const kit::Response& row, const char* id) {
    // The popup is opened once, in the frame of the click, while begin_popup is asked on every
    // call with the same id. Both need the same ID scope to mean the same popup.
    if (row.secondary_clicked) ImGui::OpenPopup(id);
    return kit::begin_popup(id);
}

void layer_buttons(BrivaneApp& app, std::uint64_t layer) {
    const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
    const float y = ImGui::GetCursorPosY();
    // When less than LAYER_BUTTONS_WIDTH is left, the buttons start at the cursor instead of
    // moving back over what precedes them.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - LAYER_BUTTONS_WIDTH));
    ImGui::PushID("layer_buttons");
    const bool add = icon_button("plus", "Create New Layer");
    ImGui::SameLine(0, 4);
    // The height is set again after SameLine so that both icons start at the same y.
    ImGui::SetCursorPosY(y);
    const bool remove = icon_button("trash", "Delete Layer");
    ImGui::PopID();
    // The commands run after both buttons are drawn and the ID is popped, so a change to the
    // layers does not interrupt the drawing of this row.
    if (remove) (void)app.run("layer.delete", {{"id", layer}});
    // Named in the interface's language.
    if (add) (void)app.run("layer.new", actions::as_person_asks(app, "layer.new", json::Value::object()));
}

void new_style_button(BrivaneApp& app, bool paragraph) {
    ImGui::PushID(paragraph ? "new_paragraph_style" : "new_character_style");
    const bool clicked = icon_button("plus", "Create New Style from Selection");
    ImGui::PopID();
    if (!clicked) return;
    (void)app.run(paragraph ? "style.paragraph.create" : "style.character.create",
                  {{"name", new_style_name(app, paragraph ? "paragraph" : "character")}, {"fromSelection", true}});
}

std::string new_style_name(const BrivaneApp& app, std::string_view kind) {
    const engine::DocState* state = app.session.active_state();
    // A name is taken only within its own kind, so a paragraph style and a table style may share
    // one. With no active document nothing is taken.
    const auto taken = [&](std::string_view name) {
        if (!state) return false;
        const doc::Styles& s = *state->doc->styles;
        if (kind == "paragraph") return s.find_paragraph(name) != nullptr;
        if (kind == "character") return s.find_character(name) != nullptr;
        if (kind == "table") return s.find_table(name) != nullptr;
        // A kind other than the three named counts as a cell style, here and in the choice of
        // pattern below; the two chains have to stay in step.
        return s.find_cell(name) != nullptr;
    };
    const std::string_view pattern = kind == "paragraph"   ? "Paragraph Style {}"
                                     : kind == "character" ? "Character Style {}"
                                     : kind == "table"     ? "Table Style {}"
                                                           : "Cell Style {}";
    return actions::made_name(app.ui_state.language, pattern, taken);
}

void book_row_button(BrivaneApp& app, std::size_t row) {
    if (right_buttons({"Remove"})) (void)app.run("book.remove", {{"index", row}});
}

void library_row_buttons(BrivaneApp& app, const json::Value& index) {
    const std::optional<std::size_t> clicked = right_buttons({"Delete", "Place"});
    // Index 0 is the rightmost label, "Delete". An empty optional equals no number, so a frame
    // without a click passes both tests by.
    if (clicked == 0u) {
        (void)app.run("library.remove", {{"index", index}});
    } else if (clicked == 1u) {
        if (auto placed = app.run("library.place", actions::in_view(app, "library.place", {{"index", index}})); !placed)
            app.status(
                i18n::fill(app.ui_state.language, "Library: {}", i18n::tr(app.ui_state.language, placed.error())));
    }
}

}  // namespace brivane::ui::panels
