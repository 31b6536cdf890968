/*
 * Reads and writes Zip archives in memory, calling libzip through a table of function pointers.
 * `ZipReader` lists and checks the entries when it opens, then inflates one entry per read and
 * charges the bytes to a budget set by the archive's size. `ZipWriter` only registers entries with
 * libzip, which packs them when `finish` closes the archive; its first failure is kept and
 * reported there. `ZipStream` does without libzip: it builds the records itself over zlib, appends
 * each entry to the caller's buffer, and remembers what the central directory needs, so its
 * `finish` must come after the last `add`.
 */
#include "pkg/zip.h"

#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <deque>
#include <map>
#include <optional>

#include <fmt/format.h>

#include "json/opened.h"
#include "json/utf8.h"

namespace brivane::pkg {

namespace {

// libzip, opened at the first archive read or written (json/opened.h): most sessions never
// touch one, and libzip brings libcrypto and libbz2, a sizeable share of the loading at start.
struct Libzip {
    // `decltype` takes each pointer's type from zip.h without making a link-time reference to the
    // function. The `::` is needed because the member bears the same name. A function added here
    // also needs its `get` line in `libzip()`, or its slot stays null.
    decltype(&::zip_close) zip_close;
    decltype(&::zip_discard) zip_discard;
    decltype(&::zip_error_code_zip) zip_error_code_zip;
    decltype(&::zip_error_fini) zip_error_fini;
    decltype(&::zip_error_init) zip_error_init;
    decltype(&::zip_error_strerror) zip_error_strerror;
    decltype(&::zip_fclose) zip_fclose;
    decltype(&::zip_file_add) zip_file_add;
    decltype(&::zip_file_get_error) zip_file_get_error;
    decltype(&::zip_file_get_external_attributes) zip_file_get_external_attributes;
    decltype(&::zip_file_set_dostime) zip_file_set_dostime;
    decltype(&::zip_file_strerror) zip_file_strerror;
    decltype(&::zip_fopen_index) zip_fopen_index;
    decltype(&::zip_fread) zip_fread;
    decltype(&::zip_get_error) zip_get_error;
    decltype(&::zip_get_name) zip_get_name;
    decltype(&::zip_get_num_entries) zip_get_num_entries;
    decltype(&::zip_open_from_source) zip_open_from_source;
    decltype(&::zip_set_file_compression) zip_set_file_compression;
    decltype(&::zip_source_buffer) zip_source_buffer;
    decltype(&::zip_source_buffer_create) zip_source_buffer_create;
    decltype(&::zip_source_close) zip_source_close;
    decltype(&::zip_source_error) zip_source_error;
    decltype(&::zip_source_free) zip_source_free;
    decltype(&::zip_source_keep) zip_source_keep;
    decltype(&::zip_source_open) zip_source_open;
    decltype(&::zip_source_read) zip_source_read;
    decltype(&::zip_source_stat) zip_source_stat;
    decltype(&::zip_stat_index) zip_stat_index;
    decltype(&::zip_stat_init) zip_stat_init;
    decltype(&::zip_strerror) zip_strerror;
};

// Null when the library or one of its functions cannot be found.
const Libzip* libzip() {
    // Initialized once, even with several threads calling; a failure is remembered too, so the
    // library is not looked for again in this process.
    static const std::optional<Libzip> loaded = []() -> std::optional<Libzip> {
        const char* lib = BRIVANE_LIBZIP_SONAME;
        Libzip z{};
        bool found = true;
        // `resolve` stands before `&& found` so that it still runs for the remaining names after
        // one has failed.
        const auto get = [&](auto& slot, const char* name) { found = json::opened::resolve(slot, lib, name) && found; };
        get(z.zip_close, "zip_close");
        get(z.zip_discard, "zip_discard");
        get(z.zip_error_code_zip, "zip_error_code_zip");
        get(z.zip_error_fini, "zip_error_fini");
        get(z.zip_error_init, "zip_error_init");
        get(z.zip_error_strerror, "zip_error_strerror");
        get(z.zip_fclose, "zip_fclose");
        get(z.zip_file_add, "zip_file_add");
        get(z.zip_file_get_error, "zip_file_get_error");
        get(z.zip_file_get_external_attributes, "zip_file_get_external_attributes");
        get(z.zip_file_set_dostime, "zip_file_set_dostime");
        get(z.zip_file_strerror, "zip_file_strerror");
        get(z.zip_fopen_index, "zip_fopen_index");
        get(z.zip_fread, "zip_fread");
        get(z.zip_get_error, "zip_get_error");
        get(z.zip_get_name, "zip_get_name");
        get(z.zip_get_num_entries, "zip_get_num_entries");
        get(z.zip_open_from_source, "zip_open_from_source");
        get(z.zip_set_file_compression, "zip_set_file_compression");
        get(z.zip_source_buffer, "zip_source_buffer");
        get(z.zip_source_buffer_create, "zip_source_buffer_create");
        get(z.zip_source_close, "zip_source_close");
        get(z.zip_source_error, "zip_source_error");
        get(z.zip_source_free, "zip_source_free");
        get(z.zip_source_keep, "zip_source_keep");
        get(z.zip_source_open, "zip_source_open");
        get(z.zip_source_read, "zip_source_read");
        get(z.zip_source_stat, "zip_source_stat");
        get(z.zip_stat_index, "zip_stat_index");
        get(z.zip_stat_init, "zip_stat_init");
        get(z.zip_strerror, "zip_strerror");
        // One missing function discards the whole table, so callers need not test single pointers.
        if (!found) return std::nullopt;
        return z;
    }();
    return loaded ? &*loaded : nullptr;
}

// The library, once an archive exists (its opening went through libzip()).
const Libzip& lz() { return *libzip(); }

ZipError no_library() {
    return ZipError(ZipError::Kind::Library, warning("cannot open the library {}", BRIVANE_LIBZIP_SONAME));
}

}  // namespace

// The product is taken in 128 bits because `ratio * archive_bytes` can pass 64. With the default
// limits, an archive of 1,000,000 bytes may yield 250 * 1,000,000 + 67,108,864 = 317,108,864
// bytes; one of 20,000,000 would pass 5,000,000,000 and is held to `total_bytes`, 4,294,967,296.
std::uint64_t inflate_cap(const Limits& limits, std::uint64_t archive_bytes) {
    const unsigned __int128 relative = static_cast<unsigned __int128>(limits.ratio) * archive_bytes + limits.free_bytes;
    return relative < limits.total_bytes ? static_cast<std::uint64_t>(relative) : limits.total_bytes;
}

// Sorts libzip's codes into the kinds callers act on. The text is kept as the detail even for
// kinds whose message does not show it.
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
        // Running out of memory is counted with the i/o errors, as it says nothing about the
        // archive itself.
        case ZIP_ER_MEMORY: return {Kind::Io, std::move(text)};
        // Whatever is not listed, such as a bad checksum or broken compressed data, is taken as a
        // damaged archive.
        default: return {Kind::Invalid, std::move(text)};
    }
}

