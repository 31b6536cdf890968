#pragma once
// The font database as the interface's panels see it: the active document's font scope, and a
// view of the database for that scope that never waits for the system font scan (until the
// scan ends, lookups answer from the fonts already loaded). Shared by the font pickers, the
// Character panel, its Properties section and the Glyphs panel.

#include <cstdint>

namespace brivane::engine {
class Session;
}

namespace brivane::fonts {
struct ScopedFonts;
}

namespace brivane::ui::panels {

// The active document's font scope; 0 without a document.
std::uint32_t font_scope(const engine::Session& session);
// The process-wide database seen from `scope`, not waiting for the scan.
fonts::ScopedFonts interface_fonts(std::uint32_t scope);

}  // namespace brivane::ui::panels
