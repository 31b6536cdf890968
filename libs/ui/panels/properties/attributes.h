#pragma once
// The Attributes panel: the print attributes of the first selected item (fill, stroke and gap
// overprint, nonprinting) as four check boxes; a toggle sends that one key to the selection.

#include <span>
#include <string_view>

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

struct AttributeRow {
    std::string_view key, label;
};
std::span<const AttributeRow> attribute_rows();

void attributes_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
