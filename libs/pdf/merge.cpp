// Merging finished PDF files: every page embedded on a new page of its listed size.

#include <cmath>

#include "pdf/export.h"
#include "pdf/writer/document.h"
#include "pdf/writer/embed.h"

namespace brivane::pdf {

namespace {

// A side raised to at least 1 point, NaN as 1; none when it is infinite.
std::optional<float> side(float v) {
    if (std::isnan(v)) return 1.0f;
    v = std::max(v, 1.0f);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

std::expected<Bytes, PdfError> merge_pdfs(const std::vector<MergePart>& parts, const std::optional<std::string>& title) {
    if (parts.empty()) return std::unexpected(PdfError::nothing_to_export());
    writer::Settings settings;
    settings.meta.creator = "Brivane";
    settings.meta.producer = "Brivane";
    if (title && !title->empty()) settings.meta.title = *title;
    writer::Document doc(std::move(settings));
    writer::Resources resources(doc);
    writer::Placements placements(doc);

    std::size_t pages = 0;
    for (const auto& part : parts) {
        auto placed = writer::PlacedPdf::open(part.bytes);
        if (!placed) return std::unexpected(PdfError::writer(placed.error()));
        for (std::size_t i = 0; i < part.sizes.size(); ++i) {
            const auto w = side(part.sizes[i].first), h = side(part.sizes[i].second);
            if (!w || !h) return std::unexpected(PdfError::nothing_to_export());
            const writer::Ref ref = doc.reserve();
            writer::Surface surface(resources, ref, *w, *h);
            // A size listed beyond the file's last page gives a blank page.
            if (i <= UINT32_MAX)
                if (const auto form = (*placed)->page(placements, std::uint32_t(i)))
                    surface.draw_xobject(form->form,
                                         geom::Affine(*w / form->width, 0, 0, -*h / form->height, 0, *h));
            writer::Page page;
            page.width = *w;
            page.height = *h;
            surface.finish(page);
            doc.put_page(ref, page);
            ++pages;
        }
    }
    if (pages == 0) return std::unexpected(PdfError::nothing_to_export());
    auto bytes = doc.finish();
    if (!bytes) return std::unexpected(PdfError::writer(bytes.error()));
    return std::move(*bytes);
}

}  // namespace brivane::pdf
