/*
 * Loads the fonts lying in a document's folder into a FontDb and checks the faces, the warnings
 * and the scope number that come back. A successful load opens a new scope, and a view made with
 * scoped() reaches the faces through that number until close_scope is called. The tests cover the
 * limits on file size, file count and total size, the sharing of unchanged faces between scopes,
 * and closing. Each warning is compared twice, as finished text and as a template with its values.
 */
#include "fonts/fontdb.h"
#include "helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

namespace document_fonts_test {

using namespace brivane::fonts;
using namespace fonts_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> names(const FaceList& faces) {
    std::vector<std::string> out;
    for (const auto& f : faces) out.push_back(f->family + "/" + f->style);
    return out;
}

// Copies the faces of a scope. A scope without document faces has a null list, which becomes an
// empty one here.
FaceList scope_faces(FontDb& db, std::uint32_t scope) {
    auto list = db.scoped(scope).document_faces;
    return list ? *list : FaceList{};
}

}  // namespace

TEST(DocumentFonts, MissingFolderGivesNoScope) {
    FontDb db = FontDb::with_font_dirs({});
    DocumentFonts r = db.load_document_fonts("/nonexistent/Document Fonts");
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.face_count, 0u);
    // Scope 0 stands for no document fonts. A missing folder is an ordinary case and gives no
    // warning.
    EXPECT_EQ(r.scope, 0u);
}

TEST(DocumentFonts, WarningsPerFileAndTheRealSizeLimit) {
    TempDir dir;
    write_sparse(dir / "big.ttf", fixture("basic.ttf"), 300ull << 20);  // never read
    write_file(dir / "cff.otf", fixture("cff.otf"));
    write_file(dir / "fake.otf", Bytes{'h', 'e', 'l', 'l', 'o'});
    write_file(dir / "notes.txt", fixture("basic.ttf"));
    // Neither this font nor folder.ttf shows up in the faces or warnings below: subfolders are not
    // searched, and a folder with a font's name is passed over in silence.
    write_file(dir / "sub/inner.ttf", fixture("basic.ttf"));
    fs::create_directory(dir / "folder.ttf");

    std::ostringstream log;
    spdlog::drop("brivane_fonts::fontdb");
    auto logger = std::make_shared<spdlog::logger>("brivane_fonts::fontdb",
                                                   std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    logger->set_pattern("%l %v");
    spdlog::register_logger(logger);

    FontDb db = FontDb::with_font_dirs({});
    DocumentFonts r = db.load_document_fonts(dir.path());
    // Dropped as soon as the load is done, since the sink refers to the local stream and a failing
    // ASSERT added below would leave the test early.
    spdlog::drop("brivane_fonts::fontdb");
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"big.ttf: larger than 256 MB", "fake.otf: not a font Brivane can read"}));
    // Beside each text its template: the file and the limit are values.
    EXPECT_EQ(r.reasons, (std::vector<brivane::pkg::Warning>{{"{}: larger than {} MB", {"big.ttf", "256"}},
                                                             {"{}: not a font Brivane can read", {"fake.otf"}}}));
    EXPECT_EQ(r.face_count, 1u);
    EXPECT_NE(r.scope, 0u);
    EXPECT_EQ(names(scope_faces(db, r.scope)), std::vector<std::string>{"Fixture Cff/Regular"});
    EXPECT_EQ(scope_faces(db, r.scope)[0]->source, FontSource::document(dir / "cff.otf"));
    EXPECT_THAT(log.str(), ::testing::HasSubstr("warning " + dir.path().string() + ": big.ttf: larger than 256 MB"));
}

