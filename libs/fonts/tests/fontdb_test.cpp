/*
 * Tests the font database and the functions that turn font bytes into faces: enumerate_faces lists
 * what a file offers, make_face builds one face, and FontDb holds the built-in, inserted and
 * per-document faces. Fonts come from the fixture and compiled_font helpers, and some tests patch
 * a local copy of the bytes to reach an edge case. Face ids are shared by the whole process, so
 * the expected ids hold only if the global database is built before anything else makes a face.
 * Several tests here and in the glyph tests pick faces by position in the global list.
 */
#include "fonts/fontdb.h"
#include "fonts/fonts.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <thread>

namespace fontdb_test {

using namespace brivane::fonts;
using namespace fonts_test;

namespace {

// Builds the global database before any test makes a face, so that its faces get the first ids.
class GlobalFirst : public ::testing::Environment {
public:
    void SetUp() override { FontDb::global(); }
};
// GoogleTest takes ownership of the environment, so nothing deletes it here. The variable exists
// so that its initializer registers the environment during static initialization, ahead of the
// test run.
[[maybe_unused]] auto* const global_first = ::testing::AddGlobalTestEnvironment(new GlobalFirst);

// Flattens entries to strings such as "2:Fixture Cff/Regular", so that a failed comparison prints
// readable text. Variations are left out, and a test that cares about them has to look at the
// entries themselves.
std::vector<std::string> entry_names(const std::vector<FaceEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(std::to_string(e.index) + ":" + e.family + "/" + e.style);
    return out;
}

// Copies the bytes into a buffer that the face shares, so the caller's array may change or go
// away. The family is "Fixture" whatever the font's own name table says, and the result is null if
// make_face rejects the bytes.
std::shared_ptr<FontFace> face_of(const Bytes& bytes, std::vector<Variation> vars = {}, std::string style = "Regular") {
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    return make_face(FontBytes::shared(buffer), FontSource::document("/tmp/x.ttf"), 0, "Fixture", std::move(style),
                     std::move(vars));
}

}  // namespace

// The order matters beyond this test: others take faces by index, such as 13, 18, 19 and 31, and
// need new numbers if the table changes.
TEST(FontDbGlobal, HoldsTheCompiledInFacesInTableOrder) {
    const char* expected[] = {
        "Source Sans 3/Regular",
        "Source Sans 3/Semibold",
        "Source Sans 3/Bold",
        "Source Sans 3/Italic",
        "Source Serif 4/Regular",
        "Source Serif 4/Italic",
        "Source Serif 4/Semibold",
        "Source Serif 4/Bold",
        "Source Serif 4/Bold Italic",
        "Inter/Regular",
        "Inter/Medium",
        "Inter/SemiBold",
        "JetBrains Mono/Regular",
        "Bricolage Grotesque/ExtraLight",
        "Bricolage Grotesque/Light",
        "Bricolage Grotesque/Regular",
        "Bricolage Grotesque/Medium",
        "Bricolage Grotesque/SemiBold",
        "Bricolage Grotesque/Bold",
        "Bricolage Grotesque/ExtraBold",
        "Newsreader/ExtraLight",
        "Newsreader/Light",
        "Newsreader/Regular",
        "Newsreader/Medium",
        "Newsreader/SemiBold",
        "Newsreader/Bold",
        "Newsreader/ExtraBold",
        "Newsreader/ExtraLight Italic",
        "Newsreader/Light Italic",
        "Newsreader/Italic",
        "Newsreader/Medium Italic",
        "Newsreader/SemiBold Italic",
        "Newsreader/Bold Italic",
        "Newsreader/ExtraBold Italic",
        "Space Mono/Regular",
        "Space Mono/Bold",
    };
    FaceList faces = FontDb::global().loaded_faces();
    // Stops here on a wrong count, because the loop uses the same index for the 36 expected
    // strings.
    ASSERT_EQ(faces.size(), 36u);
    for (std::size_t i = 0; i < faces.size(); ++i) {
        EXPECT_EQ(faces[i]->family + "/" + faces[i]->style, expected[i]);
        // Ids start at 1 and follow the table, so the face at index 18 has id 19.
        EXPECT_EQ(faces[i]->id, i + 1);
        EXPECT_EQ(faces[i]->source, FontSource::builtin());
        EXPECT_TRUE(faces[i]->data.is_compiled_in());
    }
    EXPECT_EQ(&FontDb::global(), &FontDb::global());
    EXPECT_TRUE(FontDb::global().load_on_demand);
}

TEST(FontDbGlobal, CompiledInFilesAndSizes) {
    auto files = compiled_in_fonts();
    // There are half as many files as faces, because one variable font file backs several faces.
    ASSERT_EQ(files.size(), 18u);
    EXPECT_EQ(files[0].file, "SourceSans3-Regular.ttf");
    EXPECT_EQ(files[0].bytes.size(), 431196u);
    for (const auto& f : files)
        EXPECT_EQ(Bytes(f.bytes.begin(), f.bytes.end()), compiled_font(std::string(f.file))) << f.file;
}

TEST(FontDbGlobal, VariableInstancesCarryTheirSettings) {
    FaceList faces = FontDb::global().loaded_faces();
    // Checks the style name next, so that a shifted table stops the test instead of comparing
    // another face's settings.
    const FontFace& bold = *faces[18];  // Bricolage Grotesque Bold
    ASSERT_EQ(bold.style, "Bold");
    // The vector comparison includes the order of the settings, which differs between families:
    // opsz comes first here and second in Newsreader.
    EXPECT_EQ(bold.variations, (std::vector<Variation>{{"opsz", 14}, {"wght", 700}, {"wdth", 100}}));
    EXPECT_EQ(bold.weight, 700);
    EXPECT_FALSE(bold.italic);
    EXPECT_EQ(bold.location.size(), 3u);
    EXPECT_NE(bold.shaper_instance(), nullptr);
    const FontFace& news = *faces[31];  // Newsreader SemiBold Italic
    ASSERT_EQ(news.style, "SemiBold Italic");
    EXPECT_EQ(news.variations, (std::vector<Variation>{{"wght", 600}, {"opsz", 18}}));
    EXPECT_TRUE(news.italic);
    // A static face has neither a shaper instance nor a location, so code that reads them has to
    // accept null and empty.
    EXPECT_EQ(faces[0]->shaper_instance(), nullptr);
    EXPECT_TRUE(faces[0]->location.empty());
}

TEST(FontDbGlobal, MetricsOfStaticAndVariableFaces) {
    FaceList faces = FontDb::global().loaded_faces();
    const FontFace& sans = *faces[0];
    EXPECT_EQ(sans.units_per_em, 1000);
    EXPECT_EQ(sans.ascent, 1000);
    // Descent is stored as a positive distance below the baseline, so ascent plus descent gives
    // 1326 here.
    EXPECT_EQ(sans.descent, 326);
    EXPECT_EQ(sans.cap_height, 660);
    EXPECT_EQ(sans.x_height, 486);
    EXPECT_EQ(sans.weight, 400);
    // The x height of Bricolage Grotesque varies with weight (MVAR).
    EXPECT_LT(faces[13]->x_height, faces[19]->x_height);
}

TEST(FontDb, WithFontDirsKeepsDirsAndBuildsOwnFaces) {
    FontDb db = FontDb::with_font_dirs({"/nowhere/fonts"});
    EXPECT_EQ(db.dirs, std::vector<std::filesystem::path>{"/nowhere/fonts"});
    FaceList mine = db.loaded_faces();
    ASSERT_EQ(mine.size(), 36u);
    // This database makes 36 faces of its own instead of sharing the global ones. Ids 1 to 36 are
    // already taken, so its first id must be higher.
    EXPECT_GT(mine[0]->id, 36u);
    EXPECT_TRUE(db.catalog.read([](const auto& c) { return c.empty(); }));
}

TEST(FontDb, ScopedViews) {
    FontDb db = FontDb::with_font_dirs({});
    // Both scope 0 and an id that was never registered give a usable view with a null face list,
    // not an error.
    EXPECT_EQ(db.scoped(0).document_faces, nullptr);
    EXPECT_EQ(db.scoped(12345).document_faces, nullptr);
    auto list = std::make_shared<const FaceList>(FaceList{face_of(fixture("basic.ttf"))});
    db.scopes.write([&](auto& m) { m[7] = list; });
    ScopedFonts view = db.scoped(7);
    EXPECT_EQ(view.document_faces, list);
    // The view refers to the database itself, not to a copy, so it must not outlive db.
    EXPECT_EQ(&view.db, &db);
    db.scopes.write([&](auto& m) { m.erase(7); });
    EXPECT_EQ(db.scoped(7).document_faces, nullptr);
    EXPECT_EQ(view.document_faces->size(), 1u);  // the view keeps its faces
}

// Only the case of ASCII letters is folded. Spaces still count, which is why "SourceSans3" does
// not match, and an empty name matches nothing.
TEST(FontDb, IsLoadedComparesFamilyAsciiCaseOnly) {
    FontDb& db = FontDb::global();
    struct Case {
        const char* family;
        bool loaded;
    } cases[] = {
        {"Source Sans 3", true}, {"SOURCE sans 3", true}, {"source sans 3", true},
        {"SourceSans3", false},  {"Fixture Sans", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(db.is_loaded(c.family), c.loaded) << c.family;
}

TEST(FontDb, IsLoadedIgnoresDocumentScopesAndTheCatalogue) {
    FontDb db = FontDb::with_font_dirs({});
    auto list = std::make_shared<const FaceList>(FaceList{face_of(fixture("basic.ttf"))});
    db.scopes.write([&](auto& m) { m[1] = list; });
    db.catalog.write([](auto& c) {
        c.push_back({"Catalogued Sans", "Regular", "/x.ttf", std::nullopt, FontGroup::Other});
    });
    // Asks for "Fixture" because that is the family face_of assigns. The name inside basic.ttf is
    // "Fixture Sans", and asking for that would pass even if scopes were searched.
    EXPECT_FALSE(db.is_loaded("Fixture"));
    EXPECT_FALSE(db.is_loaded("Catalogued Sans"));
    EXPECT_TRUE(db.is_loaded("inter"));
}

TEST(FontDb, InsertFacesDropsDuplicatesIgnoringAsciiCase) {
    FontDb db = FontDb::with_font_dirs({});
    Bytes basic = fixture("basic.ttf");
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(basic);
    // The faces made here have the same bytes, source and index, so only family and style can tell
    // them apart.
    auto make = [&](std::string family, std::string style) {
        return make_face(FontBytes::shared(buffer), FontSource::builtin(), 0, std::move(family), std::move(style), {});
    };
    // The return value is the number of faces really added. Both are kept here, since folding
    // makes the ASCII letters equal but leaves the accented first letter different.
    EXPECT_EQ(db.insert_faces({make("Élan Sans", "Bold"), make("éLAN SANS", "bold")}), 2u);  // É vs é differ
    // Duplicates are also found within one call: the second face repeats the first, which was not
    // in the database before.
    EXPECT_EQ(db.insert_faces({make("New Family", "Bold"), make("new family", "BOLD")}), 1u);
    EXPECT_EQ(db.insert_faces({make("Source Sans 3", "regular")}), 0u);
    // 36 built-in faces plus 2, 1 and 0 from the three calls above.
    EXPECT_EQ(db.loaded_faces().size(), 39u);
    EXPECT_TRUE(db.is_loaded("NEW FAMILY"));
    EXPECT_TRUE(has_face(db.loaded_faces(), "new family", "bold"));
    EXPECT_FALSE(has_face(db.loaded_faces(), "new family", "italic"));
}

TEST(FontDb, NewFacesSkipsLoadedOnesAndSharesTheBuffer) {
    FontDb db = FontDb::with_font_dirs({});
    // Inter Regular is already built in, so no face is made, although the source given here is a
    // system path and not the built-in one.
    FaceList none = db.new_faces(compiled_font("Inter-Regular.ttf"), FontSource::system("/x/Inter-Regular.ttf"));
    EXPECT_TRUE(none.empty());
    FaceList made = db.new_faces(fixture("variable.ttf"), FontSource::system("/x/variable.ttf"));
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0]->source, FontSource::system("/x/variable.ttf"));
    // Equal data pointers show that the instances of one file share a buffer, so a large variable
    // font is held once and not once per instance.
    EXPECT_EQ(made[0]->data.bytes().data(), made[1]->data.bytes().data());
    EXPECT_FALSE(made[0]->data.is_compiled_in());
    EXPECT_FALSE(db.is_loaded("Fixture Var"));  // made, not inserted
    EXPECT_EQ(db.insert_faces(made), 3u);
    // The path is different this time, but the names are now loaded, and the names decide.
    EXPECT_TRUE(db.new_faces(fixture("variable.ttf"), FontSource::system("/y")).empty());
}

// Four threads make 20 faces each, so 80 ids must all differ.
TEST(FontDb, FaceIdsAreUniqueAcrossThreads) {
    Bytes basic = fixture("basic.ttf");
    std::vector<std::uint32_t> ids[4];
    std::vector<std::thread> threads;
    // Each thread appends to its own vector, so the test itself needs no lock. The vectors are
    // read only after every join.
    for (auto& list : ids)
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) list.push_back(face_of(basic)->id);
        });
    for (auto& t : threads) t.join();
    std::vector<std::uint32_t> all;
    for (auto& list : ids) all.insert(all.end(), list.begin(), list.end());
    // Sorting puts equal ids next to each other, which is what adjacent_find needs to detect a
    // repeat.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(FaceNames, LanguagePreferenceAndFallbacks) {
    struct Case {
        const char* file;
        // Family and style in UTF-8. Without a family there is no result at all, while a missing
        // style becomes "Regular".
        std::optional<std::pair<std::string, std::string>> names;
    } cases[] = {
        {"names_en_us.ttf", std::pair<std::string, std::string>{"Family US", "Bold"}},  // empty ID 17 falls back to 2
        {"names_en.ttf", std::pair<std::string, std::string>{"Family GB", "Gras"}},
        {"names_no_style.ttf", std::pair<std::string, std::string>{"Only One", "Regular"}},
        {"names_mac.ttf", std::pair<std::string, std::string>{"Caf\xC3\xA9 Mac", "Italic"}},
        {"names_no_family.ttf", std::nullopt},
        {"basic.ttf", std::pair<std::string, std::string>{"Fixture Sans", "Book"}},
    };
    for (const Case& c : cases) {
        Bytes b = fixture(c.file);
        EXPECT_EQ(face_names(b, 0), c.names) << c.file;
    }
    Bytes b = fixture("names_en_us.ttf");
    // Name ids are tried in the order given, so {16, 1} and {1, 16} give different answers for the
    // same font when both names are present.
    EXPECT_EQ(name(b, 0, {16, 1}), "Family US");
    EXPECT_EQ(name(b, 0, {1, 16}), "Plain Family");
    // An empty name counts as absent, so asking for ID 17 alone finds nothing.
    EXPECT_EQ(name(b, 0, {17, 17}), std::nullopt);
    EXPECT_EQ(name(b, 1, {16, 1}), std::nullopt);  // a single font has only index 0
}

