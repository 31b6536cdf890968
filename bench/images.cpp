// Decoding placed images: the decoder behind the image cache next to each codec library's own
// plain RGBA decode of the same 4000 × 3000 photo-like file (PNG, JPEG quality 90, WebP lossy and
// lossless, LZW TIFF, 256-colour GIF), the Photoshop reader next to a copy of its output, and
// PDF page rendering next to poppler's own open and render. Prints each pair's ratio.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <cairo.h>
#include <gif_lib.h>
#include <png.h>
#include <poppler.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "images/images.h"
#include "images/png_out.h"
#include "render/pdf_pages.h"
#include "render/placed.h"
#include "jpeg.h"

namespace bench_images {

namespace {

using Buffer = std::vector<std::uint8_t>;
// The sanitized test build runs each benchmark once to see that it works: a smaller picture there.
#ifdef BRIVANE_BENCH_FULL
constexpr std::uint32_t W = 4000, H = 3000;
#else
// The encoders and most peer decoders size their buffers from these constants and not from the
// decoded file, so every input must be exactly W by H.
constexpr std::uint32_t W = 400, H = 300;
#endif

// Smooth gradients with fine noise, like a photograph: neither flat nor random.
const Buffer& photo() {
    // Made once and shared by all encoders, so every format holds the same picture.
    static const Buffer px = [] {
        Buffer p(std::size_t(W) * H * 4);
        // A fixed seed gives the same pixels, and so the same encoder input, in every run.
        std::uint32_t seed = 12345;
        for (std::uint32_t y = 0; y < H; ++y) {
            for (std::uint32_t x = 0; x < W; ++x) {
                // Relies on unsigned arithmetic wrapping modulo 2^32.
                seed = seed * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, so the noise runs from -8 to 7; the same value
                // goes to all three colours of a pixel.
                const int noise = int(seed >> 28) - 8;
                std::uint8_t* o = &p[(std::size_t(y) * W + x) * 4];
                // Red rises from left to right. At W = 4000 the last column gives 3999 * 255 /
                // 4000 = 254, and noise of 7 would make it 261, hence the clamp before the
                // narrowing.
                o[0] = std::uint8_t(std::clamp(int(x * 255 / W) + noise, 0, 255));
                o[1] = std::uint8_t(std::clamp(int((x + y) * 255 / (W + H)) + noise, 0, 255));
                o[2] = std::uint8_t(std::clamp(128 + int(100 * ((y / 40) % 2 ? 1 : -1) * (x % 200) / 200) + noise, 0, 255));
                o[3] = 255;
            }
        }
        return p;
    }();
    return px;
}

Buffer make_jpeg() { return brivane::bench::jpeg_of(photo(), W, H, 90); }

// The encoder allocates the output and hands over ownership through data, so it is copied into a
// Buffer and then released with WebPFree. The lossy branch encodes at quality 80.
Buffer make_webp(bool lossless) {
    std::uint8_t* data = nullptr;
    const std::size_t size = lossless ? WebPEncodeLosslessRGBA(photo().data(), W, H, W * 4, &data)
                                      : WebPEncodeRGBA(photo().data(), W, H, W * 4, 80, &data);
    Buffer out(data, data + size);
    WebPFree(data);
    return out;
}

// Reads to the end of the stream; a file that can't be opened gives an empty buffer.
Buffer read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Buffer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Buffer make_tiff() {
    // Must be a writable array, since mkstemp replaces the X's in place with the name it created.
    char path[] = "/tmp/brivane-bench-XXXXXX";
    // Only the name is needed: the descriptor is closed at once, and TIFFOpen opens the file again
    // by its path.
    close(mkstemp(path));
    TIFF* t = TIFFOpen(path, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, W);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, H);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Horizontal differencing: each sample is stored as the difference from its left neighbour,
    // which makes smooth gradients repeat more and suits LZW. The decoders have to undo it, so it
    // is part of the measured work.
    TIFFSetField(t, TIFFTAG_PREDICTOR, 2);
    // At H = 3000 this makes 187 full strips and a last one of 8 rows.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    Buffer row(W * 3);
    for (std::uint32_t y = 0; y < H; ++y) {
        // Copies three of each pixel's four bytes, leaving out alpha to match the three samples
        // per pixel declared above.
        for (std::uint32_t x = 0; x < W; ++x) std::memcpy(&row[x * 3], &photo()[(std::size_t(y) * W + x) * 4], 3);
        TIFFWriteScanline(t, row.data(), y, 0);
    }
    // Closing writes out the last strip and the directory, so it has to come before the file is
    // read back.
    TIFFClose(t);
    Buffer out = read_file(path);
    std::remove(path);
    return out;
}

// Output callback for giflib: appends to the Buffer passed to EGifOpen as user data. Returning n
// reports that all bytes were taken; a smaller number would count as a write error.
int gif_write(GifFileType* g, const GifByteType* data, int n) {
    auto* out = static_cast<Buffer*>(g->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// 256 colours: 3 bits of red, 3 of green, 2 of blue.
Buffer make_gif() {
    Buffer out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, gif_write, &err);
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i) {
        // Spreads each field over 0 to 255. Entry 183 has red 5, green 5 and blue 3, which gives
        // (182, 182, 255).
        colours[i] = {GifByteType((i >> 5) * 255 / 7), GifByteType(((i >> 2) & 7) * 255 / 7), GifByteType((i & 3) * 255 / 3)};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    // The palette goes in as the global colour map, and the image below gets none of its own;
    // peer_gif relies on this when it reads SColorMap. giflib keeps its own copy, so map is still
    // ours to free.
    EGifPutScreenDesc(g, W, H, 8, 0, map);
    EGifPutImageDesc(g, 0, 0, W, H, false, nullptr);
    std::vector<GifPixelType> line(W);
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::uint8_t* p = &photo()[(std::size_t(y) * W + x) * 4];
            // Has to use the same bit layout as the palette. The pixel (200, 100, 50) gives 6 << 5
            // | 3 << 2 | 0 = 204.
            line[x] = GifPixelType((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | p[2] >> 6);
        }
        EGifPutLine(g, line.data(), W);
    }
    // Writes the closing byte through gif_write, so out is complete only after this call.
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    return out;
}

// Appends the low n bytes of v, most significant first: be(b, 300, 2) adds 1 and 44. The 64-bit
// parameter keeps the shifts valid for the six-byte field below.
void be(Buffer& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(std::uint8_t(v >> (8 * i)));
}

// An RGB Photoshop file with PackBits rows (runs where the row repeats, literals elsewhere).
Buffer make_psd() {
    Buffer b = {'8', 'B', 'P', 'S'};
    // The height comes before the width here, unlike in most calls in this code.
    be(b, 1, 2), be(b, 0, 6), be(b, 3, 2), be(b, H, 4), be(b, W, 4), be(b, 8, 2), be(b, 3, 2);
    // Three empty sections, each just a zero length, and then the compression method, 1 for
    // PackBits.
    be(b, 0, 4), be(b, 0, 4), be(b, 0, 4), be(b, 1, 2);
    std::vector<Buffer> rows;
    // Colours are stored as separate planes: all rows of red, then of green, then of blue, so rows
    // ends up with 3 * H entries. Alpha is not written.
    for (int c = 0; c < 3; ++c) {
        for (std::uint32_t y = 0; y < H; ++y) {
            Buffer packed;
            std::uint32_t x = 0;
            while (x < W) {
                const std::uint8_t v = photo()[(std::size_t(y) * W + x) * 4 + c];
                std::uint32_t run = 1;
                while (x + run < W && run < 128 && photo()[(std::size_t(y) * W + x + run) * 4 + c] == v) ++run;
                // A run costs two bytes whatever its length, so shorter repeats are left to the
                // literal branch.
                if (run >= 3) {
                    // A run of 5 is written as -4, the byte 252, followed by the value. The limit
                    // of 128 gives at lowest -127, the byte 129, so the byte 128, which PackBits
                    // treats as no operation, never appears.
                    packed.push_back(std::uint8_t(1 - int(run))), packed.push_back(v);
                    x += run;
                    continue;
                }
                // Takes up to 128 pixels without looking for runs inside them, so only a run that
                // begins where a block ends is packed as one.
                const std::uint32_t n = std::min<std::uint32_t>(128, W - x);
                packed.push_back(std::uint8_t(n - 1));
                for (std::uint32_t i = 0; i < n; ++i) packed.push_back(photo()[(std::size_t(y) * W + x + i) * 4 + c]);
                x += n;
            }
            rows.push_back(std::move(packed));
        }
    }
    // The table of row lengths comes before all the row data, which is why the packed rows are
    // collected first. Two bytes per length are enough: a row grows by at most one byte per 128
    // pixels, so 4000 pixels take at most 4032 bytes.
    for (const auto& r : rows) be(b, r.size(), 2);
    for (const auto& r : rows) b.insert(b.end(), r.begin(), r.end());
    return b;
}

// One Letter page of vector art: many filled and stroked shapes.
Buffer make_pdf() {
    std::string content;
    // The shapes fill a grid of 20 by 20 cells, each 30 by 39 points, which spans 600 by 780 of
    // the 612 by 792 page. For i = 45 the cell is column 5, row 2, with its corner at (150, 78).
    for (int i = 0; i < 400; ++i) {
        content += std::to_string(i % 7 / 7.0) + " " + std::to_string(i % 5 / 5.0) + " 0.5 rg ";
        content += std::to_string(i % 20 * 30) + " " + std::to_string(i / 20 * 39) + " 28 37 re f ";
        // A line from the cell's corner to the grid's far corner, so the strokes cross many of the
        // other shapes.
        content += std::to_string(i % 20 * 30) + " " + std::to_string(i / 20 * 39) + " m 600 780 l S ";
    }
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> at;
    auto obj = [&](const std::string& body) {
        // The offset is noted before the object is appended, and the object's number is the count
        // after that. The order of the calls below therefore fixes the numbers 1 to 4 that the
        // references such as "2 0 R" rely on.
        at.push_back(out.size());
        out += std::to_string(at.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    obj("<</Type/Catalog/Pages 2 0 R>>");
    obj("<</Type/Pages/Kids[3 0 R]/Count 1>>");
    obj("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>");
    obj("<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream");
    // Taken before the table is appended, since startxref has to give the offset where the table
    // begins.
    const std::size_t xref = out.size();
    out += "xref\n0 5\n0000000000 65535 f\r\n";
    for (auto a : at) {
        char line[32];
        // Every entry must be exactly 20 bytes, as readers find entries by position: ten digits, a
        // space, five digits, a space, the letter and a two-byte line end.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", a);
        out += line;
    }
    out += "trailer\n<</Size 5/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return Buffer(out.begin(), out.end());
}

// One encoded file per format, each made by its member's initializer. The benchmarks choose their
// input with a pointer to member, so the function ours serves every raster format.
struct Files {
    Buffer png = *brivane::images::encode_png(photo(), W, H);
    Buffer jpeg = make_jpeg();
    Buffer webp_lossy = make_webp(false);
    Buffer webp_lossless = make_webp(true);
    Buffer tiff = make_tiff();
    Buffer gif = make_gif();
    Buffer psd = make_psd();
    Buffer pdf = make_pdf();
};

// The first call runs all the encoders; main makes it before the timed loops so that their cost
// stays out of the results.
const Files& files() {
    static const Files f;
    return f;
}

// Passes only the bytes and page 0, with no hint of the format, so working out the format is part
// of what is timed.
void ours(benchmark::State& state, const Buffer Files::*file) {
    const Buffer& bytes = files().*file;
    for (auto _ : state) {
        auto pixmap = brivane::render::decode_pixmap_page(bytes, 0);
        if (!pixmap) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(pixmap);
    }
}

// Uses libpng's simplified API, whose order matters: begin reads the header, the output format is
// set after that, and only then does PNG_IMAGE_SIZE give the size of the buffer.
void peer_png(benchmark::State& state) {
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, files().png.data(), files().png.size());
        image.format = PNG_FORMAT_RGBA;
        Buffer out(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out);
    }
}

void peer_jpeg(benchmark::State& state) {
    // The handle is made once outside the loop, so its setup is not timed, while the output buffer
    // is allocated anew in each round.
    tjhandle tj = tjInitDecompress();
    for (auto _ : state) {
        Buffer out(std::size_t(W) * H * 4);
        // A pitch of 0 means rows without padding, W * 4 bytes each.
        tjDecompress2(tj, files().jpeg.data(), files().jpeg.size(), out.data(), W, 0, H, TJPF_RGBA, 0);
        benchmark::DoNotOptimize(out);
    }
    tjDestroy(tj);
}

void peer_webp(benchmark::State& state, const Buffer Files::*file) {
    const Buffer& bytes = files().*file;
    for (auto _ : state) {
        int w = 0, h = 0;
        std::uint8_t* out = WebPDecodeRGBA(bytes.data(), bytes.size(), &w, &h);
        benchmark::DoNotOptimize(out);
        // The decoder allocated this buffer, so it has to be given back on every iteration.
        WebPFree(out);
    }
}

void peer_tiff(benchmark::State& state) {
    for (auto _ : state) {
        auto dec = brivane::images::tiff_decoder(files().tiff);  // libtiff over the same memory
        Buffer out(std::size_t(W) * H * 4);
        // Asks for the first row at the top; libtiff's plain TIFFReadRGBAImage would put the
        // bottom row first. The final 1 makes it stop at the first error.
        TIFFReadRGBAImageOriented(dec->handle(), W, H, reinterpret_cast<std::uint32_t*>(out.data()),
                                  ORIENTATION_TOPLEFT, 1);
        benchmark::DoNotOptimize(out);
    }
}

// Read position over a file in memory; it points to the data without owning it.
struct GifSource {
    const Buffer* data;
    std::size_t pos;
};
int gif_read(GifFileType* g, GifByteType* out, int n) {
    auto* s = static_cast<GifSource*>(g->UserData);
    // Near the end this gives fewer bytes than asked for, and then 0, so pos never passes the size
    // and giflib sees a short read as the end of the data.
    const std::size_t take = std::min<std::size_t>(std::size_t(n), s->data->size() - s->pos);
    std::memcpy(out, s->data->data() + s->pos, take);
    s->pos += take;
    return int(take);
}

void peer_gif(benchmark::State& state) {
    for (auto _ : state) {
        // Has to outlive g, which reads through this pointer.
        GifSource src{&files().gif, 0};
        int err = 0;
        GifFileType* g = DGifOpen(&src, gif_read, &err);
        DGifSlurp(g);
        const SavedImage& img = g->SavedImages[0];
        const ColorMapObject* map = g->SColorMap;
        Buffer out(std::size_t(W) * H * 4);
        // giflib yields palette indexes, so they are expanded to RGBA here to make the work
        // comparable with a decoder that returns pixels.
        for (std::size_t i = 0; i < std::size_t(W) * H; ++i) {
            const GifColorType& c = map->Colors[img.RasterBits[i]];
            out[i * 4] = c.Red, out[i * 4 + 1] = c.Green, out[i * 4 + 2] = c.Blue, out[i * 4 + 3] = 255;
        }
        benchmark::DoNotOptimize(out);
        // Frees the saved image and the colour map, so it must follow the last use of img and map.
        DGifCloseFile(g, &err);
    }
}

// The floor for the Photoshop reader: allocating a buffer of the full picture and copying the
// pixels into it, with no decoding.
void peer_memcpy(benchmark::State& state) {
    for (auto _ : state) {
        Buffer out(photo().size());
        std::memcpy(out.data(), photo().data(), out.size());
        benchmark::DoNotOptimize(out);
    }
}

void ours_pdf(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(brivane::render::render_pdf_page(files().pdf, 0, 3000));
}

void peer_poppler(benchmark::State& state) {
    // Scales the page's 792 points of height to 3000 pixels, the same figure that ours_pdf passes.
    // The width becomes 612 * 3000 / 792, rounded to 2318.
    const float scale = 3000.0f / 792.0f;
    for (auto _ : state) {
        // The document is opened again in each iteration, so the time covers opening as well as
        // rendering.
        GBytes* data = g_bytes_new(files().pdf.data(), files().pdf.size());
        PopplerDocument* doc = poppler_document_new_from_bytes(data, nullptr, nullptr);
        PopplerPage* page = poppler_document_get_page(doc, 0);
        double pw = 0, ph = 0;
        poppler_page_get_size(page, &pw, &ph);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pw * scale + 0.5), int(ph * scale + 0.5));
        cairo_t* cr = cairo_create(s);
        cairo_scale(cr, scale, scale);
        poppler_page_render(page, cr);
        cairo_destroy(cr);
        // Pending drawing has to be finished before the pixels are accessed directly.
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
        cairo_surface_destroy(s);
        g_object_unref(page);
        g_object_unref(doc);
        g_bytes_unref(data);
    }
}

