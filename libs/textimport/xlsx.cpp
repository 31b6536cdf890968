#include "textimport/xlsx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <span>
#include <tuple>

#include <fmt/format.h>

#include "doc/calendar.h"
#include "doc/language.h"
#include "doc/table.h"
#include "pkg/numtext.h"
#include "pkg/zip.h"

namespace brivane::textimport::xlsx {

namespace {

using docx::El;

template <class T>
using Result = std::expected<T, ImportError>;

std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Digits only after an optional "+", without overflow.
std::optional<std::uint64_t> unsigned_number(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return n;
}

// The text of a stored number: whole numbers below 10^15 as integers, others rounded to ten
// decimals, never with an exponent.
std::string number_text(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    if (d == std::trunc(d) && std::fabs(d) < 1e15) return fmt::format("{}", static_cast<std::int64_t>(d));
    // Past 2^53 every value is whole, and scaling it might overflow.
    const double scaled = d * 1e10;
    const double rounded = std::isfinite(scaled) ? std::round(scaled) / 1e10 : d;
    return pkg::shortest_plain(rounded);
}

// The number text in the language's marks: the stored number's own text, its point made the
// language's decimal mark.
std::string general_text(double d, const doc::NumberMarks& marks) {
    std::string s = number_text(d);
    if (const std::size_t at = s.find('.'); at != std::string::npos && std::isfinite(d))
        s.replace(at, 1, marks.decimal);
    return s;
}

// A format code's sections (positive; negative; zero; text), split at the semicolons outside
// quoted text, escapes and brackets.
std::vector<std::string_view> sections(std::string_view code) {
    std::vector<std::string_view> out;
    std::size_t from = 0;
    bool quoted = false, bracket = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) quoted = c != '"';
        else if (bracket) bracket = c != ']';
        else if (c == '"') quoted = true;
        else if (c == '[') bracket = true;
        else if (c == '\\' || c == '_' || c == '*') ++i;
        else if (c == ';') {
            out.push_back(code.substr(from, i - from));
            from = i + 1;
        }
    }
    out.push_back(code.substr(std::min(from, code.size())));
    return out;
}

// The length of the UTF-8 character at `at` (1 for a stray byte), so that no character is split.
std::size_t char_length(std::string_view s, std::size_t at) {
    std::size_t next = at + 1;
    while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
    return next - at;
}

char ascii_lower(char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Whether `s` holds `lower_text`, letters in either case.
bool contains_folded(std::string_view s, std::string_view lower_text) {
    for (std::size_t i = 0; i + lower_text.size() <= s.size(); ++i)
        if (std::ranges::equal(s.substr(i, lower_text.size()), lower_text,
                               [](char a, char b) { return ascii_lower(a) == b; }))
            return true;
    return false;
}

// A piece of a format section as written: literal text (quoted, escaped, a currency symbol, a
// character outside ASCII), what a bracket holds (colour, condition, locale, elapsed time), or
// one character of the code itself.
struct Token {
    enum class Kind { Text, Bracket, Code };
    Kind kind = Kind::Code;
    std::string_view text;  // the text, the bracket's inside, the code character as written
    char code = 0;          // the code character, lower case
};

std::vector<Token> tokens(std::string_view section) {
    using K = Token::Kind;
    std::vector<Token> out;
    for (std::size_t i = 0; i < section.size();) {
        const char c = section[i];
        if (c == '"') {
            const std::size_t end = std::min(section.find('"', i + 1), section.size());
            out.push_back({K::Text, section.substr(i + 1, end - i - 1)});
            i = end + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            // An escaped character is written; padding and fill write nothing.
            const std::size_t n = i + 1 < section.size() ? char_length(section, i + 1) : 0;
            if (c == '\\') out.push_back({K::Text, section.substr(i + 1, n)});
            i += 1 + n;
        } else if (c == '[') {
            const std::size_t end = std::min(section.find(']', i), section.size());
            const std::string_view inside = section.substr(i + 1, end - i - 1);
            // A currency symbol "[$€-40C]" is written; its locale, like colours, is not.
            if (inside.starts_with('$')) out.push_back({K::Text, inside.substr(1, inside.find('-') - 1)});
            else out.push_back({K::Bracket, inside});
            i = end + 1;
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t n = char_length(section, i);
            out.push_back({K::Text, section.substr(i, n)});
            i += n;
        } else {
            out.push_back({K::Code, section.substr(i, 1), ascii_lower(c)});
            ++i;
        }
    }
    return out;
}

// ---- numbers

// One section of a number format read: the literal text before and after the number, and how
// the number is written.
struct NumberPattern {
    std::string before, after;
    bool number = false;           // holds a digit placeholder
    std::size_t int_zeros = 0;     // "0" placeholders before the decimal point: digits always shown
    std::size_t int_places = 0;    // placeholders of any kind before it
    std::size_t decimals = 0;      // placeholders after it
    std::size_t fixed_decimals = 0;  // up to the last "0" after it: decimals always shown
    bool grouped = false;          // a comma between integer placeholders
    int percent = 0;
    int thousands_scale = 0;       // commas after the last integer placeholder: ÷ 1000 each
    std::string_view exponent;     // "E+" or "E-" (either case): written as a power of ten
    std::size_t exponent_digits = 0;  // the exponent's "0" placeholders: digits always shown
    bool general = false;          // text or General: no pattern
};

bool placeholder(char c) { return c == '0' || c == '#' || c == '?'; }

NumberPattern read_pattern(const std::vector<Token>& section) {
    NumberPattern p;
    bool point = false;
    int pending_commas = 0;
    const auto literal = [&](std::string_view text) { (p.number ? p.after : p.before) += text; };
    for (std::size_t i = 0; i < section.size(); ++i) {
        const Token& t = section[i];
        if (t.kind == Token::Kind::Text) literal(t.text);
        if (t.kind != Token::Kind::Code) continue;  // colours and conditions say nothing in text
        const char c = t.code;
        if (!p.exponent.empty() && p.after.empty() && placeholder(c)) {
            if (c == '0') ++p.exponent_digits;
        } else if (placeholder(c) && p.exponent.empty()) {
            if (!point && pending_commas > 0 && p.number) p.grouped = true;
            pending_commas = 0;
            p.number = true;
            if (point) {
                ++p.decimals;
                if (c == '0') p.fixed_decimals = p.decimals;
            } else {
                ++p.int_places;
                if (c == '0') ++p.int_zeros;
            }
        } else if (c == '.' && p.number && !point && p.exponent.empty()) {
            point = true;
        } else if (c == ',' && p.number && !point && p.exponent.empty()) {
            ++pending_commas;
        } else if (c == '%') {
            ++p.percent;
            literal("%");
        } else if (c == 'e' && p.number && p.exponent.empty() && i + 1 < section.size() &&
                   (section[i + 1].code == '+' || section[i + 1].code == '-') &&
                   section[i + 1].kind == Token::Kind::Code) {
            p.exponent = std::string_view(t.text.data(), 2);
            ++i;
        } else if (c == '@' || c == 'g') {
            p.general = true;  // text, General
        } else {
            literal(t.text);
        }
    }
    p.thousands_scale = point ? 0 : pending_commas;
    return p;
}

// `digits` with the thousands mark between groups of three.
std::string grouped(const std::string& digits, std::string_view mark) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += mark;
        out.push_back(digits[i]);
    }
    return out;
}

