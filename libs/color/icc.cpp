/*
 * Parses ICC profiles with Little CMS, after measuring the tables they declare, and converts
 * colours between them and sRGB. Bytes pass through the limit check, the parser and a wrapping
 * step that settles colour space and name; built-in RGB spaces are made from constants and join at
 * the wrapping step. Each profile owns its context and builds its transforms on demand, once per
 * direction and intent. Registered profiles sit in a process-wide list behind a reader-writer
 * lock, where a newcomer replaces an earlier one of the same name.
 */
#include "color/icc.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <lcms2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <shared_mutex>

#include "color/proof.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::color {

namespace utf8 = json::utf8;

namespace {

constexpr std::uint64_t MAX_LUT_ENTRIES = 10'000'000;
constexpr std::uint64_t MAX_CURVE_ENTRIES = 40'000;

// Collects the error texts Little CMS reports while a profile is parsed.
struct ErrorSink {
    std::string text;
    bool capture = true;
};

// Handler that Little CMS calls with the context's user data, here the ErrorSink. Only the first
// message is kept, so a follow-up error does not hide the one that started the failure.
void log_error(cmsContext ctx, cmsUInt32Number, const char* text) {
    auto* sink = static_cast<ErrorSink*>(cmsGetContextUserData(ctx));
    if (sink != nullptr && sink->capture && text != nullptr && sink->text.empty()) sink->text = text;
}

// Big-endian read without a range check; callers test the range first. Each byte is widened to 32
// unsigned bits before the shift, since a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

// Tests that `len` bytes exist at `at`. It subtracts from the size instead of adding the two
// arguments, because a sum of two large values read from a file could wrap round and pass.
bool has(std::span<const std::uint8_t> b, std::size_t at, std::size_t len) {
    return at <= b.size() && len <= b.size() - at;
}

// Multiplies the output count by each grid size. Four inputs of 50 points with 3 outputs run 3,
// 150, 7,500, 375,000, 18,750,000, which is over the limit. A grid size of zero makes the product
// zero, so it passes here.
std::uint64_t clut_entries(std::span<const std::uint8_t> grid, unsigned outputs) {
    std::uint64_t n = outputs;
    for (std::uint8_t g : grid) {
        n *= g;
        // Stopping here also rules out overflow: the product before each step is at most
        // 10,000,000 and a grid size at most 255. The value returned may thus be a partial
        // product, enough to fail the check.
        if (n > MAX_LUT_ENTRIES) return n;  // stop early: already over
    }
    return n;
}

// The largest lookup table and tone curve a tag holds, counted before the data reach Little CMS.
struct Sizes {
    std::uint64_t lut = 0;
    std::uint64_t curve = 0;
    void lut_of(std::uint64_t n) { lut = std::max(lut, n); }
    void curve_of(std::uint64_t n) { curve = std::max(curve, n); }
};

// A sequence of `n` tone curves ('curv' or 'para', each padded to four bytes) at `at`.
void walk_curves(std::span<const std::uint8_t> tag, std::size_t at, unsigned n, Sizes& sizes) {
    // Parameter count of a 'para' curve by its function type, 0 to 4.
    static constexpr unsigned PARAMS[] = {1, 3, 4, 5, 7};
    for (unsigned k = 0; k < n && has(tag, at, 12); ++k) {
        const std::string_view type(reinterpret_cast<const char*>(tag.data()) + at, 4);
        std::uint64_t size = 0;
        if (type == "curv") {
            const std::uint32_t count = be32(tag, at + 8);
            // The declared count is recorded before the test that the data fit, so an oversized
            // count is caught even in a truncated tag.
            sizes.curve_of(count);
            size = 12 + 2 * std::uint64_t{count};
        } else if (type == "para") {
            const unsigned kind = be16(tag, at + 8);
            if (kind >= std::size(PARAMS)) return;
            size = 12 + 4 * std::uint64_t{PARAMS[kind]};
        } else {
            return;
        }
        // The next curve starts on a four-byte boundary: a 'curv' with 5 entries takes 12 + 10 =
        // 22 bytes, and the walk moves on by 24.
        size = (size + 3) & ~std::uint64_t{3};
        // The loop condition has shown that `at` lies inside the tag, so the subtraction can't
        // wrap; after this test the advance can't pass the end either.
        if (size > tag.size() - at) return;
        at += static_cast<std::size_t>(size);
    }
}

// The curves and table of an 'mAB ' or 'mBA ' tag: B, M and A curves and the CLUT.
void walk_lut_ab(std::span<const std::uint8_t> tag, bool a_to_b, Sizes& sizes) {
    if (!has(tag, 0, 32)) return;
    const unsigned in = tag[8], out = tag[9];
    // B and M curves sit on the output side in 'mAB ' and on the input side in 'mBA ', with the A
    // curves on the opposite side. A zero offset below means that the element is absent.
    const unsigned b_count = a_to_b ? out : in, a_count = a_to_b ? in : out;
    // Offsets: B curves, matrix, M curves, CLUT, A curves.
    if (const std::size_t b = be32(tag, 12); b != 0) walk_curves(tag, b, b_count, sizes);
    if (const std::size_t m = be32(tag, 20); m != 0) walk_curves(tag, m, b_count, sizes);
    if (const std::size_t a = be32(tag, 28); a != 0) walk_curves(tag, a, a_count, sizes);
    // The table has one grid dimension per input channel.
    if (const std::size_t clut = be32(tag, 24); clut != 0 && in <= 16 && has(tag, clut, 16))
        sizes.lut_of(clut_entries(tag.subspan(clut, in), out));
}

// A curve set element of 'mpet': segmented curves whose sampled segments carry entries.
void walk_curve_set(std::span<const std::uint8_t> el, Sizes& sizes) {
    if (!has(el, 0, 12)) return;
    const unsigned channels = be16(el, 8);
    for (unsigned c = 0; c < channels && has(el, 12 + std::size_t{c} * 8, 8); ++c) {
        // Offset and length of one channel's curve, both counted from the start of the element.
        // Several channels may point at the same curve, which is then simply measured again.
        const std::size_t off = be32(el, 12 + std::size_t{c} * 8), len = be32(el, 16 + std::size_t{c} * 8);
        if (!has(el, off, len) || len < 12) continue;
        const auto curve = el.subspan(off, len);
        if (std::string_view(reinterpret_cast<const char*>(curve.data()), 4) != "curf") continue;
        const unsigned segments = be16(curve, 8);
        if (segments == 0) continue;
        // N segments have N - 1 break points of four bytes, so with three segments the first one
        // starts at 12 + 8 = 20. The zero case was skipped above, as N - 1 would wrap.
        std::size_t at = 12 + (std::size_t{segments} - 1) * 4;  // after the break points
        for (unsigned k = 0; k < segments && has(curve, at, 12); ++k) {
            const std::string_view type(reinterpret_cast<const char*>(curve.data()) + at, 4);
            if (type == "samf") {
                const std::uint32_t count = be32(curve, at + 8);
                sizes.curve_of(count);
                // Compared in 64 bits before moving on, so that a huge count can't carry `at`
                // round to a small value. The count has already been recorded by then.
                if (std::uint64_t{count} * 4 > curve.size() - at - 12) break;
                at += 12 + std::size_t{count} * 4;
            } else if (type == "parf") {
                const unsigned kind = be16(curve, at + 8);
                static constexpr unsigned PARAMS[] = {4, 5, 5};
                // The length of an unknown function type can't be worked out, so the rest of this
                // curve is left and the walk goes on with the next channel.
                if (kind >= std::size(PARAMS)) break;
                at += 12 + std::size_t{PARAMS[kind]} * 4;
            } else {
                break;
            }
        }
    }
}

// The elements of an 'mpet' tag: curve sets, tables and matrices.
void walk_mpet(std::span<const std::uint8_t> tag, Sizes& sizes) {
    if (!has(tag, 0, 16)) return;
    const std::uint32_t count = be32(tag, 12);
    // The position table starts at byte 16 with eight bytes per element. The range test in the
    // condition ends the loop at the end of the tag, however large the declared count is.
    for (std::uint64_t k = 0; k < count && has(tag, 16 + k * 8, 8); ++k) {
        const std::size_t at = 16 + static_cast<std::size_t>(k) * 8;
        const std::size_t off = be32(tag, at), len = be32(tag, at + 4);
        if (!has(tag, off, len) || len < 12) continue;
        const auto el = tag.subspan(off, len);
        const std::string_view type(reinterpret_cast<const char*>(el.data()), 4);
        if (type == "cvst") {
            walk_curve_set(el, sizes);
        } else if (type == "clut" && has(el, 0, 28)) {
            const unsigned in = be16(el, 8), out = be16(el, 10);
            // The grid sizes occupy a fixed field of 16 bytes, one per input, which is why more
            // than 16 inputs are not measured.
            if (in <= 16) sizes.lut_of(clut_entries(el.subspan(12, in), out));
        }
    }
}

// Checks the sizes of lookup tables and tone curves, including those nested in 'mAB ', 'mBA '
// and 'mpet' tags, against our limits before the data reach Little CMS; structural faults are
// left to its parser.
std::optional<std::string> check_limits(std::span<const std::uint8_t> b) {
    if (b.size() > MAX_PROFILE_BYTES)
        return fmt::format("profile larger than the limit of {} bytes", MAX_PROFILE_BYTES);
    // Too short to hold a tag count after the 128-byte header: no limit is broken, and the parser
    // is left to reject it.
    if (!has(b, 128, 4)) return std::nullopt;
    const std::uint32_t count = be32(b, 128);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Tag entries are 12 bytes each (signature, offset, size) after the four-byte count, so
        // the third one is at 132 + 24 = 156.
        const std::size_t entry = 132 + static_cast<std::size_t>(i) * 12;
        if (!has(b, entry, 12)) break;
        const std::size_t off = be32(b, entry + 4), size = be32(b, entry + 8);
        // A tag that lies outside the data or is shorter than 12 bytes is skipped, not reported.
        // The size test also guarantees that the type and the count at byte 8 can be read below.
        if (!has(b, off, std::max<std::size_t>(size, 12)) || size < 12) continue;
        const auto tag = b.subspan(off, size);
        const std::string_view type(reinterpret_cast<const char*>(tag.data()), 4);
        Sizes sizes;
        if (type == "curv") {
            sizes.curve_of(be32(tag, 8));
        } else if ((type == "mft1" || type == "mft2") && has(tag, 0, 48)) {
            const unsigned in = tag[8], out = tag[9], grid = tag[10];
            // These older table types store a single grid size for all inputs, so it is repeated
            // per input to use the same product as the newer ones.
            std::vector<std::uint8_t> g(in, static_cast<std::uint8_t>(grid));
            sizes.lut_of(clut_entries(g, out));
            // 'mft2' declares the lengths of its input and output curves at bytes 48 and 50;
            // 'mft1' has no such fields, so nothing is recorded for it.
            if (type == "mft2" && has(tag, 48, 4)) sizes.curve_of(std::max(be16(tag, 48), be16(tag, 50)));
        } else if (type == "mAB " || type == "mBA ") {
            walk_lut_ab(tag, type == "mAB ", sizes);
        } else if (type == "mpet") {
            walk_mpet(tag, sizes);
        }
        if (sizes.lut > MAX_LUT_ENTRIES)
            return fmt::format("lookup table of {} entries exceeds the limit of {}", sizes.lut, MAX_LUT_ENTRIES);
        if (sizes.curve > MAX_CURVE_ENTRIES)
            return fmt::format("tone curve of {} entries exceeds the limit of {}", sizes.curve, MAX_CURVE_ENTRIES);
    }
    return std::nullopt;
}

