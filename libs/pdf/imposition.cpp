// Imposed output: booklets and folded notebooks. Each runs its own loop over one writer
// document: pages drawn by the exporter under a translation and a clip to their own rectangle,
// no marks of the export driver, no links, tags or PDF/X-4, and no dates in the file; each
// side's page label names the document pages it carries.

#include "pdf/imposition.h"

#include <cmath>

#include <fmt/format.h>

#include "compose/cache.h"
#include "doc/document.h"
#include "pdf/export.h"
#include "pdf/pdfx.h"
#include "pdf/transitions.h"
#include "pdf/writer/document.h"

namespace brivane::pdf {

namespace {

// Points per millimetre, at 72 points to an inch of 25.4 mm: 5 * MM is about 14.17 points.
constexpr double MM = 72.0 / 25.4;

// Where a document page lies: its spread and the page itself.
struct PagePlace {
    std::size_t spread;
    const doc::Page* page;
};

// The position in the result is the 0-based page number that a `Slot` holds, so the order must
// stay spread by spread, page by page within each. The entries point into the document and hold
// only while it lives.
std::vector<PagePlace> page_places(const doc::Document& d) {
    std::vector<PagePlace> out;
    for (std::size_t s = 0; s < d.spreads.size(); ++s)
        for (const auto& p : d.spreads[s]->pages) out.push_back({s, &p});
    return out;
}

// The largest page width and height, NaN values left out.
std::pair<double, double> largest(const std::vector<PagePlace>& places) {
    // Both start at 0, so sizes that are all NaN or negative come out as 0, which
    // `positive_single` then refuses.
    double w = 0, h = 0;
    for (const auto& p : places) {
        if (!std::isnan(p.page->width)) w = std::max(w, p.page->width);
        if (!std::isnan(p.page->height)) h = std::max(h, p.page->height);
    }
    return {w, h};
}

// Surfaces take their size as float, so a size must survive the narrowing: 1e-50 is positive as a
// double but becomes 0 as a float and is refused.
bool positive_single(double v) {
    const float f = static_cast<float>(v);
    return std::isfinite(v) && std::isfinite(f) && f > 0;
}

// One export run of an imposition: the writer's document, its exporter, and the pages drawn.
struct Run {
    // Must stay declared before `ex`: members are built in declaration order, and the exporter's
    // constructor is handed this document.
    writer::Document pdf;
    Exporter ex;

    Run(std::shared_ptr<const doc::Document> document, const compose::Cache& cache, const std::string& title,
        std::string_view product, const std::shared_ptr<const PdfOptions>& drawing)
        : pdf(settings(title, product)), ex(document, cache, options(title, drawing), pdf) {}

    static writer::Settings settings(const std::string& title, std::string_view product) {
        writer::Settings s;
        // An empty title leaves the metadata entry unset instead of writing an empty one.
        if (!title.empty()) s.meta.title = title;
        s.meta.creator = std::string(product);
        s.meta.producer = std::string(product);
        return s;
    }
    static std::shared_ptr<const PdfOptions> options(const std::string& title,
                                                     const std::shared_ptr<const PdfOptions>& drawing) {
        // Starts from default options and takes over only the two prepared inputs, so whatever
        // else the caller set in `drawing` has no effect on the imposed pages.
        PdfOptions o;
        o.title = title;
        if (drawing) {
            o.effect_masks = drawing->effect_masks;
            o.cmyk_rasters = drawing->cmyk_rasters;
        }
        return std::make_shared<const PdfOptions>(std::move(o));
    }

    // Draws the page at `place` with its spread translated by (dx, dy), clipped to the page.
    void slot(writer::Surface& surface, const PagePlace& place, double dx, double dy) {
        const doc::Page& p = *place.page;
        const geom::Rect r{p.x, 0, p.x + p.width, p.height};
        const auto clip = writer::Path::rect(static_cast<float>(r.x0), static_cast<float>(r.y0),
                                             static_cast<float>(r.x1), static_cast<float>(r.y1));
        // Leaves before anything is pushed, so the two pops below always match two pushes.
        if (!clip) return;
        // The translation goes on before the clip because the clip is given in the spread's
        // coordinates and has to move along with the page.
        surface.push_transform(geom::Affine::translate({dx, dy}));
        // The exporter is asked for a whole spread, so this rectangle and the pushed clip path are
        // what confine the slot to its one page.
        ex.clip = r;
        surface.push_clip(*clip);
        ex.spread(surface, place.spread);
        surface.pop();
        surface.pop();
        surface.cut();  // one content stream a page, as the plain export writes them
    }