TEST(EnumerateFaces, FilesAndCollections) {
    Bytes basic = fixture("basic.ttf");
    Bytes cff = fixture("cff.otf");
    Bytes nofamily = fixture("names_no_family.ttf");
    struct Case {
        const char* what;
        Bytes bytes;
        // The number before the colon is the position in the collection, not in the result. In the
        // collection case member 1 has no family and is skipped, yet the CFF font keeps index 2,
        // which is what make_face needs to find it.
        std::vector<std::string> faces;
    } cases[] = {
        {"single font", basic, {"0:Fixture Sans/Book"}},
        {"CFF font", cff, {"0:Fixture Cff/Regular"}},
        {"no family name", nofamily, {}},
        {"variable font: distinct named instances only",
         fixture("variable.ttf"),
         {"0:Fixture Var/Light", "0:Fixture Var/Bold", "0:Fixture Var/Condensed SemiBold"}},
        {"collection", make_collection({basic, nofamily, cff}, 3), {"0:Fixture Sans/Book", "2:Fixture Cff/Regular"}},
        {"collection claiming more fonts than it lists", make_collection({basic}, 2, 1'000'000), {}},
        {"eleven bytes", Bytes(basic.begin(), basic.begin() + 11), {}},
        {"empty", Bytes{}, {}},
        {"not a font", Bytes(64, 'x'), {}},
    };
    // Damaged input must give an empty list. Eleven bytes is one short of the 12-byte font header,
    // and a collection whose count exceeds its list yields nothing, not the members that could be
    // read.
    for (const Case& c : cases) EXPECT_EQ(entry_names(enumerate_faces(c.bytes)), c.faces) << c.what;

    // The table above compares names only, so the settings of an instance are checked separately.
    auto vars = enumerate_faces(fixture("variable.ttf"));
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[2].variations, (std::vector<Variation>{{"wght", 600}, {"wdth", 75}}));
}

