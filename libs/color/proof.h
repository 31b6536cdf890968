#pragma once
// Soft proofing: how display colours would look on another device or to other eyes, sampled
// into 17×17×17 tables that are cached and applied per pixel.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color/intent.h"
#include "color/lab.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::color {

struct ProofTarget {
    enum class Kind { WorkingCmyk, Cmyk, LegacyMacRgb, Srgb, MonitorRgb, Protanopia, Deuteranopia };
    Kind kind = Kind::WorkingCmyk;
    std::string profile;  // the CMYK space name, for Kind::Cmyk

    static ProofTarget cmyk(std::string name) { return {Kind::Cmyk, std::move(name)}; }
    // "workingCmyk", "cmyk:{name}", "legacyMacRgb", ...
    std::string id() const;
    static std::optional<ProofTarget> parse(std::string_view text);
    bool operator==(const ProofTarget&) const = default;
};

// The JSON "kind" value of a target.
std::string_view kind_name(ProofTarget::Kind kind);

struct ProofSetup {
    ProofTarget target;
    Intent intent = Intent::RelativeColorimetric;
    bool simulatePaper = false;
    std::optional<std::vector<std::string>> separations;
    bool operator==(const ProofSetup&) const = default;

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<ProofSetup>("ProofSetup", BV_FIELD(ProofSetup, target, required),
                                        BV_FIELD(ProofSetup, intent, required), BV_FIELD(ProofSetup, simulatePaper),
                                        BV_FIELD(ProofSetup, separations, skip_absent));
    }
};

struct ProofLut {
    static constexpr int GRID = 17;
    // Proofed display sRGB of grid point (i/16, j/16, k/16) at index 289·i + 17·j + k.
    std::vector<Vec3> table;
    // Trilinear interpolation; inputs are clamped to 0..1, the result is not clamped.
    Vec3 apply(const Vec3& rgb) const;
};

namespace cms {
// Empties the proof-table cache (done whenever a profile is registered).
void clear_proof_cache();
// Number of cached tables.
std::size_t proof_cache_size();
}  // namespace cms

}  // namespace brivane::color

namespace brivane::json {
class Sink;
// {"kind": "cmyk", "profile": name} or {"kind": "srgb"}; also [kind, content].
template <>
struct Codec<color::ProofTarget> {
    static Status read(const Value& v, color::ProofTarget& out, ReadMode mode);
    static void write(const color::ProofTarget& t, Sink& s);
};
}  // namespace brivane::json

namespace brivane::json {

// Compiled once, in color/proof.cpp.
extern template struct Codec<color::ProofSetup>;

}  // namespace brivane::json
