// The system font catalogue: the scan of the system font folders, the cheap per-file reading of
// face names, groups and character coverage, and loading a catalogued family.

#include "fonts/catalog.h"

#include "fonts/files.h"
#include "fonts/fontdb.h"
#include "fonts/sfnt.h"

#include <fcntl.h>
#include <hb.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>
#include <thread>

namespace brivane::fonts {

namespace {

using Buffer = std::vector<std::uint8_t>;

std::optional<Buffer> read_exact(const ReadAt& read, std::uint64_t offset, std::uint64_t len) {
    Buffer out(len);
    if (!read(offset, out)) return std::nullopt;
    return out;
}

std::uint32_t be32(const Buffer& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct Record {
    std::uint32_t tag, offset, length;
};

// One face's table directory, read with two bounded reads.
class Directory {
public:
    static std::optional<Directory> read(const ReadAt& read, std::uint64_t at) {
        auto header = read_exact(read, at, 12);
        if (!header) return std::nullopt;
        std::uint64_t count = std::uint64_t((*header)[4]) << 8 | (*header)[5];
        auto dir = read_exact(read, at + 12, 16 * count);
        if (!dir) return std::nullopt;
        return Directory(be32(*header, 0), count, std::move(*dir));
    }

    std::uint32_t version() const { return version_; }
    std::optional<Record> record(std::uint32_t tag) const {
        for (std::uint64_t i = 0; i < count_; ++i) {
            std::size_t r = std::size_t(16 * i);
            if (be32(dir_, r) == tag) return Record{tag, be32(dir_, r + 8), be32(dir_, r + 12)};
        }
        return std::nullopt;
    }

private:
    Directory(std::uint32_t version, std::uint64_t count, Buffer dir)
        : version_(version), count_(count), dir_(std::move(dir)) {}
    std::uint32_t version_;
    std::uint64_t count_;
    Buffer dir_;
};

// Whether the face loader can open the face: an OpenType version tag, and head, hhea and maxp
// tables of their minimum lengths lying inside the file (checked by reading each one's last
// byte). A face that fails here would be catalogued but never load, and every lookup of its
// family would read the whole file again.
bool loadable(const ReadAt& read, const Directory& dir) {
    std::uint32_t v = dir.version();
    if (v != 0x00010000 && v != sfnt::tag("OTTO") && v != sfnt::tag("true")) return false;
    const std::pair<std::uint32_t, std::uint32_t> required[] = {
        {sfnt::tag("head"), 54}, {sfnt::tag("hhea"), 36}, {sfnt::tag("maxp"), 6}};
    for (auto [tag, min] : required) {
        auto r = dir.record(tag);
        if (!r || r->length < min) return false;
        std::uint8_t last = 0;
        if (!read(std::uint64_t(r->offset) + r->length - 1, {&last, 1})) return false;
    }
    return true;
}

std::optional<ScannedFace> read_face(const ReadAt& read, std::uint64_t at) {
    auto dir = Directory::read(read, at);
    if (!dir || !loadable(read, *dir)) return std::nullopt;
    auto table = [&](const char (&tag)[5], std::uint64_t limit) -> std::optional<Buffer> {
        auto r = dir->record(sfnt::tag(tag));
        if (!r || r->length > limit) return std::nullopt;
        return read_exact(read, r->offset, r->length);
    };

    auto name = table("name", SCAN_NAME_LIMIT);
    if (!name) return std::nullopt;
    std::vector<std::pair<Tag, Buffer>> tables{{"name", std::move(*name)}};
    if (auto os2 = table("OS/2", SCAN_SMALL_TABLE_LIMIT)) tables.emplace_back("OS/2", std::move(*os2));
    if (auto meta = table("meta", SCAN_SMALL_TABLE_LIMIT)) tables.emplace_back("meta", std::move(*meta));

    auto reduced = group::sfnt(tables);
    if (!reduced) return std::nullopt;
    auto font = sfnt::open(*reduced, 0);
    if (!font) return std::nullopt;
    auto names = face_names(*reduced, 0);
    if (!names) return std::nullopt;
    ScannedFace out{std::move(names->first), std::move(names->second), std::nullopt, FontGroup::Other};
    if (group::declared_group(*font)) {
        MenuGroup g = group::classify(*font, out.family);
        out.group = g.group;
        out.second_name = std::move(g.second_name);
        return out;
    }
    // The font declares nothing: its coverage decides, so the character map is read as well.
    if (auto cmap = table("cmap", SCAN_CMAP_LIMIT)) tables.emplace_back("cmap", std::move(*cmap));
    reduced = group::sfnt(std::move(tables));
    if (!reduced) return std::nullopt;
    font = sfnt::open(*reduced, 0);
    if (!font) return std::nullopt;
    MenuGroup g = group::classify(*font, out.family);
    out.group = g.group;
    out.second_name = std::move(g.second_name);
    return out;
}

// The offsets of the faces of a file whose first 12 bytes are `header`: 0 for a single font, the
// first `limit` entries of a collection's offset table otherwise. A collection whose whole offset
// table does not fit in the file has none: the loader refuses it.
std::vector<std::uint64_t> member_offsets(const ReadAt& read, const Buffer& header, std::uint32_t limit) {
    if (be32(header, 0) != sfnt::tag("ttcf")) return {0};
    std::uint64_t claimed = be32(header, 8);
    std::uint8_t last = 0;
    if (claimed > 0 && !read(12 + 4 * claimed - 1, {&last, 1})) return {};
    std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(claimed, limit));
    auto table = read_exact(read, 12, 4 * std::uint64_t(count));
    if (!table) return {};
    std::vector<std::uint64_t> offsets;
    for (std::uint32_t i = 0; i < count; ++i) offsets.push_back(be32(*table, 4 * std::size_t(i)));
    return offsets;
}

}  // namespace

std::vector<ScannedFace> file_face_names(const ReadAt& read) {
    std::vector<ScannedFace> out;
    auto header = read_exact(read, 0, 12);
    if (!header) return out;
    for (std::uint64_t at : member_offsets(read, *header, SCAN_MEMBER_LIMIT))
        if (auto face = read_face(read, at)) out.push_back(std::move(*face));
    return out;
}

namespace {

ReadAt pread_reader(int fd) {
    return [fd](std::uint64_t offset, std::span<std::uint8_t> into) {
        std::size_t got = 0;
        while (got < into.size()) {
            if (offset + got > std::uint64_t(INT64_MAX)) return false;
            ssize_t n = ::pread(fd, into.data() + got, into.size() - got, off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += std::size_t(n);
        }
        return true;
    };
}

// As many collection members as the loader takes.
constexpr std::uint32_t COVERAGE_MEMBER_LIMIT = 1024;

// The characters one character map maps. The map is read in a font of its own with a maxp of
// 65,535 glyphs, so that no glyph count of the real font can hide a mapping: the list may hold
// too much, never too little.
void collect_cmap(Buffer cmap, hb_set_t* into) {
    static constexpr std::uint8_t maxp[] = {0x00, 0x00, 0x50, 0x00, 0xFF, 0xFF};
    std::vector<std::pair<Tag, Buffer>> tables;
    tables.emplace_back("cmap", std::move(cmap));
    tables.emplace_back("maxp", Buffer(std::begin(maxp), std::end(maxp)));
    auto font = group::sfnt(std::move(tables));
    if (!font) return;
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font->data()), unsigned(font->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_face_collect_unicodes(face, into);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

}  // namespace

std::vector<ScannedFace> file_face_names(int fd) { return file_face_names(pread_reader(fd)); }

std::vector<CharRange> file_coverage(const ReadAt& file, std::uint64_t size) {
    std::vector<CharRange> out;
    const ReadAt read = [&](std::uint64_t offset, std::span<std::uint8_t> into) {
        return offset <= size && size - offset >= into.size() && file(offset, into);
    };
    auto header = read_exact(read, 0, 12);
    if (!header) return out;
    hb_set_t* chars = hb_set_create();
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;  // members of a collection often share one map
    for (std::uint64_t at : member_offsets(read, *header, COVERAGE_MEMBER_LIMIT)) {
        auto dir = Directory::read(read, at);
        if (!dir) continue;
        auto r = dir->record(sfnt::tag("cmap"));
        // The shaping engine reads a table that overruns the file up to the file's end.
        if (!r || r->offset >= size) continue;
        std::uint64_t len = std::min<std::uint64_t>(r->length, size - r->offset);
        if (!seen.emplace(r->offset, len).second) continue;
        if (auto cmap = read_exact(read, r->offset, len)) collect_cmap(std::move(*cmap), chars);
    }
    hb_codepoint_t first = HB_SET_VALUE_INVALID, last = HB_SET_VALUE_INVALID;
    while (hb_set_next_range(chars, &first, &last)) {
        if (first > 0x10FFFF) break;
        out.push_back({char32_t(first), char32_t(std::min<hb_codepoint_t>(last, 0x10FFFF))});
    }
    hb_set_destroy(chars);
    return out;
}

bool FileCoverage::covers(char32_t ch) const {
    auto it = std::ranges::upper_bound(ranges, ch, {}, &CharRange::first);
    return it != ranges.begin() && std::prev(it)->last >= ch;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    auto modified = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return FileStamp{size, modified};
}

bool UnusedFiles::contains(const std::filesystem::path& path, const FileStamp& stamp) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(path.native());
    return it != files_.end() && it->second == stamp;
}

void UnusedFiles::add(const std::filesystem::path& path, const FileStamp& stamp) {
    std::lock_guard lock(mutex_);
    files_.insert_or_assign(path.native(), stamp);
}

void FontDb::scan_font_dirs() {
    namespace fs = std::filesystem;
    std::vector<fs::path> stack = dirs;
    std::set<fs::path> visited;
    std::vector<CatalogEntry> entries;
    while (!stack.empty()) {
        fs::path folder = std::move(stack.back());
        stack.pop_back();
        std::error_code ec;
        fs::path resolved = fs::canonical(folder, ec);
        if (ec) resolved = folder;
        if (!visited.insert(resolved).second) continue;

        fs::directory_iterator it(folder, ec);
        if (ec) continue;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            fs::path path = folder / it->path().filename();
            fs::file_status st = fs::status(path, ec);
            if (ec) continue;
            if (fs::is_directory(st)) {
                stack.push_back(std::move(path));
                continue;
            }
            // Only regular files: a FIFO or a device named like a font must not block the scan.
            if (!fs::is_regular_file(st) || !files::has_font_extension(path.filename().native())) continue;
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) continue;
            for (ScannedFace& f : file_face_names(fd))
                entries.push_back({std::move(f.family), std::move(f.style), path, std::move(f.second_name), f.group});
            ::close(fd);
        }
    }
    files::log()->debug("cataloged {} system font faces", entries.size());
    catalog.write([&](std::vector<CatalogEntry>& c) { c = std::move(entries); });
}

