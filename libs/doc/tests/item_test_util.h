#pragma once
// JSON helpers shared by the page-item tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/record.h"
#include "record_forms.h"

namespace item_test {

namespace json = brivane::json;

using brivane::doc::forms::P;

// The reader's message, or "(no error)".
template <class T>
std::string read_error(std::string_view text) {
    auto r = json::from_value<T>(P(text));
    return r ? std::string("(no error)") : r.error().message();
}

template <class T>
T read_ok(std::string_view text) {
    auto r = json::from_value<T>(P(text));
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().message());
    return r ? *r : T{};
}

// The file text of a record, compact and with keys in declaration order.
template <class T>
std::string file_text(const T& x) {
    return brivane::doc::forms::ordered(x);
}

// Through the value tree and through the file text, the record reads back equal.
template <class T>
void expect_round_trip(const T& x) {
    auto back = json::from_value<T>(json::to_value(x));
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_TRUE(*back == x) << file_text(x);
    auto text = json::to_file_text(x);
    ASSERT_TRUE(text.has_value());
    auto back2 = json::from_text<T>(*text);
    ASSERT_TRUE(back2.has_value()) << *text;
    EXPECT_TRUE(*back2 == x) << *text;
}

}  // namespace item_test
