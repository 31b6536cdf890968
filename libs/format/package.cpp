#include "format/package.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "json/parse.h"
#include "json/record.h"
#include "json/template.h"
#include "json/utf8.h"
#include "json/write.h"
#include "pkg/zip.h"

namespace brivane::format {

FormatError FormatError::record(std::string text) {
    return {Kind::Record, json::utf8::valid(text) ? std::move(text) : json::utf8::repair_subparts(text)};
}

FormatError FormatError::io_failure(std::string path, std::string cause) {
    FormatError e(Kind::Io, fmt::format("{}: {}", path, cause));
    e.path_ = std::move(path);
    e.cause_ = std::move(cause);
    return e;
}

FormatError FormatError::io_failure(const std::filesystem::path& path, int err) {
    return io_failure(path.string(), std::strerror(err));
}

FormatError FormatError::not_document(const pkg::Warning& reason) {
    FormatError e(Kind::NotDocument, reason.text());
    const pkg::Warning told = pkg::joined({"not a Brivane document: ", {}}, reason);
    e.key_ = told.key;
    e.args_ = told.args;
    return e;
}

FormatError FormatError::too_large(std::string path, std::uint64_t max_bytes) {
    const bool mib = max_bytes % (1 << 20) == 0;
    FormatError e(Kind::Io, std::string());
    e.key_ = mib ? "{}: larger than {} MiB" : "{}: larger than {} bytes";
    e.args_ = {std::move(path), fmt::format("{}", mib ? max_bytes >> 20 : max_bytes)};
    e.detail_ = json::fill_template(e.key_, e.args_);
    return e;
}

std::string FormatError::message() const {
    switch (kind_) {
        case Kind::NotDocument: return fmt::format("not a Brivane document: {}", detail_);
        case Kind::Newer: return fmt::format("document is from a newer Brivane (format {}); please update", detail_);
        case Kind::Record:
        case Kind::Write:
        case Kind::Io: return detail_;
    }
    return detail_;
}

namespace {

// ---- writing

// The extension an asset's entry takes: its name's, lower case, when it is short and plain.
std::string extension_of(const doc::Asset& asset) {
    const auto dot = asset.name.rfind('.');
    if (dot != std::string::npos && dot + 1 < asset.name.size() && asset.name.size() - dot - 1 <= 8) {
        std::string ext = asset.name.substr(dot + 1);
        bool plain = true;
        for (char& c : ext) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        }
        if (plain) return ext;
    }
    return "bin";
}

// Deflating again what is compressed already costs time and gains nothing.
bool compressed_already(std::string_view mime) {
    return mime == "image/jpeg" || mime == "image/png" || mime == "image/gif" || mime == "image/webp" ||
           mime == "application/zip" || mime == "video/mp4" || mime == "audio/mpeg";
}

}  // namespace

FormatResult<std::string> document_text(const doc::Document& document) {
    auto text = json::to_file_text(document);
    if (!text) return std::unexpected(FormatError::write(text.error().message()));
    return std::move(*text);
}

FormatResult<std::vector<std::uint8_t>> save(const doc::Document& document) {
    auto text = document_text(document);
    if (!text) return std::unexpected(text.error());
    static const std::string META =
        fmt::format("{{\n  \"format\": {},\n  \"generator\": \"{}\"\n}}", FORMAT, GENERATOR);

    pkg::ZipWriter zip(pkg::ZipWriter::Options{.dos_time = std::nullopt, .level = 1});
    using Method = pkg::ZipWriter::Method;
    zip.add("mimetype", MIMETYPE, Method::Store);
    zip.add("meta.json", META, Method::Deflate);
    zip.add("document.json", *text, Method::Deflate);
    for (const auto& [id, asset] : document.assets) {
        if (!asset || !asset->bytes) continue;
        zip.add(fmt::format("assets/{}.{}", id.value, extension_of(*asset)), asset->data(),
                compressed_already(asset->mime) ? Method::Store : Method::Deflate);
    }
    auto out = zip.finish();
    if (!out) return std::unexpected(FormatError::write(out.error().detail()));
    return std::move(*out);
}

