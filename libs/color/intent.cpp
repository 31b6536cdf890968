/*
 * Converts rendering intents between enum values, free text and JSON, and words the colour
 * engine's errors. The conversions by name index INTENT_NAMES with the enum's number, so that
 * array and the enum must keep the same order.
 */
#include "color/intent.h"

#include <fmt/format.h>

#include "json/record.h"

namespace brivane::color {

namespace intent {

// Folds the text, then compares whole words: "Relative-Colorimetric" becomes
// "relativecolorimetric" and matches. Only the three listed separators are dropped, so a tab
// prevents a match, and empty text yields nullopt.
std::optional<Intent> parse(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (char ch : text) {
        if (ch == ' ' || ch == '-' || ch == '_') continue;
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        folded.push_back(ch);
    }
    if (folded == "perceptual") return Intent::Perceptual;
    if (folded == "relative" || folded == "relativecolorimetric") return Intent::RelativeColorimetric;
    if (folded == "saturation") return Intent::Saturation;
    if (folded == "absolute" || folded == "absolutecolorimetric") return Intent::AbsoluteColorimetric;
    return std::nullopt;
}

std::string_view name(Intent intent) {
    auto i = static_cast<std::size_t>(intent);
    // A value outside the enum reads as "relativeColorimetric"; a negative one turns into a huge
    // index and takes the same path.
    return i < INTENT_NAMES.size() ? INTENT_NAMES[i] : INTENT_NAMES[1];
}

std::optional<Intent> from_name(std::string_view text) {
    for (std::size_t i = 0; i < INTENT_NAMES.size(); ++i)
        if (INTENT_NAMES[i] == text) return static_cast<Intent>(i);
    return std::nullopt;
}

}  // namespace intent

std::string_view to_string(Intent intent) { return intent::name(intent); }

std::string CmsError::message() const {
    switch (kind) {
        case Kind::UnknownProfile: return fmt::format("unknown colour profile: {}", text);
        case Kind::InvalidProfile: return fmt::format("invalid ICC profile: {}", text);
        case Kind::Unsupported: return fmt::format("unsupported: {}", text);
        case Kind::ReadFailed: return fmt::format("cannot read profile: {}", text);
    }
    // Reached only when `kind` holds none of the listed values.
    return text;
}

}  // namespace brivane::color

namespace brivane::json {

Status Codec<color::Intent>::read(const Value& v, color::Intent& out, ReadMode mode) {
    const std::span<const std::string_view> names(color::INTENT_NAMES);
    // Other JSON types are refused here, so the error names the expected form. `out` is written
    // only on success.
    if (!v.is_string() && !v.is_object()) return std::unexpected(invalid_type(v, "variant identifier"));
    auto i = read_unit_enum(v, names, mode);
    if (!i) return std::unexpected(std::move(i.error()));
    out = static_cast<color::Intent>(*i);
    return {};
}

void Codec<color::Intent>::write(color::Intent v, Sink& s) { s.string(color::intent::name(v)); }

}  // namespace brivane::json
