/*
 * Writes fixture fonts, damaged copies and special files into temporary folders, scans them into a
 * FontDb's catalogue, and checks what was recorded and what is later opened because of it. The
 * reading functions are also run straight over bytes in memory through RecordingReader, which
 * notes the length of each request so that limits can be checked without large files. The scan
 * runs once per database, so several tests run it first and then change the folder or push entries
 * by hand, relying on those changes not being picked up. Later tests follow catalogue entries into
 * on-demand loading and the fallback search.
 */
#include "fonts/catalog.h"
#include "fonts/files.h"
#include "fonts/fontdb.h"
#include "helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <thread>
#include <algorithm>
#include <atomic>

namespace catalog_test {

using namespace brivane::fonts;
using namespace fonts_test;
namespace fs = std::filesystem;

namespace {

// Gives one string per face, such as "Fixture Sans/Book @a/Font.TTF", with the second name in
// brackets when there is one. Paths are made relative to root so the expected text does not depend
// on where the temporary folder lies.
std::vector<std::string> described(const std::vector<CatalogEntry>& entries, const fs::path& root) {
    std::vector<std::string> out;
    for (const CatalogEntry& e : entries)
        out.push_back(e.family + "/" + e.style + " @" + fs::relative(e.path, root).string() +
                      (e.second_name ? " (" + *e.second_name + ")" : ""));
    return out;
}

// A reader over bytes that records the length of every read.
struct RecordingReader {
    Bytes bytes;
    std::vector<std::uint64_t> lengths;
    // The returned function captures this, so the RecordingReader must stay in place and outlive
    // the function's last call.
    ReadAt reader() {
        return [this](std::uint64_t off, std::span<std::uint8_t> into) {
            // The length is noted before the range check, so a request that is refused counts
            // against the limits too.
            lengths.push_back(into.size());
            // Testing off first keeps the unsigned subtraction from wrapping, and subtracting
            // avoids the overflow that off + into.size() could have. With 11 bytes, a request for
            // 12 at offset 0 gives 11 - 0 < 12 and is refused.
            if (off > bytes.size() || bytes.size() - off < into.size()) return false;
            std::copy_n(bytes.begin() + std::ptrdiff_t(off), into.size(), into.begin());
            return true;
        };
    }
};

// Captures what the font database logs.
class LogCapture {
public:
    LogCapture() {
        // Registering a logger under a name that is already taken throws, so an earlier one has to
        // be dropped first.
        spdlog::drop("brivane_fonts::fontdb");
        auto logger = std::make_shared<spdlog::logger>("brivane_fonts::fontdb",
                                                       std::make_shared<spdlog::sinks::ostream_sink_mt>(out_));
        logger->set_pattern("%l %v");
        // A new logger starts at the info level, which would discard the debug line that the scan
        // test looks for.
        logger->set_level(spdlog::level::debug);
        spdlog::register_logger(logger);
    }
    // The sink holds a reference to out_, so the logger leaves the registry before the stream is
    // destroyed.
    ~LogCapture() { spdlog::drop("brivane_fonts::fontdb"); }
    std::string text() const { return out_.str(); }

private:
    std::ostringstream out_;
};

}  // namespace

TEST(Catalog, ScanVisitsEachFolderOnceAndTakesFontNamesOnly) {
    TempDir root;
    Bytes basic = fixture("basic.ttf");
    write_file(root / "a/Font.TTF", basic);
    // One file with two faces: it gives two of the four entries expected below, both with the same
    // path. The mixed-case extension must still be recognised.
    write_file(root / "a/font.Otc", make_collection({fixture("cff.otf"), fixture("variable.ttf")}, 2));
    write_file(root / "b/deep/group_ja_spaces.ttf", fixture("group_ja_spaces.ttf"));
    // These hold a perfectly good font, so nothing but the name can keep them out. ".ttf" is a
    // bare suffix with no name before it, and "ttf" has no dot at all.
    for (const char* ignored : {".ttf", "x.woff", "x.dfont", "ttf", "notes.txt"}) write_file(root / ignored, basic);
    fs::create_directory_symlink(root / "a", root / "link_to_a");
    // A link back to the root makes a cycle: a scan that followed it without remembering visited
    // folders would go round again and list the same faces twice.
    fs::create_directory_symlink(root.path(), root / "b/deep/loop");
    ASSERT_EQ(mkfifo((root / "fifo.ttf").c_str(), 0600), 0);  // must not block the scan
    fs::create_directory(root / "folder.ttf");

    LogCapture log;
    // Folder a can now be reached through the root, through its own listing and through link_to_a,
    // yet its three faces must appear once.
    FontDb db = FontDb::with_font_dirs({root.path(), root / "a"});
    db.ensure_catalog();
    // The lambda returns by value, so entries is a copy that can be used after read has returned.
    auto entries = db.catalog.read([](const auto& c) { return c; });
    EXPECT_THAT(described(entries, root.path()),
                ::testing::UnorderedElementsAre("Fixture Sans/Book @a/Font.TTF", "Fixture Cff/Regular @a/font.Otc",
                                                "Fixture Var/Regular @a/font.Otc",
                                                "Fixture Mincho/Regular @b/deep/group_ja_spaces.ttf (\xE6\x98\x8E\xE6\x9C\x9D\xE4\xBD\x93)"));
    // The last listed folder is scanned first.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path.parent_path(), root / "a");
    // Folder a supplies entries 0 to 2, one face from Font.TTF and two from the collection, so the
    // face from the deeper folder comes at index 3.
    EXPECT_EQ(entries[3].group, FontGroup::Japanese);
    EXPECT_THAT(log.text(), ::testing::HasSubstr("debug cataloged 4 system font faces"));

    // The scan ran once: a font added later is not seen.
    write_file(root / "c.ttf", basic);
    // A second call on a database that has been scanned leaves the catalogue as it was: four
    // entries, not five.
    db.ensure_catalog();
    EXPECT_EQ(db.catalog.read([](const auto& c) { return c.size(); }), 4u);
}

TEST(Catalog, BackgroundScanFillsTheCatalogue) {
    TempDir root;
    write_file(root / "basic.ttf", fixture("basic.ttf"));
    // The thread may outlive the test body: the database is never destroyed, like the global one.
    static FontDb* const db = new FontDb(FontDb::with_font_dirs({root.path()}));
    db->scan_in_background();
    // Called while the background scan may still be running. The single entry checked next shows
    // that the two calls did not both add the face.
    db->ensure_catalog();
    EXPECT_EQ(db->catalog.read([](const auto& c) { return c.size(); }), 1u);
    db->scan_in_background();  // finished: does nothing
}

// Lists that must not wait (the interface's) leave the catalogue out until the scan has finished,
// and the background scan says when it has.
TEST(Catalog, ListsThatDoNotWaitLeaveOutAScanStillToRun) {
    TempDir root;
    write_file(root / "basic.ttf", fixture("basic.ttf"));
    static FontDb* const db = new FontDb(FontDb::with_font_dirs({root.path()}));
    // Static, like the database, so the callback still has something to write to if the wait below
    // gives up after 30 seconds and the test returns first.
    static std::atomic<bool> told{false};
    ScopedFonts quick = db->scoped(0);
    quick.wait_for_catalog = false;
    // Taken before a scan has been started. The check that follows shows that asking for this list
    // did not start one either.
    const std::vector<group::FamilyInfo> before = quick.family_infos();
    EXPECT_FALSE(db->catalog_scanned());
    db->scan_in_background([] { told = true; });
    // The scan runs on its own thread: waited for, bounded generously for a loaded machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!told && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stops the test here on failure, because c.at(0) below would throw on an empty catalogue.
    ASSERT_TRUE(told);
    EXPECT_TRUE(db->catalog_scanned());
    const std::string family = db->catalog.read([](const auto& c) { return c.at(0).family; });
    const auto listed = [&](const std::vector<group::FamilyInfo>& list) {
        return std::ranges::any_of(list, [&](const group::FamilyInfo& f) { return f.family == family; });
    };
    EXPECT_FALSE(listed(before));
    // The view made before the scan now lists the family: it looks at the catalogue when asked
    // rather than keeping what it saw at its creation.
    EXPECT_TRUE(listed(quick.family_infos()));
    EXPECT_FALSE(quick.styles(family).empty());
}

TEST(Catalog, FileReadsAreBounded) {
    Bytes han = fixture("group_han.ttf");
    Bytes ja = fixture("group_ja_spaces.ttf");
    Bytes huge_name = han;
    // One byte over 1 MiB (1,048,576). Without its names the file gives no face at all.
    set_table_length(huge_name, "name", 1'048'577);
    Bytes huge_cmap = han;
    // One byte over 4 MiB (4,194,304). The face is still listed, but its group drops from
    // SimplifiedChinese to Other, since the group of this font comes from the characters it maps.
    set_table_length(huge_cmap, "cmap", 4'194'305);
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<ScannedFace> faces;
        // Whether a read as long as the cmap table is expected among the recorded lengths.
        bool reads_cmap;
    } cases[] = {
        {"declares nothing: cmap read", han, {{"Fixture Han", "Regular", std::nullopt, FontGroup::SimplifiedChinese}}, true},
        {"declares Japanese: no cmap",
         ja,
         {{"Fixture Mincho", "Regular", "\xE6\x98\x8E\xE6\x9C\x9D\xE4\xBD\x93", FontGroup::Japanese}},
         false},
        {"name over 1 MiB", huge_name, {}, false},
        {"cmap over 4 MiB", huge_cmap, {{"Fixture Han", "Regular", std::nullopt, FontGroup::Other}}, false},
        {"eleven bytes", Bytes(han.begin(), han.begin() + 11), {}, false},
        {"not a font", Bytes(4096, 0xEE), {}, false},
    };
    for (Case& c : cases) {
        RecordingReader r{c.bytes, {}};
        EXPECT_EQ(file_face_names(r.reader()), c.faces) << c.what;
        std::uint64_t cmap_len = table_length(han, "cmap");
        EXPECT_EQ(std::ranges::count(r.lengths, cmap_len) > 0, c.reads_cmap) << c.what;
        // No single request may exceed 4 MiB, whatever length the file claims for a table.
        // Requests that the reader refused are included.
        for (std::uint64_t len : r.lengths) EXPECT_LE(len, 4'194'304u) << c.what;
    }
}

