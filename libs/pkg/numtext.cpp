#include "pkg/numtext.h"

#include <charconv>
#include <cmath>

#include "json/utf8.h"

namespace brivane::pkg {

std::string shortest_plain(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc()) return "0";
    // "-d.ddde+XX": the sign, the digits without the point, the exponent.
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c != '.') digits += c;
    int exponent = 0;
    std::string_view exp = text.substr(e + 1);
    if (!exp.empty() && exp.front() == '+') exp.remove_prefix(1);
    std::from_chars(exp.data(), exp.data() + exp.size(), exponent);
    // The point goes after `point` digits.
    const long point = long{exponent} + 1;
    const long n = static_cast<long>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(point - n), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

std::optional<double> parse_number(std::string_view text) {
    text = json::utf8::trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    // from_chars would take "nan(chars)": the word alone is a number here.
    if (text.size() > 3 && text[3] == '(') return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (end != text.data() + text.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large in magnitude gives infinity, too small zero, as strtod gives: the text is
        // tiny when its exponent is negative or, without one, when its whole part is zero.
        const std::size_t e = text.find_first_of("eE");
        const bool tiny = e != std::string_view::npos
                              ? e + 1 < text.size() && text[e + 1] == '-'
                              : text.find_first_not_of("0.") == std::string_view::npos ||
                                    text.find_first_not_of('0') == text.find('.');
        v = tiny ? 0.0 : HUGE_VAL;
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

}  // namespace brivane::pkg
