#include "ui/dialogs/command_form.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/text.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/spec.h"
#include "engine/quendrel/image_toc.h"
#include "engine/session.h"
#include "geom/typed.h"
#include "json/parse.h"
#include "json/utf8.h"
#include "ui/actions/run_ui.h"
#include "ui/app.h"
#include "ui/canvas/view.h"
#include "ui/dialogs/dialog.h"
#include "ui/dialogs/fields.h"
#include "ui/dialogs/index.h"
#include "ui/dialogs/page_names.h"
#include "ui/i18n.h"
#include "ui/kit/log.h"
#include "ui/kit/text_field.h"
#include "ui/kit/widgets.h"
#include "ui/panels/paint_selection.h"
#include "ui/panels/properties/appearance.h"
#include "ui/theme.h"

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
    // A yes/no parameter's hint is "bool", "true|false" or its default, "true" or "false", each
    // perhaps followed by words.
    for (std::string_view word : {"bool", "true|false", "true", "false"})
        if (hint.starts_with(word) && (hint.size() == word.size() || white_at(hint, word.size()) ||
                                       hint[word.size()] == '(' || hint[word.size()] == ','))
            return true;
    return false;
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
    // The kind the table writes before a hint ("text (new name)", "id") is the engine's to check;
    // the field shows what follows it.
    for (std::string_view kind : {"text", "name", "string", "number", "id", "index", "count"}) {
        const std::string_view h = field.hint;
        if (!h.starts_with(kind)) continue;
        const std::string_view after = h.substr(kind.size());
        if (!after.empty() && !(after.starts_with(" (") && after.ends_with(')'))) continue;
        field.hint = after.empty() ? std::string() : std::string(after.substr(2, after.size() - 3));
        break;
    }
    field.is_bool = yes_no(field.hint);
    if (!field.is_bool) field.choices = choices_of(field.hint);
    return field;
}

// The command id of a form: its dialog id after "cmd:".
std::string_view command_id(const Dialog& dialog) {
    return std::string_view(dialog.id).substr(std::min<std::size_t>(4, dialog.id.size()));
}

// The parameter text of a form's command; empty for an id the table lacks.
std::string_view signature_of(const Dialog& dialog) {
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(command_id(dialog));
    return spec ? spec->params : std::string_view();
}

std::vector<CommandField> fields_of(const Dialog& dialog) { return command_fields(signature_of(dialog)); }

bool decimal_comma() { return i18n::french_flag().load(std::memory_order_relaxed); }

// A text parameter as sent: the number it reads as by the interface's rule, else the JSON value
// it reads as, unless that is a JSON string, else the text.
std::optional<json::Value> typed_value(std::string_view text) {
    const std::string_view trimmed = utf8::trim(text);
    if (trimmed.empty()) return std::nullopt;
    if (auto number = geom::parse_number(trimmed, decimal_comma())) return param_number(*number);
    if (auto read = json::parse(trimmed); read && !read->is_string()) return std::move(*read);
    return json::Value(std::string(trimmed));
}

// ---- number parameters

bool digit(char c) { return c >= '0' && c <= '9'; }

// The first word of a hint, up to white space, ",", ";" or "(".
std::string_view lead(std::string_view hint) {
    std::size_t i = 0;
    while (i < hint.size() && !white_at(hint, i) && hint[i] != ',' && hint[i] != ';' && hint[i] != '(') {
        std::size_t j = i;
        (void)utf8::next(hint, j);
        i = j;
    }
    return hint.substr(0, i);
}

bool starts_with_number(std::string_view w) {
    return !w.empty() && (digit(w[0]) || (w.size() > 1 && (w[0] == '-' || w[0] == '.') && digit(w[1])));
}

// Whether `word` stands in `text` as a word of its own (no ASCII letter either side).
bool mentions(std::string_view text, std::string_view word) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if ((at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end]))) return true;
    }
    return false;
}

// The first range written in a hint, "0..1" or "0–255".
std::optional<std::pair<double, double>> range_of(std::string_view hint) {
    const auto number_char = [](char c) { return digit(c) || c == '.' || c == '-'; };
    for (std::string_view dash : {std::string_view(".."), std::string_view("\u2013")}) {
        for (std::size_t at = hint.find(dash); at != std::string_view::npos; at = hint.find(dash, at + 1)) {
            std::size_t from = at, to = at + dash.size();
            while (from > 0 && number_char(hint[from - 1]) && !(dash == ".." && hint[from - 1] == '.')) --from;
            while (to < hint.size() && number_char(hint[to])) ++to;
            const auto low = geom::parse_number(hint.substr(from, at - from));
            const auto high = geom::parse_number(hint.substr(at + dash.size(), to - at - dash.size()));
            if (low && high && *low <= *high) return std::pair(*low, *high);
        }
    }
    return std::nullopt;
}

// A length field in `unit`: points held, the parameter in `unit`.
NumberParam length_in(geom::Unit unit) { return {widgets::NumKind::Measure(unit), geom::points_per_unit(unit)}; }

NumberParam plain(std::string suffix) { return {widgets::NumKind::Plain(std::move(suffix), 3)}; }

// The field's value as the parameter's, snapped to a millionth where a change of unit left dust
// (10 mm held as 28.3464… pt comes back as 10, not 9.999999999999998).
double to_param(const NumberParam& np, double field) {
    const double v = field / np.scale;
    const double snapped = std::round(v * 1e6) / 1e6;
    return std::abs(snapped - v) < 1e-9 ? snapped : v;
}

// The number a dialog field holds, in the field's terms: a JSON number, or a text that reads.
std::optional<double> held(const NumberParam& np, const json::Value& v) {
    if (v.is_number()) {
        const double d = v.get<double>() * np.scale;
        return std::isfinite(d) ? std::optional(d) : std::nullopt;
    }
    if (v.is_string()) return widgets::num::read(np.kind, v.get_ref<const std::string&>());
    return std::nullopt;
}