TEST(Catalog, CollectionsGiveAtMost256Faces) {
    // The members are 300 copies of one font, so the result also shows that faces with equal names
    // inside a collection are counted separately here.
    Bytes coll = make_collection({fixture("basic.ttf")}, 300);
    RecordingReader r{coll, {}};
    EXPECT_EQ(file_face_names(r.reader()).size(), 256u);
    Bytes claims_more = make_collection({fixture("basic.ttf")}, 2, 5);
    // The collection header takes 12 bytes and each member offset 4, so five claimed members need
    // 12 + 5 * 4 = 32 bytes. At 20 bytes two offsets are left, and the file is refused whole
    // instead of giving two faces.
    claims_more.resize(20);  // the offset table is cut short
    RecordingReader r2{claims_more, {}};
    EXPECT_TRUE(file_face_names(r2.reader()).empty());
}

TEST(Catalog, FcScanAgreesOnADebianFont) {
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    ASSERT_TRUE(fs::exists(dejavu)) << "fonts-dejavu-core is in scripts/install-deps";
    // fc-scan reads the same file independently and prints its first family and style as
    // "family|style", which is the form built from the catalogue entry below.
    FILE* pipe = popen(("fc-scan --format '%{family[0]}|%{style[0]}' " + dejavu.string()).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[256] = {};
    // Reads up to 255 bytes. The string is then built from the count that fread returned, so an
    // empty output gives an empty string and the comparison fails.
    std::size_t n = fread(buf, 1, sizeof buf - 1, pipe);
    pclose(pipe);
    std::string oracle(buf, n);
    TempDir root;
    // The folder holds just a link to the font, so the scan has to follow links to files to
    // produce its one entry.
    fs::create_symlink(dejavu, root / "DejaVuSans-Bold.ttf");
    FontDb db = FontDb::with_font_dirs({root.path()});
    db.ensure_catalog();
    auto entries = db.catalog.read([](const auto& c) { return c; });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].family + "|" + entries[0].style, oracle);
    EXPECT_EQ(entries[0].group, FontGroup::Other);
}