TEST(EnumerateFaces, CollectionVisitsAtMost1024Members) {
    Bytes coll = make_collection({fixture("basic.ttf")}, 2000);
    auto entries = enumerate_faces(coll);
    ASSERT_EQ(entries.size(), 1024u);
    // Members are visited from the front, so a collection of 2000 ends at index 1023 and the rest
    // are not listed.
    EXPECT_EQ(entries.back().index, 1023u);
}

TEST(EnumerateFaces, VariableFontWithoutNamedInstancesGivesOneFace) {
    for (const char* file : {"Newsreader-Variable.ttf", "BricolageGrotesque-Variable.ttf"}) {
        Bytes b = compiled_font(file);
        std::size_t fvar = table_offset(b, "fvar");
        // An offset of 0 stands for a missing table. Without this stop, the write below would land
        // at byte 12, in the table directory.
        ASSERT_NE(fvar, 0u);
        put16(b, fvar + 12, 0);  // instanceCount
        auto entries = enumerate_faces(b);
        ASSERT_EQ(entries.size(), 1u) << file;
        // The axes are still there, but with no named instance the font is offered once, with no
        // settings.
        EXPECT_TRUE(entries[0].variations.empty());
    }
}

TEST(MakeFace, WeightAndSlantFromVariationsStyleAndFont) {
    Bytes basic = fixture("basic.ttf");  // OS/2 weight class 400, upright
    Bytes var = fixture("variable.ttf");
    Bytes no_os2 = fixture("no_os2.ttf");  // head macStyle bold and italic
    struct Case {
        const char* what;
        const Bytes* bytes;
        std::vector<Variation> vars;
        std::string style;
        // A wght setting comes first. With other settings only, the style name decides, so
        // "SemiBold" gives 600. A face without settings uses the weight the font declares, so
        // "Black" stays at 400.
        float weight;
        // An ital or slnt setting overrules the style name: ital 0.4 makes "Italic" upright. With
        // neither, the style name can make the face italic, as in "Light Italic" with only wght
        // set.
        bool italic;
    } cases[] = {
        {"wght wins over the style name", &var, {{"wght", 650}}, "Light Italic", 650, true},
        {"ital 0.4 is upright", &var, {{"ital", 0.4f}}, "Italic", 400, false},
        {"ital 0.5 is italic", &var, {{"ital", 0.5f}}, "Regular", 400, true},
        {"slnt -12 is italic", &var, {{"slnt", -12}}, "Regular", 400, true},
        {"slnt 0.05 is upright", &var, {{"slnt", 0.05f}}, "Italic", 400, false},
        {"first entry of a tag counts",
         &var,
         {{"wght", 300}, {"wght", 800}, {"ital", 1}, {"ital", 0}},
         "Bold",
         300,
         true},
        {"variations without wght: style weight", &var, {{"wdth", 75}}, "SemiBold", 600, false},
        {"static face: declared weight", &basic, {}, "Black", 400, false},
        {"static face: style says italic", &basic, {}, "Oblique", 400, true},
        {"no OS/2: head macStyle", &no_os2, {}, "Regular", 700, true},
    };
    for (const Case& c : cases) {
        auto face = face_of(*c.bytes, c.vars, c.style);
        ASSERT_NE(face, nullptr) << c.what;
        EXPECT_EQ(face->weight, c.weight) << c.what;
        EXPECT_EQ(face->italic, c.italic) << c.what;
    }
}

