/*
 * Checks how a font is sorted into a menu group from its own tables. Hand-written meta, OS/2 and
 * name tables are packed by build into a small font in memory, and the group that font declares is
 * compared with the expected one. Fixture fonts then take the longer way through classify, once
 * whole and once cut down to four tables, and both must agree. The byte offsets used to damage a
 * table follow from the layouts the small builders write, so a change to a builder shifts the
 * offsets in the tests.
 */
#include "fonts/group.h"
#include "fonts/fontdb.h"
#include "fonts/sfnt.h"
#include "helpers.h"

#include <gtest/gtest.h>

namespace group_test {

using namespace brivane::fonts;
using namespace fonts_test;
namespace g = brivane::fonts::group;

namespace {

using Tables = std::vector<std::pair<Tag, Bytes>>;

// value() throws when no font can be written, so a bad set of tables ends the test here instead of
// giving an empty font.
Bytes build(Tables tables) { return g::sfnt(std::move(tables)).value(); }

// The named tables of a fixture font, copied.
Tables tables_of(const Bytes& font, std::initializer_list<Tag> tags) {
    // A tag the font lacks is left out, so the result may be shorter than the list of tags. The
    // bytes are copied and no longer depend on the font.
    Tables out;
    for (Tag t : tags) {
        auto bytes = sfnt::face_table(font, 0, t.u32());
        if (bytes) out.emplace_back(t, Bytes(bytes->begin(), bytes->end()));
    }
    return out;
}

// Appends the high byte first, as font files store numbers: 0x0412 becomes 04 12. Bits above the
// low 16 are dropped by the casts.
void push16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v >> 8));
    b.push_back(std::uint8_t(v));
}
void push32(Bytes& b, std::uint32_t v) {
    push16(b, v >> 16);
    push16(b, v & 0xFFFF);
}

