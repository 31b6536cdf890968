// TIFF through libtiff over memory: the decoder handle, RGBA decoding (CMYK through the working
// CMYK profile, as the document's CMYK colours are shown) and CMYK TIFF as CMYK.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "color/cms.h"
#include "images/detail.h"
#include "images/libtiff.h"
#include "json/opened.h"

namespace brivane::images {

namespace detail {

// The library is loaded once, on the first call, and the outcome is kept, so a failed load is not
// tried again. The pointer refers to a static and stays valid while the program runs; null means
// that TIFF support is unavailable.
const Libtiff* libtiff() {
    static const std::optional<Libtiff> loaded = []() -> std::optional<Libtiff> {
        const char* lib = BRIVANE_LIBTIFF_SONAME;
        Libtiff t{};
        bool found = true;
        // resolve stands before `&& found` so that it still runs after an earlier miss; the other
        // way round, the first failure would skip the remaining lookups.
        const auto get = [&](auto& slot, const char* name) { found = json::opened::resolve(slot, lib, name) && found; };
        get(t.TIFFClientOpenExt, "TIFFClientOpenExt");
        get(t.TIFFClose, "TIFFClose");
        get(t.TIFFGetField, "TIFFGetField");
        get(t.TIFFGetFieldDefaulted, "TIFFGetFieldDefaulted");
        get(t.TIFFIsTiled, "TIFFIsTiled");
        get(t.TIFFOpenOptionsAlloc, "TIFFOpenOptionsAlloc");
        get(t.TIFFOpenOptionsFree, "TIFFOpenOptionsFree");
        get(t.TIFFOpenOptionsSetErrorHandlerExtR, "TIFFOpenOptionsSetErrorHandlerExtR");
        get(t.TIFFOpenOptionsSetMaxSingleMemAlloc, "TIFFOpenOptionsSetMaxSingleMemAlloc");
        get(t.TIFFOpenOptionsSetWarningHandlerExtR, "TIFFOpenOptionsSetWarningHandlerExtR");
        get(t.TIFFRGBAImageOK, "TIFFRGBAImageOK");
        get(t.TIFFReadRGBAImageOriented, "TIFFReadRGBAImageOriented");
        get(t.TIFFReadScanline, "TIFFReadScanline");
        get(t.TIFFReadTile, "TIFFReadTile");
        get(t.TIFFScanlineSize64, "TIFFScanlineSize64");
        get(t.TIFFTileRowSize64, "TIFFTileRowSize64");
        get(t.TIFFTileSize64, "TIFFTileSize64");
        // One missing function rejects the whole library, so code holding a Libtiff calls its
        // pointers without testing them.
        if (!found) return std::nullopt;
        return t;
    }();
    return loaded ? &*loaded : nullptr;
}

}  // namespace detail

// What libtiff gets as its client handle and the callbacks cast back. It lives on the heap because
// libtiff keeps its address, which must not change when the TiffDecoder that owns it is moved.
struct TiffDecoder::Source {
    Bytes data;
    std::uint64_t pos = 0;
};

namespace {

using Source = TiffDecoder::Source;

// libtiff, once a decoder exists (tiff_decoder opened it through libtiff()).
const detail::Libtiff& tiff_lib() { return *detail::libtiff(); }

// Copies at most what is left and moves the position by that amount. With 10 bytes of data and pos
// 8, a request for 4 copies 2 and returns 2; at or past the end it returns 0.
tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t n) {
    auto* src = static_cast<Source*>(h);
    if (n <= 0 || src->pos >= src->data.size()) return 0;
    const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(n), src->data.size() - src->pos);
    std::memcpy(buf, src->data.data() + src->pos, take);
    src->pos += take;
    return tmsize_t(take);
}
// The data is opened for reading only, so a write reports that no bytes were taken.
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
// With SEEK_SET the base stays 0. A target beyond 64 bits is refused and leaves pos unchanged. A
// position past the end of the data is accepted here, and tiff_read then returns 0 from it.
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
    auto* src = static_cast<Source*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) base = src->pos;
    if (whence == SEEK_END) base = src->data.size();
    if (off > UINT64_MAX - base) return toff_t(-1);
    src->pos = base + off;
    return src->pos;
}
// Frees nothing: the Source belongs to TiffDecoder, whose destructor deletes it after TIFFClose
// has made this call.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_stream_size(thandle_t h) { return static_cast<Source*>(h)->data.size(); }
// Returning 0 says that the data cannot be mapped, so libtiff goes through tiff_read and
// tiff_seek.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}
// Returning 1 marks the message as handled, which keeps libtiff from passing it on to its global
// handlers and printing it.
int tiff_quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The byte order mark decides where the version number has its low byte: II 2A 00 and MM 00 2A are
// classic TIFF (42), and 2B in the same place is BigTIFF (43).
bool is_tiff_signature(Bytes b) {
    if (b.size() < 4) return false;
    const bool ii = b[0] == 'I' && b[1] == 'I' && b[3] == 0 && (b[2] == 0x2A || b[2] == 0x2B);
    const bool mm = b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 0x2A || b[3] == 0x2B);
    return ii || mm;
}

