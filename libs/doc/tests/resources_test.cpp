#include "doc/resources.h"

#include <gtest/gtest.h>

#include "json/record.h"

namespace brivane::doc {
namespace {

json::Value P(std::string_view text) { return *json::parse(text); }

// One line of JSON text with the keys in the writer's order (what the document file holds).
template <class T>
std::string ordered(const T& x) {
    json::TextSink sink(json::TextSink::Style::compact);
    json::write_to(x, sink);
    return *std::move(sink).finish();
}

// Reads `text` as a T and writes it back in declaration order; or the read's error message.
template <class T>
std::string round_trip(std::string_view text) {
    auto r = json::from_value<T>(P(text));
    if (!r) return r.error().message();
    auto again = json::from_text<T>(ordered(*r));
    EXPECT_TRUE(again && *again == *r) << text;
    return ordered(*r);
}

TEST(Rgb8, JsonForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"[255, 0, 0]", "[255,0,0]"},
        {"[0, 128, 7]", "[0,128,7]"},
        {"[255, 0, 256]", "invalid value: integer `256`, expected u8"},
        {"[255, 0]", "invalid length 2, expected an array of length 3"},
        {"[1, 2, 3, 4]", "invalid length 4, expected an array of length 3"},
        {"[1.5, 2, 3]", "invalid type: floating point `1.5`, expected u8"},
        {"[-1, 2, 3]", "invalid value: integer `-1`, expected u8"},
        {R"({"r": 1})", "invalid type: map, expected an array of length 3"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Rgb8>(text), want) << text;
    EXPECT_EQ((*json::from_text<Rgb8>("[1, 2, 3]")), (Rgb8{1, 2, 3}));
}

TEST(Asset, JsonForms) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id": 4, "name": "a.png", "mime": "image/png"})", R"({"id":4,"name":"a.png","mime":"image/png"})"},
        {R"({"page": 2, "pixels": [1200, 800], "link": "/x/a.pdf", "mime": "application/pdf", "name": "a.pdf",
            "id": 9})",
         R"({"id":9,"name":"a.pdf","mime":"application/pdf","link":"/x/a.pdf","pixels":[1200,800],"page":2})"},
        {R"({"id": 4, "name": "a", "mime": "m", "page": 0, "link": null, "pixels": null, "size": 12})",
         R"({"id":4,"name":"a","mime":"m"})"},
        {R"({"id": 4, "name": "a", "mime": "m", "page": 1})", R"({"id":4,"name":"a","mime":"m","page":1})"},
        {R"([4, "a", "m"])", R"({"id":4,"name":"a","mime":"m"})"},
        {R"([4, "a", "m", null, [3, 2], 5])", R"({"id":4,"name":"a","mime":"m","pixels":[3,2],"page":5})"},
        {R"([4, "a", "m", null, null, 0, 1])", "invalid length 7, expected fewer elements in array"},
        {R"([4, "a"])", "invalid length 2, expected struct Asset with 6 elements"},
        {R"({"id": 4, "name": "a.png"})", "missing field `mime`"},
        {R"({"name": "a", "mime": "m"})", "missing field `id`"},
        {R"({"id": 4, "name": "a", "mime": "m", "pixels": [3]})", "invalid length 1, expected an array of length 2"},
        {R"({"id": 4, "name": "a", "mime": "m", "page": -1})", "invalid value: integer `-1`, expected u32"},
        {R"("a.png")", "invalid type: string \"a.png\", expected struct Asset"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Asset>(text), want) << text;
}

TEST(Asset, BytesAreSharedNeverCopiedNorWritten) {
    Asset a;
    a.id = AssetId(3);
    a.name = "a.png";
    a.mime = "image/png";
    EXPECT_TRUE(a.data().empty());
    a.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    const Asset copy = a;
    EXPECT_EQ(copy.bytes.get(), a.bytes.get());
    EXPECT_EQ(copy.data().data(), a.data().data());
    EXPECT_EQ(ordered(a), R"({"id":3,"name":"a.png","mime":"image/png"})");

    // Read back, the bytes are gone and the asset differs only in them.
    auto back = json::from_text<Asset>(ordered(a));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->data().empty());
    EXPECT_NE(*back, a);
    back->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(*back, a);  // equal bytes in another buffer
}

}  // namespace
}  // namespace brivane::doc