// Name of a colour space for the error text in `wrap`. The two signature families for the same
// channel count share one name, and an unknown signature gives an empty view, which makes the
// caller fall back to `signature_text`.
std::string_view space_short_name(std::uint32_t s) {
    switch (s) {
        case cmsSigXYZData: return "Xyz";
        case cmsSigLabData: return "Lab";
        case cmsSigLuvData: return "Luv";
        case cmsSigYCbCrData: return "YCbr";
        case cmsSigYxyData: return "Yxy";
        case cmsSigHsvData: return "Hsv";
        case cmsSigHlsData: return "Hls";
        case cmsSigCmyData: return "Cmy";
        case cmsSig2colorData:
        case cmsSigMCH2Data: return "Color2";
        case cmsSig3colorData:
        case cmsSigMCH3Data: return "Color3";
        case cmsSig4colorData:
        case cmsSigMCH4Data: return "Color4";
        case cmsSig5colorData:
        case cmsSigMCH5Data: return "Color5";
        case cmsSig6colorData:
        case cmsSigMCH6Data: return "Color6";
        case cmsSig7colorData:
        case cmsSigMCH7Data: return "Color7";
        case cmsSig8colorData:
        case cmsSigMCH8Data: return "Color8";
        case cmsSig9colorData:
        case cmsSigMCH9Data: return "Color9";
        case cmsSig10colorData:
        case cmsSigMCHAData: return "Color10";
        case cmsSig11colorData:
        case cmsSigMCHBData: return "Color11";
        case cmsSig12colorData:
        case cmsSigMCHCData: return "Color12";
        case cmsSig13colorData:
        case cmsSigMCHDData: return "Color13";
        case cmsSig14colorData:
        case cmsSigMCHEData: return "Color14";
        case cmsSig15colorData:
        case cmsSigMCHFData: return "Color15";
        default: return {};
    }
}

