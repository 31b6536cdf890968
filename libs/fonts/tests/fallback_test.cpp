/*
 * Checks which face is chosen for a character that the text's own font lacks. The script and
 * language pick a chain of family names, and the faces come from the document, from those already
 * loaded or from catalogued files loaded on demand. Loading changes the database, so the order of
 * calls within a test matters: a face brought in by one search can answer a later one. The last
 * tests cover the family list built from the same sources, its menu order and its search.
 */
#include "fonts/fontdb.h"
#include "fonts/group.h"
#include "helpers.h"

#include <gtest/gtest.h>

namespace fallback_test {

using namespace brivane::fonts;
using namespace fonts_test;
namespace fs = std::filesystem;

namespace {

// Makes a face from bytes in memory under any family and style, whatever the font's own name table
// says. The path only marks the face as a document font and need not exist.
std::shared_ptr<FontFace> face_from(Bytes bytes, std::string family, std::string style) {
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return make_face(FontBytes::shared(buffer), FontSource::document("/doc/x.ttf"), 0, std::move(family),
                     std::move(style), {});
}

// The weight class is the 16-bit field at byte 4 of the OS/2 table, so the font passed in must
// have that table.
Bytes with_weight(Bytes font, std::uint16_t weight) {
    put16(font, table_offset(font, "OS/2") + 4, weight);
    return font;
}

// A catalogue folder holding the fixtures that claim chain and fallback families.
class ChainFolder {
public:
    ChainFolder() {
        for (const char* f : {"chain_NotoSansCJKJP-Regular.ttf", "chain_NotoSansCJKJP-Light.ttf",
                              "chain_NotoSansCJKKR-Regular.ttf", "chain_DejaVuSans-Regular.ttf",
                              "chain_FixtureSymbols-Regular.ttf"})
            write_file(dir / f, fixture(f));
    }
    TempDir dir;
};

}  // namespace

TEST(Fallback, ChainByScriptAndLanguage) {
    // Hangul, kana and bopomofo choose a chain by themselves, whatever the language. Ideographs
    // and shared punctuation need a language, and without a known one there is no chain. Tags are
    // matched exactly: "JA" and "ja_JP" give nothing, and "zh-TW" counts as Simplified because
    // only the Hant subtag selects Traditional.
    struct Case {
        char32_t ch;
        std::optional<std::string_view> lang;
        const char* first;  // "" for no chain
    } cases[] = {
        {0xAC00, "ja", "AppleMyungjo"},             {0x3042, std::nullopt, "Hiragino Mincho ProN"},
        {0x3105, std::nullopt, "Songti TC"},        {0x4E00, "ja", "Hiragino Mincho ProN"},
        {0x4E00, "zh-Hant", "Songti TC"},           {0x4E00, "zh-Hant-TW", "Songti TC"},
        {0x4E00, "zh-Hans", "Songti SC"},           {0x4E00, "zh-TW", "Songti SC"},
        {0x4E00, "zh", "Songti SC"},                {0x4E00, "ko", "AppleMyungjo"},
        {0x4E00, "en", ""},                         {0x4E00, "ja_JP", ""},
        {0x4E00, "JA", ""},                         {0x4E00, std::nullopt, ""},
        {0x3001, "ja", "Hiragino Mincho ProN"},     {0x3001, std::nullopt, ""},
        {0xFF01, "zh", "Songti SC"},                {0xFF76, std::nullopt, "Hiragino Mincho ProN"},
        {0xFFA1, "zh", "AppleMyungjo"},             {0x20000, "ko", "AppleMyungjo"},
        {0x41, "ja", ""},
    };
    for (const Case& c : cases) {
        // The fullwidth block is split by character: U+FF76 is halfwidth katakana, U+FFA1
        // halfwidth Hangul, and U+FF01 is punctuation that follows the language.
        auto chain = fallback_chain(c.ch, c.lang);
        EXPECT_EQ(chain.empty() ? "" : chain.front(), c.first) << std::hex << std::uint32_t(c.ch) << " "
                                                                << c.lang.value_or("none");
    }
    EXPECT_EQ(KOREAN_CHAIN.size(), 9u);
    EXPECT_EQ(KOREAN_CHAIN[5], "Source Han Serif K");
    EXPECT_EQ(SYSTEM_FALLBACK_FAMILIES.back(), "Noto Color Emoji");
}

TEST(Fallback, ChainFaceAndLoadedOrder) {
    FontDb db = FontDb::with_font_dirs({});
    Bytes jp = fixture("chain_NotoSansCJKJP-Regular.ttf");
    auto italic = face_from(jp, "Noto Sans CJK JP", "Italic");
    auto w600 = face_from(with_weight(jp, 600), "Noto Sans CJK JP", "SemiBold");
    auto w300 = face_from(with_weight(jp, 300), "Noto Sans CJK JP", "Light");
    // The italic comes first in the list and keeps the font's own weight, so the checks below also
    // show that upright faces are preferred to it.
    ScopedFonts view{db, std::make_shared<const FaceList>(FaceList{italic, w600, w300})};
    EXPECT_EQ(view.chain_face("noto sans cjk jp", 0x3042, 0), w300);  // 100 from 400 beats 200
    EXPECT_EQ(view.chain_face("Noto Sans CJK JP", 0x3042, w300->id), w600);  // never the run's face
    // The family matches, but none of its faces has this Hangul syllable, so the name alone is not
    // enough.
    EXPECT_EQ(view.chain_face("Noto Sans CJK JP", 0xAC00, 0), nullptr);

    // Source Sans 3 first whatever the others; loaded faces before document faces on equal keys.
    EXPECT_EQ(view.loaded_fallback('A', 0)->family, "Source Sans 3");
    auto loaded = face_from(jp, "Loaded JP", "Regular");
    // The face joins the database itself, so views see it without having it in their document
    // list.
    ASSERT_EQ(db.insert_faces({loaded}), 1u);
    auto doc_regular = face_from(jp, "Doc JP", "Regular");
    ScopedFonts both{db, std::make_shared<const FaceList>(FaceList{doc_regular, italic})};
    EXPECT_EQ(both.loaded_fallback(0x3042, 0), loaded);
    // With the loaded face excluded as the run's own, the upright document face is next, again
    // ahead of the italic.
    EXPECT_EQ(both.loaded_fallback(0x3042, loaded->id), doc_regular);
}

TEST(Fallback, ChainFamiliesLoadOnceFromTheCatalogue) {
    ChainFolder folder;
    FontDb db = FontDb::with_font_dirs({folder.dir.path()});
    ScopedFonts view = db.scoped(0);
    auto f = view.fallback_for(0x3042, 0, std::nullopt);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->family, "Noto Sans CJK JP");
    EXPECT_EQ(f->style, "Regular");
    EXPECT_EQ(f->source.kind, FontSource::Kind::System);
    // The chain names before it were each looked up once, and it was loaded once.
    auto tried = [&] { return db.on_demand.with([](OnDemand& o) { return o.families_tried.size(); }); };
    // Nine names that the folder does not have, then "Noto Sans CJK JP" as the tenth.
    EXPECT_EQ(tried(), 10u);
    std::size_t faces = db.loaded_faces().size();
    EXPECT_EQ(view.fallback_for(0x3042, 0, std::nullopt), f);
    EXPECT_EQ(tried(), 10u);
    EXPECT_EQ(db.loaded_faces().size(), faces);
}