// What OK sends for a number parameter: nothing for a blank or absent value; else the number
// within the range (clamped, or refused with the reason where the kind refuses).
std::expected<std::optional<json::Value>, std::string> number_value(const NumberParam& np, const json::Value& v) {
    std::optional<double> field;
    if (v.is_string()) {
        const std::string& text = v.get_ref<const std::string&>();
        if (utf8::trim(text).empty()) return std::nullopt;
        // The field rule's own refusal, told apart from one a field left for the status bar.
        const std::optional<std::string> pending = widgets::num::take_refusal();
        field = widgets::num::committed(np.kind, text, std::nullopt, np.min, np.max);
        std::optional<std::string> why = widgets::num::take_refusal();
        if (pending) widgets::num::refuse(*pending);
        if (why) return std::unexpected(std::move(*why));
    } else if (v.is_number()) {
        field = held(np, v);
        if (field && np.kind.refuse_outside && (*field < np.min || *field > np.max))
            return std::unexpected(
                *field > np.max
                    ? widgets::num::too_large(widgets::NumKind::format(np.kind, *field),
                                              widgets::NumKind::format(np.kind, np.max))
                    : widgets::num::too_small(widgets::NumKind::format(np.kind, *field),
                                              widgets::NumKind::format(np.kind, np.min)));
        if (field) field = widgets::num::clamp(*field, np.min, np.max);
    }
    if (!field) return std::nullopt;
    return param_number(to_param(np, *field));
}

// A number parameter a person types otherwise than the command reads it, and the words that
// stand for its hint.
struct FormNumber {
    std::string_view command, field;
    NumberParam param;
    std::string_view hint;
};

const std::vector<FormNumber>& form_numbers() {
    using widgets::NumKind;
    static const std::vector<FormNumber> rows = {
        // One margin for every side, in points, never negative.
        {"layout.marginsAndColumns", "margins",
         {NumKind::Measure(geom::Unit::points).refusing(), 1, 0, engine::cmd::GEOMETRY_LIMIT},
         "All four sides"},
        {"layout.marginsAndColumns", "columns",
         {NumKind::Count(), 1, 1, static_cast<double>(engine::cmd::MAX_PAGE_COLUMNS)},
         ""},
        // The page number a section starts at, a whole number; left empty, the numbering goes on.
        {"layout.section", "startNumber", {NumKind::Count(), 1, 1, 4294967295.0}, "Empty: the numbering continues"},
    };
    return rows;
}

const FormNumber* form_number_row(std::string_view command, std::string_view field) {
    for (const FormNumber& row : form_numbers())
        if (row.command == command && row.field == field) return &row;
    return nullptr;
}

// Why OK cannot send the form: the parameter that refused and the reason, named by its label.
struct Refusal {
    std::string field;
    std::string why;
};

std::expected<json::Value, Refusal> args_of(const Dialog& dialog) {
    const std::string_view command = command_id(dialog);
    const std::string_view signature = signature_of(dialog);
    json::Value params = json::Value::object();
    for (const CommandField& field : command_fields(signature)) {
        if (!shown_param(field)) continue;
        auto it = dialog.fields.find(field.name);
        if (it == dialog.fields.end()) continue;
        // Filled from the document: what the user left as it was is the document's already.
        if (field.optional && !dialog.touched(field.name)) continue;
        if (const auto np = form_number(dialog, command, signature, field)) {
            auto value = number_value(*np, it->second);
            if (!value) return std::unexpected(Refusal{field.name, field_refusal(field_label(field.name), value.error())});
            if (*value) params[field.name] = std::move(**value);
        } else if (it->second.is_boolean()) {
            params[field.name] = it->second;
        } else if (it->second.is_string()) {
            // A page is named as the window names it, never read as a sum ("4-5" is a range).
            const std::string_view text = it->second.get_ref<const std::string&>();
            if (page_param(command, field.name)) {
                if (!utf8::is_blank(text)) params[field.name] = std::string(utf8::trim(text));
            } else if (auto value = typed_value(text)) {
                params[field.name] = std::move(*value);
            }
        }
    }
    return params;
}

// The selected item's (else the caret's frame's) corners, as the Properties panel's corner link
// shows them.
Dialog corner_options(const BrivaneApp& app) {
    if (const doc::Item* item = panels::first_target_item(app))
        return panels::properties::corner_options_dialog(item->corners.corners[0].shape, item->corners.corners[0].size);
    return Dialog::new_("cmd:object.cornerOptions", json::Value::object());
}

// The current page's margins (one length when the four sides are alike), columns and gutter,
// shown in the document's unit.
Dialog margins_and_columns(const BrivaneApp& app) {
    const std::string id = "cmd:layout.marginsAndColumns";
    const engine::DocState* state = app.session.active_state();
    const doc::Page* page =
        state && state->doc ? engine::quendrel::find_page(*state->doc, canvas::current_page(app).value_or(0)) : nullptr;
    if (!page) return Dialog::new_(id, json::Value::object());
    const doc::Margins& m = page->margins;
    json::Value fields = {{"columns", page->columns.count}, {"gutter", param_number(page->columns.gutter)}};
    if (m.top == m.bottom && m.top == m.inside && m.top == m.outside) fields["margins"] = param_number(m.top);
    Dialog d = Dialog::prefilled(id, fields);
    const geom::Unit unit = state->doc->settings->horizontalUnits;
    for (const char* key : {"margins", "gutter"}) d.units.insert_or_assign(key, unit);
    return d;
}

// A form whose command acts on the selected text, with that text in `key`.
Dialog with_selected_text(const BrivaneApp& app, std::string_view id, const char* key) {
    json::Value fields = json::Value::object();
    if (const std::string text = selected_text(app); !text.empty()) fields[key] = text;
    return Dialog::prefilled(fmt::format("cmd:{}", id), fields);
}

