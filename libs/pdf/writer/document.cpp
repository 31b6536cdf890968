/*
 * Builds a PDF file in one growing byte buffer that is only ever appended to. A caller reserves an
 * object number, then writes the object once; its offset is noted at that moment and ends up in
 * the cross-reference table. Compressed streams may wait in a queue while pool threads pack them,
 * and they are written in the order they were queued. The first error is kept and turns later
 * writes into no-ops, so callers need to check only the result of finish, which writes the
 * metadata, page tree, catalog and trailer. On a thread that is speculating, calls that would
 * change the document do nothing but mark the speculation unsettled.
 */
#include "pdf/writer/document.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <future>
#include <thread>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <lcms2.h>
#include <qpdf/QPDFCryptoProvider.hh>
#include <libdeflate.h>

#include "compose/pool.h"
#include "pdf/writer/font.h"
#include "pdf/writer/syntax.h"

namespace brivane::pdf::writer {

namespace {

// Fixed numbers let each page name its parent, and the trailer its root, although both objects are
// written last, when their contents are known.
constexpr Ref CATALOG{1};
constexpr Ref PAGES{2};

using Digest = std::array<unsigned char, 16>;

// MD5 over runs of bytes (qpdf's implementation).
class Md5 {
public:
    Md5() : impl_(QPDFCryptoProvider::getImpl()) { impl_->MD5_init(); }
    void update(const void* data, std::size_t n) {
        // The cast is there only because qpdf's interface takes a non-const pointer; the bytes are
        // read, not changed.
        impl_->MD5_update(static_cast<unsigned char*>(const_cast<void*>(data)), n);
    }
    // Ends the hash: take the digest once and start a new Md5 for further data, as finish does for
    // /ID.
    Digest digest() {
        impl_->MD5_finalize();
        Digest d{};
        impl_->MD5_digest(d.data());
        return d;
    }

private:
    std::shared_ptr<QPDFCryptoImpl> impl_;
};

// A name-based UUID (version 3, from an MD5 digest), "uuid:xxxxxxxx-xxxx-...".
std::string uuid(Digest d) {
    // The high four bits of byte 6 become the version and the top two bits of byte 8 the variant:
    // 0xAB turns into 0x3B, 0xFF into 0xBF. The other bits stay as hashed.
    d[6] = static_cast<unsigned char>((d[6] & 0x0F) | 0x30);
    d[8] = static_cast<unsigned char>((d[8] & 0x3F) | 0x80);
    std::string s = "uuid:";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
        s += fmt::format("{:02x}", d[static_cast<std::size_t>(i)]);
    }
    return s;
}

// NaN and infinite edges fail, and so do empty or reversed boxes. put_page leaves such a box out
// instead of failing the page.
bool good_box(const geom::Rect& r) {
    return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1) && r.x1 > r.x0 &&
           r.y1 > r.y0;
}

void put_text(Bytes& out, std::string_view s) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    out.insert(out.end(), p, p + s.size());  // one copy, no zero fill first
}

// Refused in a page's extra entries even when the page leaves the key out, such as /Annots on a
// page without annotations, so that put_page stays the one place that writes them.
constexpr std::string_view PAGE_KEYS_RESERVED[] = {"Type",    "Parent",    "MediaBox", "BleedBox",
                                                   "TrimBox", "Resources", "Contents", "Annots"};
// Added to finished files by later passes; a second copy here would be a duplicate key.
constexpr std::string_view PAGE_KEYS_LATER[] = {"Group", "Trans", "Dur"};
constexpr std::string_view CATALOG_KEYS_RESERVED[] = {"Type", "Pages", "Metadata", "OutputIntents"};
constexpr std::string_view CATALOG_KEYS_LATER[] = {"PageMode", "PageLayout", "OpenAction"};

template <std::size_t N>
bool listed(const std::string_view (&keys)[N], std::string_view key) {
    for (auto k : keys)
        if (k == key) return true;
    return false;
}

}  // namespace

// One compressor for every stream of the document (or of a compressing thread), made once: a
// page of many small form XObjects would otherwise spend most of its time setting one up for each.
// Each stream is compressed whole, in one call: libdeflate does that in about half zlib's time
// for the same size, in the same zlib format.
struct Document::Deflater {
    libdeflate_compressor* compressor = nullptr;
    int made_at = -1;  // the level of `compressor`
    std::unique_ptr<unsigned char[]> out;
    std::size_t capacity = 0;

    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    ~Deflater() {
        if (compressor) libdeflate_free_compressor(compressor);
    }

