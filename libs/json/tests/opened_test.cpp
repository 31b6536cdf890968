#include "json/opened.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brivane::json::opened {
namespace opened_test {
namespace {

// A library opened at its first use gives its functions, and nothing for a library or function
// it lacks: the callers then refuse the work that needed it.
TEST(Opened, FunctionsOfALibraryOrNothing) {
    auto* length = function<decltype(std::strlen)>("libc.so.6", "strlen");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 4u);
    decltype(&std::strlen) slot = nullptr;
    EXPECT_TRUE(resolve(slot, "libc.so.6", "strlen"));
    EXPECT_EQ(slot, length);

    EXPECT_EQ(address("libc.so.6", "no_such_function_anywhere"), nullptr);
    EXPECT_EQ(address("libno-such-library.so.0", "strlen"), nullptr);
    EXPECT_FALSE(resolve(slot, "libno-such-library.so.0", "strlen"));
    EXPECT_EQ(slot, nullptr);
    // Asked again, the missing library is not looked for again and still gives nothing.
    EXPECT_EQ(address("libno-such-library.so.0", "strlen"), nullptr);
}

}  // namespace
}  // namespace opened_test
}  // namespace brivane::json::opened
