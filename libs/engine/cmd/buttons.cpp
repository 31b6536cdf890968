// The `button` and `form` rows: button actions and PDF form fields on any page item. Button
// pages are 0-based here and not checked against the document.

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/resources.h"
#include "engine/cmd/families.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::buttons {

namespace {

using Result = EngineResult<json::Value>;
using Action = doc::ButtonAction;

// What `button.set` stores: an action of the variant's alternative `kind` (none: no action).
struct Plan {
    // The position of the action's name in the `plain` list of `action_of`, which `store` switches
    // on. Empty means that the item's action is taken away.
    std::optional<std::size_t> kind;
    // Read for kind 0 (`page`) alone, as `url` is for kind 5; for the other kinds both keep their
    // defaults.
    std::uint64_t page = 0;
    std::string url;
};

// The plan an action name stands for, or the refusal.
EngineResult<Plan> action_of(const json::Value& params) {
    // Runs before any edit is opened, so a refused name, page or address leaves the document as it
    // was.
    constexpr std::string_view ID = "button.set";
    const std::string name = str_param(params, "action").value_or("nextPage");
    // The order is a contract with `store`: a name's index here is its case number there.
    // "lastPage" is at index 2, and case 2 builds GoToLastPage. A name put in the middle would
    // shift those after it onto the wrong actions.
    constexpr std::string_view plain[] = {"page", "firstPage", "lastPage", "nextPage", "previousPage", "url"};
    // "none" is not in the list, so it has to be caught before the lookup. The empty plan has no
    // `kind`, which makes `store` clear the slot.
    if (name == "none") return Plan{};
    const auto* at = std::ranges::find(plain, name);
    if (at == std::end(plain)) return std::unexpected(bad(ID, said("unknown action `{}`", name)));
    Plan plan{.kind = static_cast<std::size_t>(at - std::begin(plain)), .page = 0, .url = {}};
    if (name == "page") {
        const auto page = id_param(params, "page");
        if (!page) return std::unexpected(bad(ID, "`page` (0-based) required"));
        plan.page = *page;
    } else if (name == "url") {
        auto url = str_param(params, "url");
        if (!url) return std::unexpected(bad(ID, "`url` required"));
        if (auto why = doc::address_refusal(*url)) return std::unexpected(bad(ID, doc_said(*why)));
        plan.url = std::move(*url);
    }
    return plan;
}

// Builds the action in place (the alternatives without data are never moved: g++ 12 takes
// their storage for uninitialised).
void store(std::optional<Action>& slot, const Plan& plan) {
    if (!plan.kind) {
        slot.reset();
        return;
    }
    // An action already in the slot is kept and only its `value` is replaced; an empty slot first
    // gets a default action to build in.
    Action& a = slot ? *slot : slot.emplace();
    switch (*plan.kind) {
        case 0: a.value.emplace<Action::GoToPage>(Action::GoToPage{plan.page}); break;
        case 1: a.value.emplace<Action::GoToFirstPage>(); break;
        case 2: a.value.emplace<Action::GoToLastPage>(); break;
        case 3: a.value.emplace<Action::GoToNextPage>(); break;
        case 4: a.value.emplace<Action::GoToPreviousPage>(); break;
        // Index 5, "url", is the one index left over from the cases above.
        default: a.value.emplace<Action::GoToUrl>(Action::GoToUrl{plan.url}); break;
    }
}

// The label default field names are made from.
std::string_view label(doc::FieldKind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new field kind here. The return after the switch serves values outside the enumeration.
    switch (kind) {
        case doc::FieldKind::TextField: return "Text Field";
        case doc::FieldKind::CheckBox: return "Check Box";
        case doc::FieldKind::ComboBox: return "Combo Box";
        case doc::FieldKind::ListBox: return "List Box";
        case doc::FieldKind::Signature: return "Signature";
    }
    return "Field";
}

Result set(Session& session, const json::Value& params) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    auto action = action_of(params);
    if (!action) return std::unexpected(action.error());
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // The const lookup comes first, so an id that the document does not hold is passed over
        // and `item_mut` is not called for it.
        for (const doc::ItemId id : *listed)
            if (d.item(id)) store(d.item_mut(id)->button, *action);
        return json::Value{{"buttons", listed->size()}};
    });
}

Result clear(Session& session, const json::Value& params) {
    // Goes back through the `button.set` row instead of editing here, so target lookup and removal
    // follow one path. The id in this call has to match the row in `specs`.
    return session.execute("button.set", with_param(params, "action", "none"));
}