// A power of ten as a double, 10^n for |n| up to 330 without overflow on the way.
double ten_to(int n) { return std::pow(10.0, n); }

// ---- fractions

// A fraction section read ("# ?/?", "?/8"): the literal text around it, its whole part (none:
// an improper fraction) and its denominator, fixed or at most so many digits.
struct FractionPattern {
    std::string before, between, after;
    bool whole = false;
    std::size_t whole_zeros = 0;
    std::size_t denominator_digits = 0;  // the best fraction with a denominator of this many digits
    std::uint64_t denominator = 0;       // a fixed denominator
};

std::optional<FractionPattern> read_fraction(const std::vector<Token>& section) {
    // Placeholder groups before the slash, and the literal text after each.
    struct Group {
        std::size_t zeros = 0;
        std::string text_after;
    };
    std::vector<Group> groups;
    FractionPattern f;
    std::size_t i = 0;
    bool in_group = false;
    for (; i < section.size(); ++i) {
        const Token& t = section[i];
        if (t.kind == Token::Kind::Code && t.code == '/' && !groups.empty()) break;
        if (t.kind == Token::Kind::Bracket) continue;
        if (t.kind == Token::Kind::Code && placeholder(t.code)) {
            if (!in_group) groups.emplace_back();
            in_group = true;
            groups.back().zeros += t.code == '0';
            continue;
        }
        if (t.kind == Token::Kind::Code && (t.code == '.' || t.code == ',' || t.code == '%' || t.code == '@'))
            return std::nullopt;
        in_group = false;
        (groups.empty() ? f.before : groups.back().text_after) += t.text;
    }
    if (i == section.size() || !in_group) return std::nullopt;  // no slash just after a numerator
    ++i;
    std::string fixed;
    for (; i < section.size() && section[i].kind == Token::Kind::Code; ++i) {
        const char c = section[i].code;
        if (c >= '1' && c <= '9' && f.denominator_digits == 0) fixed += c;
        else if (c == '0' && !fixed.empty()) fixed += c;
        else if (placeholder(c) && fixed.empty()) ++f.denominator_digits;
        else break;
    }
    if (fixed.empty() && f.denominator_digits == 0) return std::nullopt;
    if (!fixed.empty()) {
        const auto n = unsigned_number(fixed);
        if (!n || *n > 1'000'000'000'000'000ULL) return std::nullopt;
        f.denominator = *n;
    }
    for (; i < section.size(); ++i) f.after += section[i].kind == Token::Kind::Bracket ? "" : section[i].text;
    if (groups.size() >= 2) {
        f.whole = true;
        f.whole_zeros = groups[groups.size() - 2].zeros;
        f.between = groups[groups.size() - 2].text_after;
    }
    return f;
}

// The fraction nearest `x` (0 ≤ x) whose denominator is at most `limit`: the last convergent of
// its continued fraction within the limit, or the semiconvergent after it when that is nearer.
std::pair<std::uint64_t, std::uint64_t> nearest_fraction(double x, std::uint64_t limit) {
    std::uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double rest = x;
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(rest);
        if (a > 1e18) break;
        const auto whole = static_cast<std::uint64_t>(a);
        if (q1 != 0 && whole > (limit - q0) / q1) break;
        const std::uint64_t p2 = whole * p1 + p0, q2 = whole * q1 + q0;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        if (rest == a) break;
        rest = 1 / (rest - a);
    }
    if (q1 == 0) return {static_cast<std::uint64_t>(std::llround(x)), 1};
    const std::uint64_t k = (limit - q0) / q1;
    const std::uint64_t p = p0 + k * p1, q = q0 + k * q1;
    const double near1 = std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1));
    const double near2 = std::fabs(x - static_cast<double>(p) / static_cast<double>(q));
    return near2 < near1 ? std::pair{p, q} : std::pair{p1, q1};
}

std::optional<std::string> fraction_text(double value, const FractionPattern& f, bool own_sign) {
    const double v = std::fabs(value);
    if (!(v < 1e15)) return std::nullopt;
    std::uint64_t whole = f.whole ? static_cast<std::uint64_t>(std::floor(v)) : 0;
    const double part = v - static_cast<double>(whole);
    std::uint64_t numerator = 0, denominator = f.denominator;
    if (denominator > 0) {
        const double scaled = part * static_cast<double>(denominator);
        if (!(scaled < 1e18)) return std::nullopt;
        numerator = static_cast<std::uint64_t>(std::llround(scaled));
    } else {
        std::uint64_t limit = 1;
        for (std::size_t i = 0; i < std::min<std::size_t>(f.denominator_digits, 15); ++i) limit *= 10;
        // Bounded so that no numerator passes 10^18.
        limit = std::min(limit - 1, static_cast<std::uint64_t>(1e18 / (part + 1)));
        std::tie(numerator, denominator) = nearest_fraction(part, std::max<std::uint64_t>(limit, 1));
    }
    if (f.whole && numerator >= denominator) {
        whole += numerator / denominator;
        numerator %= denominator;
    }
    std::string out;
    if (value < 0 && !own_sign && (whole > 0 || numerator > 0)) out += '-';
    out += f.before;
    std::string whole_text = whole > 0 ? fmt::format("{}", whole) : std::string(f.whole_zeros > 0 ? "0" : "");
    if (f.whole && numerator == 0) {
        out += whole_text.empty() ? "0" : whole_text;
    } else {
        if (!whole_text.empty()) out += whole_text + f.between;
        out += fmt::format("{}/{}", numerator, denominator);
    }
    out += f.after;
    return out;
}

