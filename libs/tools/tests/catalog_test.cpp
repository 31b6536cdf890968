/*
 * Pins down the tool catalogue: its row order, its lookups by id and by shortcut, and the JSON
 * form of a row. Both lookups match exactly and give an empty result for an unknown key.
 */
#include "tools/catalog.h"

#include <optional>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "json/record.h"

namespace catalog_test {

namespace {

using namespace brivane;
using namespace brivane::tools;

TEST(Catalog, RowsInOrder) {
    const auto rows = catalog();
    ASSERT_EQ(rows.size(), 37u);
    EXPECT_EQ(rows.front().id, "selection");
    EXPECT_EQ(rows[10].id, "line");
    EXPECT_EQ(rows[10].shortcut, std::optional<std::string_view>("\\"));
    EXPECT_EQ(rows.back().id, "zoom");
    // Each row must be found again by its own id, which fails if two different rows share one.
    for (const ToolInfo& row : rows) EXPECT_EQ(tool_info(row.id), row) << row.id;
}

TEST(Catalog, Lookups) {
    struct Case {
        std::string_view key;
        std::optional<std::string_view> id;
    };
    // Case and spaces matter: "Shift+P" finds the page tool, while "shift+P" and "V " find
    // nothing.
    const Case shortcuts[] = {
        {"B", "contentCollector"}, {"v", std::nullopt}, {"Shift+V", std::nullopt}, {"", std::nullopt},
        {"-", "deleteAnchor"},     {"\\", "line"},      {"Shift+P", "page"},       {"shift+P", std::nullopt},
        {"V ", std::nullopt},      {"Z", "zoom"},
    };
    for (const Case& c : shortcuts) EXPECT_EQ(tool_for_shortcut(c.key), c.id) << c.key;
    EXPECT_FALSE(tool_info("placeGun"));
    EXPECT_FALSE(tool_info("Selection"));
    EXPECT_FALSE(tool_info(""));
}

TEST(Catalog, RowJson) {
    // A tool without a shortcut writes null and does not drop the key.
    EXPECT_EQ(json::to_compact(tool_info("verticalType")->to_value()),
              R"({"icon":"tool-type-vertical","id":"verticalType","label":"Vertical Type Tool","shortcut":null})");
    EXPECT_EQ(json::to_compact(tool_info("line")->to_value()),
              R"({"icon":"tool-line","id":"line","label":"Line Tool","shortcut":"\\"})");
}

}  // namespace

}  // namespace catalog_test
