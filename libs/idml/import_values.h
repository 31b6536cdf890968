#pragma once
// Small value readers the import steps share (private to libs/idml). Each keeps the importer's
// rule that only finite numbers reach the model.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "idml/xml.h"
#include "json/utf8.h"
#include "pkg/numtext.h"

namespace brivane::idml::import_::values {

// `El::num`, absent when it is not finite.
inline std::optional<double> finite_num(const xml::El& el, std::string_view key) {
    const auto v = el.num(key);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// The property trimmed of white space.
inline std::optional<std::string> trimmed_prop(const xml::El& el, std::string_view key) {
    auto v = el.prop(key);
    if (!v) return std::nullopt;
    return std::string(json::utf8::trim(*v));
}

// `text` without every leading `prefix`.
inline std::string_view strip_all(std::string_view text, std::string_view prefix) {
    if (prefix.empty()) return text;
    while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
    return text;
}

// A tint: 1 when negative, else the percentage as a ratio, at most 1.
inline float tint_of(double percent) { return percent < 0 ? 1.0f : static_cast<float>(std::min(percent / 100, 1.0)); }

// An unsigned 32-bit decimal integer with an optional leading "+" and nothing else; none for
// any other text or a value above 4294967295.
inline std::optional<std::uint32_t> u32_in(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 4294967295u) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// A number clamped to 0..4294967295 and truncated; none for a NaN.
inline std::optional<std::uint32_t> clamped_count(double v) {
    if (std::isnan(v)) return std::nullopt;
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

// Calls `word` with each run of text between runs of Unicode white space.
template <class F>
void each_word(std::string_view text, F&& word) {
    std::size_t start = 0, i = 0;
    bool in_word = false;
    while (i < text.size()) {
        const std::size_t at = i;
        const bool space = json::utf8::is_white_space(json::utf8::next(text, i));
        if (space && in_word) word(text.substr(start, at - start));
        if (!space && !in_word) start = at;
        in_word = !space;
    }
    if (in_word) word(text.substr(start));
}

// The first child element with that local name, or null.
inline const xml::El* first_child(const xml::El& el, std::string_view local) {
    for (const xml::Node& n : el.children)
        if (const auto* e = std::get_if<xml::El>(&n.value); e && e->local() == local) return e;
    return nullptr;
}

// The text content of the first child element with that local name, trimmed; empty without one.
inline std::string child_trimmed(const xml::El& el, std::string_view local) {
    const xml::El* c = first_child(el, local);
    return c ? std::string(json::utf8::trim(c->text_content())) : std::string();
}

}  // namespace brivane::idml::import_::values
