/*
 * Exercises the archive writers and the reader against each other and against outside tools. Most
 * tests build an archive in memory, open it with ZipReader and compare names, contents or error
 * texts; some also save it to a temporary file and have unzip, zipinfo or python3 judge it through
 * the shell. The shared sample holds three entries in a fixed order, and tests rely on both the
 * order and the count. Tests of limits and faults start from that sample or from an archive made
 * to be refused.
 */
#include "pkg/zip.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace zip_test {

using namespace brivane::pkg;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Only standard output is collected. The last line holds the status as pclose gives it, which on
// POSIX is a wait status: success reads "exit 0", but a command that exits with 1 reads "exit
// 256".
std::string run(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    // A short read is normal for a pipe, so exactly n bytes are appended each time and the loop
    // ends only when nothing more arrives.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    out += "\nexit " + std::to_string(::pclose(p));
    return out;
}

// The stream is a temporary destroyed at the end of its statement, so the file is flushed and
// closed before the path reaches a command. A second call with the same name overwrites the first
// file.
fs::path write_temp(const char* name, const Bytes& bytes) {
    const fs::path path = fs::path(::testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A package the way the writers make them: "mimetype" stored first, then deflated parts.
Bytes sample(std::string_view big = std::string(5000, 'x')) {
    ZipWriter zip({.dos_time = ZipWriter::EPOCH, .level = 0});
    zip.add("mimetype", std::string_view("application/test"), ZipWriter::Method::Store);
    zip.add_owned("dir/Part.xml", "<a/>", ZipWriter::Method::Deflate);
    // The view may point into the temporary string of the default argument, which lives until the
    // caller's full expression ends, so it outlasts finish() below.
    zip.add("big.txt", big, ZipWriter::Method::Deflate);
    auto bytes = zip.finish();
    EXPECT_TRUE(bytes) << bytes.error().message();
    // A function that returns a value cannot use ASSERT, so a failure is recorded above and an
    // empty archive is handed on to the caller's own checks.
    return bytes ? *bytes : Bytes{};
}

TEST(ZipWriter, EntriesInOrderFirstStoredFixedTime) {
    const Bytes bytes = sample();
    EXPECT_EQ(sample(), bytes);  // the same bytes at any time of day
    const fs::path file = write_temp("writer.zip", bytes);
    EXPECT_NE(run("unzip -t " + file.string()).find("No errors detected"), std::string::npos);
    const std::string info = run("zipinfo -v " + file.string());
    EXPECT_NE(info.find("compression method:                             none (stored)"), std::string::npos) << info;
    EXPECT_NE(info.find("1980 Jan 1 00:00:00"), std::string::npos) << info;
    const std::string python = run(
        "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
        "print([(i.filename, i.compress_type, i.date_time) for i in z.infolist()]); "
        "print(z.read('dir/Part.xml').decode())\" " + file.string());
    // Method 0 is stored and 8 is deflated. The blank line comes from two line feeds: one that
    // print adds after the part, and one that run() puts before "exit".
    EXPECT_EQ(python,
              "[('mimetype', 0, (1980, 1, 1, 0, 0, 0)), ('dir/Part.xml', 8, (1980, 1, 1, 0, 0, 0)), "
              "('big.txt', 8, (1980, 1, 1, 0, 0, 0))]\n<a/>\n\nexit 0");
}

TEST(ZipWriter, FailuresAreReported) {
    ZipWriter zip;
    zip.add_owned("a", "1", ZipWriter::Method::Store);
    zip.add_owned("a", "2", ZipWriter::Method::Store);  // a name given twice
    // Neither add is checked here; the repeated name has to surface as a Write error from
    // finish().
    auto bytes = zip.finish();
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error().kind(), ZipError::Kind::Write);
    EXPECT_FALSE(bytes.error().message().empty());
}

// The streamed archive reads back as the one built in memory does, entry for entry.
TEST(ZipStream, SameArchiveAsTheWriterWrittenAsItGoes) {
    ZipStream zip({.dos_time = ZipWriter::EPOCH, .level = 6});
    Bytes out;
    ASSERT_TRUE(zip.add("mimetype", std::string_view("application/test"), ZipWriter::Method::Store, out));
    const std::size_t first = out.size();
    // The name mimetype has 8 bytes and application/test has 16, so the first add must have put
    // out 54 bytes by itself.
    EXPECT_EQ(first, 30 + 8 + 16u);  // a local header, the name and the stored bytes: nothing held back
    ASSERT_TRUE(zip.add("dir/Part.xml", std::string_view("<a/>"), ZipWriter::Method::Deflate, out));
    ASSERT_TRUE(zip.add("big.txt", std::string(5000, 'x'), ZipWriter::Method::Deflate, out));
    // A deflated entry without content and a name outside ASCII both have to come back unchanged
    // below.
    ASSERT_TRUE(zip.add("empty", std::string_view(), ZipWriter::Method::Deflate, out));
    ASSERT_TRUE(zip.add("caf\xC3\xA9.txt", std::string_view("\xC3\xA9"), ZipWriter::Method::Store, out));
    // The stream refuses a repeated name at the add itself, and the refusal must not end the
    // archive: finish() still succeeds afterwards.
    const auto dup = zip.add("big.txt", std::string_view("again"), ZipWriter::Method::Store, out);
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().detail(), "duplicate entry `big.txt`");
    ASSERT_TRUE(zip.finish(out));
    // Every call appends to the same buffer, which began empty, so the stream's own count has to
    // match its size.
    EXPECT_EQ(zip.written(), out.size());

    auto reader = ZipReader::open(out);
    ASSERT_TRUE(reader) << reader.error().message();
    std::vector<std::string> names;
    for (const ZipEntry& e : reader->entries()) names.push_back(e.name);
    // big.txt is listed once, so the refused add left no entry behind.
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "dir/Part.xml", "big.txt", "empty", "caf\xC3\xA9.txt"}));
    EXPECT_EQ(reader->read("big.txt").value(), std::string(5000, 'x'));
    EXPECT_EQ(reader->read("dir/Part.xml").value(), "<a/>");
    EXPECT_EQ(reader->read("empty").value(), "");
    const fs::path file = write_temp("stream.zip", out);
    EXPECT_NE(run("unzip -t " + file.string()).find("No errors detected"), std::string::npos);
    // Only the first three entries are printed, which keeps the non-ASCII name out of the compared
    // output.
    const std::string python = run(
        "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
        "print([(i.filename, i.compress_type, i.date_time) for i in z.infolist()][:3])\" " + file.string());
    EXPECT_EQ(python,
              "[('mimetype', 0, (1980, 1, 1, 0, 0, 0)), ('dir/Part.xml', 8, (1980, 1, 1, 0, 0, 0)), "
              "('big.txt', 8, (1980, 1, 1, 0, 0, 0))]\n\nexit 0");
}

