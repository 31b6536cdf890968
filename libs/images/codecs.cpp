// The codec libraries behind `decode_rgba`: libpng, TurboJPEG, giflib and libwebp, each fed
// from memory with its own limits set, each failure mapped to an empty result.

#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <zlib.h>

#include "images/detail.h"
#include "images/png_in.h"
#include "images/png_out.h"

namespace brivane::images::detail {

namespace {

// ---- PNG ----

using PngSource = png_in::Source;
constexpr png_alloc_size_t PNG_CHUNK_MAX = png_in::CHUNK_MAX;
constexpr auto* png_read_bytes = &png_in::read_bytes;
constexpr auto* png_fail = &png_in::fail;
constexpr auto* png_quiet = &png_in::quiet;

// Holds what png_run allocates. The image and the row pointers belong to the caller's job, so a
// jump out of libpng skips no destructor and the memory is still released.
struct PngJob {
    PngSource source;
    bool premultiplied = false;
    RgbaImage image;
    std::vector<png_bytep> rows;
};

// Runs libpng over the job. Kept free of objects with destructors: libpng reports errors by
// jumping back to the setjmp here.
bool png_run(png_structp png, png_infop info, PngJob& job) {
    // libpng comes back here with a nonzero value on any error raised below, so every later
    // failure ends as false.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &job.source, png_read_bytes);
    // Lifts libpng's own limits on dimensions to the largest the format allows, which leaves the
    // decision to the fits check below. That check has to come before the image is allocated.
    png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
    png_set_chunk_malloc_max(png, PNG_CHUNK_MAX);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!fits(width, height)) return false;
    const int color = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, tRNS to alpha, low grey depths to 8 bits
    png_set_scale_16(png);
    // The transformations have to be requested before png_read_update_info, which settles the row
    // format. Together they turn every colour type and depth into 8-bit R, G, B, A; the filler of
    // 0xFF makes images without alpha opaque.
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The rows are written straight into the image at four bytes a pixel, so any other row size
    // would overrun it.
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) return false;

    job.image = blank(width, height);
    std::uint8_t* base = job.image.pixels.data();
    const std::size_t stride = std::size_t(width) * 4;
    if (passes == 1) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_bytep row = base + y * stride;
            png_read_row(png, row, nullptr);
            // A plain image is finished row by row, so each row can be premultiplied while it is
            // still in the cache.
            if (job.premultiplied) premultiply(std::span(row, stride));
        }
    } else {
        // An interlaced image fills its pixels over several passes, so libpng needs all row
        // pointers at once. Premultiplying waits until the last pass, as earlier the rows are
        // incomplete.
        job.rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) job.rows[y] = base + y * stride;
        png_read_image(png, job.rows.data());
        if (job.premultiplied) premultiply(job.image.pixels);
    }
    return true;
}

// ---- GIF ----

struct GifSource {
    Bytes data;
    std::size_t pos = 0;
};

int gif_read_bytes(GifFileType* gif, GifByteType* out, int n) {
    auto* src = static_cast<GifSource*>(gif->UserData);
    // pos never passes the end of the data, so the subtraction cannot wrap. Near the end fewer
    // bytes than asked are handed over, and giflib takes the short count as a read error.
    const std::size_t take = std::min<std::size_t>(std::size_t(std::max(n, 0)), src->data.size() - src->pos);
    std::memcpy(out, src->data.data() + src->pos, take);
    src->pos += take;
    return int(take);
}