    // Flate of `data` into `out` (grown as needed): the compressed size, or none. `level` is
    // zlib's, 0 (stored) to 9; out of that range, zlib's default.
    std::optional<std::size_t> pack(std::string_view data, int level) {
        if (level < 0 || level > 9) level = 6;
        // A libdeflate compressor is bound to its level, so a new level needs a new one. After a
        // failed allocation the pointer is null, and the next call tries again.
        if (!compressor || made_at != level) {
            if (compressor) libdeflate_free_compressor(compressor);
            compressor = libdeflate_alloc_compressor(level);
            made_at = level;
            if (!compressor) return std::nullopt;
        }
        const std::size_t bound = libdeflate_zlib_compress_bound(compressor, data.size());
        if (bound > capacity) {
            // At least doubling keeps slowly growing streams from allocating each time: with 1000
            // bytes held and 1200 needed, 2000 are taken. The old contents are not copied, since
            // each call fills the buffer anew.
            capacity = std::max<std::size_t>(bound, capacity * 2);
            out = std::make_unique_for_overwrite<unsigned char[]>(capacity);
        }
        const std::size_t n = libdeflate_zlib_compress(compressor, data.data(), data.size(), out.get(), capacity);
        if (n == 0) return std::nullopt;
        return n;
    }
};

// A stream waiting for its turn to be written: its compressed body arrives from another thread
// (`add_stream_soon`) or came compressed (`add_packed_stream`).
struct Document::Pending {
    Ref ref;
    Dict dict;
    // Valid only for a stream that is compressed on the pool; write_pending tells the two kinds
    // apart by this. An empty result inside it means that compression failed.
    std::future<std::optional<std::string>> packed;
    std::optional<std::string> given;
};

namespace {

// Streams compressing at once beside the drawing thread: enough to keep the cores busy, few
// enough that their data stays small.
std::size_t pending_limit() {
    // Hardware concurrency may be reported as 0, which becomes 1. A limit of 1 turns the queue
    // off: both functions that fill it write directly below 2.
    static const std::size_t n = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    return n;
}

}  // namespace

namespace {
// One pointer per thread, so speculating on one thread does not hold back writes made by another.
thread_local Speculation* SPECULATION = nullptr;
}  // namespace

Speculation* speculation() { return SPECULATION; }

// The guard at the top of the calls that change the document. A true answer means the caller must
// return without effect; the flag records that the speculative work needed the document and could
// not have it.
bool held() {
    if (!SPECULATION) return false;
    SPECULATION->unsettled = true;
    return true;
}

// Remembers the speculation that was active before, so scopes can nest; the destructor puts it
// back. Scopes must therefore end on the thread that opened them, innermost first.
Speculating::Speculating(Speculation& s) : outer_(std::exchange(SPECULATION, &s)) {}
Speculating::~Speculating() { SPECULATION = outer_; }

Settings Settings::for_standard(Standard standard) {
    Settings s;
    s.version = standard::version(standard);
    s.pdfa2b = standard == Standard::A2b;
    s.pdfx4 = standard == Standard::X4;
    return s;
}

// The profile is built on the first call and kept for the life of the process. A failure is kept
// too, as an empty result, which finish reports as an error for PDF/A-2b.
std::string_view srgb_icc_v2() {
    static const std::string bytes = [] {
        std::string b;
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        if (!p) return b;
        cmsSetProfileVersion(p, 2.1);
        cmsUInt32Number n = 0;
        // The first save, without a buffer, only asks for the size; the second fills the buffer.
        if (cmsSaveProfileToMem(p, nullptr, &n) && n > 0) {
            b.resize(n);
            if (!cmsSaveProfileToMem(p, b.data(), &n)) b.clear();
            else b.resize(n);
        }
        cmsCloseProfile(p);
        return b;
    }();
    return bytes;
}

namespace {

// The sRGB profile (lcms2's), made once.
const std::vector<std::uint8_t>& srgb_icc() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out;
        cmsHPROFILE profile = cmsCreate_sRGBProfile();
        if (!profile) return out;
        cmsUInt32Number size = 0;
        if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
            out.resize(size);
            if (!cmsSaveProfileToMem(profile, out.data(), &size)) out.clear();
        }
        cmsCloseProfile(profile);
        return out;
    }();
    return bytes;
}

}  // namespace

