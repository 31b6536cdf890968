#pragma once
// Helpers shared by the colour tests: profile fixtures and a guard for the active engine.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "color/cms.h"
#include "color/proof.h"

namespace color_test {

// Profiles shipped by Debian packages named in scripts/install-deps (icc-profiles-free,
// colord-data, libgs-common).
inline const std::string ICC_DIR = "/usr/share/color/icc/";

inline std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing test profile " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

inline void put_utf16(std::vector<std::uint8_t>& b, std::u16string_view s) {
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c >> 8));
        b.push_back(static_cast<std::uint8_t>(c));
    }
}

// A legacy textDescriptionType tag.
inline std::vector<std::uint8_t> legacy_desc(std::string_view ascii_with_nul, std::u16string_view unicode) {
    std::vector<std::uint8_t> b = {'d', 'e', 's', 'c', 0, 0, 0, 0};
    put32(b, static_cast<std::uint32_t>(ascii_with_nul.size()));
    b.insert(b.end(), ascii_with_nul.begin(), ascii_with_nul.end());
    put32(b, 0);
    put32(b, static_cast<std::uint32_t>(unicode.size()));
    put_utf16(b, unicode);
    b.insert(b.end(), {0, 0, 0});  // ScriptCode code, count
    b.insert(b.end(), 67, 0);
    return b;
}

struct MlucRecord {
    std::string lang, country;
    std::u16string text;
};

inline std::vector<std::uint8_t> mluc(const std::vector<MlucRecord>& recs) {
    std::vector<std::uint8_t> b = {'m', 'l', 'u', 'c', 0, 0, 0, 0};
    put32(b, static_cast<std::uint32_t>(recs.size()));
    put32(b, 12);
    std::uint32_t offset = 16 + 12 * static_cast<std::uint32_t>(recs.size());
    for (const auto& r : recs) {
        b.insert(b.end(), r.lang.begin(), r.lang.end());
        b.insert(b.end(), r.country.begin(), r.country.end());
        put32(b, static_cast<std::uint32_t>(r.text.size() * 2));
        put32(b, offset);
        offset += static_cast<std::uint32_t>(r.text.size() * 2);
    }
    for (const auto& r : recs) put_utf16(b, r.text);
    return b;
}

// An sRGB-like RGB profile whose tag `sig` holds the given raw bytes (none when empty).
inline std::vector<std::uint8_t> rgb_profile_with_tag(cmsTagSignature sig, const std::vector<std::uint8_t>& tag,
                                                      double version = 2.1) {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(p, version);
    cmsWriteTag(p, sig, nullptr);
    if (!tag.empty()) cmsWriteRawTag(p, sig, tag.data(), static_cast<cmsUInt32Number>(tag.size()));
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    std::vector<std::uint8_t> out(size);
    cmsSaveProfileToMem(p, out.data(), &size);
    cmsCloseProfile(p);
    return out;
}

// An sRGB-like RGB profile whose description tag holds the given raw bytes (none when empty).
inline std::vector<std::uint8_t> rgb_profile_with_desc(const std::vector<std::uint8_t>& desc, double version = 2.1) {
    return rgb_profile_with_tag(cmsSigProfileDescriptionTag, desc, version);
}

inline brivane::color::ProofSetup proof_setup(
    brivane::color::ProofTarget target, brivane::color::Intent intent = brivane::color::Intent::RelativeColorimetric,
    bool paper = false) {
    brivane::color::ProofSetup s;
    s.target = std::move(target);
    s.intent = intent;
    s.simulatePaper = paper;
    return s;
}

// Restores the default colour settings when a test that changes them ends.
struct ActiveGuard {
    ~ActiveGuard() { (void)brivane::color::cms::set_active(brivane::color::ColorSettings{}); }
};

}  // namespace color_test
