#include "ui/panels/properties/hooks.h"

#include "ui/panels/properties/sel_info.h"

// Until their panels arrive these sections draw nothing under their headings.
namespace brivane::ui::panels::properties {

void text_style_section(BrivaneApp&) {}

void paragraph_section(BrivaneApp&) {}

void bullets_section(std::string_view, BrivaneApp&) {}

void quick_actions_text(BrivaneApp&, float) {}
}  // namespace brivane::ui::panels::properties
