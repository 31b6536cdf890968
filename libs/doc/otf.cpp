/*
 * Reads and edits a feature list whose strings are the only state. The readers scan the entries on
 * every call, and the setters erase matching entries first and then append the new ones, so the
 * entries they leave alone keep their relative order.
 */
#include "doc/otf.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

namespace brivane::doc::otf {

namespace {

bool is_default_on(std::string_view tag) { return tag == "calt" || tag == "locl" || tag == "mark"; }

bool is_minus_of(std::string_view entry, std::string_view tag) {
    // The length test comes first, so `front()` is never reached for an empty entry.
    return entry.size() == tag.size() + 1 && entry.front() == '-' && entry.substr(1) == tag;
}

bool contains(const FeatureList& features, std::string_view tag) {
    return std::find(features.begin(), features.end(), tag) != features.end();
}

struct FigureStyle {
    std::string_view name;
    std::array<std::string_view, 2> tags;
    bool has_tags;
};

// Order matters to `figures`, which returns the first row whose two tags are both present: a list
// holding all four tags reads as "tabularLining".
constexpr std::array<FigureStyle, 5> figure_styles{{
    {"tabularLining", {"tnum", "lnum"}, true},
    {"proportionalOldstyle", {"pnum", "onum"}, true},
    {"proportionalLining", {"pnum", "lnum"}, true},
    {"tabularOldstyle", {"tnum", "onum"}, true},
    {"default", {}, false},
}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number after "ss": an optional "+", then one or more digits, within 32 bits.
std::optional<std::uint32_t> parse_set_number(std::string_view rest) {
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : rest) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so `value` cannot overflow 64 bits however long the entry is;
        // "ss4294967296" gives no number.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Entries that name a stylistic set in the two-character form: "ss00" to "ss99", "ss+0" to "ss+9".
bool is_two_digit_set(std::string_view entry) {
    if (entry.size() != 4 || !entry.starts_with("ss")) return false;
    return (is_digit(entry[2]) && is_digit(entry[3])) || (entry[2] == '+' && is_digit(entry[3]));
}

}  // namespace

bool is_on(const FeatureList& features, std::string_view tag) {
    // For these tags only the minus form counts: a list with both "calt" and "-calt" reads as off.
    if (is_default_on(tag)) {
        return std::none_of(features.begin(), features.end(),
                            [&](const std::string& entry) { return is_minus_of(entry, tag); });
    }
    return contains(features, tag);
}

void set(FeatureList& features, std::string_view tag, bool on) {
    std::erase_if(features, [&](const std::string& entry) { return entry == tag || is_minus_of(entry, tag); });
    if (is_default_on(tag)) {
        // Turning a default-on feature on stores nothing, since absence already means on.
        if (!on) features.push_back(fmt::format("-{}", tag));
    } else if (on) {
        features.emplace_back(tag);
    }
}

std::string_view figures(const FeatureList& features) {
    for (const auto& style : figure_styles) {
        if (!style.has_tags) continue;
        if (contains(features, style.tags[0]) && contains(features, style.tags[1])) return style.name;
    }
    return "default";
}

bool set_figures(FeatureList& features, std::string_view name) {
    auto style =
        std::find_if(figure_styles.begin(), figure_styles.end(), [&](const FigureStyle& s) { return s.name == name; });
    if (style == figure_styles.end()) return false;
    // All four tags go, even a lone "tnum", before the style's pair is added; "default" adds none.
    std::erase_if(features, [](const std::string& entry) {
        return entry == "tnum" || entry == "pnum" || entry == "lnum" || entry == "onum";
    });
    if (style->has_tags)
        for (auto tag : style->tags) features.emplace_back(tag);
    return true;
}

std::uint32_t stylistic_sets(const FeatureList& features) {
    std::uint32_t mask = 0;
    for (const auto& entry : features) {
        std::string_view view(entry);
        if (!view.starts_with("ss") || view.size() == 2) continue;
        auto n = parse_set_number(view.substr(2));
        // The range test keeps the shift within 0 to 19: "ss03" sets bit 2 (value 4), while "ss00"
        // and "ss21" set nothing.
        if (n && *n >= 1 && *n <= 20) mask |= 1u << (*n - 1);
    }
    return mask;
}

void set_stylistic_sets(FeatureList& features, std::uint32_t mask) {
    std::erase_if(features, [](const std::string& entry) { return is_two_digit_set(entry); });
    // Sets are appended in ascending order, zero-padded: mask 5 adds "ss01", then "ss03", a form
    // that the erase above matches on the next call.
    for (unsigned n = 1; n <= 20; ++n)
        if (mask & (1u << (n - 1))) features.push_back(fmt::format("ss{:02}", n));
}

}  // namespace brivane::doc::otf
