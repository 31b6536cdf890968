#pragma once
// The object Quick Actions of the Properties panel: Arrange and Group or Lock, then Ungroup or
// Convert Shape, or for a text frame Convert Shape, Arrange, placeholder text and the story
// editor; and the two popups, Arrange (stacking order) and Convert Shape (outline shape).
//
// Bad input: a shape the engine refuses leaves the document as it was and puts "Convert Shape: "
// before the engine's message in the status text.

#include <span>
#include <string_view>

namespace brivane::ui {
class BrivaneApp;
}
namespace brivane::ui::panels {
struct SelInfo;
}

namespace brivane::ui::panels::properties {

struct MenuEntry {
    std::string_view label;
    std::string_view value;  // the command, or the "to" of Convert Shape
};
std::span<const MenuEntry> arrange_entries();
std::span<const MenuEntry> convert_shape_entries();

// The popups' bodies, drawn inside an open popup; a click runs its command and closes it.
void arrange_menu(BrivaneApp& app);
void convert_shape_menu(BrivaneApp& app);

void quick_actions_object(BrivaneApp& app, const SelInfo& summary);

}  // namespace brivane::ui::panels::properties