void FontDb::ensure_catalog() {
    std::call_once(catalog_ready, [this] {
        scan_font_dirs();
        catalog_done_.store(true);
    });
}

void FontDb::scan_in_background(std::function<void()> done) {
    if (catalog_done_.load()) return;
    try {
        std::thread([this, done = std::move(done)] {
            pthread_setname_np(pthread_self(), "font-scan");
            ensure_catalog();
            if (done) done();
        }).detach();
    } catch (const std::system_error&) {
        // The scan then runs in the first thread that needs the catalogue.
    }
}

bool FontDb::load_cataloged(std::string_view family) {
    ensure_catalog();
    std::vector<std::filesystem::path> paths = catalog.read([&](const std::vector<CatalogEntry>& c) {
        std::vector<std::filesystem::path> out;
        for (const CatalogEntry& e : c)
            if (same_family(e.family, family)) out.push_back(e.path);
        return out;
    });
    if (paths.empty()) return false;
    files::sort_unique(paths);
    FaceList made;
    constexpr std::uint64_t limit = DocumentFontLimits{}.file_mib << 20;
    for (const std::filesystem::path& path : paths) {
        auto stamp = file_stamp(path);
        if (!stamp || unused_files.contains(path, *stamp)) continue;
        auto bytes = files::read_limited(path, limit);
        // Faces are never removed, so a file that adds none now never will while it is unchanged.
        FaceList faces = bytes ? new_faces(std::move(*bytes), FontSource::system(path)) : FaceList();
        if (faces.empty()) unused_files.add(path, *stamp);
        made.insert(made.end(), std::make_move_iterator(faces.begin()), std::make_move_iterator(faces.end()));
    }
    return !made.empty() && insert_faces(std::move(made)) > 0;
}

const std::vector<FileCoverage>& FontDb::catalog_coverage() {
    std::call_once(coverage_ready_, [this] {
        ensure_catalog();
        std::vector<std::filesystem::path> paths = catalog.read([](const std::vector<CatalogEntry>& c) {
            std::vector<std::filesystem::path> out;
            for (const CatalogEntry& e : c) out.push_back(e.path);
            return out;
        });
        files::sort_unique(paths);
        std::vector<FileCoverage> records;
        for (std::filesystem::path& path : paths) {
            int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0) continue;
            struct stat st{};
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) <= FALLBACK_FILE_LIMIT) {
                auto ranges = file_coverage(pread_reader(fd), std::uint64_t(st.st_size));
                if (!ranges.empty()) records.push_back({std::move(path), std::move(ranges)});
            }
            ::close(fd);
        }
        coverage_ = std::move(records);
    });
    return coverage_;
}

}  // namespace brivane::fonts
