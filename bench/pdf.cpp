// PDF writing costs. `images`: 50 distinct 4000 × 3000 JPEGs placed once each, against copying
// their bytes into a file; 50 such PNGs written losslessly, against libpng's decode plus zlib's
// deflate of the same pixels. `merge`: four copies of a 240-page book merged, against libqpdf
// merging them into memory. `serialize`: a 240-page book's objects, finished to bytes: content streams
// already written (about 4 MB of TJ arrays of two-byte glyph codes, 40 lines a page) and one
// font program, each Flate-compressed, plus Info, XMP, /ID and the cross-reference table. Its
// floor is zlib's deflate of the same streams at the same level, stream by stream, measured in
// the same run; the program prints the ratio for each level.
//
// `updates`, on that book at level 6: the engine's four-update chain after an export (blend
// groups on every page, the catalog's viewer entries, page durations, page transitions), each on
// the bytes before it, against copying the file four times, which every update must do at
// least. `check`: `check_pdfx4` on the book written and made PDF/X-4, against libqpdf opening
// the same bytes and walking every page's content with callbacks that do nothing.
//
// `pdf_text`: the composition corpus (bench/corpus_document.h: bible-kjv, 150,000 words, about
// 240 pages of 4.5 × 7.5 in in Source Serif 4 10 pt), composition cached: `frame_text` of every
// frame, a page each, plus the finish with the font subset, against plain pdfTeX setting the same
// text into a PDF in the same run (its composition and subsetting included). The program prints
// the ratio of wall times, of processor times (pdfTeX's from its process: steadier on a busy
// machine) and of the two files' sizes; our file is left beside pdfTeX's as pdf_text.pdf.

#include <benchmark/benchmark.h>
#include <png.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <turbojpeg.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compose/cache.h"
#include "corpus_document.h"
#include "doc/document.h"
#include "doc/item/graphic.h"
#include "doc/page.h"
#include "fonts/fonts.h"
#include "pdf/export.h"
#include "pdf/pdfx.h"
#include "pdf/transitions.h"
#include "pdf/writer/document.h"
#include "tex_peer.h"

