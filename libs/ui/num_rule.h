#pragma once
// What a typed number field is, apart from its drawing: how it shows and reads a value (`NumKind`)
// and the rule it commits by (`NumRule`: the kind, the range, refusals). The panels' `NumField`
// and the dialogs' number fields hold one each, so that a text typed anywhere reads, refuses and
// compares alike. Light on purpose: the dialog record holds a rule per field.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "geom/units.h"

namespace brivane::ui::widgets {

// The display and entry rule of a numeric field.
struct NumKind {
    enum class Tag : std::uint8_t { Measure, Plain };
    Tag tag = Tag::Plain;
    geom::Unit unit = geom::Unit::points;  // Measure: lengths in points shown in this unit
    std::string suffix;                    // Plain: appended right after the number
    int decimals = 0;                      // Plain: the most decimals shown
    // A number typed outside the field's range is refused rather than clamped, where a clamp
    // would write something the user did not mean (a page count of 1e308).
    bool refuse_outside = false;
    // Only a number above the range is refused; one below it is raised to it (a count of rows
    // typed as 0 is one row, a count past what the table can take is refused).
    bool refuse_above = false;
    // A count: a number with a fraction ("2,5") is refused rather than cut to a whole one.
    bool whole = false;
    // The comma is a decimal mark in either interface language, not only in French (the print
    // workflow's sizes, typed "148,5" by French-speaking makers whatever the language shown).
    bool comma = false;
    // Measure: shown as the bare number in the unit, without its suffix ("148,5" beside a label
    // that names the millimetres); typed with or without it.
    bool bare = false;

    static NumKind Measure(geom::Unit unit) { return {Tag::Measure, unit, {}, 0}; }
    static NumKind Plain(std::string suffix, int decimals) { return {Tag::Plain, geom::Unit::points, std::move(suffix), decimals}; }
    // Degrees, one decimal shown, refused beyond the range (an angle field's is a turn either
    // way, `angle_field`): a "1e308" is the field's to refuse, never the engine's.
    static NumKind Angle() { return Plain("\u00b0", 1).refusing(); }
    NumKind refusing() const {
        NumKind k = *this;
        k.refuse_outside = true;
        return k;
    }
    // A whole number within the field's range, refused outside it ("1e308" columns).
    static NumKind Count() {
        NumKind k = Plain({}, 0).refusing();
        k.whole = true;
        return k;
    }
    // Lengths shown as bare millimetres, with the comma or the point in either language, refused
    // beyond the field's range: the print workflow's sizes.
    static NumKind Millimetres() {
        NumKind k = Measure(geom::Unit::millimeters).refusing();
        k.comma = true;
        k.bare = true;
        return k;
    }
    NumKind refusing_above() const {
        NumKind k = *this;
        k.refuse_above = true;
        return k;
    }

    static std::string format(const NumKind& kind, double value);
    // The value of a typed text; none when it does not read as a finite number. Both kinds read
    // numbers alike (`geom::parse_number`'s rule, the comma a decimal separator while the
    // interface is French) with arithmetic; Measure kinds take unit suffixes, Plain kinds their
    // own suffix only. Nothing else is read: "12abc3" is not 123.
    static std::optional<double> parse(const NumKind& kind, std::string_view text);
    // The arrows' step when the field gives none, in points for Measure kinds.
    double default_step() const;
};

// The commit rule of a number field: the kind it shows and reads by (a length in the unit it
// shows, or a number), and the range it takes. Every number field, in a panel, a bar or a dialog,
// reads, refuses and compares by one of these.
struct NumRule {
    NumKind kind = NumKind::Plain({}, 0);
    double min = std::numeric_limits<double>::lowest();
    double max = std::numeric_limits<double>::max();

    // A rule of `kind` within [least, most]; a length never beyond what the engine takes of any
    // length (±1e9 pt), whatever bounds its field gives, so that no length typed in a panel, a bar
    // or a dialog reaches the engine's refusal.
    static NumRule held(NumKind kind, double least, double most);
    // A length within [least, most] points shown in `unit`, refused beyond them.
    static NumRule length(geom::Unit unit, double least, double most = std::numeric_limits<double>::max());
    // A whole number within [least, most], refused beyond them and with a fraction.
    static NumRule count(double least, double most);
    // A length within [least, most] millimetres, held in points and shown as bare millimetres
    // (`NumKind::Millimetres`).
    static NumRule millimetres(double least, double most = std::numeric_limits<double>::max());

    // The number a typed text reads as: white space trimmed, leading "(" and trailing ")" dropped,
    // then `NumKind::parse`; none when it does not read.
    std::optional<double> read(std::string_view text) const;
    // What a text typed over `value` gives when the field takes it: the number (clamped where the
    // kind does not refuse, the person told by `num::note_clamp`), none when it is blank or is
    // `value` as the field shows it; or why it is refused, in the interface language (not named).
    std::expected<std::optional<double>, std::string> commit(std::string_view text, std::optional<double> value) const;
    // Whether two values are one to the precision the field keeps: a length alike in the unit it
    // shows (three decimals), a number to what a 32-bit store keeps.
    bool same(double a, double b) const;
};

}  // namespace brivane::ui::widgets
