#pragma once
// JSON helper shared by the style tests.

#include <string>
#include <string_view>

#include "item_test_util.h"

namespace style_test {

using item_test::P;

// The record read from `text` written back as compact file text, or the reader's message.
template <class T>
std::string read_back(std::string_view text) {
    auto r = brivane::json::from_value<T>(P(text));
    return r ? item_test::file_text(*r) : r.error().message();
}

}  // namespace style_test