// ---- dates and times

// One piece of a date or time section: a field of the date or time, or literal text.
struct DatePiece {
    enum class Kind { Text, Year, Month, Day, Hour, Minute, Second, Fraction, AmPm, Hours, Minutes, Seconds };
    Kind kind = Kind::Text;
    std::size_t count = 0;  // the field's letters ("mmm": 3), a fraction's digits, an elapsed field's
    std::string text;       // literal text; the two letters of an "A/P"
};

// Whether the code characters from `at` spell `lower_text` ("am/pm").
bool spells(const std::vector<Token>& section, std::size_t at, std::string_view lower_text) {
    if (section.size() - at < lower_text.size()) return false;
    for (std::size_t k = 0; k < lower_text.size(); ++k)
        if (section[at + k].kind != Token::Kind::Code || section[at + k].code != lower_text[k]) return false;
    return true;
}

// The pieces of a date or time section; none when the section names no year, month, day, hour,
// minute, second or AM/PM outside quoted text and brackets (it is a number's).
std::optional<std::vector<DatePiece>> date_pieces(const std::vector<Token>& section) {
    using K = DatePiece::Kind;
    std::vector<DatePiece> out;
    bool date = false;
    const auto text = [&](std::string_view t) {
        if (out.empty() || out.back().kind != K::Text) out.push_back({K::Text, 0, {}});
        out.back().text += t;
    };
    const auto field = [&](K kind, std::size_t count, std::string letters = {}) {
        out.push_back({kind, count, std::move(letters)});
        date = true;
    };
    for (std::size_t i = 0; i < section.size();) {
        const Token& t = section[i];
        const char c = t.code;
        if (t.kind == Token::Kind::Text) {
            text(t.text);
            ++i;
        } else if (t.kind == Token::Kind::Bracket) {
            // "[h]", "[mm]", "[ss]": time elapsed; colours, conditions and locales write nothing.
            const char first = t.text.empty() ? '\0' : ascii_lower(t.text[0]);
            const bool same = std::ranges::all_of(t.text, [&](char x) { return ascii_lower(x) == first; });
            if (same && first == 'h') field(K::Hours, t.text.size());
            else if (same && first == 'm') field(K::Minutes, t.text.size());
            else if (same && first == 's') field(K::Seconds, t.text.size());
            ++i;
        } else if (spells(section, i, "am/pm")) {
            field(K::AmPm, 0);
            i += 5;
        } else if (spells(section, i, "a/p")) {
            field(K::AmPm, 0, std::string(t.text) + std::string(section[i + 2].text));
            i += 3;
        } else if (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') {
            std::size_t n = 1;
            while (i + n < section.size() && section[i + n].kind == Token::Kind::Code && section[i + n].code == c) ++n;
            field(c == 'y' ? K::Year : c == 'm' ? K::Month : c == 'd' ? K::Day : c == 'h' ? K::Hour : K::Second, n);
            i += n;
        } else if (c == '.' && spells(section, i + 1, "0") && !out.empty() &&
                   (out.back().kind == K::Second || out.back().kind == K::Seconds)) {
            std::size_t n = 0;
            while (spells(section, i + 1 + n, "0")) ++n;
            out.push_back({K::Fraction, std::min<std::size_t>(n, 3), {}});  // the sheet keeps milliseconds
            i += 1 + n;
        } else {
            text(t.text);
            ++i;
        }
    }
    if (!date) return std::nullopt;
    // "m" and "mm" are minutes just after an hour or just before a second, else the month.
    const auto neighbour = [&](std::size_t k, std::ptrdiff_t step) {
        for (auto j = static_cast<std::ptrdiff_t>(k) + step; j >= 0 && j < std::ssize(out); j += step)
            if (out[static_cast<std::size_t>(j)].kind != K::Text) return out[static_cast<std::size_t>(j)].kind;
        return K::Text;
    };
    for (std::size_t k = 0; k < out.size(); ++k) {
        if (out[k].kind != K::Month || out[k].count > 2) continue;
        const K before = neighbour(k, -1), after = neighbour(k, 1);
        if (before == K::Hour || before == K::Hours || after == K::Second || after == K::Seconds)
            out[k].kind = K::Minute;
    }
    return out;
}

// The section the system's long date "[$-F800]" or long time "[$-F400]" stands for, in the
// language's own form; else `section` itself.
std::string_view system_form(std::string_view section, const doc::DateWords& words) {
    if (contains_folded(section, "[$-f800]")) return words.long_date;
    if (contains_folded(section, "[$-f400]")) return words.long_time;
    return section;
}