TEST(DocumentFonts, CountAndTotalLimits) {
    // Each file is a real font padded to 0.9 MiB.
    TempDir dir;
    // 943,718 bytes. Two such files come to 1,887,436 and fit in 2 MiB (2,097,152), while a third
    // would make 2,831,154.
    const std::uintmax_t padded = 9 * (1u << 20) / 10;
    write_sparse(dir / "a.ttf", fixture("basic.ttf"), padded);
    write_sparse(dir / "b.otf", fixture("cff.otf"), padded);
    write_sparse(dir / "c.ttf", fixture("symbol.ttf"), padded);
    write_sparse(dir / "d.ttf", fixture("no_os2.ttf"), padded);
    write_sparse(dir / "e.ttf", fixture("no_os2.ttf"), padded);
    write_sparse(dir / "f.ttf", fixture("no_os2.ttf"), (1u << 20) + 1);
    write_sparse(dir / "g.ttf", fixture("no_os2.ttf"), 1u << 20);  // exactly the limit: accepted
    FontDb db = FontDb::with_font_dirs({});
    // The first four files in path order use up the count even when they are refused: a and b
    // load, c and d go over the total, and e, f and g are left as the "3 more".
    DocumentFonts r = db.load_document_fonts(dir.path(), {.files = 4, .file_mib = 1, .total_mib = 2});
    EXPECT_EQ(r.warnings, (std::vector<std::string>{"c.ttf: over the 2 MB the folder's fonts may take in all",
                                                    "d.ttf: over the 2 MB the folder's fonts may take in all",
                                                    "3 more font files not loaded (at most 4 are)"}));
    EXPECT_EQ(r.reasons, (std::vector<brivane::pkg::Warning>{
                             {"{}: over the {} MB the folder's fonts may take in all", {"c.ttf", "2"}},
                             {"{}: over the {} MB the folder's fonts may take in all", {"d.ttf", "2"}},
                             {"{} more font files not loaded (at most {} are)", {"3", "4"}}}));
    EXPECT_EQ(names(scope_faces(db, r.scope)), (std::vector<std::string>{"Fixture Sans/Book", "Fixture Cff/Regular"}));

    DocumentFonts r2 = db.load_document_fonts(dir.path(), {.files = 10, .file_mib = 1, .total_mib = 100});
    // With room for all seven files, only f.ttf is refused, being one byte over 1 MiB. g.ttf has
    // exactly that size and gets no warning.
    EXPECT_EQ(r2.warnings, std::vector<std::string>{"f.ttf: larger than 1 MB"});
    // d.ttf and e.ttf offer the same family and style: the first in path order stays.
    EXPECT_EQ(r2.face_count, 4u);
    // The faces follow path order, so index 3 is the one from d.ttf. e.ttf and g.ttf repeat its
    // family and style and add nothing.
    EXPECT_EQ(scope_faces(db, r2.scope)[3]->source, FontSource::document(dir / "d.ttf"));
}

TEST(DocumentFonts, UnchangedFilesShareFacesAcrossScopes) {
    TempDir dir;
    write_file(dir / "a.ttf", fixture("basic.ttf"));
    write_file(dir / "b.otf", fixture("cff.otf"));
    FontDb db = FontDb::with_font_dirs({});
    DocumentFonts first = db.load_document_fonts(dir.path());
    DocumentFonts second = db.load_document_fonts(dir.path());
    EXPECT_EQ(second.scope, first.scope + 1);
    FaceList f1 = scope_faces(db, first.scope), f2 = scope_faces(db, second.scope);
    ASSERT_EQ(f2.size(), 2u);
    // Compares shared pointers, so equality means the same objects and not merely equal names.
    EXPECT_EQ(f1, f2);  // the very same face objects

    // Only the modification time changes, not the contents. That is enough for b.otf to be read
    // again, while a.ttf keeps its face.
    fs::last_write_time(dir / "b.otf", fs::last_write_time(dir / "b.otf") + std::chrono::seconds(5));
    DocumentFonts third = db.load_document_fonts(dir.path());
    FaceList f3 = scope_faces(db, third.scope);
    EXPECT_EQ(f3[0], f1[0]);
    EXPECT_NE(f3[1], f1[1]);
    // The new face gets a higher id than the one it replaces, so the two can be told apart by id.
    EXPECT_GT(f3[1]->id, f1[1]->id);

    db.close_scope(first.scope);
    // Closing a scope twice, or closing scope 0, has no effect.
    db.close_scope(first.scope);
    db.close_scope(0);
    EXPECT_EQ(db.scoped(first.scope).document_faces, nullptr);
    // The second scope shares its faces with the closed one and still has both.
    EXPECT_EQ(scope_faces(db, second.scope).size(), 2u);
}

}  // namespace document_fonts_test