// A form whose command acts on a page, with the page in view named as the window names it.
Dialog at_current_page(const BrivaneApp& app, std::string_view id, const char* key) {
    json::Value fields = json::Value::object();
    if (app.session.active_state())
        fields[key] = app.session.page_label(canvas::current_page(app).value_or(0));
    return Dialog::prefilled(fmt::format("cmd:{}", id), fields);
}

// The selected item's (else the caret's frame's) export options and alternative text.
Dialog export_options(const BrivaneApp& app) {
    const doc::Item* item = panels::first_target_item(app);
    if (!item) return Dialog::new_("cmd:object.exportOptions", json::Value::object());
    const doc::ExportOptions& o = item->exportOptions;
    return Dialog::prefilled("cmd:object.exportOptions", {{"artifact", o.artifact},
                                                          {"rasterize", o.rasterize},
                                                          {"align", o.align},
                                                          {"pageBreakBefore", o.pageBreakBefore},
                                                          {"altText", item->altText}});
}

// The selected item's (else the caret's frame's) feather width, in the document's unit.
Dialog feather(const BrivaneApp& app) {
    const doc::Item* item = panels::first_target_item(app);
    if (!item) return Dialog::new_("cmd:object.feather", json::Value::object());
    Dialog d = Dialog::prefilled("cmd:object.feather", {{"width", param_number(std::max(item->effects.feather, 0.0))}});
    d.units.insert_or_assign("width", app.session.active_state()->doc->settings->horizontalUnits);
    return d;
}

}  // namespace command_form_parts

bool shown_param(const CommandField& field) { return field.name != "ids"; }

std::optional<NumberParam> form_number(const Dialog& dialog, std::string_view command, std::string_view signature,
                                       const CommandField& field) {
    const command_form_parts::FormNumber* row = command_form_parts::form_number_row(command, field.name);
    std::optional<NumberParam> np = row ? std::optional(row->param) : number_param(command, signature, field);
    // A length the command takes in points is shown in the unit the form gives it.
    if (np && np->kind.tag == widgets::NumKind::Tag::Measure && np->scale == 1)
        if (const auto unit = dialog.units.find(field.name); unit != dialog.units.end()) np->kind.unit = unit->second;
    return np;
}

Dialog command_form_dialog(const BrivaneApp& app, std::string_view id) {
    if (id == "object.cornerOptions") return command_form_parts::corner_options(app);
    if (id == "layout.marginsAndColumns") return command_form_parts::margins_and_columns(app);
    if (id == "spelling.addWord" || id == "find.next") return command_form_parts::with_selected_text(app, id, id == "find.next" ? "find" : "word");
    if (id == "anchor.create") return command_form_parts::with_selected_text(app, id, "name");
    if (id == "layout.pages.move") return command_form_parts::at_current_page(app, id, "from");
    if (id == "layout.section") return command_form_parts::at_current_page(app, id, "page");
    if (id == "object.exportOptions") return command_form_parts::export_options(app);
    if (id == "object.feather") return command_form_parts::feather(app);
    return Dialog::new_(fmt::format("cmd:{}", id), json::Value::object());
}

namespace command_form_pages {

// The parameters of the menus' forms that address a document's page, and how the engine counts
// them: from 0 (its position) or from 1. A list and a range both take pages and ranges of them
// ("4-7", "iv-vi, 8"); a list is sent as the pages' numbers, a range as the positions the range
// readers take.
struct PageParam {
    enum class Takes : std::uint8_t { One, List, Range };
    std::string_view command;
    std::string_view name;
    std::uint64_t first;
    Takes takes;
};
using Takes = PageParam::Takes;
constexpr PageParam PAGE_PARAMS[] = {
    {"layout.pages.insert", "after", 0, Takes::One},      {"layout.pages.move", "from", 0, Takes::Range},
    {"layout.pages.move", "to", 0, Takes::One},           {"layout.pages.applyParent", "pages", 0, Takes::List},
    {"layout.marginsAndColumns", "pages", 0, Takes::List}, {"layout.section", "page", 1, Takes::One},
    {"layout.pages.delete", "pages", 0, Takes::List},      {"liquid.pageRule", "pages", 1, Takes::List},
};

const PageParam* find(std::string_view command, std::string_view name) {
    for (const PageParam& p : PAGE_PARAMS)
        if (p.command == command && p.name == name) return &p;
    return nullptr;
}

// The texts of a typed page value: a number as it was typed, a text trimmed, an array's entries.
std::vector<std::string> names_in(const json::Value& v) {
    std::vector<std::string> out;
    const auto one = [&](const json::Value& e) {
        if (e.is_number_integer()) out.push_back(fmt::format("{}", e.get<std::int64_t>()));
        else if (e.is_number_unsigned()) out.push_back(fmt::format("{}", e.get<std::uint64_t>()));
        else if (e.is_number()) out.push_back(fmt::format("{}", e.get<double>()));
        else if (e.is_string()) {
            const std::string_view part = json::utf8::trim(e.get_ref<const std::string&>());
            if (!part.empty()) out.emplace_back(part);
        } else out.push_back(e.dump());
    };
    if (v.is_array()) for (const json::Value& e : v) one(e);
    else one(v);
    return out;
}

}  // namespace command_form_pages

bool page_param(std::string_view command, std::string_view name) {
    return command_form_pages::find(command, name) != nullptr;
}

