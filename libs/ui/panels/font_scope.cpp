/*
 * Resolves the active document's font scope, giving 0 when there is no active state or it holds no
 * document, and builds database views that do not wait for the catalog.
 */
#include "ui/panels/font_scope.h"

#include "doc/document.h"
#include "engine/session.h"
#include "fonts/fontdb.h"

namespace brivane::ui::panels {

std::uint32_t font_scope(const engine::Session& session) {
    const engine::DocState* state = session.active_state();
    return state && state->doc ? state->doc->fontScope : 0;
}

fonts::ScopedFonts interface_fonts(std::uint32_t scope) {
    fonts::ScopedFonts view = fonts::FontDb::global().scoped(scope);
    view.wait_for_catalog = false;
    return view;
}

}  // namespace brivane::ui::panels
