#pragma once
// The Properties panel's sections for a document with nothing selected: page size and
// orientation, width, height, page count and facing pages; the margins of the page in view; the
// page list with Insert and Delete Page; rulers, grids and guides; two quick actions. Read
// afresh from the snapshot every frame; changes go out as layout commands and view actions.
//
// Bad input: a page count is rounded and held within 1 … 9999 before any command (a document
// without pages inserts at its start and deletes nothing); a width or height outside
// 1 … 15552 points is held within it by the field; a text that does not read sends nothing.
// A margin edit sets the margins of every page, though the fields show the page in view.

#include <cstdint>
#include <span>
#include <string_view>

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

// One entry of the page-size list, in points (portrait).
struct PageSize {
    std::string_view name;
    double width, height;
};
// The nine sizes of the list: the page-size presets Letter, Legal, Tabloid, Letter - Half, A3,
// A4, A5 and B5 with "Legal - Half" (504 × 612) after Letter - Half.
std::span<const PageSize> page_sizes();
// The name of the first size within 0.6 points of the page, either orientation; "Custom" else.
std::string_view preset_name(double width, double height);

// The page count a typed value asks for: rounded half away from zero, at least 1, at most 9999.
std::uint64_t page_count_target(double typed);

void document_sections(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
