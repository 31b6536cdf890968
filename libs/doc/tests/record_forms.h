#pragma once
// Helpers for tables of JSON forms: read a text, write the record back with its keys in the
// writer's order (as the document file holds them), and check that the result reads back equal.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json/record.h"

namespace brivane::doc::forms {

inline json::Value P(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : json::Value();
}

// One line of JSON text with the keys in the writer's order.
template <class T>
std::string ordered(const T& x) {
    json::TextSink sink(json::TextSink::Style::compact);
    json::write_to(x, sink);
    auto text = std::move(sink).finish();
    return text ? *text : "(cannot write: " + text.error().message() + ")";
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

// The keys of the outermost object of a written text, in the order written (a value tree
// would sort them).
inline std::vector<std::string> keys_of(std::string_view text) {
    std::vector<std::string> keys;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            size_t close = i + 1;
            while (close < text.size() && text[close] != '"') close += text[close] == '\\' ? 2 : 1;
            if (depth == 1 && close + 1 < text.size() && text[close + 1] == ':')
                keys.emplace_back(text.substr(i + 1, close - i - 1));
            i = close;
        }
    }
    EXPECT_EQ(keys.size(), P(text).size());
    return keys;
}

}  // namespace brivane::doc::forms
