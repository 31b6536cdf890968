/*
 * Loads font files into byte vectors, reads and patches them as big-endian font data, and writes
 * test files to disk. The table helpers walk the directory of a single font from byte 4, so a
 * collection must not be given to them. Number access does no bounds check, and the caller must
 * pass an offset with enough bytes after it. Failed reads and writes throw, which GoogleTest
 * reports as a failure of the running test.
 */
#pragma once
// Helpers shared by the fonts tests: fixture files and hand-built font collections.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fonts_test {

using Bytes = std::vector<std::uint8_t>;

// Binary mode keeps every byte as it is on disk. An empty file gives an empty vector, and only a
// file that cannot be opened throws.
inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The build must define BRIVANE_TEST_DATA, and BRIVANE_SOURCE_DIR for compiled_font, as strings
// naming folders.
inline Bytes fixture(const std::string& name) { return read_file(std::string(BRIVANE_TEST_DATA) + "/" + name); }

inline Bytes compiled_font(const std::string& name) {
    return read_file(std::string(BRIVANE_SOURCE_DIR) + "/libs/fonts/data/" + name);
}

// Each byte is widened to unsigned before the shift, because a byte of 0x80 or more shifted by 24
// would not fit in an int.
inline std::uint32_t get32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
inline std::uint16_t get16(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
// Overwrites four bytes in place and never grows the vector, so they must already exist.
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 24);
    b[at + 1] = std::uint8_t(v >> 16);
    b[at + 2] = std::uint8_t(v >> 8);
    b[at + 3] = std::uint8_t(v);
}
inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = std::uint8_t(v >> 8);
    b[at + 1] = std::uint8_t(v);
}

// The offset of table `tag` in a single font file, or 0.
inline std::size_t table_offset(const Bytes& font, const char* tag) {
    // The count is at byte 4 and 16-byte records start at 12, each holding tag, checksum, offset
    // and length in that order.
    std::uint16_t n = get16(font, 4);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t rec = 12 + 16 * i;
        if (std::string(font.begin() + rec, font.begin() + rec + 4) == tag) return get32(font, rec + 8);
    }
    return 0;
}
// Gives 0 for a missing table, the same as for one whose length is 0.
inline std::size_t table_length(const Bytes& font, const char* tag) {
    std::uint16_t n = get16(font, 4);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t rec = 12 + 16 * i;
        if (std::string(font.begin() + rec, font.begin() + rec + 4) == tag) return get32(font, rec + 12);
    }
    return 0;
}
// Changes only the length in the directory and leaves the table's bytes alone, so the two can be
// made to disagree. Nothing happens when the tag is missing.
inline void set_table_length(Bytes& font, const char* tag, std::uint32_t len) {
    std::uint16_t n = get16(font, 4);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t rec = 12 + 16 * i;
        if (std::string(font.begin() + rec, font.begin() + rec + 4) == tag) put32(font, rec + 12, len);
    }
}

// A collection whose `count` entries point, in turn, at the given single fonts (entry i at
// fonts[i % fonts.size()]). `claimed` overrides the font count written in the header.
inline Bytes make_collection(const std::vector<Bytes>& fonts, std::uint32_t count, std::uint32_t claimed = 0) {
    // Room for the header and all offsets is made first, because the offsets are known only after
    // the fonts are added.
    Bytes out(12 + 4 * std::size_t(count), 0);
    out[0] = 't', out[1] = 't', out[2] = 'c', out[3] = 'f';
    put32(out, 4, 0x00010000);
    // Zero means no override, so a collection that claims 0 fonts needs a count of 0.
    put32(out, 8, claimed ? claimed : count);
    std::vector<std::uint32_t> starts;
    for (const Bytes& f : fonts) {
        while (out.size() % 4) out.push_back(0);
        std::uint32_t base = std::uint32_t(out.size());
        starts.push_back(base);
        out.insert(out.end(), f.begin(), f.end());
        std::uint16_t n = get16(f, 4);
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t rec = base + 12 + 16 * i;
            // Table offsets in a collection count from the start of the whole file. With one entry
            // the first font begins at 16, so its table at 60 is now at 76.
            put32(out, rec + 8, get32(out, rec + 8) + base);
        }
    }
    // Needs at least one font when count is above 0, because of the remainder. With two fonts and
    // three entries, entries 0 and 2 share the first font.
    for (std::uint32_t i = 0; i < count; ++i) put32(out, 12 + 4 * std::size_t(i), starts[i % starts.size()]);
    return out;
}

// A temporary folder, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "brivane-fonts-XXXXXX").string();
        // mkdtemp creates the folder and replaces the X letters inside the string, which is why it
        // needs a writable buffer.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    ~TempDir() {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// `bytes` followed by a hole up to `size` bytes: a large file that takes no disk space.
inline void write_sparse(const std::filesystem::path& path, const Bytes& bytes, std::uintmax_t size) {
    write_file(path, bytes);
    // Sets the final size, so a size smaller than the bytes cuts the file short.
    std::filesystem::resize_file(path, size);
}

}  // namespace fonts_test
