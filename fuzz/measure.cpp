// Measurement expressions: the first byte picks the field's unit, the rest is the typed text.
// What parses is finite and shows, at every precision, as a text that reads back to the value
// within the shown precision; picas and ciceros never show a rest of 12 or more.

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "geom/units.h"
#include "json/utf8.h"

namespace fuzz_measure {

using brivane::fuzz::check;
namespace geom = brivane::geom;

namespace {

constexpr unsigned UNITS = 11;

// Half a step of the last shown digit, in points, with room for the rounding of the arithmetic.
double tolerance(geom::Unit unit, unsigned prec, double points) {
    double step = geom::points_per_unit(unit);
    if (unit == geom::Unit::picas) step = 1.0;
    if (unit == geom::Unit::ciceros) step = geom::DIDOT_POINT;
    return 0.5 * step * std::pow(10.0, -static_cast<double>(prec)) + std::abs(points) * 1e-12 + 1e-9;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const auto unit = static_cast<geom::Unit>(data[0] % UNITS);
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto parsed = geom::parse_measure_rel(text, unit, 100.0);
    if (!parsed) {
        check(parsed.error() == text, "a failure that does not give back the text");
        return 0;
    }
    check(brivane::json::utf8::valid(text), "text that is not UTF-8 parsed");
    check(std::isfinite(*parsed), "a value that is not finite");
    for (unsigned prec : {0u, 1u, 2u, 3u, 4u, 6u}) {
        const std::string shown = geom::format_measure_prec(unit, prec, *parsed);
        if (unit == geom::Unit::picas || unit == geom::Unit::ciceros) {
            const size_t letter = shown.find_first_of("pc");
            check(letter != std::string::npos, "no whole-and-rest notation", shown);
            check(std::stod(shown.substr(letter + 1)) < 12.0, "a rest of 12 or more", shown);
        }
        const auto back = geom::parse_measure_rel(shown, unit);
        check(back.has_value(), "the shown text does not read back", shown);
        check(std::abs(*back - *parsed) <= tolerance(unit, prec, *parsed), "the shown text reads back off", shown);
    }
    return 0;
}

}  // namespace fuzz_measure