// The tags that choose a decoding route. `extra` points into memory owned by the TIFF handle, so a
// Layout must not be used after its decoder is closed, and `extra` may be read only when
// extra_count is above zero.
struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t spp = 1, bps = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    bool has_photometric = false;
    std::uint16_t extra_count = 0;
    const std::uint16_t* extra = nullptr;
};

// The most samples a pixel may have: four colours (CMYK) and four extra samples (alpha, masks).
// A file claiming more is refused before any buffer is sized from it.
constexpr std::uint16_t MAX_SAMPLES_PER_PIXEL = 8;

// Only width and height are required; the other tags fall back to defaults. The sample count is
// checked here, so row sizes computed later from spp work with 1 to 8.
std::optional<Layout> layout(TIFF* tif) {
    Layout l;
    if (!tiff_lib().TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) ||
        !tiff_lib().TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height)) {
        return std::nullopt;
    }
    tiff_lib().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    if (l.spp == 0 || l.spp > MAX_SAMPLES_PER_PIXEL) return std::nullopt;
    tiff_lib().TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bps);
    tiff_lib().TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    tiff_lib().TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.format);
    // Asked for without a default because 0 is itself a valid photometric value (white is zero);
    // has_photometric tells a missing tag from that one.
    l.has_photometric = tiff_lib().TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
    if (!tiff_lib().TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &l.extra_count, &l.extra)) l.extra_count = 0;
    return l;
}

// How the rows of a contiguous-sample image are read: by scanline, or by tiles of tw × th
// pixels. Every size is checked in 64 bits against the output bound before anything is
// allocated, so a header claiming huge scanlines or tiles is refused at once.
struct Rows {
    std::uint64_t scanline = 0;          // bytes of one scanline as libtiff reads it
    std::uint32_t tw = 0, th = 0;        // tile sides; 0 for strips
    std::uint64_t tile_row = 0, tile_size = 0, pixel_bytes = 0;
};