TEST(LoadCataloged, AddsOnlyStylesNotLoaded) {
    TempDir root;
    write_file(root / "Inter-Regular.ttf", compiled_font("Inter-Regular.ttf"));
    write_file(root / "Inter-Black.ttf", fixture("inter_black.ttf"));
    write_file(root / "other.ttf", fixture("basic.ttf"));
    FontDb db = FontDb::with_font_dirs({root.path()});
    // Counts the faces present before any file is loaded, the built-in Inter Regular among them.
    std::size_t before = db.loaded_faces().size();
    // Nothing has scanned the folder yet, so load_cataloged has to see to that itself. A family
    // found nowhere gives false.
    EXPECT_FALSE(db.load_cataloged("Nowhere Sans"));
    EXPECT_TRUE(db.load_cataloged("inter"));
    FaceList faces = db.loaded_faces();
    // Two Inter files lie in the folder but one face is added: Regular is already present as a
    // built-in face, so only Black is new. The family was asked for in lower case.
    ASSERT_EQ(faces.size(), before + 1);
    EXPECT_EQ(faces.back()->style, "Black");
    EXPECT_EQ(faces.back()->source, FontSource::system(root / "Inter-Black.ttf"));
    // The copy on disk must not take the place of the built-in face of the same style.
    EXPECT_EQ(db.scoped(0).find("Inter", "Regular")->source, FontSource::builtin());
    EXPECT_FALSE(db.load_cataloged("Inter"));  // read again, nothing new
    // other.ttf sits in the same folder and is catalogued, but loading one family leaves the
    // others alone.
    EXPECT_FALSE(db.is_loaded("Fixture Sans"));
}

