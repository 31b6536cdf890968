/*
 * Looks up faces by family and style through a ScopedFonts view, which joins a font database with
 * an optional list of document faces. A lookup tries the exact style, then the nearest one, and
 * may make an instance of a variable font from axis values in braces. Tests that add catalogue
 * entries build a database of their own, so the entries do not reach the global one the other
 * tests share. Named families such as Inter and Space Mono must be present in the database without
 * any font folder of the user.
 */
#include "fonts/fontdb.h"
#include "helpers.h"

#include <gtest/gtest.h>

namespace lookup_test {

using namespace brivane::fonts;
using namespace fonts_test;

namespace {

// Every call makes a new face over the same fixture, under the names given here and not those in
// the file.
std::shared_ptr<FontFace> doc_face(const std::string& family, const std::string& style) {
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(fixture("basic.ttf"));
    return make_face(FontBytes::shared(buffer), FontSource::document("/doc/basic.ttf"), 0, family, style, {});
}

// A missing face becomes a word, so a failed comparison can be read and no null pointer is
// followed.
std::string described(const std::shared_ptr<FontFace>& f) { return f ? f->family + "/" + f->style : "nothing"; }

}  // namespace

TEST(Lookup, ExactThenNearestStyle) {
    FontDb& db = FontDb::global();
    auto doc_book = doc_face("Inter", "Book");  // weight 400 like Inter Regular
    auto list = std::make_shared<const FaceList>(
        FaceList{doc_face("Doc Fam", "Regular"), doc_face("Doc Fam", "Italic"), doc_book});
    ScopedFonts view{db, list};
    // The score is the difference in weight, plus 1000 when only one of the two is italic, and the
    // lowest wins. Black is 900, so Regular at 400 scores 500 and Bold at 700 scores 200. Names
    // match without regard to case or to the space in "Semi Bold".
    struct Case {
        const char* family;
        const char* style;
        const char* found;
    } cases[] = {
        {"Inter", "SemiBold", "Inter/SemiBold"},
        {"inter", "Semi Bold", "Inter/SemiBold"},
        {"Space Mono", "Black", "Space Mono/Bold"},            // 500 against 200
        {"Space Mono", "Italic", "Space Mono/Regular"},        // 1000 against 1300
        {"Doc Fam", "Medium Italic", "Doc Fam/Italic"},        // 100 against 1100
        {"Inter", "Normal", "Inter/Book"},                     // equal scores: the document face
        {"Source Sans 3", "Light", "Source Sans 3/Regular"},   // 100 against 200
        {"Nowhere", "Regular", "nothing"},
    };
    for (const Case& c : cases) EXPECT_EQ(described(view.find(c.family, c.style)), c.found) << c.family << " " << c.style;
    // Checks that it is the very same face, not just one with the same names.
    EXPECT_EQ(view.find("Inter", "Normal"), doc_book);
}

TEST(Lookup, AxisValuesInBraces) {
    ScopedFonts view = FontDb::global().scoped(0);
    // A static family ignores the braces.
    EXPECT_EQ(view.find("Space Mono", "Bold {wght:700}"), view.find("Space Mono", "Bold"));

    auto bold = view.find("Bricolage Grotesque", "Bold");
    // Makes an instance and keeps it under the style text as written, so the same request further
    // down returns the same pointer.
    auto inst = view.find("Bricolage Grotesque", "Bold {wght:700}");
    ASSERT_TRUE(inst);
    EXPECT_NE(inst, bold);
    EXPECT_EQ(inst->style, "Bold {wght:700}");
    EXPECT_EQ(inst->weight, 700);
    EXPECT_EQ(view.find("Bricolage Grotesque", "Bold {wght:700}"), inst);

    auto a = view.find("Bricolage Grotesque", "Bold {wght:650, wdth:90}");
    auto b = view.find("Bricolage Grotesque", "Bold {wght: 650,wdth: 90}");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);  // another key, an equal instance
    EXPECT_EQ(a->variations, b->variations);
    // opsz was not asked for and still gets a value, so an instance states all its axes.
    EXPECT_EQ(a->variations, (std::vector<Variation>{{"opsz", 14}, {"wght", 650}, {"wdth", 90}}));
    // The instance points at the bytes of the static style instead of holding a copy.
    EXPECT_EQ(a->data.bytes().data(), bold->data.bytes().data());
    EXPECT_EQ(view.find("Bricolage Grotesque", "Light {+wght:+3.5e2}"), nullptr);  // a tag of five bytes
    // A leading plus and an exponent are accepted: 3.5e2 is 350.
    EXPECT_EQ(view.find("Bricolage Grotesque", "Light {wght:+3.5e2}")->weight, 350);