// Spells the four signature bytes from the highest down, with '?' for those outside printable
// ASCII, so that the error text stays readable. The bytes 'A', 'B', 0x01 and a space give "AB?"
// once trimmed.
std::string signature_text(std::uint32_t sig) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((sig >> shift) & 0xFF);
        s.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    }
    return std::string(utf8::trim(s));
}

// Strips NULs from both ends only; those inside the text stay.
std::string_view trim_nul(std::string_view s) {
    while (!s.empty() && s.front() == '\0') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\0') s.remove_suffix(1);
    return s;
}

// The description tag's text, read from its raw bytes (plain text, multi-localised or legacy).
std::optional<std::string> raw_description(cmsHPROFILE profile) {
    if (!cmsIsTag(profile, cmsSigProfileDescriptionTag)) return std::nullopt;
    const cmsUInt32Number size = cmsReadRawTag(profile, cmsSigProfileDescriptionTag, nullptr, 0);
    // The first eight bytes are the type signature and a reserved field, so a smaller tag has no
    // content. The upper bound is applied before the buffer is allocated.
    if (size < 8 || size > MAX_PROFILE_BYTES) return std::nullopt;
    std::vector<std::uint8_t> data(size);
    if (cmsReadRawTag(profile, cmsSigProfileDescriptionTag, data.data(), size) != size) return std::nullopt;
    const std::span<const std::uint8_t> b(data);
    const std::string_view type(reinterpret_cast<const char*>(data.data()), 4);
    auto text_at = [&](std::size_t at, std::size_t len) {
        return std::string_view(reinterpret_cast<const char*>(data.data()) + at, len);
    };
    if (type == "text") return utf8::repair(text_at(8, size - 8));
    if (type == "mluc") {
        if (!has(b, 8, 8)) return std::nullopt;
        // An 'mluc' record holds language, country, length and offset in 12 bytes. The stride
        // comes from the tag, and one below 12 is refused because records would overlap.
        const std::uint32_t count = be32(b, 8), rec = be32(b, 12);
        if (count == 0 || rec < 12) return std::nullopt;
        std::optional<std::size_t> pick;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t at = 16 + i * rec;
            if (at > b.size() || b.size() - at < 12) break;
            // The first record is the fallback; the first one with language "en" replaces it and
            // ends the search.
            if (!pick) pick = static_cast<std::size_t>(at);
            if (b[at] == 'e' && b[at + 1] == 'n') {
                pick = static_cast<std::size_t>(at);
                break;
            }
        }
        if (!pick) return std::nullopt;
        const std::size_t len = be32(b, *pick + 4), off = be32(b, *pick + 8);
        // Text offsets count from the start of the tag, not from the record, hence the check
        // against the whole tag.
        if (!has(b, off, len)) return std::nullopt;
        return utf8::from_utf16be(text_at(off, len));
    }
    if (type == "desc") {
        if (!has(b, 8, 4)) return std::nullopt;
        const std::size_t count = be32(b, 8);
        if (!has(b, 12, count)) return std::nullopt;
        std::string_view ascii = text_at(12, count);
        // Padding NULs may stand on either side of the text; it ends at the first NUL inside.
        ascii = trim_nul(ascii);
        // `find` returns npos when there is no inner NUL, and the minimum then keeps the full
        // length.
        ascii = ascii.substr(0, std::min(ascii.size(), ascii.find('\0')));
        if (!ascii.empty()) return utf8::repair(ascii);
        // With no ASCII text left, the Unicode part that follows is tried: a four-byte language
        // code, a four-byte count of UTF-16 units, then the text. If it is missing or cut short
        // the result is an empty string, which `wrap` treats like no description.
        const std::size_t uni = 12 + count;
        if (!has(b, uni, 8)) return std::string();
        const std::size_t units = be32(b, uni + 4);
        // Dividing the bytes left avoids doubling a count taken from the file, which could
        // overflow where size_t has 32 bits.
        if (units > (b.size() - uni - 8) / 2) return std::string();
        return utf8::from_utf16be(text_at(uni + 8, units * 2));
    }
    return std::nullopt;
}