std::expected<json::Value, std::string> pages_as_named(const engine::Session& session, std::string_view language,
                                                       std::string_view command, json::Value args) {
    if (!args.is_object()) return args;
    for (auto it = args.begin(); it != args.end(); ++it) {
        const command_form_pages::PageParam* p = command_form_pages::find(command, it.key());
        if (!p || it->is_null()) continue;
        // Several pages are read as a range is, by one reader: "4-7", "4–7", "4, 5", "iv-vi, 8".
        if (p->takes != command_form_pages::Takes::One) {
            std::string typed;
            for (const std::string& name : command_form_pages::names_in(*it)) typed += (typed.empty() ? "" : ",") + name;
            if (p->takes == command_form_pages::Takes::Range) {
                auto positions = range_as_positions(session, language, typed);
                if (!positions) return std::unexpected(std::move(positions.error()));
                *it = std::move(*positions);
                continue;
            }
            auto pages = range_as_pages(session, language, typed);
            if (!pages) return std::unexpected(std::move(pages.error()));
            json::Value found = json::Value::array();
            for (const std::uint64_t page : *pages) found.push_back(page + p->first);
            *it = std::move(found);
            continue;
        }
        json::Value found = json::Value::array();
        for (const std::string& name : command_form_pages::names_in(*it)) {
            const auto page = document_page_named(session, language, name);
            if (!page) return std::unexpected(std::move(page.error()));
            found.push_back(*page + p->first);
        }
        if (found.size() == 1) *it = std::move(found[0]);
        else return std::unexpected(i18n::fill(language, "No page \u201c{}\u201d", it->is_string() ? it->get<std::string>() : it->dump()));
    }
    return args;
}

namespace command_form_hints {

// Hints of the command table that are not words, said in words.
constexpr std::pair<std::string_view, std::string_view> IN_WORDS[] = {
    {"points (12)", "12 pt if left empty"},
    {"1 (whole, clamped to 1\u20131000, and the answer says so)", "1 if left empty"},
    {"1 (whole, clamped to 1\u20139999, and the answer says so)", "1 if left empty"},
    {"n (whole; rows and columns together make a grid of at most 1000 cells)",
     "With rows and columns, a grid of at most 1000 cells"},
    {"degrees, CCW", "Degrees, anticlockwise"},
    {"100 (%, clamped to 0\u2013100, and the answer says so)", "100 % if left empty"},
    {"0 (%, clamped to 0\u2013100, and the answer says so)", "0 % if left empty"},
    {"degrees, clamped to -85\u201385, and the answer says so", "Degrees, from -85 to 85"},
    {"\u00b0, clamped to -85\u201385, and the answer says so", "Degrees, from -85 to 85"},
    {"degrees", "Degrees"},
    {"default: sx", "The horizontal scale if left empty"},
    {"1\u2013216", "From 1 to 216"},
    {"0 = off", "0 for none"},
    {"0..8", "A reference point from 0 to 8 (4 for the centre)"},
    {"number|{top,bottom,inside,outside}", "One length for every margin"},
    {"\"A\"|null", "A parent's prefix, such as A"},
    {"left|center|right|\"\"", "Left, center or right; none if left empty"},
    {"| email? | page? (1-based)", "A web address"},
    {"index in the spread; default all pages", "The page's place in its spread, from 0; all pages if left empty"},
    {"default: the object at the insertion point", "The object at the insertion point if left empty"},
};

// Whether a hint shows the command table's syntax: brackets, braces, alternatives, quotes, or a
// bare value.
bool syntax(std::string_view hint) {
    if (hint.find_first_of("[]{}|\"") != std::string_view::npos) return true;
    return hint == "true" || hint == "false" || hint == "null" || geom::parse_number(hint).has_value();
}

// The English words a parameter's field shows as its hint; empty for none.
std::string english(std::string_view command, const CommandField& field) {
    if (field.is_bool || !field.choices.empty()) return {};
    if (const command_form_pages::PageParam* p = command_form_pages::find(command, field.name)) {
        if (p->takes == command_form_pages::Takes::Range)
            return "Pages as the window names them: one, a range such as 4-5, or several separated by commas";
        if (command == "layout.pages.move")
            return "A page as the window names it: the first page moved ends there";
        if (p->takes == command_form_pages::Takes::List)
            return field.hint.find("default all") != std::string::npos
                       ? "Pages as the window names them, separated by commas; all if left empty"
                       : "Pages as the window names them, separated by commas";
        if (field.hint.find("default: last") != std::string::npos)
            return "A page as the window names it; the last if left empty";
        return "A page as the window names it";
    }
    for (const auto& [raw, words] : IN_WORDS)
        if (field.hint == raw) return std::string(words);
    const std::string_view hint = json::utf8::trim(field.hint);
    // A default alone: a number, or a quoted text.
    if (geom::parse_number(hint)) return fmt::format("{} if left empty", hint);
    if (hint.size() >= 2 && hint.front() == '"' && hint.back() == '"' &&
        hint.substr(1, hint.size() - 2).find('"') == std::string_view::npos)
        return fmt::format("{} if left empty", hint.substr(1, hint.size() - 2));
    // Anything else in the table's syntax is not shown rather than shown as code.
    return syntax(hint) ? std::string() : std::string(hint);
}

}  // namespace command_form_hints

std::string shown_hint(std::string_view language, std::string_view command, const CommandField& field) {
    const std::string words = command_form_hints::english(command, field);
    if (words.empty() || language.empty()) return words;
    // A default is filled into its template, the rest looked up whole; a hint the table does not
    // translate is not shown in English.
    if (words.ends_with(" if left empty") && words.find(';') == std::string::npos &&
        !i18n::french_lookup(words).has_value()) {
        const std::string value = words.substr(0, words.size() - std::string_view(" if left empty").size());
        return i18n::fill(language, "{} if left empty", i18n::decimals(language, value));
    }
    return std::string(i18n::french_lookup(words).value_or(""));
}