// Lets unique_ptr close the decoder on each return path. The error code is dropped because the
// result is already decided by then.
struct GifClose {
    void operator()(GifFileType* gif) const {
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};

// Reads the remaining sub-blocks of an extension.
bool skip_extension(GifFileType* gif, GifByteType* block) {
    // giflib sets block to null after the last sub-block, which ends the loop. An extension that
    // had no data starts with null and needs no reading.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

}  // namespace

std::optional<RgbaImage> decode_png(Bytes bytes, bool premultiplied) {
    PngJob job;
    job.source.data = bytes;
    job.premultiplied = premultiplied;
    // All libpng calls happen inside png_run. On failure the partly filled image is discarded
    // together with the job.
    if (!png_in::read(png_run, job)) return std::nullopt;
    return std::move(job.image);
}

std::optional<RgbaImage> decode_jpeg(Bytes bytes) {
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    if (!tj) return std::nullopt;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    // The header alone gives the dimensions, so they are checked before the raster is allocated.
    if (tjDecompressHeader3(tj.get(), bytes.data(), bytes.size(), &w, &h, &subsamp, &colorspace) != 0) {
        return std::nullopt;
    }
    if (w <= 0 || h <= 0 || !fits(std::uint64_t(w), std::uint64_t(h))) return std::nullopt;
    // CMYK and YCCK files are decoded to CMYK, which also takes four bytes a pixel. The same
    // buffer serves, and the conversion to RGBA below works in place.
    const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    RgbaImage img = blank(std::uint32_t(w), std::uint32_t(h));
    // TJFLAG_LIMITSCANS makes the library give up on progressive files with an excessive number of
    // scans, which could otherwise take very long to decode for their size.
    const int rc = tjDecompress2(tj.get(), bytes.data(), bytes.size(), img.pixels.data(), w, w * 4, h,
                                 cmyk ? TJPF_CMYK : TJPF_RGBA, TJFLAG_LIMITSCANS);
    // A warning (extra bytes, a stream cut short at the end) still gives the whole raster.
    if (rc != 0 && tjGetErrorCode(tj.get()) != TJERR_WARNING) return std::nullopt;
    if (cmyk) managed_cmyk_to_rgba(img.pixels, true);
    return img;
}

std::optional<RgbaImage> decode_gif(Bytes bytes) {
    const auto indexed = decode_gif_indexed(bytes);
    if (!indexed) return std::nullopt;
    RgbaImage img = blank(indexed->width, indexed->height);
    const std::size_t n = indexed->indices.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A nonzero alpha is set only together with an index inside the palette, so this test also
        // keeps the palette lookup below in range.
        if (!indexed->alpha[i]) continue;  // stays transparent
        const std::uint8_t* c = indexed->palette.data() + std::size_t(indexed->indices[i]) * 3;
        std::uint8_t* p = img.pixels.data() + i * 4;
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
    return img;
}

std::optional<RgbaImage> decode_webp(Bytes bytes, bool premultiplied) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &f) != VP8_STATUS_OK) return std::nullopt;
    if (f.width <= 0 || f.height <= 0 || !fits(std::uint64_t(f.width), std::uint64_t(f.height))) return std::nullopt;
    RgbaImage img;
    if (f.has_animation) {
        // The first frame as shown: composed on the canvas by the demuxer's decoder.
        WebPData data{bytes.data(), bytes.size()};
        WebPAnimDecoderOptions opts;
        if (!WebPAnimDecoderOptionsInit(&opts)) return std::nullopt;
        opts.color_mode = MODE_RGBA;
        opts.use_threads = 0;
        std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> dec(WebPAnimDecoderNew(&data, &opts),
                                                                         WebPAnimDecoderDelete);
        WebPAnimInfo info;
        if (!dec || !WebPAnimDecoderGetInfo(dec.get(), &info)) return std::nullopt;
        // The canvas size comes from the demuxer and decides how much is copied below, so it gets
        // a check of its own.
        if (!fits(info.canvas_width, info.canvas_height)) return std::nullopt;
        std::uint8_t* frame = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(dec.get(), &frame, &timestamp) || !frame) return std::nullopt;
        img.width = info.canvas_width;
        img.height = info.canvas_height;
        // The frame belongs to the decoder and goes away with it, so the pixels are copied before
        // dec leaves its scope.
        img.pixels.assign(frame, frame + std::size_t(img.width) * img.height * 4);
    } else {
        // The decoder writes into memory of its own, so a few bytes declaring a huge picture cost
        // nothing until it has decoded it: a buffer of ours would be cleared first, in full.
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) return std::nullopt;
        config.output.colorspace = MODE_RGBA;
        // Declared before the decode call so that the decoder's buffer is freed on failure as well
        // as after the copy.
        struct Freed {
            WebPDecBuffer* buffer;
            ~Freed() { WebPFreeDecBuffer(buffer); }
        } freed{&config.output};
        if (WebPDecode(bytes.data(), bytes.size(), &config) != VP8_STATUS_OK) return std::nullopt;
        const WebPRGBABuffer& out = config.output.u.RGBA;
        img.width = std::uint32_t(f.width);
        img.height = std::uint32_t(f.height);
        const std::size_t row = std::size_t(img.width) * 4;
        img.pixels.reserve(row * img.height);
        for (std::uint32_t y = 0; y < img.height; ++y) {
            // Rows in the decoder's buffer are stride bytes apart, which may be more than the
            // pixels need, so they are copied one at a time into a tightly packed image.
            const std::uint8_t* src = out.rgba + std::size_t(y) * std::size_t(out.stride);
            img.pixels.insert(img.pixels.end(), src, src + row);
        }
        // No early return for a picture whose header says it has no alpha: a lossless stream
        // may carry alpha all the same, and the decoder gives it.
    }
    // Both branches above deliver straight alpha, so this one step serves still and animated
    // pictures.
    if (premultiplied) premultiply(img.pixels);
    return img;
}

}  // namespace brivane::images::detail