    // The finished file: placed versions checked, the library's finish, CMYK blend groups,
    // notices without adjacent repeats.
    std::expected<ExportReport, PdfError> finish(const doc::Document& d, std::uint64_t pages) {
        // Checked before the writer finishes, so a refused placed file ends the export without any
        // bytes being produced.
        if (auto checked = ex.check_placed_versions(); !checked) return std::unexpected(checked.error());
        auto finished = pdf.finish();
        if (!finished) return std::unexpected(PdfError::writer(finished.error()));
        // Read after `finish`, so notices raised while finishing are included too.
        for (const std::string& w : pdf.warnings()) ex.warn(w);
        ExportReport report;
        report.bytes = std::move(*finished);
        // Works on the finished bytes in place, so it has to follow their move into the report.
        if (transitions::blends_in_cmyk(Standard::None, d.settings->blendSpace)) pdfx::cmyk_group_spaces(report.bytes);
        // Only neighbours are merged: A, A, B, A becomes A, B, A.
        for (auto& w : ex.warnings)
            if (report.warnings.empty() || report.warnings.back() != w) report.warnings.push_back(std::move(w));
        // Derived from the reduced list, so it has to follow the loop above.
        report.reasons = ex.templates_for(report.warnings);
        report.pages = pages;
        return report;
    }
};

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // `from` must not be empty, as an empty string is found at every position. The search resumes
    // behind the inserted text, so a replacement that contains `from` is not replaced again.
    std::size_t at = 0;
    while ((at = s.find(from, at)) != std::string::npos) {
        s.replace(at, from.size(), to);
        at += to.size();
    }
}

// A sheet side's slots as a reader's page field names them: the pages' own names, left to
// right ("8 | 1"), a blank slot "–".
std::string slots_name(const doc::Document& d, const Side& side) {
    const auto one = [&](const Slot& s) { return s ? d.page_name(*s) : std::string("\u2013"); };
    return one(side[0]) + " | " + one(side[1]);
}

// One page label a sheet side, naming the document pages it carries: a viewer's page field
// then says which pages each side holds, not a number they never had.
void label_sides(writer::Document& pdf, const std::vector<std::string>& names) {
    // A number tree: page index and label dictionary alternate. With only a prefix and no
    // numbering style, the label shown is exactly the name. `names` must therefore follow the
    // order in which the pages were put into the document.
    writer::Array nums;
    for (std::size_t k = 0; k < names.size(); ++k) {
        nums.push_back(k);
        nums.push_back(writer::Dict{{"P", writer::text(names[k])}});
    }
    pdf.set_catalog("PageLabels", writer::Dict{{"Nums", std::move(nums)}});
}

// Saddle pairs of N positions (a multiple of 4) over `pages` pages.
std::vector<Side> saddle(std::size_t n, std::size_t pages) {
    std::vector<Side> out;
    auto slot = [&](std::size_t v) { return v < pages ? Slot(v) : Slot(); };
    // Each pair adds up to n - 1, and the lower number changes sides from one sheet side to the
    // next. For 6 pages on 8 positions the result is (blank, 0), (1, blank), (5, 2), (3, 4).
    for (std::size_t k = 0; k < n / 2; ++k) {
        if (k % 2 == 0) out.push_back({slot(n - 1 - k), slot(k)});
        else out.push_back({slot(k), slot(n - 1 - k)});
    }
    return out;
}

}  // namespace

// Five pages two-up give (0, 1), (2, 3), (4, blank); for a saddle they are rounded up to 8
// positions, with blanks for the last three. No pages give no sides in either kind.
std::vector<Side> booklet_sides(std::size_t pages, BookletKind kind) {
    if (kind == BookletKind::TwoUpConsecutive) {
        std::vector<Side> out;
        for (std::size_t k = 0; 2 * k < pages; ++k)
            out.push_back({Slot(2 * k), 2 * k + 1 < pages ? Slot(2 * k + 1) : Slot()});
        return out;
    }
    return saddle((pages + 3) / 4 * 4, pages);
}

