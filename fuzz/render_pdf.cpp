// Placed PDF files: pages, boxes, small renders and layer variants never fault; a variant keeps
// the original bytes in front and lists the same layers.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz/check.h"
#include "render/pdf_layers.h"
#include "render/pdf_pages.h"

namespace fuzz_render_pdf {

using brivane::fuzz::check;
namespace render = brivane::render;
namespace layers = brivane::render::pdf_layers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const render::PdfBytes bytes(data, size);
    // A file whose count fails or is zero skips the page checks but still goes on to the layer
    // checks.
    const auto count = render::pdf_page_count(bytes);
    if (count && *count > 0) {
        const auto page_size = render::pdf_page_size(bytes, 0);
        check(page_size && page_size->first >= 1 && page_size->second >= 1, "a first page without a size");
        // The boxes are discarded: a page may lack any of them, and only a fault in the call
        // matters.
        for (const char* which : {"art", "trim", "bleed", "media", "crop"}) (void)render::pdf_page_box(bytes, 0, which);
        if (const auto pixmap = render::render_pdf_page(bytes, 0, 32)) {
            check(pixmap->width() >= 1 && pixmap->height() >= 1, "empty pixmap");
            // Four bytes per pixel with no row padding, so 32 by 20 pixels must give 2560 bytes.
            // The cast makes the whole product std::size_t.
            check(pixmap->data().size() == std::size_t(pixmap->width()) * pixmap->height() * 4, "pixel count");
        }
    }
    const auto listed = layers::pdf_layers(bytes);
    if (listed.empty()) return 0;
    const auto variant = layers::pdf_hide_layers(bytes, {listed.front().first});
    if (!variant) return 0;
    // The size is compared first because std::equal, given only the start of the variant, would
    // read past the end of a shorter one.
    check(variant->size() > size && std::equal(bytes.begin(), bytes.end(), variant->begin()), "original bytes changed");
    // Hiding a layer must not remove it from the list; only the number of layers is compared.
    check(layers::pdf_layers(*variant).size() == listed.size(), "the variant lists other layers");
    return 0;
}

}  // namespace fuzz_render_pdf