// Serial `value` as the date pieces show it, in the language's words; none when it lies outside
// the days the sheet can show (before its first, after 31 December 9999). In the 1900 date
// system day 1 is 1 January 1900 and day 60 the 29 February 1900 the sheet counts (so that its
// weekdays before March 1900 are a day off, as the sheet shows them); in the 1904 system day 0
// is 1 January 1904.
std::optional<std::string> date_text(double value, const std::vector<DatePiece>& pieces,
                                     const doc::NumberMarks& marks, bool date1904) {
    using K = DatePiece::Kind;
    const std::uint64_t end = date1904 ? 2957004 : 2958466;
    if (!(value >= 0 && value < static_cast<double>(end))) return std::nullopt;
    std::size_t digits = 0;
    bool twelve = false;
    for (const DatePiece& p : pieces) {
        if (p.kind == K::Fraction) digits = std::max(digits, p.count);
        twelve = twelve || p.kind == K::AmPm;
    }
    std::uint64_t per_second = 1;
    for (std::size_t i = 0; i < digits; ++i) per_second *= 10;
    const std::uint64_t per_day = 86400 * per_second;
    // Rounded to the finest unit shown, so that 23:59:59.6 shows as the next day's 0:00:00.
    const auto units = static_cast<std::uint64_t>(std::llround(value * static_cast<double>(per_day)));
    const std::uint64_t serial = units / per_day;
    if (serial >= end) return std::nullopt;
    const std::uint64_t in_day = units % per_day;
    const std::uint64_t hour = in_day / (3600 * per_second), minute = in_day / (60 * per_second) % 60;
    const std::uint64_t second = in_day / per_second % 60;

    doc::Civil date{1900, 1, 0};    // day 0: the sheet's "0 January 1900"
    std::uint64_t weekday = 0;  // from Sunday
    if (date1904) {
        date = doc::civil_from_days(static_cast<std::int64_t>(serial) - 24107);
        weekday = (serial + 5) % 7;
    } else {
        if (serial == 60) date = {1900, 2, 29};
        else if (serial > 0) date = doc::civil_from_days(static_cast<std::int64_t>(serial) - (serial < 60 ? 25568 : 25569));
        weekday = (serial + 6) % 7;
    }
    const doc::DateWords& words = *marks.dates;
    const auto number = [](std::uint64_t n, std::size_t count) { return fmt::format("{:0{}}", n, count >= 2 ? 2 : 1); };
    std::string out;
    for (const DatePiece& p : pieces) {
        const std::string_view month = words.months[date.month - 1];
        switch (p.kind) {
            case K::Text: out += p.text; break;
            case K::Year: out += p.count <= 2 ? number(static_cast<std::uint64_t>(date.year % 100), 2) : fmt::format("{}", date.year); break;
            case K::Month:
                if (p.count <= 2) out += number(date.month, p.count);
                else if (p.count == 3) out += words.short_months[date.month - 1];
                else if (p.count == 5) out += month.substr(0, char_length(month, 0));  // its initial
                else out += month;
                break;
            case K::Day:
                if (p.count <= 2) out += number(date.day, p.count);
                else if (p.count == 3) out += words.short_days[weekday];
                else out += words.days[weekday];
                break;
            case K::Hour: out += number(twelve ? (hour + 11) % 12 + 1 : hour, p.count); break;
            case K::Minute: out += number(minute, p.count); break;
            case K::Second: out += number(second, p.count); break;
            case K::Fraction: {
                std::uint64_t shown = in_day % per_second;
                for (std::size_t i = p.count; i < digits; ++i) shown /= 10;
                out += marks.decimal;
                out += fmt::format("{:0{}}", shown, p.count);
                break;
            }
            case K::AmPm:
                if (p.text.size() == 2) out += p.text[hour < 12 ? 0 : 1];
                else out += hour < 12 ? words.am : words.pm;
                break;
            case K::Hours: out += fmt::format("{:0{}}", units / (3600 * per_second), p.count); break;
            case K::Minutes: out += fmt::format("{:0{}}", units / (60 * per_second), p.count); break;
            case K::Seconds: out += fmt::format("{:0{}}", units / per_second, p.count); break;
        }
    }
    return out;
}

}  // namespace

std::string_view builtin_format(std::uint32_t id, const doc::NumberMarks& marks) {
    switch (id) {
        case 0: return "General";
        case 1: return "0";
        case 2: return "0.00";
        case 3: return "#,##0";
        case 4: return "#,##0.00";
        case 9: return "0%";
        case 10: return "0.00%";
        case 11: return "0.00E+00";
        case 12: return "# ?/?";
        case 13: return "# ??" "/??";
        // The short date, alone or with a time, is the reader's: in the document's language.
        case 14: return marks.dates->short_date;
        case 15: return "d-mmm-yy";
        case 16: return "d-mmm";
        case 17: return "mmm-yy";
        case 18: return "h:mm AM/PM";
        case 19: return "h:mm:ss AM/PM";
        case 20: return "h:mm";
        case 21: return "h:mm:ss";
        case 22: return marks.dates->short_date_time;
        case 37: return "#,##0 ;(#,##0)";
        case 38: return "#,##0 ;[Red](#,##0)";
        case 39: return "#,##0.00;(#,##0.00)";
        case 40: return "#,##0.00;[Red](#,##0.00)";
        case 45: return "mm:ss";
        case 46: return "[h]:mm:ss";
        case 47: return "mmss.0";
        case 48: return "##0.0E+0";
        case 49: return "@";
        default: return {};
    }
}

std::string formatted(double value, std::string_view code, const doc::NumberMarks& marks, bool date1904) {
    if (!std::isfinite(value)) return number_text(value);
    const auto parts = sections(code);
    std::string_view section = parts[0];
    bool own_sign = false;  // the negative section writes its own sign
    if (value < 0 && parts.size() >= 2) {
        section = parts[1];
        own_sign = true;
    } else if (value == 0 && parts.size() >= 3) {
        section = parts[2];
    }
    const std::vector<Token> written = tokens(system_form(section, *marks.dates));
    if (const auto pieces = date_pieces(written)) return date_text(value, *pieces, marks, date1904).value_or(general_text(value, marks));
    if (const auto fraction = read_fraction(written))
        return fraction_text(value, *fraction, own_sign).value_or(general_text(value, marks));
    const NumberPattern p = read_pattern(written);
    if (p.general) return general_text(value, marks);
    if (!p.number && !p.before.empty()) return p.before;  // a section of text alone
    if (!p.number) return general_text(value, marks);
    double v = std::fabs(value);
    for (int i = 0; i < p.percent; ++i) v *= 100;
    for (int i = 0; i < p.thousands_scale; ++i) v /= 1000;
    std::string exponent;
    if (!p.exponent.empty()) {
        if (!std::isfinite(v)) return general_text(value, marks);
        // The mantissa keeps the integer digits the code shows; "##0.0E+0" steps the exponent
        // by three (by the integer placeholders), an engineering form.
        const int step = p.int_places > 1 && p.int_places > p.int_zeros ? static_cast<int>(p.int_places) : 1;
        const int shown = step > 1 ? step : static_cast<int>(std::max<std::size_t>(p.int_zeros, 1));
        int power = 0;
        if (v > 0) {
            const int magnitude = static_cast<int>(std::floor(std::log10(v)));
            power = step > 1 ? (magnitude >= 0 ? magnitude / step : -((-magnitude + step - 1) / step)) * step
                             : magnitude - (shown - 1);
            double mantissa = v * ten_to(-power / 2) * ten_to(-power + power / 2);
            const double unit = ten_to(static_cast<int>(std::min<std::size_t>(p.decimals, 15)));
            if (std::round(mantissa * unit) / unit >= ten_to(shown)) {
                power += step;
                mantissa /= ten_to(step);
            }
            v = mantissa;
        }
        exponent = fmt::format("{}{}{:0{}}", p.exponent.substr(0, 1), power < 0 ? "-" : p.exponent[1] == '+' ? "+" : "",
                               std::abs(power), std::min<std::size_t>(p.exponent_digits, 3));
    }
    double scaled = v;
    for (std::size_t i = 0; i < p.decimals; ++i) scaled *= 10;
    if (!(scaled < 1e15) || p.decimals > 15) return general_text(value, marks);
    // Rounded half away from zero at the sheet's 15 significant digits, as the sheet shows it.
    const auto kept = pkg::parse_number(fmt::format("{:.15g}", scaled));
    const auto n = static_cast<std::uint64_t>(std::round(kept.value_or(scaled)));
    std::uint64_t unit = 1;
    for (std::size_t i = 0; i < p.decimals; ++i) unit *= 10;
    const std::uint64_t whole = n / unit;
    std::string fraction = p.decimals > 0 ? fmt::format("{:0{}}", n % unit, p.decimals) : std::string();
    while (fraction.size() > p.fixed_decimals && fraction.back() == '0') fraction.pop_back();
    std::string digits = whole == 0 ? std::string() : fmt::format("{}", whole);
    if (digits.size() < p.int_zeros) digits.insert(0, p.int_zeros - digits.size(), '0');
    std::string out;
    if (value < 0 && !own_sign && n != 0) out += '-';
    out += p.before;
    out += p.grouped ? grouped(digits, marks.thousands) : digits;
    if (!fraction.empty()) {
        out += marks.decimal;
        out += fraction;
    }
    out += exponent;
    out += p.after;
    return out;
}