Document::Document(Settings settings) : settings_(std::move(settings)) {
    settings_.meta = clean(std::move(settings_.meta));
    // Capacity that is never written costs address space, not memory; reserving generously
    // spares a book-sized file the reallocations (and fresh pages) of growing step by step.
    out_.reserve(std::size_t{16} << 20);
    // The four bytes above 127 in the second line tell other programs that the file is binary. The
    // header also keeps offset 0 from belonging to an object, which is why 0 in offsets_ can mean
    // "not written yet".
    put_text(out_, fmt::format("%PDF-{}\n%\xE2\xE3\xCF\xD3\n", version_number(settings_.version)));
    // The index into offsets_ is the object number, so the next number reserved is 3.
    offsets_.assign(3, 0);  // 0 is the free head; 1 the catalog, 2 the page tree
    if (settings_.pdfx4) {
        if (const auto icc = srgb_icc(); !icc.empty()) {
            const Ref stream = add_stream(Dict{{"N", 3}, {"Alternate", name("DeviceRGB")}},
                                          std::string_view(reinterpret_cast<const char*>(icc.data()), icc.size()), true);
            srgb_ = add(Array{name("ICCBased"), stream});
        }
    }
}

// For PDF/X-4 this is a reference to the ICC array made in the constructor; device RGB otherwise,
// or when the profile could not be built.
Object Document::rgb_space() const {
    if (srgb_) return *srgb_;
    return name("DeviceRGB");
}

Document::~Document() {
    // The compressing threads read only their own data; wait for them before the queue goes.
    for (auto& p : pending_)
        if (p->packed.valid()) p->packed.wait();
}

void Document::fail(std::string message) {
    if (held()) return;
    // Later errors are often consequences of the first, so only the first is kept.
    if (!error_) error_ = std::move(message);
}

// The text is taken before the message is moved into the list. Templates and texts are
// deduplicated separately: two different warnings that read the same leave two templates and one
// text.
void Document::warn(Warning message) {
    if (held()) return;
    std::string text = message.text();
    if (std::find(templates_.begin(), templates_.end(), message) == templates_.end())
        templates_.push_back(std::move(message));
    warn(std::move(text));
}

void Document::warn(std::string message) {
    if (held()) return;
    if (std::find(warnings_.begin(), warnings_.end(), message) == warnings_.end()) warnings_.push_back(std::move(message));
}

// Gives a number without writing anything, so objects can refer to each other in any order. Each
// number must be written before finish, which fails otherwise. Ref 0 stands for failure or a held
// call, and begin_object rejects it.
Ref Document::reserve() {
    if (held()) return Ref{0};
    if (offsets_.size() > 8'000'000) {  // the classic table allows 10 digits of offset, not of count
        fail("too many objects");
        return Ref{0};
    }
    offsets_.push_back(0);
    return Ref{static_cast<std::uint32_t>(offsets_.size() - 1)};
}

// Checks that the object may be written, then notes the current end of the buffer as its offset.
// The caller must append the object at once: any bytes put in between would make the table point
// at the wrong place.
bool Document::begin_object(Ref ref) {
    if (error_) return false;
    if (finished_) {
        fail("the document is already finished");
        return false;
    }
    if (ref.num == 0 || ref.num >= offsets_.size()) {
        fail(fmt::format("object {} was never reserved", ref.num));
        return false;
    }
    if (offsets_[ref.num] != 0) {
        fail(fmt::format("object {} is written twice", ref.num));
        return false;
    }
    // Ten digits is the width of an offset in the table, so 9,999,999,999 is the last one that
    // fits.
    if (out_.size() > 9'999'999'999ull) {
        fail("the file is too large for a cross-reference table");
        return false;
    }
    offsets_[ref.num] = out_.size();
    return true;
}

void Document::write_object(Ref ref, std::string_view body) {
    if (!begin_object(ref)) return;
    put_text(out_, fmt::format("{} 0 obj\n", ref.num));
    put_text(out_, body);
    put_text(out_, "\nendobj\n");
}

void Document::put(Ref ref, const Object& object) {
    if (held() || error_) return;
    scratch_.clear();
    // Serialized into scratch_ first, so a value that cannot be written leaves no half object in
    // the file.
    if (!serialize(scratch_, object)) return fail(fmt::format("object {} holds a value PDF cannot write", ref.num));
    write_object(ref, scratch_);
}