// Little CMS buffer layout for the profile's own side of a transform: interleaved 32-bit floats,
// with as many channels as `channels` reports. The two must agree, or the buffers in the
// conversions would be the wrong size.
cmsUInt32Number format_of(ProfileKind kind) {
    switch (kind) {
        case ProfileKind::Rgb: return TYPE_RGB_FLT;
        case ProfileKind::Cmyk: return TYPE_CMYK_FLT;
        case ProfileKind::Gray: return TYPE_GRAY_FLT;
    }
    return TYPE_RGB_FLT;
}

float icc_clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// Owns the Little CMS handles of one profile and the error sink. The cells in `xf` start as null
// and are filled by `IccProfile::transform`, each guarded by the flag with the same index in
// `once`.
struct IccProfile::Impl {
    // On the heap so that its address stays fixed, since the context holds a raw pointer to it. As
    // a member it is destroyed after the destructor's body, so messages raised during teardown
    // still have a target.
    std::unique_ptr<ErrorSink> sink = std::make_unique<ErrorSink>();
    cmsContext ctx = nullptr;
    cmsHPROFILE parsed = nullptr;
    cmsHPROFILE srgb = nullptr;
    // Transform cells: index intent for to-sRGB, 4 + intent for from-sRGB.
    std::array<std::once_flag, 8> once;
    std::array<cmsHTRANSFORM, 8> xf{};