namespace {

// The number format codes of a workbook's cell formats (styles.xml's cellXfs), by index.
struct Formats {
    std::vector<std::string> codes;
    doc::NumberMarks marks;
    bool date1904 = false;  // workbook.xml's workbookPr: dates counted from 1904

    std::string_view code(std::optional<std::string_view> style) const {
        const auto index = style ? unsigned_number(*style) : std::optional<std::uint64_t>(0);
        if (!index || *index >= codes.size()) return "General";
        return codes[*index];
    }
};

std::string value_of(std::optional<std::string_view> t, std::optional<std::string_view> v,
                     std::optional<std::string_view> inline_string, const std::vector<std::string>& shared,
                     const Formats* formats = nullptr, std::optional<std::string_view> style = std::nullopt) {
    const std::string_view raw = v.value_or("");
    if (t == "b") return trim(raw) == "1" ? "TRUE" : "FALSE";
    if (t == "s") {
        const auto index = unsigned_number(trim(raw));
        if (!index || *index >= shared.size()) return "";
        return shared[*index];
    }
    if (t == "inlineStr") return std::string(inline_string.value_or(""));
    const auto d = pkg::parse_number(trim(raw));
    if (!d) return std::string(raw);
    if (formats && (!t || t == "n")) return formatted(*d, formats->code(style), formats->marks, formats->date1904);
    return number_text(*d);
}

// A relationship target as a part name: leading slashes dropped, under "xl/".
std::string part_name(std::string_view target) {
    while (target.starts_with('/')) target.remove_prefix(1);
    if (target.starts_with("xl/")) return std::string(target);
    return "xl/" + std::string(target);
}

const El* relationship(const El* rels, std::string_view id) {
    if (!rels) return nullptr;
    for (const El* e : rels->els())
        if (e->attr("Id") == id) return e;
    return nullptr;
}

struct Cell {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    std::string text;
};

// A part read as events: knows whether an element is still open when the text ends.
class Streamed : public pkg::xml::Handler {
public:
    bool open() const { return depth_ > 0; }

protected:
    std::uint32_t depth_ = 0;
};

// The cells of a worksheet, read as events so that a large sheet is never held as a tree.
class SheetReader final : public Streamed {
public:
    SheetReader(const std::vector<std::string>& shared, bool keep_empty, const Formats* formats)
        : shared_(shared), keep_empty_(keep_empty), formats_(formats) {}

    void start(std::string_view name, const pkg::xml::Attributes& attributes) override {
        ++depth_;
        const std::string local = docx::local(name);
        if (capture_) return;
        if (depth_ == 2 && local == "sheetData" && !sheet_seen_) {
            sheet_seen_ = in_sheet_ = true;
        } else if (depth_ == 2 && local == "mergeCells") {
            in_merges_ = true;
        } else if (in_merges_ && depth_ == 3 && local == "mergeCell") {
            attributes.each([&](std::string_view k, std::string_view v) {
                if (docx::local(k) != "ref") return;
                if (merges.size() >= MERGE_LIMIT) {
                    ++merges_left_out;
                    return;
                }
                const std::size_t colon = v.find(':');
                if (colon == std::string_view::npos) return;
                const auto a = cell_ref(v.substr(0, colon));
                const auto b = cell_ref(v.substr(colon + 1));
                if (a && b) merges.push_back({*a, *b});
            });
        } else if (in_sheet_ && depth_ == 3 && local == "row") {
            in_row_ = true;
            cells_in_row_ = 0;
        } else if (in_row_ && depth_ == 4 && local == "c") {
            in_cell_ = true;
            r_.reset();
            t_.reset();
            s_.reset();
            v_.reset();
            is_.reset();
            attributes.each([&](std::string_view k, std::string_view v) {
                const std::string key = docx::local(k);
                if (key == "r" && !r_) r_ = std::string(v);
                if (key == "t" && !t_) t_ = std::string(v);
                if (key == "s" && !s_) s_ = std::string(v);
            });
        } else if (in_cell_ && depth_ == 5 && local == "v" && !v_) {
            v_.emplace();
            capture_ = &*v_;
            capture_depth_ = depth_;
        } else if (in_cell_ && depth_ == 5 && local == "is" && !is_) {
            is_.emplace();
            capture_ = &*is_;
            capture_depth_ = depth_;
        }
    }
    void end(std::string_view) override {
        if (capture_ && depth_ == capture_depth_) capture_ = nullptr;
        if (!capture_) {
            if (in_cell_ && depth_ == 4) finish_cell();
            else if (in_row_ && depth_ == 3) {
                in_row_ = false;
                ++rows_;
            } else if (in_sheet_ && depth_ == 2) in_sheet_ = false;
            else if (in_merges_ && depth_ == 2) in_merges_ = false;
        }
        --depth_;
    }
    void text(std::string_view text) override {
        if (capture_) capture_->append(text);
    }
    void instruction(std::string_view, std::string_view) override {}

