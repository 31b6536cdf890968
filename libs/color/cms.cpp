/*
 * Converts document colours between RGB, CMYK, gray and Lab with display sRGB as the usual hub:
 * display_rgb brings a colour in, srgb_to_rgb or srgb_to_cmyk_in takes it out. A null rgb_profile_
 * means the working RGB is sRGB itself, and a failed profile conversion falls back to simpler
 * arithmetic instead of reporting an error. Cms::make resolves the profile names once; set_active
 * swaps the whole engine in a locked slot, so a caller holding the pointer from active() keeps one
 * consistent engine.
 */
#include "color/cms.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "json/record.h"

namespace brivane::color {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Each ink and black dim their channel by multiplying: inks (0, 0.5, 1) with black 0.2 give (0.8,
// 0.4, 0).
Vec3 device_to_srgb(const Cmyk4& v) {
    return {(1 - v[0]) * (1 - v[3]), (1 - v[1]) * (1 - v[3]), (1 - v[2]) * (1 - v[3])};
}

// Inverse of device_to_srgb with as much black as the brightest channel allows: (0.8, 0.4, 0)
// gives k = 0.2, then inks (0, 0.5, 1).
Cmyk4 device_from_srgb(const Vec3& rgb) {
    const float k = 1.0f - std::fmax(std::fmax(rgb[0], rgb[1]), rgb[2]);
    // Black would make d zero and divide by it.
    if (k >= 1.0f) return {0, 0, 0, 1};
    const float d = 1.0f - k;
    return {(1 - rgb[0] - k) / d, (1 - rgb[1] - k) / d, (1 - rgb[2] - k) / d, k};
}

// Built-in RGB profiles built so far; never emptied, so engines share them.
std::mutex& builtin_lock() {
    static std::mutex m;
    return m;
}
std::vector<std::shared_ptr<IccProfile>>& builtin_cache() {
    static std::vector<std::shared_ptr<IccProfile>> list;
    return list;
}

std::shared_ptr<IccProfile> cached_builtin_rgb(std::string_view name) {
    // Held while the profile is built too, so two threads cannot build and store the same one
    // twice.
    std::lock_guard lock(builtin_lock());
    for (const auto& p : builtin_cache())
        if (p->name() == name) return p;
    auto p = icc::builtin_rgb(name);
    if (p) builtin_cache().push_back(p);
    return p;
}

}  // namespace

std::expected<Cms, CmsError> Cms::make(const ColorSettings& settings) {
    Cms cms;
    // sRGB leaves rgb_profile_ null, which the conversions read as nothing to do; a built-in name
    // wins over a user profile of the same name.
    if (settings.rgb != SRGB_NAME) {
        if (auto p = cached_builtin_rgb(settings.rgb)) {
            cms.rgb_profile_ = std::move(p);
        } else if (auto u = cms::user_profile(settings.rgb)) {
            if (u->kind() != ProfileKind::Rgb)
                return std::unexpected(CmsError::unsupported(fmt::format("{} is not an RGB profile", settings.rgb)));
            cms.rgb_profile_ = std::move(u);
        } else {
            return std::unexpected(CmsError::unknown_profile(settings.rgb));
        }
    }
    auto space = cms::cmyk_space(settings.cmyk);
    if (!space) return std::unexpected(space.error());
    cms.cmyk_space_ = std::move(*space);
    cms.settings_ = settings;
    return cms;
}

Cms Cms::make_default() {
    Cms cms;
    cms.cmyk_space_ = CmykSpace{CmykSpace::Kind::Generic, cms::generic(), nullptr};
    return cms;
}

Vec3 Cms::display_rgb(const Color& color) const {
    if (const auto* c = color.as_rgb()) {
        const Vec3 rgb = {c->r, c->g, c->b};
        if (rgb_profile_) {
            if (auto s = rgb_profile_->to_srgb(rgb, Intent::RelativeColorimetric)) return *s;
        }
        // A failed conversion also ends here and hands back the working values as they are.
        return rgb;
    }
    if (const auto* c = color.as_cmyk()) return cmyk_to_srgb_in(cmyk_space_, {c->c, c->m, c->y, c->k}, false);
    const float v = 1.0f - clamp01(color.as_gray()->k);
    return {v, v, v};
}

Vec3 Cms::srgb_to_rgb(const Vec3& rgb) const {
    if (rgb_profile_) {
        if (auto v = rgb_profile_->from_srgb(rgb, Intent::RelativeColorimetric); v && v->size() >= 3)
            return {(*v)[0], (*v)[1], (*v)[2]};
    }
    return rgb;
}

// `absolute` keeps the colour of the paper in the result; otherwise bare paper comes out as white.
Vec3 Cms::cmyk_to_srgb_in(const CmykSpace& space, const Cmyk4& raw, bool absolute) const {
    const Cmyk4 v = {clamp01(raw[0]), clamp01(raw[1]), clamp01(raw[2]), clamp01(raw[3])};
    switch (space.kind) {
        case CmykSpace::Kind::Device: return device_to_srgb(v);
        case CmykSpace::Kind::Icc: {
            if (space.icc) {
                const Intent intent = absolute ? Intent::AbsoluteColorimetric : Intent::RelativeColorimetric;
                if (auto s = space.icc->to_srgb(v, intent)) return *s;
            }
            return device_to_srgb(v);
        }
        case CmykSpace::Kind::Generic: {
            // The reference outlives the temporary pointer because generic() holds the model in a
            // static.
            const auto& model = space.generic ? *space.generic : *cms::generic();
            Vec3 xyz = model.to_xyz(v);
            if (!absolute) xyz = model.media_relative_xyz(xyz);
            return lab::xyz_to_srgb(xyz);
        }
    }
    return device_to_srgb(v);
}

Cmyk4 Cms::srgb_to_cmyk_in(const CmykSpace& space, const Vec3& rgb, Intent intent, bool bpc) const {
    switch (space.kind) {
        case CmykSpace::Kind::Device: return device_from_srgb(rgb);
        case CmykSpace::Kind::Icc: {
            if (space.icc) {
                if (auto v = space.icc->from_srgb(rgb, intent); v && v->size() >= 4)
                    return {(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
            }
            return device_from_srgb(rgb);
        }
        case CmykSpace::Kind::Generic: {
            const auto& model = space.generic ? *space.generic : *cms::generic();
            return model.separate(model.gamut_map(lab::srgb_to_lab(rgb), intent, bpc));
        }
    }
    return device_from_srgb(rgb);
}

Vec3 Cms::lab(const Color& color) const {
    if (const auto* c = color.as_cmyk()) {
        const Cmyk4 v = {clamp01(c->c), clamp01(c->m), clamp01(c->y), clamp01(c->k)};
        // The generic model yields Lab directly, relative to its paper, without the detour through
        // sRGB.
        if (cmyk_space_.kind == CmykSpace::Kind::Generic && cmyk_space_.generic)
            return cmyk_space_.generic->to_lab_rel(v);
        return lab::srgb_to_lab(cmyk_to_srgb_in(cmyk_space_, v, false));
    }
    return lab::srgb_to_lab(display_rgb(color));
}

Color Cms::convert(const Color& color, Color::Model to, Intent intent) const {
    // Returning early keeps the components as they are, even outside 0 to 1. Below, `intent`
    // matters only for the CMYK target.
    if (color.model() == to) return color;
    switch (to) {
        case Color::Model::Rgb: {
            const Vec3 v = srgb_to_rgb(display_rgb(color));
            return Color::rgb(v[0], v[1], v[2]);
        }
        case Color::Model::Cmyk: {
            // Gray stays on the black ink; a separation could spread it over four.
            if (const auto* g = color.as_gray()) return Color::cmyk(0, 0, 0, g->k);
            const Cmyk4 v = srgb_to_cmyk_in(cmyk_space_, display_rgb(color), intent, settings_.bpc);
            return Color::cmyk(v[0], v[1], v[2], v[3]);
        }
        case Color::Model::Gray: {
            const float l = lab(color)[0];
            // Inverts L* to a neutral of the same lightness, by the cube above L* = 8 (kappa *
            // eps) and by the straight part below. L* = 50 gives f = 0.569 and y = 0.184, about
            // 0.47 in sRGB, so about 0.53 black.
            constexpr float eps = 216.0f / 24389.0f, kappa = 24389.0f / 27.0f;
            const float f = (l + 16.0f) / 116.0f;
            const float f3 = f * f * f;
            const float xz = f3 > eps ? f3 : (116.0f * f - 16.0f) / kappa;
            const float y = l > kappa * eps ? f3 : l / kappa;
            const Vec3 rgb = lab::xyz_to_srgb({0.96422f * xz, y, 0.82521f * xz});
            // X and Z are the D50 white scaled like Y, so the channels nearly agree and green can
            // stand for all three.
            return Color::gray(clamp01(1.0f - rgb[1]));
        }
    }
    return color;
}

float Cms::gamut_error(const Color& color) const {
    if (!color.as_rgb()) return 0.0f;
    const Vec3 s = display_rgb(color);
    const Vec3 l1 = lab::srgb_to_lab(s);
    switch (cmyk_space_.kind) {
        case CmykSpace::Kind::Generic:
            return (cmyk_space_.generic ? *cmyk_space_.generic : *cms::generic()).gamut_error(l1);
        case CmykSpace::Kind::Device: return 0.0f;
        case CmykSpace::Kind::Icc: {
            // Round trip through the profile: what the clamped inks cannot reproduce shows as the
            // CIEDE2000 distance from the start.
            Cmyk4 c = srgb_to_cmyk_in(cmyk_space_, s, Intent::RelativeColorimetric, settings_.bpc);
            for (float& v : c) v = clamp01(v);
            std::optional<Vec3> s2;
            if (cmyk_space_.icc) s2 = cmyk_space_.icc->to_srgb(c, Intent::RelativeColorimetric);
            return lab::delta_e2000(l1, lab::srgb_to_lab(s2 ? *s2 : device_to_srgb(c)));
        }
    }
    return 0.0f;
}

namespace cms {

namespace {
std::shared_mutex& active_lock() {
    static std::shared_mutex m;
    return m;
}
std::shared_ptr<const Cms>& active_slot() {
    static std::shared_ptr<const Cms> slot;
    return slot;
}
}  // namespace

std::shared_ptr<const Cms> active() {
    {
        // Shared lock for the usual case. It must be released before the exclusive one is taken,
        // as a shared_mutex cannot be upgraded.
        std::shared_lock lock(active_lock());
        if (active_slot()) return active_slot();
    }
    std::unique_lock lock(active_lock());
    // Checked again because another thread may have filled the slot between the two locks.
    if (!active_slot()) active_slot() = std::make_shared<const Cms>(Cms::make_default());
    return active_slot();
}

ColorSettings active_settings() { return active()->settings(); }

std::expected<void, CmsError> set_active(const ColorSettings& settings) {
    auto made = Cms::make(settings);
    if (!made) return std::unexpected(made.error());
    auto engine = std::make_shared<const Cms>(std::move(*made));
    RGB_IS_SRGB.store(engine->rgb_profile() == nullptr, std::memory_order_relaxed);
    CMYK_IS_DEVICE.store(engine->cmyk_space().kind == CmykSpace::Kind::Device, std::memory_order_relaxed);
    // Outlives the lock below, so if this was the last reference the old engine is destroyed
    // without blocking readers.
    std::shared_ptr<const Cms> previous;
    {
        std::unique_lock lock(active_lock());
        previous = std::exchange(active_slot(), std::move(engine));
    }
    return {};
}

std::expected<CmykSpace, CmsError> cmyk_space(std::string_view name) {
    // Built-in names come first, so a registered profile cannot take their place.
    if (name == DEVICE_CMYK_NAME) return CmykSpace::device();
    if (name == GENERIC_CMYK_NAME) return CmykSpace{CmykSpace::Kind::Generic, generic(), nullptr};
    if (auto p = user_profile(name)) {
        if (p->kind() != ProfileKind::Cmyk)
            return std::unexpected(CmsError::unsupported(fmt::format("{} is not a CMYK profile", name)));
        return CmykSpace{CmykSpace::Kind::Icc, nullptr, std::move(p)};
    }
    return std::unexpected(CmsError::unknown_profile(std::string(name)));
}

}  // namespace cms

}  // namespace brivane::color

namespace brivane::json {

// The one definition behind the extern template declaration in the header; without it users of the
// codec fail to link.
template struct Codec<color::ColorSettings>;

}  // namespace brivane::json
