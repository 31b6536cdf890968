#pragma once
// What the panels' frame tests share: the commands a frame driver's road received, in order, and
// a committed entry typed into a field.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver.h"

namespace brivane::ui::testing {

inline std::vector<std::pair<std::string, json::Value>> sent(const FrameDriver& d) {
    std::vector<std::pair<std::string, json::Value>> out;
    for (const auto& c : d.sink.commands) out.emplace_back(c.id, c.args);
    return out;
}

// Clicks the field with this key, selects all, types `text` and commits it with Enter.
inline void type_into(FrameDriver& d, std::string_view key, std::string_view text) {
    ASSERT_TRUE(d.click(key)) << key;
    input::Modifiers ctrl;
    ctrl.ctrl = ctrl.command = true;
    d.press(input::Key::A, ctrl);
    d.type(text);
    d.press(input::Key::Enter);
    d.settle();
}

}  // namespace brivane::ui::testing