TEST(LoadCataloged, SkipsOversizedAndSpecialFiles) {
    TempDir root;
    FontDb db = FontDb::with_font_dirs({root.path()});
    // Scans the folder while it is empty, so the catalogue holds exactly the entries pushed below
    // and no later scan adds to them.
    db.ensure_catalog();
    // One byte over 256 MiB.
    write_sparse(root / "big.ttf", fixture("basic.ttf"), (256ull << 20) + 1);
    // Opening a pipe that has no writer normally blocks a reader, so a loader that did not look at
    // the file type first could hang this test.
    ASSERT_EQ(mkfifo((root / "pipe.ttf").c_str(), 0600), 0);
    db.catalog.write([&](auto& c) {
        // Both entries carry the same family and style, so a single load_cataloged call comes
        // across both files.
        c.push_back({"Fixture Sans", "Book", root / "big.ttf", std::nullopt, FontGroup::Other});
        c.push_back({"Fixture Sans", "Book", root / "pipe.ttf", std::nullopt, FontGroup::Other});
    });
    EXPECT_FALSE(db.load_cataloged("Fixture Sans"));
    // At 4096 bytes the file is under the limit and still a readable font. The same entry now
    // loads, so the earlier refusal does not stick to the path.
    fs::resize_file(root / "big.ttf", 4096);
    EXPECT_TRUE(db.load_cataloged("Fixture Sans"));
}

