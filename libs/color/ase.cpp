/*
 * Converts between swatch lists and the bytes of a swatch exchange file, with every number stored
 * high byte first. Reading walks the blocks, cuts each body out by its declared length and turns
 * colour entries into swatches; blocks of other types are stepped over. Writing builds all the
 * bodies first, because the block count and each length come before the data they describe. The
 * two directions are not exact mirrors: Lab entries are read as RGB, and locked, hidden or
 * non-colour swatches are not written.
 */
#include "color/ase.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "color/lab.h"
#include "json/utf8.h"

namespace brivane::color::ase {

namespace utf8 = json::utf8;

namespace {

// A bounds-checked big-endian reader over one region of the data.
class Cursor {
public:
    // The cursor only views the bytes, so they must outlive it and every span that take returns.
    explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}
    std::size_t left() const { return data_.size() - pos_; }
    // Must be asked before u16, u32, f32 or take, which do not check for themselves. Comparing
    // with left() avoids the overflow that adding a huge n to pos_ could cause.
    bool fits(std::size_t n) const { return n <= left(); }
    std::uint16_t u16() {
        const std::uint16_t v = static_cast<std::uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        // Each byte is widened before its shift; otherwise it would be promoted to int, and a
        // shift by 24 could reach the sign bit.
        const std::uint32_t v = (std::uint32_t{data_[pos_]} << 24) | (std::uint32_t{data_[pos_ + 1]} << 16) |
                                (std::uint32_t{data_[pos_ + 2]} << 8) | data_[pos_ + 3];
        pos_ += 4;
        return v;
    }
    // Reinterprets the bits without converting, so infinities and NaNs come through and the caller
    // has to test for them.
    float f32() { return std::bit_cast<float>(u32()); }
    std::span<const std::uint8_t> take(std::size_t n) {
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

bool is(std::span<const std::uint8_t> b, std::string_view sig) {
    return b.size() == sig.size() && std::equal(b.begin(), b.end(), sig.begin(), [](std::uint8_t x, char c) {
               return x == static_cast<std::uint8_t>(c);
           });
}

// One colour entry's body, appended to `out` unless its colour model is unknown.
std::optional<AseError> read_entry(std::span<const std::uint8_t> body, std::vector<Swatch>& out) {
    Cursor c(body);
    if (!c.fits(2)) return AseError::Truncated;
    const std::size_t n = c.u16();
    // n counts 16-bit units, so the remaining bytes are halved: with 5 bytes left, at most 2 units
    // fit.
    if (n > c.left() / 2) return AseError::Truncated;
    auto units = c.take(2 * n);
    // Drops every trailing zero unit, not just one terminator; a name made only of zeros becomes
    // empty.
    while (units.size() >= 2 && units[units.size() - 2] == 0 && units[units.size() - 1] == 0)
        units = units.first(units.size() - 2);
    std::string name = utf8::from_utf16be(std::string_view(reinterpret_cast<const char*>(units.data()), units.size()));

    if (!c.fits(4)) return AseError::Truncated;
    const auto model = c.take(4);
    std::size_t count;
    // The model decides how many floats follow. An unknown one can return without reading further,
    // since read has already moved past the whole body.
    if (is(model, "CMYK")) count = 4;
    else if (is(model, "LAB ") || is(model, "RGB ")) count = 3;
    else if (is(model, "Gray")) count = 1;
    else return std::nullopt;
    if (!c.fits(4 * count)) return AseError::Truncated;
    float v[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < count; ++i) v[i] = c.f32();
    // A component that is not a finite number cannot be a colour of the document.
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return AseError::NotAse;

    Color color;
    if (is(model, "CMYK")) {
        color = Color::cmyk(v[0], v[1], v[2], v[3]);
    } else if (is(model, "RGB ")) {
        color = Color::rgb(v[0], v[1], v[2]);
    } else if (is(model, "Gray")) {
        // The file's grey runs opposite to the document's ink value: 0.25 in the file becomes 0.75
        // here. write applies the same subtraction.
        color = Color::gray(1.0f - v[0]);
    } else {
        // Lightness is stored as a fraction, so 0.5 becomes 50, while the other two components
        // pass unscaled. The result is clamped because a Lab colour can lie outside sRGB.
        const Vec3 rgb = lab::lab_to_srgb({100.0f * v[0], v[1], v[2]});
        color =
            Color::rgb(std::clamp(rgb[0], 0.0f, 1.0f), std::clamp(rgb[1], 0.0f, 1.0f), std::clamp(rgb[2], 0.0f, 1.0f));
    }
    // Only the value 1 means spot; any other value, or a body that ends before this field, leaves
    // the swatch a process colour.
    ColorType type = ColorType::Process;
    if (c.fits(2) && c.u16() == 1) type = ColorType::Spot;
    out.push_back(Swatch{std::move(name), SwatchValue::Color{color, type}, false, true, false});
    return std::nullopt;
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v >> 16));
    put16(out, static_cast<std::uint16_t>(v));
}
void putf(std::vector<std::uint8_t>& out, float v) { put32(out, std::bit_cast<std::uint32_t>(v)); }
void put_sig(std::vector<std::uint8_t>& out, std::string_view s) {
    for (char ch : s) out.push_back(static_cast<std::uint8_t>(ch));
}

// The name as UTF-16 code units, cut at a character boundary to what the length field can hold.
std::vector<std::uint16_t> name_units(std::string_view name) {
    const std::u16string all = utf8::to_utf16(name);
    // write stores this length plus one in 16 bits, so MAX_NAME_UNITS must not exceed 65534.
    std::size_t n = std::min<std::size_t>(all.size(), MAX_NAME_UNITS);
    // A surrogate pair stays whole.
    if (n < all.size() && n > 0 && all[n - 1] >= 0xD800 && all[n - 1] <= 0xDBFF) --n;
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)};
}

}  // namespace

