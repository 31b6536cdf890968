#pragma once
// The sections of the Properties panel that other panels draw: the text style drop-downs, the
// Character and Paragraph sections, the bullets and text quick-action rows, the object
// Appearance section, the align row and the text wrap row. Each draws into the current window
// after the heading the panel has drawn, and changes the document only through `BrivaneApp::run`.

#include <string_view>

#include "ui/kit/painter.h"

namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::panels {
struct SelInfo;
}

namespace brivane::ui::panels::properties {

// The paragraph and character style drop-downs.
void text_style_section(BrivaneApp& app);
// The Character section.
void character_section(BrivaneApp& app);
// The Paragraph section.
void paragraph_section(BrivaneApp& app);
// The bulleted and numbered list toggles with the Options button.
void bullets_section(BrivaneApp& app);
// The text quick actions: Change Case, Story Editor, Fill with Placeholder Text.
void quick_actions_text(BrivaneApp& app);
// The Appearance section of an object selection.
void appearance_section(BrivaneApp& app, const SelInfo& summary);
// The align row; `colour` is the colour of the panel's rules.
void align_row(BrivaneApp& app, kit::Rgba colour);
// The text wrap row.
void wrap_section(const SelInfo& summary, BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