TEST(FontFiles, ReadLimitedRefusesLargeAndSpecialFiles) {
    TempDir dir;
    write_file(dir / "exact", Bytes(100, 1));
    write_file(dir / "over", Bytes(101, 1));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        // nullopt means that the read is expected to succeed.
        std::optional<std::errc> error;
    } cases[] = {
        {"exact", std::nullopt},
        {"over", std::errc::file_too_large},
        {"fifo", std::errc::invalid_argument},
        {"folder", std::errc::invalid_argument},
        {"missing", std::errc::no_such_file_or_directory},
    };
    for (const Case& c : cases) {
        // The limit is inclusive: 100 bytes are read in full, 101 give file_too_large. The pipe
        // and the folder are refused for what they are, whatever their size.
        auto r = brivane::fonts::files::read_limited(dir / c.name, 100);
        if (c.error) EXPECT_EQ(r.error(), *c.error) << c.name;
        else EXPECT_EQ(r->size(), 100u) << c.name;
    }
    EXPECT_TRUE(brivane::fonts::files::has_font_extension("Font.TTF"));
    EXPECT_FALSE(brivane::fonts::files::has_font_extension(".otc"));
}

namespace {

// `font` with the tag of table `from` renamed to `to`.
Bytes renamed_table(Bytes font, const char* from, const char* to) {
    std::uint16_t n = get16(font, 4);
    for (std::size_t i = 0; i < n; ++i) {
        // The header takes 12 bytes and each table record 16, with the tag in the first four.
        // Record 3, for example, starts at 12 + 16 * 3 = 60.
        std::size_t rec = 12 + 16 * i;
        if (std::string(font.begin() + rec, font.begin() + rec + 4) == from) std::copy_n(to, 4, font.begin() + rec);
    }
    return font;
}

}  // namespace

// The scan catalogues only faces the loader can open: a face that is catalogued but never loads
// would make every lookup of its family read the whole file again.
TEST(Catalog, ScanLeavesOutFacesTheLoaderRefuses) {
    const Bytes basic = fixture("basic.ttf");
    Bytes short_head = basic;
    // A head table is 54 bytes long, so this is one byte short.
    set_table_length(short_head, "head", 53);
    Bytes hhea_past_end = basic;
    // Looks for the hhea record and moves the table's start, kept 8 bytes into the record, to 10
    // bytes before the end of the file. The table needs 36 bytes, so it would run 26 past the end.
    for (std::size_t i = 0; i < get16(basic, 4); ++i) {
        std::size_t rec = 12 + 16 * i;
        if (std::string(basic.begin() + rec, basic.begin() + rec + 4) == "hhea")
            put32(hhea_past_end, rec + 8, std::uint32_t(basic.size() - 10));
    }
    Bytes bad_version = basic;
    // The first four bytes tell which kind of font file this is, and this value is none of the
    // known ones.
    put32(bad_version, 0, 0x12345678);
    // The offsets of a million members would take 4,000,000 bytes after the 12-byte header, far
    // more than the file has.
    Bytes few_offsets = make_collection({basic}, 2, 1'000'000);  // claims more members than it holds
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t faces;
    } cases[] = {
        {"intact", basic, 1},
        {"maxp renamed", renamed_table(basic, "maxp", "maxq"), 0},
        {"no hhea", renamed_table(basic, "hhea", "hheb"), 0},
        {"head too short", short_head, 0},
        {"hhea past the end", hhea_past_end, 0},
        {"not an OpenType version", bad_version, 0},
        {"collection offset table past the end", few_offsets, 0},
        {"collection", make_collection({basic, fixture("cff.otf")}, 2), 2},
    };
    for (const Case& c : cases) {
        // The scan's reader and the loader work on the same bytes and must reach the same count,
        // so that a face is neither catalogued in vain nor missed.
        RecordingReader r{c.bytes, {}};
        EXPECT_EQ(file_face_names(r.reader()).size(), c.faces) << c.what;
        EXPECT_EQ(enumerate_faces(c.bytes).size(), c.faces) << c.what << ": the loader agrees";
    }

    TempDir root;
    // The same rule checked through a real scan: the damaged file leaves no entry, and its
    // neighbour is unaffected.
    write_file(root / "damaged.ttf", renamed_table(basic, "maxp", "maxq"));
    write_file(root / "intact.ttf", basic);
    FontDb db = FontDb::with_font_dirs({root.path()});
    db.ensure_catalog();
    auto entries = db.catalog.read([](const auto& c) { return c; });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, root / "intact.ttf");
}