TEST(Fallback, NothingLoadsWhenLoadOnDemandIsOff) {
    ChainFolder folder;
    FontDb db = FontDb::with_font_dirs({folder.dir.path()});
    db.load_on_demand = false;
    // The folder does hold a font for this character, and the language selects its chain, so the
    // switch is the one thing keeping it from being loaded.
    EXPECT_EQ(db.scoped(0).fallback_for(0xAC00, 0, "ko"), nullptr);
    EXPECT_FALSE(db.is_loaded("Noto Sans CJK KR"));
    EXPECT_FALSE(db.system_fallback(0x2603));
}

TEST(Fallback, CatalogueStage) {
    ChainFolder folder;
    // A 50 MiB file claiming the symbol family sorts first and is never opened.
    write_sparse(folder.dir / "aaa_big.ttf", fixture("chain_FixtureSymbols-Regular.ttf"), 50u << 20);
    FontDb db = FontDb::with_font_dirs({folder.dir.path()});
    ScopedFonts view = db.scoped(0);

    auto snowman = view.fallback_for(0x2603, 0, std::nullopt);  // a listed fallback family
    ASSERT_TRUE(snowman);
    EXPECT_EQ(snowman->family, "DejaVu Sans");
    // The snowman was found by family name, so the walk over the files was not needed and the
    // symbol font stayed closed.
    EXPECT_FALSE(db.is_loaded("Fixture Symbols"));

    auto comet = view.fallback_for(0x2604, 0, std::nullopt);  // found by walking the files
    ASSERT_TRUE(comet);
    EXPECT_EQ(comet->family, "Fixture Symbols");
    EXPECT_EQ(comet->source, FontSource::system(folder.dir / "chain_FixtureSymbols-Regular.ttf"));

    // Tells whether the search through the catalogued files has been made and noted for a
    // character.
    auto chars_tried = [&](char32_t c) { return db.on_demand.with([&](OnDemand& o) { return o.chars_tried.contains(c); }); };
    EXPECT_EQ(view.fallback_for(0x0E01, 0, std::nullopt), nullptr);  // nowhere
    EXPECT_TRUE(chars_tried(0x0E01));
    // A control character, the ideographic space and a second control from the upper range. They
    // get no face, and no file is searched for them.
    for (char32_t c : {char32_t(0x07), char32_t(0x3000), char32_t(0x85)}) {
        EXPECT_EQ(view.fallback_for(c, 0, std::nullopt), nullptr);
        EXPECT_FALSE(chars_tried(c)) << "no catalogue search for controls and spaces";
    }
}