namespace bench_pdf {

namespace {

using namespace brivane::pdf::writer;

#ifdef NDEBUG
constexpr int PAGES = 240;
#else  // the sanitized test build runs each benchmark once: a shorter book
constexpr int PAGES = 24;
#endif
constexpr int LINES = 40;

// Deterministic text-like glyph streams: words of 2 to 9 glyphs from a skewed alphabet of glyph
// ids, a kerning adjustment after about one glyph in three, word spaces as TJ adjustments.
struct Book {
    std::vector<std::string> pages;
    std::string font;
    std::size_t content_bytes = 0;
};

const Book& book() {
    static const Book b = [] {
        Book out;
        std::uint64_t seed = 0x9E3779B97F4A7C15ull;
        auto next = [&] {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return seed;
        };
        auto glyph = [&](std::string& s) {
            const std::uint64_t r = next();
            // Skewed towards a few frequent letters, as text is.
            const unsigned id = 3 + static_cast<unsigned>((r % 61) * ((r >> 8) % 61) / 61);
            for (unsigned char c : {static_cast<unsigned char>(id >> 8), static_cast<unsigned char>(id & 0xFF)}) {
                if (c == '(' || c == ')' || c == '\\') s.push_back('\\');
                if (c == '\r') {
                    s.append("\\r");
                    continue;
                }
                s.push_back(static_cast<char>(c));
            }
        };
        for (int p = 0; p < PAGES; ++p) {
            std::string page = "BT\n/F1 10 Tf\n";
            for (int l = 0; l < LINES; ++l) {
                page.append("1 0 0 -1 36 ").append(std::to_string(48 + 12 * l)).append(" Tm\n[(");
                for (int w = 0; w < 14; ++w) {
                    const int letters = 2 + static_cast<int>(next() % 8);
                    for (int g = 0; g < letters; ++g) {
                        glyph(page);
                        if (next() % 3 == 0)
                            page.append(")").append(std::to_string(-static_cast<int>(next() % 40))).append("(");
                    }
                    page.append(")-").append(std::to_string(230 + next() % 60)).append(".5(");
                }
                page += ")]TJ\n";
            }
            page += "ET\n";
            out.content_bytes += page.size();
            out.pages.push_back(std::move(page));
        }
        for (const auto& f : brivane::fonts::compiled_in_fonts())
            if (f.file == "SourceSerif4-Regular.ttf") out.font.assign(f.bytes.begin(), f.bytes.end());
        return out;
    }();
    return b;
}

// The book as a finished file; `x4` writes it as the writer writes PDF/X-4 exports.
brivane::pdf::Bytes book_pdf(int level, bool x4 = false) {
    const Book& b = book();
    Settings s = x4 ? Settings::for_standard(brivane::pdf::Standard::X4) : Settings{};
    s.level = level;
    s.meta.title = "The Holy Bible";
    s.meta.creator = "Brivane";
    s.meta.producer = "Brivane";
    s.meta.date = DateTime::from_unix(1797499800);
    Document doc(s);
    const Ref file = doc.add_stream(Dict{{"Length1", static_cast<std::int64_t>(b.font.size())}}, b.font, true);
    const Ref descriptor = doc.add(Dict{{"Type", name("FontDescriptor")},
                                        {"FontName", name("ABCDEF+SourceSerif4-Regular")},
                                        {"Flags", 6},
                                        {"FontBBox", rect_array(-200, -300, 1200, 900)},
                                        {"ItalicAngle", 0},
                                        {"Ascent", 918},
                                        {"Descent", -335},
                                        {"CapHeight", 670},
                                        {"StemV", 80},
                                        {"FontFile2", file}});
    const Ref cid = doc.add(Dict{
        {"Type", name("Font")},
        {"Subtype", name("CIDFontType2")},
        {"BaseFont", name("ABCDEF+SourceSerif4-Regular")},
        {"CIDSystemInfo", Dict{{"Registry", literal("Adobe")}, {"Ordering", literal("Identity")}, {"Supplement", 0}}},
        {"FontDescriptor", descriptor},
        {"DW", 500},
        {"CIDToGIDMap", name("Identity")}});
    const Ref font = doc.add(Dict{{"Type", name("Font")},
                                  {"Subtype", name("Type0")},
                                  {"BaseFont", name("ABCDEF+SourceSerif4-Regular")},
                                  {"Encoding", name("Identity-H")},
                                  {"DescendantFonts", Array{cid}}});
    const Ref resources = doc.add(Dict{{"Font", Dict{{"F1", font}}}});
    for (const auto& content : b.pages) {
        Page p;
        p.width = 324;
        p.height = 540;
        p.trim = brivane::geom::Rect{0, 0, 324, 540};
        p.resources = resources;
        p.contents = doc.add_stream(Dict{}, content, true);
        doc.add_page(p);
    }
    auto bytes = doc.finish();
    return bytes ? std::move(*bytes) : brivane::pdf::Bytes{};
}

std::size_t serialize_book(int level) { return book_pdf(level).size(); }

std::size_t deflate_floor(int level) {
    const Book& b = book();
    std::string out;
    std::size_t total = 0;
    auto one = [&](const std::string& data) {
        z_stream z{};
        deflateInit(&z, level);
        out.resize(deflateBound(&z, static_cast<uLong>(data.size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        z.avail_in = static_cast<uInt>(data.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        total += z.total_out;
        deflateEnd(&z);
    };
    one(b.font);
    for (const auto& page : b.pages) one(page);
    return total;
}

void BM_Serialize(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) size = serialize_book(level);
    state.counters["file_MB"] = static_cast<double>(size) / 1e6;
    state.counters["content_MB"] = static_cast<double>(book().content_bytes) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * book().content_bytes));
}
BENCHMARK(BM_Serialize)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_DeflateFloor(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::size_t size = 0;
    for (auto _ : state) size = deflate_floor(level);
    state.counters["deflated_MB"] = static_cast<double>(size) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * book().content_bytes));
}
BENCHMARK(BM_DeflateFloor)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// Placed images and merging

namespace pdf = brivane::pdf;
namespace doc = brivane::doc;

const brivane::compose::Cache& composition_cache() {
    static const brivane::compose::Cache cache;
    return cache;
}

#ifdef NDEBUG
constexpr int IMAGES = 50;
constexpr std::uint32_t IMAGE_W = 4000, IMAGE_H = 3000;
constexpr int BOOK_COPIES = 4;
#else  // the sanitized test build runs each benchmark once: small inputs
constexpr int IMAGES = 3;
constexpr std::uint32_t IMAGE_W = 400, IMAGE_H = 300;
constexpr int BOOK_COPIES = 2;
#endif

// Photo-like RGB pixels, different for every seed: smooth gradients with some grain.
std::vector<std::uint8_t> photo(int seed) {
    std::vector<std::uint8_t> px(std::size_t(IMAGE_W) * IMAGE_H * 3);
    std::uint32_t r = 2463534242u + std::uint32_t(seed) * 7919u;
    std::size_t i = 0;
    for (std::uint32_t y = 0; y < IMAGE_H; ++y)
        for (std::uint32_t x = 0; x < IMAGE_W; ++x) {
            r ^= r << 13, r ^= r >> 17, r ^= r << 5;
            const std::uint8_t grain = std::uint8_t(r & 7);
            px[i++] = std::uint8_t((x * 255 / IMAGE_W + seed * 9) + grain);
            px[i++] = std::uint8_t((y * 255 / IMAGE_H) + grain);
            px[i++] = std::uint8_t(((x + y) / 16 + seed * 31) + grain);
        }
    return px;
}

std::vector<std::uint8_t> to_jpeg(const std::vector<std::uint8_t>& px) {
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, px.data(), int(IMAGE_W), 0, int(IMAGE_H), TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
    std::vector<std::uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    return bytes;
}

void png_append(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
void png_no_flush(png_structp) {}

std::vector<std::uint8_t> to_png(const std::vector<std::uint8_t>& px) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, png_append, png_no_flush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, IMAGE_W, IMAGE_H, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < IMAGE_H; ++y) png_write_row(png, px.data() + std::size_t(y) * IMAGE_W * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Placed {
    std::shared_ptr<doc::Document> document;
    std::size_t bytes = 0;
};

// A document whose assets are the files, one asset each.
Placed placed(bool jpeg) {
    Placed p;
    p.document = std::make_shared<doc::Document>();
    for (int i = 0; i < IMAGES; ++i) {
        auto a = std::make_shared<doc::Asset>();
        a->id = doc::AssetId{std::uint64_t(i + 1)};
        a->name = "photo" + std::to_string(i);
        const auto px = photo(i);
        auto file = jpeg ? to_jpeg(px) : to_png(px);
        p.bytes += file.size();
        a->bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(file));
        a->mime = jpeg ? "image/jpeg" : "image/png";
        p.document->assets[a->id] = a;
    }
    return p;
}

const Placed& jpegs() {
    static const Placed p = placed(true);
    return p;
}
const Placed& pngs() {
    static const Placed p = placed(false);
    return p;
}

// Every asset placed once on one page, through the exporter; the finished file's size.
std::size_t export_placed(const Placed& p) {
    Document pdf(Settings{});
    pdf::Exporter e(p.document, composition_cache(), std::make_shared<pdf::PdfOptions>(), pdf);
    const Ref page_ref = pdf.reserve();
    brivane::pdf::writer::Surface surface(e.resources, page_ref, 612, 792);
    for (const auto& [id, asset] : p.document->assets) {
        doc::Graphic g;
        g.asset = id;
        g.size = {double(IMAGE_W), double(IMAGE_H)};
        g.xf = brivane::geom::Affine(0.1, 0, 0, 0.1, 0, 0);
        e.graphic(surface, g);
    }
    Page page;
    page.width = 612;
    page.height = 792;
    surface.finish(page);
    pdf.put_page(page_ref, page);
    auto bytes = pdf.finish();
    return bytes ? bytes->size() : 0;
}

void BM_ImagesJpeg(benchmark::State& state) {
    const auto& p = jpegs();
    for (auto _ : state) benchmark::DoNotOptimize(export_placed(p));
    state.SetBytesProcessed(std::int64_t(state.iterations() * p.bytes));
}
BENCHMARK(BM_ImagesJpeg)->Unit(benchmark::kMillisecond);

// The floor: the JPEG bytes appended to a growing file.
void BM_ImagesJpegCopy(benchmark::State& state) {
    const auto& p = jpegs();
    for (auto _ : state) {
        std::vector<std::uint8_t> file;
        for (const auto& [id, asset] : p.document->assets)
            file.insert(file.end(), asset->bytes->begin(), asset->bytes->end());
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * p.bytes));
}
BENCHMARK(BM_ImagesJpegCopy)->Unit(benchmark::kMillisecond);