Ref Document::add(const Object& object) {
    const Ref r = reserve();
    put(r, object);
    return r;
}

// With `flate` the data is compressed here and the dictionary must not name a filter yet. Without
// it the data goes out as given, and a /Filter the caller set stays in place.
void Document::put_stream(Ref ref, Dict dict, std::string_view data, bool flate) {
    if (held() || error_) return;
    std::string_view body = data;
    if (flate) {
        if (dict.find("Filter")) return fail(fmt::format("stream {} already names a filter", ref.num));
        if (!deflater_) deflater_ = std::make_unique<Deflater>();
        const auto n = deflater_->pack(data, settings_.level);
        if (!n) return fail("Flate compression failed");
        // A view into the compressor's buffer, good only until the next pack; write_stream copies
        // it into the file before that.
        body = std::string_view(reinterpret_cast<const char*>(deflater_->out.get()), *n);
    }
    write_stream(ref, std::move(dict), body, flate);
}

// Does not compress: `flate` says that the body already is. /Length is therefore the compressed
// size, the number of bytes between the stream keywords' line ends.
void Document::write_stream(Ref ref, Dict dict, std::string_view body, bool flate) {
    dict.set("Length", static_cast<std::int64_t>(body.size()));
    if (flate) dict.set("Filter", name("FlateDecode"));
    scratch_.clear();
    if (!serialize(scratch_, dict)) return fail(fmt::format("object {} holds a value PDF cannot write", ref.num));
    if (!begin_object(ref)) return;
    put_text(out_, fmt::format("{} 0 obj\n", ref.num));
    put_text(out_, scratch_);
    put_text(out_, "\nstream\n");
    put_text(out_, body);
    put_text(out_, "\nendstream\nendobj\n");
}

std::optional<std::string> Document::pack(std::string_view data, int level) {
    // Each thread keeps its compressor, as the drawing thread does.
    thread_local Deflater z;
    const auto n = z.pack(data, level);
    return n ? std::optional<std::string>(std::in_place, reinterpret_cast<const char*>(z.out.get()), *n) : std::nullopt;
}

Ref Document::add_stream_soon(Dict dict, std::string data) {
    if (held()) return Ref{0};
    // The direct path also serves the error cases: put_stream reports a filter that is already
    // named, and does nothing once an error stands.
    if (error_ || dict.find("Filter") || pending_limit() < 2) return add_stream(std::move(dict), data, true);
    // Reserving now fixes the number by call order, whichever thread finishes first, and gives the
    // caller a reference to use before the body exists.
    const Ref r = reserve();
    if (error_) return r;
    auto p = std::make_unique<Pending>();
    p->ref = r;
    p->dict = std::move(dict);
    // On the shared pool, whose threads are running already: a thread started per stream would
    // cost the export a start and a first scheduling for every page.
    p->packed = compose::WorkerPool::global().submit(
        [data = std::move(data), level = settings_.level] { return pack(data, level); });
    pending_.push_back(std::move(p));
    write_pending(pending_limit());
    return r;
}

// The data must already be in zlib format, since /FlateDecode is added when it is written. It
// queues behind streams still being compressed, although it is ready, so queued streams keep their
// order in the file.
Ref Document::add_packed_stream(Dict dict, std::string packed) {
    if (held()) return Ref{0};
    const Ref r = reserve();
    if (error_) return r;
    if (dict.find("Filter")) {
        fail(fmt::format("stream {} already names a filter", r.num));
        return r;
    }
    if (pending_limit() < 2) {
        write_stream(r, std::move(dict), packed, true);
        return r;
    }
    auto p = std::make_unique<Pending>();
    p->ref = r;
    p->dict = std::move(dict);
    p->given = std::move(packed);
    pending_.push_back(std::move(p));
    write_pending(pending_limit());
    return r;
}

// Writes from the front until at most `keep` streams wait, blocking on a body that is not ready.
// With a limit of 8, the ninth stream added forces out the oldest; 0 empties the queue.
void Document::write_pending(std::size_t keep) {
    while (pending_.size() > keep) {
        const std::unique_ptr<Pending> p = std::move(pending_.front());
        pending_.pop_front();
        const std::optional<std::string> body = p->packed.valid() ? p->packed.get() : std::move(p->given);
        // After an error the rest is still collected, so the queue empties and no thread's result
        // is left behind.
        if (error_) continue;
        if (!body) {
            fail("Flate compression failed");
            continue;
        }
        write_stream(p->ref, std::move(p->dict), *body, true);
    }
}

