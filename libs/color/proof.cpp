/*
 * Shows how display colours would look in print, on another display or to colour-blind eyes, one
 * value at a time or through a cached table. proof_srgb and proof_lut both end in proof_resolved,
 * so a table's grid points agree with the single-value path. CMYK targets go to inks and back
 * through Cms; the other kinds are plain arithmetic or leave the colour alone. Finished tables sit
 * in one process-wide cache behind a mutex, and the JSON codec at the end stores a target as its
 * kind and optional profile.
 */
#include "color/proof.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "color/cms.h"
#include "json/record.h"

namespace brivane::color {

namespace {

// Indexed by the enumerator's value, so the order must follow ProofTarget::Kind; a new kind also
// needs an entry in PROOF_VARIANTS and a case in proof_resolved.
constexpr std::array<std::string_view, 7> KIND_NAMES = {"workingCmyk", "cmyk",       "legacyMacRgb", "srgb",
                                                        "monitorRgb",  "protanopia", "deuteranopia"};

float encode(float x) { return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f; }
float linear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float proof_clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Colour-vision deficiency simulation at full severity (Machado, Oliveira and Fernandes, 2009).
constexpr float PROTANOPIA[3][3] = {
    {0.152286f, 1.052583f, -0.204868f},
    {0.114503f, 0.786281f, 0.099216f},
    {-0.003882f, -0.048116f, 1.051998f},
};
constexpr float DEUTERANOPIA[3][3] = {
    {0.367322f, 0.860646f, -0.227968f},
    {0.280085f, 0.672501f, 0.047413f},
    {-0.011820f, 0.042940f, 0.968881f},
};

// The matrices work on linear light, so the value is decoded first and encoded last. Sums can
// leave 0 to 1: pure green gives a protanopia red of 1.052583, hence the clamp before encoding.
Vec3 simulate(const Vec3& rgb, const float (&m)[3][3]) {
    const Vec3 l = {linear(rgb[0]), linear(rgb[1]), linear(rgb[2])};
    Vec3 out{};
    for (int i = 0; i < 3; ++i) out[i] = encode(proof_clamp01(m[i][0] * l[0] + m[i][1] * l[1] + m[i][2] * l[2]));
    return out;
}

// Length-prefixed text: keeps keys apart whatever characters the names contain.
void key_part(std::string& key, std::string_view part) { key += fmt::format("{}:{}|", part.size(), part); }

struct ProofCache {
    std::mutex lock;
    std::vector<std::pair<std::string, std::shared_ptr<const ProofLut>>> entries;
};

ProofCache& proof_cache() {
    static ProofCache cache;
    return cache;
}

constexpr std::size_t PROOF_CACHE_CAPACITY = 8;

// The round trip of one value through a CMYK space.
Vec3 cmyk_round_trip(const Cms& cms, const CmykSpace& space, const Vec3& rgb, const ProofSetup& setup) {
    // The way in uses the proof's own intent but the bpc flag of the working settings; the way
    // back depends on the paper choice.
    const Cmyk4 inks = cms.srgb_to_cmyk_in(space, rgb, setup.intent, cms.settings().bpc);
    return cms.cmyk_to_srgb_in(space, inks, setup.simulatePaper);
}

// Proofs one clamped value, the CMYK space of a CMYK target already resolved.
Vec3 proof_resolved(const Cms& cms, const Vec3& rgb, const ProofSetup& setup, const std::optional<CmykSpace>& space) {
    switch (setup.target.kind) {
        case ProofTarget::Kind::WorkingCmyk: return cmyk_round_trip(cms, cms.cmyk_space(), rgb, setup);
        case ProofTarget::Kind::Cmyk: return space ? cmyk_round_trip(cms, *space, rgb, setup) : rgb;
        case ProofTarget::Kind::LegacyMacRgb: {
            Vec3 out{};
            // Decodes with a gamma of 1.8 and encodes again as sRGB, which lightens midtones: 0.5
            // becomes about 0.287 linear, then about 0.57.
            for (int i = 0; i < 3; ++i) out[i] = encode(std::pow(rgb[i], 1.8f));
            return out;
        }
        case ProofTarget::Kind::Srgb:
        case ProofTarget::Kind::MonitorRgb: return rgb;
        case ProofTarget::Kind::Protanopia: return simulate(rgb, PROTANOPIA);
        case ProofTarget::Kind::Deuteranopia: return simulate(rgb, DEUTERANOPIA);
    }
    return rgb;
}

std::optional<CmykSpace> resolve_target_space(const ProofSetup& setup) {
    if (setup.target.kind != ProofTarget::Kind::Cmyk) return std::nullopt;
    auto space = cms::cmyk_space(setup.target.profile);
    if (!space) return std::nullopt;
    return std::move(*space);
}

}  // namespace

std::string_view kind_name(ProofTarget::Kind kind) { return KIND_NAMES[static_cast<std::size_t>(kind)]; }

std::string ProofTarget::id() const {
    // The prefix keeps this apart from the bare word cmyk, which parse reads as the working space.
    if (kind == Kind::Cmyk) return "cmyk:" + profile;
    return std::string(kind_name(kind));
}

std::optional<ProofTarget> ProofTarget::parse(std::string_view text) {
    if (text.starts_with("cmyk:")) return cmyk(std::string(text.substr(5)));
    if (text == "workingCmyk" || text == "cmyk") return ProofTarget{Kind::WorkingCmyk, {}};
    if (text == "legacyMacRgb" || text == "macRgb") return ProofTarget{Kind::LegacyMacRgb, {}};
    if (text == "srgb" || text == "sRGB") return ProofTarget{Kind::Srgb, {}};
    if (text == "monitorRgb" || text == "monitor") return ProofTarget{Kind::MonitorRgb, {}};
    if (text == "protanopia") return ProofTarget{Kind::Protanopia, {}};
    if (text == "deuteranopia") return ProofTarget{Kind::Deuteranopia, {}};
    return std::nullopt;
}

// Finds the grid cell around the colour and blends its eight corners. The table must already hold
// all 4913 entries, since indices run up to 4912.
Vec3 ProofLut::apply(const Vec3& rgb) const {
    int idx[3];
    float frac[3];
    for (int c = 0; c < 3; ++c) {
        const float s = std::clamp(rgb[c], 0.0f, 1.0f) * 16.0f;
        // std::clamp lets a NaN through and converting one to int is undefined, so it counts as 0.
        const float s_ok = std::isnan(s) ? 0.0f : s;
        // Capping at 15 keeps the upper corner on the grid: 1.0 scales to 16 and gives cell 15
        // with fraction 1, while 0.3 scales to 4.8 and gives cell 4 with fraction 0.8.
        const int i = std::min(static_cast<int>(std::floor(s_ok)), 15);
        idx[c] = i;
        frac[c] = s_ok - static_cast<float>(i);
    }
    Vec3 out = {0, 0, 0};
    for (int dr = 0; dr < 2; ++dr)
        for (int dg = 0; dg < 2; ++dg)
            for (int db = 0; db < 2; ++db) {
                const float w =
                    (dr ? frac[0] : 1 - frac[0]) * (dg ? frac[1] : 1 - frac[1]) * (db ? frac[2] : 1 - frac[2]);
                if (w == 0.0f) continue;
                const Vec3& v =
                    table[static_cast<std::size_t>(289 * (idx[0] + dr) + 17 * (idx[1] + dg) + (idx[2] + db))];
                for (int c = 0; c < 3; ++c) out[c] += w * v[c];
            }
    return out;
}

Vec3 Cms::proof_srgb(const Vec3& rgb, const ProofSetup& setup) const {
    const Vec3 v = {proof_clamp01(rgb[0]), proof_clamp01(rgb[1]), proof_clamp01(rgb[2])};
    return proof_resolved(*this, v, setup, resolve_target_space(setup));
}

// The lock is held from search to insertion, so threads asking for the same table build it once,
// and requests for other tables wait too. The key covers the working settings as well as the setup
// because both shape the result.
std::shared_ptr<const ProofLut> Cms::proof_lut(const ProofSetup& setup) const {
    std::string key;
    key_part(key, settings().rgb);
    key_part(key, settings().cmyk);
    key_part(key, intent::name(settings().intent));
    key_part(key, settings().bpc ? "bpc" : "nobpc");
    key_part(key, setup.target.id());
    key_part(key, intent::name(setup.intent));
    key_part(key, setup.simulatePaper ? "paper" : "nopaper");

    ProofCache& cache = proof_cache();
    std::lock_guard lock(cache.lock);
    for (const auto& [k, lut] : cache.entries)
        if (k == key) return lut;

    // The target's CMYK space is looked up once per table (taking the registry's lock while
    // the cache's is held: always in that order).
    const std::optional<CmykSpace> space = resolve_target_space(setup);
    auto lut = std::make_shared<ProofLut>();
    lut->table.reserve(17 * 17 * 17);
    // The first channel varies slowest, so push_back puts each point at the index that apply
    // computes; reordering the loops would swap channels.
    for (int i = 0; i <= 16; ++i)
        for (int j = 0; j <= 16; ++j)
            for (int k = 0; k <= 16; ++k) {
                const Vec3 v = {static_cast<float>(i) / 16.0f, static_cast<float>(j) / 16.0f,
                                static_cast<float>(k) / 16.0f};
                lut->table.push_back(proof_resolved(*this, v, setup, space));
            }
    // Drops the table built longest ago, even if used recently, since a hit does not reorder
    // entries. Callers still holding it keep it alive through their shared_ptr.
    if (cache.entries.size() >= PROOF_CACHE_CAPACITY) cache.entries.erase(cache.entries.begin());
    cache.entries.emplace_back(std::move(key), lut);
    return lut;
}

namespace cms {

// Keys hold profile names, not contents, so a name registered again would otherwise keep serving
// old tables. Call it without the registry's lock: proof_lut takes that lock while holding the
// cache's.
void clear_proof_cache() {
    ProofCache& cache = proof_cache();
    std::lock_guard lock(cache.lock);
    cache.entries.clear();
}

std::size_t proof_cache_size() {
    ProofCache& cache = proof_cache();
    std::lock_guard lock(cache.lock);
    return cache.entries.size();
}

}  // namespace cms

}  // namespace brivane::color