// The faces chosen for a sequence of characters in one database over the fixture catalogue, with
// and without document faces of a chain family and with the run's own face excluded.
TEST(Fallback, FacesChosenInTurn) {
    ChainFolder folder;
    FontDb db = FontDb::with_font_dirs({folder.dir.path()});
    ScopedFonts plain = db.scoped(0);
    Bytes jp = fixture("chain_NotoSansCJKJP-Regular.ttf");
    // The family differs from the catalogued one in case only, so it takes part in the chain that
    // names "Noto Sans CJK JP".
    auto doc_book = face_from(jp, "noto sans cjk jp", "Book");  // weight 400, as the loaded Regular
    auto doc_bold = face_from(with_weight(jp, 700), "Doc Only", "Bold");
    ScopedFonts with_doc{db, std::make_shared<const FaceList>(FaceList{doc_bold, doc_book})};
    auto describe = [](const std::shared_ptr<FontFace>& f) -> std::string {
        if (!f) return "none";
        return f->family + "/" + f->style + (f->source.kind == FontSource::Kind::Document ? "/doc" : "");
    };
    std::shared_ptr<FontFace> last;
    // The steps build on one another. U+4E00 with no language has no chain and is answered by the
    // Japanese face that an earlier step loaded. Within a chain the document's Book goes before
    // the loaded Regular of equal weight, but without a chain the loaded face goes first.
    struct Case {
        bool doc;
        char32_t ch;
        std::optional<std::string_view> lang;
        bool exclude_last;  // the run's face is the one chosen in the step before
        const char* chosen;
    } cases[] = {
        {false, 'A', std::nullopt, false, "Source Sans 3/Regular"},
        {false, 'A', std::nullopt, true, "Source Sans 3/Semibold"},
        {false, 0x3042, "ja", false, "Noto Sans CJK JP/Regular"},
        {false, 0x3042, "ja", true, "Noto Sans CJK JP/Light"},
        {false, 0x4E00, "zh", false, "Noto Sans CJK JP/Regular"},
        {false, 0x4E00, std::nullopt, false, "Noto Sans CJK JP/Regular"},
        {true, 0x3042, "ja", false, "noto sans cjk jp/Book/doc"},
        {true, 0x3042, "ja", true, "Noto Sans CJK JP/Regular"},
        {true, 0x4E00, std::nullopt, false, "Noto Sans CJK JP/Regular"},
        {false, 0xAC00, "ja", false, "Noto Sans CJK KR/Regular"},
        {false, 0xAC00, "ko", true, "none"},
        {false, 0x2603, std::nullopt, false, "DejaVu Sans/Regular"},
        {true, 0x2604, std::nullopt, false, "Fixture Symbols/Regular"},
        {false, 0x0E01, std::nullopt, false, "none"},
        {false, 0x3042, std::nullopt, false, "Noto Sans CJK JP/Regular"},
        {true, 0x2603, "ja", false, "DejaVu Sans/Regular"},
    };
    for (const Case& c : cases) {
        const ScopedFonts& view = c.doc ? with_doc : plain;
        // Id 0 excludes nothing, which is also what is passed when the step before found no face.
        auto f = view.fallback_for(c.ch, c.exclude_last && last ? last->id : 0, c.lang);
        EXPECT_EQ(describe(f), c.chosen) << std::hex << std::uint32_t(c.ch) << " " << c.lang.value_or("none");
        last = f;
    }
}

