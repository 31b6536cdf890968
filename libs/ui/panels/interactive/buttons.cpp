/*
 * Draws the button settings and then the form-field settings of the first selected object, and
 * turns changes into "button.set", "form.set" and "form.clear" commands. button_view flattens the
 * stored action into a kind, page and URL. The controls are drawn from that view, and a change
 * collects new parameters that are sent once after the button controls. form_section works on its
 * own copy of the field and keeps half-typed texts in kit::memory() until a text field is left.
 * The small converters between them hold no state.
 */
#include "ui/panels/interactive/buttons.h"

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/interactive.h"
#include "doc/item/item.h"
#include "engine/session.h"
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
#include "ui/widgets.h"

namespace brivane::ui::panels::interactive {

namespace {

// The form field's texts being typed: name, default value, choices.
struct FormEdit {
    // Choices are held as one comma-separated text, as typed, and become a list only when sent.
    std::string name, value, choices;
};

// A drop-down of `choices` under `id`, `current` shown; the index chosen this frame.
std::optional<std::size_t> choice_dropdown(const char* id, const ActionChoice* choices, std::size_t count,
                                           std::size_t current) {
    // `current` must be below `count`, since it indexes the labels directly; index_of gives such
    // an index for a non-empty table.
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < count; ++i) labels.push_back(kit::shown_text(choices[i].label));
    ImGui::PushID(id);
    const std::optional<std::size_t> picked = widgets::dropdown_list(labels[current], labels, current, 170);
    ImGui::PopID();
    return picked;
}

// An unknown kind falls back to entry 0, which in both tables is the "not a button" or "not a form
// field" entry.
std::size_t index_of(const ActionChoice* choices, std::size_t count, std::string_view kind) {
    for (std::size_t i = 0; i < count; ++i)
        if (choices[i].kind == kind) return i;
    return 0;
}

// The inverse of split_choices for plain options: {"a", "b"} gives "a, b". An option that itself
// holds a comma comes back as two when the text is split again.
std::string joined(const std::vector<std::string>& options) {
    std::string out;
    for (const std::string& o : options) out += (out.empty() ? "" : ", ") + o;
    return out;
}

void form_section(BrivaneApp& app, std::uint64_t id, const std::optional<doc::FormField>& field) {
    kit::label("Form Field");
    ImGui::SameLine();
    // The enum's value indexes its JSON names, so the kind compared with FIELD_KINDS is the same
    // text the commands take. Without a field the empty kind matches entry 0.
    const std::string_view kind = field ? json_names(doc::FieldKind{})[static_cast<std::size_t>(field->kind)] : "";
    const std::size_t current = index_of(FIELD_KINDS, std::size(FIELD_KINDS), kind);
    if (const auto picked = choice_dropdown("form_kind", FIELD_KINDS, std::size(FIELD_KINDS), current)) {
        // Entry 0 has an empty kind and stands for no field, so it clears the field instead of
        // setting one.
        if (*picked == 0) (void)app.run("form.clear", json::Value::object());
        else (void)app.run("form.set", {{"kind", FIELD_KINDS[*picked].kind}});
    }
    // `field` was read before the command above, so a kind chosen this frame does not change the
    // controls drawn below.
    if (!field) return;

    // The object's id is part of the key, so texts typed for one object do not show up on another.
    const kit::MemoryKey key = kit::text_key({"form_edit", std::to_string(id)});
    // A stored edit takes precedence over the field's own values; these are used only when nothing
    // is stored.
    FormEdit edit = kit::memory().get<FormEdit>(key) ? *kit::memory().get<FormEdit>(key)
                                           : FormEdit{field->name, field->value, joined(field->options)};
    // Set when a text field loses focus. The `|=` does not short-circuit, so the later fields are
    // still drawn once it is true.
    bool left = false;
    kit::label("Name");
    ImGui::SameLine();
    left |= kit::TextField::singleline("form_name").width(150).show(edit.name).deactivated;
    if (field->kind == doc::FieldKind::CheckBox) {
        // A check box has no default text: its state is kept in the value, sent as "On" when
        // ticked and as an empty text when not.
        bool ticked = field->starts_ticked();
        if (kit::checkbox("Checked by default", ticked).clicked)
            (void)app.run("form.set", {{"kind", "checkBox"}, {"value", ticked ? "On" : ""}});
    } else if (field->kind != doc::FieldKind::Signature) {
        kit::label("Default");
        ImGui::SameLine();
        left |= kit::TextField::singleline("form_default").width(150).show(edit.value).deactivated;
    }
    // Only these two kinds show the choices, but the commit below sends the options for the other
    // kinds as well, taken from the stored field.
    if (field->kind == doc::FieldKind::ComboBox || field->kind == doc::FieldKind::ListBox) {
        kit::label("Choices");
        ImGui::SameLine();
        const kit::TextFieldResponse r = kit::TextField::singleline("form_choices").width(150).show(edit.choices);
        kit::tooltip(r.item, kit::shown_text("Separated by commas"));
        left |= r.deactivated;
    }
    bool required = field->required;
    if (kit::checkbox("Required", required).clicked)
        (void)app.run("form.set", {{"kind", kind}, {"required", required}});
    if (field->kind == doc::FieldKind::TextField) {
        bool multiline = field->multiline;
        if (kit::checkbox("Multiline", multiline).clicked)
            (void)app.run("form.set", {{"kind", "textField"}, {"multiline", multiline}});
    }
    // Leaving one text field sends the three texts together, so a single command carries the whole
    // edit.
    if (left) {
        (void)app.run("form.set",
                      {{"kind", kind}, {"name", edit.name}, {"value", edit.value}, {"options", split_choices(edit.choices)}});
        // Dropping the copy makes the next frame start from the document again, which shows what
        // the command really stored.
        kit::memory().remove(key);
    } else {
        kit::memory().set(key, std::move(edit));
    }
}

}  // namespace

