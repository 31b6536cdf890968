#include "pkg/zip.h"

#include <sys/stat.h>
#include <zip.h>

#include <deque>
#include <map>

#include <fmt/format.h>

#include "json/utf8.h"

namespace brivane::pkg {

std::uint64_t inflate_cap(const Limits& limits, std::uint64_t archive_bytes) {
    const unsigned __int128 relative = static_cast<unsigned __int128>(limits.ratio) * archive_bytes + limits.free_bytes;
    return relative < limits.total_bytes ? static_cast<std::uint64_t>(relative) : limits.total_bytes;
}

ZipError ZipError::from_libzip(int code, std::string text) {
    switch (code) {
        case ZIP_ER_NOENT: return {Kind::NotFound, std::move(text)};
        case ZIP_ER_WRONGPASSWD:
        case ZIP_ER_NOPASSWD: return {Kind::WrongPassword, std::move(text)};
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_MULTIDISK:
        case ZIP_ER_OPNOTSUPP: return {Kind::Unsupported, std::move(text)};
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_WRITE:
        case ZIP_ER_OPEN:
        case ZIP_ER_CLOSE:
        case ZIP_ER_TMPOPEN:
        case ZIP_ER_RENAME:
        case ZIP_ER_REMOVE:
        case ZIP_ER_MEMORY: return {Kind::Io, std::move(text)};
        default: return {Kind::Invalid, std::move(text)};
    }
}

std::string ZipError::message() const {
    switch (kind_) {
        case Kind::Invalid: return fmt::format("invalid Zip archive: {}", detail_);
        case Kind::Unsupported: return fmt::format("unsupported Zip archive: {}", detail_);
        case Kind::NotFound: return "specified file not found in archive";
        case Kind::WrongPassword: return "provided password is incorrect";
        case Kind::Io: return "i/o error";
        case Kind::TooLarge:
        case Kind::NotRegular:
        case Kind::Write: return detail_;
    }
    return detail_;
}

namespace {

struct Discard {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, Discard>;

std::string shown(std::string_view name) { return json::utf8::repair_subparts(name); }
std::string too_large(std::string_view name) { return fmt::format("`{}` is too large", shown(name)); }

// The archive over `bytes`, or libzip's error code and text.
std::expected<ZipPtr, std::pair<int, std::string>> open_archive(std::span<const std::uint8_t> bytes, int flags) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!src) {
        std::pair failure{zip_error_code_zip(&error), std::string(zip_error_strerror(&error))};
        zip_error_fini(&error);
        return std::unexpected(std::move(failure));
    }
    ZipPtr archive(zip_open_from_source(src, flags, &error));
    if (!archive) {
        zip_source_free(src);
        std::pair failure{zip_error_code_zip(&error), std::string(zip_error_strerror(&error))};
        zip_error_fini(&error);
        return std::unexpected(std::move(failure));
    }
    zip_error_fini(&error);
    return archive;
}

// libzip's consistency check refuses a name given twice without saying which: the archive is
// opened again without it to name the entry.
std::string duplicate_reason(std::span<const std::uint8_t> bytes, std::string fallback) {
    auto archive = open_archive(bytes, ZIP_RDONLY);
    if (!archive) return fallback;
    zip_t* z = archive->get();
    const zip_int64_t count = zip_get_num_entries(z, 0);
    std::map<std::string_view, zip_int64_t> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name) continue;
        if (!seen.emplace(name, i).second) return fmt::format("duplicate entry `{}`", shown(name));
    }
    return fallback;
}

}  // namespace

void ZipReader::Closer::operator()(zip* z) const {
    if (z) zip_discard(z);
}

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

ZipResult<ZipReader> ZipReader::open(std::span<const std::uint8_t> bytes, const Limits& limits) {
    auto archive = open_archive(bytes, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!archive) {
        auto [code, text] = std::move(archive.error());
        if (code == ZIP_ER_EXISTS) text = duplicate_reason(bytes, std::move(text));
        return std::unexpected(ZipError::from_libzip(code, std::move(text)));
    }
    zip_t* z = archive->get();
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.entries)
        return std::unexpected(ZipError(ZipError::Kind::TooLarge, fmt::format("more than {} entries", limits.entries)));

    ZipReader reader;
    reader.entries_.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        if (zip_stat_index(z, i, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            zip_error_t* e = zip_get_error(z);
            return std::unexpected(ZipError::from_libzip(zip_error_code_zip(e), zip_strerror(z)));
        }
        ZipEntry e{st.name, st.size, true};
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
            // Permission bits alone (Python's writestr gives 0600) say nothing of the type.
            const mode_t type = (attributes >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG) e.regular = false;
        }
        if (!e.name.empty() && e.name.back() == '/') e.regular = false;
        if (e.regular && e.size > limits.entry_bytes)
            return std::unexpected(ZipError(ZipError::Kind::TooLarge, too_large(e.name)));
        reader.entries_.push_back(std::move(e));
    }
    reader.archive_.reset(archive->release());
    reader.limits_ = limits;
    reader.cap_ = inflate_cap(limits, bytes.size());
    return reader;
}

std::optional<std::size_t> ZipReader::find(std::string_view name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return i;
    return std::nullopt;
}

std::uint64_t ZipReader::declared_bytes() const {
    std::uint64_t sum = 0;
    for (const ZipEntry& e : entries_)
        if (e.regular) sum += e.size;  // each at most `entry_bytes`, at most `entries` of them
    return sum;
}