// row_bytes is the packed size of one image row that the caller will read. The plan is given only
// if libtiff's own sizes agree with it, since read_rows copies by these numbers without checking
// again.
std::optional<Rows> plan_rows(TIFF* tif, const Layout& l, std::uint64_t row_bytes) {
    Rows p;
    p.scanline = tiff_lib().TIFFScanlineSize64(tif);
    // A scanline shorter than row_bytes would let the row callback read past the end of the line
    // buffer. A longer one is accepted.
    if (p.scanline < row_bytes || p.scanline > MAX_DECODED_BYTES) return std::nullopt;
    if (!tiff_lib().TIFFIsTiled(tif)) return p;
    if (!tiff_lib().TIFFGetField(tif, TIFFTAG_TILEWIDTH, &p.tw) ||
        !tiff_lib().TIFFGetField(tif, TIFFTAG_TILELENGTH, &p.th) || p.tw == 0 || p.th == 0) {
        return std::nullopt;
    }
    p.tile_row = tiff_lib().TIFFTileRowSize64(tif);
    p.tile_size = tiff_lib().TIFFTileSize64(tif);
    // The order matters: tile_row and th must pass fits before their product is taken in the next
    // test. tile_size must cover th full rows, because read_rows reads that many from the tile
    // buffer.
    if (p.tile_row == 0 || p.tile_row > MAX_DECODED_BYTES || !detail::fits(p.tile_row, p.th, 1) ||
        p.tile_size < p.tile_row * p.th || p.tile_size > MAX_DECODED_BYTES) {
        return std::nullopt;
    }
    // For 8-bit RGB in tiles 256 wide, tile_row is 768 and pixel_bytes is 3; an image 1000 wide
    // must then have row_bytes 3000. Samples packed below one byte a pixel give 0 here and are
    // refused, as are tile rows that do not divide evenly.
    p.pixel_bytes = p.tile_row / p.tw;
    if (p.pixel_bytes == 0 || p.pixel_bytes * p.tw != p.tile_row || p.pixel_bytes * l.width != row_bytes) {
        return std::nullopt;
    }
    // This is the size of the band buffer in read_rows: th rows at the full image width.
    if (!detail::fits(row_bytes, p.th, 1)) return std::nullopt;
    return p;
}

// Hands every row of a contiguous-sample image, top to bottom, to `row` (strips or tiles), as
// `plan` (from plan_rows) says.
template <class Row>
bool read_rows(TIFF* tif, const Layout& l, const Rows& plan, std::uint64_t row_bytes, Row&& row) {
    // A zero tile width marks strips. The callback gets a pointer into a buffer that the next row
    // overwrites, so it must copy what it needs. When a read fails, earlier rows have already been
    // handed over, and the callers drop the whole image.
    if (plan.tw == 0) {
        std::vector<std::uint8_t> line(plan.scanline);
        for (std::uint32_t y = 0; y < l.height; ++y) {
            if (tiff_lib().TIFFReadScanline(tif, line.data(), y, 0) < 0) return false;
            row(y, line.data());
        }
        return true;
    }
    const std::uint32_t tw = plan.tw, th = plan.th;
    const std::uint64_t tile_row = plan.tile_row, pixel_bytes = plan.pixel_bytes;
    // A row of the image crosses several tiles, so a full row of tiles is gathered in `band`
    // before any of its rows is handed out.
    std::vector<std::uint8_t> tile(plan.tile_size), band(row_bytes * th);
    for (std::uint32_t y0 = 0; y0 < l.height; y0 += th) {
        for (std::uint32_t x0 = 0; x0 < l.width; x0 += tw) {
            if (tiff_lib().TIFFReadTile(tif, tile.data(), x0, y0, 0, 0) < 0) return false;
            // Tiles at the right edge are padded to full width. For width 600 and tw 256, x0 is 0,
            // 256 and 512, and the last tile gives only 88 columns; copying all 256 would run into
            // the next row.
            const std::uint64_t cols = std::min<std::uint64_t>(tw, l.width - x0);
            for (std::uint32_t r = 0; r < th; ++r) {
                std::memcpy(band.data() + r * row_bytes + x0 * pixel_bytes, tile.data() + r * tile_row,
                            cols * pixel_bytes);
            }
        }
        // Padding rows below the image are left out: with height 300 and th 256, the second band
        // hands over 44 rows.
        for (std::uint32_t r = 0; r < th && y0 + r < l.height; ++r) row(y0 + r, band.data() + r * row_bytes);
    }
    return true;
}

// `i` counts samples, not bytes, so a 16-bit sample starts at byte 2 × i. It is copied with memcpy
// because the row is a plain byte buffer with no promised alignment.
std::uint32_t sample(const std::uint8_t* p, std::size_t i, bool wide) {
    if (!wide) return p[i];
    std::uint16_t v;
    std::memcpy(&v, p + 2 * i, 2);  // libtiff hands samples in host byte order
    return detail::narrow16(v);
}