// The kinds set here must match those in BUTTON_ACTIONS, or index_of would show the object as "Not
// a button". They are string literals, so the string_view in the view stays valid after the action
// is gone.
ButtonView button_view(const std::optional<doc::ButtonAction>& action) {
    ButtonView view;
    // No action leaves the defaults: kind "none", page 0 and an empty URL.
    if (!action) return view;
    using A = doc::ButtonAction;
    if (const auto* page = std::get_if<A::GoToPage>(&action->value)) {
        view.kind = "page";
        view.page = page->page;
    } else if (std::holds_alternative<A::GoToFirstPage>(action->value)) view.kind = "firstPage";
    else if (std::holds_alternative<A::GoToLastPage>(action->value)) view.kind = "lastPage";
    else if (std::holds_alternative<A::GoToNextPage>(action->value)) view.kind = "nextPage";
    else if (std::holds_alternative<A::GoToPreviousPage>(action->value)) view.kind = "previousPage";
    else if (const auto* url = std::get_if<A::GoToUrl>(&action->value)) {
        view.kind = "url";
        view.url = url->url;
    }
    return view;
}

json::Value chosen_action_args(std::string_view kind, const ButtonView& view) {
    return {{"action", kind}, {"page", view.page}, {"url", view.url.empty() ? std::string("https://") : view.url}};
}

// With 10 pages, 3 gives index 2 and 99 gives 9. With 0 pages the upper bound is still 1, so the
// result is 0.
std::optional<std::uint64_t> page_index(double shown, std::uint64_t pages) {
    // A NaN has no place in the range, so it is refused before the clamp and the conversion to an
    // integer.
    if (!std::isfinite(shown)) return std::nullopt;
    const double last = static_cast<double>(std::max<std::uint64_t>(pages, 1));
    // The clamp's lower bound of 1 keeps the unsigned subtraction from wrapping below zero.
    return widgets::saturate<std::uint64_t>(widgets::num::clamp(shown, 1, last)) - 1;
}