std::string ZipError::message() const { return reason().text(); }

Warning ZipError::archive_reason() const {
    // These two kinds carry a bare statement, so it gets the prefix here: "`a.xml` is too large"
    // becomes "invalid Zip archive: `a.xml` is too large". The other kinds read as they do in
    // `reason()`.
    if (kind_ == Kind::TooLarge || kind_ == Kind::NotRegular) return joined({"invalid Zip archive: ", {}}, said_);
    return reason();
}

Warning ZipError::reason() const {
    switch (kind_) {
        case Kind::Invalid: return joined({"invalid Zip archive: ", {}}, said_);
        case Kind::Unsupported: return joined({"unsupported Zip archive: ", {}}, said_);
        // The next three messages are fixed and leave libzip's text out; it remains available
        // through `detail()`.
        case Kind::NotFound: return {"specified file not found in archive", {}};
        case Kind::WrongPassword: return {"provided password is incorrect", {}};
        case Kind::Io: return {"i/o error", {}};
        case Kind::TooLarge:
        case Kind::NotRegular:
        case Kind::Write:
        // The detail of these kinds is already a full message, so it is returned without a prefix.
        case Kind::Library: return said_;
    }
    return said_;
}

namespace {

// Discarding frees the archive without writing anything, which suits both an archive opened for
// reading and one abandoned half built.
struct Discard {
    void operator()(zip_t* z) const {
        if (z) lz().zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, Discard>;

// Entry names are raw bytes and may not be UTF-8; they are repaired for messages only, while
// lookups compare the stored bytes.
std::string shown(std::string_view name) { return json::utf8::repair_subparts(name); }
Warning too_large(std::string_view name) { return warning("`{}` is too large", shown(name)); }

// The archive over `bytes`, or libzip's error code and text.
std::expected<ZipPtr, std::pair<int, std::string>> open_archive(std::span<const std::uint8_t> bytes, int flags) {
    zip_error_t error;
    lz().zip_error_init(&error);
    // The 0 tells libzip not to free `bytes`. It does not copy them either, so they must outlive
    // the archive.
    zip_source_t* src = lz().zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!src) {
        // The text belongs to `error`, so it is copied into a string before `zip_error_fini`
        // releases it.
        std::pair failure{lz().zip_error_code_zip(&error), std::string(lz().zip_error_strerror(&error))};
        lz().zip_error_fini(&error);
        return std::unexpected(std::move(failure));
    }
    ZipPtr archive(lz().zip_open_from_source(src, flags, &error));
    if (!archive) {
        // A failed open leaves the source with the caller, who must free it; after a successful
        // one the archive owns it.
        lz().zip_source_free(src);
        std::pair failure{lz().zip_error_code_zip(&error), std::string(lz().zip_error_strerror(&error))};
        lz().zip_error_fini(&error);
        return std::unexpected(std::move(failure));
    }
    lz().zip_error_fini(&error);
    return archive;
}

// libzip's consistency check refuses a name given twice without saying which: the archive is
// opened again without it to name the entry.
Warning duplicate_reason(std::span<const std::uint8_t> bytes, std::string fallback) {
    auto archive = open_archive(bytes, ZIP_RDONLY);
    if (!archive) return plain(std::move(fallback));
    zip_t* z = archive->get();
    const zip_int64_t count = lz().zip_get_num_entries(z, 0);
    // The keys point at names held by the open archive, so the map must not outlive `archive`.
    // Names are compared raw, byte for byte, as in `ZipReader::find`.
    std::map<std::string_view, zip_int64_t> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = lz().zip_get_name(z, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        if (!name) continue;
        if (!seen.emplace(name, i).second) return warning("duplicate entry `{}`", shown(name));
    }
    return plain(std::move(fallback));
}

}  // namespace

// Does the same as `Discard`, but the header can declare it knowing only the forward declaration
// of `zip`.
void ZipReader::Closer::operator()(zip* z) const {
    if (z) lz().zip_discard(z);
}

ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

ZipResult<ZipReader> ZipReader::open(std::span<const std::uint8_t> bytes, const Limits& limits) {
    if (!libzip()) return std::unexpected(no_library());
    // `ZIP_CHECKCONS` makes libzip compare the archive's headers with each other and refuse it
    // when they disagree.
    auto archive = open_archive(bytes, ZIP_RDONLY | ZIP_CHECKCONS);
    if (!archive) {
        auto [code, text] = std::move(archive.error());
        if (code == ZIP_ER_EXISTS)
            return std::unexpected(ZipError(ZipError::Kind::Invalid, duplicate_reason(bytes, std::move(text))));
        return std::unexpected(ZipError::from_libzip(code, std::move(text)));
    }
    zip_t* z = archive->get();
    const zip_int64_t count = lz().zip_get_num_entries(z, 0);
    // A negative count is tested first, so the cast to unsigned is sound, and the bound is checked
    // before `reserve` so that the allocation follows `limits.entries` at most.
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.entries)
        return std::unexpected(ZipError(ZipError::Kind::TooLarge, warning("more than {} entries", limits.entries)));