std::optional<engine::Said> said_with_labels(const engine::Said& reason, const std::vector<CommandField>& fields) {
    engine::Said out;
    std::size_t value = 0;  // the next of the reason's values
    bool named = false;
    const std::string_view key = reason.key;
    // Copies `text`, its placeholders with the values they stand for.
    const auto copy = [&](std::string_view text) {
        for (std::size_t at = text.find("{}"); !text.empty(); at = text.find("{}")) {
            out.key.append(text.substr(0, at));
            if (at == std::string_view::npos) break;
            out.key.append("{}");
            if (value < reason.args.size()) {
                out.args.push_back(reason.args[value]);
                out.forms.push_back(reason.form(value));
            }
            ++value;
            text.remove_prefix(at + 2);
        }
    };
    i18n::each_marked(key, copy, [&](std::string_view inner) {
        // "`{}`" filled with a field's name, or a field's name written in the text.
        const bool placeholder = inner == "{}";
        std::string_view name = inner;
        if (placeholder) name = value < reason.args.size() ? std::string_view(reason.args[value]) : std::string_view();
        // A name given as code (the key to type, as a suggested parameter) stays that name.
        if (placeholder && reason.form(value) == engine::Said::Form::Code) name = std::string_view();
        const auto field = std::ranges::find(fields, name, &CommandField::name);
        if (name.empty() || field == fields.end()) {
            copy(std::string("`").append(inner).append("`"));
        } else {
            out.key.append("{}");
            out.args.push_back(field_label(field->name));
            out.forms.push_back(engine::Said::Form::Text);
            value += placeholder;
            named = true;
        }
    });
    if (!named) return std::nullopt;
    for (; value < reason.args.size(); ++value) {
        out.args.push_back(reason.args[value]);
        out.forms.push_back(reason.form(value));
    }
    return out;
}

json::Value documented_fields(std::string_view id, const Dialog& dialog) {
    json::Value out = json::Value::object();
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id);
    if (!spec) return out;
    const std::vector<std::string> keys = engine::cmd::documented_keys(id, spec->params);
    for (const auto& [key, value] : dialog.fields)
        if (std::ranges::find(keys, key) != keys.end()) out[key] = value;
    return out;
}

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

std::string field_label(std::string_view name) {
    // Parameters named as the engine abbreviates them, in words.
    static constexpr std::pair<std::string_view, std::string_view> WORDS[] = {
        {"sx", "Horizontal Scale"}, {"sy", "Vertical Scale"}, {"dx", "Horizontal Offset"},
        {"dy", "Vertical Offset"},  {"latex", "LaTeX"},       {"url", "URL"},
    };
    for (const auto& [param, words] : WORDS)
        if (param == name) return std::string(words);
    return humanize(name);
}

std::optional<NumberParam> number_param(std::string_view command, std::string_view signature,
                                        const CommandField& field) {
    using namespace command_form_parts;
    if (field.is_bool || !field.choices.empty()) return std::nullopt;
    // A page is typed as the window names it, which need not be a number.
    if (page_param(command, field.name)) return std::nullopt;
    const std::string_view hint = field.hint;
    // Lists, records, alternatives and quoted texts are typed as text.
    if (hint.find_first_of("[{|\"") != std::string_view::npos) return std::nullopt;
    const std::span<const std::string_view> lengths = engine::cmd::length_params(command);
    const bool bounded = std::ranges::find(lengths, std::string_view(field.name)) != lengths.end();
    const bool in_mm = mentions(signature, "mm") && !mentions(signature, "pt") && !mentions(signature, "points");
    const std::string_view w = lead(hint);
    std::optional<NumberParam> np;
    if (w == "pt" || w == "points") np = length_in(geom::Unit::points);
    else if (w == "mm" || hint.find("(mm") != std::string_view::npos) np = length_in(geom::Unit::millimeters);
    else if (w == "%") np = plain("%");
    else if (w == "\u00b0" || w == "degrees") np = plain("\u00b0");
    else if (starts_with_number(w) || w == "seconds" || w == "n" || w == "px" || w == "clamped") np = plain("");
    else if (!bounded || !hint.empty()) return std::nullopt;
    else if (field.name == "angle") np = plain("\u00b0");
    else np = length_in(in_mm ? geom::Unit::millimeters : geom::Unit::points);
    const auto range = range_of(hint);
    const bool angle = np->kind.tag == widgets::NumKind::Tag::Plain && np->kind.suffix == "\u00b0";
    if (bounded && angle && range) {
        // An angle within a range (a shear's ±85°) is the field's to refuse beyond it, by name,
        // as every angle field refuses past its own, rather than the engine's to take at its end.
        np->kind = np->kind.refusing();
        np->min = range->first;
        np->max = range->second;
    } else if (bounded) {
        // A size, a weight or a spacing is never negative; a coordinate may be.
        constexpr std::string_view NEVER_NEGATIVE[] = {"size", "weight", "gutter", "inset", "radius"};
        const bool unsigned_length = std::ranges::find(NEVER_NEGATIVE, std::string_view(field.name)) !=
                                     std::end(NEVER_NEGATIVE);
        np->kind = np->kind.refusing();
        np->min = unsigned_length ? 0.0 : -engine::cmd::GEOMETRY_LIMIT * np->scale;
        np->max = engine::cmd::GEOMETRY_LIMIT * np->scale;
    } else if (range) {
        np->min = range->first * np->scale;
        np->max = range->second * np->scale;
        if (angle) np->kind = np->kind.refusing();
    }
    return np;
}

json::Value param_number(double value) {
    constexpr double EXACT = 9007199254740992.0;  // 2^53: every whole double below is exact
    if (value == 0) return 0;
    if (std::trunc(value) == value && std::abs(value) < EXACT) return static_cast<std::int64_t>(value);
    return value;
}

std::expected<json::Value, std::string> command_args(const Dialog& dialog) {
    auto args = command_form_parts::args_of(dialog);
    if (!args) return std::unexpected(std::move(args.error().why));
    return std::move(*args);
}

