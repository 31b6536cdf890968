#pragma once
// The type tool: places the caret, selects and drags text, drags whole selected table rows or
// columns, draws new text frames on empty canvas and over frames that hold no text, and turns
// editing keys into text commands while a caret exists. One type serves the horizontal and the
// vertical tool.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/tool.h"

namespace brivane::tools::text {

class TypeTool final : public Tool {
public:
    explicit TypeTool(bool vertical) : vertical(vertical) {}

    std::string_view id() const override { return vertical ? "verticalType" : "type"; }
    std::vector<Action> pointer(const ToolContext& ctx, const PointerEvent& event) override;
    std::vector<Action> key(const ToolContext& ctx, ToolKey key, Mods mods) override;
    std::uint8_t cursor(const ToolContext&, Mods, geom::Point) const override { return cursor::IBEAM; }
    bool busy() const override { return creating; }
    bool wants_text(const ToolContext& ctx) const override;

    std::optional<geom::Point> press;      // canvas
    std::optional<doc::ItemId> text_drag;  // the frame the press placed or extended the caret in
    std::optional<std::pair<doc::ItemId, geom::Point>> cell_drag;  // frame and spread point
    // An empty unlocked frame pressed: a click turns it into a text frame, a drag draws a new one.
    std::optional<std::pair<doc::ItemId, geom::Point>> empty_click;  // frame and spread point
    bool vertical = false;
    bool creating = false;  // a new text frame is being dragged out

private:
    std::vector<Action> on_press(const ToolContext& ctx, const PointerEvent& event);
    std::vector<Action> on_drag(const ToolContext& ctx, const PointerEvent& event);
    std::vector<Action> on_release(const ToolContext& ctx, const PointerEvent& event);
};

// Whether the selection's table cells span whole rows or whole columns of their table.
bool whole_rows_or_columns(const doc::Document& doc, const doc::Selection& selection);

}  // namespace brivane::tools::text
