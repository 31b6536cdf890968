#pragma once
// The one open dialog: its id and a flat map from field name to value, ordered by the names'
// bytes. The app object holds at most one, at run time only; opening one replaces the open one.
// Every widget of a dialog's body is bound to one field, and the OK step reads the fields back
// with the accessors and readers here, which never fail: an absent field or a value of the wrong
// type gives the documented fallback.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "geom/units.h"
#include "json/value.h"
#include "ui/num_rule.h"

namespace brivane::ui {

struct Dialog {
    std::string id;
    std::map<std::string, json::Value, std::less<>> fields;
    // The fields the body draws as numbers, by key: their label, and the rule they read and
    // commit by, the one every number field of the interface holds (a length in the unit the
    // field shows, or a number; its bounds; whether it is a count). OK refuses a text that the
    // rule refuses, rather than going on without it. Drawing sets them; they are not part of the
    // dialog's JSON form.
    struct NumberField {
        std::string label;
        widgets::NumRule rule{};
        // What the field last showed that reads: an emptied field goes back to it.
        json::Value kept{};
        // Its text field, which a refusal hands the keyboard back to.
        std::uint32_t text_id = 0;
        // A JSON number the field holds counts this many of the rule's units: a command form
        // holds its parameter in the command's unit (a millimetre parameter against a rule in
        // points), a workflow dialog its sizes in millimetres.
        double scale = 1;
        // OK refuses it empty.
        bool required = false;
        bool length() const { return rule.kind.tag == widgets::NumKind::Tag::Measure; }
    };
    std::map<std::string, NumberField, std::less<>> numbers{};
    // The unit each length field shows, by key: the unit its text named when the dialog opened or
    // when it was last drawn ("15 mm", "1p0"). A bare number typed there is read in it, as the
    // person sees it. Not part of the dialog's JSON form.
    std::map<std::string, geom::Unit, std::less<>> units{};
    // The text fields the body drew, by key: the id of each, which a refusal naming the field
    // hands the keyboard to. Drawing sets them; not part of the dialog's JSON form.
    std::map<std::string, std::uint32_t, std::less<>> text_ids{};
    // The field "status" says why OK was refused: it goes once a field takes a value. Not part of
    // the dialog's JSON form.
    bool refusal_shown = false;
    // The fields as a dialog prefilled from the document showed them on opening (empty for
    // the others), so that OK can tell what the user changed: a value shown rounded and sent
    // back unchanged would move the stored one.
    std::map<std::string, json::Value, std::less<>> opened{};

    // A dialog whose fields hold `initial` (an object; anything else gives none), nested objects
    // flattened to dotted names ("bleed.top"; the table of contents' "levels" and the import
    // options' "map" stay one object each), then the id's defaults for the names `initial` lacks
    // and its normalisations (footnote options: the rule's entries as "rule.…", the separator
    // escaped; a frame size given in points as picas text; paragraph style options: the section
    // "general", and "style" naming the style when "name" is absent).
    static Dialog new_(std::string id, const json::Value& initial);
    // `new_` with the fields kept as `opened`.
    static Dialog prefilled(std::string id, const json::Value& initial);
    // Whether the user changed the field since a prefilled opening; always true for a dialog
    // not prefilled. A number field is changed when its value is: a text that reads as the value
    // it opened with, to the precision it shows ("12pt" over "4,233 mm", "1" over 1), is not.
    bool touched(std::string_view name) const;
    // Whether a prefilled dialog still holds what it opened with (its section or tab aside).
    bool untouched() const;