// Grey or RGB, 8 or 16 bits, contiguous, with or without alpha: read by rows, so unassociated
// alpha stays straight (libtiff's RGBA interface premultiplies it).
std::optional<RgbaImage> decode_plain(TIFF* tif, const Layout& l, std::uint32_t colours, bool premultiplied) {
    const bool wide = l.bps == 16;
    const std::uint16_t kind = l.extra_count > 0 ? l.extra[0] : EXTRASAMPLE_UNSPECIFIED;
    // The first sample after the colours is used as alpha and later ones are ignored. Grey with
    // spp 2 takes sample 1 as alpha, RGB with spp 4 takes sample 3. Only the associated kind
    // counts as already premultiplied.
    const bool alpha = l.spp > colours;
    const bool associated = alpha && kind == EXTRASAMPLE_ASSOCALPHA;
    // Widened before multiplying, so the product cannot wrap in 32 bits. A 16-bit RGBA row of 1000
    // pixels takes 1000 × 4 × 2 = 8000 bytes.
    const std::uint64_t row_bytes = std::uint64_t(l.width) * l.spp * (wide ? 2 : 1);
    const auto plan = plan_rows(tif, l, row_bytes);
    if (!plan) return std::nullopt;
    RgbaImage img = detail::blank(l.width, l.height);
    const bool ok = read_rows(tif, l, *plan, row_bytes, [&](std::uint32_t y, const std::uint8_t* in) {
        std::uint8_t* out = img.pixels.data() + std::size_t(y) * l.width * 4;
        if (!wide && colours == 3 && l.spp <= 4) {
            // The common case, without per-sample dispatch.
            for (std::uint32_t x = 0; x < l.width; ++x, out += 4, in += l.spp) {
                out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = alpha ? in[3] : 255;
            }
        } else {
            for (std::uint32_t x = 0; x < l.width; ++x, out += 4) {
                const std::size_t s = std::size_t(x) * l.spp;
                out[0] = std::uint8_t(sample(in, s, wide));
                // Grey repeats its one sample in all three channels.
                out[1] = colours == 3 ? std::uint8_t(sample(in, s + 1, wide)) : out[0];
                out[2] = colours == 3 ? std::uint8_t(sample(in, s + 2, wide)) : out[0];
                out[3] = alpha ? std::uint8_t(sample(in, s + colours, wide)) : 255;
            }
        }
        // `out` has moved to the end of the row by now, so the row's start is computed again.
        std::span<std::uint8_t> row(img.pixels.data() + std::size_t(y) * l.width * 4, std::size_t(l.width) * 4);
        // Converts only when the file and the caller differ: associated alpha is divided out for a
        // caller wanting straight colour, and anything else is multiplied in for one wanting
        // premultiplied colour.
        if (associated && !premultiplied) detail::unpremultiply(row);
        if (!associated && premultiplied) premultiply(row);
    });
    if (!ok) return std::nullopt;
    return img;
}

}  // namespace

// The source is left with null pointers, so its destructor neither closes the handle nor frees the
// Source a second time.
TiffDecoder::TiffDecoder(TiffDecoder&& other) noexcept
    : tif_(std::exchange(other.tif_, nullptr)), source_(std::exchange(other.source_, nullptr)) {}

// Swapping hands this object's old handle and Source to `other`, whose destructor releases them.
// Assigning an object to itself changes nothing.
TiffDecoder& TiffDecoder::operator=(TiffDecoder&& other) noexcept {
    std::swap(tif_, other.tif_);
    std::swap(source_, other.source_);
    return *this;
}

TiffDecoder::~TiffDecoder() {
    // The handle is closed before the Source is deleted, since libtiff still holds the Source's
    // address and may use it through the callbacks while closing.
    if (tif_) tiff_lib().TIFFClose(tif_);
    delete source_;
}