std::string_view message(AseError e) {
    return e == AseError::NotAse ? "not a swatch exchange file" : "the file ends early";
}

std::string_view to_string(AseError e) { return message(e); }

std::expected<std::vector<Swatch>, AseError> read(std::span<const std::uint8_t> bytes) {
    // The signature needs four bytes, so shorter input counts as truncated. From four bytes on, a
    // wrong signature is reported before a short header.
    if (bytes.size() <= 3) return std::unexpected(AseError::Truncated);
    if (!is(bytes.subspan(0, 4), "ASEF")) return std::unexpected(AseError::NotAse);
    if (bytes.size() < 12) return std::unexpected(AseError::Truncated);
    // Skips the signature and the four bytes after it, which are not examined; the block count
    // starts at offset 8.
    Cursor c(bytes.subspan(8));
    const std::uint32_t blocks = c.u32();
    std::vector<Swatch> out;
    // The count comes from the file, so nothing is reserved from it; one that is too large ends as
    // Truncated when the data runs out. Bytes after the last block are ignored.
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (!c.fits(6)) return std::unexpected(AseError::Truncated);
        const std::uint16_t type = c.u16();
        const std::uint32_t length = c.u32();
        if (!c.fits(length)) return std::unexpected(AseError::Truncated);
        const auto body = c.take(length);
        if (type != 0x0001) continue;
        // One bad entry fails the whole read, and the swatches gathered so far are dropped.
        if (auto error = read_entry(body, out)) return std::unexpected(*error);
    }
    return out;
}

std::vector<std::uint8_t> write(std::span<const Swatch> swatches) {
    std::vector<std::vector<std::uint8_t>> bodies;
    for (const Swatch& s : swatches) {
        const auto* value = s.value.get<SwatchValue::Color>();
        if (value == nullptr || s.locked || s.hidden) continue;
        if (bodies.size() == std::numeric_limits<std::uint32_t>::max()) break;
        std::vector<std::uint8_t> body;
        const auto units = name_units(s.name);
        // The length includes the closing zero unit: "Red" is stored as 4, then three letters and
        // a zero.
        put16(body, static_cast<std::uint16_t>(units.size() + 1));
        for (std::uint16_t u : units) put16(body, u);
        put16(body, 0);
        if (const auto* v = value->color.as_cmyk()) {
            put_sig(body, "CMYK");
            for (float x : {v->c, v->m, v->y, v->k}) putf(body, x);
        } else if (const auto* v = value->color.as_rgb()) {
            put_sig(body, "RGB ");
            for (float x : {v->r, v->g, v->b}) putf(body, x);
        } else {
            // The last case takes the colour to be grey and dereferences it untested, so a new
            // colour model needs its own branch above.
            put_sig(body, "Gray");
            putf(body, 1.0f - value->color.as_gray()->k);
        }
        put16(body, value->color_type == ColorType::Spot ? 1 : 2);
        bodies.push_back(std::move(body));
    }
    std::vector<std::uint8_t> out;
    put_sig(out, "ASEF");
    // These two fields fill the four bytes that read skips.
    put16(out, 1);
    put16(out, 0);
    put32(out, static_cast<std::uint32_t>(bodies.size()));
    for (const auto& body : bodies) {
        put16(out, 0x0001);
        // The length covers the body alone, without the six bytes of type and length before it.
        put32(out, static_cast<std::uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

}  // namespace brivane::color::ase