    // One bad entry refuses the whole request: an unknown tag, a missing value, an empty entry,
    // text after the number, or a value that is not finite, such as 1e999, which is too large for
    // a double.
    for (const char* bad : {"Regular {wght:abc}", "Regular {wght}", "Regular {wgh:400}", "Regular {}",
                            "Regular {wght:400,}", "Regular {wght:1e999}", "Regular {wght:nan}",
                            "Regular {wght:inf}", "Regular {wght:-inf}", "Regular {wght:0x1p9}", "Regular {wght:1e}",
                            "Regular {wght:.}", "Regular {wght:1,,wdth:90}"}) {
        EXPECT_EQ(view.find("Bricolage Grotesque", bad), nullptr) << bad;
        // Source Sans 3 is static: it ignores the braces.
        EXPECT_EQ(described(view.face("Bricolage Grotesque", bad)), "Source Sans 3/Regular") << bad;
    }
}

TEST(Lookup, FaceFallsBackAndHasFamilyTells) {
    FontDb db = FontDb::with_font_dirs({});
    ScopedFonts view = db.scoped(0);
    EXPECT_EQ(described(view.face("Unknown Family", "Bold")), "Source Sans 3/Bold");
    EXPECT_FALSE(view.has_family("Unknown Family"));
    EXPECT_TRUE(view.has_family("JETBRAINS MONO"));
    ScopedFonts doc{db, std::make_shared<const FaceList>(FaceList{doc_face("Doc Fam", "Regular")})};
    EXPECT_TRUE(doc.has_family("doc fam"));
    // Document faces belong to the view that was given them, even with the same database behind
    // both.
    EXPECT_FALSE(view.has_family("Doc Fam"));
    // The path leads to no font, so has_family must answer from the catalogue entry alone. The
    // view was made before the entry and still sees it.
    db.catalog.write([](auto& c) { c.push_back({"Cat Sans", "Regular", "/nowhere.ttf", std::nullopt, FontGroup::Other}); });
    EXPECT_TRUE(view.has_family("cat sans"));
    EXPECT_FALSE(db.is_loaded("Cat Sans"));
}

TEST(Lookup, StylesListCatalogueWithoutLoadingAndNoInstances) {
    FontDb db = FontDb::with_font_dirs({});
    db.ensure_catalog();
    // Eight styles go in out of order, and "bold" repeats "Bold" in another case.
    db.catalog.write([](auto& c) {
        for (const char* style : {"Bold Italic", "Regular", "Light Italic", "Bold", "Italic", "Medium", "Light", "bold"})
            c.push_back({"Cat Sans", style, "/nowhere.ttf", std::nullopt, FontGroup::Other});
    });
    ScopedFonts view = db.scoped(0);
    // Seven come out: the repeat is dropped and the first spelling kept. Upright styles come
    // first, then italic ones, each by weight.
    EXPECT_EQ(view.styles("cat sans"), (std::vector<std::string>{"Light", "Regular", "Medium", "Bold", "Light Italic",
                                                                 "Italic", "Bold Italic"}));
    EXPECT_FALSE(db.is_loaded("Cat Sans"));

    // Makes an instance first, so that the count of 14 shows it is not listed as a style.
    ASSERT_TRUE(view.find("Newsreader", "Bold {wght:650}"));
    auto news = view.styles("Newsreader");
    EXPECT_EQ(news.size(), 14u);
    EXPECT_EQ(news.front(), "ExtraLight");
    EXPECT_EQ(news.back(), "ExtraBold Italic");
}

TEST(Lookup, Axes) {
    ScopedFonts view = FontDb::global().scoped(0);
    EXPECT_TRUE(view.axes("Space Mono", "Regular").empty());
    // Values in the braces do not narrow the answer: the weight axis still reports its full range
    // of 200 to 800.
    auto axes = view.axes("Bricolage Grotesque", "Bold {wght:650}");
    ASSERT_EQ(axes.size(), 3u);
    EXPECT_EQ(axes[1].tag, "wght");
    EXPECT_EQ(axes[1].name, "Weight");
    EXPECT_EQ(axes[1].min, 200);
    EXPECT_EQ(axes[1].max, 800);
    EXPECT_EQ(axes[0].tag, "opsz");
}

TEST(Lookup, FaceRefIsOneReferencePerFace) {
    // Any loaded face would do, but the index needs at least four of them.
    auto face = FontDb::global().loaded_faces()[3];
    std::shared_ptr<FontFace> copy = face;
    // Two pointers to one face give equal references, so identity rests on the face and not on the
    // pointer.
    FaceRef a = FaceRef::of(face), b = FaceRef::of(copy);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.get(), face.get());
    auto other = doc_face("Ref", "Regular");
    FaceRef c = FaceRef::of(other);
    other.reset();
    EXPECT_EQ(c->family, "Ref");  // kept alive by the registry
    EXPECT_NE(c, a);
}

}  // namespace lookup_test
