#pragma once
// The colour engine: the user's working spaces and intent, and every change of colour space of
// a document colour. One engine is active process-wide; engines are immutable and shared.

#include <expected>
#include <memory>
#include <string>

#include "color/color.h"
#include "color/generic.h"
#include "color/icc.h"
#include "color/intent.h"

namespace brivane::color {

struct ColorSettings {
    std::string rgb = std::string(SRGB_NAME);
    std::string cmyk = std::string(GENERIC_CMYK_NAME);
    Intent intent = Intent::RelativeColorimetric;
    bool bpc = true;
    bool operator==(const ColorSettings&) const = default;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<ColorSettings>(
            "ColorSettings", BV_FIELD(ColorSettings, rgb, required), BV_FIELD(ColorSettings, cmyk, required),
            BV_FIELD(ColorSettings, intent, required), BV_FIELD(ColorSettings, bpc, required));
    }
};

// A working or proof CMYK space.
struct CmykSpace {
    enum class Kind { Generic, Device, Icc };
    Kind kind = Kind::Device;
    std::shared_ptr<const GenericCmyk> generic;  // for Generic
    std::shared_ptr<IccProfile> icc;             // for Icc, a CMYK profile

    static CmykSpace device() { return {}; }
};

struct ProofSetup;
struct ProofLut;

class Cms {
public:
    // Builds an engine; fails when a working space is unknown or of the wrong kind.
    static std::expected<Cms, CmsError> make(const ColorSettings& settings);
    // sRGB working RGB, the generic press model, relative colorimetric with compensation.
    static Cms make_default();

    const ColorSettings& settings() const { return settings_; }
    const std::shared_ptr<IccProfile>& rgb_profile() const { return rgb_profile_; }
    const CmykSpace& cmyk_space() const { return cmyk_space_; }

    Vec3 display_rgb(const Color& color) const;
    Vec3 srgb_to_rgb(const Vec3& rgb) const;
    Vec3 cmyk_to_srgb_in(const CmykSpace& space, const Cmyk4& cmyk, bool absolute) const;
    Cmyk4 srgb_to_cmyk_in(const CmykSpace& space, const Vec3& rgb, Intent intent, bool bpc) const;
    Vec3 lab(const Color& color) const;
    Color convert(const Color& color, Color::Model to, Intent intent) const;
    float gamut_error(const Color& color) const;

    // Soft proofing (defined with the proof tables).
    Vec3 proof_srgb(const Vec3& rgb, const ProofSetup& setup) const;
    std::shared_ptr<const ProofLut> proof_lut(const ProofSetup& setup) const;

private:
    Cms() = default;
    ColorSettings settings_;
    std::shared_ptr<IccProfile> rgb_profile_;
    CmykSpace cmyk_space_;
};

namespace cms {
// The active engine (the default one until settings are applied).
std::shared_ptr<const Cms> active();
// A copy of the active engine's settings.
ColorSettings active_settings();
// Builds an engine from the settings and makes it active; on failure nothing changes.
std::expected<void, CmsError> set_active(const ColorSettings& settings);
// Resolves a CMYK space name: the two built-in spaces, then registered CMYK profiles.
std::expected<CmykSpace, CmsError> cmyk_space(std::string_view name);
}  // namespace cms

}  // namespace brivane::color

namespace brivane::json {

// Compiled once, in color/cms.cpp.
extern template struct Codec<color::ColorSettings>;

}  // namespace brivane::json
