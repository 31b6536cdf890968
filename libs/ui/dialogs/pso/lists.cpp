/*
 * Draws an editable list from a constant List description that pairs the field and attribute to
 * read with the row editor to call. Rows edit a working copy and report through one shared
 * RowEdit; draw_list then applies the removal and the addition and stores the array in the
 * dialog's fields. The next frame starts again from that field.
 */
#include "ui/dialogs/pso/lists.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/pso/frame.h"
#include "ui/dialogs/pso/row_editors.h"
#include "ui/kit/widgets.h"

namespace brivane::ui::dialogs::pso {

namespace {

using Row = void (*)(json::Value&, std::size_t, std::span<const std::string>, RowEdit&);

struct List {
    ListKind kind;
    std::string_view key;
    std::string_view attribute;
    std::string_view heading;
    std::string_view add;
    Row row;
};

constexpr List NESTED{ListKind::Nested, "p.nestedStyles", "nestedStyles", "Nested Styles", "New Nested Style",
                      &nested_style_row};
constexpr List NESTED_LINES{ListKind::NestedLine, "p.nestedLineStyles", "nestedLineStyles", "Nested Line Styles",
                            "New Line Style", &nested_line_row};
constexpr List GREP{ListKind::Grep, "p.grepStyles", "grepStyles", "GREP Styles", "New GREP Style", &grep_row};

void draw_list(Context& c, const List& list) {
    heading(list.heading, 12);
    const json::Value shown = c.shown(list.key, list.attribute);
    // Null or any other non-array value gives an empty list, to which entries can still be added.
    json::Value copy = shown.is_array() ? shown : json::Value::array();
    RowEdit edit;
    ImGui::PushID(list.key.data(), list.key.data() + list.key.size());
    for (std::size_t i = 0; i < copy.size(); ++i) list.row(copy[i], i, c.char_styles, edit);
    // Erasing waits until all rows are drawn, so no index shifts under the loop: removing row 1 of
    // 3 still draws row 2, which becomes row 1 in the next frame.
    if (edit.remove && *edit.remove < copy.size()) {
        copy.erase(*edit.remove);
        edit.changed = true;
    }
    if (kit::button(list.add).clicked) {
        copy.push_back(new_entry(list.kind, c.char_styles));
        edit.changed = true;
    }
    ImGui::PopID();
    // Without a change nothing is written, so merely showing the list does not turn an inherited
    // one into the style's own.
    if (edit.changed) c.dialog.fields.insert_or_assign(std::string(list.key), std::move(copy));
}

}  // namespace

json::Value new_entry(ListKind kind, std::span<const std::string> char_styles) {
    const std::string style = char_styles.size() >= 2 ? char_styles[1] : std::string();
    switch (kind) {
        case ListKind::Nested:
            return {{"style", style}, {"through", true}, {"count", 1}, {"until", {{"kind", "words"}}}};
        case ListKind::NestedLine: return {{"style", style}, {"lines", 1}};
        case ListKind::Grep: return {{"style", style}, {"pattern", "\\d+"}};
    }
    return json::Value::object();
}

void nested_lists(Context& c) {
    draw_list(c, NESTED);
    ImGui::Dummy(ImVec2(0, 8));
    draw_list(c, NESTED_LINES);
}

void grep_list(Context& c) { draw_list(c, GREP); }

}  // namespace brivane::ui::dialogs::pso
