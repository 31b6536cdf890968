#include "format/package.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "doc/new_document.h"
#include "doc/resources.h"
#include "json/record.h"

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

}  // namespace
