/*
 * Lays a name out as a single line in the proportional font, with breaking at newlines switched
 * off, through the right-to-left layer's layout.
 */
#include "ui/panels/name_line.h"

#include <string>

#include "ui/rtl.h"

namespace brivane::ui::panels {

kit::GalleyRef name_line(std::string_view text, float size, kit::Rgba colour) {
    kit::TextFormat format;
    format.font = {std::string(kit::PROPORTIONAL), size};
    format.colour = colour;
    kit::TextJob job = kit::TextJob::single(std::string(text), std::move(format));
    job.break_on_newline = false;
    return rtl::layout(kit::text_context(), job);
}

}  // namespace brivane::ui::panels