// A meta table with one data map.
Bytes meta(const char (&tag)[5], std::string_view data, std::uint32_t count = 1) {
    // The header takes 16 bytes and the one map record 12, so the data starts at 28. Only the
    // number of maps changes with count, never the records written: a count of 2 claims records up
    // to byte 40, while a table with "ja" ends at 30.
    Bytes b;
    push32(b, 1), push32(b, 0), push32(b, 28), push32(b, count);
    push32(b, Tag(tag).u32()), push32(b, 28), push32(b, std::uint32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// An OS/2 table of `size` bytes with a version and ulCodePageRange1.
Bytes os2(std::uint16_t version, std::size_t size, std::uint32_t pages) {
    // The page word takes bytes 78 to 81, so a table shorter than 82 bytes is left without it and
    // stays zero after the version.
    Bytes b(size, 0);
    put16(b, 0, version);
    if (size >= 82) put32(b, 78, pages);
    return b;
}

// One record of a name table. Platform 3 is Windows and 1 is Macintosh, and the language number is
// read by the platform's own list. IDs 1 and 16 are family names, 2 is a style name.
struct NameRec {
    std::uint16_t platform, encoding, language, id;
    std::u16string text;
};
// Records and strings grow in two buffers, joined at the end. A record takes the size of the
// storage before its own text is added: with "Fam" then "J", the offsets are 0 and 6, and storage
// starts at 6 + 12 * 2 = 30. Text is written as two-byte units for each platform.
Bytes name_table(const std::vector<NameRec>& recs) {
    Bytes b, storage;
    push16(b, 0), push16(b, std::uint16_t(recs.size())), push16(b, std::uint16_t(6 + 12 * recs.size()));
    for (const NameRec& r : recs) {
        push16(b, r.platform), push16(b, r.encoding), push16(b, r.language), push16(b, r.id);
        push16(b, std::uint16_t(2 * r.text.size())), push16(b, std::uint16_t(storage.size()));
        for (char16_t c : r.text) push16(storage, c);
    }
    b.insert(b.end(), storage.begin(), storage.end());
    return b;
}

// The font bytes stay in a local while the opened font is in use, and only the group leaves the
// function.
std::optional<FontGroup> declared(Tables t) {
    Bytes font = build(std::move(t));
    return g::declared_group(sfnt::open(font, 0).value());
}

}  // namespace

TEST(GroupSfnt, WritesTheReducedFont) {
    // With no tables only the 12-byte header is left: version 1.0, a count of 0 and a searchRange
    // of 16.
    EXPECT_EQ(build({}), (Bytes{0, 1, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0}));

    Bytes one = build({{"abcd", {1, 2, 3, 4, 5}}});
    // The data starts at 12 + 16 = 28. The directory keeps the true length 5 while three zero
    // bytes pad the data to 8, and the checksum field is 0.
    Bytes expected{0, 1, 0, 0, 0, 1, 0, 0x10, 0, 0, 0, 0, 'a', 'b', 'c', 'd', 0, 0, 0, 0,
                   0, 0, 0, 28, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0};
    EXPECT_EQ(one, expected);

    // Given out of order on purpose: records are sorted by the bytes of the tag, and capital O
    // comes before small c.
    Bytes three = build({{"name", {1}}, {"OS/2", {2, 2}}, {"cmap", {3, 3, 3, 3, 3}}});
    std::vector<std::string> order;
    for (int i = 0; i < 3; ++i) order.emplace_back(three.begin() + 12 + 16 * i, three.begin() + 16 + 16 * i);
    EXPECT_EQ(order, (std::vector<std::string>{"OS/2", "cmap", "name"}));
    EXPECT_EQ(get32(three, 12 + 8), 60u);      // OS/2 right after the directory
    EXPECT_EQ(get32(three, 12 + 16 + 8), 64u);  // cmap after OS/2's 2 bytes padded to 4
    EXPECT_EQ(get32(three, 12 + 32 + 8), 72u);  // name after cmap's 5 bytes padded to 8
    EXPECT_EQ(sfnt::face_table(three, 0, sfnt::tag("cmap"))->size(), 5u);

    // The table count is a 16-bit field, so 65536 tables cannot be written and 65535 is the most
    // that can.
    Tables many(65536, {"abcd", {}});
    EXPECT_EQ(g::sfnt(many), std::nullopt);
    many.pop_back();
    Bytes max = g::sfnt(many).value();
    // The real value, 32768 * 16 = 524288, does not fit in 16 bits, so the field holds its largest
    // value.
    EXPECT_EQ(get16(max, 6), 0xFFFF);  // searchRange past 4,095 tables
    EXPECT_EQ(get16(max, 10), 0);
}

TEST(GroupMeta, DataMapTags) {
    // The order in the list does not decide: "zh-Hant, ja" gives Japanese from the second piece. A
    // script outweighs the language, as ko-Kana shows, and a region can choose the Chinese group,
    // as in zh-HK and zh_MO, where an underscore works like a hyphen.
    struct Case {
        Bytes table;
        std::optional<FontGroup> group;
    } cases[] = {
        {meta("dlng", "zh-Hant, ja"), FontGroup::Japanese},
        {meta("dlng", "zh-HK,zh-Hant-TW"), FontGroup::TraditionalChinese},
        {meta("dlng", "zh, zh-Hans"), FontGroup::SimplifiedChinese},
        {meta("dlng", "ko,und-Hang"), FontGroup::Korean},
        {meta("dlng", "ko-Kana"), FontGroup::Japanese},
        {meta("dlng", " Jpan ,,"), FontGroup::Japanese},
        {meta("dlng", "zh_MO"), FontGroup::TraditionalChinese},
        {meta("dlng", "en, fr"), std::nullopt},
        {meta("dlng", ""), std::nullopt},                                 // length 0
        {meta("slng", "ja"), std::nullopt},                               // another map
        {meta("dlng", "ja", 2), std::nullopt},                            // more maps than fit
        {meta("dlng", "en,\xFF\xFE,ko"), FontGroup::Korean},              // invalid piece passed over
        {Bytes(15, 0), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(g::meta_group(c.table, "dlng"), c.group);

    Bytes zero_offset = meta("dlng", "ja");
    // Byte 20 is the offset field of the map record, 4 bytes after its tag at 16.
    put32(zero_offset, 20, 0);
    EXPECT_EQ(g::meta_group(zero_offset, "dlng"), std::nullopt);
    Bytes past_end = meta("dlng", "ja");
    // Byte 24 is the length field. The data is 2 bytes at 28, so a length of 3 would end at 31 in
    // a table of 30.
    put32(past_end, 24, 3);
    EXPECT_EQ(g::meta_group(past_end, "dlng"), std::nullopt);

    // Starts as 192 commas, then two of every three become "en", which leaves 64 pieces each with
    // its comma. The "ja" added below is piece 65 and must not be read.
    std::string sixty_five(64 * 3, ',');
    for (int i = 0; i < 64; ++i) sixty_five.replace(std::size_t(3 * i), 2, "en");
    EXPECT_EQ(g::meta_group(meta("dlng", sixty_five + "ja"), "dlng"), std::nullopt);  // only 64 pieces
}

TEST(GroupDeclared, MetaThenNamesThenCodePages) {
    // The Windows record is US English and names no group, so the Japanese answer must come from
    // the Macintosh record.
    Bytes ja_mac = name_table({{3, 1, 0x409, 1, u"Fam"}, {1, 0, 11, 1, u"J"}});
    // Korean comes first but Traditional Chinese wins, so record order does not decide. The
    // Japanese record carries a style name, which must not count.
    Bytes zh_ko = name_table({{3, 1, 0x0412, 16, u"K"}, {3, 1, 0x1404, 1, u"T"}, {3, 1, 0x0411, 2, u"style only"}});
    // An empty group and Other are different answers: the first means the font declares nothing,
    // the second that it declares code pages without a Chinese, Japanese or Korean one.
    struct Case {
        const char* what;
        Tables tables;
        std::optional<FontGroup> group;
    } cases[] = {
        {"dlng without a group: slng next",
         {{"meta", [] {
               // Two map records need 16 + 24 = 40 bytes before the data: "en,fr" lies at 40 with
               // length 5 and "Jpan" at 45 with length 4.
               Bytes b;
               push32(b, 1), push32(b, 0), push32(b, 40), push32(b, 2);
               push32(b, Tag("dlng").u32()), push32(b, 40), push32(b, 5);
               push32(b, Tag("slng").u32()), push32(b, 45), push32(b, 4);
               for (char c : std::string("en,frJpan")) b.push_back(std::uint8_t(c));
               return b;
           }()}},
         FontGroup::Japanese},
        {"meta before names", {{"meta", meta("dlng", "ko")}, {"name", ja_mac}}, FontGroup::Korean},
        {"Macintosh language 11", {{"name", ja_mac}}, FontGroup::Japanese},
        {"smallest family-name group", {{"name", zh_ko}}, FontGroup::TraditionalChinese},
        {"OS/2 version 0", {{"OS/2", os2(0, 96, 1 << 17)}}, std::nullopt},
        {"OS/2 of 81 bytes", {{"OS/2", os2(4, 81, 0)}}, std::nullopt},
        {"no code pages", {{"OS/2", os2(4, 96, 0)}}, std::nullopt},
        {"pages without CJK bits", {{"OS/2", os2(4, 96, 1)}}, FontGroup::Other},
        {"bits 18 and 20", {{"OS/2", os2(4, 96, 1 << 18 | 1 << 20)}}, FontGroup::SimplifiedChinese},
        {"bit 21", {{"OS/2", os2(4, 82, 1 << 21)}}, FontGroup::Korean},
        {"nothing", {}, std::nullopt},
    };
    // The tables are moved out of the case, so each case can be run only once.
    for (Case& c : cases) EXPECT_EQ(declared(std::move(c.tables)), c.group) << c.what;

    // A second code-page word counts for "not all zero".
    Bytes pages2 = os2(4, 96, 0);
    // Offset 82 is the second word, right after the four bytes at 78.
    put32(pages2, 82, 1);
    EXPECT_EQ(declared({{"OS/2", pages2}}), FontGroup::Other);
    // A name table claiming more records than it holds has none.
    Bytes short_names = ja_mac;
    // Offset 2 is the record count. Forty records would need 6 + 480 bytes, and the table has 38.
    put16(short_names, 2, 40);
    EXPECT_EQ(declared({{"name", short_names}}), std::nullopt);
}

TEST(GroupClassify, FixtureFonts) {
    // The group's second member is empty in all cases but one, where it holds UTF-8 text of three
    // characters.
    struct Case {
        const char* file;
        MenuGroup group;
    } cases[] = {
        {"group_han.ttf", {FontGroup::SimplifiedChinese, std::nullopt}},
        {"group_kana_hangul.ttf", {FontGroup::Japanese, std::nullopt}},
        {"group_latin_pages.ttf", {FontGroup::Other, std::nullopt}},  // maps U+4E00, but declares Other
        {"group_ja_same.ttf", {FontGroup::Japanese, std::nullopt}},
        {"group_ja_spaces.ttf", {FontGroup::Japanese, "\xE6\x98\x8E\xE6\x9C\x9D\xE4\xBD\x93"}},
        {"group_mac_ja.ttf", {FontGroup::Japanese, std::nullopt}},
        {"symbol.ttf", {FontGroup::Other, std::nullopt}},
    };
    for (const Case& c : cases) {
        Bytes font = fixture(c.file);
        auto names = face_names(font, 0).value();
        EXPECT_EQ(g::classify(sfnt::open(font, 0).value(), names.first), c.group) << c.file;
        // The reduced font of the scan (no head, hhea or maxp) classifies the same.
        Bytes reduced = build(tables_of(font, {"name", "OS/2", "meta", "cmap"}));
        EXPECT_EQ(g::classify(sfnt::open(reduced, 0).value(), names.first), c.group) << c.file << " reduced";
    }
    // Without a cmap, coverage gives Other.
    Bytes no_cmap = build(tables_of(fixture("group_han.ttf"), {"name", "OS/2"}));
    // The whole fixture gives Simplified Chinese above, so that answer depends on the character
    // map.
    EXPECT_EQ(g::classify(sfnt::open(no_cmap, 0).value(), "Fixture Han").group, FontGroup::Other);
}

TEST(GroupClassify, FaceMenuGroupIsComputedOnce) {
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(fixture("group_ja_spaces.ttf"));
    auto face = make_face(FontBytes::shared(buffer), FontSource::builtin(), 0, "Fixture Mincho", "Regular", {});
    ASSERT_TRUE(face);
    const MenuGroup& first = face->menu_group();
    EXPECT_EQ(first.group, FontGroup::Japanese);
    // Comparing addresses shows that the second call returns the stored object and not an equal
    // new one.
    EXPECT_EQ(&first, &face->menu_group());
    // A face whose index is not in its file is Other.
    auto stray = make_face(FontBytes::shared(buffer), FontSource::builtin(), 0, "X", "Regular", {});
    // The index is changed before the first menu_group call, since the result is kept after that.
    stray->index = 3;
    EXPECT_EQ(stray->menu_group(), MenuGroup{});
}

}  // namespace group_test
