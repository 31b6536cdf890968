// Merging finished PDF files: every page embedded on a new page of its listed size.

#include <cmath>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "pdf/export.h"
#include "pdf/pdfx.h"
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

std::expected<Bytes, PdfError> merge_pdfs(const std::vector<MergePart>& parts, const std::optional<std::string>& title,
                                          Standard standard) {
    if (parts.empty()) return std::unexpected(PdfError::nothing_to_export());
    writer::Settings settings = writer::Settings::for_standard(standard);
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
            writer::Page page;
            page.width = *w;
            page.height = *h;
            // A size listed beyond the file's last page gives a blank page.
            if (i <= UINT32_MAX) {
                if (standard == Standard::A2b) {
                    const auto forbidden = (*placed)->unrepairable(std::uint32_t(i));
                    if (!forbidden.empty())
                        return std::unexpected(PdfError::writer(fmt::format("page {} holds what PDF/A-2b forbids: {}",
                                                                            pages + 1, fmt::join(forbidden, ", "))));
                }
                if (const auto form = (*placed)->page(placements, std::uint32_t(i))) {
                    const double sx = *w / form->width, sy = *h / form->height;
                    surface.draw_xobject(form->form, geom::Affine(sx, 0, 0, -sy, 0, *h));
                    // The part's trim and bleed stay where they were on its page: the print
                    // shop cuts the merged file where it would have cut the part.
                    const auto scaled = [&](const std::optional<geom::Rect>& r) -> std::optional<geom::Rect> {
                        if (!r) return std::nullopt;
                        return geom::Rect{r->x0 * sx, r->y0 * sy, r->x1 * sx, r->y1 * sy};
                    };
                    page.trim = scaled(form->trim);
                    page.bleed = scaled(form->bleed);
                }
            }
            surface.finish(page);
            doc.put_page(ref, page);
            ++pages;
        }
    }
    if (pages == 0) return std::unexpected(PdfError::nothing_to_export());
    auto bytes = doc.finish();
    if (!bytes) return std::unexpected(PdfError::writer(bytes.error()));
    if (standard != Standard::X4) return std::move(*bytes);
    // The copied pages' groups come in as the writer writes them, in RGB: PDF/X-4 blends in CMYK.
    pdfx::cmyk_group_spaces(*bytes);
    auto made = pdfx::make_pdfx4(*bytes, title.value_or(""));
    if (!made) return std::unexpected(PdfError::writer("the PDF/X-4 output intent couldn't be added"));
    return std::move(*made);
}

}  // namespace brivane::pdf