void BM_ImagesPng(benchmark::State& state) {
    const auto& p = pngs();
    for (auto _ : state) benchmark::DoNotOptimize(export_placed(p));
}
BENCHMARK(BM_ImagesPng)->Unit(benchmark::kMillisecond)->Iterations(2);

void png_read_mem(png_structp png, png_bytep out, size_t n) {
    auto* src = static_cast<std::pair<const std::uint8_t*, std::size_t>*>(png_get_io_ptr(png));
    if (src->second < n) png_error(png, "truncated");
    std::memcpy(out, src->first, n);
    src->first += n, src->second -= n;
}

// The floor: libpng's decode of each file, then zlib's deflate of its pixels at the same level.
void BM_ImagesPngFloor(benchmark::State& state) {
    const auto& p = pngs();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& [id, asset] : p.document->assets) {
            std::pair<const std::uint8_t*, std::size_t> src{asset->bytes->data(), asset->bytes->size()};
            png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(png);
            std::vector<std::uint8_t> px(std::size_t(IMAGE_W) * IMAGE_H * 3);
            std::vector<png_bytep> rows(IMAGE_H);
            for (std::uint32_t y = 0; y < IMAGE_H; ++y) rows[y] = px.data() + std::size_t(y) * IMAGE_W * 3;
            if (setjmp(png_jmpbuf(png))) std::abort();
            png_set_read_fn(png, &src, png_read_mem);
            png_read_info(png, info);
            png_read_image(png, rows.data());
            png_destroy_read_struct(&png, &info, nullptr);
            uLongf size = compressBound(uLong(px.size()));
            std::vector<std::uint8_t> out(size);
            compress2(out.data(), &size, px.data(), uLong(px.size()), 6);
            total += size;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_ImagesPngFloor)->Unit(benchmark::kMillisecond)->Iterations(2);