std::optional<TiffDecoder> tiff_decoder(Bytes bytes) {
    // The signature is tested first, so data that is not TIFF never causes libtiff to be loaded.
    // Past this line tiff_lib() can be dereferenced.
    if (!is_tiff_signature(bytes) || !detail::libtiff()) return std::nullopt;
    // Owned by this function until the TiffDecoder at the end takes it over, so each failing
    // return in between must delete it.
    auto* source = new TiffDecoder::Source{bytes, 0};
    TIFFOpenOptions* opts = tiff_lib().TIFFOpenOptionsAlloc();
    if (!opts) {
        delete source;
        return std::nullopt;
    }
    // Caps any single allocation inside libtiff, which the size checks in this code cannot see.
    tiff_lib().TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(MAX_DECODED_BYTES));
    tiff_lib().TIFFOpenOptionsSetErrorHandlerExtR(opts, tiff_quiet, nullptr);
    tiff_lib().TIFFOpenOptionsSetWarningHandlerExtR(opts, tiff_quiet, nullptr);
    TIFF* tif = tiff_lib().TIFFClientOpenExt("placed image", "rm", source, tiff_read, tiff_write, tiff_seek, tiff_close,
                                             tiff_stream_size, tiff_map, tiff_unmap, opts);
    // The options are needed only during the open call, so they are freed whether or not it
    // succeeded.
    tiff_lib().TIFFOpenOptionsFree(opts);
    if (!tif) {
        delete source;
        return std::nullopt;
    }
    return TiffDecoder(tif, source);
}

namespace {

std::optional<CmykRaster> cmyk_of(Bytes bytes);

// CMYK to sRGB through the active colour engine's working CMYK space, sampled on a grid of
// GRID⁴ points and interpolated between them; one table for each engine, made on first use.
class CmykToRgb {
public:
    static constexpr int GRID = CMYK_GRID;

    // Returns the table for the engine active now and rebuilds it when that engine has changed. It
    // is built under the lock, so threads arriving together wait for one table. A caller keeps its
    // shared pointer, so a later switch does not disturb a conversion under way.
    static std::shared_ptr<const CmykToRgb> current() {
        static std::mutex mutex;
        static std::shared_ptr<const CmykToRgb> table;
        const std::shared_ptr<const color::Cms> engine = color::cms::active();
        const std::lock_guard lock(mutex);
        if (!table || table->engine_ != engine) table = std::make_shared<const CmykToRgb>(engine);
        return table;
    }

    // Fills the table with c varying slowest and k fastest, three floats a point. convert() and
    // point() compute their indices from this order, so the three must change together.
    explicit CmykToRgb(std::shared_ptr<const color::Cms> engine) : engine_(std::move(engine)) {
        entries_.resize(std::size_t(GRID) * GRID * GRID * GRID * 3);
        std::size_t i = 0;
        for (int c = 0; c < GRID; ++c)
            for (int m = 0; m < GRID; ++m)
                for (int y = 0; y < GRID; ++y)
                    for (int k = 0; k < GRID; ++k) {
                        // GRID points span GRID − 1 intervals, so the first and last points lie at
                        // no ink and full ink.
                        const float step = 1.0f / (GRID - 1);
                        const color::Vec3 rgb =
                            engine_->cmyk_to_srgb_in(engine_->cmyk_space(), {c * step, m * step, y * step, k * step}, false);
                        for (int j = 0; j < 3; ++j) entries_[i++] = std::clamp(rgb[j], 0.0f, 1.0f);
                    }
    }