ZipResult<std::string> ZipReader::read(std::string_view name) {
    const auto index = find(name);
    if (!index) return std::unexpected(ZipError(ZipError::Kind::NotFound, fmt::format("no entry `{}`", shown(name))));
    return read(*index);
}

ZipResult<std::string> ZipReader::read(std::size_t index) {
    const ZipEntry& e = entries_.at(index);
    if (!e.regular)
        return std::unexpected(ZipError(ZipError::Kind::NotRegular, fmt::format("`{}` is not a regular file", shown(e.name))));
    if (e.size > limits_.entry_bytes || e.size > cap_ - used_)
        return std::unexpected(ZipError(ZipError::Kind::TooLarge, too_large(e.name)));
    zip_t* z = archive_.get();
    zip_file_t* f = zip_fopen_index(z, index, 0);
    if (!f) {
        zip_error_t* err = zip_get_error(z);
        return std::unexpected(ZipError::from_libzip(zip_error_code_zip(err), zip_strerror(z)));
    }
    // Grown as bytes arrive, never past the declared size and one byte to tell a lie.
    std::string out;
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(e.size + 1, 65536)));
    std::uint64_t got = 0;
    std::optional<ZipError> failure;
    while (true) {
        if (got == out.size()) {
            if (got > e.size) break;
            out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(e.size + 1, out.size() * 2)));
        }
        const zip_int64_t n = zip_fread(f, out.data() + got, out.size() - got);
        if (n < 0) {
            zip_error_t* err = zip_file_get_error(f);
            failure = ZipError::from_libzip(zip_error_code_zip(err), zip_file_strerror(f));
            break;
        }
        if (n == 0) break;
        got += static_cast<std::uint64_t>(n);
    }
    zip_fclose(f);
    if (failure) return std::unexpected(std::move(*failure));
    if (got > e.size) return std::unexpected(ZipError(ZipError::Kind::Invalid, "larger than it says"));
    if (got < e.size) return std::unexpected(ZipError(ZipError::Kind::Invalid, "shorter than it says"));
    out.resize(static_cast<std::size_t>(got));
    used_ += got;
    return out;
}

// ---- writing

struct ZipWriter::State {
    Options options;
    zip_source_t* buffer = nullptr;  // the archive's bytes, kept past zip_close
    ZipPtr archive;
    std::deque<std::string> owned;
    std::optional<ZipError> failure;
};

ZipWriter::ZipWriter() : ZipWriter(Options{}) {}

ZipWriter::ZipWriter(Options options) : state_(std::make_unique<State>()) {
    state_->options = options;
    zip_error_t error;
    zip_error_init(&error);
    state_->buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (state_->buffer) {
        zip_source_keep(state_->buffer);
        state_->archive.reset(zip_open_from_source(state_->buffer, ZIP_TRUNCATE, &error));
    }
    if (!state_->archive) state_->failure = ZipError(ZipError::Kind::Write, zip_error_strerror(&error));
    zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
    if (state_->buffer) zip_source_free(state_->buffer);
}

void ZipWriter::add(std::string_view name, std::string_view bytes, Method method) {
    add(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), method);
}

void ZipWriter::add_owned(std::string_view name, std::string bytes, Method method) {
    const std::string& kept = state_->owned.emplace_back(std::move(bytes));
    add(name, std::string_view(kept), method);
}

void ZipWriter::add(std::string_view name, std::span<const std::uint8_t> bytes, Method method) {
    State& s = *state_;
    if (s.failure) return;
    zip_t* z = s.archive.get();
    const auto fail = [&] { s.failure = ZipError(ZipError::Kind::Write, zip_strerror(z)); };
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (!src) return fail();
    const std::string key(name);
    const zip_int64_t index = zip_file_add(z, key.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        return fail();
    }
    const auto i = static_cast<zip_uint64_t>(index);
    const bool deflate = method == Method::Deflate;
    if (zip_set_file_compression(z, i, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, deflate ? s.options.level : 0) != 0)
        return fail();
    if (s.options.dos_time &&
        zip_file_set_dostime(z, i, s.options.dos_time->first, s.options.dos_time->second, 0) != 0)
        return fail();
}

ZipResult<std::vector<std::uint8_t>> ZipWriter::finish() {
    State& s = *state_;
    if (s.failure) return std::unexpected(*s.failure);
    zip_t* z = s.archive.get();
    if (zip_close(z) != 0) {
        s.failure = ZipError(ZipError::Kind::Write, zip_strerror(z));
        return std::unexpected(*s.failure);  // the archive is discarded with the writer
    }
    s.archive.release();  // closed
    s.failure = ZipError(ZipError::Kind::Write, "the archive is finished already");

    zip_source_t* buffer = s.buffer;
    const auto source_failure = [&] {
        return std::unexpected(ZipError(ZipError::Kind::Write, zip_error_strerror(zip_source_error(buffer))));
    };
    if (zip_source_open(buffer) != 0) return source_failure();
    std::vector<std::uint8_t> out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) out.resize(st.size);
    std::size_t got = 0;
    while (true) {
        if (got == out.size()) out.resize(out.size() + 65536);
        const zip_int64_t n = zip_source_read(buffer, out.data() + got, out.size() - got);
        if (n < 0) {
            zip_source_close(buffer);
            return source_failure();
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    zip_source_close(buffer);
    out.resize(got);
    return out;
}

}  // namespace brivane::pkg