// Pairs of (ours, peer) by benchmark name.
const std::pair<const char*, const char*> PAIRS[] = {
    {"png/ours", "png/libpng"},         {"jpeg/ours", "jpeg/turbojpeg"},
    {"webp_lossy/ours", "webp_lossy/libwebp"}, {"webp_lossless/ours", "webp_lossless/libwebp"},
    {"tiff/ours", "tiff/libtiff"},      {"gif/ours", "gif/giflib"},
    {"psd/ours", "psd/memcpy"},         {"pdf/ours", "pdf/poppler"},
};

// Prints the usual console table and also keeps each time by benchmark name, so that main can
// compute the ratios after all runs are done.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the last one wins, as they share a name. The time is in the unit the
        // benchmark was registered with, so both halves of a pair need the same unit for the ratio
        // to hold.
        for (const auto& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    (void)files();  // encode the inputs before timing
    // The names have to match those in PAIRS, or the pair's ratio is silently left out. The extra
    // argument is passed on to the function at each run.
    benchmark::RegisterBenchmark("png/ours", ours, &Files::png)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("png/libpng", peer_png)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("jpeg/ours", ours, &Files::jpeg)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("jpeg/turbojpeg", peer_jpeg)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("webp_lossy/ours", ours, &Files::webp_lossy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("webp_lossy/libwebp", peer_webp, &Files::webp_lossy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("webp_lossless/ours", ours, &Files::webp_lossless)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("webp_lossless/libwebp", peer_webp, &Files::webp_lossless)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tiff/ours", ours, &Files::tiff)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("tiff/libtiff", peer_tiff)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gif/ours", ours, &Files::gif)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("gif/giflib", peer_gif)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("psd/ours", ours, &Files::psd)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("psd/memcpy", peer_memcpy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pdf/ours", ours_pdf)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pdf/poppler", peer_poppler)->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [a, b] : PAIRS) {
        // A benchmark filter may have skipped one half of a pair; looking up a missing name with
        // [] would insert a time of 0 and spoil the ratio.
        if (reporter.times.contains(a) && reporter.times.contains(b)) {
            std::printf("ratio %-20s %.2fx %s\n", a, reporter.times[a] / reporter.times[b], b);
        }
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_images