    // The sRGB bytes of CMYK bytes.
    void convert(const std::uint8_t* cmyk, std::uint8_t* rgb) const {
        int base[4];
        float frac[4];
        for (int j = 0; j < 4; ++j) {
            const float v = cmyk[j] / 255.0f * (GRID - 1);
            // Byte 255 gives v = GRID − 1. Holding base at GRID − 2 makes frac 1 instead, so the
            // upper neighbour base + 1 stays inside the grid.
            base[j] = std::min(int(v), GRID - 2);
            frac[j] = v - base[j];
        }
        float out[3] = {0, 0, 0};
        // Blends the 16 corners of the grid cell around the colour. The bits of `corner`, from
        // high to low, choose the upper neighbour for c, m, y and k: corner 5, binary 0101, takes
        // the upper m and k. The 16 weights add up to 1.
        for (int corner = 0; corner < 16; ++corner) {
            float weight = 1;
            std::size_t at = 0;
            for (int j = 0; j < 4; ++j) {
                const int up = (corner >> (3 - j)) & 1;
                weight *= up ? frac[j] : 1 - frac[j];
                at = at * GRID + std::size_t(base[j] + up);
            }
            // A colour lying exactly on a grid point needs just one corner, so the others are
            // skipped.
            if (weight == 0) continue;
            for (int j = 0; j < 3; ++j) out[j] += weight * entries_[at * 3 + j];
        }
        for (int j = 0; j < 3; ++j) rgb[j] = std::uint8_t(std::lround(std::clamp(out[j], 0.0f, 1.0f) * 255.0f));
    }

    // The sRGB of grid point (c, m, y, k), each from 0 to GRID − 1.
    const float* point(int c, int m, int y, int k) const {
        return entries_.data() + ((std::size_t(c) * GRID + std::size_t(m)) * GRID + std::size_t(y)) * GRID * 3 +
               std::size_t(k) * 3;
    }

private:
    // Holding the engine keeps its address from being reused while the table exists, which makes
    // the pointer comparison in current() reliable.
    std::shared_ptr<const color::Cms> engine_;
    std::vector<float> entries_;
};

// A CMYK TIFF that the CMYK reader keeps as CMYK, shown through the working CMYK profile.
std::optional<RgbaImage> managed_cmyk(Bytes bytes, bool premultiplied) {
    // An empty result means that the file is not of the kind cmyk_of accepts, and decode_tiff then
    // goes on to libtiff's RGBA route.
    auto raster = cmyk_of(bytes);
    if (!raster) return std::nullopt;
    const std::size_t n = std::size_t(raster->width) * raster->height;
    // The loop below indexes both buffers by pixel number, so their sizes must match the
    // dimensions exactly.
    if (raster->cmyk.size() != n * 4 || (raster->alpha && raster->alpha->size() != n)) return std::nullopt;
    const auto table = CmykToRgb::current();
    RgbaImage img = detail::blank(raster->width, raster->height);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* p = img.pixels.data() + i * 4;
        table->convert(raster->cmyk.data() + i * 4, p);
        p[3] = raster->alpha ? (*raster->alpha)[i] : 255;
    }
    if (premultiplied && raster->alpha) premultiply(img.pixels);
    return img;
}

}  // namespace

std::shared_ptr<const std::string> cmyk_to_rgb_samples() {
    static std::mutex mutex;
    static std::shared_ptr<const CmykToRgb> made_from;
    static std::shared_ptr<const std::string> samples;
    // Taken before this function's own lock, so the two mutexes are never held together.
    auto table = CmykToRgb::current();
    const std::lock_guard lock(mutex);
    if (table == made_from && samples) return samples;
    constexpr int G = CmykToRgb::GRID;
    auto out = std::make_shared<std::string>();
    out->reserve(std::size_t(G) * G * G * G * 3);
    // The order is the reverse of the table's: c varies fastest and k slowest. The colour for (c,
    // m, y, k) starts at byte (((k·G + y)·G + m)·G + c)·3.
    for (int k = 0; k < G; ++k)
        for (int y = 0; y < G; ++y)
            for (int m = 0; m < G; ++m)
                for (int c = 0; c < G; ++c) {
                    const float* rgb = table->point(c, m, y, k);
                    for (int j = 0; j < 3; ++j)
                        out->push_back(static_cast<char>(static_cast<std::uint8_t>(std::lround(rgb[j] * 255.0f))));
                }
    // Keeping the table alive means that a new one cannot appear at the same address and be
    // mistaken for it in the test above.
    made_from = std::move(table);
    samples = std::move(out);
    return samples;
}

