#pragma once
// ICC profiles wrapped for the colour engine (Little CMS underneath) and the process-wide
// registry of the profiles the user has loaded.

#include <array>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color/intent.h"
#include "color/lab.h"
#include "json/fields.h"

namespace brivane::color {

enum class ProfileKind { Rgb, Cmyk, Gray };
BV_ENUM_NAMES(ProfileKind, "rgb", "cmyk", "gray");

// "Rgb", "Cmyk", "Gray": the form used in generated names.
std::string_view to_string(ProfileKind kind);

// One entry of the profile list.
struct ProfileInfo {
    std::string name;
    ProfileKind kind = ProfileKind::Rgb;
    bool builtin = false;
    bool operator==(const ProfileInfo&) const = default;

    static constexpr auto json_fields() {
        return json::fields<ProfileInfo>("ProfileInfo", BV_FIELD(ProfileInfo, name), BV_FIELD(ProfileInfo, kind),
                                         BV_FIELD(ProfileInfo, builtin));
    }
};

// The largest profile accepted, in bytes.
inline constexpr std::size_t MAX_PROFILE_BYTES = 10 * 1024 * 1024;

class IccProfile {
public:
    ~IccProfile();
    IccProfile(const IccProfile&) = delete;
    IccProfile& operator=(const IccProfile&) = delete;

    // Parses profile data; `name` overrides the name taken from the description tag, whose text
    // is repaired where it enters (bytes that are not UTF-8 and unpaired surrogates become U+FFFD).
    static std::expected<std::shared_ptr<IccProfile>, CmsError> from_bytes(std::optional<std::string> name,
                                                                           std::span<const std::uint8_t> bytes);

    const std::string& name() const { return name_; }
    ProfileKind kind() const { return kind_; }
    // Channels of the data colour space: 3, 4 or 1.
    int channels() const;
    // True when both relative-colorimetric transforms (to and from sRGB) can be built.
    bool usable() const;
    // Display sRGB (each 0..1) of profile values (CMYK as 0..1); missing values count as 0.
    std::optional<Vec3> to_srgb(std::span<const float> values, Intent intent) const;
    // Profile values (each 0..1, one per channel) of a display sRGB colour.
    std::optional<std::vector<float>> from_srgb(const Vec3& rgb, Intent intent) const;

    struct Impl;

private:
    explicit IccProfile(std::unique_ptr<Impl> impl, std::string name, ProfileKind kind);
    friend std::shared_ptr<IccProfile> make_profile(std::unique_ptr<Impl>, std::string, ProfileKind);
    void* transform(bool to_srgb, Intent intent) const;

    std::unique_ptr<Impl> impl_;
    std::string name_;
    ProfileKind kind_;
};

namespace icc {
// One of the built-in RGB spaces by exact name, freshly built; none for other names.
std::shared_ptr<IccProfile> builtin_rgb(std::string_view name);
}  // namespace icc

namespace cms {
// Registers profile data under its own name or the given one (replacing a profile of that name).
std::expected<ProfileInfo, CmsError> register_icc(std::span<const std::uint8_t> bytes,
                                                  std::optional<std::string> name = std::nullopt);
// Reads a profile file (a regular file of at most MAX_PROFILE_BYTES) and registers it.
std::expected<ProfileInfo, CmsError> load_icc_file(const std::filesystem::path& path);
// The registered profile with exactly this name.
std::shared_ptr<IccProfile> user_profile(std::string_view name);
// Built-in spaces first, then the registered profiles in registration order.
std::vector<ProfileInfo> profiles();
}  // namespace cms

}  // namespace brivane::color

namespace brivane::json {

// Compiled once, in color/icc.cpp.
extern template struct Codec<color::ProfileInfo>;

}  // namespace brivane::json