namespace brivane::images {

namespace {

// Where the encoder keeps libpng's error text: plain data, as libpng leaves by longjmp.
struct PngWrite {
    std::vector<std::uint8_t>* out;
    bool out_of_memory;
    char error[160];
};

[[noreturn]] void png_write_fail(png_structp png, png_const_charp text) {
    auto* job = static_cast<PngWrite*>(png_get_error_ptr(png));
    // The message is cut to the 160 bytes of the buffer and always terminated. It has to be copied
    // before the jump, as the text may not outlive the call that raised it.
    std::snprintf(job->error, sizeof job->error, "%s", text ? text : "unknown error");
    // libpng requires an error handler not to return; the jump goes to the setjmp in
    // png_write_run.
    png_longjmp(png, 1);
}

void png_write_bytes(png_structp png, png_bytep data, size_t n) {
    auto* job = static_cast<PngWrite*>(png_get_io_ptr(png));
    // An exception must not pass through libpng's C code. The handler only sets a flag, and
    // png_error is called after the catch block has ended, because jumping out of it would leave
    // the exception unfinished.
    try {
        job->out->insert(job->out->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        job->out_of_memory = true;
    }
    if (job->out_of_memory) png_error(png, "out of memory");
}
// The output is memory, so there is nothing to flush. The function still has to be given: with a
// null pointer libpng falls back to its own flush for standard files.
void png_flush(png_structp) {}

// How a raster is written: its PNG colour type and depth, the palette of a palette image, and
// where each row's bytes come from (one call a row, top to bottom).
struct PngLayout {
    int colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    const png_color* palette = nullptr;
    int palette_size = 0;
    // The returned row has to stay valid until the next call. Below a depth of 8 it still holds
    // one index a byte, as png_write_run leaves the packing to libpng.
    const std::uint8_t* (*row)(void* context, std::uint32_t y) = nullptr;
    void* context = nullptr;
};

// Kept free of objects with destructors: libpng leaves it by longjmp on every error.
bool png_write_run(png_structp png, png_infop info, PngWrite* job, const PngLayout& layout, std::uint32_t width,
                   std::uint32_t height) {
    // Any libpng error below, a failed png_write_bytes included, returns here and ends the run
    // with false; the message is then in the job.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, job, png_write_bytes, png_flush);
    png_set_IHDR(png, info, width, height, layout.depth, layout.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.colour_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, layout.palette, layout.palette_size);
        // Filters rarely help indexed pixels; leaving them out keeps the encoder quick. zlib's
        // filtered strategy with its largest state packs a page of text some 2 % smaller at the
        // default level's speed (level 9 would take ten times as long for 2 % more).
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_strategy(png, Z_FILTERED);
        png_set_compression_mem_level(png, 9);
    }
    // Writes the header and the palette, so both have to be set before this call, and the row
    // packing is requested after it.
    png_write_info(png, info);
    if (layout.depth < 8) png_set_packing(png);  // one index a byte in, packed by libpng
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, layout.row(layout.context, y));
    png_write_end(png, info);
    return true;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_with(const PngLayout& layout, std::uint32_t width,
                                                                  std::uint32_t height) {
    std::vector<std::uint8_t> out;
    // The output and the error text live in this function, outside the reach of the jump, so they
    // are valid after a failure and destroyed in the normal way. Half-written output is never
    // returned.
    PngWrite job{&out, false, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, png_write_fail, detail::png_quiet);
    if (!png) return std::unexpected("cannot start the encoder");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected("cannot start the encoder");
    }
    const bool ok = png_write_run(png, info, &job, layout, width, height);
    png_destroy_write_struct(&png, &info);
    if (!ok) return std::unexpected(std::string(job.error));
    return out;
}

struct RgbaRows {
    const std::uint8_t* pixels;
    std::size_t stride;
};

// Points into the caller's pixels without copying, since they already have the layout that libpng
// is told to expect.
const std::uint8_t* rgba_row(void* context, std::uint32_t y) {
    const auto* rows = static_cast<const RgbaRows*>(context);
    return rows->pixels + rows->stride * y;
}

// The colours of an opaque raster, up to 256, each with its palette index: a small open table
// keyed by the RGB value.
class Palette {
public:
    // False once a 257th colour is met.
    bool add(std::uint32_t rgb) {
        std::size_t slot = hash(rgb);
        // Linear probing: a colour sits in the first slot that was free from its hash onward, and
        // slots are never emptied. A known colour returns true before the size check, so a full
        // palette still accepts its own 256 colours.
        while (used_[slot]) {
            if (keys_[slot] == rgb) return true;
            slot = (slot + 1) % SLOTS;
        }
        if (colours_.size() == 256) return false;
        used_[slot] = true;
        keys_[slot] = rgb;
        // The index is taken before the colour is appended, so the first colour gets 0 and the
        // 256th gets 255, which just fits the byte.
        index_[slot] = std::uint8_t(colours_.size());
        colours_.push_back({png_byte(rgb >> 16), png_byte(rgb >> 8), png_byte(rgb)});
        return true;
    }
    // Only for colours that add has accepted, since the loop has no stop for an unknown one. Black
    // shares its key with unused slots, yet the first zero key on its path is its own, because add
    // stored it in the first free slot there.
    std::uint8_t index(std::uint32_t rgb) const {
        std::size_t slot = hash(rgb);
        while (keys_[slot] != rgb) slot = (slot + 1) % SLOTS;
        return index_[slot];
    }
    const std::vector<png_color>& colours() const { return colours_; }

private:
    static constexpr std::size_t SLOTS = 1024;  // a quarter full at most: short probes
    // The 32-bit product wraps and its top 10 bits become the slot, 0 to 1023; the colour 1 goes
    // to slot 632. The shift of 22 matches 1024 slots, so the two have to change together.
    static std::size_t hash(std::uint32_t rgb) { return (rgb * 2654435761u) >> 22; }
    std::array<bool, SLOTS> used_{};
    std::array<std::uint32_t, SLOTS> keys_{};
    std::array<std::uint8_t, SLOTS> index_{};
    std::vector<png_color> colours_;
};

std::uint32_t rgb_at(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2]; }

