/*
 * Turns a colour value into display RGB, hex text or working-space inks, and hex text into a
 * colour. The conversions answer what needs no profile by plain arithmetic and otherwise ask the
 * engine from cms::active(), so the same Color can display differently after cms::set_active. Hex
 * output passes through to_rgb, but from_hex takes its digits straight as working RGB components.
 */
#include "color/color.h"

#include <algorithm>
#include <cmath>

#include "color/cms.h"
#include "json/utf8.h"

namespace brivane::color {

namespace utf8 = json::utf8;

bool Color::is_finite() const {
    return std::visit(
        [](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Rgb>) return std::isfinite(v.r) && std::isfinite(v.g) && std::isfinite(v.b);
            else if constexpr (std::is_same_v<T, Cmyk>)
                return std::isfinite(v.c) && std::isfinite(v.m) && std::isfinite(v.y) && std::isfinite(v.k);
            else return std::isfinite(v.k);
        },
        value);
}

// The two atomics let common colours skip the lock inside cms::active(). Gray depends on no
// working space, so it needs neither flag nor engine.
Vec3 Color::to_rgb() const {
    if (const auto* c = as_rgb(); c && cms::RGB_IS_SRGB.load(std::memory_order_relaxed)) return {c->r, c->g, c->b};
    if (const auto* c = as_cmyk(); c && cms::CMYK_IS_DEVICE.load(std::memory_order_relaxed))
        return {(1 - c->c) * (1 - c->k), (1 - c->m) * (1 - c->k), (1 - c->y) * (1 - c->k)};
    if (const auto* g = as_gray()) return {1 - g->k, 1 - g->k, 1 - g->k};
    return cms::active()->display_rgb(*this);
}

std::string Color::to_hex() const {
    static constexpr char DIGITS[] = "0123456789abcdef";
    const Vec3 rgb = to_rgb();
    std::string out = "#";
    for (float v : rgb) {
        unsigned byte = 0;
        // Converting NaN to an integer is undefined, so it becomes 00. Otherwise 0.5 gives 127.5,
        // rounds to 128 and prints as 80.
        if (!std::isnan(v)) {
            const float s = std::clamp(v, 0.0f, 1.0f) * 255.0f;
            byte = static_cast<unsigned>(std::clamp(std::round(s), 0.0f, 255.0f));
        }
        out.push_back(DIGITS[byte >> 4]);
        out.push_back(DIGITS[byte & 15]);
    }
    return out;
}

std::optional<Color> Color::from_hex(std::string_view text) {
    const std::string_view t = utf8::trim(text);
    std::string lower(t);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (lower == "red") return rgb(1, 0, 0);
    // The CSS green, 008000, not the full channel.
    if (lower == "green") return rgb(0, 128.0f / 255.0f, 0);
    if (lower == "blue") return rgb(0, 0, 1);
    if (lower == "black") return rgb(0, 0, 0);
    if (lower == "white") return rgb(1, 1, 1);

    std::string_view h = t;
    if (!h.empty() && h.front() == '#') h.remove_prefix(1);
    auto digit = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    if (h.size() == 3) {
        float v[3];
        for (int i = 0; i < 3; ++i) {
            const int d = digit(h[static_cast<std::size_t>(i)]);
            if (d < 0) return std::nullopt;
            // 17 * d doubles the digit: 8 gives 136, which is 88 in hex.
            v[i] = static_cast<float>(17 * d) / 255.0f;
        }
        return rgb(v[0], v[1], v[2]);
    }
    if (h.size() == 6 || h.size() == 8) {
        // The alpha digits of the eight-digit form are not used, but must be digits.
        if (h.size() == 8 && (digit(h[6]) < 0 || digit(h[7]) < 0)) return std::nullopt;
        float v[3];
        for (int i = 0; i < 3; ++i) {
            const int hi = digit(h[static_cast<std::size_t>(2 * i)]),
                      lo = digit(h[static_cast<std::size_t>(2 * i + 1)]);
            if (hi < 0 || lo < 0) return std::nullopt;
            v[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        return rgb(v[0], v[1], v[2]);
    }
    // Other lengths, the empty string included, are no colour.
    return std::nullopt;
}

Cmyk4 Color::to_cmyk_managed(Intent intent) const {
    if (const auto* c = as_cmyk()) return {c->c, c->m, c->y, c->k};
    // Gray stays on black alone, as in Cms::convert.
    if (const auto* g = as_gray()) return {0, 0, 0, g->k};
    // One pointer for all calls, so a set_active on another thread cannot mix two engines' spaces
    // and settings.
    const auto engine = cms::active();
    return engine->srgb_to_cmyk_in(engine->cmyk_space(), engine->display_rgb(*this), intent, engine->settings().bpc);
}

// These strings are the JSON tags too and must match COLOR_VARIANTS in color_json.cpp.
std::string_view to_string(Color::Model model) {
    switch (model) {
        case Color::Model::Rgb: return "rgb";
        case Color::Model::Cmyk: return "cmyk";
        case Color::Model::Gray: return "gray";
    }
    return "rgb";
}

}  // namespace brivane::color
