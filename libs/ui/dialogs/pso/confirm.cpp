#include "ui/dialogs/pso/confirm.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ui/app.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"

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

Confirmed confirm_paragraph_style_options(BrivaneApp& app, const Dialog& d) {
    // A GREP style the engine could not read would style nothing: refused before anything is sent.
    if (const auto found = d.fields.find("p.grepStyles"); found != d.fields.end() && found->second.is_array())
        for (const json::Value& entry : found->second) {
            const json::Value* pattern = entry.is_object() && entry.contains("pattern") ? &entry["pattern"] : nullptr;
            if (!pattern || !pattern->is_string()) continue;
            const std::string text = pattern->get<std::string>();
            if (auto why = regex_refusal(text))
                return kept_on_failure(app, d, std::unexpected(fmt::format("GREP style `{}`: {}", text, *why)));
        }
    ParagraphStyleCommands commands = paragraph_style_commands(d);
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