namespace command_form_parts {

// A number parameter's field: typed by the interface's one rule and held as the number it reads
// as; noted with its label and its rule, so that a refusal names it and hands it the keyboard,
// and OK compares what it holds, in the command's unit, at the precision it shows.
void number_input(const BrivaneApp& app, Dialog& dialog, const CommandField& field, const NumberParam& np) {
    widgets::NumField f;
    f.id = field.name;
    f.label = field_label(field.name);
    f.kind = np.kind;
    f.min = np.min;
    f.max = np.max;
    f.width = 120;
    // The field holds the form's text, as a dialog's number field does: a text it refuses stays
    // in view and in the form, so that OK (by Return or by the mouse) refuses it by name too,
    // rather than going on with the value it had.
    if (auto it = dialog.fields.find(field.name); it != dialog.fields.end()) {
        f.value = held(np, it->second);
        if (it->second.is_string()) f.held = it->second.get<std::string>();
        else f.held = f.value ? widgets::NumKind::format(np.kind, *f.value) : std::string();
    } else {
        f.held = std::string();
    }
    Dialog::NumberField& noted = dialog.numbers[field.name];
    noted.label = field_label(field.name);
    noted.rule = widgets::NumRule::held(np.kind, np.min, np.max);
    noted.scale = np.scale;
    // The held field's text field goes by the field's own key, as in every dialog.
    ImGui::PushID(f.id.c_str());
    noted.text_id = ImGui::GetID(f.id.c_str());
    ImGui::PopID();
    held_number(dialog, f);
    // Words of the form's own are shown translated; the command table's hint in words.
    const FormNumber* row = form_number_row(command_id(dialog), field.name);
    const std::string shown = row && !row->hint.empty() ? kit::shown_text(row->hint)
                                                        : shown_hint(app.ui_state.language, command_id(dialog), field);
    if (shown.empty()) return;
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    plain_text(shown, 11, theme::current().text_dim);
}

// A parameter typed as text: a stop of the form's Tab ring, its hint in words.
void text_input(BrivaneApp& app, Dialog& dialog, const CommandField& field) {
    std::string text = dialog.s(field.name);
    const std::string hint = shown_hint(app.ui_state.language, command_id(dialog), field);
    const ImGuiID id = ImGui::GetID(field.name.c_str());
    dialog.text_ids.insert_or_assign(field.name, id);
    widgets::tab_stops::note(id);
    const kit::TextFieldResponse r = kit::TextField::singleline(field.name).width(240).hint(hint).tab_ends().show(text);
    if (r.changed) dialog.fields.insert_or_assign(field.name, text);
    if (r.tab_pressed) widgets::tab_stops::follow(id, r.tab_back);
}

}  // namespace command_form_parts

void command_form(BrivaneApp& app, Dialog& dialog) {
    const std::string_view command = command_form_parts::command_id(dialog);
    const std::string_view signature = command_form_parts::signature_of(dialog);
    std::vector<CommandField> fields = command_fields(signature);
    std::erase_if(fields, [](const CommandField& f) { return !shown_param(f); });
    if (!fields.empty() && begin_grid("cmdform", 2)) {
        for (const CommandField& field : fields) {
            cell();
            // A required field's label is marked with " *".
            const std::string name = kit::shown_text(field_label(field.name));
            const std::string shown = field.optional ? name : i18n::fill(app.ui_state.language, "{} *", name);
            label(shown);
            cell();
            ImGui::PushID(field.name.c_str());
            // A number the form types by a rule of its own, though its hint reads as alternatives.
            const bool own_number = command_form_parts::form_number_row(command, field.name) != nullptr;
            if (field.is_bool && !own_number) {
                check(dialog, field.name, "");
                // The caption is empty: the box is found in the widget log by its parameter.
                kit::log_item("checkbox", field.name, "", true, dialog.b(field.name));
            } else if (!field.choices.empty() && !own_number) {
                std::vector<Option> options{{"", "\u2014"}};
                for (const std::string& choice : field.choices)
                    options.push_back({choice, kit::shown_text(humanize(choice))});
                combo(dialog, field.name, options);
            } else if (const auto np = form_number(dialog, command, signature, field)) {
                command_form_parts::number_input(app, dialog, field, *np);
            } else {
                command_form_parts::text_input(app, dialog, field);
            }
            ImGui::PopID();
        }
        end_grid();
    }
    status_line(dialog);
}

namespace command_form_answer {

// A value in words: a text as it is, a number in the language's form, yes or no, a list joined
// with commas, a record as its members' labels and values.
std::string words(std::string_view language, const json::Value& v, int depth = 0) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return std::string(i18n::tr(language, v.get<bool>() ? "Yes" : "No"));
    if (v.is_number_integer()) return fmt::format("{}", v.get<std::int64_t>());
    if (v.is_number_unsigned()) return fmt::format("{}", v.get<std::uint64_t>());
    if (v.is_number()) return i18n::decimals(language, fmt::format("{}", v.get<double>()));
    if (v.is_null()) return std::string(i18n::tr(language, "none"));
    std::vector<std::string> parts;
    if (v.is_array()) {
        if (depth > 0) return i18n::fill(language, "{} entries", v.size());
        for (const json::Value& e : v) parts.push_back(words(language, e, depth + 1));
    } else {
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (depth > 1 && (it->is_object() || it->is_array())) continue;
            const std::string key(i18n::tr(language, humanize(it.key())));
            parts.push_back(fmt::format("{} {}", key, words(language, *it, depth + 1)));
        }
    }
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

}  // namespace command_form_answer

namespace command_form_answer {

// The command's label as its form's answers name it: in `language`, without the menu's ellipsis.
std::string label(std::string_view language, std::string_view id) {
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id);
    std::string label(i18n::tr(language, spec ? spec->label : id));
    if (label.ends_with("\u2026")) label.resize(label.size() - std::string_view("\u2026").size());
    return label;
}

}  // namespace command_form_answer

std::string told_unchanged(std::string_view language, std::string_view id) {
    return i18n::fill(language, "{}: nothing changed", command_form_answer::label(language, id));
}