    ZipReader reader;
    reader.entries_.reserve(static_cast<std::size_t>(count));
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        // An entry without a known name or size is refused, since the checks below and the cap in
        // `read` rest on both. Returning from inside this loop discards the archive through
        // `archive`.
        if (lz().zip_stat_index(z, i, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE)) {
            zip_error_t* e = lz().zip_get_error(z);
            return std::unexpected(ZipError::from_libzip(lz().zip_error_code_zip(e), lz().zip_strerror(z)));
        }
        ZipEntry e{st.name, st.size, true};
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // The external attributes hold a Unix mode in their upper 16 bits only when the entry was
        // made on a Unix system. 0x81A40000 gives mode 0100644, a regular file; 0xA1FF0000 gives
        // 0120777, a symbolic link.
        if (lz().zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
            // Permission bits alone (Python's writestr gives 0600) say nothing of the type.
            const mode_t type = (attributes >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG) e.regular = false;
        }
        // A trailing slash marks a folder whatever system made the archive, including those whose
        // attributes were not looked at above.
        if (!e.name.empty() && e.name.back() == '/') e.regular = false;
        // Only regular entries are held to the bound: `read` refuses the others, so their declared
        // size never leads to inflating anything.
        if (e.regular && e.size > limits.entry_bytes)
            return std::unexpected(ZipError(ZipError::Kind::TooLarge, too_large(e.name)));
        reader.entries_.push_back(std::move(e));
    }
    // Ownership passes by hand because the two pointers have different deleter types. From here on
    // the reader discards the archive.
    reader.archive_.reset(archive->release());
    reader.limits_ = limits;
    reader.cap_ = inflate_cap(limits, bytes.size());
    return reader;
}

