#pragma once
// Reading a recording painter's log in tests.

#include <variant>
#include <vector>

#include "ui/kit/painter.h"

namespace brivane::ui::testing {

// The recorded calls of one kind, in order.
template <class T>
std::vector<T> calls(const kit::RecordingPainter& rec) {
    std::vector<T> out;
    for (const auto& c : rec.calls)
        if (const T* v = std::get_if<T>(&c)) out.push_back(*v);
    return out;
}

}  // namespace brivane::ui::testing