TEST(ZipStream, RefusesTheEntryPastThePlainArchivesCount) {
    ZipStream zip({.dos_time = ZipWriter::EPOCH});
    Bytes out;
    // The names run from "0" to "65534", all different, so no add fails as a duplicate before the
    // count is reached. 65535 is the largest value of the 16-bit entry count in a plain archive's
    // end record.
    for (int i = 0; i < 65535; ++i) ASSERT_TRUE(zip.add(std::to_string(i), std::string_view(), ZipWriter::Method::Store, out));
    const auto past = zip.add("one more", std::string_view(), ZipWriter::Method::Store, out);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error().detail(), "more than 65535 entries");
    // The refused entry leaves the stream usable, and the archive closes with its 65535 entries.
    ASSERT_TRUE(zip.finish(out));
    auto reader = ZipReader::open(out);
    ASSERT_TRUE(reader) << reader.error().message();
    EXPECT_EQ(reader->entries().size(), 65535u);
}

TEST(ZipReader, ExactNamesAndContents) {
    const Bytes bytes = sample();
    auto zip = ZipReader::open(bytes);
    ASSERT_TRUE(zip) << zip.error().message();
    ASSERT_EQ(zip->entries().size(), 3u);
    EXPECT_EQ(zip->entries()[1].name, "dir/Part.xml");
    EXPECT_EQ(zip->read("dir/Part.xml").value(), "<a/>");
    EXPECT_EQ(zip->read("big.txt").value(), std::string(5000, 'x'));
    // Lookup is by the exact name: another case, a missing directory, a leading slash, a trailing
    // space and an empty name all miss.
    for (const char* missing : {"dir/part.xml", "Part.xml", "/dir/Part.xml", "dir/Part.xml ", ""}) {
        auto r = zip->read(std::string_view(missing));
        ASSERT_FALSE(r) << missing;
        EXPECT_EQ(r.error().message(), "specified file not found in archive");
    }
}

