/*
 * Checks which fonts count as Japanese and in what order a document offers them. The calls without
 * an argument use the program's own table, which is expected to be empty, so the rules are tried
 * on small tables passed in by the tests.
 */
#include "fonts/fonts.h"

#include <gtest/gtest.h>

namespace japanese_test {

using namespace brivane::fonts;

namespace {
const std::string_view JPAN[] = {"Jpan"};
const std::string_view MIXED[] = {"Latn", "Jpan", "Hani"};
const std::string_view LOWER[] = {"jpan"};
const std::string_view NONE[] = {"Latn"};

// The list holds pointers, so the names are copied out to compare by text.
std::vector<std::string> names(const std::vector<const BrivaneFont*>& list) {
    std::vector<std::string> out;
    for (const BrivaneFont* f : list) out.push_back(std::string(f->family) + "/" + std::string(f->style));
    return out;
}
}  // namespace

TEST(JapaneseFonts, ProgramTableIsEmpty) {
    EXPECT_TRUE(brivane_fonts().empty());
    EXPECT_TRUE(japanese_fonts().empty());
    EXPECT_TRUE(japanese_document_fonts().empty());
}

TEST(JapaneseFonts, SelectsExactJpanCode) {
    // C fails because the code is matched by case, D and E because they lack it. Matches keep
    // table order.
    const BrivaneFont table[] = {
        {"A", "Regular", JPAN, {}}, {"B", "Regular", MIXED, {}}, {"C", "Regular", LOWER, {}},
        {"D", "Regular", NONE, {}}, {"E", "Regular", {}, {}},
    };
    EXPECT_EQ(names(japanese_fonts(table)), (std::vector<std::string>{"A/Regular", "B/Regular"}));
}

TEST(JapaneseFonts, MinchoThenRegularOrder) {
    // Mincho fonts in Regular come first, then other Mincho styles, other Regular fonts and the
    // rest. Both words are matched by case, so "regular" and "Old mincho" miss, and ties keep
    // table order.
    const BrivaneFont table[] = {
        {"Other Gothic", "Bold", JPAN, {}},    {"Brivane Mincho", "Bold", JPAN, {}},
        {"Other Gothic", "Regular", JPAN, {}}, {"Brivane Mincho", "Regular", JPAN, {}},
        {"MinchoFirst", "regular", JPAN, {}},  {"Old mincho", "Regular", JPAN, {}},
        {"EndMincho", "Regular", JPAN, {}},
    };
    EXPECT_EQ(names(japanese_document_fonts(table)),
              (std::vector<std::string>{"Brivane Mincho/Regular", "EndMincho/Regular", "Brivane Mincho/Bold",
                                        "MinchoFirst/regular", "Other Gothic/Regular", "Old mincho/Regular",
                                        "Other Gothic/Bold"}));
}

}  // namespace japanese_test