std::optional<std::size_t> ZipReader::find(std::string_view name) const {
    // A linear scan: each lookup by name costs time in proportion to the number of entries.
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return i;
    return std::nullopt;
}

std::uint64_t ZipReader::declared_bytes() const {
    // With the default limits the sum stays within 65536 * 2^30 = 2^46, far below what 64 bits
    // hold.
    std::uint64_t sum = 0;
    for (const ZipEntry& e : entries_)
        if (e.regular) sum += e.size;  // each at most `entry_bytes`, at most `entries` of them
    return sum;
}

ZipResult<std::string> ZipReader::read(std::string_view name) {
    const auto index = find(name);
    if (!index) return std::unexpected(ZipError(ZipError::Kind::NotFound, warning("no entry `{}`", shown(name))));
    return read(*index);
}

ZipResult<std::string> ZipReader::read(std::size_t index) {
    // `at` throws `std::out_of_range` for an index past the last entry; that is not reported as a
    // `ZipError`.
    const ZipEntry& e = entries_.at(index);
    if (!e.regular)
        return std::unexpected(
            ZipError(ZipError::Kind::NotRegular, warning("`{}` is not a regular file", shown(e.name))));
    // `used_` grows only by sizes that passed this test, so it never exceeds `cap_` and the
    // subtraction cannot wrap. Reading the same entry twice is charged twice.
    if (e.size > limits_.entry_bytes || e.size > cap_ - used_)
        return std::unexpected(ZipError(ZipError::Kind::TooLarge, too_large(e.name)));
    zip_t* z = archive_.get();
    zip_file_t* f = lz().zip_fopen_index(z, index, 0);
    if (!f) {
        zip_error_t* err = lz().zip_get_error(z);
        return std::unexpected(ZipError::from_libzip(lz().zip_error_code_zip(err), lz().zip_strerror(z)));
    }
    // Grown as bytes arrive, never past the declared size and one byte to tell a lie.
    std::string out;
    // An entry declaring 200,000 bytes starts with 65,536, then grows to 131,072 and finally
    // 200,001. A false size therefore costs memory only as far as data really arrives.
    out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(e.size + 1, 65536)));
    std::uint64_t got = 0;
    std::optional<ZipError> failure;
    while (true) {
        if (got == out.size()) {
            // The buffer is full: either the one spare byte was filled, which proves the entry
            // longer than declared, or there is still room to grow. An honest entry ends at the
            // read returning 0 instead, even when its size is 0.
            if (got > e.size) break;
            out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(e.size + 1, out.size() * 2)));
        }
        const zip_int64_t n = lz().zip_fread(f, out.data() + got, out.size() - got);
        if (n < 0) {
            zip_error_t* err = lz().zip_file_get_error(f);
            // The message is copied now, as it belongs to `f`, which is closed below on every
            // path.
            failure = ZipError::from_libzip(lz().zip_error_code_zip(err), lz().zip_file_strerror(f));
            break;
        }
        if (n == 0) break;
        got += static_cast<std::uint64_t>(n);
    }
    lz().zip_fclose(f);
    if (failure) return std::unexpected(std::move(*failure));
    if (got > e.size) return std::unexpected(ZipError(ZipError::Kind::Invalid, "larger than it says"));
    if (got < e.size) return std::unexpected(ZipError(ZipError::Kind::Invalid, "shorter than it says"));
    out.resize(static_cast<std::size_t>(got));
    // Charged to the budget that later reads are tested against.
    used_ += got;
    return out;
}