// A catalogued file whose read made no face is read once per run while it stays unchanged.
TEST(LoadCataloged, RemembersFilesThatMakeNoFace) {
    TempDir root;
    const Bytes basic = fixture("basic.ttf");
    const fs::path path = root / "damaged.ttf";
    write_file(path, renamed_table(basic, "maxp", "maxq"));  // the same size as the intact font
    FontDb db = FontDb::with_font_dirs({root.path()});
    db.ensure_catalog();
    // The scan left this file out, so the entry is pushed by hand to make load_cataloged read it.
    db.catalog.write([&](auto& c) { c.push_back({"Fixture Sans", "Book", path, std::nullopt, FontGroup::Other}); });
    EXPECT_FALSE(db.load_cataloged("Fixture Sans"));
    auto stamp = file_stamp(path);
    ASSERT_TRUE(stamp);
    // The path is remembered together with the stamp, so the refusal applies to this state of the
    // file and not to the path for good.
    EXPECT_TRUE(db.unused_files.contains(path, *stamp));

    // Mended in place with the size and time it had: still taken as the file that made nothing.
    write_file(path, basic);
    // Writing the file moved its modification time. Setting it back makes the stamp match the
    // remembered one although the contents are now a good font.
    fs::last_write_time(path, stamp->modified);
    EXPECT_FALSE(db.load_cataloged("Fixture Sans"));
    // The family is still not loaded, so the lookup answers with Source Sans 3 instead of failing.
    EXPECT_EQ(db.scoped(0).face("Fixture Sans", "Book")->family, "Source Sans 3");

    // A new modification time makes it a new file.
    fs::last_write_time(path, stamp->modified + std::chrono::seconds(5));
    EXPECT_TRUE(db.load_cataloged("Fixture Sans"));
    EXPECT_EQ(db.scoped(0).face("Fixture Sans", "Book")->family, "Fixture Sans");
}

// The coverage record of a file lists every character its faces cover, from the character maps alone.
TEST(Catalog, FileCoverageListsWhatTheFacesCover) {
    Bytes cmap_past_end = fixture("group_kana_hangul.ttf");
    // The table starts after the directory, so a length equal to the whole file must reach past
    // its end.
    set_table_length(cmap_past_end, "cmap", std::uint32_t(cmap_past_end.size()));
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"basic", fixture("basic.ttf")},
        {"CFF", fixture("cff.otf")},
        {"variable", fixture("variable.ttf")},
        {"symbol map", fixture("symbol.ttf")},
        {"kana and hangul", fixture("group_kana_hangul.ttf")},
        {"collection", make_collection({fixture("chain_DejaVuSans-Regular.ttf"), fixture("cff.otf"),
                                        fixture("chain_FixtureSymbols-Regular.ttf")},
                                       3)},
        {"character map running past the end", cmap_past_end},
        {"not a font", Bytes(4096, 0xEE)},
    };
    for (const Case& c : cases) {
        RecordingReader r{c.bytes, {}};
        std::vector<CharRange> ranges = file_coverage(r.reader(), c.bytes.size());
        std::set<char32_t> listed;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_LE(ranges[i].first, ranges[i].last) << c.what;
            if (i > 0) {
                // At least one character must lie between two ranges. 1-3 followed by 4-6 fails,
                // as 4 is not greater than 3 + 1: the two should have been merged into 1-6.
                EXPECT_GT(ranges[i].first, ranges[i - 1].last + 1) << c.what << ": sorted and merged";
            }
            for (char32_t ch = ranges[i].first; ch <= ranges[i].last; ++ch) listed.insert(ch);
        }
        std::set<char32_t> covered;
        auto buffer = std::make_shared<const std::vector<std::uint8_t>>(c.bytes);
        // Builds the expected set through the loader, from the characters of each face in the
        // file, to compare with the record made from reads alone.
        for (const FaceEntry& e : enumerate_faces(c.bytes)) {
            auto face = make_face(FontBytes::shared(buffer), FontSource::builtin(), e.index, e.family, e.style, {});
            ASSERT_TRUE(face) << c.what;
            for (auto [ch, glyph] : face->chars()) covered.insert(ch);
        }
        // A character missing from the record would keep fallback from opening a file that has it,
        // so this direction allows no exception. std::ranges::includes needs sorted input, which
        // std::set provides.
        EXPECT_TRUE(std::ranges::includes(listed, covered)) << c.what;
        // Only characters mapped to the missing glyph may be listed beyond them.
        for (char32_t ch : listed) {
            if (!covered.contains(ch)) {
                EXPECT_EQ(ch, U'B') << c.what;
            }
        }
        // If no face covered anything, a record listing just U+0042 would pass the loop above, but
        // it fails here.
        EXPECT_EQ(listed.empty(), covered.empty()) << c.what;
        FileCoverage record{"x.ttf", ranges};
        for (char32_t ch : covered) EXPECT_TRUE(record.covers(ch)) << c.what;
        EXPECT_FALSE(record.covers(0x0E01)) << c.what;
        // Even where the directory claims a longer cmap, no request may be larger than the file
        // itself.
        for (std::uint64_t len : r.lengths) EXPECT_LE(len, c.bytes.size()) << c.what;
    }
}