const pdf::Bytes& merge_input() {
    static const pdf::Bytes b = book_pdf(6);
    return b;
}

void BM_Merge(benchmark::State& state) {
    const auto& b = merge_input();
    std::vector<pdf::MergePart> parts;
    for (int i = 0; i < BOOK_COPIES; ++i) parts.push_back({b, std::vector<std::pair<float, float>>(PAGES, {324, 540}), {}});
    std::size_t size = 0;
    for (auto _ : state) {
        auto merged = pdf::merge_pdfs(parts, std::string("Book"));
        if (!merged) state.SkipWithError(merged.error().message().c_str());
        else size = merged->size();
    }
    state.counters["file_MB"] = double(size) / 1e6;
}
BENCHMARK(BM_Merge)->Unit(benchmark::kMillisecond);

// The peer: qpdf adding every page of the copies to an empty file and writing it to memory.
void BM_MergeQpdf(benchmark::State& state) {
    const auto& b = merge_input();
    std::size_t size = 0;
    for (auto _ : state) {
        QPDF out;
        out.emptyPDF();
        QPDFPageDocumentHelper pages(out);
        std::vector<std::unique_ptr<QPDF>> inputs;
        for (int i = 0; i < BOOK_COPIES; ++i) {
            auto in = std::make_unique<QPDF>();
            in->processMemoryFile("book", reinterpret_cast<const char*>(b.data()), b.size());
            for (auto& page : QPDFPageDocumentHelper(*in).getAllPages()) pages.addPage(page, false);
            inputs.push_back(std::move(in));
        }
        QPDFWriter w(out);
        w.setOutputMemory();
        w.write();
        size = w.getBufferSharedPointer()->getSize();
    }
    state.counters["file_MB"] = double(size) / 1e6;
}
BENCHMARK(BM_MergeQpdf)->Unit(benchmark::kMillisecond);
// ---- updates and checks on the finished book

struct Finished {
    brivane::pdf::Bytes plain;
    brivane::pdf::Bytes x4;
    std::size_t pages = 0;
};

const Finished& finished() {
    static const Finished f = [] {
        Finished out;
        out.plain = book_pdf(6);
        if (auto x4 = brivane::pdf::pdfx::make_pdfx4(book_pdf(6, true), "The Holy Bible")) out.x4 = std::move(*x4);
        if (const auto t = brivane::pdf::transitions::last_trailer(out.plain))
            if (const auto pages = brivane::pdf::transitions::page_objects(out.plain, t->root))
                out.pages = pages->size();
        return out;
    }();
    return f;
}

// As the engine runs it: each step replaces the bytes of the step before.
std::optional<brivane::pdf::Bytes> update_chain(const brivane::pdf::Bytes& in, std::size_t pages) {
    namespace t = brivane::pdf::transitions;
    auto bytes = t::add_blend_space(in, std::vector<bool>(pages, true), true);
    if (bytes) bytes = t::add_catalog_entries(*bytes, "/PageMode/UseOutlines/PageLayout/SinglePage");
    if (bytes) bytes = t::add_page_entries(*bytes, t::PageEntries(pages, std::string("/Dur 5.00")));
    brivane::doc::PageTransition fade;
    fade.kind = brivane::doc::TransitionKind::Fade;
    if (bytes)
        bytes = t::add_transitions(*bytes, std::vector<std::optional<brivane::doc::PageTransition>>(pages, fade));
    return bytes;
}

