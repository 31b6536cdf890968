/*
 * Three jobs on plain values: filling a caption's text from its source item, moving an item's box
 * when its page changes size, and emitting the JSON codecs of the header's records. fill_caption
 * copies the template through and asks placeholder for the text of each braced name. liquid_place
 * runs place_axis twice, once across and once down, so neither axis affects the other. Nothing is
 * kept between calls.
 */
#include "doc/item/captions.h"

#include <cmath>

#include <fmt/format.h>

#include "json/record.h"

namespace brivane::doc {

namespace {

// The text for one placeholder name; empty when it does not apply.
std::string placeholder(std::string_view name, const CaptionSource& src) {
    if (name == "label") return std::string(src.label);
    if (name == "altText") return std::string(src.altText);
    // Label and alt text are answered above this test because any source has them; the names below
    // need a placed asset.
    if (!src.placed) return {};
    const CaptionSource::Placed& p = *src.placed;
    if (name == "name") return std::string(p.name);
    if (name == "path") return std::string(p.link.value_or(std::string_view{}));
    if (name == "format") {
        // "image/png" gives "PNG"; a type without a slash is used whole.
        const size_t slash = p.mime.rfind('/');
        std::string out(slash == std::string_view::npos ? p.mime : p.mime.substr(slash + 1));
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    if (!p.pixels) return {};
    if (name == "dimensions") return fmt::format("{} × {}", (*p.pixels)[0], (*p.pixels)[1]);
    if (name == "ppi") {
        // Written as a negation so that NaN is turned away along with zero, before the division.
        // 600 pixels drawn 144 points wide are 600 / 2 = 300 ppi.
        if (!(p.drawn_width > 0)) return {};
        // Rounded halves away from zero and printed as a float, so no size overflows an integer.
        const double ppi = std::round((*p.pixels)[0] / (p.drawn_width / 72.0));
        if (!std::isfinite(ppi)) return {};
        return fmt::format("{:.0f}", ppi);
    }
    return {};
}

// One axis of liquid placement: the item's span [lo, hi] on a page span that goes from
// [p0, p1] to [q0, q1].
std::pair<double, double> place_axis(double lo, double hi, double p0, double p1, double q0, double q1, bool resize,
                                     bool pin_first, bool pin_second) {
    const double old_size = p1 - p0;
    if (!(old_size > 0)) return {lo, hi};
    const double k = (q1 - q0) / old_size;
    // Both edges keep their margins, so the size follows from them and k plays no part: 10 to 30
    // on a page of 100 becomes 10 to 130 on one of 200.
    if (resize && pin_first && pin_second) return {q0 + (lo - p0), q1 - (p1 - hi)};
    const double size = resize ? (hi - lo) * k : hi - lo;
    double start;
    if (pin_first && pin_second) {
        // Both pins cannot hold at a fixed size, so the start is the mean of what each would give.
        // For 10 to 30 on a page going from 100 to 200, the pins ask for 10 and 110, and the item
        // lands at 60 to 80.
        start = 0.5 * ((q0 + (lo - p0)) + (q1 - (p1 - hi) - size));
    } else if (pin_first) {
        start = q0 + (lo - p0);
    } else if (pin_second) {
        start = q1 - (p1 - hi) - size;
    } else {
        // With the same numbers and no pins, the centre goes from 20 to 40: 30 to 50 at the old
        // size, 20 to 60 when resized.
        const double centre = q0 + (0.5 * (lo + hi) - p0) * k;
        start = centre - 0.5 * size;
    }
    return {start, start + size};
}

}  // namespace

std::string fill_caption(std::string_view tpl, const CaptionSource& source) {
    std::string out;
    out.reserve(tpl.size());
    size_t i = 0;
    while (i < tpl.size()) {
        const size_t open = tpl.find('{', i);
        if (open == std::string_view::npos) break;
        // A name runs to the nearest closing brace, so "{a{name}" is the single unknown name
        // "a{name" and yields nothing.
        const size_t close = tpl.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out.append(tpl.substr(i, open - i));
        // The scan resumes after the closing brace in the template, so braces inside an inserted
        // value are never expanded.
        out += placeholder(tpl.substr(open + 1, close - open - 1), source);
        i = close + 1;
    }
    out.append(tpl.substr(i));
    return out;
}

geom::Rect liquid_place(const geom::Rect& item, const geom::Rect& old_page, const geom::Rect& new_page,
                        const std::optional<ObjectLiquid>& liquid) {
    // Only a missing record gets this default; a record with every flag false keeps the item's
    // size and just moves its centre.
    const ObjectLiquid pins = liquid.value_or(ObjectLiquid{.resizeWidth = true, .resizeHeight = true});
    const auto [x0, x1] = place_axis(item.x0, item.x1, old_page.x0, old_page.x1, new_page.x0, new_page.x1,
                                     pins.resizeWidth, pins.pinLeft, pins.pinRight);
    const auto [y0, y1] = place_axis(item.y0, item.y1, old_page.y0, old_page.y1, new_page.y0, new_page.y1,
                                     pins.resizeHeight, pins.pinTop, pins.pinBottom);
    return {x0, y0, x1, y1};
}

}  // namespace brivane::doc

namespace brivane::json {

// The header declares these extern, so code using one of the codecs links against the
// instantiation here.
template struct Codec<doc::LiveCaption>;
template struct Codec<doc::ObjectLiquid>;
template struct Codec<doc::ExportOptions>;

}  // namespace brivane::json