// ---- reading

namespace {

bool has_zip_signature(std::span<const std::uint8_t> b) {
    return b.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
           ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8));
}

pkg::Warning too_large(std::string_view name) { return pkg::warning("`{}` is too large", name); }

// The bytes of one entry, its failures worded for a document package under the name `shown`.
FormatResult<std::string> read_entry(pkg::ZipReader& zip, std::size_t index, std::string_view shown) {
    auto bytes = zip.read(index);
    if (bytes) return std::move(*bytes);
    const pkg::ZipError& e = bytes.error();
    switch (e.kind()) {
        case pkg::ZipError::Kind::NotRegular:
            return std::unexpected(FormatError::not_document(pkg::warning("`{}` is not a regular file", shown)));
        case pkg::ZipError::Kind::TooLarge: return std::unexpected(FormatError::not_document(too_large(shown)));
        default:
            return std::unexpected(
                FormatError::not_document(pkg::joined(pkg::warning("`{}`: ", shown), e.detail_said())));
    }
}

// "assets/{id}.{ext}" → id; none for any other name.
std::optional<std::uint64_t> asset_id_of(std::string_view name) {
    constexpr std::string_view prefix = "assets/";
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    std::uint64_t id = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (ec != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '.') return std::nullopt;
    return id;
}

FormatResult<doc::Document> read_record(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return std::unexpected(FormatError::record(value.error().message()));
    auto document = json::from_value<doc::Document>(*value);
    if (!document) return std::unexpected(FormatError::record(document.error().message()));
    if (auto st = document->check(); !st) return std::unexpected(FormatError::record(st.error().message()));
    return std::move(*document);
}

FormatResult<Opened> read_package(std::span<const std::uint8_t> bytes, const Limits& limits) {
    auto opened = pkg::ZipReader::open(bytes, limits);
    if (!opened) return std::unexpected(FormatError::not_document(opened.error().detail_said()));
    pkg::ZipReader& zip = *opened;

    std::optional<std::size_t> mimetype, meta, document;
    std::map<std::uint64_t, std::size_t> assets;
    for (std::size_t i = 0; i < zip.entries().size(); ++i) {
        const std::string& name = zip.entries()[i].name;
        if (name == "mimetype") mimetype = i;
        else if (name == "meta.json") meta = i;
        else if (name == "document.json") document = i;
        else if (auto id = asset_id_of(name); id && !assets.contains(*id)) assets.emplace(*id, i);
    }
    // Every regular entry counted on its declared size, before anything is inflated.
    if (zip.declared_bytes() > pkg::inflate_cap(limits, bytes.size()))
        return std::unexpected(FormatError::not_document("the entries are too large for the file"));

    if (!mimetype) return std::unexpected(FormatError::not_document("no `mimetype`"));
    auto mime = read_entry(zip, *mimetype, "mimetype");
    if (!mime) return std::unexpected(mime.error());
    if (*mime != MIMETYPE)
        return std::unexpected(FormatError::not_document(pkg::warning("the mimetype is not {}", MIMETYPE)));
    if (!document) return std::unexpected(FormatError::not_document("no `document.json`"));
    if (!meta) return std::unexpected(FormatError::not_document("no `meta.json`"));
    auto meta_text = read_entry(zip, *meta, "meta.json");
    if (!meta_text) return std::unexpected(meta_text.error());
    auto meta_value = json::parse(*meta_text);
    if (!meta_value || !meta_value->is_object() || !meta_value->contains("format") ||
        !(*meta_value)["format"].is_number_integer())
        return std::unexpected(FormatError::not_document("`meta.json` has no integer `format`"));
    // Compared without narrowing, and named as the file writes it.
    const json::Value& format = (*meta_value)["format"];
    const bool unsigned_ = format.is_number_unsigned();
    if (unsigned_ ? format.get<std::uint64_t>() > std::uint64_t(FORMAT) : format.get<std::int64_t>() > FORMAT)
        return std::unexpected(FormatError::newer(json::to_compact(format)));
    if (unsigned_ ? format.get<std::uint64_t>() < 1 : format.get<std::int64_t>() < 1)
        return std::unexpected(FormatError::not_document(pkg::warning("unknown format {}", json::to_compact(format))));

    auto text = read_entry(zip, *document, "document.json");
    if (!text) return std::unexpected(text.error());
    auto read = read_record(*text);
    if (!read) return std::unexpected(read.error());
    text->clear();
    text->shrink_to_fit();

    Opened out{std::move(*read), {}};
    std::vector<doc::AssetId> ids;
    for (const auto& [id, asset] : out.document.assets) ids.push_back(id);
    for (const doc::AssetId id : ids) {
        doc::Shared<doc::Asset>& asset = out.document.assets[id];
        if (!asset) continue;
        const auto found = assets.find(id.value);
        if (found == assets.end()) {
            out.warnings.push_back(fmt::format("asset {} (\"{}\") has no data in the package", id.value, asset->name));
            continue;
        }
        auto data = read_entry(zip, found->second, fmt::format("assets/{}", id.value));
        if (!data) return std::unexpected(data.error());
        doc::Asset& a = doc::make_mut(asset);
        a.bytes = std::make_shared<const std::vector<std::uint8_t>>(data->begin(), data->end());
    }
    return out;
}

}  // namespace

