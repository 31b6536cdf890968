#include "geom/units.h"
#include "geom/typed.h"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "json/utf8.h"

namespace brivane::geom {

namespace utf8 = json::utf8;

namespace {

struct UnitRow {
    Unit unit;
    std::string_view name;
    double factor;
    std::string_view suffix;
};

constexpr double MM = 72.0 / 25.4;
constexpr double CM = 72.0 / 2.54;
constexpr double AGATE = 72.0 / 14.0;
constexpr double Q = 72.0 / 25.4 / 4.0;

constexpr std::array<UnitRow, 11> UNIT_TABLE{{
    {Unit::points, "points", 1.0, " pt"},
    {Unit::picas, "picas", 12.0, ""},
    {Unit::inches, "inches", 72.0, " in"},
    {Unit::inchesDecimal, "inchesDecimal", 72.0, " in"},
    {Unit::millimeters, "millimeters", MM, " mm"},
    {Unit::centimeters, "centimeters", CM, " cm"},
    {Unit::ciceros, "ciceros", CICERO, ""},
    {Unit::agates, "agates", AGATE, " ag"},
    {Unit::pixels, "pixels", 1.0, " px"},
    {Unit::q, "q", Q, " Q"},
    {Unit::ha, "ha", Q, " H"},
}};

const UnitRow& row(Unit u) {
    const auto i = static_cast<std::size_t>(u);
    return UNIT_TABLE[i < UNIT_TABLE.size() ? i : 0];
}

// Drops every White_Space character, lower-cases ASCII capitals, writes the minus, times and
// division signs as "-", "*" and "/", and a comma as the point when the comma is a decimal
// separator; text that is not valid UTF-8 gives nothing (it must not parse: a stray byte is not
// a space).
std::optional<std::string> normalise(std::string_view s, bool decimal_comma) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t c = utf8::next(s, i);
        if (c == utf8::INVALID) return std::nullopt;
        if (utf8::is_white_space(c)) continue;
        if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
        else if (c == U'\u2212') out.push_back('-');
        else if (c == U'\u00D7') out.push_back('*');
        else if (c == U'\u00F7') out.push_back('/');
        else if (c == ',' && decimal_comma) out.push_back('.');
        else out.append(s.substr(start, i - start));
    }
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal number: optional sign, digits with an optional point, optional exponent (the
// text is already lower case). Words such as "inf" and "nan" are not numbers.
std::optional<double> parse_plain(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && s[i] == 'e') {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // from_chars refuses a leading '+' and a lone trailing point is fine for it.
    double v = 0.0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity (refused later as not finite); underflow gives zero.
        v = std::strtod(std::string(s).c_str(), nullptr);
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return neg ? -v : v;
}

// Where the number at the start of `f` ends: its digits and point, then an exponent when one
// follows ("1e3mm" ends before "mm").
std::size_t number_end(std::string_view f) {
    std::size_t i = 0;
    while (i < f.size() && (is_digit(f[i]) || f[i] == '.')) ++i;
    if (i == 0 || i >= f.size() || f[i] != 'e') return i;
    std::size_t j = i + 1;
    if (j < f.size() && (f[j] == '+' || f[j] == '-')) ++j;
    if (j >= f.size() || !is_digit(f[j])) return i;
    while (j < f.size() && is_digit(f[j])) ++j;
    return j;
}

// The whole-and-rest notation ("1p6", "p6", "2p"): split at the first `letter`.
std::optional<double> parse_whole_rest(std::string_view f, char letter, double whole_unit, double sub_unit) {
    const auto pos = f.find(letter);
    if (pos == std::string_view::npos) return std::nullopt;
    const std::string_view w = f.substr(0, pos);
    const std::string_view r = f.substr(pos + 1);
    if (w.empty() && r.empty()) return std::nullopt;
    double wv = 0.0;
    double rv = 0.0;
    if (!w.empty()) {
        const auto v = parse_plain(w);
        if (!v) return std::nullopt;
        wv = *v;
    }
    if (!r.empty()) {
        const auto v = parse_plain(r);
        if (!v) return std::nullopt;
        rv = *v;
    }
    return whole_unit * wv + sub_unit * rv;
}

// The suffixes a length may end in, and the unit each names.
struct Suffix {
    std::string_view s;
    Unit unit;
};
constexpr Suffix SUFFIXES[] = {
    {"pt", Unit::points},          {"pts", Unit::points},             {"point", Unit::points},
    {"points", Unit::points},      {"px", Unit::pixels},              {"pixel", Unit::pixels},
    {"pixels", Unit::pixels},      {"in", Unit::inches},              {"i", Unit::inches},
    {"inch", Unit::inches},        {"inches", Unit::inches},          {"\"", Unit::inches},
    {"mm", Unit::millimeters},     {"millimeter", Unit::millimeters}, {"millimeters", Unit::millimeters},
    {"cm", Unit::centimeters},     {"centimeter", Unit::centimeters}, {"centimeters", Unit::centimeters},
    {"ag", Unit::agates},          {"agate", Unit::agates},           {"agates", Unit::agates},
    {"q", Unit::q},                {"h", Unit::ha},                   {"ha", Unit::ha},
};

std::optional<Unit> suffix_unit(std::string_view suffix) {
    for (const auto& e : SUFFIXES)
        if (e.s == suffix) return e.unit;
    return std::nullopt;
}

std::optional<double> suffix_factor(std::string_view suffix, Unit field) {
    if (suffix.empty()) return points_per_unit(field);
    const auto unit = suffix_unit(suffix);
    return unit ? std::optional(points_per_unit(*unit)) : std::nullopt;
}

// The first factor of a term: a percentage, picas or ciceros notation, or a number and unit.
std::optional<double> parse_measurement(std::string_view f, Unit unit, std::optional<double> base) {
    if (!f.empty() && f.back() == '%') {
        const auto v = parse_plain(f.substr(0, f.size() - 1));
        if (!v || !base) return std::nullopt;
        return *base * *v / 100.0;
    }
    if (auto v = parse_whole_rest(f, 'p', 12.0, 1.0)) return v;
    if (auto v = parse_whole_rest(f, 'c', CICERO, DIDOT_POINT)) return v;
    const std::size_t i = number_end(f);
    const auto num = parse_plain(f.substr(0, i));
    if (!num) return std::nullopt;
    const auto factor = suffix_factor(f.substr(i), unit);
    if (!factor) return std::nullopt;
    return *num * *factor;
}

// A product: the measurement (a plain number when there is no unit), then plain numbers
// multiplied or divided in.
std::optional<double> parse_term(std::string_view term, std::optional<Unit> unit, std::optional<double> base) {
    std::size_t start = 0;
    char op = 0;
    double value = 0.0;
    for (std::size_t i = 0; i <= term.size(); ++i) {
        if (i < term.size() && term[i] != '*' && term[i] != '/') continue;
        const std::string_view factor = term.substr(start, i - start);
        if (factor.empty()) return std::nullopt;
        if (op == 0) {
            const auto v = unit ? parse_measurement(factor, *unit, base) : parse_plain(factor);
            if (!v) return std::nullopt;
            value = *v;
        } else {
            const auto v = parse_plain(factor);
            if (!v) return std::nullopt;
            if (op == '*') {
                value *= *v;
            } else {
                if (*v == 0.0) return std::nullopt;
                value /= *v;
            }
        }
        if (i < term.size()) op = term[i];
        start = i + 1;
    }
    return value;
}

}  // namespace

double points_per_unit(Unit u) { return row(u).factor; }

std::string_view unit_name(Unit u) { return row(u).name; }

std::optional<Unit> unit_from_name(std::string_view name) {
    for (const auto& r : UNIT_TABLE) {
        if (r.name == name) return r.unit;
    }
    return std::nullopt;
}

std::string_view unit_suffix(Unit u) { return row(u).suffix; }

namespace {

// Terms joined by "+" and "-", each a product; a sign after "*", "/" or an exponent's "e" belongs
// to the number that follows. Lengths (with `unit`) must also show in every unit: 1e308 pt is
// finite but infinite in Q.
std::optional<double> evaluate(std::string_view text, std::optional<Unit> unit, std::optional<double> base,
                               bool decimal_comma) {
    const auto normalised = normalise(text, decimal_comma);
    if (!normalised || normalised->empty()) return std::nullopt;
    const std::string& s = *normalised;

    struct Term {
        double sign;
        std::string text;
    };
    std::vector<Term> terms{{1.0, {}}};
    for (char c : s) {
        Term& cur = terms.back();
        if (c == '+' || c == '-') {
            if (cur.text.empty()) {
                if (c == '-') cur.sign = -cur.sign;
                continue;
            }
            const std::size_t n = cur.text.size();
            const char prev = cur.text.back();
            const bool exponent = prev == 'e' && n >= 2 && (is_digit(cur.text[n - 2]) || cur.text[n - 2] == '.');
            if (prev == '*' || prev == '/' || exponent) {
                cur.text.push_back(c);
                continue;
            }
            terms.push_back({c == '-' ? -1.0 : 1.0, {}});
            continue;
        }
        cur.text.push_back(c);
    }
    if (terms.back().text.empty()) return std::nullopt;

    double sum = 0.0;
    for (const auto& t : terms) {
        const auto v = parse_term(t.text, unit, base);
        if (!v) return std::nullopt;
        sum += t.sign * *v;
    }
    if (!std::isfinite(sum)) return std::nullopt;
    if (unit)
        for (const auto& r : UNIT_TABLE)
            if (!std::isfinite(sum / r.factor)) return std::nullopt;
    return sum + 0.0;  // -0 reads as 0
}

}  // namespace

std::expected<double, std::string> parse_measure_rel(std::string_view text, Unit unit, std::optional<double> base) {
    if (auto v = evaluate(text, unit, base, false)) return *v;
    return std::unexpected(std::string(text));
}

std::expected<double, std::string> parse_measure_typed(std::string_view text, Unit unit, bool decimal_comma) {
    if (auto v = evaluate(text, unit, std::nullopt, decimal_comma)) return *v;
    return std::unexpected(std::string(text));
}

std::optional<double> parse_expression(std::string_view text, bool decimal_comma) {
    return evaluate(text, std::nullopt, std::nullopt, decimal_comma);
}

std::optional<double> parse_number(std::string_view text, bool decimal_comma) {
    const auto normalised = normalise(text, decimal_comma);
    if (!normalised) return std::nullopt;
    const auto v = parse_plain(*normalised);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return *v + 0.0;
}

std::optional<Unit> named_unit(std::string_view text) {
    const auto normalised = normalise(text, true);
    if (!normalised || normalised->empty()) return std::nullopt;
    const std::string_view t = *normalised;
    // The run of letters at the end: a suffix after a number, or the "p" or "c" of "12p" or "3c".
    std::size_t end = t.size();
    while (end > 0 && ((t[end - 1] >= 'a' && t[end - 1] <= 'z') || t[end - 1] == '"')) --end;
    const std::string_view suffix = t.substr(end);
    if (!suffix.empty()) {
        if (end == 0 || !(is_digit(t[end - 1]) || t[end - 1] == '.')) return std::nullopt;
        if (suffix == "p") return Unit::picas;
        if (suffix == "c") return Unit::ciceros;
        return suffix_unit(suffix);
    }
    // "1p6", "p6", "3c6": the whole-and-rest notation, one letter between plain numbers.
    for (const auto& [letter, unit] : {std::pair{'p', Unit::picas}, std::pair{'c', Unit::ciceros}}) {
        const std::size_t at = t.find(letter);
        if (at == std::string_view::npos || t.find_first_of("pc", at + 1) != std::string_view::npos) continue;
        if (t.find_first_of(letter == 'p' ? "c" : "p") != std::string_view::npos) continue;
        if (parse_whole_rest(t, letter, 1, 1)) return unit;
    }
    return std::nullopt;
}

namespace {

std::string number_text(double v, unsigned prec) {
    std::string s = fmt::format("{:.{}f}", v, prec);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return s;
}

}  // namespace

std::string format_measure_prec(Unit unit, unsigned prec, double points) {
    if (unit == Unit::picas || unit == Unit::ciceros) {
        const double U = unit == Unit::picas ? 12.0 : CICERO;
        const double S = unit == Unit::picas ? 1.0 : DIDOT_POINT;
        const double a = std::abs(points);
        double whole = std::floor(a / U);
        const std::string rest = number_text((a - whole * U) / S, prec);
        // The carry follows the printed rest: 5p11.9996 shown with 3 decimals is 6p0, not 5p12.
        double shown = 0.0;
        std::from_chars(rest.data(), rest.data() + rest.size(), shown);
        const bool carry = shown >= 12.0;
        return fmt::format("{}{:.0f}{}{}", points < 0.0 ? "-" : "", carry ? whole + 1.0 : whole,
                           unit == Unit::picas ? 'p' : 'c', carry ? std::string_view("0") : std::string_view(rest));
    }
    return number_text(points / points_per_unit(unit), prec) + std::string(unit_suffix(unit));
}

}  // namespace brivane::geom
