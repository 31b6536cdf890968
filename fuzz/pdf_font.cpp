// Font files embedded in a PDF: a font made from the bytes (as the first face, with an axis
// pinned when the file has one), a few glyphs drawn, the document finished. Whatever the bytes,
// the font is refused or the file is written; nothing crashes.

#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/check.h"
#include "pdf/writer/document.h"
#include "pdf/writer/font.h"
#include "pdf/writer/surface.h"

namespace fuzz_pdf_font {

using brivane::fuzz::check;
namespace writer = brivane::pdf::writer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto buffer = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    for (float weight : {0.0f, 700.0f}) {
        writer::Document doc(writer::Settings{});
        writer::FontProgram program{*buffer, buffer, 0, {}};
        if (weight > 0) program.variations.push_back({0x77676874u, weight});  // 'wght'
        auto font = doc.fonts().make(program);
        if (!font) continue;
        writer::Resources res(doc);
        const writer::Ref ref = doc.reserve();
        writer::Surface surface(res, ref, 100, 100);
        std::vector<writer::GlyphRecord> glyphs;
        for (std::uint32_t g = 0; g < 6; ++g) glyphs.push_back({g * 7 % (font->glyph_count() + 1), g, g + 1, 0.5f, 0, 0, 0});
        surface.set_fill(writer::FillStyle{writer::PdfColor{writer::DeviceColor::gray(0)}});
        surface.draw_glyphs({10, 50}, glyphs, *font, "abcdef", 12);
        writer::Page page;
        page.width = page.height = 100;
        surface.finish(page);
        doc.put_page(ref, page);
        auto bytes = doc.finish();
        check(bytes || !doc.error()->empty(), "a failed document without a reason");
    }
    return 0;
}

}  // namespace fuzz_pdf_font
