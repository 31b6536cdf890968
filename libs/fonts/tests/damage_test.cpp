// Damaged font data: every query gives an answer, nothing reads outside the bytes.

#include "fonts/catalog.h"
#include "fonts/fontdb.h"
#include "fonts/vertical.h"
#include "helpers.h"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <random>
#include <set>
#include <sstream>

namespace damage_test {

using namespace brivane::fonts;
using namespace fonts_test;

namespace {

// Runs every face query over whatever the bytes yield.
void exercise(const Bytes& bytes, FontDb& db) {
    // The faces share this one buffer, a copy of the bytes handed in, so they do not depend on the
    // caller's vector.
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    for (const FaceEntry& e : enumerate_faces(*buffer)) {
        auto face =
            make_face(FontBytes::shared(buffer), FontSource::builtin(), e.index, e.family, e.style, e.variations);
        // Damaged data can be listed by enumerate_faces and still be refused here, which is an
        // accepted outcome.
        if (!face) continue;
        // Plain letters, a space, a combining accent, and a character above U+FFFF that 16-bit
        // character maps cannot express. The results are not checked: these tests pass if the
        // calls return.
        for (char32_t ch : {U'A', U'l', U' ', char32_t(0x301), char32_t(0x1F600)}) {
            GlyphId g = face->glyph_for(ch);
            face->covers(ch);
            face->advance(g);
            face->glyph_is_mark(g);
            db.outline(*face, g);
        }
        face->chars();
        face->restricted_licence();
        db.missing_box(*face);
        face->menu_group();
        vertical::VerticalFuncs vertical(*face);
        // 70000 is beyond the 65,535 that a 16-bit glyph number can hold, so it lies outside any
        // glyph count that the font can declare.
        for (GlyphId g : {0u, 2u, 8u, 10u, 70000u}) {
            vertical.origin(g);
            vertical.v_advance(g);
        }
    }
    // The system font scan's reading of the same bytes.
    file_face_names([&](std::uint64_t off, std::span<std::uint8_t> into) {
        if (off > bytes.size() || bytes.size() - off < into.size()) return false;
        std::copy_n(bytes.begin() + std::ptrdiff_t(off), into.size(), into.begin());
        return true;
    });
}

}  // namespace

TEST(Damage, TruncatedFiles) {
    FontDb db = FontDb::with_font_dirs({});
    for (const char* file : {"basic.ttf", "cff.otf", "variable.ttf", "symbol.ttf", "vert_tsb.ttf", "base_hani.ttf"}) {
        Bytes whole = fixture(file);
        // Lengths run 0, 13, 26 and so on. As 13 is not a multiple of 2 or 4, the cuts fall inside
        // fields as well as between them.
        for (std::size_t len = 0; len < whole.size(); len += 13)
            exercise(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(len)), db);
    }
    Bytes coll = make_collection({fixture("basic.ttf"), fixture("cff.otf")}, 2);
    for (std::size_t len = 0; len < coll.size(); len += 17)
        exercise(Bytes(coll.begin(), coll.begin() + std::ptrdiff_t(len)), db);
}

TEST(Damage, RandomBytesChanged) {
    FontDb db = FontDb::with_font_dirs({});
    // A fixed seed gives the generator the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 rng(20261217);
    for (const char* file : {"basic.ttf", "cff.otf", "variable.ttf", "symbol.ttf", "names_en_us.ttf", "vert_vorg.ttf",
                             "base_hani.ttf", "group_ja_spaces.ttf", "group_kana_hangul.ttf"}) {
        Bytes whole = fixture(file);
        std::uniform_int_distribution<std::size_t> pos(0, whole.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int round = 0; round < 300; ++round) {
            Bytes b = whole;
            // Changes one to eight bytes: round 0 changes one, round 7 eight, round 8 one again. A
            // position may be drawn twice.
            for (int k = 0; k < 1 + round % 8; ++k) b[pos(rng)] = std::uint8_t(byte(rng));
            exercise(b, db);
        }
    }
}

TEST(Damage, TableDirectoryPointsOutside) {
    FontDb db = FontDb::with_font_dirs({});
    Bytes b = fixture("basic.ttf");
    for (std::size_t i = 0; i < get16(b, 4); ++i) {
        // The large values test for 32-bit wrap-around: offset 0xFFFFFFF0 plus a length of 36
        // wraps to 20, which would look like a place inside the file. The file's own size is the
        // first offset past the end.
        for (std::uint32_t value : {0xFFFFFFF0u, 0xFFFFFFFFu, std::uint32_t(b.size())}) {
            Bytes offset = b;
            // Within a 16-byte table record the offset is at byte 8 and the length at byte 12.
            // They are damaged separately, with the other field left intact.
            put32(offset, 12 + 16 * i + 8, value);
            exercise(offset, db);
            Bytes length = b;
            put32(length, 12 + 16 * i + 12, value);
            exercise(length, db);
        }
    }
    Bytes many = b;
    // 65,535 records of 16 bytes would need 1,048,572 bytes with the header.
    put16(many, 4, 0xFFFF);  // more tables than the file holds: does not parse
    EXPECT_TRUE(enumerate_faces(many).empty());
    Bytes coll = make_collection({b}, 1);
    // The first member's offset follows the 12-byte collection header. With its one member out of
    // reach, the collection gives no face.
    put32(coll, 12, 0xFFFFFFF0u);
    EXPECT_TRUE(enumerate_faces(coll).empty());
}

// A crafted variable font: 65,000 named instances over 5,000 name records. Enumeration indexes
// the names once and checks repeats by hash, and a collection of 16 such faces stops at the cap
// with a warning in the log.
TEST(Damage, ManyNamedInstancesAreCappedAndLogged) {
    // Declared before the logger, whose sink writes into it by reference. The logger is dropped
    // again at the end of the test for the same reason.
    std::ostringstream log;
    spdlog::drop("brivane_fonts");
    auto logger = std::make_shared<spdlog::logger>("brivane_fonts", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    logger->set_pattern("%n %l %v");
    spdlog::register_logger(logger);

    const Bytes font = read_file(BRIVANE_SOURCE_DIR "/fuzz/corpus/fonts/many-instances.ttf");
    const auto faces = enumerate_faces(font);
    ASSERT_FALSE(faces.empty());
    EXPECT_LE(faces.size(), MAX_FACES_PER_FILE);
    // No two instances share a name, ASCII case aside.
    std::set<std::string> styles;
    for (const FaceEntry& e : faces) {
        std::string lower = e.style;
        // std::tolower is undefined for negative values, which bytes of UTF-8 names can be where
        // char is signed, hence the cast.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        styles.insert(lower);
    }
    // A set drops repeats, so equal sizes mean that no two lower-cased styles were the same.
    EXPECT_EQ(styles.size(), faces.size());

    const auto many = enumerate_faces(make_collection({font}, 16));
    // The cap covers the whole collection and not each member, and it is reached exactly.
    EXPECT_EQ(many.size(), MAX_FACES_PER_FILE);
    EXPECT_NE(log.str().find("brivane_fonts warning font file offers more than 4096 faces; the first 4096 are taken"),
              std::string::npos)
        << log.str();
    spdlog::drop("brivane_fonts");
}

}  // namespace damage_test