std::expected<ExportReport, PdfError> export_booklet(std::shared_ptr<const doc::Document> document,
                                                     const compose::Cache& cache, const BookletOptions& options) {
    const doc::Document& d = *document;
    const auto places = page_places(d);
    if (places.empty()) return std::unexpected(PdfError::nothing_to_export());
    const auto [W, H] = largest(places);
    // Written as a positive test so that NaN counts as 0, just as a negative value does.
    const double space = options.space_between > 0 ? options.space_between : 0.0;
    const double width = 2 * W + space;
    if (!positive_single(width) || !positive_single(H)) return std::unexpected(PdfError::nothing_to_export());

    Run run(document, cache, options.title.value_or(d.title), "Brivane", options.drawing);
    const auto sides = booklet_sides(places.size(), options.imposition);
    for (const Side& side : sides) {
        const writer::Ref ref = run.pdf.reserve();
        writer::Surface surface(run.ex.resources, ref, static_cast<float>(width), static_cast<float>(H));
        for (std::size_t k = 0; k < 2; ++k) {
            // A blank slot draws nothing, but its side is still written: a one-page saddle booklet
            // has a second side that is blank throughout, which keeps fronts and backs paired.
            if (!side[k]) continue;
            const PagePlace& place = places[*side[k]];
            const doc::Page& p = *place.page;
            // Both pages touch the gap in the middle, whatever their own width. With W = 400, a
            // gap of 10 and a page 300 wide at x = 400, the left slot shifts by -300 and covers
            // 100 to 400; the right slot shifts by 10 and covers 410 to 710.
            const double dx = k == 0 ? W - p.width - p.x : W + space - p.x;
            run.slot(surface, place, dx, (H - p.height) / 2);
        }
        writer::Page page;
        page.width = width;
        page.height = H;
        surface.finish(page);
        run.pdf.put_page(ref, page);
    }
    std::vector<std::string> names;
    // Same order as the loop above, since `label_sides` ties names to pages by position.
    for (const Side& side : sides) names.push_back(slots_name(d, side));
    label_sides(run.pdf, names);
    return run.finish(d, sides.size());
}

// A strip carries four pages, two on each side, and a sheet takes two strips. Twelve pages make
// three strips: sheet 0 has front (11, 0) over (9, 2) and back (1, 10) over (3, 8); sheet 1 has
// (7, 4) and (5, 6) on top and blank bottoms. No pages still give one blank sheet.
std::vector<FoldedSheet> folded_sheets(std::size_t pages) {
    const std::size_t strips = std::max<std::size_t>((pages + 3) / 4, 1);
    const auto pairs = saddle(4 * strips, pages);
    std::vector<FoldedSheet> out;
    for (std::size_t m = 0; 2 * m < strips; ++m) {
        FoldedSheet sheet;
        sheet.front.top = pairs[4 * m];
        sheet.back.top = pairs[4 * m + 1];
        if (2 * m + 1 < strips) {
            sheet.front.bottom = pairs[4 * m + 2];
            sheet.back.bottom = pairs[4 * m + 3];
        }
        out.push_back(sheet);
    }
    return out;
}

// The side word goes in last, so a "{n}" or "{count}" inside it stays as written.
std::string strip_label(std::string_view tmpl, std::size_t n, std::size_t count, std::string_view side) {
    std::string s(tmpl);
    replace_all(s, "{n}", std::to_string(n));
    replace_all(s, "{count}", std::to_string(count));
    replace_all(s, "{side}", side);
    return s;
}