namespace detail {

// Works in place: four ink bytes become RGB and an opaque alpha. With `inverted`, 255 stands for
// no ink, so 255 becomes 0 before conversion. Fewer than four bytes left at the end are not
// touched.
void managed_cmyk_to_rgba(std::span<std::uint8_t> px, bool inverted) {
    const auto table = CmykToRgb::current();
    for (std::size_t i = 0; i + 4 <= px.size(); i += 4) {
        std::uint8_t* p = px.data() + i;
        std::uint8_t ink[4] = {p[0], p[1], p[2], p[3]};
        if (inverted)
            for (auto& v : ink) v = std::uint8_t(255 - v);
        table->convert(ink, p);
        p[3] = 255;
    }
}

// Tries three routes in turn: rows read directly for plain grey and RGB, the working profile for
// CMYK, and libtiff's RGBA interface for the rest. Failure in the first route is final, while a
// CMYK file refused by the second still gets the third.
std::optional<RgbaImage> decode_tiff(Bytes bytes, bool premultiplied) {
    auto dec = tiff_decoder(bytes);
    if (!dec) return std::nullopt;
    TIFF* tif = dec->handle();
    auto l = layout(tif);
    if (!l || !fits(l->width, l->height)) return std::nullopt;
    // Zero means that the direct route does not apply. White-is-zero grey also gets 0, because
    // decode_plain copies samples without inverting them.
    const std::uint32_t colours = !l->has_photometric                    ? 0
                                  : l->photometric == PHOTOMETRIC_MINISBLACK ? 1
                                  : l->photometric == PHOTOMETRIC_RGB        ? 3
                                                                             : 0;
    if (colours && l->planar == PLANARCONFIG_CONTIG && l->format == SAMPLEFORMAT_UINT &&
        (l->bps == 8 || l->bps == 16) && l->spp >= colours) {
        return decode_plain(tif, *l, colours, premultiplied);
    }
    if (l->has_photometric && l->photometric == PHOTOMETRIC_SEPARATED)
        if (auto managed = managed_cmyk(bytes, premultiplied)) return managed;
    // Everything else (palettes, YCbCr, other CMYK, bilevel, planar data...) through libtiff's RGBA
    // interface, whose output is premultiplied when the image has alpha.
    char message[1024];
    if (!tiff_lib().TIFFRGBAImageOK(tif, message)) return std::nullopt;
    RgbaImage img = blank(l->width, l->height);
    // libtiff writes its packed pixels straight into the image's own buffer, so no second raster
    // is needed.
    auto* raster = reinterpret_cast<std::uint32_t*>(img.pixels.data());
    // The top-left orientation puts the top row first, and the final 1 makes libtiff stop at a
    // read error instead of carrying on with a partial picture.
    if (!tiff_lib().TIFFReadRGBAImageOriented(tif, l->width, l->height, raster, ORIENTATION_TOPLEFT, 1))
        return std::nullopt;
    for (std::size_t i = 0; i < std::size_t(l->width) * l->height; ++i) {
        // The packed value is read whole before its four bytes are overwritten. The macros extract
        // channels by shifting, so the bytes end up as R, G, B, A whatever the host's byte order.
        const std::uint32_t v = raster[i];
        std::uint8_t* p = img.pixels.data() + i * 4;
        p[0] = std::uint8_t(TIFFGetR(v)), p[1] = std::uint8_t(TIFFGetG(v)), p[2] = std::uint8_t(TIFFGetB(v));
        p[3] = std::uint8_t(TIFFGetA(v));
    }
    if (l->extra_count > 0 && !premultiplied) unpremultiply(img.pixels);
    return img;
}

std::optional<Resolution> tiff_resolution(Bytes bytes) {
    return guarded([&]() -> std::optional<Resolution> {
        auto dec = tiff_decoder(bytes);
        if (!dec) return std::nullopt;
        TIFF* tif = dec->handle();
        float x = 0, y = 0;
        std::uint16_t unit = RESUNIT_INCH;
        if (!tiff_lib().TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) ||
            !tiff_lib().TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
            return std::nullopt;
        // A file without the unit tag counts as inches.
        tiff_lib().TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        // Without a unit the two numbers give only the pixel's aspect ratio, not a density.
        if (unit == RESUNIT_NONE) return std::nullopt;
        // 100 pixels per centimetre become 254 per inch.
        const double per_inch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        return Resolution{x * per_inch, y * per_inch};
    });
}

}  // namespace detail

