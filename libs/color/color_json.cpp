// The JSON form of Color.

#include <cmath>

#include "color/color.h"
#include "json/record.h"

namespace brivane::json {

namespace {

using color::Color;

// The position is what read() switches on, and the first string must equal
// to_string(Color::Model), which write() uses as the tag.
constexpr Variant COLOR_VARIANTS[] = {{"rgb", true, "Rgb"}, {"cmyk", true, "Cmyk"}, {"gray", true, "Gray"}};

// The bodies mirror Color's three structs to lend them a field list; every component is required,
// so none defaults silently to 0.
struct RgbBody {
    float r = 0, g = 0, b = 0;
    static constexpr auto json_fields() {
        return fields<RgbBody>("Color::Rgb", field("r", &RgbBody::r, opt::required),
                               field("g", &RgbBody::g, opt::required), field("b", &RgbBody::b, opt::required));
    }
};
struct CmykBody {
    float c = 0, m = 0, y = 0, k = 0;
    static constexpr auto json_fields() {
        return fields<CmykBody>("Color::Cmyk", field("c", &CmykBody::c, opt::required),
                                field("m", &CmykBody::m, opt::required), field("y", &CmykBody::y, opt::required),
                                field("k", &CmykBody::k, opt::required));
    }
};
struct GrayBody {
    float k = 0;
    static constexpr auto json_fields() {
        return fields<GrayBody>("Color::Gray", field("k", &GrayBody::k, opt::required));
    }
};

// Components given as an array: the counts in the messages are the colour's own.
template <class Body>
Status read_array_body(const Value& items, Body& out, std::string_view expecting, std::size_t n) {
    // Item 0 is the tag. read() has refused an empty array, so the subtraction cannot wrap.
    const std::size_t given = items.size() - 1;
    // Components are read before the count is judged, so ["rgb", 1, "x"] reports the bad "x"
    // rather than the missing third number.
    for (std::size_t i = 0; i < n && i < given; ++i)
        if (auto st = read_field(out, i, items[i + 1]); !st) return st;
    // ["cmyk", 0, 0] has given = 2, and the message names the expected 4 elements.
    if (given < n)
        return std::unexpected(
            invalid_length(given, fmt::format("{} with {} element{}", expecting, n, n == 1 ? "" : "s")));
    if (given > n)
        return std::unexpected(invalid_length(
            given, n == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", n)));
    return {};
}

// Takes either form of a body. The caller's mode reaches just the tag; an object is read with
// ReadMode{true} whatever that mode was.
template <class Body>
Status read_body(const Value& v, std::size_t n, std::string_view expecting, Body& body) {
    if (v.is_array()) return read_array_body(v, body, expecting, n);
    return read_record(v, body, ReadMode{true}, expecting);
}

}  // namespace

// Finds the tag, then decodes the body into a local and assigns `out` last, so a failure leaves it
// as it was.
Status Codec<Color>::read(const Value& v, Color& out, ReadMode mode) {
    const Value* tag = nullptr;
    if (v.is_object()) {
        auto it = v.find("model");
        if (it == v.end()) return std::unexpected(missing_field("model"));
        tag = &*it;
    } else if (v.is_array()) {
        // Without this, v[0] would reach into an empty array.
        if (v.empty()) return std::unexpected(missing_field("model"));
        tag = &v[0];
    } else {
        return std::unexpected(invalid_type(v, "internally tagged enum Color"));
    }
    auto index = read_variant_tag(*tag, COLOR_VARIANTS, mode);
    if (!index) return std::unexpected(std::move(index.error()));
    switch (*index) {
        case 0: {
            RgbBody b;
            if (auto st = read_body(v, 3, "struct variant Color::Rgb", b); !st) return st;
            out = Color::rgb(b.r, b.g, b.b);
            return {};
        }
        case 1: {
            CmykBody b;
            if (auto st = read_body(v, 4, "struct variant Color::Cmyk", b); !st) return st;
            out = Color::cmyk(b.c, b.m, b.y, b.k);
            return {};
        }
        // Index 2, gray, the last entry of COLOR_VARIANTS.
        default: {
            GrayBody b;
            if (auto st = read_body(v, 1, "struct variant Color::Gray", b); !st) return st;
            out = Color::gray(b.k);
            return {};
        }
    }
}

// Writes the object form only, tag first; a colour read from an array therefore comes back as an
// object.
void Codec<Color>::write(const Color& c, Sink& s) {
    s.begin_object();
    s.key("model");
    s.string(color::to_string(c.model()));
    if (const auto* v = c.as_rgb()) {
        RecordInfo<RgbBody>::write_fields(RgbBody{v->r, v->g, v->b}, s);
    } else if (const auto* v = c.as_cmyk()) {
        RecordInfo<CmykBody>::write_fields(CmykBody{v->c, v->m, v->y, v->k}, s);
    } else {
        RecordInfo<GrayBody>::write_fields(GrayBody{c.as_gray()->k}, s);
    }
    s.end_object();
}

}  // namespace brivane::json