struct CompactRows {
    const std::uint8_t* pixels;
    std::uint32_t width;
    const Palette* palette;  // none: RGB
    // One row of output, used again for each line. It needs width bytes with a palette and three
    // times that without.
    std::vector<std::uint8_t> row;
};

const std::uint8_t* compact_row(void* context, std::uint32_t y) {
    auto* rows = static_cast<CompactRows*>(context);
    const std::uint8_t* p = rows->pixels + std::size_t(y) * rows->width * 4;
    std::uint8_t* out = rows->row.data();
    if (rows->palette) {
        // Neighbouring pixels often have the same colour, so the last lookup is kept. The start
        // value cannot match a pixel, as rgb_at never goes above 0xFFFFFF.
        std::uint32_t last = 0xFFFFFFFFu;
        std::uint8_t last_index = 0;
        for (std::uint32_t x = 0; x < rows->width; ++x, p += 4) {
            const std::uint32_t rgb = rgb_at(p);
            if (rgb != last) last = rgb, last_index = rows->palette->index(rgb);
            out[x] = last_index;
        }
    } else {
        for (std::uint32_t x = 0; x < rows->width; ++x, p += 4, out += 3) std::memcpy(out, p, 3);
    }
    return rows->row.data();
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_png_or_error(std::span<const std::uint8_t> rgba,
                                                                          std::uint32_t width, std::uint32_t height) {
    // The rows are read without further checks, so the size has to match exactly. An empty raster
    // of size zero passes here and is refused by libpng, which gives an error text.
    if (rgba.size() != std::uint64_t(width) * height * 4) return std::unexpected("pixel count does not match the size");
    RgbaRows rows{rgba.data(), std::size_t(width) * 4};
    return encode_with(PngLayout{.row = rgba_row, .context = &rows}, width, height);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png_compact(std::span<const std::uint8_t> rgba,
                                                                         std::uint32_t width, std::uint32_t height) {
    if (rgba.size() != std::uint64_t(width) * height * 4) return std::unexpected("pixel count does not match the size");
    auto palette = std::make_unique<Palette>();
    bool indexed = true;
    std::uint32_t last = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // One pixel that is not opaque sends the whole raster to the RGBA encoder, since the
        // compact forms have no alpha.
        if (rgba[i + 3] != 255) return encode_png_or_error(rgba, width, height);
        const std::uint32_t rgb = rgb_at(&rgba[i]);
        // After a 257th colour the palette is given up, but the loop runs on because the remaining
        // alphas still have to be checked. Repeated colours skip the table.
        if (!indexed || rgb == last) continue;
        last = rgb;
        indexed = palette->add(rgb);
    }
    const std::size_t colours = palette->colours().size();
    // The palette and these rows are used through plain pointers during encoding, so both have to
    // live until encode_with returns.
    CompactRows rows{rgba.data(), width, indexed ? palette.get() : nullptr,
                     std::vector<std::uint8_t>(std::size_t(width) * (indexed ? 1 : 3))};
    PngLayout layout{.colour_type = PNG_COLOR_TYPE_RGB, .row = compact_row, .context = &rows};
    if (indexed) {
        layout.colour_type = PNG_COLOR_TYPE_PALETTE;
        // The smallest PNG depth that can number all colours: 2 colours take 1 bit, 3 take 2, 5
        // take 4 and 17 take 8.
        layout.depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
        layout.palette = palette->colours().data();
        layout.palette_size = int(colours);
    }
    return encode_with(layout, width, height);
}

std::optional<std::vector<std::uint8_t>> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                    std::uint32_t height) {
    // A size of zero is answered without starting the encoder. For the other failures the error
    // text is dropped and only the empty result remains.
    if (width == 0 || height == 0) return std::nullopt;
    auto r = encode_png_or_error(rgba, width, height);
    if (!r) return std::nullopt;
    return std::move(*r);
}

}  // namespace brivane::images

