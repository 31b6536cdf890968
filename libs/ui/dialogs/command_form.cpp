#include "ui/dialogs/command_form.h"

#include <algorithm>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/text.h"
#include "engine/cmd/spec.h"
#include "json/parse.h"
#include "json/utf8.h"
#include "ui/app.h"
#include "ui/i18n.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/kit/log.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"

namespace brivane::ui::dialogs {

namespace command_form_parts {

namespace utf8 = json::utf8;

bool opener(char c) { return c == '(' || c == '[' || c == '{'; }
bool closer(char c) { return c == ')' || c == ']' || c == '}'; }

// A parameter name: ASCII letters, digits and "_", not empty and not starting with a digit.
bool param_name(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The byte length of the white space character at s[i], 0 when there is none.
std::size_t white_at(std::string_view s, std::size_t i) {
    std::size_t j = i;
    return utf8::is_white_space(utf8::next(s, j)) ? j - i : 0;
}

// The entries of the first braced group, split at the commas outside brackets.
std::vector<std::string_view> entries(std::string_view signature) {
    const std::size_t open = signature.find('{');
    if (open == std::string_view::npos) return {};
    std::vector<std::string_view> out;
    std::size_t start = open + 1;
    int depth = 1;
    std::size_t i = open + 1;
    for (; i < signature.size(); ++i) {
        const char c = signature[i];
        if (opener(c)) {
            ++depth;
        } else if (closer(c)) {
            if (--depth == 0) break;
        } else if (c == ',' && depth == 1) {
            out.push_back(signature.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(signature.substr(start, i - start));
    return out;
}

// The first word of a hint, up to white space.
std::string_view first_word(std::string_view hint) {
    for (std::size_t i = 0; i < hint.size();) {
        if (white_at(hint, i)) return hint.substr(0, i);
        std::size_t j = i;
        (void)utf8::next(hint, j);
        i = j;
    }
    return hint;
}

std::vector<std::string> choices_of(std::string_view hint) {
    const std::string_view word = first_word(hint);
    if (word.find('|') == std::string_view::npos) return {};
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = word.find('|', start);
        const std::string_view alternative = word.substr(start, bar == std::string_view::npos ? bar : bar - start);
        if (!param_name(alternative)) return {};
        out.emplace_back(alternative);
        if (bar == std::string_view::npos) return out;
        start = bar + 1;
    }
}

bool yes_no(std::string_view hint) {
    return hint.size() >= 4 && (hint.starts_with("bool") || (hint.size() >= 10 && hint.starts_with("true|false")) ||
                                (hint.starts_with("true") && hint.size() < 6));
}

std::optional<CommandField> field_of(std::string_view entry) {
    entry = utf8::trim(entry);
    std::size_t end = 0;
    while (end < entry.size() && !white_at(entry, end) && entry[end] != '(' && entry[end] != ':') {
        std::size_t j = end;
        (void)utf8::next(entry, j);
        end = j;
    }
    std::string_view name = entry.substr(0, end);
    std::string_view rest = utf8::trim(entry.substr(end));
    if (rest.size() > 1 && rest.front() == '(' && rest.back() == ')') rest = rest.substr(1, rest.size() - 2);
    else if (rest.starts_with(':')) rest.remove_prefix(1);
    CommandField field;
    field.hint = std::string(utf8::trim(rest));
    field.optional = name.ends_with('?');
    while (name.ends_with('?')) name.remove_suffix(1);
    if (!param_name(name)) return std::nullopt;
    field.name = std::string(name);
    field.is_bool = yes_no(field.hint);
    if (!field.is_bool) field.choices = choices_of(field.hint);
    return field;
}

// The command id of a form: its dialog id after "cmd:".
std::string_view command_id(const Dialog& dialog) {
    return std::string_view(dialog.id).substr(std::min<std::size_t>(4, dialog.id.size()));
}

std::vector<CommandField> fields_of(const Dialog& dialog) {
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(command_id(dialog));
    return spec ? command_fields(spec->params) : std::vector<CommandField>{};
}

// A text parameter as sent: the JSON value it reads as, unless that is a JSON string.
std::optional<json::Value> typed_value(std::string_view text) {
    const std::string_view trimmed = utf8::trim(text);
    if (trimmed.empty()) return std::nullopt;
    if (auto read = json::parse(trimmed); read && !read->is_string()) return std::move(*read);
    return json::Value(std::string(trimmed));
}

}  // namespace command_form_parts

std::vector<CommandField> command_fields(std::string_view signature) {
    std::vector<CommandField> out;
    for (std::string_view entry : command_form_parts::entries(signature)) {
        std::optional<CommandField> field = command_form_parts::field_of(entry);
        if (!field) continue;
        if (std::ranges::any_of(out, [&](const CommandField& f) { return f.name == field->name; })) continue;
        out.push_back(std::move(*field));
    }
    return out;
}

std::string humanize(std::string_view name) {
    std::string out;
    bool first = true;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t start = i;
        const char32_t c = json::utf8::next(name, i);
        if (c == json::utf8::INVALID) {
            out.append(name.substr(start, i - start));
        } else if (first) {
            doc::text::append_upper(out, c);
        } else if (doc::text::is_uppercase(c)) {
            out.push_back(' ');
            doc::text::append_lower(out, c);
        } else {
            out.append(name.substr(start, i - start));
        }
        first = false;
    }
    return out;
}

json::Value command_args(const Dialog& dialog) {
    json::Value params = json::Value::object();
    for (const CommandField& field : command_form_parts::fields_of(dialog)) {
        auto it = dialog.fields.find(field.name);
        if (it == dialog.fields.end()) continue;
        if (it->second.is_boolean()) {
            params[field.name] = it->second;
        } else if (it->second.is_string()) {
            if (auto value = command_form_parts::typed_value(it->second.get_ref<const std::string&>()))
                params[field.name] = std::move(*value);
        }
    }
    return params;
}

void command_form(BrivaneApp& app, Dialog& dialog) {
    const std::vector<CommandField> fields = command_form_parts::fields_of(dialog);
    if (!fields.empty() && begin_grid("cmdform", 2)) {
        for (const CommandField& field : fields) {
            cell();
            // A required field's label is marked with " *".
            const std::string name = kit::shown_text(humanize(field.name));
            const std::string shown = field.optional ? name : i18n::fill(app.ui_state.language, "{} *", name);
            label(shown);
            cell();
            ImGui::PushID(field.name.c_str());
            if (field.is_bool) {
                check(dialog, field.name, "");
                // The caption is empty: the box is found in the widget log by its parameter.
                kit::log_item("checkbox", field.name, "", true, dialog.b(field.name));
            } else if (!field.choices.empty()) {
                std::vector<Option> options{{"", "\u2014"}};
                for (const std::string& choice : field.choices)
                    options.push_back({choice, kit::shown_text(humanize(choice))});
                combo(dialog, field.name, options);
            } else {
                std::string text = dialog.s(field.name);
                // The parameter's hint is the command table's English: shown in French only where
                // the table translates it.
                const std::string hint = app.ui_state.language.empty()
                                             ? field.hint
                                             : std::string(i18n::french_lookup(field.hint).value_or(""));
                if (kit::TextField::singleline(field.name).width(240).hint(hint).show(text).changed)
                    dialog.fields.insert_or_assign(field.name, text);
            }
            ImGui::PopID();
        }
        end_grid();
    }
    status_line(dialog);
}

Confirmed confirm_command_form(BrivaneApp& app, const Dialog& dialog) {
    const std::string id(command_form_parts::command_id(dialog));
    return kept_on_failure(app, dialog, app.run(id, command_args(dialog)));
}

}  // namespace brivane::ui::dialogs
