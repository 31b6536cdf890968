#pragma once
// The shared vocabulary of colour management: rendering intents, the names of the
// built-in colour spaces and the colour engine's error type.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "json/fields.h"
#include "json/value.h"

namespace brivane::color {

// ICC rendering intent; the numbering is the ICC numbering.
enum class Intent : int {
    Perceptual = 0,
    RelativeColorimetric = 1,
    Saturation = 2,
    AbsoluteColorimetric = 3,
};

inline constexpr std::array<std::string_view, 4> INTENT_NAMES = {"perceptual", "relativeColorimetric", "saturation",
                                                                 "absoluteColorimetric"};

namespace intent {
// Lenient reading of free text (menus, dialogs, commands): ASCII case is ignored and
// spaces, hyphens and underscores are dropped; "relative" and "absolute" are short forms.
std::optional<Intent> parse(std::string_view text);
// The JSON name ("perceptual", "relativeColorimetric", ...).
std::string_view name(Intent intent);
// Exact JSON name to value.
std::optional<Intent> from_name(std::string_view name);
}  // namespace intent

std::string_view to_string(Intent intent);

// The built-in colour spaces, named exactly as settings and profile lists name them.
inline constexpr std::string_view SRGB_NAME = "sRGB IEC61966-2.1";
inline constexpr std::string_view ADOBE_RGB_NAME = "Adobe RGB (1998) compatible";
inline constexpr std::string_view DISPLAY_P3_NAME = "Display P3";
inline constexpr std::string_view PROPHOTO_RGB_NAME = "ProPhoto RGB";
inline constexpr std::string_view GENERIC_CMYK_NAME = "Brivane Generic CMYK (SWOP-like)";
inline constexpr std::string_view DEVICE_CMYK_NAME = "Device CMYK (uncalibrated)";

inline constexpr std::array<std::string_view, 6> BUILTIN_SPACE_NAMES = {
    SRGB_NAME, ADOBE_RGB_NAME, DISPLAY_P3_NAME, PROPHOTO_RGB_NAME, GENERIC_CMYK_NAME, DEVICE_CMYK_NAME,
};

// Error of building a colour engine or registering a profile.
struct CmsError {
    enum class Kind { UnknownProfile, InvalidProfile, Unsupported, ReadFailed };
    Kind kind;
    std::string text;

    static CmsError unknown_profile(std::string t) { return {Kind::UnknownProfile, std::move(t)}; }
    static CmsError invalid_profile(std::string t) { return {Kind::InvalidProfile, std::move(t)}; }
    static CmsError unsupported(std::string t) { return {Kind::Unsupported, std::move(t)}; }
    static CmsError read_failed(std::string t) { return {Kind::ReadFailed, std::move(t)}; }

    std::string message() const;
    bool operator==(const CmsError&) const = default;
};

}  // namespace brivane::color

namespace brivane::json {
class Sink;
// "perceptual", "relativeColorimetric", ...; also read from {"perceptual": null}.
template <>
struct Codec<color::Intent> {
    static Status read(const Value& v, color::Intent& out, ReadMode mode);
    static void write(color::Intent v, Sink& s);
};
}  // namespace brivane::json