std::expected<ExportReport, PdfError> export_folded(std::shared_ptr<const doc::Document> document,
                                                    const compose::Cache& cache, const FoldedOptions& options) {
    const doc::Document& d = *document;
    const auto places = page_places(d);
    if (places.empty()) return std::unexpected(PdfError::nothing_to_export());
    const auto [W, H] = largest(places);
    if (!positive_single(2 * W) || !positive_single(2 * H)) return std::unexpected(PdfError::nothing_to_export());

    Run run(document, cache, options.title.value_or(d.title), "Quendrel", options.drawing);
    const std::string tmpl = options.strip_label.value_or("strip {n}/{count} \xC2\xB7 {side}");
    const std::string front = options.sides ? options.sides->first : "front";
    const std::string back = options.sides ? options.sides->second : "back";
    // Must agree with the strip count in `folded_sheets`, because it decides below which strips
    // get a label.
    const std::size_t count = std::max<std::size_t>((places.size() + 3) / 4, 1);
    const writer::PdfColor label_colour = writer::DeviceColor::rgb(154, 158, 160);
    // The separation named "All" marks every colorant of the output device, so the marks appear on
    // each plate; the CMYK value is its alternate colour.
    const writer::PdfColor registration =
        writer::SeparationColor{"All", writer::DeviceColor::cmyk(255, 255, 255, 255), 255};

    // Cut marks solid, fold marks dashed; both in the registration colour.
    geom::BezPath cuts, folds;
    auto segment = [](geom::BezPath& path, geom::Point from, geom::Point to) {
        path.move_to(from);
        path.line_to(to);
    };
    // The cut runs along y = H between the two strips, the fold along x = W through both. The
    // marks are symmetric about the sheet's centre, so a half turn maps them onto themselves.
    segment(cuts, {0, H}, {5 * MM, H});
    segment(cuts, {2 * W - 5 * MM, H}, {2 * W, H});
    segment(folds, {W, 0}, {W, 5 * MM});
    segment(folds, {W, H - 5 * MM}, {W, H});
    segment(folds, {W, H}, {W, H + 5 * MM});
    segment(folds, {W, 2 * H - 5 * MM}, {W, 2 * H});
    const auto cut_path = to_path(cuts);
    const auto fold_path = to_path(folds);
    auto stroke = [&](writer::Surface& surface, const writer::Path& path, std::optional<writer::Dash> dash) {
        // Without this, a fill left on the surface could paint the path too; clearing the stroke
        // afterwards keeps it from later drawing.
        surface.clear_fill();
        surface.set_stroke(writer::StrokeStyle{registration, 0.3f, 4.0f, writer::LineCap::Butt, writer::LineJoin::Miter,
                                               1.0f, std::move(dash)});
        surface.draw_path(path);
        surface.clear_stroke();
    };

    const auto sheets = folded_sheets(places.size());
    std::vector<std::string> names;
    for (std::size_t m = 0; m < sheets.size(); ++m) {
        for (std::size_t s = 0; s < 2; ++s) {
            const FoldedSide& side = s == 0 ? sheets[m].front : sheets[m].back;
            const bool turned = s == 1 && options.flip;
            // The strips as the side shows them, top to bottom: a turned side shows its bottom
            // strip on top, each page pair reversed.
            if (turned)
                names.push_back(slots_name(d, {side.bottom[1], side.bottom[0]}) + " / " +
                                slots_name(d, {side.top[1], side.top[0]}));
            else names.push_back(slots_name(d, side.top) + " / " + slots_name(d, side.bottom));
            const writer::Ref ref = run.pdf.reserve();
            writer::Surface surface(run.ex.resources, ref, static_cast<float>(2 * W), static_cast<float>(2 * H));
            // Maps (x, y) to (2W - x, 2H - y). It stays in force for pages, strip labels and marks
            // alike, and is popped only after all of them.
            if (turned) surface.push_transform(geom::Affine(-1, 0, 0, -1, 2 * W, 2 * H));
            for (std::size_t t = 0; t < 2; ++t) {
                const Side& strip = t == 0 ? side.top : side.bottom;
                for (std::size_t k = 0; k < 2; ++k) {
                    if (!strip[k]) continue;
                    const PagePlace& place = places[*strip[k]];
                    const doc::Page& p = *place.page;
                    // There is no gap here: both pages meet at x = W, the fold line.
                    const double dx = k == 0 ? W - p.width - p.x : W - p.x;
                    run.slot(surface, place, dx, t * H + (H - p.height) / 2);
                }
                // Strips count from 1 across all sheets. With three strips, the second sheet's
                // bottom would be number 4, so it gets no label.
                const std::size_t n = 2 * m + t + 1;
                if (n <= count)
                    run.ex.plain_text(surface, strip_label(tmpl, n, count, s == 0 ? front : back), label_colour,
                                      2 * W - 40 * MM, t * H + H - 3 * MM, 4);
            }
            if (cut_path) stroke(surface, *cut_path, std::nullopt);
            if (fold_path) stroke(surface, *fold_path, writer::Dash{{2, 2}, 0});
            if (turned) surface.pop();
            writer::Page page;
            page.width = 2 * W;
            page.height = 2 * H;
            surface.finish(page);
            run.pdf.put_page(ref, page);
        }
    }
    label_sides(run.pdf, names);
    return run.finish(d, 2 * sheets.size());
}

}  // namespace brivane::pdf
