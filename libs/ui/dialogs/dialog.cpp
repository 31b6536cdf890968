/*
 * Builds a dialog's state from its id and a JSON value, and reads its fields back as text,
 * numbers, lengths and flags for the code that confirms it. `new_` flattens the opening values,
 * adds the defaults the opener left out, rewrites a few dialogs' fields and notes the units their
 * texts name. `prefilled` also keeps a snapshot in `opened`, against which `touched` and
 * `untouched` tell what the user changed. The readers return nothing, zero or null for a field
 * that is missing or unreadable, and follow the field's number rule in `numbers` or its noted
 * unit. The free functions at the end turn values into text and back by the interface language's
 * decimal sign.
 */
#include "ui/dialogs/dialog.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "geom/typed.h"
#include "geom/units.h"
#include "json/utf8.h"
#include "ui/i18n.h"
#include "ui/widgets.h"

namespace brivane::ui {

namespace dialogs_dialog {

// The defaults of the dialogs that have some: added for every name the opener did not give.
json::Value defaults(std::string_view id) {
    if (id == "qrCode") return {{"type", "url"}, {"content", "https://"}, {"color", "[Black]"}};
    if (id == "findChange")
        return {{"find", ""},         {"change", ""},       {"grep", false}, {"caseSensitive", false},
                {"wholeWord", false}, {"scope", "document"}};
    if (id == "goToPage") return {{"page", "1"}};
    if (id == "insertTable") return {{"bodyRows", 4}, {"columns", 4}, {"headerRows", 0}, {"footerRows", 0}};
    if (id == "insertXref") return {{"linkTo", "paragraph"}, {"style", ""}, {"target", ""}, {"format", ""}};
    // The lengths are texts with their unit, so that `note_unit` can record millimetres for each;
    // the counts are plain numbers.
    if (id == "newDocument")
        return {{"preset", "A4"},           {"width", "210 mm"},
                {"height", "297 mm"},       {"pages", 1},
                {"facingPages", false},     {"columns", 1},
                {"gutter", "5 mm"},         {"marginTop", "15 mm"},
                {"marginBottom", "15 mm"},  {"marginInside", "15 mm"},
                {"marginOutside", "15 mm"}, {"bleed", "3 mm"},
                {"primaryTextFrame", false}};
    if (id == "textFrameOptions")
        return {{"columns", 1}, {"gutter", "1p0"}, {"inset", "0p0"}, {"verticalJustification", "top"}};
    return json::Value::object();
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty text is found at every position and the
// loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The footnote options as the dialog edits them: the rule's entries as fields of their own
// (replacing fields of the same name), the separator's tab, em space and en space written as
// "^t", "^m" and "^>" (in that order), the first tab shown.
void footnote_fields(Dialog& d, const json::Value& initial) {
    // An object has already been flattened by `new_` and leaves no field "rule"; this removes a
    // rule given as anything else.
    d.fields.erase("rule");
    // Read from `initial`, where the rule is still one object. Its entries overwrite fields
    // already called "rule." and the key, while entries that are objects themselves are passed
    // over.
    if (initial.is_object())
        if (auto rule = initial.find("rule"); rule != initial.end() && rule->is_object())
            for (const auto& [key, value] : rule->items())
                if (!value.is_object()) d.fields.insert_or_assign("rule." + key, value);
    auto sep = d.fields.find("separator");
    const bool text = sep != d.fields.end() && sep->second.is_string();
    // Always set, so the body finds a text even when the opener gave no separator or one of
    // another type.
    d.fields.insert_or_assign("separator",
                              text ? dialogs::escape_separator(sep->second.get_ref<const std::string&>()) : "");
    d.fields.try_emplace("tab", "numbering");
}

// A number as people type it (the comma a decimal separator while the interface is French); none
// when it does not read whole or is not finite.
std::optional<double> decimal(std::string_view text) {
    return geom::parse_number(text, i18n::french_flag().load(std::memory_order_relaxed));
}

// Infinity and NaN become none here, so callers have one case to test for a value they cannot use.
std::optional<double> finite(double v) { return std::isfinite(v) ? std::optional(v) : std::nullopt; }

std::optional<double> measure(std::string_view text, geom::Unit unit) {
    auto v = geom::parse_measure_typed(text, unit, i18n::french_flag().load(std::memory_order_relaxed));
    if (!v) return std::nullopt;
    return finite(*v);
}

// The fields that hold an object whole rather than one field a member (dialog id, key): the
// table of contents' levels by style name, the import options' style map by imported style name.
constexpr std::pair<std::string_view, std::string_view> WHOLE_OBJECTS[] = {{"qdToc", "levels"},
                                                                           {"importOptions", "map"}};

}  // namespace dialogs_dialog

// A nested object becomes one field a member with a dotted name: {"a": {"b": 1}} gives the field
// "a.b". An `initial` that is no object gives no fields, which leaves the defaults alone.
Dialog Dialog::new_(std::string id, const json::Value& initial) {
    Dialog d{std::move(id), {}};
    const auto flatten = [&](auto& self, const json::Value& v, const std::string& prefix) -> void {
        for (const auto& [key, value] : v.items()) {
            std::string name = prefix.empty() ? key : prefix + "." + key;
            // Only a top-level key can be kept whole. Flattened, the levels of "qdToc" would give
            // a field "levels." plus a name for each style, and the map could no longer be read as
            // one value.
            const bool kept = prefix.empty() && std::ranges::any_of(dialogs_dialog::WHOLE_OBJECTS, [&](const auto& f) {
                                  return f.first == d.id && f.second == key;
                              });
            if (value.is_object() && !kept) self(self, value, name);
            else d.fields.insert_or_assign(std::move(name), value);
        }
    };
    if (initial.is_object()) flatten(flatten, initial, "");
    const json::Value defaults = dialogs_dialog::defaults(d.id);
    // `try_emplace` leaves a name the opener gave as it is, even when its value is null.
    for (const auto& [key, value] : defaults.items()) d.fields.try_emplace(key, value);
    if (d.id == "paragraphStyleOptions") {
        d.fields.try_emplace("section", "general");
        // Scripts may name the style being edited "style"; the body reads "name".
        if (auto it = d.fields.find("style"); it != d.fields.end() && !d.fields.contains("name"))
            d.fields.insert_or_assign("name", it->second);
    }
    if (d.id == "footnoteOptions") dialogs_dialog::footnote_fields(d, initial);
    // Numbers given by a script or the selection turn into text in picas, the unit `m` falls back
    // to: 24 points are written as 2 picas. A size given as text stays as it was.
    if (d.id == "frameSize")
        for (const char* key : {"width", "height"})
            if (auto it = d.fields.find(key); it != d.fields.end() && it->second.is_number())
                it->second = dialogs::length_text(geom::Unit::picas, it->second.get<double>());
    // Comes last, so that the defaults and the texts written just above are there to be read for a
    // unit.
    for (const auto& [key, value] : d.fields) d.note_unit(key);
    return d;
}

geom::Unit Dialog::shown_unit(std::string_view name, geom::Unit fallback) const {
    const auto it = units.find(name);
    return it == units.end() ? fallback : it->second;
}

// A text that names no unit leaves the earlier note standing: after "210 mm", a bare "200" is
// still read in millimetres. Fields that are missing or hold no text are ignored.
void Dialog::note_unit(std::string_view name) {
    const auto it = fields.find(name);
    if (it == fields.end() || !it->second.is_string()) return;
    if (const auto unit = geom::named_unit(it->second.get_ref<const std::string&>()))
        units.insert_or_assign(std::string(name), *unit);
}

std::optional<double> Dialog::number_of(std::string_view name, const json::Value& value) const {
    const auto number = numbers.find(name);
    if (value.is_number())
        return dialogs_dialog::finite(value.get<double>() * (number != numbers.end() ? number->second.scale : 1.0));
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    // A field drawn as a number reads by its rule; a length another body reads in the unit it shows.
    if (number != numbers.end()) {
        const std::optional<double> v = number->second.rule.read(text);
        return v ? dialogs_dialog::finite(*v) : std::nullopt;
    }
    return dialogs_dialog::decimal(text);
}

// The snapshot is taken after `new_`, so defaults and rewritten fields belong to the opening state
// and do not count as edits.
Dialog Dialog::prefilled(std::string id, const json::Value& initial) {
    Dialog d = new_(std::move(id), initial);
    d.opened = d.fields;
    return d;
}

// Without a snapshot every field counts as touched. With one, a field missing on both sides is
// untouched, and one present on a single side is touched.
bool Dialog::touched(std::string_view name) const {
    if (opened.empty()) return true;
    const auto now = fields.find(name), then = opened.find(name);
    if (now == fields.end() || then == opened.end()) return now != fields.end() || then != opened.end();
    if (now->second == then->second) return false;
    const auto number = numbers.find(name);
    if (number == numbers.end()) return true;
    // Different texts may say the same number, so a number field is compared by value; if either
    // side does not read, the difference counts as a change.
    const std::optional<double> a = number_of(name, now->second), b = number_of(name, then->second);
    if (!a || !b) return true;
    // The value it opened with, to the precision the field keeps.
    return !number->second.rule.same(*a, *b);
}

// False without a snapshot, so a dialog made by `new_` alone is always confirmed in full. The
// navigation keys are left out because they change without an edit: "status", for one, is added
// when a refused dialog is put back.
bool Dialog::untouched() const {
    if (opened.empty()) return false;
    constexpr std::string_view NAVIGATION[] = {"section", "tab", "status"};
    const auto navigation = [&](std::string_view k) {
        return std::ranges::find(NAVIGATION, k) != std::end(NAVIGATION);
    };
    for (const auto& [k, v] : fields)
        if (!navigation(k) && touched(k)) return false;
    // The loop above sees only the fields still present; this one catches a field removed since
    // the dialog opened.
    for (const auto& [k, v] : opened)
        if (!navigation(k) && !fields.contains(k)) return false;
    return true;
}

// A value that is no text comes back as its JSON: 4 gives "4" and null gives "null". A missing
// field and an empty text both give an empty string.
std::string Dialog::s(std::string_view name) const {
    auto it = fields.find(name);
    if (it == fields.end()) return {};
    if (it->second.is_string()) return it->second.get<std::string>();
    return it->second.dump();
}

// Length fields are left out of the rule here: their text has to read as a plain number, without a
// unit, or the result is none. `m` is the reader for lengths.
std::optional<double> Dialog::n(std::string_view name) const {
    auto it = fields.find(name);
    if (it == fields.end()) return std::nullopt;
    // A count or another number drawn as one reads by its field's rule.
    if (const auto number = numbers.find(name); number != numbers.end() && !number->second.length())
        return number_of(name, it->second);
    if (it->second.is_number()) return dialogs_dialog::finite(it->second.get<double>());
    if (it->second.is_string()) return dialogs_dialog::decimal(it->second.get_ref<const std::string&>());
    return std::nullopt;
}

// Only a JSON true counts; the text "true" and the number 1 both give false.
bool Dialog::b(std::string_view name) const {
    auto it = fields.find(name);
    return it != fields.end() && it->second.is_boolean() && it->second.get<bool>();
}

// A stored number is returned without any scale. A text goes by the field's rule when that is a
// length, else by the unit noted for it, else by picas: a bare "3" is 3 picas here but 3 points in
// `points_or_null`.
std::optional<double> Dialog::m(std::string_view name) const {
    auto it = fields.find(name);
    if (it == fields.end()) return std::nullopt;
    if (it->second.is_number()) return dialogs_dialog::finite(it->second.get<double>());
    if (!it->second.is_string()) return std::nullopt;
    if (const auto number = numbers.find(name); number != numbers.end() && number->second.length())
        return number_of(name, it->second);
    return dialogs_dialog::measure(it->second.get_ref<const std::string&>(), shown_unit(name, geom::Unit::picas));
}

// The result has four entries in this order, with 0 for a side that is missing or unreadable, so a
// caller can go by position. The prefix "margin" reads "marginTop" first.
json::Value Dialog::side_values(std::string_view prefix) const {
    json::Value out = json::Value::array();
    for (const char* side : {"Top", "Bottom", "Inside", "Outside"})
        out.push_back(m(std::string(prefix) + side).value_or(0.0));
    return out;
}

// Only a text is read; a stored number gives 0 here, while `points_or_null` returns it.
double Dialog::points_or_zero(std::string_view name) const {
    auto it = fields.find(name);
    if (it == fields.end() || !it->second.is_string()) return 0;
    return dialogs::parse_length(it->second.get_ref<const std::string&>(), shown_unit(name, geom::Unit::points))
        .value_or(0.0);
}

// Null stands for a missing, unreadable or infinite value, in the form that `drop_nulls` removes
// from an object.
json::Value Dialog::points_or_null(std::string_view name) const {
    auto it = fields.find(name);
    if (it == fields.end()) return nullptr;
    if (it->second.is_number()) return dialogs::number_or_null(it->second.get<double>());
    if (it->second.is_string())
        return dialogs::number_or_null(
            dialogs::parse_length(it->second.get_ref<const std::string&>(), shown_unit(name, geom::Unit::points)));
    return nullptr;
}

// Carries the id and the fields only; the snapshot, the noted units and the number rules are not
// part of the value.
json::Value Dialog::to_value() const {
    json::Value f = json::Value::object();
    for (const auto& [k, v] : fields) f[k] = v;
    return {{"fields", std::move(f)}, {"id", id}};
}

// Two dialogs with the same id and fields are equal even when their snapshots, units or number
// rules differ.
bool Dialog::operator==(const Dialog& other) const { return id == other.id && fields == other.fields; }

namespace dialogs {

std::string escape_separator(std::string_view text) {
    using dialogs_dialog::replace_all;
    return replace_all(replace_all(replace_all(std::string(text), "\t", "^t"), "\u2003", "^m"), "\u2002", "^>");
}

std::string unescape_separator(std::string_view text) {
    using dialogs_dialog::replace_all;
    return replace_all(replace_all(replace_all(std::string(text), "^t", "\t"), "^m", "\u2003"), "^>", "\u2002");
}

std::optional<double> parse_points(std::string_view text) { return dialogs_dialog::measure(text, geom::Unit::points); }

std::optional<double> parse_length(std::string_view text, geom::Unit unit) { return dialogs_dialog::measure(text, unit); }

// Removes the object's own null members; nulls inside nested values stay. `erase` invalidates the
// iterator it is given, so the loop goes on from the one it returns.
void drop_nulls(json::Value& object) {
    if (!object.is_object()) return;
    for (auto it = object.begin(); it != object.end();) {
        if (it->is_null()) it = object.erase(it);
        else ++it;
    }
}

// The fallback is returned as it is, without being held to `lo` and `hi`. A readable number is
// clamped: 12 in the range 1 to 10 gives 10.
std::uint64_t whole(std::optional<double> x, std::uint64_t fallback, std::uint64_t lo, std::uint64_t hi) {
    if (!x || std::isnan(*x)) return fallback;
    // A plain cast of a negative or very large double to an unsigned integer is undefined in C++,
    // hence the conversion through `saturate` before the bounds are compared.
    const std::uint64_t v = widgets::saturate<std::uint64_t>(*x);
    return v < lo ? lo : v > hi ? hi : v;
}

std::uint64_t whole(const Dialog& dialog, std::string_view key, std::uint64_t fallback, std::uint64_t lo,
                    std::uint64_t hi) {
    const std::optional<double> x = dialog.n(key);
    const std::uint64_t v = whole(x, fallback, lo, hi);
    // The bounds are tested on the number as typed, before it becomes whole, so 0.5 with a lower
    // bound of 1 is also reported. For 2000 with an upper bound of 999 the note gets "2000",
    // "999", "999" and true. A fallback is not reported.
    if (x && !std::isnan(*x) && (*x < static_cast<double>(lo) || *x > static_cast<double>(hi))) {
        // `at` finds the key, because `n` gives a value only for a field that exists.
        const json::Value& typed = dialog.fields.at(std::string(key));
        widgets::num::note_clamp(typed.is_string() ? typed.get<std::string>() : typed.dump(),
                                 std::to_string(*x > static_cast<double>(hi) ? hi : lo), std::to_string(v),
                                 *x > static_cast<double>(hi));
    }
    return v;
}

std::string field_refusal(std::string_view label, std::string_view why) { return widgets::num::named(label, why); }

// Unlike `whole`, which falls back on a text that does not read, this returns the rule's reason as
// an error under the field's label. A missing or blank field still gives the fallback, unchecked
// against the range.
std::expected<std::uint64_t, std::string> typed_whole(const Dialog& dialog, std::string_view key,
                                                      std::string_view label, std::uint64_t fallback, std::uint64_t lo,
                                                      std::uint64_t hi) {
    const auto it = dialog.fields.find(key);
    if (it == dialog.fields.end()) return fallback;
    // A stored number is written out as text first, so it passes the same rule as a typed one.
    const std::string text = it->second.is_string() ? it->second.get<std::string>() : it->second.dump();
    if (it->second.is_string() && json::utf8::is_blank(text)) return fallback;
    // Read as the count field of the dialog reads it.
    const auto taken =
        widgets::NumRule::count(static_cast<double>(lo), static_cast<double>(hi)).commit(text, std::nullopt);
    if (!taken) return std::unexpected(field_refusal(label, taken.error()));
    // The rule can accept a text and still yield no value; that too means the fallback.
    if (!*taken) return fallback;
    return widgets::saturate<std::uint64_t>(**taken);
}

// The interface's language as the readers above take it (the comma read while it is French), so
// that what the program writes reads back to the value it wrote.
std::string length_text(geom::Unit unit, double points) {
    return i18n::decimals(i18n::hook_language(), geom::format_measure_prec(unit, 3, points));
}

// The format "{}" writes the shortest digits that read back to the same double, so nothing is lost
// to rounding, whereas `length_text` asks for a precision of 3.
std::string number_text(double value) { return i18n::decimals(i18n::hook_language(), fmt::format("{}", value)); }

// JSON has no way to write NaN or infinity, so both become null like a missing value.
json::Value number_or_null(std::optional<double> x) {
    if (!x || !std::isfinite(*x)) return nullptr;
    return *x;
}

}  // namespace dialogs

}  // namespace brivane::ui
