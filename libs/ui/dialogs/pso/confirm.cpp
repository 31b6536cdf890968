#include "ui/dialogs/pso/confirm.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/i18n.h"
#include "ui/panels/character.h"
#include "ui/widgets.h"

namespace brivane::ui::dialogs {

ParagraphStyleCommands paragraph_style_commands(const Dialog& d) {
    const std::string name = d.s("name");
    json::Value edit = {{"name", name}, {"para", json::Value::object()}, {"chars", json::Value::object()}};
    for (const auto& [key, value] : d.fields) {
        if (key.size() < 2) continue;
        if (key.starts_with("p.")) edit["para"][key.substr(2)] = value;
        else if (key.starts_with("c.")) edit["chars"][key.substr(2)] = value;
    }
    if (const std::string based_on = d.s("basedOn"); !based_on.empty())
        edit["basedOn"] = based_on == "[No Paragraph Style]" ? json::Value() : json::Value(based_on);
    const std::string rename = d.s("rename");
    const bool renamed = !rename.empty() && rename != name;
    if (renamed) edit["rename"] = rename;

    ParagraphStyleCommands out{std::move(edit), std::nullopt};
    if (d.fields.contains("x.tag")) {
        const std::string tag = d.s("x.tag");
        out.export_tag = json::Value{
            {"style", renamed ? rename : name}, {"tag", tag == "[Automatic]" ? "" : tag}, {"class", d.s("x.class")}};
    }
    return out;
}

// Why a bounded character attribute of the edit is refused (a size of 0 or -5 would make the
// text vanish), none when every one lies within the interface's bounds.
std::optional<std::string> out_of_bounds(const Dialog& d) {
    for (const auto& [attribute, label] :
         {std::pair{"size", "Size:"}, std::pair{"leading", "Leading:"}, std::pair{"tracking", "Tracking:"}}) {
        const auto it = d.fields.find(std::string("c.") + attribute);
        if (it == d.fields.end()) continue;
        const json::Value& v =
            attribute == std::string_view("leading") && it->second.is_object() && it->second.contains("value")
                ? it->second["value"]
                : it->second;
        if (!v.is_number()) continue;
        const double x = v.get<double>();
        const auto bounds = panels::properties::character_bounds(attribute);
        if (bounds && !(x >= bounds->min && x <= bounds->max)) {
            const std::string_view lang = i18n::french_flag().load(std::memory_order_relaxed) ? "fr" : "";
            // The numbers as the interface writes them ("0,1" in French), the bound in the
            // field's unit.
            const std::string unit = attribute == std::string_view("tracking") ? "" : " pt";
            return fmt::format("{} {}", i18n::tr(lang, label),
                               x < bounds->min ? widgets::num::too_small(number_text(x), number_text(bounds->min) + unit)
                                               : widgets::num::too_large(number_text(x), number_text(bounds->max) + unit));
        }
    }
    return std::nullopt;
}

Confirmed confirm_paragraph_style_options(BrivaneApp& app, const Dialog& d) {
    if (auto why = out_of_bounds(d)) {
        app.refuse(*why);
        app.ui_state.open_dialog = d;
        return std::unexpected(*why);
    }
    // A GREP style the engine could not read would style nothing: refused before anything is sent.
    if (const auto found = d.fields.find("p.grepStyles"); found != d.fields.end() && found->second.is_array())
        for (const json::Value& entry : found->second) {
            const json::Value* pattern = entry.is_object() && entry.contains("pattern") ? &entry["pattern"] : nullptr;
            if (!pattern || !pattern->is_string()) continue;
            const std::string text = pattern->get<std::string>();
            if (auto why = regex_refusal(text))
                return kept_on_failure(app, d,
                                       engine::said("GREP style \u201c{}\u201d: {}", text, engine::SystemText{*why}));
        }
    ParagraphStyleCommands commands = paragraph_style_commands(d);
    // An edit that sets nothing leaves the document as it is: no command, no undo step.
    const json::Value& edit = commands.edit;
    if (edit["para"].empty() && edit["chars"].empty() && !edit.contains("basedOn") && !edit.contains("rename") &&
        !commands.export_tag)
        return json::Value();
    Confirmed edited = app.run("style.paragraph.edit", std::move(commands.edit));
    if (!edited) {
        // The status says why; the user mends the field rather than typing everything again.
        app.ui_state.open_dialog = d;
        return edited;
    }
    if (!commands.export_tag) return edited;
    if (auto tagged = app.run("style.exportTag", std::move(*commands.export_tag)); !tagged)
        return std::unexpected(tagged.error());
    return edited;
}

}  // namespace brivane::ui::dialogs