FormatResult<Opened> from_bytes(std::span<const std::uint8_t> bytes, const Limits& limits) {
    if (has_zip_signature(bytes)) return read_package(bytes, limits);
    if (bytes.size() > limits.entry_bytes)
        return std::unexpected(FormatError::not_document(too_large("document.json")));
    auto read = read_record(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!read) return std::unexpected(read.error());
    return Opened{std::move(*read), {}};
}

// ---- files

namespace {

namespace fs = std::filesystem;

FormatError reason(const fs::path& path, int err) { return FormatError::io_failure(path, err); }

// Writes the pieces one after another, as many at a time as one system call takes.
bool write_all(int fd, std::span<const std::span<const std::uint8_t>> pieces) {
    std::vector<iovec> io;
    io.reserve(pieces.size());
    for (const auto& p : pieces)
        if (!p.empty()) io.push_back({const_cast<std::uint8_t*>(p.data()), p.size()});
    std::size_t first = 0;
    while (first < io.size()) {
        const auto count = static_cast<int>(std::min<std::size_t>(io.size() - first, IOV_MAX));
        const ssize_t n = ::writev(fd, io.data() + first, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Past the pieces written whole, into the one written in part.
        auto left = static_cast<std::size_t>(n);
        while (first < io.size() && left >= io[first].iov_len) left -= io[first++].iov_len;
        if (left > 0) {
            io[first].iov_base = static_cast<std::uint8_t*>(io[first].iov_base) + left;
            io[first].iov_len -= left;
        }
    }
    return true;
}

// A temporary is ".{name}.tmp-" and mkstemp's six characters.
constexpr std::string_view TEMP_MARK = ".tmp-";
constexpr std::size_t TEMP_RANDOM = 6;

std::size_t name_max(const fs::path& folder) {
    const long n = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return n > 0 ? static_cast<std::size_t>(n) : 255;
}

// ".{name}.tmp-", the name cut at a character start when the whole temporary name would not fit.
std::string temp_prefix(const std::string& name, std::size_t limit) {
    const std::size_t fixed = 1 + TEMP_MARK.size() + TEMP_RANDOM;
    std::size_t keep = name.size();
    if (fixed + keep > limit) keep = json::utf8::char_start(name, limit > fixed ? limit - fixed : 0);
    std::string prefix;
    prefix.reserve(1 + keep + TEMP_MARK.size());
    prefix += '.';
    prefix.append(name, 0, keep);
    prefix += TEMP_MARK;
    return prefix;
}

bool random_part(std::string_view s) {
    return s.size() == TEMP_RANDOM && std::ranges::all_of(s, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// Whether `name` is a temporary of ours: of `prefix` when one is given, of any name otherwise.
bool is_temporary(std::string_view name, std::string_view prefix) {
    if (!prefix.empty())
        return name.size() == prefix.size() + TEMP_RANDOM && name.starts_with(prefix) &&
               random_part(name.substr(prefix.size()));
    const std::size_t tail = TEMP_MARK.size() + TEMP_RANDOM;
    return name.size() > 1 + tail && name.front() == '.' &&
           name.substr(name.size() - tail, TEMP_MARK.size()) == TEMP_MARK && random_part(name.substr(name.size() - TEMP_RANDOM));
}

// Removes the temporaries in `folder` that no living writer holds: regular files of this user
// whose lock can be taken. Another writer's temporary is locked for as long as it exists.
void sweep(const fs::path& folder, std::string_view prefix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> candidates;
    while (const dirent* e = ::readdir(dir))
        if (is_temporary(e->d_name, prefix)) candidates.emplace_back(e->d_name);
    const int at = ::dirfd(dir);
    for (const std::string& name : candidates) {
        const int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            (void)::unlinkat(at, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

void remove_stale_temporaries(const fs::path& folder) { sweep(folder, {}); }

// The writers' own helpers.
namespace package {

// `bytes` as the one batch of a file's pieces.
FilePieces once(std::span<const std::uint8_t> bytes) {
    return [whole = std::array{bytes}, given = false]() mutable -> std::span<const std::span<const std::uint8_t>> {
        if (given) return {};
        given = true;
        return whole;
    };
}

// A temporary beside the file it becomes, filled and locked, waiting to be renamed.
struct Temporary {
    int fd = -1;
    std::string name;
    fs::path folder;
};

// Makes the temporary beside `target` (stale ones of the same name swept first), holds its lock
// and writes `bytes` into it, flushed to disk when `sync`. Errors name `path`.
FormatResult<Temporary> filled_temporary(const fs::path& path, const fs::path& target, const FalliblePieces& next,
                                         bool sync) {
    Temporary t;
    t.folder = target.parent_path();
    if (t.folder.empty()) t.folder = ".";
    const std::string prefix = temp_prefix(target.filename().string(), name_max(t.folder));
    sweep(t.folder, prefix);
    for (int attempt = 0; attempt < 3 && t.fd < 0; ++attempt) {
        t.name = (t.folder / (prefix + "XXXXXX")).string();
        t.fd = ::mkostemp(t.name.data(), O_CLOEXEC);
        if (t.fd < 0) return std::unexpected(reason(path, errno));
        // Held until the file is renamed and closed. A sweep that took the lock between the
        // creation and here has removed the name: start again with another.
        struct stat st;
        if (::flock(t.fd, LOCK_EX) == 0 && ::fstat(t.fd, &st) == 0 && st.st_nlink == 0) {
            ::close(t.fd);
            t.fd = -1;
        }
    }
    if (t.fd < 0) return std::unexpected(reason(path, EAGAIN));
    bool written = true;
    for (;;) {
        auto pieces = next();
        if (!pieces) {
            ::close(t.fd);
            ::unlink(t.name.c_str());
            return std::unexpected(FormatError::write(std::move(pieces.error())));
        }
        if (pieces->empty()) break;
        if (!(written = write_all(t.fd, *pieces))) break;
    }
    if (!written || (sync && ::fsync(t.fd) != 0)) {
        const int err = errno;
        ::close(t.fd);
        ::unlink(t.name.c_str());
        return std::unexpected(reason(path, err));
    }
    return t;
}

std::unexpected<FormatError> discard(const Temporary& t, const fs::path& path, int err) {
    ::close(t.fd);
    ::unlink(t.name.c_str());
    return std::unexpected(reason(path, err));
}

// Closes the renamed temporary and flushes its folder when `sync`.
FormatResult<void> finish(const Temporary& t, const fs::path& path, bool sync) {
    if (::close(t.fd) != 0) return std::unexpected(reason(path, errno));
    if (sync) {
        const int dir = ::open(t.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            (void)::fsync(dir);
            ::close(dir);
        }
    }
    return {};
}

// A new file gets the usual permissions (mkstemp makes it private).
void usual_mode(int fd) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    (void)::fchmod(fd, 0666 & ~mask);
}

}  // namespace package

FormatResult<void> write_file(const fs::path& path, std::span<const std::uint8_t> bytes, bool sync) {
    return write_file_pieces(path, package::once(bytes), sync);
}

FormatResult<void> write_file_pieces(const fs::path& path, const FilePieces& bytes, bool sync) {
    return write_file_made(
        path, [&]() -> std::expected<std::span<const std::span<const std::uint8_t>>, std::string> { return bytes(); },
        sync);
}

FormatResult<void> write_file_made(const fs::path& path, const FalliblePieces& bytes, bool sync) {
    // Through a link, the file it points to is replaced (or made, when the link dangles) and the
    // link stays. Links are followed one step at a time, as the system would, since a path
    // resolver stops at a target that does not exist yet and would hand back the link itself.
    fs::path target = path;
    std::error_code ec;
    for (int hops = 0; fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        if (hops == 40) return std::unexpected(reason(path, ELOOP));
        fs::path next = fs::read_symlink(target, ec);
        if (ec) return std::unexpected(FormatError::io_failure(path.string(), ec.message()));
        target = next.is_absolute() ? std::move(next) : target.parent_path() / next;
    }
    struct stat old {};
    const bool existing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    auto t = package::filled_temporary(path, target, bytes, sync);
    if (!t) return std::unexpected(t.error());
    if (existing) {
        // The file keeps what its owner gave it: the group where permitted, and the mode.
        (void)::fchown(t->fd, static_cast<uid_t>(-1), old.st_gid);
        (void)::fchmod(t->fd, old.st_mode & 07777);
    } else {
        package::usual_mode(t->fd);
    }
    if (::rename(t->name.c_str(), target.c_str()) != 0) return package::discard(*t, path, errno);
    return package::finish(*t, path, sync);
}

FormatResult<bool> create_file(const fs::path& path, std::span<const std::uint8_t> bytes, bool sync) {
    auto t = package::filled_temporary(path, path, package::once(bytes), sync);
    if (!t) return std::unexpected(t.error());
    package::usual_mode(t->fd);
    int moved = ::renameat2(AT_FDCWD, t->name.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: a hard link publishes the file as atomically.
        moved = ::link(t->name.c_str(), path.c_str());
        if (moved == 0) ::unlink(t->name.c_str());
    }
    if (moved != 0) {
        const int err = errno;
        if (err == EEXIST) {
            ::close(t->fd);
            ::unlink(t->name.c_str());
            return false;
        }
        return package::discard(*t, path, err);
    }
    if (auto done = package::finish(*t, path, sync); !done) return std::unexpected(done.error());
    return true;
}

FormatResult<std::vector<std::uint8_t>> read_file(const fs::path& path, std::uint64_t max_bytes) {
    // Opening does not wait: a FIFO or a device is refused below instead of blocking the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(reason(path, errno));
    auto fail = [&](FormatError e) {
        ::close(fd);
        return std::unexpected(std::move(e));
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) return fail(reason(path, errno));
    if (!S_ISREG(st.st_mode)) return fail(FormatError::io_failure(path.string(), "not a regular file"));
    const auto too_large = [&] { return FormatError::too_large(path.string(), max_bytes); };
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes) return fail(too_large());
    std::vector<std::uint8_t> out(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (true) {
        if (got == out.size()) {
            // As many bytes as the file had: its end is told by a read of one byte more, into a
            // byte of its own, so that a file that did not grow is not copied into a larger array.
            std::uint8_t extra;
            ssize_t n;
            while ((n = ::read(fd, &extra, 1)) < 0 && errno == EINTR) {
            }
            if (n < 0) return fail(reason(path, errno));
            if (n == 0) break;
            if (got >= max_bytes) return fail(too_large());  // it grew while being read
            out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(out.size() + 65536, max_bytes)));
            out[got++] = extra;
            continue;
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(reason(path, errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

}  // namespace brivane::format
