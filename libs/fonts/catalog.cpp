// The system font catalogue: the scan of the system font folders, the cheap per-file reading of
// face names and groups, and loading a catalogued family.

#include "fonts/catalog.h"

#include "fonts/files.h"
#include "fonts/fontdb.h"
#include "fonts/sfnt.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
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

std::optional<ScannedFace> read_face(const ReadAt& read, std::uint64_t at) {
    auto header = read_exact(read, at, 12);
    if (!header) return std::nullopt;
    std::uint64_t count = std::uint64_t((*header)[4]) << 8 | (*header)[5];
    auto dir = read_exact(read, at + 12, 16 * count);
    if (!dir) return std::nullopt;
    auto record = [&](const char (&tag)[5]) -> std::optional<Record> {
        for (std::uint64_t i = 0; i < count; ++i) {
            std::size_t r = std::size_t(16 * i);
            if (be32(*dir, r) == sfnt::tag(tag)) return Record{be32(*dir, r), be32(*dir, r + 8), be32(*dir, r + 12)};
        }
        return std::nullopt;
    };
    auto table = [&](const char (&tag)[5], std::uint64_t limit) -> std::optional<Buffer> {
        auto r = record(tag);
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

}  // namespace

std::vector<ScannedFace> file_face_names(const ReadAt& read) {
    std::vector<ScannedFace> out;
    auto header = read_exact(read, 0, 12);
    if (!header) return out;
    std::vector<std::uint64_t> offsets{0};
    if (be32(*header, 0) == sfnt::tag("ttcf")) {
        std::uint32_t count = std::min(be32(*header, 8), SCAN_MEMBER_LIMIT);
        auto table = read_exact(read, 12, 4 * std::uint64_t(count));
        if (!table) return out;
        offsets.clear();
        for (std::uint32_t i = 0; i < count; ++i) offsets.push_back(be32(*table, 4 * std::size_t(i)));
    }
    for (std::uint64_t at : offsets)
        if (auto face = read_face(read, at)) out.push_back(std::move(*face));
    return out;
}

std::vector<ScannedFace> file_face_names(int fd) {
    return file_face_names([fd](std::uint64_t offset, std::span<std::uint8_t> into) {
        std::size_t got = 0;
        while (got < into.size()) {
            if (offset + got > std::uint64_t(INT64_MAX)) return false;
            ssize_t n = ::pread(fd, into.data() + got, into.size() - got, off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            got += std::size_t(n);
        }
        return true;
    });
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

void FontDb::scan_in_background() {
    if (catalog_done_.load()) return;
    try {
        std::thread([this] {
            pthread_setname_np(pthread_self(), "font-scan");
            ensure_catalog();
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
        auto bytes = files::read_limited(path, limit);
        if (!bytes) continue;
        FaceList faces = new_faces(std::move(*bytes), FontSource::system(path));
        made.insert(made.end(), std::make_move_iterator(faces.begin()), std::make_move_iterator(faces.end()));
    }
    return !made.empty() && insert_faces(std::move(made)) > 0;
}

}  // namespace brivane::fonts