Ref Document::add_stream(Dict dict, std::string_view data, bool flate) {
    const Ref r = reserve();
    put_stream(r, std::move(dict), data, flate);
    return r;
}

void Document::put_page(Ref ref, const Page& page) {
    if (held() || error_) return;
    const float w = static_cast<float>(page.width);
    const float h = static_cast<float>(page.height);
    // Tested after narrowing to float, so a double too large for float, or so small that it
    // becomes 0, is refused as well.
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return fail(fmt::format("page size {} × {} cannot be written", page.width, page.height));
    for (const auto& e : page.extra.entries()) {
        if (listed(PAGE_KEYS_RESERVED, e.key)) return fail(fmt::format("the page writes /{} itself", e.key));
        if (listed(PAGE_KEYS_LATER, e.key))
            return fail(fmt::format("/{} is added to the finished file, not written with the page", e.key));
    }
    Dict d;
    d.set("Type", name("Page"));
    d.set("Parent", PAGES);
    d.set("MediaBox", rect_array(0, 0, w, h));
    auto box = [&](const char* key, const std::optional<geom::Rect>& r) {
        if (!r || !good_box(*r)) return;
        // Boxes are measured from the top left and flipped into page space: on a page 842 high, y
        // 20 to 800 becomes 42 to 822.
        d.set(key, rect_array(r->x0, page.height - r->y1, r->x1, page.height - r->y0));
    };
    box("BleedBox", page.bleed);
    box("TrimBox", page.trim);
    d.set("Resources", page.resources);
    if (page.contents) d.set("Contents", *page.contents);
    if (!page.annots.empty()) d.set("Annots", page.annots);
    for (const auto& e : page.extra.entries()) d.set(e.key, e.value);
    put(ref, d);
    // Pages appear in the file in the order they are put, not in the order of their numbers. A
    // page that failed never enters the list.
    if (!error_) kids_.push_back(ref);
}

Ref Document::add_page(const Page& page) {
    const Ref r = reserve();
    put_page(r, page);
    return r;
}

FontSet& Document::fonts() {
    if (!fonts_) fonts_ = std::make_unique<FontSet>(*this);
    return *fonts_;
}

void Document::set_catalog(std::string_view key, Object value) {
    if (held()) return;
    if (listed(CATALOG_KEYS_RESERVED, key)) return fail(fmt::format("the catalog writes /{} itself", key));
    if (listed(CATALOG_KEYS_LATER, key))
        return fail(fmt::format("/{} is added to the finished file, not written with the catalog", key));
    catalog_.set(key, std::move(value));
}