namespace command_form_answer {

// A count in a result: a non-negative whole number member; none otherwise.
std::optional<std::uint64_t> count(const json::Value& result, const char* key) {
    const json::Value* v = actions::member(result, key);
    return v && v->is_number_unsigned() ? std::optional(v->get<std::uint64_t>()) : std::nullopt;
}

// `n` with the template of one or of many ("1 guide made", "{} guides made"), none for zero.
std::string counted(std::string_view language, std::uint64_t n, std::string_view none, std::string_view one,
                    std::string_view many) {
    if (n == 0 && !none.empty()) return std::string(i18n::tr(language, none));
    if (n == 1) return std::string(i18n::tr(language, one));
    return i18n::fill(language, many, n);
}

// What a query found, in a sentence of its own: the queries whose answer is a record, which
// `words` would say by its keys and ids ("Story 3, Pos 12").
using Finding = std::optional<std::string> (*)(std::string_view language, const json::Value& result);
struct Found {
    std::string_view command;
    Finding say;
};

// A selection of table cells, which answers their range.
std::optional<std::string> cells_selected(std::string_view language, const json::Value& result) {
    const json::Value* range = actions::member(result, "range");
    if (!range) return std::nullopt;
    const auto r0 = count(*range, "r0"), c0 = count(*range, "c0"), r1 = count(*range, "r1"), c1 = count(*range, "c1");
    if (!r0 || !c0 || !r1 || !c1 || *r1 < *r0 || *c1 < *c0) return std::nullopt;
    return counted(language, (*r1 - *r0 + 1) * (*c1 - *c0 + 1), "", "1 cell selected", "{} cells selected");
}

// An object selected in its stacking or its group, which answers its id.
std::optional<std::string> object_selected(std::string_view language, const json::Value& result) {
    if (!actions::member(result, "id")) return std::nullopt;
    return std::string(i18n::tr(language, "Object selected"));
}

// The insertion point moved to a note's reference or text, which answers its story and place.
template <const char* Where>
std::optional<std::string> caret_moved(std::string_view language, const json::Value&) {
    return std::string(i18n::tr(language, Where));
}
constexpr char AT_FOOTNOTE_REFERENCE[] = "Insertion point at the footnote reference";
constexpr char AT_ENDNOTE_TEXT[] = "Insertion point in the endnote text";
constexpr char AT_ENDNOTE_REFERENCE[] = "Insertion point at the endnote reference";

constexpr Found FOUND[] = {
    {"table.select", &cells_selected},
    {"table.selectRow", &cells_selected},
    {"table.selectColumn", &cells_selected},
    {"table.selectTable", &cells_selected},
    {"select.firstAbove", &object_selected},
    {"select.nextAbove", &object_selected},
    {"select.nextBelow", &object_selected},
    {"select.lastBelow", &object_selected},
    {"select.container", &object_selected},
    {"select.content", &object_selected},
    {"select.nextInGroup", &object_selected},
    {"select.previousInGroup", &object_selected},
    {"footnote.goToReference", &caret_moved<AT_FOOTNOTE_REFERENCE>},
    {"endnote.goToText", &caret_moved<AT_ENDNOTE_TEXT>},
    {"endnote.goToReference", &caret_moved<AT_ENDNOTE_REFERENCE>},
};

}  // namespace command_form_answer

std::optional<std::string> told_query(std::string_view language, std::string_view id, const json::Value& result) {
    for (const command_form_answer::Found& row : command_form_answer::FOUND)
        if (row.command == id) return row.say(language, result);
    return std::nullopt;
}

Answer told_answer(std::string_view language, std::string_view id, const json::Value& result) {
    const std::string label = command_form_answer::label(language, id);
    Answer answer;
    if (auto found = told_query(language, id, result)) {
        answer.line = std::move(*found);
    } else if (result.is_null() || (result.is_object() && result.empty())) {
        answer.line = i18n::fill(language, "{}: done", label);
    } else if (result.is_array()) {
        answer.line = result.empty()       ? i18n::fill(language, "{}: nothing found", label)
                      : result.size() == 1 ? i18n::fill(language, "{}: 1 result", label)
                                           : i18n::fill(language, "{}: {} results", label, result.size());
        for (const json::Value& entry : result) answer.details.push_back(command_form_answer::words(language, entry, 1));
    } else {
        answer.line = i18n::fill(language, "{}: {}", label, command_form_answer::words(language, result));
    }
    return answer;
}