TEST(MakeFace, LocationFromVariations) {
    Bytes var = fixture("variable.ttf");
    // Coordinates are normalized with 14 fraction bits and listed in axis order, so 16384 is 1.0
    // and -16384 is -1.0. In the next check wght 650 gives 8192, or 0.5, and the axis without a
    // setting stays at 0.
    EXPECT_EQ(face_of(var, {{"wght", 900}, {"wdth", 50}})->location, (std::vector<int>{16384, -16384}));
    EXPECT_EQ(face_of(var, {{"wght", 650}})->location, (std::vector<int>{8192, 0}));
    EXPECT_EQ(face_of(var, {{"zzzz", 1}})->location, (std::vector<int>{0, 0}));  // unknown tags ignored
    // With no settings the location is empty, not a row of zeros, which is how a default face
    // differs from one with only unknown tags.
    EXPECT_TRUE(face_of(var)->location.empty());
}

TEST(MakeFace, MetricsAndFailures) {
    auto basic = face_of(fixture("basic.ttf"));
    EXPECT_EQ(basic->units_per_em, 1000);
    EXPECT_EQ(basic->ascent, 800);
    EXPECT_EQ(basic->descent, 200);
    EXPECT_EQ(basic->cap_height, 700);
    EXPECT_EQ(basic->x_height, 500);
    // OS/2 version 1 has no cap height: 0.72 of the ascent.
    auto cff = face_of(fixture("cff.otf"));
    // With an ascent of 800 the cap height becomes 576 and the x height, half the ascent, 400.
    EXPECT_DOUBLE_EQ(cff->cap_height, 0.72 * 800);
    EXPECT_DOUBLE_EQ(cff->x_height, 0.5 * 800);

    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(fixture("basic.ttf"));
    // A single font has only index 0, so index 1 fails. Failure shows up as a null pointer, here
    // and for an empty buffer.
    EXPECT_EQ(make_face(FontBytes::shared(buffer), FontSource::builtin(), 1, "F", "R", {}), nullptr);
    auto empty = std::make_shared<const std::vector<std::uint8_t>>();
    EXPECT_EQ(make_face(FontBytes::shared(empty), FontSource::builtin(), 0, "F", "R", {}), nullptr);
    // Units per em of 0 are taken as 1.
    Bytes zero = fixture("basic.ttf");
    // Offset 18 in the head table is unitsPerEm. Taking 0 as 1 keeps a later division by it from
    // being a division by zero.
    put16(zero, table_offset(zero, "head") + 18, 0);
    EXPECT_EQ(face_of(zero)->units_per_em, 1);
}

TEST(LastResortFace, OneFaceOfItsOwn) {
    auto a = last_resort_face();
    auto b = last_resort_face();
    // Compares the shared pointers, so both calls must return the very same face.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->family, "Source Sans 3");
    EXPECT_EQ(a->style, "Regular");
    // The names equal those of the first built-in face, but the id does not, so the two can be
    // told apart by id.
    EXPECT_NE(a->id, FontDb::global().loaded_faces()[0]->id);
    EXPECT_NE(a->glyph_for(U'A'), 0u);
}

TEST(JapaneseChain, FixedFamilies) {
    // The order is part of what is checked: swapping two families fails the test just as adding or
    // removing one does.
    EXPECT_EQ(japanese_chain(),
              (std::vector<std::string>{"Hiragino Mincho ProN", "YuMincho", "Hiragino Sans", "Yu Mincho", "MS Mincho",
                                        "Yu Gothic", "Noto Serif CJK JP", "Source Han Serif JP", "Noto Serif JP",
                                        "Noto Sans CJK JP", "Source Han Sans JP"}));
}

}  // namespace fontdb_test
