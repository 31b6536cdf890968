#pragma once
// The interface fonts: Source Sans 3 Regular and Semibold and JetBrains Mono, compiled into the
// program, registered with the toolkit as "ui", "ui-semibold" and "mono" and grouped into the
// families the widgets select by name: the proportional and monospace families, "semibold",
// "arabic" and "arabic-semibold". Script fonts of the compiled-in table go where their
// language puts them (the table is empty here, so CJK text shows □). Every family ends with
// the toolkit's own DejaVu Sans, the fallback for symbols, Arabic and Hebrew. The documents'
// fonts are the font database's, never these.

#include <span>
#include <string>
#include <string_view>

#include "fonts/fonts.h"
#include "ui/kit/text.h"

namespace brivane::ui::theme {

// Registers font data under a name, replacing any font of that name.
void register_font(kit::FontDefinitions& defs, const std::string& name, std::span<const std::uint8_t> bytes);

// The definitions for an interface language, from the toolkit's defaults and the given script
// fonts (the program's table unless told).
kit::FontDefinitions font_definitions(std::string_view language,
                                      std::span<const fonts::BrivaneFont> script_fonts = fonts::brivane_fonts());

// Builds the definitions and hands them to the context; they take effect at its next frame,
// and the right-to-left layout cache empties then.
void install_fonts(kit::TextContext& ctx, std::string_view language);

// The "semibold" family at `size` points.
kit::FontSelection semibold(float size);

}  // namespace brivane::ui::theme
