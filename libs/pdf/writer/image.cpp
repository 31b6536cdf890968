/*
 * Turns JPEG, PNG, palette, RGBA, gray and CMYK input into image XObjects of one document. The
 * public methods of Images check the input, build a dictionary and finish in put, which returns an
 * earlier reference for a matching key or adds a new stream. A soft mask is written first, through
 * the same put, because its reference has to be in the image's dictionary before the key is taken.
 * JPEG bytes are only scanned, while PNG data is decoded by png_run into a PngJob that the caller
 * owns. encode_jpeg stands apart: it returns bytes and touches no document.
 */
#include "pdf/writer/image.h"

#include <csetjmp>
#include <cstring>
#include <algorithm>
#include <functional>

#include <turbojpeg.h>

#include "color/icc_out.h"
#include "images/images.h"
#include "images/png_in.h"
#include "pdf/writer/document.h"

namespace brivane::pdf::writer {

namespace {

// The view borrows the bytes without copying, so the buffer has to stay alive and unresized while
// it is in use.
std::string_view view(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Whether a raster of this many samples stays within the decoder's bound.
bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t channels) {
    if (width == 0 || height == 0 || width > images::MAX_DECODED_BYTES || height > images::MAX_DECODED_BYTES)
        return false;
    // Dividing the limit keeps a third factor out of the product and loses nothing: for whole
    // numbers, w * h <= limit / c holds exactly when w * h * c <= limit. Channels must not be
    // zero; png_run tests for that before calling.
    return width * height <= images::MAX_DECODED_BYTES / channels;
}

// ---------------------------------------------------------------------------------------------
// PNG

struct PngJob {
    // Its data has to be set before png_run starts, since the first libpng read already pulls from
    // it.
    images::png_in::Source source;
    std::uint32_t width = 0, height = 0;
    int channels = 0;  // after the transforms: 1 (gray or index), 2, 3 or 4
    bool palette = false;
    std::vector<std::uint8_t> pixels;
    // Pointers into pixels, one per row, so pixels must not be resized once they are filled in.
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> lookup;       // palette: RGB triples
    std::vector<std::uint8_t> index_alpha;  // palette: alpha per entry (tRNS), 255 past its end
};

// Runs libpng over the job. No objects with destructors live in this frame: libpng reports
// errors by jumping back to the setjmp.
bool png_run(png_structp png, png_infop info, PngJob& job) {
    // An error in one of the libpng calls below resumes here and yields false. The job may then be
    // half filled, so the caller must drop it.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &job.source, images::png_in::read_bytes);
    // Lifts libpng's own limit on each side to the largest size the PNG format allows. The bound
    // that counts is the fits test below, made before the pixels are allocated.
    png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
    png_set_chunk_malloc_max(png, images::png_in::CHUNK_MAX);
    png_read_info(png, info);
    const int colour = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    job.width = png_get_image_width(png, info);
    job.height = png_get_image_height(png, info);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        job.palette = true;
        png_colorp entries = nullptr;
        int count = 0;
        // At least one entry is needed because Images::png later writes the entry count minus one;
        // 256 is the most an 8-bit index can address.
        if (!png_get_PLTE(png, info, &entries, &count) || count < 1 || count > 256) return false;
        for (int i = 0; i < count; ++i)
            job.lookup.insert(job.lookup.end(), {entries[i].red, entries[i].green, entries[i].blue});
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (png_get_valid(png, info, PNG_INFO_tRNS) && png_get_tRNS(png, info, &alpha, &alphas, nullptr) && alpha) {
            // A tRNS chunk may be shorter than the palette: three alphas for ten colours leave
            // entries 3 to 9 opaque. The full 256 entries let every 8-bit index be looked up
            // without a range check.
            job.index_alpha.assign(256, 255);
            for (int i = 0; i < alphas && i < 256; ++i) job.index_alpha[std::size_t(i)] = alpha[i];
        }
        // Unpacks 1, 2 and 4-bit indices to one per byte without scaling them, so index 3 stays 3.
        if (depth < 8) png_set_packing(png);
    } else {
        // Unlike packing, this scales the sample to the full range: 3 in a 2-bit image becomes
        // 255.
        if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        // Adds an alpha channel for the one transparent colour, so gray becomes 2 channels and RGB
        // becomes 4.
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        png_set_scale_16(png);
    }
    // Has to be requested before the info update. The pass count is not needed, because
    // png_read_image runs all passes itself.
    const int passes = png_set_interlace_handling(png);
    (void)passes;
    // From here on the info describes the rows after the transforms, so the channels, depth and
    // row size read below are those of the output.
    png_read_update_info(png, info);
    job.channels = png_get_channels(png, info);
    if (job.channels < 1 || job.channels > 4 || png_get_bit_depth(png, info) != 8) return false;
    if (!fits(job.width, job.height, std::uint64_t(job.channels))) return false;
    const std::size_t stride = std::size_t(job.width) * std::size_t(job.channels);
    // libpng writes this many bytes through each row pointer, so a size other than the stride
    // would make rows overlap or run past the buffer.
    if (png_get_rowbytes(png, info) != stride) return false;
    job.pixels.resize(stride * job.height);
    job.rows.resize(job.height);
    for (std::uint32_t y = 0; y < job.height; ++y) job.rows[y] = job.pixels.data() + y * stride;
    png_read_image(png, job.rows.data());
    return true;
}

// ---------------------------------------------------------------------------------------------
// De-duplication

// A key over the exact dictionary and the data: equal keys write one object.
std::string key_of(const Dict& dict, std::string_view data, bool flate) {
    std::string key;
    (void)serialize(key, dict);
    const std::size_t h = std::hash<std::string_view>{}(data);
    key.append(reinterpret_cast<const char*>(&h), sizeof h);
    const std::size_t n = data.size();
    key.append(reinterpret_cast<const char*>(&n), sizeof n);
    // The flate choice is not in the dictionary, so this letter keeps compressed and raw streams
    // of the same bytes apart.
    key.push_back(flate ? 'F' : 'R');
    return key;
}

// Splits interleaved samples: the first `colour` channels of each pixel into `out`, the last
// (alpha) into `alpha`; whether some alpha is below 255.
bool split_alpha(std::span<const std::uint8_t> px, int channels, std::string& out, std::string& alpha) {
    // Two RGBA pixels 10 20 30 255 and 40 50 60 128 give out = 10 20 30 40 50 60 and alpha = 255
    // 128, and the result is true. Both outputs are filled even when the result is false, and the
    // colour is not scaled by alpha.
    const std::size_t n = px.size() / std::size_t(channels);
    const int colour = channels - 1;
    out.resize(n * std::size_t(colour));
    alpha.resize(n);
    std::uint8_t lowest = 255;
    const std::uint8_t* p = px.data();
    char* o = out.data();
    for (std::size_t i = 0; i < n; ++i, p += channels) {
        for (int c = 0; c < colour; ++c) *o++ = char(p[c]);
        const std::uint8_t a = p[colour];
        alpha[i] = char(a);
        lowest = std::min(lowest, a);
    }
    return lowest < 255;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// JPEG scan

std::optional<JpegInfo> scan_jpeg(ByteView b) {
    // Walks the marker segments from just after the start marker, keeping the frame header and
    // whether an Adobe segment was seen. The answer is given only at the start of the scan, so
    // data that ends sooner yields none.
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    std::optional<JpegInfo> frame;
    bool adobe = false;
    std::size_t i = 2;
    while (i < b.size()) {
        if (b[i] != 0xFF) return std::nullopt;  // markers follow each other directly up to the scan
        while (i < b.size() && b[i] == 0xFF) ++i;  // fill bytes
        if (i >= b.size()) return std::nullopt;
        const std::uint8_t m = b[i++];
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length
        if (m == 0xD8 || m == 0xD9) return std::nullopt;      // a second start, or the end before a scan
        // The index never exceeds the size here, so the subtraction cannot wrap, whereas adding a
        // length to the index would need its own overflow check.
        if (b.size() - i < 2) return std::nullopt;
        // Big-endian, and it counts its own two bytes but not the marker. A length below 2 is
        // refused because n would wrap around.
        const std::size_t len = std::size_t(b[i]) << 8 | b[i + 1];
        if (len < 2 || b.size() - i < len) return std::nullopt;
        const std::uint8_t* seg = b.data() + i + 2;
        const std::size_t n = len - 2;
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            if (frame || n < 6) return std::nullopt;
            JpegInfo f;
            if (seg[0] != 8) return std::nullopt;
            f.height = std::uint32_t(seg[1]) << 8 | seg[2];
            f.width = std::uint32_t(seg[3]) << 8 | seg[4];
            f.components = seg[5];
            if (f.width == 0 || f.height == 0) return std::nullopt;  // the height in a DNL marker: not handled
            if (f.components != 1 && f.components != 3 && f.components != 4) return std::nullopt;
            // Six fixed bytes and three for each component: a three-component frame has length 17,
            // so n is 15 = 6 + 3 * 3.
            if (n < 6 + 3 * std::size_t(f.components)) return std::nullopt;
            frame = f;
        } else if ((m >= 0xC3 && m <= 0xCF) && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            // C4, C8 and CC lie in the same range of codes but are not frame headers, so they are
            // stepped over by their length like other segments.
            return std::nullopt;  // lossless, hierarchical or arithmetic coding
        } else if (m == 0xEE) {
            // The length test comes first, so the comparison stays inside the segment; 12 bytes is
            // the full size of an Adobe segment.
            if (n >= 12 && std::memcmp(seg, "Adobe", 5) == 0) adobe = true;
        } else if (m == 0xDA) {
            if (!frame) return std::nullopt;
            // Settled at the scan and not at the frame header, because the Adobe segment may come
            // before or after the frame.
            frame->inverted = adobe && frame->components == 4;
            return frame;
        }
        i += len;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Images

Images::Images(Document& doc) : doc_(doc) {}
Images::~Images() = default;

// The key is left out rather than set to false. As it is part of the dictionary, the same picture
// with and without it makes two objects, except in PDF/A-2b, where both requests give the same
// dictionary.
void Images::interpolation(Dict& dict, bool interpolate) const {
    if (interpolate && !doc_.settings().pdfa2b) dict.set("Interpolate", true);
}

Ref Images::put(Dict dict, std::string_view data, bool flate, std::optional<Ref> smask) {
    // Set before the key is taken, so equal colours with different masks stay separate images.
    // Equal masks already share one reference, which lets the whole image match as well.
    if (smask) dict.set("SMask", *smask);
    // Has to be built before the dictionary is moved into the stream.
    auto key = key_of(dict, data, flate);
    if (auto it = written_.find(key); it != written_.end()) return it->second;
    const Ref r = doc_.add_stream(std::move(dict), data, flate);
    written_.emplace(std::move(key), r);
    return r;
}

// Going through put lets images with the same alpha share one mask. A mask has no mask of its own.
Ref Images::put_mask(std::uint32_t width, std::uint32_t height, std::string_view alpha, bool interpolate) {
    Dict d{{"Type", name("XObject")}, {"Subtype", name("Image")}, {"Width", width},
           {"Height", height},        {"ColorSpace", name("DeviceGray")}, {"BitsPerComponent", 8}};
    interpolation(d, interpolate);
    return put(std::move(d), alpha, true, std::nullopt);
}

// Writes two objects, the profile stream and the colour space array that points to it, and keeps
// the array's reference. Later calls return that reference, so all CMYK images of the document
// share one profile.
Ref Images::cmyk_profile() {
    if (!cmyk_profile_) {
        const auto icc = color::icc_out::generic_cmyk_icc();
        const Ref stream = doc_.add_stream(Dict{{"N", 4}, {"Alternate", name("DeviceCMYK")}}, view(icc), true);
        cmyk_profile_ = doc_.add(Array{name("ICCBased"), stream});
    }
    return *cmyk_profile_;
}

std::optional<Ref> Images::jpeg(ByteView bytes, bool interpolate) {
    const auto info = scan_jpeg(bytes);
    if (!info) return std::nullopt;
    Object space = info->components == 1   ? name("DeviceGray")
                   : info->components == 3 ? doc_.rgb_space()
                                           : name("DeviceCMYK");
    if (info->components == 4 && doc_.settings().pdfa2b) space = cmyk_profile();
    Dict d{{"Type", name("XObject")},
           {"Subtype", name("Image")},
           {"Width", info->width},
           {"Height", info->height},
           {"ColorSpace", std::move(space)},
           {"BitsPerComponent", 8},
           {"Filter", name("DCTDecode")}};
    // Each 1 0 pair reverses one channel, so a stored 255 reads as no ink and 0 as full ink.
    if (info->inverted) d.set("Decode", Array{1, 0, 1, 0, 1, 0, 1, 0});
    interpolation(d, interpolate);
    // The bytes are already compressed and the dictionary names their filter, so no Flate is
    // applied on top.
    return put(std::move(d), as_text(bytes), false, std::nullopt);
}

std::optional<Ref> Images::png(ByteView bytes, bool interpolate) {
    PngJob job;
    job.source.data = bytes;
    if (!images::png_in::read(png_run, job)) return std::nullopt;

    Dict d{{"Type", name("XObject")}, {"Subtype", name("Image")}, {"Width", job.width}, {"Height", job.height}};
    std::optional<Ref> mask;
    std::string colour, alpha;
    // Points at the decoded pixels for now; images with alpha switch it to the colour buffer
    // below. Both buffers live until put returns.
    std::string_view data = view(job.pixels);
    if (job.palette) {
        const auto entries = job.lookup.size() / 3;
        // Indexed takes the highest index, not the count: 4 entries give 3. png_run has made sure
        // there is at least one.
        d.set("ColorSpace", Array{name("Indexed"), doc_.rgb_space(), entries - 1, String{std::string(view(job.lookup)), true}});
        // Indices past the palette read as its last entry in PDF; nothing to check here.
        if (!job.index_alpha.empty()) {
            // Palette images have one channel, so there is one index, and one alpha, per pixel.
            alpha.resize(job.pixels.size());
            std::uint8_t lowest = 255;
            for (std::size_t i = 0; i < job.pixels.size(); ++i) {
                const std::uint8_t a = job.index_alpha[job.pixels[i]];
                alpha[i] = char(a);
                lowest = std::min(lowest, a);
            }
            if (lowest < 255) mask = put_mask(job.width, job.height, alpha, interpolate);
        }
    } else {
        const bool has_alpha = job.channels == 2 || job.channels == 4;
        d.set("ColorSpace", job.channels <= 2 ? name("DeviceGray") : doc_.rgb_space());
        if (has_alpha) {
            if (split_alpha(job.pixels, job.channels, colour, alpha))
                mask = put_mask(job.width, job.height, alpha, interpolate);
            // The colour samples are needed even when no mask was written, since the decoded
            // pixels still have alpha between them.
            data = colour;
        }
    }
    d.set("BitsPerComponent", 8);
    interpolation(d, interpolate);
    return put(std::move(d), data, true, mask);
}

std::optional<Ref> Images::indexed(const images::IndexedImage& image, bool interpolate) {
    const std::size_t n = std::size_t(image.width) * image.height;
    const std::size_t entries = image.palette.size() / 3;
    // Comparing the size with entries * 3 catches a partial triple: 770 palette bytes give 256
    // entries, but 768 is not 770. Alpha needs one byte per pixel even for an opaque image.
    if (n == 0 || image.indices.size() != n || image.alpha.size() != n || entries < 1 || entries > 256 ||
        image.palette.size() != entries * 3)
        return std::nullopt;
    std::optional<Ref> mask;
    if (std::any_of(image.alpha.begin(), image.alpha.end(), [](std::uint8_t a) { return a < 255; }))
        mask = put_mask(image.width, image.height, view(image.alpha), interpolate);
    Dict d{{"Type", name("XObject")},
           {"Subtype", name("Image")},
           {"Width", image.width},
           {"Height", image.height},
           {"ColorSpace", Array{name("Indexed"), doc_.rgb_space(), entries - 1, String{std::string(view(image.palette)), true}}},
           {"BitsPerComponent", 8}};
    interpolation(d, interpolate);
    return put(std::move(d), view(image.indices), true, mask);
}

std::optional<Ref> Images::rgba(const images::RgbaImage& image, bool interpolate) {
    // The bound is tested first, so the size product is only formed for rasters within it.
    if (!fits(image.width, image.height, 4) || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return std::nullopt;
    std::string colour, alpha;
    std::optional<Ref> mask;
    if (split_alpha(image.pixels, 4, colour, alpha)) mask = put_mask(image.width, image.height, alpha, interpolate);
    Dict d{{"Type", name("XObject")}, {"Subtype", name("Image")}, {"Width", image.width},
           {"Height", image.height},  {"ColorSpace", doc_.rgb_space()}, {"BitsPerComponent", 8}};
    interpolation(d, interpolate);
    return put(std::move(d), colour, true, mask);
}

std::optional<Ref> Images::gray(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                                bool interpolate) {
    // Multiplied in 64 bits: 65536 by 65536 is 4294967296, which would wrap to 0 in 32 bits and
    // look empty.
    const std::uint64_t n = std::uint64_t(width) * height;
    if (n == 0 || pixels.size() != n) return std::nullopt;
    Dict d{{"Type", name("XObject")}, {"Subtype", name("Image")}, {"Width", width},
           {"Height", height},        {"ColorSpace", name("DeviceGray")}, {"BitsPerComponent", 8}};
    interpolation(d, interpolate);
    return put(std::move(d), view(pixels), true, std::nullopt);
}

std::optional<Ref> Images::cmyk(const CmykImage& image, bool interpolate) {
    const std::uint64_t n = std::uint64_t(image.width) * image.height;
    if (n == 0 || image.cmyk.size() != 4 * n || (image.alpha && image.alpha->size() != n)) return std::nullopt;
    std::optional<Ref> mask;
    if (image.alpha) mask = put_mask(image.width, image.height, view(*image.alpha), interpolate);
    Object space = name("DeviceCMYK");
    // The same indirect colour space that jpeg uses, so both kinds of CMYK image refer to one
    // profile.
    if (doc_.settings().pdfa2b) space = cmyk_profile();
    Dict d{{"Type", name("XObject")}, {"Subtype", name("Image")}, {"Width", image.width},
           {"Height", image.height},  {"ColorSpace", std::move(space)}, {"BitsPerComponent", 8}};
    interpolation(d, interpolate);
    return put(std::move(d), view(image.cmyk), true, mask);
}

std::optional<std::string> encode_jpeg(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                                       int quality) {
    // JPEG stores each side in 16 bits. The exact size match keeps the encoder from reading past
    // the pixels.
    if (width == 0 || height == 0 || width > 65535 || height > 65535 ||
        rgb.size() != std::size_t(width) * height * 3)
        return std::nullopt;
    tjhandle tj = tjInitCompress();
    if (!tj) return std::nullopt;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 means rows packed without padding. With out null, TurboJPEG allocates the
    // output itself and sets its size. Colour is stored at half resolution both ways (4:2:0).
    const int rc = tjCompress2(tj, rgb.data(), int(width), 0, int(height), TJPF_RGB, &out, &size, TJSAMP_420, quality,
                               TJFLAG_ACCURATEDCT);
    std::optional<std::string> result;
    if (rc == 0 && out) result = std::string(reinterpret_cast<const char*>(out), size);
    // The result holds its own copy by now, so the library's buffer and the handle are released on
    // success and failure alike.
    tjFree(out);
    tjDestroy(tj);
    return result;
}

}  // namespace brivane::pdf::writer