namespace brivane::images::png_in {

void read_bytes(png_structp png, png_bytep out, size_t n) {
    auto* src = static_cast<Source*>(png_get_io_ptr(png));
    // libpng expects exactly n bytes or an error. png_error does not return, so the copy below
    // runs only when enough data is left, and pos never passes the end.
    if (src->data.size() - src->pos < n) png_error(png, "truncated");
    std::memcpy(out, src->data.data() + src->pos, n);
    src->pos += n;
}

void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet(png_structp, png_const_charp) {}

}  // namespace brivane::images::png_in

namespace brivane::images {

namespace {

std::optional<IndexedImage> gif_indexed(Bytes bytes) {
    using namespace detail;
    // Declared before the decoder, which keeps a pointer to it, so that it is destroyed after the
    // decoder is closed.
    GifSource src{bytes};
    int err = 0;
    std::unique_ptr<GifFileType, GifClose> gif(DGifOpen(&src, gif_read_bytes, &err));
    if (!gif) return std::nullopt;
    const auto width = std::uint32_t(std::max(gif->SWidth, 0));
    const auto height = std::uint32_t(std::max(gif->SHeight, 0));
    if (!fits(width, height)) return std::nullopt;
    int transparent = -1;
    // Records up to the first image; its graphic control extension names the transparent index.
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return std::nullopt;
        // The file ended before any image, so there is no picture to return.
        if (type == TERMINATE_RECORD_TYPE) return std::nullopt;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return std::nullopt;
            // The first byte of a block is its length. The lowest bit of the flags in block[1]
            // tells whether block[4] names a transparent index. A later graphic control extension
            // replaces the earlier one, and -1 matches no index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                transparent = (block[1] & 1) ? block[4] : -1;
            }
            if (!skip_extension(gif.get(), block)) return std::nullopt;
            continue;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return std::nullopt;
    const GifImageDesc& desc = gif->Image;
    // The image's own colour map goes before the one of the whole file; with neither the indices
    // have no meaning and the image is refused.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || map->ColorCount < 1 || map->ColorCount > 256 || desc.Width <= 0 || desc.Height <= 0)
        return std::nullopt;
    const auto fw = std::uint32_t(desc.Width), fh = std::uint32_t(desc.Height);
    if (!fits(fw, fh, 1)) return std::nullopt;

