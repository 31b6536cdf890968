// Maths expressions: any text typesets without fault into one line of well-formed XML.

#include <cstdint>
#include <string_view>

#include <expat.h>

#include "engine/math.h"
#include "fuzz/check.h"

namespace fuzz_math {

using brivane::fuzz::check;
namespace math = brivane::engine::math;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)math::dump(math::parse(text));
    const math::Svg svg = math::to_svg(text, 12);
    // Holds for empty text too, since no input returns early; the 1e-9 absorbs floating-point
    // rounding.
    check(svg.width >= 2.4 - 1e-9 && svg.height >= 2.4 - 1e-9, "smaller than its margins");
    check(svg.svg.starts_with("<svg ") && svg.svg.ends_with("</svg>"), "not one svg element");
    XML_Parser parser = XML_ParserCreate("UTF-8");
    // The final 1 tells expat that the input is complete, so an unclosed element fails here. A
    // second root element fails too, which the prefix and suffix test above would let through.
    const bool ok = XML_Parse(parser, svg.svg.data(), static_cast<int>(svg.svg.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    check(ok, "ill-formed XML");
    return 0;
}

}  // namespace fuzz_math
