/*
 * Imports whole IDML packages built in memory and checks the resulting document or the error
 * message. `zip_of` packs name and content pairs into an archive, and `outcome` folds an import
 * into one string so that successes and refusals can share a table. The tests cover which packages
 * are refused, how the parts named by the designmap are joined to it, and how size and node limits
 * apply. The last test leaves archives aside and looks up linked files in a real temporary folder,
 * which it fills first and deletes at the end.
 */
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "doc/document.h"
#include "idml/import_package.h"
#include "pkg/zip.h"

namespace import_package_test {

using namespace brivane;
using namespace brivane::idml::import_;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entries are written in the order given, which lets a test set archive order apart from reference
// order. If packing fails, the failure is recorded and empty bytes are returned, so the caller
// carries on.
std::vector<std::uint8_t> zip_of(const Entries& entries) {
    // The empty archive: its end record alone.
    if (entries.empty()) return {'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    pkg::ZipWriter w;
    for (const auto& [name, bytes] : entries) w.add_owned(name, bytes, pkg::ZipWriter::Method::Deflate);
    auto out = w.finish();
    EXPECT_TRUE(out) << (out ? "" : out.error().message());
    return out ? *out : std::vector<std::uint8_t>{};
}

// A reader that finds no file, so these imports depend on the archive alone.
const LinkedFileReader NOTHING = [](std::string_view) { return std::optional<doc::AssetBytes>(); };

// The bounds run top, left, bottom, right, so this page is 20 wide and 10 high; the splice test
// recognises the part by that width.
const std::string SPREAD_PART = R"(<idPkg:Spread><Spread><Page GeometricBounds="0 0 10 20"/></Spread></idPkg:Spread>)";
// The title comes from Name without its extension, here "Plan"; a designmap without a Name gives
// "Untitled".
const std::string DESIGNMAP = R"(<Document Name="Plan.indd"><idPkg:Spread src="Spreads/S.xml"/></Document>)";

// Returns "ok " and the title, or the error's message, so one string comparison covers both
// results.
std::string outcome(const Entries& entries, const pkg::Limits& limits = {}) {
    const auto d = import_idml_with(zip_of(entries), NOTHING, limits);
    return d ? "ok " + d->title : d.error().message();
}

// The mimetype entry may be absent and may end in a newline, but a different type is refused. The
// designmap's root is matched without its prefix, so `x:Document` passes and `Book` does not.
TEST(ImportPackage, EntryChecks) {
    const std::string mime = "application/vnd.adobe.indesign-idml-package";
    const struct {
        Entries entries;
        const char* want;  // "ok {title}", or the error (a prefix ending in "…")
    } cases[] = {
        {{{"designmap.xml", DESIGNMAP}, {"Spreads/S.xml", SPREAD_PART}}, "ok Plan"},
        {{{"mimetype", mime + "\n"}, {"designmap.xml", DESIGNMAP}, {"Spreads/S.xml", SPREAD_PART}}, "ok Plan"},
        {{{"mimetype", "application/zip"}, {"designmap.xml", DESIGNMAP}},
         "not an IDML package: unexpected mimetype `application/zip`"},
        {{{"mimetype", mime}, {"Spreads/S.xml", SPREAD_PART}}, "not an IDML package: missing designmap.xml"},
        {{}, "not an IDML package: missing designmap.xml"},
        {{{"designmap.xml", R"(<x:Document><idPkg:Spread src="Spreads/S.xml"/></x:Document>)"},
          {"Spreads/S.xml", SPREAD_PART}},
         "ok Untitled"},
        {{{"designmap.xml", "<Book/>"}}, "not an IDML package: designmap root is <Book>"},
        {{{"designmap.xml", "<Document"}}, "IDML part designmap.xml: …"},
        {{{"designmap.xml", DESIGNMAP}, {"Spreads/S.xml", "<Spread>"}}, "IDML part Spreads/S.xml: …"},
        // A missing part is skipped; a folder entry is never a part.
        {{{"designmap.xml", R"(<Document><idPkg:Story src="Stories/none.xml"/><idPkg:Spread/>
            <idPkg:Spread src="Spreads/S.xml"/></Document>)"},
          {"Spreads/S.xml", SPREAD_PART}},
         "ok Untitled"},
        {{{"designmap.xml", R"(<Document><idPkg:Spread src="Spreads/"/></Document>)"}, {"Spreads/", SPREAD_PART}},
         "invalid IDML document: document has no spreads"},
    };
    for (const auto& c : cases) {
        const std::string got = outcome(c.entries);
        std::string_view want = c.want;
        // The mark stands for parser text that the table leaves open. It takes several bytes in
        // UTF-8, so its `size()` is removed and not a single character.
        if (want.ends_with("…")) {
            want.remove_suffix(std::string_view("…").size());
            EXPECT_TRUE(got.starts_with(want)) << got;
        } else {
            EXPECT_EQ(got, want);
        }
    }
    // The signature of a ZIP local file header, cut off right after it: broken archives must come
    // back as a package error too.
    const std::vector<std::uint8_t> junk{'P', 'K', 3, 4, 0, 0};
    const auto d = import_idml_with(junk, NOTHING);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().message().starts_with("not an IDML package: ")) << d.error().message();
}

// A referenced part acts as if its content stood at the place of the reference, so among repeated
// settings the later one in designmap order wins.
TEST(ImportPackage, PartsSpliceWhereTheyStand) {
    const std::string prefs = R"(<idPkg:Preferences><DocumentPreference PageWidth="200"/></idPkg:Preferences>)";
    // Only the designmap varies between calls; the preferences part always says 200.
    const auto width = [&](const std::string& map) {
        const auto d = import_idml_with(
            zip_of({{"designmap.xml", map}, {"P.xml", prefs}, {"Spreads/S.xml", SPREAD_PART}}), NOTHING);
        // The lambda returns a value, so gtest's ASSERT macros can't be used in it. The fallback
        // 0.0 matches neither expected width.
        EXPECT_TRUE(d) << map;
        return d ? d->settings->pageWidth : 0.0;
    };
    // The part's 200 comes first and the designmap's own 300 overrides it; the next check swaps
    // the two and gets 200.
    EXPECT_EQ(width(R"(<Document><idPkg:Preferences src="P.xml"/><DocumentPreference PageWidth="300"/>
        <idPkg:Spread src="Spreads/S.xml"/></Document>)"),
              300);
    EXPECT_EQ(width(R"(<Document><DocumentPreference PageWidth="300"/><idPkg:Preferences src="P.xml"/>
        <idPkg:Spread src="Spreads/S.xml"/></Document>)"),
              200);

    // Spreads come in the order of their references, whatever the archive's order.
    const auto d = import_idml_with(
        zip_of({{"B.xml", R"(<idPkg:Spread><Spread><Page GeometricBounds="0 0 10 30"/></Spread></idPkg:Spread>)"},
                {"designmap.xml", R"(<Document><idPkg:Spread src="A.xml"/><idPkg:Spread src="B.xml"/></Document>)"},
                {"A.xml", SPREAD_PART}}),
        NOTHING);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->spreads.size(), 2u);
    // The widths tell the parts apart: A.xml is 20 wide and B.xml 30, though B.xml comes first in
    // the archive.
    EXPECT_EQ(d->spreads[0]->pages[0].width, 20);
    EXPECT_EQ(d->spreads[1]->pages[0].width, 30);
    EXPECT_TRUE(d->check());
}