TEST(FamilyInfos, FirstOccurrenceWins) {
    FontDb db = FontDb::with_font_dirs({});
    // The scan is done first, so the entries pushed below are the whole of the catalogue part.
    db.ensure_catalog();
    db.catalog.write([](auto& c) {
        // Repeats the family of a built-in face in another case, so neither its spelling nor its
        // Korean group may reach the list.
        c.push_back({"inter", "Bold", "/x.ttf", std::nullopt, FontGroup::Korean});
        c.push_back({"Cat Family", "Regular", "/y.ttf", "\xE7\x8C\xAB", FontGroup::Japanese});
        c.push_back({"CAT FAMILY", "Bold", "/z.ttf", std::nullopt, FontGroup::Other});
    });
    auto doc = face_from(fixture("group_ja_spaces.ttf"), "Inter", "Regular");
    // The document face uses the built-in name Inter but carries Japanese data, which lets the
    // checks tell which source was taken.
    ScopedFonts view{db, std::make_shared<const FaceList>(FaceList{doc})};
    auto infos = view.family_infos();
    std::vector<std::string> families;
    for (const auto& i : infos) families.push_back(i.family);
    EXPECT_EQ(families, (std::vector<std::string>{"Inter", "Source Sans 3", "Source Serif 4", "JetBrains Mono",
                                                  "Bricolage Grotesque", "Newsreader", "Space Mono", "Cat Family"}));
    // The document's face comes before the built-in Inter, so the group and the second name are
    // taken from it.
    EXPECT_EQ(infos[0].group, FontGroup::Japanese);
    EXPECT_EQ(infos[0].second_name, "\xE6\x98\x8E\xE6\x9C\x9D\xE4\xBD\x93");
    // "Cat Family" and "CAT FAMILY" count as one. The first entry supplies the spelling and the
    // second name.
    EXPECT_EQ(infos.back().second_name, "\xE7\x8C\xAB");
}

TEST(FamilyInfos, MenuOrderAndSearch) {
    using group::FamilyInfo;
    std::vector<FamilyInfo> list = {
        {"Zeta Mincho", "\xE3\x81\x82", FontGroup::Japanese},  // あ
        {"Beta", std::nullopt, FontGroup::Other},
        {"Alpha Mincho", "\xE3\x81\x84", FontGroup::Japanese},  // い
        {"alpha", std::nullopt, FontGroup::Other},
        {"\xC3\x89lan", std::nullopt, FontGroup::Other},  // Élan: lower-cased é sorts after ASCII
    };
    // Takes the list by value, so sorting leaves the original order in place for the next call.
    auto order = [](std::vector<FamilyInfo> l, bool english) {
        group::sort_for_menu(l, english);
        std::vector<std::string> out;
        for (auto& f : l) out.push_back(f.family);
        return out;
    };
    // Families of group Other come first. The Japanese ones are ordered by their second names, and
    // as あ sorts before い, Zeta Mincho goes ahead of Alpha Mincho.
    EXPECT_EQ(order(list, false),
              (std::vector<std::string>{"alpha", "Beta", "\xC3\x89lan", "Zeta Mincho", "Alpha Mincho"}));
    // In English the family name decides instead, which swaps the two Japanese entries.
    EXPECT_EQ(order(list, true),
              (std::vector<std::string>{"alpha", "Beta", "\xC3\x89lan", "Alpha Mincho", "Zeta Mincho"}));

    FamilyInfo hiragino{"Hiragino Mincho ProN", "\xE3\x83\x92\xE3\x83\xA9\xE3\x82\xAE\xE3\x83\x8E", FontGroup::Japanese};
    // The font's names are lower-cased for the comparison but the query is not, so callers have to
    // pass it in lower case: "mincho" matches and "Mincho" does not. An empty query matches, and
    // the second name is searched as well.
    struct Case {
        const char* query;
        bool found;
    } cases[] = {{"", true}, {"mincho", true}, {"Mincho", false}, {"\xE3\x83\xA9\xE3\x82\xAE", true}, {"gothic", false}};
    for (const Case& c : cases) EXPECT_EQ(hiragino.matches(c.query), c.found) << c.query;
    FamilyInfo accented{"\xC3\x89LAN", std::nullopt, FontGroup::Other};
    // Lower-casing goes beyond ASCII: the capital É in the name has to match é in the query.
    EXPECT_TRUE(accented.matches("\xC3\xA9lan"));
}

}  // namespace fallback_test
