/*
 * Pins the JSON forms of the document's resource records and the helpers that work on them. Most
 * tests are tables of an input text and one expected string: the rewritten record when the read
 * succeeds, or the reader's error message when it fails, so accepted and refused inputs share one
 * loop. Records read from an object or from an array of the fields in written order, and are
 * written back as objects, apart from colors, which stay arrays.
 */
#include "doc/resources.h"

#include <gtest/gtest.h>

#include "doc/tests/record_forms.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::doc {
namespace resources_test {
namespace {

using forms::ordered;
using forms::P;
using forms::round_trip;

// A color has just the array form, three integers from 0 to 255. Channels are not clamped, rounded
// or wrapped, so 256, -1 and 1.5 fail the read. Too few elements and too many give different
// messages.
TEST(Rgb8, JsonForms) {
    const std::pair<const char*, const char*> cases[] = {
        {"[255, 0, 0]", "[255,0,0]"},
        {"[0, 128, 7]", "[0,128,7]"},
        {"[255, 0, 256]", "invalid value: integer `256`, expected u8"},
        {"[255, 0]", "invalid length 2, expected an array of length 3"},
        {"[1, 2, 3, 4]", "invalid length 4, expected fewer elements in array"},
        {"[1.5, 2, 3]", "invalid type: floating point `1.5`, expected u8"},
        {"[-1, 2, 3]", "invalid value: integer `-1`, expected u8"},
        {R"({"r": 1})", "invalid type: map, expected an array of length 3"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Rgb8>(text), want) << text;
    // Checks the channels by value. The table alone would still pass if reading and writing
    // swapped two channels in the same way.
    EXPECT_EQ((*json::from_text<Rgb8>("[1, 2, 3]")), (Rgb8{1, 2, 3}));
}

// The first three fields are required, so an array of three reads and an array of two does not. A
// null link or pixels and a page of 0 are left out when written, and the unknown key size is
// dropped. In [4, "a", "m", null, [3, 2], 5] the null holds the place of link, so that pixels and
// page land in theirs.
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

// Copying an asset copies the shared pointer, not the buffer. The test compares addresses because
// comparing contents would not notice a deep copy. The bytes stay out of the JSON text, so they
// have to be attached again after a read.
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
    // Equality covers the bytes by content, so no bytes against {1, 2, 3} differs. A round trip
    // through JSON is therefore equal only for an asset that holds no bytes.
    EXPECT_NE(*back, a);
    back->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(*back, a);  // equal bytes in another buffer
}

// Source and dest carry a kind that picks the variant. The array form puts the kind first:
// ["text", 3, 5, 1] reads as story 3, start 5, end 1. The reversed start and end are kept as
// given.
TEST(Hyperlink, JsonForms) {
    // A missing kind is reported even when the other keys would fit a variant, as with {"id": 3}.
    // The count in the text variant's message leaves out the kind, so ["text", 3, 0] is reported
    // as length 2 where 3 are needed.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id": 7, "name": "Page 3", "source": {"kind": "item", "id": 12}, "dest": {"kind": "page", "value": 2}})",
         R"({"id":7,"name":"Page 3","source":{"kind":"item","id":12},"dest":{"kind":"page","value":2}})"},
        {R"({"dest": {"value": 2, "kind": "page"}, "source": {"id": 12, "kind": "item"}, "name": "n", "id": 7})",
         R"({"id":7,"name":"n","source":{"kind":"item","id":12},"dest":{"kind":"page","value":2}})"},
        {R"([8, "x", ["text", 3, 5, 1], ["email", "a@b.org"]])",
         R"({"id":8,"name":"x","source":{"kind":"text","story":3,"start":5,"end":1},"dest":{"kind":"email","value":"a@b.org"}})"},
        {R"({"id": 1, "name": "u", "source": ["item", 2], "dest": ["url", "https://q.example/"]})",
         R"({"id":1,"name":"u","source":{"kind":"item","id":2},"dest":{"kind":"url","value":"https://q.example/"}})"},
        {R"({"id": 1, "name": "t", "source": {"kind": "text", "story": 3, "start": 0}, "dest": ["page", 0]})",
         "missing field `end`"},
        {R"({"id": 1, "name": "t", "source": {"kind": "frame", "id": 3}, "dest": ["page", 0]})",
         "unknown variant `frame`, expected `item` or `text`"},
        {R"({"id": 1, "name": "t", "source": {"id": 3}, "dest": ["page", 0]})", "missing field `kind`"},
        {R"({"id": 1, "name": "t", "source": ["text", 3, 0], "dest": ["page", 0]})",
         "invalid length 2, expected struct variant HyperlinkSource::Text with 3 elements"},
        {R"({"id": 1, "name": "t", "source": ["item", 3], "dest": {"kind": "page"}})", "missing field `value`"},
        {R"({"id": 1, "name": "t", "source": ["item", 3], "dest": {"value": 1}})", "missing field `kind`"},
        {R"({"id": 1, "name": "t", "source": ["item", 3], "dest": {"kind": "page", "value": -1}})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"id": 1, "name": "t", "source": ["item", 3], "dest": {"kind": "mail", "value": "x"}})",
         "unknown variant `mail`, expected one of `url`, `email`, `page`"},
        {R"({"id": 1, "name": "t", "source": ["item", 3]})", "missing field `dest`"},
        {R"([1, "t", ["item", 3]])", "invalid length 3, expected struct Hyperlink with 4 elements"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Hyperlink>(text), want) << text;
}

// Pages are stored from 0 and named from 1, so Page{2} is "Page 3". Adding 1 in 64 bits would wrap
// the largest page to 0; the expected 18446744073709551616 is the true sum, one more than a u64
// can hold.
TEST(Hyperlink, DefaultNames) {
    const std::pair<HyperlinkDest, const char*> cases[] = {
        {{HyperlinkDest::Page{2}}, "Page 3"},
        {{HyperlinkDest::Page{0}}, "Page 1"},
        {{HyperlinkDest::Page{UINT64_MAX}}, "Page 18446744073709551616"},  // not "Page 0"
        {{HyperlinkDest::Url{"https://q.example/a"}}, "https://q.example/a"},
        {{HyperlinkDest::Email{"ann@q.example"}}, "ann@q.example"},
    };
    for (const auto& [dest, want] : cases) EXPECT_EQ(default_hyperlink_name(dest), want);
    EXPECT_EQ(default_bookmark_name(0), "Bookmark 1");
    EXPECT_EQ(default_bookmark_name(4), "Bookmark 5");
}

// Each nested bookmark may use either form: the long case mixes object B with arrays C, D and E,
// and comes back as objects throughout. An empty children list is left out. An error inside a
// child comes back as the bare message, with no path to the child.
TEST(Bookmark, JsonForms) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"name": "A", "page": 0})", R"({"name":"A","page":0})"},
        {R"({"name": "A", "page": 1, "children": []})", R"({"name":"A","page":1})"},
        {R"(["A", 1])", R"({"name":"A","page":1})"},
        {R"({"name": "A", "page": 0, "children": [{"name": "B", "page": 1, "children": [["C", 2, [["D", 3]]],
            ["E", 4]]}, {"name": "F", "page": 5}]})",
         R"({"name":"A","page":0,"children":[{"name":"B","page":1,"children":[{"name":"C","page":2,"children":)"
         R"([{"name":"D","page":3}]},{"name":"E","page":4}]},{"name":"F","page":5}]})"},
        {R"({"name": "A"})", "missing field `page`"},
        {R"({"name": "A", "page": 0, "children": [{"page": 1}]})", "missing field `name`"},
        {R"(["A"])", "invalid length 1, expected struct Bookmark with 3 elements"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Bookmark>(text), want) << text;
}