// Looks at the photometric tag alone, so true does not promise that decode_cmyk_tiff succeeds:
// separated files with another ink set or planar samples pass here and are refused there.
bool is_cmyk_tiff(Bytes bytes) {
    return detail::guarded([&] {
        auto dec = tiff_decoder(bytes);
        if (!dec) return false;
        std::uint16_t photometric = 0;
        return tiff_lib().TIFFGetField(dec->handle(), TIFFTAG_PHOTOMETRIC, &photometric) &&
               photometric == PHOTOMETRIC_SEPARATED;
    });
}

namespace {

std::optional<CmykRaster> cmyk_of(Bytes bytes) {
    auto dec = tiff_decoder(bytes);
    if (!dec) return std::nullopt;
    TIFF* tif = dec->handle();
    auto l = layout(tif);
    if (!l || !l->has_photometric || l->photometric != PHOTOMETRIC_SEPARATED) return std::nullopt;
    // Four inks, or four inks and one alpha sample. Other layouts are refused so that the loop
    // below can take samples 0 to 3 as C, M, Y, K and sample 4 as alpha.
    if ((l->spp != 4 && l->spp != 5) || (l->bps != 8 && l->bps != 16) || l->format != SAMPLEFORMAT_UINT) {
        return std::nullopt;
    }
    if (l->planar != PLANARCONFIG_CONTIG) return std::nullopt;
    std::uint16_t inkset = INKSET_CMYK;
    // A missing ink set tag is accepted as CMYK; only a tag naming another set refuses the file.
    if (tiff_lib().TIFFGetField(tif, TIFFTAG_INKSET, &inkset) && inkset != INKSET_CMYK) return std::nullopt;
    const bool with_alpha = l->spp == 5;
    // The fifth sample must be declared as unassociated alpha, because the inks are copied as they
    // stand and never divided by it.
    if (with_alpha && (l->extra_count == 0 || l->extra[0] != EXTRASAMPLE_UNASSALPHA)) return std::nullopt;
    if (!detail::fits(l->width, l->height, with_alpha ? 5 : 4)) return std::nullopt;
    const bool wide = l->bps == 16;
    const std::uint64_t row_bytes = std::uint64_t(l->width) * l->spp * (wide ? 2 : 1);
    const auto plan = plan_rows(tif, *l, row_bytes);
    if (!plan) return std::nullopt;

    const std::size_t pixels = std::size_t(l->width) * l->height;
    CmykRaster out;
    out.width = l->width;
    out.height = l->height;
    out.cmyk.resize(pixels * 4);
    // Empty when the file has no alpha, and the row callback then leaves it alone.
    std::vector<std::uint8_t> alpha(with_alpha ? pixels : 0);
    const bool ok = read_rows(tif, *l, *plan, row_bytes, [&](std::uint32_t y, const std::uint8_t* in) {
        std::uint8_t* c = out.cmyk.data() + std::size_t(y) * l->width * 4;
        for (std::uint32_t x = 0; x < l->width; ++x) {
            const std::size_t s = std::size_t(x) * l->spp;
            for (int k = 0; k < 4; ++k) c[4 * x + k] = std::uint8_t(sample(in, s + k, wide));
            if (with_alpha) alpha[std::size_t(y) * l->width + x] = std::uint8_t(sample(in, s + 4, wide));
        }
    });
    if (!ok) return std::nullopt;
    // Alpha that is 255 throughout is dropped, so out.alpha is set only when some pixel is not
    // opaque, and managed_cmyk then skips premultiplying.
    if (with_alpha && std::any_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a != 255; })) {
        out.alpha = std::move(alpha);
    }
    return out;
}

}  // namespace

std::optional<CmykRaster> decode_cmyk_tiff(Bytes bytes) {
    return detail::guarded([&] { return cmyk_of(bytes); });
}

}  // namespace brivane::images