namespace brivane::json {

namespace {
// The codec casts between a variant's position here and ProofTarget::Kind, so the order must match
// the enum.
constexpr Variant PROOF_VARIANTS[] = {
    {"workingCmyk", false, "WorkingCmyk"},   {"cmyk", true, "Cmyk"},
    {"legacyMacRgb", false, "LegacyMacRgb"}, {"srgb", false, "Srgb"},
    {"monitorRgb", false, "MonitorRgb"},     {"protanopia", false, "Protanopia"},
    {"deuteranopia", false, "Deuteranopia"},
};
constexpr Adjacent PROOF_TARGET{"ProofTarget", "kind", "profile", PROOF_VARIANTS};
}  // namespace

// Fills a local target and moves it out only on success, so a profile that fails to read leaves
// out unchanged.
Status Codec<color::ProofTarget>::read(const Value& v, color::ProofTarget& out, ReadMode mode) {
    return read_adjacent(v, PROOF_TARGET, mode, [&](std::size_t index, const Value* data, ReadMode m) -> Status {
        color::ProofTarget t;
        t.kind = static_cast<color::ProofTarget::Kind>(index);
        if (data != nullptr)
            if (auto st = Codec<std::string>::read(*data, t.profile, m); !st) return st;
        out = std::move(t);
        return {};
    });
}

void Codec<color::ProofTarget>::write(const color::ProofTarget& t, Sink& s) {
    write_adjacent(s, PROOF_TARGET, static_cast<std::size_t>(t.kind), [&](Sink& sink) { sink.string(t.profile); });
}

}  // namespace brivane::json

namespace brivane::json {

template struct Codec<color::ProofSetup>;

}  // namespace brivane::json