TEST(ZipReader, ErrorTexts) {
    // Codes 19 and 21 get the invalid prefix and 16 and 24 the unsupported one, each followed by
    // libzip's text. Codes 9, 27 and 5 have fixed texts, and libzip's wording is dropped.
    const std::pair<ZipError, std::string> cases[] = {
        {ZipError::from_libzip(19, "Not a zip archive"), "invalid Zip archive: Not a zip archive"},  // ZIP_ER_NOZIP
        {ZipError::from_libzip(21, "Inconsistent"), "invalid Zip archive: Inconsistent"},          // ZIP_ER_INCONS
        {ZipError::from_libzip(16, "Compression method not supported"),
         "unsupported Zip archive: Compression method not supported"},                             // ZIP_ER_COMPNOTSUPP
        {ZipError::from_libzip(24, "Encryption method not supported"),
         "unsupported Zip archive: Encryption method not supported"},                              // ZIP_ER_ENCRNOTSUPP
        {ZipError::from_libzip(9, "No such file"), "specified file not found in archive"},         // ZIP_ER_NOENT
        {ZipError::from_libzip(27, "Wrong password provided"), "provided password is incorrect"},  // ZIP_ER_WRONGPASSWD
        {ZipError::from_libzip(5, "Read error"), "i/o error"},                                     // ZIP_ER_READ
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.message(), text);

    // One input is just a local header's signature, the other has no signature at all. Only the
    // start of the message is compared, since the rest is libzip's wording.
    for (const Bytes& junk : {Bytes{'P', 'K', 3, 4}, Bytes(100, 'x')}) {
        auto r = ZipReader::open(junk);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message().rfind("invalid Zip archive: ", 0), 0u) << r.error().message();
    }
}

