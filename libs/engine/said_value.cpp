/*
 * Converts translatable texts to and from JSON, and builds them from the format library's errors
 * and warnings. A text without forms has plain data for all its values; both directions keep to
 * that, so "forms" is written just when the text carries some and dropped on reading when they say
 * nothing more.
 */
#include "engine/said_value.h"

#include <nlohmann/json.hpp>

#include "engine/prefixed.h"
#include "format/package.h"

namespace brivane::engine {

namespace {

std::string_view form_name(Said::Form f) {
    switch (f) {
        case Said::Form::Data: return "data";
        case Said::Form::Decimal: return "decimal";
        case Said::Form::Text: return "text";
        case Said::Form::Code: return "code";
    }
    return "data";
}

// Comparing with a string is false for any other JSON type, so a number or null here also ends as
// Data.
Said::Form form_named(const json::Value& v) {
    if (v == "decimal") return Said::Form::Decimal;
    if (v == "text") return Said::Form::Text;
    if (v == "code") return Said::Form::Code;
    return Said::Form::Data;
}

}  // namespace

void add_said(json::Value& into, const Said& said) {
    into["key"] = said.key;
    into["args"] = said.args;
    if (said.forms.empty()) return;
    json::Value forms = json::Value::array();
    // Counted over the values, not over `forms`, so the two arrays have equal length.
    for (std::size_t i = 0; i < said.args.size(); ++i) forms.push_back(form_name(said.form(i)));
    into["forms"] = std::move(forms);
}

json::Value said_value(const Said& said) {
    json::Value out = json::Value::object();
    add_said(out, said);
    return out;
}

std::optional<Said> said_of(const json::Value& value) {
    if (!value.is_object()) return std::nullopt;
    const auto key = value.find("key");
    const auto args = value.find("args");
    if (key == value.end() || !key->is_string() || args == value.end() || !args->is_array()) return std::nullopt;
    Said out(key->get<std::string>());
    for (const json::Value& a : *args) {
        if (!a.is_string()) return std::nullopt;
        out.args.push_back(a.get<std::string>());
    }
    if (const auto forms = value.find("forms"); forms != value.end() && forms->is_array()) {
        bool plain = true;
        for (std::size_t i = 0; i < out.args.size(); ++i) {
            // Forms pair with values by position. Two values with ["code"] give Code and Data;
            // surplus forms are ignored.
            const Said::Form f = i < forms->size() ? form_named((*forms)[i]) : Said::Form::Data;
            out.forms.push_back(f);
            plain = plain && f == Said::Form::Data;
        }
        if (plain) out.forms.clear();
    }
    return out;
}

Said said_from(const format::FormatError& error) {
    // The order decides: a path wins over a template, and the bare message is used when there is
    // neither.
    if (!error.path().empty()) return said("{}: {}", error.path(), SystemText{error.cause()});
    if (!error.key().empty()) return Said(error.key(), error.args());
    return plain(error.message());
}

Said said_from(const pkg::Warning& warning) {
    if (warning.args.empty()) return plain(warning.key);
    return Said(warning.key, warning.args);
}

}  // namespace brivane::engine