// Defaults are written out here: an entry without a level gets level 1, and pageNumbers appears
// even when false. The entries key is required, but its list may be empty, as may the title.
TEST(Toc, JsonForms) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"story": 4, "title": "Contents", "entries": [{"style": "Heading 1"}, ["Heading 2", 2]]})",
         R"({"story":4,"title":"Contents","entries":[{"style":"Heading 1","level":1},)"
         R"({"style":"Heading 2","level":2}],"pageNumbers":false})"},
        {R"([4, "", [], true])", R"({"story":4,"title":"","entries":[],"pageNumbers":true})"},
        {R"({"story": 4, "title": "Contents"})", "missing field `entries`"},
        {R"({"story": 4, "title": "T", "entries": [{"level": 2}]})", "missing field `style`"},
        {R"({"story": 4, "title": "T", "entries": [["H", 256]]})", "invalid value: integer `256`, expected u8"},
        {R"([4, "T"])", "invalid length 2, expected struct Toc with 4 elements"},
    };
    for (auto [text, want] : cases) EXPECT_EQ(round_trip<Toc>(text), want) << text;
    EXPECT_EQ(json::from_value<TocEntry>(P(R"({"style": "H"})"))->level, 1);
    EXPECT_FALSE(json::from_value<std::optional<Toc>>(P("null")).value());
}