// Changes only what the parameters give: an item that is already a field keeps its other settings.
// The exception is `kind`, which is written each time, so a call without it turns an existing
// check box into a text field.
Result form_set(Session& session, const json::Value& params) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    doc::FieldKind kind = doc::FieldKind::TextField;
    if (const json::Value* given = member(params, "kind")) {
        auto read = json::from_value<doc::FieldKind>(*given);
        // A kind that cannot be read refuses the whole call, whereas `options`, `multiline` and
        // `required` of the wrong type are ignored further down.
        if (!read) return std::unexpected(bad("form.set", "`kind`: textField|checkBox|comboBox|listBox|signature"));
        kind = *read;
    }
    const std::optional<std::string> name = str_param(params, "name");
    const std::optional<std::string> value = str_param(params, "value");
    // These three point into `params` and stay valid for the edit below, which ends before this
    // function returns.
    const json::Value* options = member(params, "options");
    const json::Value* multiline = member(params, "multiline");
    const json::Value* required = member(params, "required");
    const std::optional<double> size = number_param(params, "fontSize");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Names in use before the edit, the targets' own included, so that a generated name does
        // not repeat one of them.
        std::set<std::string, std::less<>> taken;
        for (const doc::ItemId id : d.all_items())
            if (const doc::Item* item = d.item(id); item && item->formField) taken.insert(item->formField->name);
        for (std::size_t i = 0; i < listed->size(); ++i) {
            doc::Item* item = d.item(listed->at(i)) ? d.item_mut(listed->at(i)) : nullptr;
            if (!item) continue;
            doc::FormField field = item->formField.value_or(doc::FormField{});
            field.kind = kind;
            // With several targets the name gets the target's place in the list, from 1: "Email"
            // on three items gives Email1, Email2 and Email3. A missing item still uses up its
            // number, so without the second the names are Email1 and Email3.
            if (name) field.name = listed->size() > 1 ? fmt::format("{}{}", *name, i + 1) : *name;
            // Entered only when the field has no name yet and none was given, or an empty one was.
            // Tries the numbers upwards and takes the first free one: with "Check Box 1" and
            // "Check Box 3" taken, the field becomes "Check Box 2". A finite set of taken names
            // means that the loop ends.
            for (std::size_t n = 1; field.name.empty(); ++n) {
                std::string made = fmt::format("{} {}", label(kind), n);
                if (!taken.contains(made)) field.name = std::move(made);
            }
            // Recorded at once, so that the next unnamed target of this same call gets a different
            // name.
            taken.insert(field.name);
            if (value) field.value = *value;
            if (options && options->is_array()) {
                // An array replaces the old list as a whole, and an empty one clears it. Entries
                // that are not strings are dropped: ["a", 3, "b"] stores "a" and "b".
                field.options.clear();
                for (const json::Value& o : *options)
                    if (o.is_string()) field.options.push_back(o.get<std::string>());
            }
            if (multiline && multiline->is_boolean()) field.multiline = multiline->get<bool>();
            if (required && required->is_boolean()) field.required = required->get<bool>();
            // Negative sizes become 0, which stands for automatic size: -4 is stored as 0.
            if (size) field.fontSize = std::max(*size, 0.0);
            item->formField = std::move(field);
        }
        return json::Value{{"fields", listed->size()}};
    });
}

// Takes away the form field alone; the item and any button action on it stay.
Result form_clear(Session& session, const json::Value& params) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        for (const doc::ItemId id : *listed)
            if (d.item(id)) d.item_mut(id)->formField.reset();
        return json::Value();
    });
}

// Calls `visit` on every item of the document spreads, a group before its members.
template <class F>
EngineResult<json::Value> each_item(Session& session, F&& visit) {
    // Reads the active state directly and opens no edit, since the visitors get const items and
    // only add to `out`.
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const doc::ItemId id : state->doc->all_items())
        if (const doc::Item* item = state->doc->item(id)) visit(*item, out);
    return out;
}

Result form_list(Session& session, const json::Value&) {
    return each_item(session, [](const doc::Item& item, json::Value& out) {
        if (!item.formField) return;
        const doc::FormField& f = *item.formField;
        // Each inner pair starts with a string, so the JSON library builds one object from the
        // braces and not an array of arrays.
        out.push_back({{"id", item.id.value},
                       {"kind", json::enum_name(f.kind)},
                       {"name", f.name},
                       {"value", f.value},
                       {"options", f.options}});
    });
}

Result button_list(Session& session, const json::Value&) {
    return each_item(session, [](const doc::Item& item, json::Value& out) {
        if (!item.button) return;
        out.push_back({{"id", item.id.value}, {"name", item.name}, {"action", json::to_value(*item.button)}});
    });
}

}  // namespace

// The rows that change the document need a selection and set `logged` and `edits`; the two lists
// need only an open document and set neither.
Rows specs() {
    const std::vector<std::string_view> menu{"Object", "Interactive"};
    return {
        {.id = "button.set",
         .label = "Convert to Button",
         .menu = menu,
         .params = "{ids?, action: page|firstPage|lastPage|nextPage|previousPage|url|none, page?: index, url?: text} — "
                   "the selected objects act on release in interactive PDF",
         .enabled = has_selection,
         .run = set,
         .logged = true,
         .edits = true},
        {.id = "button.clear",
         .label = "Convert to Object",
         .menu = menu,
         .params = "{ids?}",
         .enabled = has_selection,
         .run = clear,
         .logged = true,
         .edits = true},
        {.id = "form.set",
         .label = "Convert to Form Field",
         .menu = menu,
         .params = "{ids?, kind: textField|checkBox|comboBox|listBox|signature, name?: text, value?: text, options?: "
                   "[string], multiline?: bool, required?: bool, fontSize?: 0–1296 (pt; 0 = auto)} — interactive PDF "
                   "form fields",
         .enabled = has_selection,
         .run = form_set,
         .logged = true,
         .edits = true},
        {.id = "form.clear",
         .label = "Convert to Object",
         .params = "{ids?} — no longer a form field",
         .enabled = has_selection,
         .run = form_clear,
         .logged = true,
         .edits = true},
        {.id = "form.list",
         .label = "Form Fields",
         .params = "{} → [{id, kind, name, value, options}]",
         .enabled = has_doc,
         .run = form_list},
        {.id = "button.list",
         .label = "Buttons",
         .params = "{} → [{id, name, action}]",
         .enabled = has_doc,
         .run = button_list},
    };
}

}  // namespace brivane::engine::cmd::buttons
