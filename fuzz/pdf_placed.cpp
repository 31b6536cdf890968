// Placed PDF files embedded into a document of ours and merged: whatever the file holds, the
// document we write stays writable (no value PDF cannot hold, every reserved object written).

#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "pdf/export.h"
#include "pdf/writer/document.h"
#include "pdf/writer/embed.h"
#include "pdf/writer/surface.h"

namespace fuzz_pdf_placed {

using brivane::fuzz::check;
namespace pdf = brivane::pdf;
namespace writer = brivane::pdf::writer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const pdf::ByteView bytes(data, size);
    auto placed = writer::PlacedPdf::open(bytes);
    if (!placed) return 0;
    (void)(*placed)->version();
    writer::Document doc(writer::Settings::for_standard(pdf::Standard::A2b));
    writer::Resources resources(doc);
    writer::Placements placements(doc);
    // The page's number is reserved before anything is drawn, and put_page below fills it; finish
    // comes after that, so that no reserved object is left unwritten.
    const writer::Ref ref = doc.reserve();
    writer::Surface surface(resources, ref, 100, 100);
    // At most the first two pages are drawn, one over the other. A page that gives no form is
    // skipped, and the output page is still written, if need be empty.
    for (std::uint32_t i = 0; i < 2 && i < (*placed)->page_count(); ++i)
        if (const auto form = (*placed)->page(placements, i)) {
            // Must come before the drawing, which divides by both sides.
            check(form->width > 0 && form->height > 0, "a page form without a size");
            // Stretches the form over the whole 100 by 100 surface and flips it vertically: for a
            // 200 by 50 form the scales are 0.5 and -2, so y = 0 lands at 100 and y = 50 at 0.
            surface.draw_xobject(form->form, brivane::geom::Affine(100 / form->width, 0, 0, -100 / form->height, 0, 100));
        }
    writer::Page page;
    page.width = page.height = 100;
    surface.finish(page);
    doc.put_page(ref, page);
    const auto finished = doc.finish();
    check(finished.has_value(), "the document with a placed page cannot be finished",
          finished ? std::string() : finished.error());

    const auto merged = pdf::merge_pdfs({{bytes, {{100, 100}, {200, 50}}, {}}}, std::nullopt);
    // Merging starts again from the raw bytes and may refuse a file that opened above, but only
    // with a Writer error.
    check(merged.has_value() || merged.error().kind == pdf::PdfError::Kind::Writer, "merge failed oddly");
    return 0;
}

}  // namespace fuzz_pdf_placed