    bool has_sheet_data() const { return sheet_seen_; }
    std::vector<Cell> cells;
    // Merged ranges, (row, column) of two opposite corners, as "mergeCell" elements give them.
    std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::uint64_t, std::uint64_t>>> merges;
    std::uint64_t merges_left_out = 0;
    static constexpr std::size_t MERGE_LIMIT = 100'000;

private:
    void finish_cell() {
        in_cell_ = false;
        const std::uint64_t index = cells_in_row_++;
        std::string text = value_of(t_, v_, is_, shared_, formats_, s_);
        if (text.empty() && !keep_empty_) return;
        auto at = r_ ? cell_ref(*r_) : std::nullopt;
        if (!at) at = std::pair{rows_, index};
        cells.push_back(Cell{at->first, at->second, std::move(text)});
    }

    const std::vector<std::string>& shared_;
    bool keep_empty_;
    const Formats* formats_;
    bool sheet_seen_ = false, in_sheet_ = false, in_row_ = false, in_cell_ = false, in_merges_ = false;
    std::uint64_t rows_ = 0;
    std::uint64_t cells_in_row_ = 0;
    std::optional<std::string> r_, t_, s_, v_, is_;
    std::string* capture_ = nullptr;
    std::uint32_t capture_depth_ = 0;
};

// The text of every "si" child of the root of the shared-strings part.
class SharedReader final : public Streamed {
public:
    void start(std::string_view name, const pkg::xml::Attributes&) override {
        ++depth_;
        if (depth_ == 2 && docx::local(name) == "si") {
            strings.emplace_back();
            in_si_ = true;
        }
    }
    void end(std::string_view) override {
        if (depth_ == 2) in_si_ = false;
        --depth_;
    }
    void text(std::string_view text) override {
        if (in_si_) strings.back().append(text);
    }
    void instruction(std::string_view, std::string_view) override {}

    std::vector<std::string> strings;

private:
    bool in_si_ = false;
};

// A streamed part holds no tree: its node count is bounded by its size, not by the tree budget.
Result<void> stream(std::string_view text, Streamed& handler) {
    pkg::xml::NodeBudget budget;
    pkg::xml::Limits limits;
    limits.nodes = std::numeric_limits<std::uint64_t>::max();
    auto outcome = pkg::xml::read(text, handler, limits, budget);
    if (!outcome) return std::unexpected(ImportError::read(std::move(outcome.error())));
    if (!outcome->root_closed && handler.open())
        return std::unexpected(
            ImportError::read(pkg::warning("XML error at {}: the text ends inside an element", text.size())));
    return {};
}

Result<pkg::ZipReader> open(std::string_view bytes) {
    auto archive = pkg::ZipReader::open(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!archive) return std::unexpected(ImportError::read(archive.error().archive_reason()));
    return std::move(*archive);
}

// A part parsed as a tree; none when it is absent.
Result<std::optional<El>> tree(pkg::ZipReader& archive, std::string_view name) {
    auto text = docx::part(archive, name);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::optional<El>();
    auto el = docx::parse(**text);
    if (!el) return std::unexpected(std::move(el.error()));
    return std::optional<El>(std::move(*el));
}

struct Sheet {
    bool has_sheet_data = false;
    std::vector<Cell> cells;
    std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, std::pair<std::uint64_t, std::uint64_t>>> merges;
    std::uint64_t merges_left_out = 0;
    std::uint64_t row0 = 0, col0 = 0;  // where the placed grid starts
};

// The number formats of the workbook's cell formats: styles.xml's own codes (numFmts) and the
// built-in ones, by cellXfs index. Missing or unreadable styles leave every cell General.
Result<Formats> read_formats(pkg::ZipReader& archive, const doc::NumberMarks& marks) {
    Formats out{{}, marks};
    auto text = docx::part(archive, "xl/styles.xml");
    if (!text) return std::unexpected(std::move(text.error()));  // past the size bound
    if (!*text) return out;
    auto styles = docx::parse(**text);
    if (!styles) return out;
    std::map<std::uint64_t, std::string> own;
    if (const El* list = styles->child("numFmts"))
        for (const El* f : list->els()) {
            const auto id = f->attr("numFmtId");
            const auto code = f->attr("formatCode");
            const auto n = id ? unsigned_number(*id) : std::nullopt;
            if (f->name == "numFmt" && n && code) own[*n] = std::string(*code);
        }
    if (const El* xfs = styles->child("cellXfs"))
        for (const El* xf : xfs->els()) {
            if (xf->name != "xf") continue;
            const auto id = xf->attr("numFmtId");
            const auto n = id ? unsigned_number(*id) : std::optional<std::uint64_t>(0);
            std::string code = "General";
            if (n) {
                if (const auto found = own.find(*n); found != own.end()) code = found->second;
                else if (*n <= UINT32_MAX && !builtin_format(static_cast<std::uint32_t>(*n), marks).empty())
                    code = builtin_format(static_cast<std::uint32_t>(*n), marks);
            }
            out.codes.push_back(std::move(code));
        }
    return out;
}

Result<Sheet> read_sheet(pkg::ZipReader& archive, const std::string& name, bool keep_empty,
                         const Formats* formats = nullptr) {
    auto text = docx::part(archive, name);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::unexpected(ImportError::read(pkg::warning("no {} (not an Excel workbook)", name)));
    std::vector<std::string> shared;
    auto shared_text = docx::part(archive, "xl/sharedStrings.xml");
    if (!shared_text) return std::unexpected(std::move(shared_text.error()));
    if (*shared_text) {
        SharedReader reader;
        if (auto ok = stream(**shared_text, reader); !ok) return std::unexpected(std::move(ok.error()));
        shared = std::move(reader.strings);
    }
    SheetReader reader(shared, keep_empty, formats);
    if (auto ok = stream(**text, reader); !ok) return std::unexpected(std::move(ok.error()));
    return Sheet{reader.has_sheet_data(), std::move(reader.cells), std::move(reader.merges), reader.merges_left_out};
}

// The sheet's merged ranges as merged cells of the placed grid: each range clipped to the
// grid; a range overlapping an earlier one is left out, and so are those past the reader's
// bound, with a warning. The merged-away cells keep their text (Excel shows only the first's),
// counted in a warning when they have any.
// The cells merged ranges have taken, counted over rectangles by a two-dimensional Fenwick tree:
// a range is tested in logarithmic time whatever its size, so many large ranges that each meet a
// taken cell cost their number, never their areas.
class TakenCells {
public:
    TakenCells(std::size_t rows, std::size_t cols) : rows_(rows), cols_(cols), tree_((rows + 1) * (cols + 1), 0) {}

