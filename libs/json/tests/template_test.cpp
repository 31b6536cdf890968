#include <gtest/gtest.h>

#include "json/template.h"

namespace template_test {

using brivane::json::fill_template;

// Values go in as given (braces in a value stay text); a template they cannot fill is returned
// as it stands rather than thrown away.
TEST(FillTemplate, ValuesInOrderAndBadTemplatesKept) {
    EXPECT_EQ(fill_template("no page {}", {"3"}), "no page 3");
    EXPECT_EQ(fill_template("{}: {}", {"a{}.txt", "Permission denied"}), "a{}.txt: Permission denied");
    EXPECT_EQ(fill_template("plain", {}), "plain");
    EXPECT_EQ(fill_template("{} and {}", {"one"}), "{} and {}");
    EXPECT_EQ(fill_template("stray { brace", {}), "stray { brace");
}

}  // namespace template_test