// Nothing refers to `big.bin`, yet its 100000 bytes refuse the whole package, so limits cover
// every entry and not just the parts in use.
TEST(ImportPackage, BoundsRefuseThePackage) {
    const Entries entries{
        {"designmap.xml", DESIGNMAP}, {"Spreads/S.xml", SPREAD_PART}, {"big.bin", std::string(100000, 'a')}};
    pkg::Limits entry;
    entry.entry_bytes = 50000;
    EXPECT_EQ(outcome(entries, entry), "not an IDML package: `big.bin` is too large");
    pkg::Limits count;
    count.entries = 2;
    EXPECT_EQ(outcome(entries, count), "not an IDML package: more than 2 entries");
    // A long run of one letter deflates to very little, so the entry unpacks to far more than
    // twice its packed size.
    pkg::Limits ratio;
    ratio.free_bytes = 1000;
    ratio.ratio = 2;
    EXPECT_TRUE(outcome(entries, ratio).starts_with("not an IDML package: ")) << outcome(entries, ratio);

    // One node budget for the designmap and every part.
    pkg::xml::Limits nodes;
    // The designmap has 2 elements and the spread part 3. Either fits within 4 alone but together
    // they make 5, so the error names the part read second.
    nodes.nodes = 4;
    const auto d = import_idml_with(zip_of(entries), NOTHING, {}, nodes);
    ASSERT_FALSE(d);
    EXPECT_TRUE(d.error().message().starts_with("IDML part Spreads/S.xml: ")) << d.error().message();
}

