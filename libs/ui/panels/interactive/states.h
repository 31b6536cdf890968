#pragma once
// The Object States panel: the states of the selected multi-state object (one shown), releasing
// it to plain objects, or, when the selection is no such object, making one of it.

#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace brivane::ui {
class BrivaneApp;
}

namespace brivane::ui::panels::interactive {

void states(BrivaneApp& app);

// What "states.list" answered: the state names (a non-text name shown empty) and the index of
// the one shown, when it is a non-negative integer. No names: the prompt is shown instead.
struct StateList {
    std::vector<std::string> names;
    std::optional<std::size_t> active;
};
StateList state_list(const json::Value& answer);

}  // namespace brivane::ui::panels::interactive
