/*
 * Checks how identifiers, spread references and document errors appear as text and JSON, and how
 * new identifiers are handed out. Text forms carry a prefix for the kind, while JSON holds the
 * bare number, also as a map key. The JSON tests parse a literal with P, convert it to the wanted
 * type and compare either the value or the exact error message.
 */
#include <gtest/gtest.h>

#include "doc/ids.h"
#include "json/record.h"

namespace brivane::doc {
namespace ids_test {
namespace {

// Takes the parse result without checking it, so the text must be valid JSON; errors under test
// come from the conversion afterwards.
json::Value P(std::string_view text) { return *json::parse(text); }

TEST(Ids, DisplayAndDebugForms) {
    EXPECT_EQ(to_string(ItemId(7)), "i7");
    EXPECT_EQ(to_string(SpreadId(12)), "sp12");
    // Asset identifiers have no prefix.
    EXPECT_EQ(to_string(AssetId(5)), "5");
    for (auto [got, want] : {std::pair{to_string(ItemId(0)), "i0"},
                             {to_string(StoryId(0)), "s0"},
                             {to_string(LayerId(0)), "l0"},
                             {to_string(SpreadId(0)), "sp0"},
                             {to_string(PageId(0)), "p0"}})
        EXPECT_EQ(got, want);
    EXPECT_EQ(debug_string(StoryId(7)), "StoryId(7)");
    // Order goes by number; as text, "i10" would come before "i2".
    EXPECT_LT(ItemId(2), ItemId(10));
}

TEST(Ids, JsonNumbersAndMapKeys) {
    EXPECT_EQ(json::to_compact_text(ItemId(7)), "7");
    EXPECT_EQ(json::from_value<StoryId>(P("9"))->value, 9u);
    EXPECT_EQ(json::from_value<StoryId>(P("\"s9\"")).error().message(), "invalid type: string \"s9\", expected u64");
    // The keys are strings in the file but keep their numeric order, so 2 is written before 10.
    std::map<StoryId, std::string> m{{StoryId(10), "b"}, {StoryId(2), "a"}};
    EXPECT_EQ(*json::to_file_text(m), "{\n  \"2\": \"a\",\n  \"10\": \"b\"\n}");
    auto back = json::from_value<std::map<StoryId, std::string>>(P(R"({"10": "b", "2": "a"})"));
    EXPECT_EQ(*back, m);
}

TEST(Ids, Counter) {
    // The counter holds the last number handed out, so one that starts at 0 gives 1 first. A block
    // request returns its first number and moves the counter to its last: from 10, a block of two
    // returns 11 and leaves 12.
    uint64_t nextId = 0;
    EXPECT_EQ(take_ids(nextId), 1u);
    nextId = 10;
    const uint64_t frame = take_ids(nextId, 2);
    EXPECT_EQ(frame, 11u);
    EXPECT_EQ(nextId, 12u);
    // The block of two is reserved: the next identifier follows it.
    EXPECT_EQ(take_ids(nextId), 13u);
    EXPECT_EQ(nextId, 13u);
}

TEST(SpreadRef, JsonForms) {
    struct Case {
        const char* text;
        std::string want;  // debug form, or the error
    };
    // In object form the fields may come in either order and unknown ones are ignored; in array
    // form the kind comes first. Variant names are case-sensitive.
    const Case cases[] = {
        {R"({"index": 2, "kind": "parent", "extra": 1})", "Parent(2)"},
        {R"(["parent", 1])", "Parent(1)"},
        {R"({"kind": "doc", "index": 0})", "Doc(0)"},
        {R"({"kind": "Doc", "index": 0})", "unknown variant `Doc`, expected `doc` or `parent`"},
        {R"({"kind": "doc"})", "missing field `index`"},
        {R"({"index": 1})", "missing field `kind`"},
        {R"(["doc"])", "invalid length 1, expected adjacently tagged enum SpreadRef"},
        {R"({"kind": "doc", "index": -1})", "invalid value: integer `-1`, expected u64"},
        {R"({"kind": "doc", "index": 1.5})", "invalid type: floating point `1.5`, expected u64"},
    };
    for (const Case& c : cases) {
        auto r = json::from_value<SpreadRef>(P(c.text));
        EXPECT_EQ(r ? debug_string(*r) : r.error().message(), c.want) << c.text;
    }
    // Writing puts the kind first, whatever order was read.
    EXPECT_EQ(*json::to_file_text(SpreadRef::parent(0)), "{\n  \"kind\": \"parent\",\n  \"index\": 0\n}");
}

TEST(DocError, Messages) {
    EXPECT_EQ(DocError(DocError::NoSuchItem{ItemId(7)}).message(), "no such item i7");
    EXPECT_EQ(DocError(DocError::NoSuchStory{StoryId(9)}).message(), "no such story s9");
    EXPECT_EQ(DocError(DocError::NoSuchPage{0}).message(), "no such page 0");
    EXPECT_EQ(DocError(DocError::NoSuchLayer{LayerId(3)}).message(), "no such layer l3");
    EXPECT_EQ(DocError::message("no spread " + debug_string(SpreadRef::doc(3))).message(), "no spread Doc(3)");
}

}  // namespace
}  // namespace ids_test
}  // namespace brivane::doc