// ---- writing

struct ZipWriter::State {
    Options options;
    // This is a second reference to the source the archive writes into, released by the
    // destructor.
    zip_source_t* buffer = nullptr;  // the archive's bytes, kept past zip_close
    ZipPtr archive;
    // A deque, because adding at its end never moves the strings already there. libzip holds
    // pointers to their bytes, and short strings keep those bytes inside the object itself.
    std::deque<std::string> owned;
    // Once set, every later `add` does nothing and `finish` returns it.
    std::optional<ZipError> failure;
};

ZipWriter::ZipWriter() : ZipWriter(Options{}) {}

ZipWriter::ZipWriter(Options options) : state_(std::make_unique<State>()) {
    state_->options = options;
    if (!libzip()) {
        state_->failure = no_library();
        return;
    }
    zip_error_t error;
    lz().zip_error_init(&error);
    state_->buffer = lz().zip_source_buffer_create(nullptr, 0, 0, &error);
    if (state_->buffer) {
        // The archive takes over one reference and gives it up when closed. Without this extra one
        // the buffer would be gone before `finish` could read it.
        lz().zip_source_keep(state_->buffer);
        state_->archive.reset(lz().zip_open_from_source(state_->buffer, ZIP_TRUNCATE, &error));
    }
    // Covers both a failed buffer and a failed open, since `error` holds the text of whichever
    // happened.
    if (!state_->archive) state_->failure = ZipError(ZipError::Kind::Write, lz().zip_error_strerror(&error));
    lz().zip_error_fini(&error);
}

ZipWriter::~ZipWriter() {
    // A non-null buffer implies the library was loaded, so `lz()` may be called. An archive never
    // closed is discarded afterwards, when `state_` is destroyed.
    if (state_->buffer) lz().zip_source_free(state_->buffer);
}

void ZipWriter::add(std::string_view name, std::string_view bytes, Method method) {
    add(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), method);
}

void ZipWriter::add_owned(std::string_view name, std::string bytes, Method method) {
    // The bytes are stored before the entry is added, so that what libzip is given is the writer's
    // copy and not the parameter, which dies on return.
    const std::string& kept = state_->owned.emplace_back(std::move(bytes));
    add(name, std::string_view(kept), method);
}

void ZipWriter::add(std::string_view name, std::span<const std::uint8_t> bytes, Method method) {
    State& s = *state_;
    if (s.failure) return;
    zip_t* z = s.archive.get();
    const auto fail = [&] { s.failure = ZipError(ZipError::Kind::Write, lz().zip_strerror(z)); };
    // The source only refers to `bytes`; libzip reads them in `zip_close`, which is why they must
    // live until `finish` returns.
    zip_source_t* src = lz().zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    if (!src) return fail();
    // libzip wants a null-terminated name, which a `string_view` does not promise.
    const std::string key(name);
    // Without `ZIP_FL_OVERWRITE`, a name already in the archive makes this fail, so a duplicate
    // becomes the writer's failure.
    const zip_int64_t index = lz().zip_file_add(z, key.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive owns the source only once it has been added, so it is freed here and not
        // after the later failures.
        lz().zip_source_free(src);
        return fail();
    }
    const auto i = static_cast<zip_uint64_t>(index);
    const bool deflate = method == Method::Deflate;
    const std::uint32_t level = deflate ? s.options.level : 0;
    if (lz().zip_set_file_compression(z, i, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, level) != 0) return fail();
    if (s.options.dos_time &&
        lz().zip_file_set_dostime(z, i, s.options.dos_time->first, s.options.dos_time->second, 0) != 0)
        return fail();
}