void BM_Updates(benchmark::State& state) {
    const Finished& f = finished();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto out = update_chain(f.plain, f.pages);
        if (!out) {
            state.SkipWithError("the chain failed");
            break;
        }
        size = out->size();
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["pages"] = static_cast<double>(f.pages);
    state.counters["file_MB"] = static_cast<double>(f.plain.size()) / 1e6;
    state.counters["added_kB"] = static_cast<double>(size - f.plain.size()) / 1e3;
}
BENCHMARK(BM_Updates)->Unit(benchmark::kMillisecond);

void BM_CopyFourTimes(benchmark::State& state) {
    const Finished& f = finished();
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            brivane::pdf::Bytes copy(f.plain.begin(), f.plain.end());
            benchmark::DoNotOptimize(copy.data());
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_CopyFourTimes)->Unit(benchmark::kMillisecond);

void BM_Check(benchmark::State& state) {
    const Finished& f = finished();
    std::size_t findings = 0;
    for (auto _ : state) {
        const auto out = brivane::pdf::pdfx::check_pdfx4(f.x4);
        findings = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_Check)->Unit(benchmark::kMillisecond);

class DoNothing : public QPDFObjectHandle::ParserCallbacks {
public:
    void handleObject(QPDFObjectHandle) override {}
    void handleEOF() override {}
};

void BM_QpdfWalk(benchmark::State& state) {
    const Finished& f = finished();
    for (auto _ : state) {
        QPDF q;
        q.setSuppressWarnings(true);
        q.processMemoryFile("x4", reinterpret_cast<const char*>(f.x4.data()), f.x4.size());
        DoNothing nothing;
        for (auto& page : QPDFPageDocumentHelper(q).getAllPages())
            QPDFObjectHandle::parseContentStream(page.getObjectHandle().getKey("/Contents"), &nothing);
    }
}
BENCHMARK(BM_QpdfWalk)->Unit(benchmark::kMillisecond);

// ---- composed text: the corpus book, against pdfTeX

// The corpus document and its composition, held by the composition cache as an export finds it.
struct CorpusBook {
    std::shared_ptr<const doc::Document> document;
    std::shared_ptr<const brivane::compose::ComposedStory> composed;
    std::shared_ptr<const std::string> text;
};

const CorpusBook& corpus_book() {
    static const CorpusBook b = [] {
        CorpusBook out;
        out.document = std::make_shared<const doc::Document>(brivane::bench::corpus_document());
        const doc::StoryId story = *out.document->settings->primaryStory;
        out.composed = composition_cache().get(*out.document, story);
        out.text = std::make_shared<const std::string>(out.document->story(story)->text.str());
        return out;
    }();
    return b;
}

// Every composed frame drawn on a page of its own through `frame_text`, then the finish with the
// font subset: the file.
pdf::Bytes pdf_text() {
    const CorpusBook& b = corpus_book();
    const double margin = brivane::bench::MARGIN;
    const double width = 4.5 * brivane::bench::POINTS_PER_INCH + 2 * margin;
    const double height = 7.5 * brivane::bench::POINTS_PER_INCH + 2 * margin;
    Document out(Settings{});
    pdf::Exporter e(b.document, composition_cache(), std::make_shared<pdf::PdfOptions>(), out);
    for (const auto& frame : b.composed->frames) {
        if (frame.lines.empty()) continue;
        const Ref ref = out.reserve();
        Surface surface(e.resources, ref, static_cast<float>(width), static_cast<float>(height));
        surface.push_transform(brivane::geom::Affine::translate({margin, margin}));
        e.frame_text(surface, *b.composed, frame, *b.text);
        Page page;
        page.width = width;
        page.height = height;
        surface.finish(page);
        out.put_page(ref, page);
    }
    auto bytes = out.finish();
    return bytes ? std::move(*bytes) : pdf::Bytes{};
}

void BM_PdfText(benchmark::State& state) {
    const CorpusBook& b = corpus_book();
    if (b.composed->overset) state.SkipWithError("the corpus is overset");
    pdf::Bytes bytes;
    for (auto _ : state) {
        bytes = pdf_text();
        if (bytes.empty()) state.SkipWithError("the export failed");
    }
    const std::size_t size = bytes.size();
    // The file beside pdfTeX's, to compare them.
    std::error_code ec;
    std::filesystem::create_directories(BRIVANE_TEX_DIR, ec);
    if (std::FILE* f = std::fopen(BRIVANE_TEX_DIR "/pdf_text.pdf", "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    state.counters["pages"] = static_cast<double>(brivane::bench::used_frames(*b.composed));
    state.counters["pdf_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_PdfText)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef BRIVANE_TEX_PEER
// pdfTeX setting the same paragraphs into a PDF, composition and subsetting included: process
// wall time.
void BM_PdfTeX(benchmark::State& state) { brivane::bench::pdftex_run(state); }
BENCHMARK(BM_PdfTeX)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
#endif

// Keeps each run's time to print the ratios at the end.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "mean") {
                times[r.run_name.str()] = r.GetAdjustedRealTime();
                cpu_times[r.run_name.str()] = r.GetAdjustedCPUTime();
                if (const auto it = r.counters.find("pdf_bytes"); it != r.counters.end())
                    pdf_bytes[r.run_name.str()] = it->second;
                if (const auto it = r.counters.find("cpu_ms"); it != r.counters.end())
                    child_cpu_ms[r.run_name.str()] = it->second;
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::map<std::string, double> cpu_times;  // steadier than wall time on a busy machine
    std::map<std::string, double> pdf_bytes;
    std::map<std::string, double> child_cpu_ms;  // a peer process's processor time
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int level : {1, 6, 9}) {
        const auto ours = reporter.times.find("BM_Serialize/" + std::to_string(level));
        const auto floor = reporter.times.find("BM_DeflateFloor/" + std::to_string(level));
        if (ours == reporter.times.end() || floor == reporter.times.end()) continue;
        std::printf("serialize at level %d: %.2fx zlib's deflate of the same streams (target: at most 2x)\n", level,
                    ours->second / floor->second);
    }
    auto ratio = [&](const char* ours, const char* peer, const char* what, double target) {
        const auto a = reporter.times.find(ours), b = reporter.times.find(peer);
        if (a == reporter.times.end() || b == reporter.times.end()) return;
        std::printf("%s: %.2fx (target: at most %.1fx)\n", what, a->second / b->second, target);
    };
    ratio("BM_ImagesJpeg", "BM_ImagesJpegCopy", "images, JPEGs placed against copying their bytes", 1.5);
    ratio("BM_ImagesPng/iterations:2", "BM_ImagesPngFloor/iterations:2",
          "images, PNGs written losslessly against libpng's decode plus zlib's deflate", 1.3);
    ratio("BM_Merge", "BM_MergeQpdf", "merge against libqpdf merging into memory", 1.5);
    auto cpu_ratio = [&](const char* ours, const char* peer, const char* what, double target) {
        const auto a = reporter.cpu_times.find(ours);
        const auto b = reporter.cpu_times.find(peer);
        if (a == reporter.cpu_times.end() || b == reporter.cpu_times.end() || b->second <= 0) return;
        std::printf("%s: %.2fx (target: at most %.1fx)\n", what, a->second / b->second, target);
    };
    cpu_ratio("BM_Updates", "BM_CopyFourTimes", "updates: the four-update chain against copying the file four times",
              3.0);
    cpu_ratio("BM_Check", "BM_QpdfWalk", "check: check_pdfx4 against libqpdf walking the same content", 1.5);
    {
        const std::string ours = "BM_PdfText/real_time", tex = "BM_PdfTeX/iterations:5/real_time";
        if (reporter.times.contains(ours) && reporter.times.contains(tex) && reporter.times[tex] > 0) {
            std::printf("pdf_text: %.2fx pdfTeX's wall time (target: at most 0.6x)\n",
                        reporter.times[ours] / reporter.times[tex]);
            if (reporter.child_cpu_ms[tex] > 0)
                std::printf("pdf_text: %.2fx pdfTeX's processor time (steadier on a busy machine)\n",
                            reporter.cpu_times[ours] / reporter.child_cpu_ms[tex]);
            const double a = reporter.pdf_bytes[ours], b = reporter.pdf_bytes[tex];
            if (b > 0)
                std::printf("pdf_text: file %.0f kB, %.2fx pdfTeX's %.0f kB (target: at most 1.2x)\n", a / 1e3, a / b,
                            b / 1e3);
        }
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_pdf
