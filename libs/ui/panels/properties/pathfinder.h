#pragma once
// The Pathfinder panel: five operations that combine the selected paths, in a row that wraps
// when the panel is narrow, and Make Compound / Release. It reads nothing of the document; the
// engine decides whether the selection suits and its refusal becomes the status text.

#include <span>
#include <string_view>

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::properties {

struct PathfinderOp {
    std::string_view label, op;
};
std::span<const PathfinderOp> pathfinder_ops();

void pathfinder_panel(BrivaneApp& app);

}  // namespace brivane::ui::panels::properties
