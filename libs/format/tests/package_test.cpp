#include "format/package.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/anchored.h"
#include "doc/nesting.h"
#include "doc/new_document.h"
#include "doc/notes.h"
#include "doc/table.h"
#include "doc/resources.h"
#include "json/record.h"
#include "json/utf8.h"

namespace package_test {

namespace {

using namespace brivane;
using namespace brivane::format;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

doc::Document sample() {
    doc::NewDocument nd;
    nd.name = "Sample";
    nd.pages = 2;
    doc::Document d = doc::Document::new_(nd);
    auto add = [&](std::uint64_t id, std::string name, std::string mime, Bytes data) {
        doc::Asset a;
        a.id = doc::AssetId{id};
        a.name = std::move(name);
        a.mime = std::move(mime);
        a.bytes = std::make_shared<const Bytes>(std::move(data));
        d.assets[a.id] = std::make_shared<doc::Asset>(std::move(a));
    };
    add(5, "Photo.PNG", "image/png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    add(9, "drawing.svg", "image/svg+xml", Bytes(3000, 'a'));
    return d;
}

std::string text_of(const doc::Document& d) { return *json::to_file_text(d); }

// A zip of the given entries, in order, each stored or deflated.
Bytes make_zip(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate = false) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
        const auto i = zip_file_add(z, name.c_str(), s, 0);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
    }
    zip_close(z);
    zip_source_open(buffer);
    Bytes out;
    char chunk[65536];
    for (zip_int64_t n; (n = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        out.insert(out.end(), chunk, chunk + n);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

const std::string META = R"({"format": 1, "generator": "test"})";

std::string error_of(const Bytes& b, const Limits& limits = {}) {
    auto r = from_bytes(b, limits);
    return r ? std::string("(opened)") : r.error().message();
}

std::string run(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    out += "\nexit " + std::to_string(::pclose(p));
    return out;
}

fs::path temp_dir(const char* name) {
    fs::path dir = fs::path(::testing::TempDir()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(Package, RoundTripKeepsJsonAndAssetBytes) {
    const doc::Document d = sample();
    auto bytes = save(d);
    ASSERT_TRUE(bytes) << bytes.error().message();
    auto opened = from_bytes(*bytes);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_TRUE(opened->warnings.empty());
    EXPECT_EQ(text_of(opened->document), text_of(d));
    ASSERT_EQ(opened->document.assets.size(), 2u);
    for (const auto& [id, asset] : d.assets)
        EXPECT_EQ(*opened->document.assets.at(id)->bytes, *asset->bytes) << id.value;
}

// Each way of nesting taken to the model's limit, written and read back: tables in cells, a
// note, an object anchored in text, groups. What the model holds, the reader reads.
doc::Item group_around(std::uint64_t id, doc::Item member) {
    doc::Item g = doc::Item::new_(doc::ItemId(id), member.layer, doc::Shape::Group, {});
    doc::Content::Group group;
    group.items.push_back(doc::make_shared_part<doc::Item>(std::move(member)));
    g.content = std::move(group);
    return g;
}

TEST(Package, DeepestNestingTheModelHoldsReadsBack) {
    using doc::MAX_NESTING;
    struct Case {
        const char* name;
        std::size_t tables;  // tables nested in the frame's story
        bool note;           // a footnote in the innermost cell
        std::size_t groups;  // groups in the object anchored innermost, or on the spread
    };
    const Case cases[] = {
        {"tables", MAX_NESTING, false, 0},
        {"tables, a note, an anchored group", MAX_NESTING - 3, true, 1},
        {"groups on the spread", 0, false, MAX_NESTING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc::Document d = sample();
        const doc::LayerId layer = d.layers.front().id;
        auto added = d.add_text_frame(doc::SpreadRef::doc(0), {36, 36, 300, 300}, layer, "x", doc::ParaFormat{});
        ASSERT_TRUE(added);
        doc::Item item = doc::Item::new_(doc::ItemId(++d.nextId), layer, doc::Shape::Rectangle, {});
        for (std::size_t i = 0; i < c.groups; ++i) item = group_around(++d.nextId, std::move(item));
        // Built from the innermost story out.
        doc::Story inner = doc::Story::new_(doc::StoryId{0});
        if (c.note) {
            doc::Story text = doc::Story::new_(doc::StoryId{0});
            text.insert_object(0, doc::AnchoredObject{std::move(item), {}});
            const std::uint64_t id = inner.insert_note(0, "", doc::ParaFormat{});
            inner.note_mut(id)->text = std::move(text);
        }
        for (std::size_t i = c.tables; i > 0; --i) {
            doc::Table t = doc::Table::new_(i, 1, 1, 0, 0, 100);
            t.cells[0].text = std::move(inner);
            inner = doc::Story::new_(doc::StoryId{0});
            inner.insert_table(0, std::move(t));
        }
        doc::Story& story = doc::make_mut(d.stories[added->second]);
        if (c.tables > 0) story.insert_table(0, doc::Table(*inner.tables.begin()->second));
        else doc::make_mut(d.spreads.mut(0)).items.push_back(doc::make_shared_part<doc::Item>(std::move(item)));
        const std::size_t depth = c.tables > 0 ? doc::nesting_depth(story) : d.spreads[0]->items.back()->group_depth();
        ASSERT_EQ(depth, MAX_NESTING);
        auto bytes = save(d);
        ASSERT_TRUE(bytes) << bytes.error().message();
        auto back = from_bytes(*bytes);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(text_of(back->document), text_of(d));
    }
}

TEST(Package, BareJsonDocument) {
    const doc::Document d = sample();
    const std::string text = text_of(d);
    auto opened = from_bytes(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(text_of(opened->document), text);
}

TEST(Package, LayoutSeenByOtherReaders) {
    auto bytes = save(sample());
    ASSERT_TRUE(bytes);
    const fs::path file = temp_dir("layout") / "doc.qdrl";
    ASSERT_TRUE(write_file(file, *bytes));
    // The mimetype comes first and stored, readable at a fixed offset as in other zip formats.
    ASSERT_GT(bytes->size(), 38 + MIMETYPE.size());
    EXPECT_EQ(std::string(bytes->begin() + 30, bytes->begin() + 38), "mimetype");
    EXPECT_EQ((*bytes)[8], 0);  // method: stored
    EXPECT_EQ(std::string(bytes->begin() + 38, bytes->begin() + 38 + static_cast<long>(MIMETYPE.size())), MIMETYPE);
    EXPECT_EQ(run("unzip -Z1 " + file.string()),
              "mimetype\nmeta.json\ndocument.json\nassets/5.png\nassets/9.svg\n\nexit 0");
    const std::string python =
        "import zipfile,sys,json\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "i={x.filename:x for x in z.infolist()}\n"
        "print(z.read('mimetype').decode(), i['mimetype'].compress_type, i['document.json'].compress_type,"
        " i['assets/5.png'].compress_type, i['assets/9.svg'].compress_type,"
        " json.loads(z.read('meta.json'))['format'], json.loads(z.read('document.json'))['title'])\n";
    const fs::path script = file.parent_path() / "check.py";
    std::ofstream(script) << python;
    EXPECT_EQ(run("python3 " + script.string() + " " + file.string()),
              "application/vnd.brivane+zip 0 8 0 8 1 Sample\n\nexit 0");
}

TEST(Package, DamagedInputs) {
    auto good = save(sample());
    ASSERT_TRUE(good);
    const std::string doc_text = text_of(sample());
    Bytes truncated(good->begin(), good->begin() + static_cast<long>(good->size() / 2));
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += '[';
    const std::pair<Bytes, std::string> cases[] = {
        {truncated, "not a Brivane document: "},
        {make_zip({{"mimetype", "application/zip"}, {"meta.json", META}, {"document.json", doc_text}}),
         "not a Brivane document: the mimetype is not application/vnd.brivane+zip"},
        {make_zip({{"meta.json", META}, {"document.json", doc_text}}), "not a Brivane document: no `mimetype`"},
        {make_zip({{"mimetype", std::string(MIMETYPE)}, {"meta.json", META}}),
         "not a Brivane document: no `document.json`"},
        {make_zip(
             {{"mimetype", std::string(MIMETYPE)}, {"meta.json", R"({"format": "1"})"}, {"document.json", doc_text}}),
         "not a Brivane document: `meta.json` has no integer `format`"},
        {make_zip(
             {{"mimetype", std::string(MIMETYPE)}, {"meta.json", R"({"format": 2})"}, {"document.json", doc_text}}),
         "document is from a newer Brivane (format 2); please update"},
        {make_zip({{"mimetype", std::string(MIMETYPE)}, {"meta.json", META}, {"document.json", deep}}),
         "recursion limit exceeded at line 1 column 257"},
        {make_zip({{"mimetype", std::string(MIMETYPE)}, {"meta.json", META}, {"document.json", "{}"}}),
         "missing field `title`"},
        {Bytes{'{', '"', 't'}, ""},  // a bare JSON text that stops short: the reader's message
        // A format number is named as the file writes it.
        {make_zip({{"mimetype", std::string(MIMETYPE)},
                   {"meta.json", R"({"format": 18446744073709551615})"},
                   {"document.json", doc_text}}),
         "document is from a newer Brivane (format 18446744073709551615); please update"},
        {make_zip(
             {{"mimetype", std::string(MIMETYPE)}, {"meta.json", R"({"format": -3})"}, {"document.json", doc_text}}),
         "not a Brivane document: unknown format -3"},
        {make_zip(
             {{"mimetype", std::string(MIMETYPE)}, {"meta.json", R"({"format": 0})"}, {"document.json", doc_text}}),
         "not a Brivane document: unknown format 0"},
    };
    for (const auto& [input, expected] : cases) {
        const std::string got = error_of(input);
        EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
        EXPECT_NE(got, "(opened)");
    }
}

TEST(Package, BoundsOnEntriesAndSizes) {
    const std::string doc_text = text_of(sample());
    // One entry more than the bound allows.
    Limits few;
    few.entries = 4;
    const Bytes five = make_zip({{"mimetype", std::string(MIMETYPE)},
                                 {"meta.json", META},
                                 {"document.json", doc_text},
                                 {"a", "1"},
                                 {"b", "2"}});
    EXPECT_EQ(error_of(five, few), "not a Brivane document: more than 4 entries");
    few.entries = 5;
    EXPECT_EQ(error_of(five, few), "(opened)");

    // A bomb: a few kilobytes that inflate to megabytes.
    std::string padded = doc_text;
    padded.insert(1, std::string(4 << 20, ' '));
    const Bytes bomb =
        make_zip({{"mimetype", std::string(MIMETYPE)}, {"meta.json", META}, {"document.json", padded}}, true);
    ASSERT_LT(bomb.size(), 64u << 10);
    Limits tight;
    tight.free_bytes = 1 << 20;
    EXPECT_EQ(error_of(bomb, tight), "not a Brivane document: the entries are too large for the file");
    EXPECT_EQ(error_of(bomb), "(opened)");  // within the first 64 MiB
    Limits small_entry;
    small_entry.entry_bytes = 1 << 20;
    EXPECT_EQ(error_of(bomb, small_entry), "not a Brivane document: `document.json` is too large");
}

TEST(Package, DeclaredSizesThatLieAreCaughtWhileInflating) {
    const std::string doc_text = text_of(sample());
    Bytes z = make_zip({{"mimetype", std::string(MIMETYPE)}, {"meta.json", META}, {"document.json", doc_text}});
    // Shrink document.json's sizes in its local header and its central-directory record, alike
    // so the two agree: the entry then holds more than it says.
    const std::string name = "document.json";
    auto patch = [&](std::uint8_t kind, std::size_t name_at, std::size_t sizes_at) {
        for (std::size_t i = 0; i + name_at + name.size() <= z.size(); ++i)
            if (z[i] == 'P' && z[i + 1] == 'K' && z[i + 2] == kind && z[i + 3] == kind + 1 &&
                std::string(z.begin() + static_cast<long>(i + name_at),
                            z.begin() + static_cast<long>(i + name_at + name.size())) == name)
                for (std::size_t k : {sizes_at, sizes_at + 4}) {
                    z[i + k] = 10;
                    z[i + k + 1] = z[i + k + 2] = z[i + k + 3] = 0;
                }
    };
    patch(3, 30, 18);
    patch(1, 46, 20);
    EXPECT_EQ(error_of(z), "not a Brivane document: `document.json`: CRC error");

    // Deflated, with only the inflated size shrunk: more comes out than it says, and the
    // message names the entry once.
    z = make_zip({{"mimetype", std::string(MIMETYPE)}, {"meta.json", META}, {"document.json", doc_text}}, true);
    auto patch_inflated = [&](std::uint8_t kind, std::size_t name_at, std::size_t size_at) {
        for (std::size_t i = 0; i + name_at + name.size() <= z.size(); ++i)
            if (z[i] == 'P' && z[i + 1] == 'K' && z[i + 2] == kind && z[i + 3] == kind + 1 &&
                std::string(z.begin() + static_cast<long>(i + name_at),
                            z.begin() + static_cast<long>(i + name_at + name.size())) == name) {
                z[i + size_at] = 10;
                z[i + size_at + 1] = z[i + size_at + 2] = z[i + size_at + 3] = 0;
            }
    };
    patch_inflated(3, 30, 22);
    patch_inflated(1, 46, 24);
    EXPECT_EQ(error_of(z), "not a Brivane document: `document.json`: larger than it says");
}

// Packages as Python's zipfile writes them: `attributes` are an entry's external attributes
// (the Unix mode in the high 16 bits). Each case writes the three entries, document.json with
// the given attributes, plus any extra entries.
Bytes python_zip(const fs::path& dir, const std::string& doc_text, unsigned attributes,
                 const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    std::ofstream(dir / "document.json", std::ios::binary) << doc_text;
    std::string script =
        "import zipfile,sys,warnings\n"
        "warnings.simplefilter('ignore')\n"
        "z=zipfile.ZipFile(sys.argv[1],'w')\n"
        "z.writestr('mimetype','" + std::string(MIMETYPE) + "')\n"
        "z.writestr('meta.json','{\"format\": 1}')\n"
        "i=zipfile.ZipInfo('document.json')\n"
        "i.external_attr=" + std::to_string(attributes) + "\n"
        "z.writestr(i,open(sys.argv[2],'rb').read())\n";
    for (const auto& [name, content] : extra) script += "z.writestr('" + name + "','" + content + "')\n";
    script += "z.close()\n";
    std::ofstream(dir / "make.py") << script;
    const fs::path out = dir / "made.zip";
    fs::remove(out);
    const std::string said =
        run("python3 " + (dir / "make.py").string() + " " + out.string() + " " + (dir / "document.json").string());
    EXPECT_EQ(said, "\nexit 0");
    std::ifstream in(out, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(Package, OtherWritersAndEntryKinds) {
    const fs::path dir = temp_dir("python");
    const std::string doc_text = text_of(sample());
    const std::string not_regular = "not a Brivane document: `document.json` is not a regular file";
    struct Case {
        const char* what;
        unsigned attributes;
        std::vector<std::pair<std::string, std::string>> extra;
        std::string expected;
    };
    const Case cases[] = {
        {"writestr's default: permission bits, no type", 0600u << 16, {}, "(opened)"},
        {"no attributes at all", 0, {}, "(opened)"},
        {"a regular file", 0100644u << 16, {}, "(opened)"},
        {"a symbolic link", 0120777u << 16, {}, not_regular},
        {"a folder", 0040755u << 16, {}, not_regular},
        {"a character device", 0020644u << 16, {}, not_regular},
        {"a FIFO", 0010644u << 16, {}, not_regular},
        {"a name given twice", 0600u << 16, {{"meta.json", "{}"}}, "not a Brivane document: duplicate entry `meta.json`"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(python_zip(dir, doc_text, c.attributes, c.extra)), c.expected) << c.what;
}

// Error texts that quote the input stay UTF-8, so that a reply carrying them can be decoded.
TEST(Package, ErrorsQuotingTheInputAreUtf8) {
    std::string doc_text = text_of(sample());
    const auto title = doc_text.find("\"Sample\"");
    ASSERT_NE(title, std::string::npos);
    doc_text.replace(title + 1, 6, "\xFF\xFE");
    const Bytes bare(doc_text.begin(), doc_text.end());
    const Bytes zipped =
        make_zip({{"mimetype", std::string(MIMETYPE)}, {"meta.json", META}, {"document.json", doc_text}});
    for (const Bytes& input : {bare, zipped}) {
        const std::string got = error_of(input);
        EXPECT_NE(got, "(opened)");
        EXPECT_TRUE(json::utf8::valid(got)) << got;
        EXPECT_NE(got.find("\xEF\xBF\xBD"), std::string::npos) << got;  // U+FFFD where the bytes stood
    }
}

TEST(Package, MissingAssetEntryWarns) {
    doc::Document d = sample();
    const std::string doc_text = text_of(d);
    auto opened = from_bytes(make_zip({{"mimetype", std::string(MIMETYPE)},
                                       {"meta.json", META},
                                       {"document.json", doc_text},
                                       {"assets/5.png", "abc"}}));
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->warnings, std::vector<std::string>{"asset 9 (\"drawing.svg\") has no data in the package"});
    EXPECT_EQ(*opened->document.assets.at(doc::AssetId{5})->bytes, (Bytes{'a', 'b', 'c'}));
    EXPECT_TRUE(opened->document.assets.at(doc::AssetId{9})->data().empty());
}

TEST(AtomicWrite, ReplacesWholeOrLeavesTheOldFile) {
    const fs::path dir = temp_dir("atomic");
    const fs::path file = dir / "a.qdrl";
    ASSERT_TRUE(write_file(file, Bytes{1, 2, 3}));
    ASSERT_TRUE(write_file(file, Bytes{4, 5}));
    EXPECT_EQ(*read_file(file), (Bytes{4, 5}));
    // A target that cannot be replaced (a folder stands there): the error names it, nothing else
    // is left behind.
    fs::create_directories(dir / "taken");
    auto failed = write_file(dir / "taken", Bytes{9});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message().rfind((dir / "taken").string() + ": ", 0), 0u);
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);
    EXPECT_EQ(*read_file(file), (Bytes{4, 5}));
    EXPECT_FALSE(write_file(dir / "missing" / "b.qdrl", Bytes{1}));
    auto unreadable = read_file(dir / "none");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message(), (dir / "none").string() + ": No such file or directory");
    EXPECT_EQ(read_file(dir).error().message(), dir.string() + ": not a regular file");
}

// A file given in pieces is their bytes in turn, batch after batch, also past what one system
// call takes and with empty pieces among them.
TEST(AtomicWrite, PiecesWrittenInTurn) {
    const fs::path file = temp_dir("pieces") / "p.bin";
    std::vector<Bytes> parts;
    for (std::size_t i = 0; i < 3000; ++i) parts.push_back(Bytes(i % 7, static_cast<std::uint8_t>(i)));
    std::vector<std::span<const std::uint8_t>> pieces;
    Bytes joined;
    for (const Bytes& p : parts) {
        pieces.emplace_back(p);
        joined.insert(joined.end(), p.begin(), p.end());
    }
    // Two batches: all but the last ten pieces, then those.
    const std::span<const std::span<const std::uint8_t>> all(pieces);
    std::size_t call = 0;
    ASSERT_TRUE(write_file_pieces(file, [&]() -> std::span<const std::span<const std::uint8_t>> {
        ++call;
        return call == 1 ? all.first(all.size() - 10) : call == 2 ? all.last(10) : all.first(0);
    }));
    EXPECT_EQ(call, 3u);
    EXPECT_EQ(*read_file(file), joined);
    ASSERT_TRUE(write_file_pieces(file, [] { return std::span<const std::span<const std::uint8_t>>(); }));
    EXPECT_EQ(*read_file(file), Bytes{});
}

// A source that fails part way leaves the old file as it was and nothing beside it.
TEST(AtomicWrite, ASourceThatFailsPartWayChangesNothing) {
    const fs::path dir = temp_dir("made");
    const fs::path file = dir / "book.epub";
    ASSERT_TRUE(write_file(file, Bytes{9, 9}));
    const Bytes first(100000, 7);
    const std::array pieces{std::span<const std::uint8_t>(first)};
    int call = 0;
    const auto written = write_file_made(
        file, [&]() -> std::expected<std::span<const std::span<const std::uint8_t>>, std::string> {
            if (++call == 1) return std::span<const std::span<const std::uint8_t>>(pieces);
            return std::unexpected(std::string("the archive would pass 4 GiB"));
        });
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), FormatError::Kind::Write);
    EXPECT_EQ(written.error().message(), "the archive would pass 4 GiB");
    EXPECT_EQ(*read_file(file), (Bytes{9, 9}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// A new file is written whole or not at all, and never over anything that has the name: a file,
// a link (dangling or not) or a folder; no temporary stays behind.
TEST(AtomicWrite, CreatesOnlyNewFiles) {
    const fs::path dir = temp_dir("create");
    ASSERT_EQ(create_file(dir / "a.png", Bytes{1, 2}), true);
    EXPECT_EQ(*read_file(dir / "a.png"), (Bytes{1, 2}));
    EXPECT_EQ(create_file(dir / "a.png", Bytes{3}), false);
    EXPECT_EQ(*read_file(dir / "a.png"), (Bytes{1, 2}));
    fs::create_symlink("a.png", dir / "link.png");
    fs::create_symlink("nowhere.png", dir / "dangling.png");
    fs::create_directories(dir / "folder.png");
    for (const char* name : {"link.png", "dangling.png", "folder.png"}) EXPECT_EQ(create_file(dir / name, Bytes{4}), false) << name;
    EXPECT_EQ(*read_file(dir / "a.png"), (Bytes{1, 2}));
    EXPECT_FALSE(fs::exists(dir / "nowhere.png"));
    auto missing = create_file(dir / "none" / "b.png", Bytes{1});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message().rfind((dir / "none" / "b.png").string() + ": ", 0), 0u);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "dangling.png", "folder.png", "link.png"}));
}

// Paths that are not plain files are refused at once (a FIFO never blocks the reader), and a
// file larger than the bound is refused by its size.
TEST(ReadFile, OnlyRegularFilesWithinTheBound) {
    const fs::path dir = temp_dir("read");
    const fs::path fifo = dir / "pipe.qdrl", small = dir / "small.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(small, std::ios::binary) << "0123456789";
    struct Case {
        fs::path path;
        std::uint64_t max;
        std::string expected;
    };
    const Case cases[] = {
        {fifo, MAX_FILE_BYTES, fifo.string() + ": not a regular file"},
        {"/dev/null", MAX_FILE_BYTES, "/dev/null: not a regular file"},
        {dir, MAX_FILE_BYTES, dir.string() + ": not a regular file"},
        {dir / "none", MAX_FILE_BYTES, (dir / "none").string() + ": No such file or directory"},
        {small, 9, small.string() + ": larger than 9 bytes"},
        {small, 10, "(read)"},
    };
    for (const Case& c : cases) {
        auto r = read_file(c.path, c.max);
        EXPECT_EQ(r ? std::string("(read)") : r.error().message(), c.expected) << c.path;
    }
    // A file that holds more than its size says (the system's own, sized 0) is read to its end,
    // and still within the bound.
    const auto status = read_file("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_GT(status->size(), 100u);
    EXPECT_TRUE(std::string(status->begin(), status->end()).starts_with("Name:"));
    const auto bounded = read_file("/proc/self/status", 10);
    ASSERT_FALSE(bounded);
    EXPECT_EQ(bounded.error().message(), "/proc/self/status: larger than 10 bytes");
    EXPECT_EQ(*read_file(small, 10), (Bytes{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::perms perms_of(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::ranges::sort(out);
    return out;
}

// Saving keeps what the user set up: links stay links, modes stay, long names fit.
TEST(AtomicWrite, KeepsLinksModesAndLongNames) {
    const fs::path dir = temp_dir("keeps");
    const Bytes bytes{'n', 'e', 'w'};

    // Through a link, relative or absolute, the file it points to is written; the link stays.
    fs::create_directories(dir / "real");
    for (const fs::path& to : {fs::path("real/a.qdrl"), dir / "real" / "a.qdrl"}) {
        std::ofstream(dir / "real" / "a.qdrl") << "old";
        fs::remove(dir / "link.qdrl");
        fs::create_symlink(to, dir / "link.qdrl");
        ASSERT_TRUE(write_file(dir / "link.qdrl", bytes)) << to;
        EXPECT_TRUE(fs::is_symlink(dir / "link.qdrl")) << to;
        EXPECT_EQ(slurp(dir / "real" / "a.qdrl"), "new") << to;
    }
    fs::remove(dir / "link.qdrl");
    // A dangling link (through a chain of two, the last relative to its own folder) makes the
    // file it names; the link stays a link.
    fs::create_directories(dir / "links");
    fs::create_symlink("../real/made.qdrl", dir / "links" / "second.qdrl");
    fs::create_symlink(dir / "links" / "second.qdrl", dir / "dangling.qdrl");
    ASSERT_TRUE(write_file(dir / "dangling.qdrl", bytes));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling.qdrl"));
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "second.qdrl"));
    EXPECT_EQ(slurp(dir / "real" / "made.qdrl"), "new");
    EXPECT_EQ(slurp(dir / "dangling.qdrl"), "new");
    fs::create_symlink("loop.qdrl", dir / "loop.qdrl");
    EXPECT_FALSE(write_file(dir / "loop.qdrl", bytes));
    EXPECT_TRUE(fs::is_symlink(dir / "loop.qdrl"));

    // An existing file keeps its mode; a new one gets the usual one.
    for (const fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                                 fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read}) {
        const fs::path file = dir / "mode.qdrl";
        std::ofstream(file) << "old";
        fs::permissions(file, mode);
        ASSERT_TRUE(write_file(file, bytes));
        EXPECT_EQ(perms_of(file), mode);
        EXPECT_EQ(slurp(file), "new");
        fs::remove(file);
    }
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(write_file(dir / "fresh.qdrl", bytes));
    ::umask(mask);
    EXPECT_EQ(perms_of(dir / "fresh.qdrl"), fs::perms(0644));

    // Names up to the file system's limit are saved; the temporary name is shortened to fit.
    for (const std::size_t length : {200u, 244u, 250u, 255u}) {
        const fs::path sub = dir / ("len" + std::to_string(length));
        fs::create_directories(sub);
        const std::string name = std::string(length - 5, 'n') + ".qdrl";
        ASSERT_TRUE(write_file(sub / name, bytes)) << length;
        EXPECT_EQ(names_in(sub), std::vector<std::string>{name}) << length;
        ASSERT_TRUE(write_file(sub / name, bytes)) << length;
    }
    // A multi-byte character at the cut is not split.
    const fs::path accents = dir / "accents";
    fs::create_directories(accents);
    std::string name;
    while (name.size() < 250) name += "\xC3\xA9";  // é
    ASSERT_TRUE(write_file(accents / name, bytes));
    EXPECT_EQ(names_in(accents), std::vector<std::string>{name});
}

// A crash during a save leaves a temporary: the next save beside it removes those of ours that
// no living writer holds, and leaves everything else.
TEST(AtomicWrite, StaleTemporariesAreRemoved) {
    const fs::path dir = temp_dir("stale");
    const auto make = [&](const std::string& name) { std::ofstream(dir / name) << "partial"; };
    const std::vector<std::string> stale = {".a.qdrl.tmp-AbC123", ".a.qdrl.tmp-zzzzzz"};
    const std::vector<std::string> kept = {
        ".a.qdrl.tmp-held01",    // a living writer's: locked
        ".a.qdrl.tmp-1234567",   // not mkstemp's six characters
        ".a.qdrl.tmp-12345",     //
        "a.qdrl.tmp-AbC123",     // not hidden
        ".b.qdrl.tmp-AbC123",    // another file's: left to its own save
        ".a.qdrl.tmp-dir123",    // a folder
        ".a.qdrl.tmp-lnk123",    // a link
        "notes.txt",
    };
    for (const auto& n : stale) make(n);
    for (const auto& n : kept) make(n);
    fs::remove(dir / ".a.qdrl.tmp-dir123");
    fs::create_directory(dir / ".a.qdrl.tmp-dir123");
    fs::remove(dir / ".a.qdrl.tmp-lnk123");
    fs::create_symlink("notes.txt", dir / ".a.qdrl.tmp-lnk123");
    const int held = ::open((dir / ".a.qdrl.tmp-held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(write_file(dir / "a.qdrl", Bytes{1}));
    std::vector<std::string> expected = kept;
    expected.push_back("a.qdrl");
    std::ranges::sort(expected);
    EXPECT_EQ(names_in(dir), expected);

    // A folder whose names change between runs is swept whole.
    ::close(held);
    remove_stale_temporaries(dir);
    expected = {".a.qdrl.tmp-1234567", ".a.qdrl.tmp-12345", ".a.qdrl.tmp-dir123", ".a.qdrl.tmp-lnk123",
                "a.qdrl", "a.qdrl.tmp-AbC123", "notes.txt"};
    std::ranges::sort(expected);
    EXPECT_EQ(names_in(dir), expected);
}

}  // namespace

}  // namespace package_test