TEST(ImportPackage, LinkedFileReaders) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(testing::TempDir()) / "import_package_test";
    // An output stream doesn't create folders, so these have to exist before the files are
    // written.
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "a.png", std::ios::binary) << "png!";
    std::ofstream(dir / "sub" / "b.txt", std::ios::binary) << "b";
    // What a package moved from elsewhere holds: a file beside it and one in its Links/ folder.
    fs::create_directories(dir / "sub" / "Links");
    std::ofstream(dir / "sub" / "c.png", std::ios::binary) << "c";
    std::ofstream(dir / "sub" / "Links" / "l.png", std::ios::binary) << "links";
    // Shows a missing result and a null pointer alike as "-", which keeps them apart from the real
    // contents.
    const auto text = [](const std::optional<doc::AssetBytes>& b) {
        return b && *b ? std::string((*b)->begin(), (*b)->end()) : std::string("-");
    };
    // `doc.idml` is never created: only the folder in its path matters to the reader.
    const LinkedFileReader beside = default_reader_beside(dir / "sub" / "doc.idml");
    const LinkedFileReader bare = default_reader_beside("doc.idml");
    const struct {
        const LinkedFileReader* reader;
        std::string path;
        const char* want;
    } cases[] = {
        {&beside, "b.txt", "b"},
        {&beside, "../a.png", "png!"},
        {&beside, (dir / "a.png").string(), "png!"},
        {&beside, "", "-"},
        {&beside, (dir / "sub").string(), "-"},  // a folder
        {&beside, "missing.png", "-"},
        // Missing where the link says: the same name beside the package, then in its Links/.
        {&beside, "/nowhere/at/all/c.png", "c"},
        {&beside, "/nowhere/at/all/l.png", "links"},
        {&beside, "gone/l.png", "links"},
        {&bare, "/nowhere/at/all/l.png", "-"},  // no folder to look in
        {&bare, "a.png", "-"},  // no folder: relative paths name nothing
        {&bare, (dir / "a.png").string(), "png!"},
    };
    // A path is tried as given first, with relative ones starting from the package's folder.
    // `gone/l.png` fails there, then as `l.png` beside the package, and is found in Links.
    for (const auto& c : cases) EXPECT_EQ(text((*c.reader)(c.path)), c.want) << c.path;
    // With no package to start from, only absolute paths can be read, just as with the bare file
    // name above.
    EXPECT_EQ(text(default_reader("a.png")), "-");
    EXPECT_EQ(text(default_reader((dir / "a.png").string())), "png!");
    // The checks above are all non-fatal, so a failed one doesn't keep the folder from being
    // removed.
    fs::remove_all(dir);
}

}  // namespace import_package_test