// " a, b ,,c" gives "a", "b" and "c"; the piece between the two neighbouring commas is empty and
// is dropped. An empty text gives an empty list.
std::vector<std::string> split_choices(std::string_view typed) {
    std::vector<std::string> out;
    constexpr std::string_view SPACE = " \t\r\n\f\v";
    while (true) {
        const std::size_t comma = typed.find(',');
        // Without a comma the position is npos, and substr then takes the whole rest as the last
        // piece.
        std::string_view piece = typed.substr(0, comma);
        const std::size_t from = piece.find_first_not_of(SPACE);
        // The length is last minus first plus one: in " ab " the letters stand at 1 and 2, so two
        // characters are kept.
        if (from != std::string_view::npos) out.emplace_back(piece.substr(from, piece.find_last_not_of(SPACE) - from + 1));
        if (comma == std::string_view::npos) break;
        typed.remove_prefix(comma + 1);
    }
    return out;
}

void buttons(BrivaneApp& app) {
    const theme::Tokens t = theme::current();
    const engine::DocState* state = app.session.active_state();
    // The selection must be known to be non-empty before front() is read below.
    if (!state || !state->doc || state->selection.items.empty()) {
        detail::text_label("Select an object to make it a button.", 11, t.text_dim);
        return;
    }
    const doc::Document& d = *state->doc;
    const std::uint64_t id = state->selection.items.front().value;
    const doc::Item* item = d.item(state->selection.items.front());
    // The view and the field are copies, so form_section can still read them after "button.set"
    // has changed the document. An id that finds no item reads as no button and no field.
    const ButtonView view = button_view(item ? item->button : std::nullopt);
    const std::optional<doc::FormField> field = item ? item->formField : std::nullopt;
    // Each object's fields and drop-downs their own.
    ImGui::PushID(static_cast<int>(id));

    // At most one "button.set" a frame: the last control changed wins.
    std::optional<json::Value> pending;
    kit::label("On Release");
    ImGui::SameLine();
    const std::size_t current = index_of(BUTTON_ACTIONS, std::size(BUTTON_ACTIONS), view.kind);
    if (const auto picked = choice_dropdown("button_action", BUTTON_ACTIONS, std::size(BUTTON_ACTIONS), current))
        pending = chosen_action_args(BUTTON_ACTIONS[*picked].kind, view);

    if (view.kind == "url") {
        // The text lives in memory and is edited in place through the reference; the stored URL
        // only fills it the first time.
        std::string& url = kit::memory().get_or(kit::text_key({"button_url", std::to_string(id)}), view.url);
        const kit::TextFieldResponse r = kit::TextField::singleline("button_url").show(url);
        // Leaving the field with the text unchanged sends nothing.
        if (r.deactivated && url != view.url) pending = json::Value{{"action", "url"}, {"url", url}};
    } else if (view.kind == "page") {
        // Pages are counted across the spreads, as the action's page index runs through the whole
        // document.
        std::uint64_t pages = 0;
        for (const auto& spread : d.spreads) pages += spread->pages.size();
        kit::label("Page");
        ImGui::SameLine();
        // The field shows pages from 1: stored page 4 appears as 5, and dragging it to 7 sends 6
        // through page_index.
        const widgets::DragField drag{.id = "button_page",
                                      .key = "button_page",
                                      .value = static_cast<double>(view.page) + 1,
                                      .min = 1,
                                      .max = static_cast<double>(std::max<std::uint64_t>(pages, 1)),
                                      .speed = 0.2,
                                      .width = 70};
        if (const widgets::DragField::Moved moved = widgets::DragField::show(drag); moved.value)
            if (const std::optional<std::uint64_t> page = page_index(*moved.value, pages); page && *page != view.page)
                pending = json::Value{{"action", "page"}, {"page", *page}};
    }
    // Sent only after the button controls are drawn; a refusal goes to the status bar in the
    // user's language.
    if (pending)
        if (auto set = app.run("button.set", *pending); !set)
            app.status(i18n::fill(app.ui_state.language, "Buttons: {}", i18n::tr(app.ui_state.language, set.error())));
    detail::text_label("Buttons act in interactive PDF export.", 10.5f, t.text_dim);
    ImGui::Separator();

    form_section(app, id, field);
    ImGui::PopID();
}

}  // namespace brivane::ui::panels::interactive