std::expected<Bytes, std::string> Document::finish() {
    if (finished_ && !error_) fail("the document is already finished");
    // Queued streams must be in the buffer before it is hashed, and before the check below for
    // numbers that were never written.
    write_pending(0);
    if (error_) return std::unexpected(*error_);
    if (fonts_) fonts_->finish();
    if (error_) return std::unexpected(*error_);
    const Metadata& meta = settings_.meta;

    // Identifiers from a hash of everything written so far, so that the same input gives the
    // same file; the body that follows is hashed on top for /ID.
    const std::size_t head_size = out_.size();
    Md5 body_hash;
    body_hash.update(out_.data(), head_size);
    // The metadata too: two files with the same pages and different titles are different documents.
    std::string described = meta.title.value_or("") + '\0' + meta.creator.value_or("") + '\0' +
                            meta.producer.value_or("") + '\0' + (meta.date ? meta.date->pdf() : "");
    for (const auto& a : meta.authors) described += '\0' + a;
    body_hash.update(described.data(), described.size());
    const Digest head = body_hash.digest();
    Digest instance = head;
    // Makes the instance identifier differ from the document's while both still follow from the
    // content. The first byte is used because uuid overwrites bits of bytes 6 and 8 only.
    instance[0] ^= 0x5A;

    Dict catalog{{"Type", name("Catalog")}, {"Pages", PAGES}};

    XmpFlags flags;
    flags.pdfa2b = settings_.pdfa2b;
    flags.trapped_false = settings_.pdfx4;
    flags.document_id = uuid(head);
    flags.instance_id = uuid(instance);
    const std::string xmp = xmp_packet(meta, flags);
    // Left uncompressed, so that programs which scan a file for its XMP packet can read it without
    // decoding streams.
    catalog.set("Metadata", add_stream(Dict{{"Type", name("Metadata")}, {"Subtype", name("XML")}}, xmp, false));

    if (settings_.pdfa2b) {
        const std::string_view icc = srgb_icc_v2();
        if (icc.empty()) fail("the sRGB profile could not be built");
        const Ref profile = add_stream(Dict{{"N", 3}}, icc, true);
        Dict intent{{"Type", name("OutputIntent")},
                    {"S", name("GTS_PDFA1")},
                    {"OutputConditionIdentifier", literal("sRGB IEC61966-2.1")},
                    {"RegistryName", literal("http://www.color.org")},
                    {"Info", literal("sRGB IEC61966-2.1")},
                    {"DestOutputProfile", profile}};
        catalog.set("OutputIntents", Array{std::move(intent)});
    }
    // set_catalog has already refused the keys set above, so these entries cannot clash with them.
    for (const auto& e : catalog_.entries()) catalog.set(e.key, e.value);

    Dict info;
    if (meta.title && !meta.title->empty()) info.set("Title", text(*meta.title));
    if (!meta.authors.empty()) {
        // Two authors "A" and "B" become the single string "A, B", since /Author holds one text;
        // the XMP packet gets the metadata with its list intact.
        std::string joined;
        for (const auto& a : meta.authors) {
            if (!joined.empty()) joined += ", ";
            joined += a;
        }
        info.set("Author", text(joined));
    }
    if (meta.creator) info.set("Creator", text(*meta.creator));
    if (meta.producer) info.set("Producer", text(*meta.producer));
    if (meta.date) {
        info.set("CreationDate", literal(meta.date->pdf()));
        info.set("ModDate", literal(meta.date->pdf()));
    }
    const Ref info_ref = add(info);

    Array kids;
    kids.reserve(kids_.size());
    for (Ref k : kids_) kids.push_back(k);
    // The tree is flat: every page is a direct child, so /Count equals the length of /Kids.
    put(PAGES,
        Dict{{"Type", name("Pages")}, {"Kids", std::move(kids)}, {"Count", static_cast<std::int64_t>(kids_.size())}});
    put(CATALOG, catalog);
    // An offset still at 0 would go into the table as an object in use at the start of the file.
    // Number 0 is skipped because it is the head of the free list.
    for (std::size_t n = 1; n < offsets_.size() && !error_; ++n)
        if (offsets_[n] == 0) fail(fmt::format("object {} was reserved but never written", n));
    if (error_) return std::unexpected(*error_);

    Md5 id_hash;
    id_hash.update(head.data(), head.size());
    // Starts at head_size because the earlier bytes are already covered by the head digest hashed
    // first.
    id_hash.update(out_.data() + head_size, out_.size() - head_size);
    const Digest id = id_hash.digest();
    const std::string id_text(reinterpret_cast<const char*>(id.data()), id.size());

    // The table begins here, and startxref must give exactly this position; nothing may be
    // appended before the table is.
    const std::size_t xref = out_.size();
    std::string table;
    table.reserve(32 + 20 * offsets_.size());
    table += fmt::format("xref\n0 {}\n0000000000 65535 f\r\n", offsets_.size());
    // Each entry is exactly 20 bytes, line end included, because readers find entry n by
    // multiplication. Offset 17 is written as 0000000017.
    for (std::size_t n = 1; n < offsets_.size(); ++n) table += fmt::format("{:010} 00000 n\r\n", offsets_[n]);
    table += fmt::format("trailer\n<</Size {}/Root {} 0 R/Info {} 0 R/ID", offsets_.size(), CATALOG.num, info_ref.num);
    std::string ids;
    append_hex(ids, id_text);
    // A new file has the same identifier twice; a later update may change the second and keep the
    // first.
    table += "[" + ids + ids + "]";
    table += fmt::format(">>\nstartxref\n{}\n%%EOF\n", xref);
    put_text(out_, table);
    finished_ = true;
    // The buffer is given away, not copied. With finished_ set, a further object or a second
    // finish is an error.
    return std::move(out_);
}

}  // namespace brivane::pdf::writer
