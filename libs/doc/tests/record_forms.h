#pragma once
// Helpers for tables of JSON forms: read a text, write the record back with its keys in the
// writer's order (as the document file holds them), and check that the result reads back equal.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/record.h"

namespace brivane::doc::forms {

inline json::Value P(std::string_view text) { return *json::parse(text); }

// One line of JSON text with the keys in the writer's order.
template <class T>
std::string ordered(const T& x) {
    json::TextSink sink(json::TextSink::Style::compact);
    json::write_to(x, sink);
    return *std::move(sink).finish();
}

// Reads `text` as a T and writes it back in the writer's order; or the read's error message.
// What is written must read back equal.
template <class T>
std::string round_trip(std::string_view text) {
    auto r = json::from_value<T>(P(text));
    if (!r) return r.error().message();
    auto again = json::from_text<T>(ordered(*r));
    EXPECT_TRUE(again && *again == *r) << text;
    return ordered(*r);
}

}  // namespace brivane::doc::forms
