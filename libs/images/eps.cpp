/*
 * Finds the size of an EPS file from its header comments and supplies a raster to show in its
 * place, without running any PostScript. eps_proxy drives the work: bounding_box picks out the
 * PostScript text and searches it line by line, and the box it returns fixes the natural size. The
 * raster is then the TIFF section named by a DOS header, or failing that a drawn PNG. Nothing is
 * kept between calls; each function works from the bytes it is given.
 */
#include "images/eps.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "json/utf8.h"
#include "images/detail.h"
#include "images/png_out.h"

namespace brivane::images::eps {

namespace {

constexpr std::uint8_t DOS_MAGIC[] = {0xC5, 0xD0, 0xD3, 0xC6};
constexpr std::size_t SCAN_LENGTH = 65'536;
constexpr std::uint32_t PLACEHOLDER_MAX = 4000;

bool has_dos_header(Bytes b) { return b.size() >= 4 && std::equal(DOS_MAGIC, DOS_MAGIC + 4, b.begin()); }

// A section of the file named by a DOS header offset and length, when it lies inside the file.
std::optional<Bytes> dos_section(Bytes b, std::uint64_t offset_at) {
    // The length sits right after the offset, so offset_at 4 reads bytes 4 to 7 and then 8 to 11.
    auto off = detail::le32(b, offset_at), len = detail::le32(b, offset_at + 4);
    if (!off || !len) return std::nullopt;
    const std::uint64_t end = std::uint64_t(*off) + *len;  // both 32-bit: no overflow in 64
    if (end > b.size()) return std::nullopt;
    return b.subspan(*off, *len);
}

// A decimal number: an optional sign ("+" too), digits with an optional fraction and exponent;
// never infinity or NaN.
std::optional<double> number(std::string_view s) {
    // std::from_chars takes no leading plus, so it is dropped here. The second sign check stops
    // "+-5" from being read as -5.
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-') || s.starts_with('+')) return std::nullopt;
    }
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // Requiring the parse to reach the end refuses "12pt"; the finite check is needed because
    // from_chars accepts "inf" and "nan".
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Words that are not numbers are skipped, so "(atend)" yields no box while "0 0 612 792 pt" yields
// one. A fifth number rejects the line.
std::optional<BoundingBox> box_in_line(std::string_view rest) {
    double v[4];
    int count = 0;
    std::size_t i = 0;
    while (i < rest.size()) {
        // Split at Unicode white space.
        std::size_t start = i;
        while (start < rest.size()) {
            std::size_t next = start;
            if (!json::utf8::is_white_space(json::utf8::next(rest, next))) break;
            start = next;
        }
        std::size_t end = start;
        while (end < rest.size()) {
            std::size_t next = end;
            if (json::utf8::is_white_space(json::utf8::next(rest, next))) break;
            end = next;
        }
        i = end;
        if (end == start) break;
        if (auto n = number(rest.substr(start, end - start))) {
            if (count == 4) return std::nullopt;
            v[count++] = *n;
        }
    }
    if (count != 4 || !(v[0] < v[2]) || !(v[1] < v[3])) return std::nullopt;
    // A box so wide that its size overflows is no box: natural sizes stay finite.
    if (!std::isfinite(v[2] - v[0]) || !std::isfinite(v[3] - v[1])) return std::nullopt;
    return BoundingBox{v[0], v[1], v[2], v[3]};
}

// An unusable line does not end the search: after "(atend)", a later line with the same key can
// still supply the box.
std::optional<BoundingBox> find_box(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(at, eol - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with(key)) {
            if (auto box = box_in_line(line.substr(key.size()))) return box;
        }
        at = eol + 1;
    }
    return std::nullopt;
}

// Two pixels per point, clamped to 2..4000: 612 gives 1224, 0.3 gives 2, 2500 gives 4000. The
// clamp comes before the cast because a double beyond the uint32_t range cannot be converted.
std::uint32_t placeholder_side(double points) {
    const double px = std::round(2 * points);  // half away from zero
    return px < 2 ? 2 : px > PLACEHOLDER_MAX ? PLACEHOLDER_MAX : std::uint32_t(px);
}

std::optional<std::vector<std::uint8_t>> placeholder(double w, double h) {
    const std::uint32_t W = placeholder_side(w), H = placeholder_side(h);
    std::vector<std::uint8_t> px(std::size_t(W) * H * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 228, px[i + 3] = 255;
    auto ink = [&](std::uint32_t x, std::uint32_t y) {
        std::uint8_t* p = px.data() + (std::size_t(y) * W + x) * 4;
        p[0] = p[1] = p[2] = 150;
    };
    // One step per pixel of the longer side keeps the diagonals unbroken. With W = 4 and H = 2, x
    // runs 0, 1, 2, 3 while y runs 0, 0, 1, 1.
    const std::uint32_t n = std::max(W, H);
    for (std::uint32_t i = 0; i < n; ++i) {
        const double t = double(i) / n;
        const std::uint32_t x = std::min(std::uint32_t(t * W), W - 1), y = std::min(std::uint32_t(t * H), H - 1);
        ink(x, y);
        ink(x, H - 1 - y);
    }
    for (std::uint32_t x = 0; x < W; ++x) ink(x, 0), ink(x, H - 1);
    for (std::uint32_t y = 0; y < H; ++y) ink(0, y), ink(W - 1, y);
    return encode_png(px, W, H);
}

}  // namespace

bool is_eps(Bytes b) {
    if (b.size() < 4) return false;
    if (has_dos_header(b)) return true;
    if (b.size() < 10 || !detail::starts_with(b, "%!PS-Adobe")) return false;
    const std::string_view head(reinterpret_cast<const char*>(b.data()), std::min<std::size_t>(b.size(), 64));
    return json::utf8::repair(head).find("EPSF") != std::string::npos;
}

std::optional<BoundingBox> bounding_box(Bytes b) {
    Bytes ps = b;
    // A DOS header that is cut short or points outside the file leaves empty text, hence no box.
    if (has_dos_header(b)) ps = b.size() >= 12 ? dos_section(b, 4).value_or(Bytes{}) : Bytes{};
    const std::string text = json::utf8::repair(
        std::string_view(reinterpret_cast<const char*>(ps.data()), std::min(ps.size(), SCAN_LENGTH)));
    if (auto box = find_box(text, "%%HiResBoundingBox:")) return box;
    return find_box(text, "%%BoundingBox:");
}

namespace {

std::optional<Proxy> proxy_of(Bytes b) {
    auto box = bounding_box(b);
    if (!box) return std::nullopt;
    Proxy proxy;
    proxy.width = box->x1 - box->x0;
    proxy.height = box->y1 - box->y0;
    if (b.size() >= 28 && has_dos_header(b)) {
        // The 28-byte check guarantees both reads, so the optionals are dereferenced directly.
        const auto off = *detail::le32(b, 20), len = *detail::le32(b, 24);
        if (off != 0 && len != 0) {
            // A preview whose pixel size cannot be read falls through to the placeholder. Either
            // way the proxy keeps the box's size in points, not the preview's pixels.
            if (auto tiff = dos_section(b, 20); tiff && pixel_size(*tiff)) {
                proxy.bytes.assign(tiff->begin(), tiff->end());
                return proxy;
            }
        }
    }
    auto png = placeholder(proxy.width, proxy.height);
    if (!png) return std::nullopt;
    proxy.bytes = std::move(*png);
    return proxy;
}

}  // namespace

std::optional<Proxy> eps_proxy(Bytes b) {
    return detail::guarded([&] { return proxy_of(b); });
}

}  // namespace brivane::images::eps