// Each error's text as its template and values, for a caller that tells it in another language:
// the names and bounds are values, libzip's own text part of the template; the text is the same.
TEST(ZipReader, ErrorsKeepTheirTemplates) {
    const std::string big(1 << 20, 'x');
    const Bytes bytes = sample(big);
    // Ten times an archive of a few kilobytes is far below the 1048576 bytes of big.txt, so
    // opening passes and the read is what fails.
    auto small = ZipReader::open(bytes, {.free_bytes = 100, .ratio = 10});
    ASSERT_TRUE(small) << small.error().message();
    // The same name twice over, which the writers refuse to make.
    const fs::path twice = fs::path(::testing::TempDir()) / "twice.zip";
    // Python's zipfile merely warns about a repeated name and writes both entries; -W ignore
    // silences the warning.
    run("python3 -W ignore -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1], 'w'); z.writestr('a.xml', '<a/>'); "
        "z.writestr('a.xml', '<b/>'); z.close()\" " + twice.string());
    std::ifstream in(twice, std::ios::binary);
    const Bytes doubled((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command's output was discarded, so this is what shows that python made the file.
    ASSERT_FALSE(doubled.empty());
    // Calling error() on a result that holds a value is undefined, so every open and read in this
    // table has to fail under its limits. For example, the sample's three entries exceed a limit
    // of 2.
    const struct {
        const char* what;
        ZipError error;
        Warning reason;
    } cases[] = {
        {"libzip's text", ZipError::from_libzip(19, "Not a zip archive"), {"invalid Zip archive: Not a zip archive", {}}},
        {"unsupported", ZipError::from_libzip(16, "Compression method not supported"),
         {"unsupported Zip archive: Compression method not supported", {}}},
        {"a fixed text", ZipError::from_libzip(5, "Read error"), {"i/o error", {}}},
        {"braces in libzip's text stay text", ZipError::from_libzip(21, "odd {} text"),
         {"invalid Zip archive: {}", {"odd {} text"}}},
        {"too many entries", ZipReader::open(bytes, {.entries = 2}).error(), {"more than {} entries", {"2"}}},
        {"one entry too large", ZipReader::open(bytes, {.entry_bytes = 1000}).error(), {"`{}` is too large", {"big.txt"}}},
        {"a read past the budget", small->read("big.txt").error(), {"`{}` is too large", {"big.txt"}}},
        {"a name given twice", ZipReader::open(doubled).error(), {"invalid Zip archive: duplicate entry `{}`", {"a.xml"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.reason(), c.reason) << c.what;
        // Filling the template must give the plain message: "more than {} entries" with "2"
        // becomes "more than 2 entries".
        EXPECT_EQ(c.error.reason().text(), c.error.message()) << c.what;
    }
    auto missing = small->read(std::string_view("gone.xml"));
    ASSERT_FALSE(missing);
    // The detail carries the name that was asked for, while message() for a missing entry is a
    // fixed text.
    EXPECT_EQ(missing.error().detail_said(), (Warning{"no entry `{}`", {"gone.xml"}}));
}

TEST(ZipReader, Bounds) {
    const std::string big(1 << 20, 'x');  // deflates to about a kilobyte
    const Bytes bytes = sample(big);
    struct Case {
        const char* what;
        Limits limits;
        std::string open_error;  // empty when it opens
        std::string read_error;  // of big.txt; empty when it reads
    };
    // Entry count and single entry size are refused on opening; the ratio and the total over all
    // reads come into play only when big.txt is read.
    const Case cases[] = {
        {"the defaults", {}, "", ""},
        {"too many entries", {.entries = 2}, "more than 2 entries", ""},
        {"one entry too large", {.entry_bytes = 1000}, "`big.txt` is too large", ""},
        {"more than the file's ratio allows", {.free_bytes = 100, .ratio = 10}, "", "`big.txt` is too large"},
        {"more than all reads may take", {.total_bytes = 1000}, "", "`big.txt` is too large"},
    };
    for (const Case& c : cases) {
        auto zip = ZipReader::open(bytes, c.limits);
        if (!c.open_error.empty()) {
            ASSERT_FALSE(zip) << c.what;
            EXPECT_EQ(zip.error().message(), c.open_error) << c.what;
            EXPECT_EQ(zip.error().kind(), ZipError::Kind::TooLarge) << c.what;
            // There is no reader to go on with after a refused open.
            continue;
        }
        ASSERT_TRUE(zip) << c.what << ": " << zip.error().message();
        auto read = zip->read("big.txt");
        // A successful read is turned into an empty string, so one comparison covers both
        // outcomes.
        EXPECT_EQ(read ? std::string() : read.error().message(), c.read_error) << c.what;
    }
}

TEST(ZipReader, SizesThatLieAreCaughtWhileInflating) {
    // big.txt declares 10 bytes in both headers, and inflates to 5000.
    Bytes z = sample();
    const std::string name = "big.txt";
    // Finds headers by their signature, PK followed by kind and kind + 1, and by the name at
    // name_at, then overwrites the four-byte size at size_at.
    auto patch = [&](std::uint8_t kind, std::size_t name_at, std::size_t size_at) {
        // The bound keeps the whole name inside the buffer. Both size fields lie before the name,
        // so the writes below stay inside as well.
        for (std::size_t i = 0; i + name_at + name.size() <= z.size(); ++i)
            if (z[i] == 'P' && z[i + 1] == 'K' && z[i + 2] == kind && z[i + 3] == kind + 1 &&
                std::string(z.begin() + static_cast<long>(i + name_at),
                            z.begin() + static_cast<long>(i + name_at + name.size())) == name) {
                // The field is little-endian: 5000 is stored as 88 13 00 00 in hexadecimal and
                // becomes 0A 00 00 00.
                z[i + size_at] = 10;
                z[i + size_at + 1] = z[i + size_at + 2] = z[i + size_at + 3] = 0;
            }
    };
    // In a local header the uncompressed size is at offset 22 and the name at 30; in a central
    // directory header they are at 24 and 46. Both are changed so that the two still agree.
    patch(3, 30, 22);
    patch(1, 46, 24);
    auto zip = ZipReader::open(z);
    ASSERT_TRUE(zip) << zip.error().message();
    // The reader reports the declared size, so opening alone does not reveal the lie.
    EXPECT_EQ(zip->entries()[2].size, 10u);
    auto read = zip->read("big.txt");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), "invalid Zip archive: larger than it says");
}

}  // namespace zip_test