    IndexedImage img;
    img.width = width, img.height = height;
    // Index and alpha both start at zero for the whole canvas, so whatever the first image does
    // not cover stays transparent.
    img.indices.assign(std::size_t(width) * height, 0);
    img.alpha.assign(std::size_t(width) * height, 0);
    for (int i = 0; i < map->ColorCount; ++i)
        img.palette.insert(img.palette.end(), {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue});
    std::vector<GifPixelType> line(fw);
    auto put_row = [&](std::uint32_t y) {
        const std::uint64_t cy = std::uint64_t(desc.Top) + y;
        // The image may reach beyond the canvas, and whatever lies outside is cut off. On a canvas
        // 10 wide, an image 4 wide at Left 8 fills columns 8 and 9 and then stops.
        if (cy >= height) return;
        const std::size_t row = std::size_t(cy) * width;
        for (std::uint32_t x = 0; x < fw; ++x) {
            const std::uint64_t cx = std::uint64_t(desc.Left) + x;
            if (cx >= width) break;
            const int index = line[x];
            // Refusing indices beyond the colour map here is what allows decode_gif to look up the
            // palette without a check.
            if (index == transparent || index >= map->ColorCount) continue;  // stays transparent
            img.indices[row + cx] = std::uint8_t(index);
            img.alpha[row + cx] = 255;
        }
    };
    if (desc.Interlace) {
        // Interlaced lines arrive in four passes. With 10 lines the order is 0, 8, then 4, then 2,
        // 6, then 1, 3, 5, 7, 9, so each line is placed exactly once.
        static constexpr std::uint32_t START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (std::uint32_t y = START[pass]; y < fh; y += STEP[pass]) {
                if (DGifGetLine(gif.get(), line.data(), int(fw)) == GIF_ERROR) return std::nullopt;
                put_row(y);
            }
        }
    } else {
        for (std::uint32_t y = 0; y < fh; ++y) {
            // A single line that cannot be read discards the whole image; no partly filled raster
            // is returned.
            if (DGifGetLine(gif.get(), line.data(), int(fw)) == GIF_ERROR) return std::nullopt;
            put_row(y);
        }
    }
    return img;
}

}  // namespace

