/*
 * Encodes small image files with the codec libraries and offers pixel helpers for comparing
 * decoded results. PNG and GIF output is appended to a buffer through write callbacks, JPEG and
 * WebP output is copied out of a block the library allocated, and TIFF goes through a temporary
 * file that is read back and removed. The functions keep no state between calls. Pixel buffers
 * must hold as much as the stated sizes call for, because those sizes steer the reads.
 */
#include "fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "color/cms.h"

namespace fixtures {

namespace {

// libpng hands the file over in pieces; each is appended to the buffer registered as the io
// pointer in `png`.
void png_write(png_structp png, png_bytep data, size_t n) {
    auto* out = static_cast<Buffer*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Memory needs no flushing, but passing null instead would make libpng use its default flush,
// which takes the io pointer for a FILE.
void png_flush(png_structp) {}

// giflib takes any count other than `n` as a failed write.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<Buffer*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

}  // namespace

Buffer png(const PngSpec& s) {
    Buffer out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a non-zero value, so this must stand before
    // the writing calls.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("png fixture");
    png_set_write_fn(png, &out, png_write, png_flush);
    png_set_IHDR(png, info, s.width, s.height, s.bit_depth, s.color_type,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    // Takes whole triples only: 7 palette bytes give two colours.
    for (std::size_t i = 0; i + 2 < s.palette.size(); i += 3) pal.push_back({s.palette[i], s.palette[i + 1], s.palette[i + 2]});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
    if (!s.trns.empty()) png_set_tRNS(png, info, s.trns.data(), int(s.trns.size()), nullptr);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (const auto& r : s.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    // `rows` needs one entry for each of the `height` rows. Handing over the whole image lets
    // libpng make the interlace passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

Buffer jpeg(std::uint32_t width, std::uint32_t height, int channels, const Buffer& pixels) {
    tjhandle tj = tjInitCompress();
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // Any channel count other than 1 or 3 is taken as CMYK.
    const int format = channels == 1 ? TJPF_GRAY : channels == 3 ? TJPF_RGB : TJPF_CMYK;
    // Without chroma subsampling each pixel keeps its own colour, so neighbours do not blend in
    // small images.
    const int subsamp = channels == 1 ? TJSAMP_GRAY : TJSAMP_444;
    // Pitch 0 means rows without padding. As `data` starts null, the library allocates the result,
    // which is why `tjFree` releases it.
    if (tjCompress2(tj, pixels.data(), int(width), 0, int(height), format, &data, &size, subsamp, 95, 0) != 0) {
        throw std::runtime_error(tjGetErrorStr2(tj));
    }
    Buffer out(data, data + size);
    tjFree(data);
    tjDestroy(tj);
    return out;
}

Buffer gif(std::uint16_t width, std::uint16_t height, const std::vector<Pixel>& palette,
           const std::vector<GifFrame>& frames) {
    Buffer out;
    int err = 0;
    GifFileType* g = EGifOpen(&out, gif_write, &err);
    std::vector<GifColorType> colours;
    for (const auto& p : palette) colours.push_back({p.r, p.g, p.b});
    // A GIF colour table has a power of two entries, at least 2: five colours are padded to eight,
    // the added ones black.
    int size = 2;
    while (size < int(colours.size())) size *= 2;
    colours.resize(size);
    ColorMapObject* map = GifMakeMapObject(size, colours.data());
    EGifSetGifVersion(g, true);
    EGifPutScreenDesc(g, width, height, 8, 0, map);
    for (const auto& f : frames) {
        if (f.transparent >= 0) {
            // The 1 switches transparency on, the two zeros are the delay. The block applies to
            // the image that follows, so it must be written before the image descriptor.
            GifByteType gce[4] = {1, 0, 0, GifByteType(f.transparent)};
            EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, gce);
        }
        EGifPutImageDesc(g, f.left, f.top, f.width, f.height, f.interlaced, nullptr);
        // Interlaced frames are written in pass order.
        std::vector<int> order;
        if (f.interlaced) {
            // For a height of 5 the passes give rows 0, 4, 2, 1, 3. giflib only records the
            // interlace flag and writes lines in the order it gets them.
            static constexpr int START[] = {0, 4, 2, 1}, STEP[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p) {
                for (int y = START[p]; y < f.height; y += STEP[p]) order.push_back(y);
            }
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) EGifPutLine(g, const_cast<GifPixelType*>(f.indexes.data() + y * f.width), f.width);
    }
    // Closing writes the GIF trailer, so `out` is complete only after this call.
    EGifCloseFile(g, &err);
    GifFreeMapObject(map);
    return out;
}

Buffer webp(std::uint32_t width, std::uint32_t height, const Buffer& rgba, bool lossless) {
    std::uint8_t* data = nullptr;
    // Even the lossless call may change the colour under fully transparent pixels, as libwebp's
    // `exact` option is off by default.
    const std::size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), int(width), int(height), int(width * 4), &data)
                                      : WebPEncodeRGBA(rgba.data(), int(width), int(height), int(width * 4), 95, &data);
    Buffer out(data, data + size);
    WebPFree(data);
    return out;
}

Buffer webp_animation(std::uint32_t width, std::uint32_t height, const std::vector<Buffer>& frames) {
    WebPAnimEncoderOptions opts;
    WebPAnimEncoderOptionsInit(&opts);
    WebPAnimEncoder* enc = WebPAnimEncoderNew(int(width), int(height), &opts);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int t = 0;
    for (const auto& f : frames) {
        WebPPicture pic;
        WebPPictureInit(&pic);
        // Must be set before the import, which picks the pixel layout by it; lossless encoding
        // works on ARGB.
        pic.use_argb = 1;
        pic.width = int(width), pic.height = int(height);
        WebPPictureImportRGBA(&pic, f.data(), int(width * 4));
        WebPAnimEncoderAdd(enc, &pic, t, &config);
        WebPPictureFree(&pic);
        t += 100;
    }
    // The null frame ends the animation and its time fixes the last frame's length: with three
    // frames they start at 0, 100 and 200 ms, and 300 ends the third.
    WebPAnimEncoderAdd(enc, nullptr, t, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(enc, &data);
    Buffer out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(enc);
    return out;
}

Buffer tiff(const TiffSpec& s) {
    char path[] = "/tmp/brivane-images-test-XXXXXX";
    // Only the unique name is needed, so the descriptor is closed and libtiff opens the path
    // itself.
    const int fd = mkstemp(path);
    close(fd);
    TIFF* t = TIFFOpen(path, "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bps);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.lzw ? COMPRESSION_LZW : COMPRESSION_NONE);
    if (!s.extra.empty()) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(s.extra.size()), s.extra.data());
    if (s.inkset) TIFFSetField(t, TIFFTAG_INKSET, std::uint16_t(s.inkset));
    if (s.resolution > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, s.resolution);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, s.resolution);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, s.unit);
    }
    // Samples are copied as whole bytes, so `bps` has to be a multiple of 8.
    const std::size_t bytes = s.bps / 8;
    if (s.tiled) {
        // TIFF tile sides must be multiples of 16.
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        const std::size_t px = s.spp * bytes;
        Buffer tile(16 * 16 * px);
        for (std::uint32_t y0 = 0; y0 < s.height; y0 += 16) {
            for (std::uint32_t x0 = 0; x0 < s.width; x0 += 16) {
                // Clears what the previous tile left behind: in an image 20 pixels wide, the
                // second tile has 4 columns of picture and 12 of zeros.
                std::fill(tile.begin(), tile.end(), 0);
                for (std::uint32_t y = 0; y < 16 && y0 + y < s.height; ++y) {
                    for (std::uint32_t x = 0; x < 16 && x0 + x < s.width; ++x) {
                        std::memcpy(&tile[(y * 16 + x) * px], &s.samples[((y0 + y) * s.width + x0 + x) * px], px);
                    }
                }
                TIFFWriteTile(t, tile.data(), x0, y0, 0, 0);
            }
        }
    } else if (s.planar) {
        // One strip holds a whole plane, which makes the strip number equal to the channel number
        // below.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.height);
        const std::size_t plane = std::size_t(s.width) * s.height * bytes;
        Buffer buf(plane);
        for (std::uint16_t c = 0; c < s.spp; ++c) {
            for (std::size_t i = 0; i < std::size_t(s.width) * s.height; ++i) {
                // The source is interleaved even for planar output: in 8-bit RGB, the green of
                // pixel 2 is byte 2 × 3 + 1 = 7.
                std::memcpy(&buf[i * bytes], &s.samples[(i * s.spp + c) * bytes], bytes);
            }
            TIFFWriteEncodedStrip(t, c, buf.data(), tmsize_t(plane));
        }
    } else {
        // Two rows a strip give taller images several strips; 5 rows make three.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
        const std::size_t row = std::size_t(s.width) * s.spp * bytes;
        for (std::uint32_t y = 0; y < s.height; ++y) {
            TIFFWriteScanline(t, const_cast<std::uint8_t*>(&s.samples[y * row]), y, 0);
        }
    }
    // Closing writes the remaining data and the directory, so it must come before reading the file
    // back.
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    Buffer out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path);
    return out;
}

Pixel at(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    // Width 10 and pixel (3, 1) give (10 + 3) × 4 = 52, the offset of its red byte.
    const std::size_t i = (std::size_t(y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

Buffer bytes_of(std::string_view s) { return Buffer(s.begin(), s.end()); }

Pixel inked(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
    // Expected colours come from the engine active at the time of the call, so they follow the
    // working profile instead of being fixed numbers.
    const auto engine = brivane::color::cms::active();
    const auto rgb = engine->cmyk_to_srgb_in(engine->cmyk_space(), {c / 255.0f, m / 255.0f, y / 255.0f, k / 255.0f}, false);
    // Clamping comes first, because a value outside 0 to 1 would wrap when cut to 8 bits; 0.5
    // becomes 127.5 and rounds to 128.
    const auto byte = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {byte(rgb[0]), byte(rgb[1]), byte(rgb[2]), 255};
}

}  // namespace fixtures