ZipResult<std::vector<std::uint8_t>> ZipWriter::finish() {
    State& s = *state_;
    if (s.failure) return std::unexpected(*s.failure);
    zip_t* z = s.archive.get();
    // Compression and writing happen here, so a fault in an entry's data may first show now. A
    // failed close leaves the archive open and still owned by `s.archive`.
    if (lz().zip_close(z) != 0) {
        s.failure = ZipError(ZipError::Kind::Write, lz().zip_strerror(z));
        return std::unexpected(*s.failure);  // the archive is discarded with the writer
    }
    // `zip_close` has freed the archive, so the pointer is dropped without running its deleter,
    // which would free it a second time.
    s.archive.release();  // closed
    // Set even though closing went well, so that a second `finish` or a late `add` meets an error
    // and not the null archive.
    s.failure = ZipError(ZipError::Kind::Write, "the archive is finished already");

    zip_source_t* buffer = s.buffer;
    const auto source_failure = [&] {
        return std::unexpected(ZipError(ZipError::Kind::Write, lz().zip_error_strerror(lz().zip_source_error(buffer))));
    };
    if (lz().zip_source_open(buffer) != 0) return source_failure();
    std::vector<std::uint8_t> out;
    zip_stat_t st;
    lz().zip_stat_init(&st);
    // The reported size only saves reallocations; the loop below works without it.
    if (lz().zip_source_stat(buffer, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) out.resize(st.size);
    std::size_t got = 0;
    while (true) {
        // Room is needed even for the read that finds the end. An archive of 1,000 bytes fills
        // `out`, which grows to 66,536, the next read returns 0, and the final `resize` cuts it
        // back to 1,000.
        if (got == out.size()) out.resize(out.size() + 65536);
        const zip_int64_t n = lz().zip_source_read(buffer, out.data() + got, out.size() - got);
        if (n < 0) {
            lz().zip_source_close(buffer);
            return source_failure();
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    lz().zip_source_close(buffer);
    out.resize(got);
    return out;
}

}  // namespace brivane::pkg

namespace brivane::pkg {

namespace {

// Zip stores numbers with the low byte first. Only the low 16 bits of `v` are written.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The local time now as a DOS time and date (1980 at the earliest).
std::pair<std::uint16_t, std::uint16_t> dos_now() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // DOS dates count years from 1980, so an earlier clock, or one that cannot be converted, gives
    // `EPOCH`.
    if (!localtime_r(&now, &t) || t.tm_year < 80) return ZipWriter::EPOCH;
    // Seconds are halved to fit five bits, so times are exact to two seconds. 2024-05-17 13:45:30
    // gives the time 13 * 2048 + 45 * 32 + 15 = 28079 and the date 44 * 512 + 5 * 32 + 17 = 22705.
    return {std::uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2)),
            std::uint16_t(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday)};
}

// Raw deflate of `bytes` at `level` (0: zlib's default).
std::optional<std::vector<std::uint8_t>> deflate_raw(std::span<const std::uint8_t> bytes, std::uint32_t level) {
    z_stream z{};
    // Levels above 9 are lowered to 9, as zlib would refuse them.
    const int lv = level == 0 ? Z_DEFAULT_COMPRESSION : int(std::min<std::uint32_t>(level, 9));
    // Negative window bits ask for a bare deflate stream without zlib's header and checksum; Zip
    // entries hold just that and keep their own CRC.
    if (deflateInit2(&z, lv, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    // `deflateBound` gives the largest possible result for these settings, which lets a single
    // `deflate` call with `Z_FINISH` do the whole job. It must come after `deflateInit2`.
    std::vector<std::uint8_t> out(deflateBound(&z, uLong(bytes.size())));
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = uInt(bytes.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// The largest size or offset that the 32-bit fields of a plain Zip archive can hold; the entry
// count has 16 bits.
constexpr std::uint64_t ZIP32_MAX = 0xFFFFFFFFu;
constexpr std::size_t MAX_STREAM_ENTRIES = 0xFFFF;
// Names with bytes beyond ASCII are marked UTF-8 (general purpose bit 11).
std::uint16_t name_flags(std::string_view name) {
    return std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ? 0x0800 : 0;
}

}  // namespace

// The time is taken once, so all entries bear the same one however long the writing lasts.
ZipStream::ZipStream(ZipWriter::Options options)
    : options_(options), time_(options.dos_time ? *options.dos_time : dos_now()) {}

ZipResult<void> ZipStream::add(std::string_view name, std::string_view bytes, Method method,
                               std::vector<std::uint8_t>& out) {
    return add(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), method, out);
}

ZipResult<void> ZipStream::add(std::string_view name, std::span<const std::uint8_t> bytes, Method method,
                               std::vector<std::uint8_t>& out) {
    // Every check, and the compression, comes before the first byte is appended, so a refused
    // entry leaves `out` and the stream's state as they were.
    if (central_.size() >= MAX_STREAM_ENTRIES)
        return std::unexpected(ZipError(ZipError::Kind::Write, "more than 65535 entries"));
    if (name.size() > 0xFFFF || bytes.size() > ZIP32_MAX)
        return std::unexpected(ZipError(ZipError::Kind::Write, warning("`{}` is too large", name)));
    if (names_.contains(std::string(name)))
        return std::unexpected(ZipError(ZipError::Kind::Write, warning("duplicate entry `{}`", name)));
    std::optional<std::vector<std::uint8_t>> packed;
    if (method == Method::Deflate) {
        packed = deflate_raw(bytes, options_.level);
        if (!packed) return std::unexpected(ZipError(ZipError::Kind::Write, warning("cannot deflate `{}`", name)));
    }
    const std::span<const std::uint8_t> data = packed ? std::span<const std::uint8_t>(*packed) : bytes;
    // A local header is 30 fixed bytes followed by the name.
    const std::uint64_t header = 30 + name.size();
    if (offset_ + header + data.size() > ZIP32_MAX)
        return std::unexpected(ZipError(ZipError::Kind::Write, "the archive would pass 4 GiB"));
    // The CRC and `size` describe the original bytes, `packed` the stored ones, and `offset` is
    // where this entry's local header begins. Method 8 is deflate, 0 is stored.
    Central entry{std::string(name),
                  std::uint32_t(crc32(crc32(0, nullptr, 0), bytes.data(), uInt(bytes.size()))),
                  std::uint32_t(data.size()),
                  std::uint32_t(bytes.size()),
                  std::uint32_t(offset_),
                  std::uint16_t(packed ? 8 : 0)};
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, name_flags(name));
    put16(out, entry.method);
    put16(out, time_.first);
    put16(out, time_.second);
    // CRC and sizes can stand in the header because the entry was compressed whole beforehand; no
    // data descriptor has to follow the data.
    put32(out, entry.crc);
    put32(out, entry.packed);
    put32(out, entry.size);
    put16(out, std::uint32_t(name.size()));
    put16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    // Counted here and not taken from `out.size()`, since the caller may empty `out` between
    // calls.
    offset_ += header + data.size();
    // The name is copied into the set before the next line moves `entry` away.
    names_.insert(entry.name);
    central_.push_back(std::move(entry));
    return {};
}

ZipResult<void> ZipStream::finish(std::vector<std::uint8_t>& out) {
    const std::uint64_t start = offset_;
    std::uint64_t size = 0;
    // Each directory record is 46 fixed bytes and the name; the closing record adds 22. One stored
    // entry `a.xml` of 10 bytes makes 30 + 5 + 10 = 45, then 51 and 22: 118 bytes in all.
    for (const Central& e : central_) size += 46 + e.name.size();
    if (start + size + 22 > ZIP32_MAX)
        return std::unexpected(ZipError(ZipError::Kind::Write, "the archive would pass 4 GiB"));
    // Repeats each local header's values and adds its offset, by which readers find the entry. The
    // method, flags and times must agree with what `add` wrote.
    for (const Central& e : central_) {
        put32(out, 0x02014b50);
        put16(out, 20);
        put16(out, 20);
        put16(out, name_flags(e.name));
        put16(out, e.method);
        put16(out, time_.first);
        put16(out, time_.second);
        put32(out, e.crc);
        put32(out, e.packed);
        put32(out, e.size);
        put16(out, std::uint32_t(e.name.size()));
        put16(out, 0);  // extra field
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, e.offset);
        out.insert(out.end(), e.name.begin(), e.name.end());
    }
    // The closing record, from which readers locate the directory: its entry count (on this disk,
    // then in total), its size and its start.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(central_.size()));
    put16(out, std::uint32_t(central_.size()));
    put32(out, std::uint32_t(size));
    put32(out, std::uint32_t(start));
    put16(out, 0);
    // From now on `written()` includes the directory and the closing record.
    offset_ = start + size + 22;
    return {};
}

}  // namespace brivane::pkg