std::optional<IndexedImage> decode_gif_indexed(Bytes bytes) {
    return detail::guarded([&] { return gif_indexed(bytes); });
}

namespace {

std::uint32_t big32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Resolutions from 1 to 100,000 pixels an inch are believed; anything else is no resolution.
std::optional<Resolution> sane(double x, double y) {
    // Both axes have to pass, so 72 by 0 gives no resolution at all.
    const auto ok = [](double v) { return std::isfinite(v) && v >= 1.0 && v <= 100000.0; };
    if (!ok(x) || !ok(y)) return std::nullopt;
    return Resolution{x, y};
}

// The JFIF density of the APP0 segment before the frame.
std::optional<Resolution> jpeg_resolution(Bytes b) {
    // Starts after the two bytes of the start-of-image marker and goes from segment to segment.
    // The loop needs four bytes at i, which covers the marker and the length read below.
    std::size_t i = 2;
    while (i + 4 <= b.size() && b[i] == 0xFF) {
        const std::uint8_t marker = b[i + 1];
        // These markers stand alone without a length, so only their own two bytes are skipped.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            i += 2;
            continue;
        }
        // Compressed data follows the start-of-scan marker, and nothing follows the end of the
        // image, so the search stops at either.
        if (marker == 0xDA || marker == 0xD9) break;
        const std::size_t length = std::size_t(b[i + 2]) << 8 | b[i + 3];
        // The length counts its own two bytes, so a smaller value is malformed. The second test
        // keeps the whole segment inside the data.
        if (length < 2 || i + 2 + length > b.size()) break;
        const std::uint8_t* seg = b.data() + i + 4;
        if (marker == 0xE0 && length >= 16 && std::memcmp(seg, "JFIF\0", 5) == 0) {
            const std::uint8_t unit = seg[7];
            const double x = double(std::uint32_t(seg[8]) << 8 | seg[9]);
            const double y = double(std::uint32_t(seg[10]) << 8 | seg[11]);
            // Unit 1 is dots an inch. Unit 2 is dots a centimetre, so 118 becomes 299.72 an inch.
            // Other units give only a pixel shape and no resolution.
            if (unit == 1) return sane(x, y);
            if (unit == 2) return sane(x * 2.54, y * 2.54);
            return std::nullopt;
        }
        i += 2 + length;
    }
    return std::nullopt;
}

// The pHYs chunk before the image data, in pixels a metre.
std::optional<Resolution> png_resolution(Bytes b) {
    // Skips the signature of 8 bytes. Each chunk has 12 bytes around its data: length, type and
    // checksum.
    std::size_t i = 8;
    while (i + 12 <= b.size()) {
        const std::uint32_t length = big32(b.data() + i);
        const std::uint8_t* type = b.data() + i + 4;
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        // The loop condition guarantees 12 bytes at i, so the subtraction cannot wrap, and a chunk
        // that claims more data than is left ends the search.
        if (length > b.size() - i - 12) break;
        if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
            const std::uint8_t* d = b.data() + i + 8;
            // Unit 1 means pixels a metre; any other value gives only a ratio. An inch is 0.0254
            // metres, so 11811 a metre becomes 299.9994 an inch.
            if (d[8] != 1) return std::nullopt;
            return sane(big32(d) * 0.0254, big32(d + 4) * 0.0254);
        }
        i += 12 + std::size_t(length);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Resolution> stored_resolution(Bytes bytes) {
    // The kind is taken from the bytes themselves. Each format's values pass through sane, and the
    // formats not named here give no resolution.
    const std::string_view kind = mime(bytes);
    if (kind == "image/jpeg") return jpeg_resolution(bytes);
    if (kind == "image/png") return png_resolution(bytes);
    if (kind == "image/tiff") {
        const auto r = detail::tiff_resolution(bytes);
        return r ? sane(r->x, r->y) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace brivane::images