namespace command_form_answer {

// What an edit a form ran did, in a sentence of its own: what was made and where, never the ids
// or positions its answer carries for automation. `args` are those sent.
using Sentence = std::optional<std::string> (*)(const BrivaneApp& app, const json::Value& args,
                                                const json::Value& result);
struct Told {
    std::string_view command;
    Sentence say;
};

std::optional<std::string> parent_made(const BrivaneApp& app, const json::Value&, const json::Value& result) {
    const json::Value* prefix = actions::member(result, "prefix");
    if (!prefix || !prefix->is_string()) return std::nullopt;
    return i18n::fill(app.ui_state.language, "Parent {} created", prefix->get<std::string>());
}

std::optional<std::string> pages_inserted(const BrivaneApp& app, const json::Value& args, const json::Value& result) {
    const auto pages = count(result, "pages"), total = count(result, "total");
    if (!pages || !total) return std::nullopt;
    const std::string_view lang = app.ui_state.language;
    // After the page asked for, else after the last page there was.
    std::optional<std::uint64_t> after = count(args, "after");
    if (!after && *total > *pages) after = *total - *pages - 1;
    if (!after) return counted(lang, *pages, "", "1 page inserted", "{} pages inserted");
    const std::string page = app.session.page_label(*after);
    return *pages == 1 ? i18n::fill(lang, "1 page inserted after page {}", page)
                       : i18n::fill(lang, "{} pages inserted after page {}", *pages, page);
}

std::optional<std::string> guides_made(const BrivaneApp& app, const json::Value&, const json::Value& result) {
    const auto n = count(result, "guides");
    if (!n) return std::nullopt;
    return counted(app.ui_state.language, *n, "No guides made", "1 guide made", "{} guides made");
}

std::optional<std::string> math_inserted(const BrivaneApp& app, const json::Value&, const json::Value&) {
    return std::string(i18n::tr(app.ui_state.language, "Math expression inserted"));
}

std::optional<std::string> copies_made(const BrivaneApp& app, const json::Value&, const json::Value& result) {
    const auto n = count(result, "created");
    if (!n) return std::nullopt;
    return counted(app.ui_state.language, *n, "No copies made", "1 copy made", "{} copies made");
}

std::optional<std::string> moved(const BrivaneApp& app, const json::Value&, const json::Value& result) {
    const auto n = count(result, "moved");
    if (!n) return std::nullopt;
    return counted(app.ui_state.language, *n, "Nothing moved", "1 object moved", "{} objects moved");
}

// An edit of the selected objects' settings, which answers how many it changed.
std::optional<std::string> changed(const BrivaneApp& app, const json::Value&, const json::Value& result) {
    const auto n = count(result, "changed");
    if (!n) return std::nullopt;
    return counted(app.ui_state.language, *n, "No object changed", "1 object changed", "{} objects changed");
}

// Page positions in an answer as the window names them.
std::string page_runs(const BrivaneApp& app, const json::Value& indices) {
    std::vector<std::uint64_t> at;
    for (const json::Value& i : indices)
        if (i.is_number_unsigned()) at.push_back(i.get<std::uint64_t>());
    return dialogs::page_runs(app.session, at);
}

// Where the moved pages went, by the names the places had and have, and the items the move left
// reaching onto the pasteboard, which the person would not otherwise see at once.
std::optional<std::string> pages_moved(const BrivaneApp& app, const json::Value&, const json::Value& result) {
    const json::Value* now = actions::member(result, "pages");
    const json::Value* was = actions::member(result, "was");
    const json::Value* over = actions::member(result, "overhanging");
    if (!now || !was || !now->is_array() || !was->is_array() || now->empty()) return std::nullopt;
    const std::string_view lang = app.ui_state.language;
    std::string said = now->size() == 1 ? i18n::fill(lang, "Page {} moved: now page {}", page_runs(app, *was), page_runs(app, *now))
                                        : i18n::fill(lang, "Pages {} moved: now pages {}", page_runs(app, *was), page_runs(app, *now));
    if (over && over->is_array() && !over->empty())
        said += " · " + counted(lang, over->size(), "", "1 item now lies partly on the pasteboard",
                                     "{} items now lie partly on the pasteboard");
    return said;
}

constexpr Told TOLD[] = {
    {"layout.pages.move", &pages_moved},
    {"layout.parents.new", &parent_made}, {"layout.pages.insert", &pages_inserted},
    {"layout.createGuides", &guides_made}, {"math.insert", &math_inserted},
    {"edit.stepAndRepeat", &copies_made},  {"transform.move", &moved},
};

}  // namespace command_form_answer

std::optional<std::string> told_made(const BrivaneApp& app, std::string_view id, const json::Value& args,
                                     const json::Value& result) {
    for (const command_form_answer::Told& row : command_form_answer::TOLD)
        if (row.command == id)
            if (auto said = row.say(app, args, result)) return said;
    return std::nullopt;
}

std::optional<std::string> told_edit(const BrivaneApp& app, std::string_view id, const json::Value& args,
                                     const json::Value& result, bool changed) {
    const engine::cmd::CommandSpec* spec = engine::cmd::find_command(id);
    if (!spec || !spec->edits) return std::nullopt;
    if (auto said = told_made(app, id, args, result)) return said;
    if (auto said = command_form_answer::changed(app, args, result)) return said;
    const std::string_view lang = app.ui_state.language;
    if (!changed) return told_unchanged(lang, id);
    return i18n::fill(lang, "{}: done", command_form_answer::label(lang, id));
}

namespace command_form_parts {

// The first required field the form shows that holds nothing; none when each holds something.
std::optional<CommandField> left_empty(const Dialog& dialog) {
    for (const CommandField& field : fields_of(dialog)) {
        if (field.optional || field.is_bool || !shown_param(field)) continue;
        const auto it = dialog.fields.find(field.name);
        if (it == dialog.fields.end() || it->second.is_null() ||
            (it->second.is_string() && utf8::is_blank(it->second.get_ref<const std::string&>())))
            return field;
    }
    return std::nullopt;
}

}  // namespace command_form_parts

Confirmed confirm_command_form(BrivaneApp& app, const Dialog& dialog) {
    const std::string id(command_form_parts::command_id(dialog));
    // A required field left empty is the form's to refuse, by its label, rather than the engine's
    // by its parameter; the form stays open with that field holding the keyboard.
    if (const auto empty = command_form_parts::left_empty(dialog)) {
        keyboard_to(dialog, empty->name);
        return kept_on_failure(app, dialog,
                               engine::Said("{} is required", {field_label(empty->name)}, {engine::Said::Form::Text}));
    }
    auto args = command_form_parts::args_of(dialog);
    if (!args) {
        // The form stays open on the field that refused, which takes the keyboard back.
        keyboard_to(dialog, args.error().field);
        return kept_on_failure(app, dialog, std::unexpected(std::move(args.error().why)));
    }
    // Pages typed as the window names them become the engine's count.
    auto named = pages_as_named(app.session, app.ui_state.language, id, std::move(*args));
    if (!named) return kept_on_failure(app, dialog, std::unexpected(std::move(named.error())));
    args = std::move(*named);
    const std::uint64_t said = app.status_serial;
    const engine::DocState* state = app.session.active_state();
    const void* before = state ? state->doc.get() : nullptr;
    json::Value sent = actions::as_person_asks(app, id, std::move(*args));
    Confirmed done = kept_on_failure(app, dialog, app.run(id, sent));
    // What the command did or found is told, unless it said so itself: an edit in a sentence of
    // its own (or that it changed nothing), a query's answer in words.
    if (done && app.status_serial == said) {
        const engine::DocState* now = app.session.active_state();
        if (auto edit = told_edit(app, id, sent, *done, !now || now->doc.get() != before)) {
            app.status(std::move(*edit));
            return done;
        }
        Answer answer = told_answer(app.ui_state.language, id, *done);
        if (answer.details.empty()) app.status(std::move(answer.line));
        else app.report(std::move(answer.line), std::move(answer.details));
    }
    return done;
}

}  // namespace brivane::ui::dialogs