// The rows mix record types, so each one calls round_trip with its own type while the table is
// built and keeps just the resulting string.
TEST(SideLists, JsonForms) {
    struct Case {
        std::string got;
        const char* want;
    };
    // What may be absent differs by record. Article's export becomes true, while Condition
    // requires visible and refuses the number 1 for it. XmlSettings requires nothing, so {} and []
    // both read, and its dtd is left out when unset while the empty lists are written.
    const Case cases[] = {
        {round_trip<Article>(R"({"name": "Main", "items": [3, 99]})"),
         R"({"name":"Main","items":[3,99],"export":true})"},
        {round_trip<Article>(R"(["Main", [3], false])"), R"({"name":"Main","items":[3],"export":false})"},
        {round_trip<Article>(R"({"items": []})"), "missing field `name`"},
        {round_trip<Article>(R"({"name": "M"})"), "missing field `items`"},
        {round_trip<Article>(R"({"name": "M", "items": [-3]})"), "invalid value: integer `-3`, expected u64"},
        {round_trip<Article>(R"(["M"])"), "invalid length 1, expected struct Article with 3 elements"},
        {round_trip<Condition>(R"({"name": "Draft", "color": [255, 0, 0], "visible": false})"),
         R"({"name":"Draft","color":[255,0,0],"visible":false})"},
        {round_trip<Condition>(R"({"name": "D", "color": [255, 0, 0]})"), "missing field `visible`"},
        {round_trip<Condition>(R"({"name": "D", "visible": true})"), "missing field `color`"},
        {round_trip<Condition>(R"({"name": "D", "color": [256, 0, 0], "visible": true})"),
         "invalid value: integer `256`, expected u8"},
        {round_trip<Condition>(R"({"name": "D", "color": [255, 0], "visible": true})"),
         "invalid length 2, expected an array of length 3"},
        {round_trip<Condition>(R"({"name": "D", "color": [1, 2, 3], "visible": 1})"),
         "invalid type: integer `1`, expected a boolean"},
        {round_trip<Condition>(R"(["D", [1, 2, 3]])"), "invalid length 2, expected struct Condition with 3 elements"},
        {round_trip<XmlTag>(R"(["Story", [0, 0, 255]])"), R"({"name":"Story","color":[0,0,255]})"},
        {round_trip<XmlTag>(R"({"name": "Story"})"), "missing field `color`"},
        {round_trip<XmlSettings>("{}"), R"({"root":"","tags":[],"styleMap":[]})"},
        {round_trip<XmlSettings>("[]"), R"({"root":"","tags":[],"styleMap":[]})"},
        {round_trip<XmlSettings>(R"({"root": "Root", "styleMap": [["Body", "p"]], "dtd": "<!ELEMENT Root ANY>"})"),
         R"({"root":"Root","tags":[],"styleMap":[["Body","p"]],"dtd":"<!ELEMENT Root ANY>"})"},
        {round_trip<XmlSettings>(R"({"styleMap": [["Body"]]})"), "invalid length 1, expected an array of length 2"},
        {round_trip<XmlSettings>(R"(["R", [], [], "", 1])"), "invalid length 5, expected fewer elements in array"},
        {round_trip<ColorGroup>(R"({"name": "Brand", "swatches": ["Red", "Blue"]})"),
         R"({"name":"Brand","swatches":["Red","Blue"]})"},
        {round_trip<ColorGroup>(R"({"name": "Brand"})"), "missing field `swatches`"},
        {round_trip<ColorGroup>(R"({"swatches": []})"), "missing field `name`"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(SideLists, EmptyXmlSettingsAndHiddenConditions) {
    EXPECT_TRUE(XmlSettings{}.empty());
    // Each text sets a single field, so empty() has to look at all four; ignoring one would make
    // its row fail.
    for (const char* text :
         {R"({"root": "R"})", R"({"tags": [["t", [0, 0, 0]]]})", R"({"styleMap": [["a", "b"]]})", R"({"dtd": "x"})"})
        EXPECT_FALSE(json::from_value<XmlSettings>(P(text))->empty()) << text;

    auto conditions = json::from_value<std::vector<Condition>>(
        P(R"([["A", [0, 0, 0], false], ["B", [0, 0, 0], true], ["C", [0, 0, 0], false]])"));
    ASSERT_TRUE(conditions);
    EXPECT_EQ(hidden_conditions(*conditions), (std::vector<std::string>{"A", "C"}));
}

TEST(TextRange, ClampsAndSnapsToCharacters) {
    // Byte offsets: a at 0, e-acute at 1 and 2, z at 3, the emoji at 4 to 7, length 8. The letter
    // after \xA9 matters: one from a to f would be read as part of the hex escape.
    const std::string text = "a\xC3\xA9z\xF0\x9F\x98\x80";  // a, e-acute (2 bytes), z, an emoji (4 bytes)
    struct Case {
        std::uint64_t start, end;
        std::optional<TextRange> want;
    };
    // Each end is limited to the length 8 and moved back to the start of the character it falls
    // in: 2 becomes 1, 6 and 7 become 4. The end moves back too, so {0, 6} drops the half-covered
    // emoji instead of taking it whole. Reversed input gives no value, which differs from an empty
    // range.
    const Case cases[] = {
        {0, 8, TextRange{0, 8}},
        {1, 3, TextRange{1, 3}},
        {2, 3, TextRange{1, 3}},   // inside the e-acute: back to its start
        {0, 6, TextRange{0, 4}},   // inside the emoji
        {3, 3, TextRange{3, 3}},   // empty
        {5, 2, std::nullopt},      // reversed
        {9, 20, TextRange{8, 8}},  // past the end
        {2, UINT64_MAX, TextRange{1, 8}},
        {7, 8, TextRange{4, 8}},
    };
    for (const auto& c : cases) EXPECT_EQ(text_range(text, c.start, c.end), c.want) << c.start << ".." << c.end;
    EXPECT_EQ(text_range("", 0, 5), (TextRange{0, 0}));
    // Every usable range slices into well-formed text.
    for (std::uint64_t s = 0; s <= text.size() + 1; ++s)
        for (std::uint64_t e = s; e <= text.size() + 1; ++e) {
            // Both loops run to 9, one past the end, to cover clamping. Since e starts at s, the
            // range is not reversed and a value is due. Offsets 5 and 6 both move back to 4,
            // giving an empty slice.
            const auto r = text_range(text, s, e);
            ASSERT_TRUE(r);
            EXPECT_TRUE(json::utf8::valid(std::string_view(text).substr(r->start, r->end - r->start)));
        }
}

}  // namespace
}  // namespace resources_test
}  // namespace brivane::doc