// The catalogue stage of fallback builds the coverage records on its first search and then opens
// only files whose record lists the character; like the catalogue, the records are not refreshed.
TEST(Fallback, CatalogueStageReadsOnlyFilesThatMapTheCharacter) {
    TempDir root;
    write_file(root / "a.ttf", fixture("chain_FixtureSymbols-Regular.ttf"));  // U+2604
    write_file(root / "b.ttf", fixture("basic.ttf"));                          // U+1F600 among others
    // Sparse, with a size of 52,428,800 bytes. It maps the same character as a.ttf, so its absence
    // from the records is down to its size.
    write_sparse(root / "c.ttf", fixture("chain_FixtureSymbols-Regular.ttf"), 50u << 20);
    FontDb db = FontDb::with_font_dirs({root.path()});
    ScopedFonts view = db.scoped(0);
    // This first search makes the records that are examined next. It comes up empty, so no font is
    // loaded by it.
    EXPECT_EQ(view.fallback_for(0x0E01, 0, std::nullopt), nullptr);  // mapped nowhere

    const std::vector<FileCoverage>& records = db.catalog_coverage();
    ASSERT_EQ(records.size(), 2u);  // the 50 MiB file is left out
    EXPECT_EQ(records[0].path, root / "a.ttf");
    // Both ends of a range are included, so a single character has first equal to last.
    EXPECT_EQ(records[0].ranges, (std::vector<CharRange>{{0x2604, 0x2604}}));
    EXPECT_EQ(records[1].path, root / "b.ttf");
    EXPECT_TRUE(records[1].covers(0x1F600));

    // a.ttf now maps U+2603 only; its record still says U+2604, so U+2603 does not open it.
    write_file(root / "a.ttf", fixture("chain_DejaVuSans-Regular.ttf"));
    // The scan and the records were both made before the rewrite, so neither the file's new family
    // name nor its new character leads to it.
    EXPECT_EQ(view.fallback_for(0x2603, 0, std::nullopt), nullptr);
    EXPECT_FALSE(db.is_loaded("DejaVu Sans"));

    // The search still works for a file whose record does list the character, and b.ttf is loaded
    // as a system font.
    auto smile = view.fallback_for(0x1F600, 0, std::nullopt);
    ASSERT_TRUE(smile);
    EXPECT_EQ(smile->family, "Fixture Sans");
    EXPECT_EQ(smile->source, FontSource::system(root / "b.ttf"));
}

}  // namespace catalog_test
