// Placed raster files written as image objects: the JPEG scan, the PNG reader and the GIF
// frame reader never read past the end, and what they accept leaves a document that finishes.

#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "images/images.h"
#include "pdf/writer/document.h"
#include "pdf/writer/image.h"

namespace fuzz_pdf_images {

using brivane::fuzz::check;
namespace pdf = brivane::pdf;
namespace writer = brivane::pdf::writer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const pdf::ByteView bytes(data, size);
    if (const auto info = writer::scan_jpeg(bytes)) {
        check(info->width > 0 && info->height > 0, "a JPEG frame without a size");
        check(info->components == 1 || info->components == 3 || info->components == 4, "odd component count");
    }
    writer::Document doc(writer::Settings{});
    writer::Images images(doc);
    (void)images.jpeg(bytes, true);
    (void)images.png(bytes, true);
    if (const auto frame = brivane::images::decode_gif_indexed(bytes)) {
        check(frame->indices.size() == std::size_t(frame->width) * frame->height, "index count");
        check(images.indexed(*frame, false).has_value(), "a decoded GIF frame refused");
    }
    const auto finished = doc.finish();
    check(finished.has_value(), "the document with images cannot be finished", finished ? std::string() : finished.error());
    return 0;
}

}  // namespace fuzz_pdf_images