    // A field as text: a string as it is, another value in its compact JSON form, an absent
    // field as the empty text.
    std::string s(std::string_view name) const;
    // A field as a number: a JSON number, or a string read as a decimal number once trimmed (a
    // number field drawn by its rule, `numbers`). None when absent, of another type, unreadable
    // or not finite ("nan", "inf", "1e400"), so that the caller's default applies.
    std::optional<double> n(std::string_view name) const;
    // True only for the JSON value true.
    bool b(std::string_view name) const;
    // A field as a length in points: a JSON number as it is, a string as a measurement whose
    // bare numbers are in the unit the field shows (`units`; picas for a field that never showed
    // one: "12" is 144 points). None when it does not read.
    std::optional<double> m(std::string_view name) const;
    // The unit a bare number in the field is read in: the one it shows, else `fallback`.
    geom::Unit shown_unit(std::string_view name, geom::Unit fallback) const;
    // Notes the unit the text of `name` names, when it names one: the program calls it where it
    // writes a length into a field (on opening, a preset chosen).
    void note_unit(std::string_view name);
    // The number a field holds, read by its own rule (`numbers`: a length in the unit it shows,
    // else a number; a JSON number times the field's scale); none when it does not read.
    std::optional<double> number_of(std::string_view name, const json::Value& value) const;

    // The OK step's readers.
    // [top, bottom, inside, outside]: `m` of prefix + "Top", "Bottom", "Inside", "Outside",
    // each 0 when it does not read.
    json::Value side_values(std::string_view prefix) const;
    // A string field as a measurement whose bare numbers are in the unit the field shows
    // (points when it shows none); 0 otherwise.
    double points_or_zero(std::string_view name) const;
    // A number, or a string read as a measurement whose bare numbers are in the unit the field
    // shows (points when it shows none), as a JSON number; null when absent, unreadable, of
    // another type or not finite.
    json::Value points_or_null(std::string_view name) const;

    // {"id": …, "fields": {…}}
    json::Value to_value() const;
    bool operator==(const Dialog&) const;
};

namespace dialogs {

// A text as a length in points, bare numbers being points; none when it does not read.
std::optional<double> parse_points(std::string_view text);
// A text as a length in points, bare numbers being in `unit`; none when it does not read.
std::optional<double> parse_length(std::string_view text, geom::Unit unit);
// The footnote separator as the dialog shows it: every tab written "^t", then every em space
// "^m", then every en space "^>"; and back: "^t", then "^m", then "^>" replaced.
std::string escape_separator(std::string_view text);
std::string unescape_separator(std::string_view text);
// Removes the entries holding null from an object; other values are left alone.
void drop_nulls(json::Value& object);
// A number as a whole number: `fallback` when absent (or not a number), else truncated toward
// zero and held within [lo, hi]. Every whole number a dialog sends goes through here.
std::uint64_t whole(std::optional<double> x, std::uint64_t fallback, std::uint64_t lo, std::uint64_t hi);
// `whole` for the number typed in the field `key`: one brought within [lo, hi] is told in the
// status bar as a field's is ("“1e308” is more than 9999: set to 9999").
std::uint64_t whole(const Dialog& dialog, std::string_view key, std::uint64_t fallback, std::uint64_t lo,
                    std::uint64_t hi);
// Why a field refuses what was typed, named by its (English) label: "Copies: “0” is too small:
// at least 1", in the interface language.
std::string field_refusal(std::string_view label, std::string_view why);
// A whole number typed into a dialog field, for its OK step: the number when it reads (a JSON
// number, or a text by the interface's number rule) and lies within [lo, hi]; else why not, in
// the interface language ("“12abc3” is not a number", "Copies: 99999 is not between 1 and 999").
// An absent or blank field gives `fallback`.
std::expected<std::uint64_t, std::string> typed_whole(const Dialog& dialog, std::string_view key,
                                                      std::string_view label, std::uint64_t fallback, std::uint64_t lo,
                                                      std::uint64_t hi);
// A length the program writes into a field (a value read from the document or a preset), as
// `format_measure_prec` with 3 decimals gives it, in the form the field reads back while the
// interface is in its language: "12,7 mm" in French, "12.7 mm" in English.
std::string length_text(geom::Unit unit, double points);
// A number the program writes into a field, in its shortest decimal form and the same language's
// form: "58,3" in French, "58.3" in English, "100", "0".
std::string number_text(double value);
// A number or null: what a measure becomes in command parameters.
json::Value number_or_null(std::optional<double> x);

}  // namespace dialogs

}  // namespace brivane::ui