    void take(std::size_t r, std::size_t c) {
        for (std::size_t i = r + 1; i <= rows_; i += i & (~i + 1))
            for (std::size_t j = c + 1; j <= cols_; j += j & (~j + 1)) ++tree_[i * (cols_ + 1) + j];
    }
    // Whether any cell of rows r0..r1 and columns c0..c1 (inclusive) is taken.
    bool any(std::size_t r0, std::size_t c0, std::size_t r1, std::size_t c1) const {
        return below(r1 + 1, c1 + 1) + below(r0, c0) != below(r0, c1 + 1) + below(r1 + 1, c0);
    }

private:
    // The taken cells of rows [0, r) and columns [0, c).
    std::uint64_t below(std::size_t r, std::size_t c) const {
        std::uint64_t sum = 0;
        for (std::size_t i = r; i > 0; i -= i & (~i + 1))
            for (std::size_t j = c; j > 0; j -= j & (~j + 1)) sum += tree_[i * (cols_ + 1) + j];
        return sum;
    }
    std::size_t rows_;
    std::size_t cols_;
    std::vector<std::uint32_t> tree_;
};

void merge_cells(doc::Table& table, const Sheet& sheet, std::vector<Warning>& warnings) {
    const std::size_t rows = table.rows.size();
    const std::size_t cols = table.columns.size();
    TakenCells taken(rows, cols);
    std::vector<doc::Region> regions;
    std::uint64_t left_out = sheet.merges_left_out;
    std::uint64_t hidden = 0;
    for (const auto& [a, b] : sheet.merges) {
        std::uint64_t r0 = std::min(a.first, b.first), r1 = std::max(a.first, b.first);
        std::uint64_t c0 = std::min(a.second, b.second), c1 = std::max(a.second, b.second);
        if (r1 < sheet.row0 || c1 < sheet.col0) continue;
        r0 = std::max(r0, sheet.row0) - sheet.row0;
        c0 = std::max(c0, sheet.col0) - sheet.col0;
        r1 = std::min<std::uint64_t>(r1 - sheet.row0, rows - 1);
        c1 = std::min<std::uint64_t>(c1 - sheet.col0, cols - 1);
        if (r0 >= rows || c0 >= cols || (r0 == r1 && c0 == c1)) continue;
        if (taken.any(r0, c0, r1, c1)) {
            ++left_out;
            continue;
        }
        for (std::uint64_t r = r0; r <= r1; ++r)
            for (std::uint64_t c = c0; c <= c1; ++c) {
                taken.take(r, c);
                if ((r != r0 || c != c0) && !table.cells[r * cols + c].text->text.empty()) ++hidden;
            }
        regions.push_back(doc::Region{r0, c0, r1 - r0 + 1, c1 - c0 + 1});
    }
    if (!regions.empty()) table.apply_regions(regions);
    if (left_out > 0) warnings.push_back(warning("{} merged range(s) of the worksheet were not kept", left_out));
    if (hidden > 0)
        warnings.push_back(
            warning("{} cell(s) hidden by a merged range hold text, kept out of sight in the merge", hidden));
}

}  // namespace