    Impl() { ctx = cmsCreateContext(nullptr, sink.get()); }
    // Transforms and profiles were created inside the context, so they are released first and the
    // context last. The null checks cover an Impl dropped halfway, for example after a failed
    // parse.
    ~Impl() {
        for (cmsHTRANSFORM t : xf)
            if (t != nullptr) cmsDeleteTransform(t);
        if (srgb != nullptr) cmsCloseProfile(srgb);
        if (parsed != nullptr) cmsCloseProfile(parsed);
        if (ctx != nullptr) cmsDeleteContext(ctx);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

IccProfile::IccProfile(std::unique_ptr<Impl> impl, std::string name, ProfileKind kind)
    : impl_(std::move(impl)), name_(std::move(name)), kind_(kind) {}

// Defined here, where Impl is a complete type, as destroying the owned Impl requires.
IccProfile::~IccProfile() = default;

std::shared_ptr<IccProfile> make_profile(std::unique_ptr<IccProfile::Impl> impl, std::string name, ProfileKind kind) {
    return std::shared_ptr<IccProfile>(new IccProfile(std::move(impl), std::move(name), kind));
}

namespace {

// Wraps a parsed profile: checks its colour space, names it and prepares the sRGB end.
std::expected<std::shared_ptr<IccProfile>, CmsError> wrap(std::unique_ptr<IccProfile::Impl> impl,
                                                          std::optional<std::string> name, std::uint32_t space) {
    // Only the three spaces with a ProfileKind pass; for the others the function returns before
    // `kind` is read.
    ProfileKind kind;
    switch (space) {
        case cmsSigRgbData: kind = ProfileKind::Rgb; break;
        case cmsSigCmykData: kind = ProfileKind::Cmyk; break;
        case cmsSigGrayData: kind = ProfileKind::Gray; break;
        default: {
            std::string short_name(space_short_name(space));
            if (short_name.empty()) short_name = signature_text(space);
            return std::unexpected(
                CmsError::unsupported(fmt::format("profile colour space {} is not RGB, CMYK or Gray", short_name)));
        }
    }
    if (!name) {
        std::string text;
        // The description may be absent, empty or just NULs and spaces; all of these lead to a
        // name such as "Untitled Cmyk profile". A name given by the caller is used as it is.
        if (auto desc = raw_description(impl->parsed)) text = std::string(utf8::trim(trim_nul(*desc)));
        name = text.empty() ? fmt::format("Untitled {} profile", to_string(kind)) : text;
    }
    impl->srgb = cmsCreate_sRGBProfileTHR(impl->ctx);
    // From here on the sink ignores messages: its text is only wanted for a failed parse, and
    // transforms are created later, possibly from several threads at once.
    impl->sink->capture = false;
    return make_profile(std::move(impl), std::move(*name), kind);
}

}  // namespace

std::expected<std::shared_ptr<IccProfile>, CmsError> IccProfile::from_bytes(std::optional<std::string> name,
                                                                            std::span<const std::uint8_t> bytes) {
    // Runs before the context exists, so a profile over a limit never reaches the parser.
    if (auto limit = check_limits(bytes)) return std::unexpected(CmsError::invalid_profile(*limit));
    auto impl = std::make_unique<Impl>();
    if (impl->ctx == nullptr) return std::unexpected(CmsError::invalid_profile("cannot create a colour context"));
    cmsSetLogErrorHandlerTHR(impl->ctx, log_error);
    impl->parsed = cmsOpenProfileFromMemTHR(impl->ctx, bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (impl->parsed == nullptr) {
        // The message is copied out while `impl`, which owns the sink, is still alive.
        std::string text = impl->sink->text.empty() ? std::string("not an ICC profile") : impl->sink->text;
        return std::unexpected(CmsError::invalid_profile(std::move(text)));
    }
    // The header's colour space, as stored (the parser has checked the header is there).
    return wrap(std::move(impl), std::move(name), bytes.size() >= 20 ? be32(bytes, 16) : 0);
}

int IccProfile::channels() const {
    switch (kind_) {
        case ProfileKind::Rgb: return 3;
        case ProfileKind::Cmyk: return 4;
        case ProfileKind::Gray: return 1;
    }
    return 3;
}

// Returns the transform for one direction and intent, creating it on first use. Threads asking for
// the same cell wait until the first has finished. A failed creation leaves null in the cell and
// is not tried again, so callers must handle null.
void* IccProfile::transform(bool to_srgb, Intent intent) const {
    // The mask keeps the index within 0 to 3. The same number goes to Little CMS as the rendering
    // intent, so the enumerators of Intent have to be numbered in ICC order. Intent 1 uses cell 1
    // towards sRGB and cell 5 from it.
    const auto i = static_cast<std::size_t>(intent) & 3;
    const std::size_t cell = to_srgb ? i : 4 + i;
    std::call_once(impl_->once[cell], [&] {
        const cmsUInt32Number own = format_of(kind_);
        impl_->xf[cell] = to_srgb ? cmsCreateTransformTHR(impl_->ctx, impl_->parsed, own, impl_->srgb, TYPE_RGB_FLT,
                                                          static_cast<cmsUInt32Number>(i), 0)
                                  : cmsCreateTransformTHR(impl_->ctx, impl_->srgb, TYPE_RGB_FLT, impl_->parsed, own,
                                                          static_cast<cmsUInt32Number>(i), 0);
    });
    return impl_->xf[cell];
}

// Tries relative colorimetric in both directions, since a profile may support just one of them.
// Both transforms stay in their cells for later conversions; the other intents are not tried.
bool IccProfile::usable() const {
    return transform(true, Intent::RelativeColorimetric) != nullptr &&
           transform(false, Intent::RelativeColorimetric) != nullptr;
}

std::optional<Vec3> IccProfile::to_srgb(std::span<const float> values, Intent intent) const {
    cmsHTRANSFORM xf = transform(true, intent);
    if (xf == nullptr) return std::nullopt;
    // Sized for CMYK, the widest kind. Channels the caller did not supply stay 0, and surplus
    // values are ignored.
    float in[4] = {0, 0, 0, 0};
    const int n = channels();
    for (int i = 0; i < n && static_cast<std::size_t>(i) < values.size(); ++i)
        in[i] = values[static_cast<std::size_t>(i)];
    if (kind_ == ProfileKind::Cmyk)
        for (float& v : in) v *= 100.0f;  // Little CMS takes ink in percent
    float out[3] = {0, 0, 0};
    cmsDoTransform(xf, in, out, 1);
    Vec3 rgb{};
    for (int i = 0; i < 3; ++i) {
        // Tested before clamping, because std::clamp lets NaN through. One bad channel makes the
        // whole result empty.
        if (std::isnan(out[i])) return std::nullopt;
        rgb[static_cast<std::size_t>(i)] = icc_clamp01(out[i]);
    }
    return rgb;
}

std::optional<std::vector<float>> IccProfile::from_srgb(const Vec3& rgb, Intent intent) const {
    cmsHTRANSFORM xf = transform(false, intent);
    if (xf == nullptr) return std::nullopt;
    float in[3] = {rgb[0], rgb[1], rgb[2]};
    float out[4] = {0, 0, 0, 0};
    cmsDoTransform(xf, in, out, 1);
    std::vector<float> values(static_cast<std::size_t>(channels()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        float v = out[i];
        // Little CMS gives ink in percent, so 35 becomes 0.35 before the clamp to 0..1.
        if (kind_ == ProfileKind::Cmyk) v /= 100.0f;
        if (std::isnan(v)) return std::nullopt;
        values[i] = icc_clamp01(v);
    }
    return values;
}

std::string_view to_string(ProfileKind kind) {
    switch (kind) {
        case ProfileKind::Rgb: return "Rgb";
        case ProfileKind::Cmyk: return "Cmyk";
        case ProfileKind::Gray: return "Gray";
    }
    return "Rgb";
}

namespace icc {

// Builds a new profile on each call, without caching. An unknown name, the CMYK ones included,
// gives null, as does any failure in Little CMS.
std::shared_ptr<IccProfile> builtin_rgb(std::string_view name) {
    auto impl = std::make_unique<IccProfile::Impl>();
    if (impl->ctx == nullptr) return nullptr;
    cmsContext ctx = impl->ctx;
    auto rgb_profile = [&](cmsCIExyY white, cmsCIExyYTRIPLE primaries, cmsToneCurve* curve) -> cmsHPROFILE {
        if (curve == nullptr) return nullptr;
        cmsToneCurve* curves[3] = {curve, curve, curve};
        cmsHPROFILE p = cmsCreateRGBProfileTHR(ctx, &white, &primaries, curves);
        // The helper takes over the curve and frees it whether or not the profile was created; the
        // profile holds its own copy.
        cmsFreeToneCurve(curve);
        return p;
    };
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
    if (name == SRGB_NAME) {
        impl->parsed = cmsCreate_sRGBProfileTHR(ctx);
    } else if (name == ADOBE_RGB_NAME) {
        // Adobe RGB (1998): D65, gamma 563/256.
        impl->parsed = rgb_profile(d65, {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}},
                                   cmsBuildGamma(ctx, 563.0 / 256.0));
    } else if (name == DISPLAY_P3_NAME) {
        // Display P3: DCI-P3 primaries, D65, the sRGB transfer curve.
        const double srgb_curve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        impl->parsed = rgb_profile(d65, {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}},
                                   cmsBuildParametricToneCurve(ctx, 4, srgb_curve));
    } else if (name == PROPHOTO_RGB_NAME) {
        // ProPhoto (ROMM) RGB: D50, gamma 1.8 with a linear segment below 1/512.
        const double romm_curve[5] = {1.8, 1.0, 0.0, 1.0 / 16.0, 16.0 / 512.0};
        impl->parsed = rgb_profile(d50, {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}},
                                   cmsBuildParametricToneCurve(ctx, 4, romm_curve));
    } else {
        return nullptr;
    }
    if (impl->parsed == nullptr) return nullptr;
    auto wrapped = wrap(std::move(impl), std::string(name), cmsSigRgbData);
    return wrapped ? *wrapped : nullptr;
}

}  // namespace icc

namespace cms {

namespace {

// Guards `user_list`: shared for lookups, exclusive for changes. As a function-local static it is
// constructed on first use, so it is ready even for calls made during static initialisation.
std::shared_mutex& user_lock() {
    static std::shared_mutex m;
    return m;
}

std::vector<std::shared_ptr<IccProfile>>& user_list() {
    static std::vector<std::shared_ptr<IccProfile>> list;
    return list;
}

}  // namespace

std::expected<ProfileInfo, CmsError> register_icc(std::span<const std::uint8_t> bytes,
                                                  std::optional<std::string> name) {
    auto parsed = IccProfile::from_bytes(std::move(name), bytes);
    if (!parsed) return std::unexpected(parsed.error());
    std::shared_ptr<IccProfile> profile = *parsed;
    if (profile->kind() == ProfileKind::Gray)
        return std::unexpected(CmsError::unsupported("grayscale profiles can't be working spaces yet"));
    // The name may come from the profile's own description, so a file that calls itself by a
    // built-in name is refused here too.
    if (std::find(BUILTIN_SPACE_NAMES.begin(), BUILTIN_SPACE_NAMES.end(), profile->name()) != BUILTIN_SPACE_NAMES.end())
        return std::unexpected(
            CmsError::unsupported(fmt::format("{} clashes with a built-in profile name", profile->name())));
    // Checked before the lock is taken, so that creating transforms does not hold up readers of
    // the list.
    if (!profile->usable())
        return std::unexpected(
            CmsError::unsupported(fmt::format("{}: no usable transform to/from sRGB", profile->name())));
    {
        std::unique_lock lock(user_lock());
        auto& list = user_list();
        // Erase and append happen under one exclusive lock, so readers never see the name missing
        // or twice. Code that still holds the replaced profile keeps it alive through its
        // shared_ptr.
        std::erase_if(list, [&](const auto& p) { return p->name() == profile->name(); });
        list.push_back(profile);
    }
    // Called once the new list is in place and the lock is released; the mutex is not recursive,
    // so holding it here would block any lookup made from the same thread.
    clear_proof_cache();
    return ProfileInfo{profile->name(), profile->kind(), false};
}

std::expected<ProfileInfo, CmsError> load_icc_file(const std::filesystem::path& path) {
    auto failed = [&](std::string_view why) {
        return std::unexpected(CmsError::read_failed(fmt::format("{}: {}", path.string(), why)));
    };
    // Non-blocking open so that a FIFO or device cannot hang us; only regular files are read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(std::strerror(errno));
    struct stat st {};
    // Queries the open descriptor, not the path, so the type check applies to the very file that
    // is read.
    if (::fstat(fd, &st) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return failed(std::strerror(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return failed("not a regular file");
    }
    // Read at most one byte beyond the limit: enough to tell that a file is too large.
    std::vector<std::uint8_t> bytes;
    const std::size_t cap = MAX_PROFILE_BYTES + 1;
    // One byte more than the reported size lets the end of file show up without growing the
    // buffer: a 1000-byte file fills 1000 of 1001 bytes, and the next read returns 0. Files that
    // report size 0 start with 64 KiB.
    bytes.resize(std::min<std::size_t>(cap, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 64 * 1024));
    std::size_t got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // The buffer is full at one byte over the limit, so reading stops and `check_limits`
            // refuses the data by its size.
            if (bytes.size() >= cap) break;
            bytes.resize(std::min(cap, bytes.size() * 2));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            // A signal interrupted the read before any data arrived, so it is simply repeated.
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return failed(std::strerror(err));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Drops the unused tail; otherwise its zero bytes would count as profile data.
    bytes.resize(got);
    return register_icc(bytes, std::nullopt);
}

// Finds a registered profile by exact name, or null. The shared_ptr is copied under the lock, so
// the result stays valid if the entry is replaced later.
std::shared_ptr<IccProfile> user_profile(std::string_view name) {
    std::shared_lock lock(user_lock());
    for (const auto& p : user_list())
        if (p->name() == name) return p;
    return nullptr;
}

// Lists the built-in spaces first, in fixed order, then the registered profiles in order of
// registration. A profile registered again under its name moves to the end, since it is erased and
// appended.
std::vector<ProfileInfo> profiles() {
    std::vector<ProfileInfo> out;
    for (std::string_view n : {SRGB_NAME, ADOBE_RGB_NAME, DISPLAY_P3_NAME, PROPHOTO_RGB_NAME})
        out.push_back({std::string(n), ProfileKind::Rgb, true});
    for (std::string_view n : {GENERIC_CMYK_NAME, DEVICE_CMYK_NAME})
        out.push_back({std::string(n), ProfileKind::Cmyk, true});
    // Taken only now, as the built-in entries need no lock.
    std::shared_lock lock(user_lock());
    for (const auto& p : user_list()) out.push_back({p->name(), p->kind(), false});
    return out;
}

}  // namespace cms

}  // namespace brivane::color

namespace brivane::json {

template struct Codec<color::ProfileInfo>;

}  // namespace brivane::json
