/*
 * Words the errors for values that could not be read, and turns floating point numbers into text.
 * The number functions share one path: shortest_digits reduces a magnitude to its digits and a
 * power of ten, then layout places the decimal point or switches to scientific form by the limits
 * its caller passes. describe words a found value, with display_f64 for floats and debug_quoted
 * for strings, and the invalid_type and invalid_value errors build that wording into their
 * sentence. Nothing here keeps state between calls.
 */
#include "json/value.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/utf8.h"

namespace brivane::json {

namespace {

// Bytes that are not UTF-8 show as U+FFFD, so that a message about bad text is itself valid.
std::string debug_quoted(std::string_view text) {
    const std::string s = utf8::repair(text);
    std::string out = "\"";
    // The bytes of multi-byte characters must count as 0x80 and above. As signed chars they would
    // be negative, pass the c < 0x20 test and be escaped one by one.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
                else out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// Shortest round-trip digits of a finite, non-zero magnitude and the power of ten of its last digit.
template <class F>
void shortest_digits(F v, std::string& digits, int& exp10) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
    size_t e = s.find('e');
    std::string_view mant = s.substr(0, e);
    int exp = 0;
    // from_chars takes a minus sign but no plus, so the plus that to_chars writes, as in 1.5e+00,
    // is stepped over.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
    digits.clear();
    for (char c : mant)
        if (c != '.' && c != '-') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // exp belongs to the first digit and exp10 to the last: 1.5 gives the digits 15 and exp 0, so
    // exp10 is 0 - 2 + 1 = -1, and 15 × 10^-1 is 1.5 again.
    exp10 = exp - static_cast<int>(digits.size()) + 1;
}

// Lays out digits × 10^k the way the writers do: plain decimals within a window, otherwise
// scientific without a plus sign.
std::string layout(bool negative, const std::string& digits, int k, int max_int, int min_frac) {
    const int length = static_cast<int>(digits.size());
    // The place of the decimal point, counted from the first digit: 125 with k = -2 has kk = 1 and
    // reads 1.25, while 2 with k = -1 has kk = 0 and reads 0.2.
    const int kk = length + k;
    std::string out = negative ? "-" : "";
    if (k >= 0 && kk <= max_int) {
        out += digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_int) {
        out += digits.substr(0, static_cast<size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<size_t>(kk));
    } else if (kk > min_frac && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    } else {
        // The point now follows the first digit, so the exponent is kk - 1: the digits 15 with k =
        // 19 have kk = 21 and read 1.5e20.
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

// The digits are sought in F itself, since a float widened to double first would need many more of
// them. NaN, infinity and zero are answered before shortest_digits, which takes only finite,
// non-zero values.
template <class F>
std::string format_float(F v, int max_int, int min_frac) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-inf" : "inf");
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    std::string digits;
    int k = 0;
    shortest_digits(std::fabs(v), digits, k);
    return layout(std::signbit(v), digits, k, max_int, min_frac);
}

}  // namespace

// 1e15 has kk = 16 and stays plain, 1e16 has 17 and turns scientific. At the small end 0.00001 has
// kk = -4 and stays plain, while 0.000001 has -5 and becomes 1e-6.
std::string format_f64(double v) { return format_float(v, 16, -5); }
std::string format_f32(float v) { return format_float(v, 13, -6); }

// The limits of 400 lie beyond a double's range, whose largest value has kk = 309 and smallest
// -323, so layout cannot reach its scientific branch.
std::string display_f64(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
    std::string digits;
    int k = 0;
    shortest_digits(std::fabs(v), digits, k);
    // Plain decimal, never scientific.
    return layout(std::signbit(v), digits, k, 400, -400);
}

std::string describe(const Value& v) {
    switch (v.type()) {
        case Value::value_t::null: return "null";
        case Value::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Value::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
        case Value::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
        case Value::value_t::number_float: return fmt::format("floating point `{}`", display_f64(v.get<double>()));
        case Value::value_t::string: return "string " + debug_quoted(v.get_ref<const std::string&>());
        case Value::value_t::array: return "sequence";
        case Value::value_t::object: return "map";
        default: return "byte array";
    }
}

Error missing_field(std::string_view key) { return Error(fmt::format("missing field `{}`", key)); }
Error duplicate_field(std::string_view key) { return Error(fmt::format("duplicate field `{}`", key)); }
Error invalid_type(const Value& found, std::string_view expected) {
    // Found only views its text. The string from describe lives until the end of this return
    // statement, by which time the message has been formatted.
    return invalid_type(Found{describe(found)}, expected);
}
Error invalid_type(Found found, std::string_view expected) {
    return Error(fmt::format("invalid type: {}, expected {}", found.text, expected));
}
Error invalid_value(const Value& found, std::string_view expected) {
    return invalid_value(Found{describe(found)}, expected);
}
Error invalid_value(Found found, std::string_view expected) {
    return Error(fmt::format("invalid value: {}, expected {}", found.text, expected));
}
Error invalid_length(uint64_t length, std::string_view expected) {
    return Error(fmt::format("invalid length {}, expected {}", length, expected));
}

std::string expected_list(std::span<const std::string_view> names) {
    if (names.empty()) return "there are no variants";
    if (names.size() == 1) return fmt::format("`{}`", names[0]);
    if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

Error unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    // Tested here because the empty-list text of expected_list is a clause of its own and does not
    // fit after the word "expected".
    if (names.empty()) return Error(fmt::format("unknown variant `{}`, there are no variants", name));
    return Error(fmt::format("unknown variant `{}`, expected {}", name, expected_list(names)));
}

Error unknown_field(std::string_view key, std::span<const std::string_view> names) {
    if (names.empty()) return Error(fmt::format("unknown field `{}`, there are no fields", key));
    return Error(fmt::format("unknown field `{}`, expected {}", key, expected_list(names)));
}

}  // namespace brivane::json