std::string value(const El& c, const std::vector<std::string>& shared) {
    const El* v = c.child("v");
    const El* is = c.child("is");
    return value_of(c.attr("t"), v ? std::optional<std::string>(v->text()) : std::nullopt,
                    is ? std::optional<std::string>(is->text()) : std::nullopt, shared);
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> cell_ref(std::string_view text) {
    std::size_t letters = 0;
    const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (letters < text.size() && alpha(text[letters])) ++letters;
    const auto row = unsigned_number(text.substr(letters));
    if (!row) return std::nullopt;
    std::uint64_t col = 0;
    for (std::size_t i = 0; i < letters; ++i) {
        const char c = text[i];
        const std::uint64_t digit = static_cast<std::uint64_t>((c >= 'a' ? c - 'a' : c - 'A') + 1);
        if (col > (std::numeric_limits<std::uint64_t>::max() - digit) / 26) return std::nullopt;
        col = col * 26 + digit;
    }
    if (*row < 1 || col < 1) return std::nullopt;
    return std::pair{*row - 1, col - 1};
}

std::optional<std::string> sheet_target(const El* workbook, const El* relationships, std::optional<std::string_view> sheet) {
    if (!workbook) return std::nullopt;
    const El* sheets = workbook->child("sheets");
    if (!sheets) return std::nullopt;
    const El* chosen = nullptr;
    if (!sheet) {
        chosen = sheets->child("sheet");
    } else {
        for (const El* s : sheets->els())
            if (s->name == "sheet" && s->attr("id") && s->attr("name") == *sheet) {
                chosen = s;
                break;
            }
    }
    if (!chosen) return std::nullopt;
    const auto id = chosen->attr("id");
    if (!id) return std::nullopt;
    const El* rel = relationship(relationships, *id);
    if (!rel) return std::nullopt;
    const auto target = rel->attr("Target");
    if (!target) return std::nullopt;
    return part_name(*target);
}

std::expected<Imported, ImportError> import(std::string_view bytes, const doc::NumberMarks& marks) {
    auto archive = open(bytes);
    if (!archive) return std::unexpected(std::move(archive.error()));

    // Missing or malformed metadata falls back to the usual first sheet; a part past the size
    // bound is still an error.
    const auto metadata = [&](std::string_view name) -> Result<std::optional<El>> {
        auto text = docx::part(*archive, name);
        if (!text) return std::unexpected(std::move(text.error()));
        if (!*text) return std::optional<El>();
        auto el = docx::parse(**text);
        return el ? std::optional<El>(std::move(*el)) : std::nullopt;
    };
    std::optional<std::string> target;
    auto workbook = metadata("xl/workbook.xml");
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    std::uint64_t other_sheets = 0;
    if (*workbook)
        if (const El* sheets = (*workbook)->child("sheets"))
            other_sheets = static_cast<std::uint64_t>(
                std::ranges::count_if(sheets->els(), [](const El* s) { return s->name == "sheet"; }));
    if (other_sheets > 0) --other_sheets;
    if (*workbook) {
        auto rels = metadata("xl/_rels/workbook.xml.rels");
        if (!rels) return std::unexpected(std::move(rels.error()));
        if (*rels) target = sheet_target(&**workbook, &**rels);
    }
    auto formats = read_formats(*archive, marks);
    if (!formats) return std::unexpected(std::move(formats.error()));
    if (*workbook)
        if (const El* properties = (*workbook)->child("workbookPr")) {
            const auto system = properties->attr("date1904");
            formats->date1904 = system == "1" || system == "true";
        }
    auto sheet = read_sheet(*archive, target.value_or("xl/worksheets/sheet1.xml"), false, &*formats);
    if (!sheet) return std::unexpected(std::move(sheet.error()));

    std::vector<Warning> warnings;
    std::vector<std::vector<std::string>> grid;
    std::uint64_t placed_columns = 1;
    if (sheet->cells.empty()) {
        warnings.push_back(warning("the worksheet is empty"));
        grid.assign(1, std::vector<std::string>(1));
    } else {
        std::uint64_t row0 = UINT64_MAX, row1 = 0, col0 = UINT64_MAX, col1 = 0;
        for (const Cell& c : sheet->cells) {
            row0 = std::min(row0, c.row);
            row1 = std::max(row1, c.row);
            col0 = std::min(col0, c.col);
            col1 = std::max(col1, c.col);
        }
        sheet->row0 = row0;
        sheet->col0 = col0;
        const std::uint64_t rows = row1 - row0 + 1;
        const std::uint64_t columns = col1 - col0 + 1;
        placed_columns = std::min(columns, PLACED_COLUMNS);
        if (columns > PLACED_COLUMNS)
            warnings.push_back(warning("only the first {} columns were placed", PLACED_COLUMNS));
        const std::uint64_t row_limit = std::max<std::uint64_t>(1, PLACED_CELLS / placed_columns);
        std::uint64_t placed_rows = rows;
        if (rows > row_limit) {
            warnings.push_back(warning("only the first {} rows were placed", row_limit));
            placed_rows = row_limit;
        }
        grid.assign(placed_rows, std::vector<std::string>(placed_columns));
        for (Cell& c : sheet->cells) {
            const std::uint64_t r = c.row - row0;
            const std::uint64_t k = c.col - col0;
            if (r < placed_rows && k < placed_columns) grid[r][k] = std::move(c.text);
        }
    }
    doc::Table table = doc::Table::from_strings(1, grid, doc::ParaFormat::default_(), doc::CharFormat::default_(),
                                                static_cast<double>(placed_columns) * 72.0);
    merge_cells(table, *sheet, warnings);
    if (other_sheets > 0)
        warnings.push_back(
            warning("only the first worksheet was placed: {} other worksheet(s) were not", other_sheets));
    Imported out{.story = doc::Story::new_(doc::StoryId(0)),
                 .para_styles = {},
                 .char_styles = {},
                 .warnings = {},
                 .reasons = {}};
    out.story.insert_table(0, std::move(table));
    out.warn(std::move(warnings));
    return out;
}

std::expected<std::vector<std::vector<std::string>>, ImportError> records(std::string_view bytes,
                                                                           std::optional<std::string_view> sheet) {
    auto archive = open(bytes);
    if (!archive) return std::unexpected(std::move(archive.error()));
    auto workbook = tree(*archive, "xl/workbook.xml");
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    if (!*workbook)
        return std::unexpected(ImportError::read(pkg::warning("no {} (not an Excel workbook)", "xl/workbook.xml")));

    std::vector<std::pair<std::string, std::string>> sheets;  // name, relationship id
    if (const El* list = (*workbook)->child("sheets"))
        for (const El* s : list->els()) {
            if (s->name != "sheet") continue;
            const auto name = s->attr("name");
            const auto id = s->attr("id");
            if (name && id) sheets.emplace_back(*name, *id);
        }
    const std::pair<std::string, std::string>* chosen = nullptr;
    if (!sheet) {
        if (sheets.empty()) return std::unexpected(ImportError::read("the workbook has no sheets"));
        chosen = &sheets.front();
    } else {
        for (const auto& s : sheets)
            if (s.first == *sheet) {
                chosen = &s;
                break;
            }
        if (!chosen) return std::unexpected(ImportError::read(pkg::warning("no worksheet \"{}\"", *sheet)));
    }
    auto rels = tree(*archive, "xl/_rels/workbook.xml.rels");
    if (!rels) return std::unexpected(std::move(rels.error()));
    if (!*rels) return std::unexpected(ImportError::read("no workbook relationships"));
    const El* rel = relationship(&**rels, chosen->second);
    const auto target = rel ? rel->attr("Target") : std::nullopt;
    if (!target) return std::unexpected(ImportError::read(pkg::warning("worksheet \"{}\" has no file", chosen->first)));

    auto read = read_sheet(*archive, part_name(*target), true);
    if (!read) return std::unexpected(std::move(read.error()));
    const std::vector<Cell>& cells = read->cells;
    if (cells.empty()) return std::unexpected(ImportError::read("the worksheet is empty"));

    std::uint64_t header = UINT64_MAX;
    for (const Cell& c : cells) header = std::min(header, c.row);
    std::uint64_t col0 = UINT64_MAX, col1 = 0;
    for (const Cell& c : cells)
        if (c.row == header) {
            col0 = std::min(col0, c.col);
            col1 = std::max(col1, c.col);
        }
    if (col0 > col1) return std::unexpected(ImportError::read("the worksheet has no header"));
    const std::uint64_t width = col1 - col0 + 1;
    if (width > RECORD_FIELDS)
        return std::unexpected(
            ImportError::read(pkg::warning("the sheet has {} columns; the limit is {}", width, RECORD_FIELDS)));

    std::map<std::uint64_t, std::vector<const Cell*>> by_row;
    for (const Cell& c : cells) by_row[c.row].push_back(&c);
    std::uint64_t data_rows = 0;
    for (const auto& [row, list] : by_row)
        if (row != header && std::any_of(list.begin(), list.end(), [](const Cell* c) { return !c->text.empty(); }))
            ++data_rows;
    if (data_rows > RECORD_ROWS)
        return std::unexpected(
            ImportError::read(pkg::warning("the sheet has {} data rows; the limit is {}", data_rows, RECORD_ROWS)));

    std::vector<std::vector<std::string>> out;
    for (const auto& [row, list] : by_row) {
        std::vector<std::string> record(width);
        std::vector<std::string> extras;
        for (const Cell* c : list) {
            if (c->col < col0 || c->col - col0 >= width) {
                if (!c->text.empty()) extras.push_back(c->text);
            } else {
                record[c->col - col0] = c->text;
            }
        }
        const bool blank = std::all_of(record.begin(), record.end(), [](const std::string& s) { return s.empty(); });
        if (row != header && blank && extras.empty()) continue;
        record.insert(record.end(), std::make_move_iterator(extras.begin()), std::make_move_iterator(extras.end()));
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace brivane::textimport::xlsx
