// The PDF pages of an export and the exporter's shared state.

#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "doc/document.h"
#include "pdf/export.h"

namespace brivane::pdf {

namespace {

// Goes between the page names in the label of a sheet that shows a whole spread, so pages 2 and 3
// read 2–3.
constexpr std::string_view EN_DASH = "\xE2\x80\x93";
// Room outside the mark distance: 18 points of crop mark and 6 spare.
constexpr double MARK_ROOM = 24.0;

// Distances are kept by spine side, not by left and right, so one set serves both page sides. The
// member order matters: sheets() fills the struct by position from the document's settings.
struct Bleed {
    double top = 0, bottom = 0, inside = 0, outside = 0;
    // The bleed on the left and right of a page on this side.
    std::pair<double, double> sides(doc::PageSide side) const {
        // The spine of a left page is on its right, so its outside bleed goes on the left. A side
        // other than Left takes the inside bleed on the left.
        if (side == doc::PageSide::Left) return {outside, inside};
        return {inside, outside};
    }
};

// NaN fails the comparison too, so it becomes 0 just as a negative value does.
double at_least_zero(double v) { return v > 0 ? v : 0.0; }

// The displayed name of a page. The section numbering (`Document::page_name`) comes with the
// page operations; until the document has it, a page is named by its number.
template <class Doc>
std::string page_name(const Doc& document, std::size_t index) {
    if constexpr (requires { document.page_name(index); }) return document.page_name(index);
    else return std::to_string(index + 1);
}

}  // namespace

std::expected<std::vector<Sheet>, PdfError> sheets(const doc::Document& document, const PdfOptions& options) {
    // Where every page of the document lies: its spread and its place in the spread.
    struct Where {
        std::size_t spread, page;
    };
    std::vector<Where> where;
    std::vector<std::size_t> first_page;  // by spread: the document index of its first page
    for (std::size_t s = 0; s < document.spreads.size(); ++s) {
        // Read before the spread's own pages are added: spreads of 1, 2 and 2 pages start at 0, 1
        // and 3.
        first_page.push_back(where.size());
        for (std::size_t p = 0; p < document.spreads[s]->pages.size(); ++p) where.push_back({s, p});
    }
    std::vector<std::size_t> list;
    if (options.pages) {
        list = *options.pages;
    } else {
        list.resize(where.size());
        std::iota(list.begin(), list.end(), std::size_t{0});
    }
    if (list.empty() || where.empty()) return std::unexpected(PdfError::nothing_to_export());
    // The whole list is checked before a sheet is made, so where[index] below stays in range. The
    // error counts from 1: index 7 is reported as page 8.
    for (auto index : list)
        if (index >= where.size()) return std::unexpected(PdfError::page_missing(std::uint64_t{index} + 1));

    Bleed bleed;
    if (options.bleed) {
        const auto& b = document.settings->bleed;
        bleed = {at_least_zero(b[0]), at_least_zero(b[1]), at_least_zero(b[2]), at_least_zero(b[3])};
    }
    const auto& marks = options.marks;
    const bool any_mark = marks.crop || marks.bleed || marks.page_info;
    // One margin serves all four sides, so the largest of mark distance and bleeds decides it: an
    // offset of 6 with bleeds of 9 gives 33.
    const double margin =
        std::max({at_least_zero(marks.offset), bleed.top, bleed.bottom, bleed.inside, bleed.outside}) + MARK_ROOM;

    // The left bleed comes from the leftmost page and the right bleed from the rightmost. A left
    // and a right page together get the outside bleed at both ends, and the inside bleed plays no
    // part.
    auto sheet = [&](std::size_t spread, std::string label, geom::Rect trim, doc::PageSide left_side,
                     doc::PageSide right_side) {
        const double left = bleed.sides(left_side).first;
        const double right = bleed.sides(right_side).second;
        Sheet s{std::move(label),
                spread,
                trim,
                {trim.x0 - left, trim.y0 - bleed.top, trim.x1 + right, trim.y1 + bleed.bottom},
                {}};
        s.media_box = any_mark ? trim.inflate(margin, margin) : s.bleed_box;
        return s;
    };

    std::vector<Sheet> out;
    std::vector<bool> written(document.spreads.size(), false);
    for (auto index : list) {
        const auto [s, p] = where[index];
        const doc::Spread& spread = *document.spreads[s];
        if (!options.spreads) {
            const doc::Page& page = spread.pages[p];
            // Boxes stay in spread coordinates, so a right-hand page keeps its x offset. A page
            // listed twice gives two sheets here.
            out.push_back(sheet(s, page_name(document, index), {page.x, 0, page.x + page.width, page.height}, page.side,
                                page.side));
            continue;
        }
        // A spread appears once, at the place of its first listed page, and whole even if just one
        // of its pages was asked for.
        if (written[s]) continue;
        written[s] = true;
        std::string label;
        geom::Rect trim{0, 0, 0, 0};
        for (std::size_t k = 0; k < spread.pages.size(); ++k) {
            const doc::Page& page = spread.pages[k];
            if (k) label += EN_DASH;
            label += page_name(document, first_page[s] + k);
            if (k == 0) {
                trim = {page.x, 0, page.x + page.width, page.height};
            } else {
                // Each page's box starts at y 0, so y0 needs no widening. Pages 400 wide at x 0
                // and x 400 give a trim from 0 to 800.
                trim.x0 = std::min(trim.x0, page.x);
                trim.x1 = std::max(trim.x1, page.x + page.width);
                trim.y1 = std::max(trim.y1, page.height);
            }
        }
        out.push_back(sheet(s, std::move(label), trim, spread.pages.front().side, spread.pages.back().side));
    }
    return out;
}

// One entry per sheet in sheet order, so a spread repeats when its pages are exported singly. An
// error from sheets() gives an empty list.
std::vector<std::size_t> sheet_spreads(const doc::Document& document, const PdfOptions& options) {
    std::vector<std::size_t> out;
    if (auto list = sheets(document, options))
        for (const auto& s : *list) out.push_back(s.spread);
    return out;
}

// options_ has been moved from once the member is set, so pdfa and version read the member;
// options must therefore be declared before them in the class.
Exporter::Exporter(std::shared_ptr<const doc::Document> document_, const compose::Cache& cache_,
                   std::shared_ptr<const PdfOptions> options_, writer::Document& pdf_)
    : document(std::move(document_)),
      cache(cache_),
      options(std::move(options_)),
      pdf(pdf_),
      resources(pdf_),
      pdfa(options->standard == Standard::A2b),
      version(standard::version(options->standard)) {}

Exporter::~Exporter() = default;

std::unique_ptr<Exporter> Exporter::fork() const { return std::unique_ptr<Exporter>(new Exporter(*this)); }

void Exporter::warn(Warning warning) {
    // Taken first because the warning itself may be moved into the list below.
    std::string text = warning.text();
    {
        // The lock covers just the template list and is released before the text overload runs.
        // The template is kept even when that overload drops the text because drawing is held.
        const std::lock_guard lock(templates->mutex);
        if (std::find(templates->list.begin(), templates->list.end(), warning) == templates->list.end())
            templates->list.push_back(std::move(warning));
    }
    warn(std::move(text));
}

std::vector<Warning> Exporter::templates_for(const std::vector<std::string>& texts) const {
    std::vector<Warning> all;
    {
        // The list is copied under the lock, so the matching below works on a private copy while
        // other exporters may add to the shared one.
        const std::lock_guard lock(templates->mutex);
        all = templates->list;
    }
    all.insert(all.end(), pdf.warning_templates().begin(), pdf.warning_templates().end());
    return templates_of(texts, all);
}

void Exporter::warn(std::string text) {
    if (writer::held()) return;  // a page drawn ahead: raised again, in order, when it is drawn in turn
    if (std::find(warnings.begin(), warnings.end(), text) == warnings.end()) warnings.push_back(std::move(text));
}

std::expected<void, PdfError> Exporter::check_placed_versions() const {
    if (newer_placed_pdfs.empty()) return {};
    const auto name = version_name(version);
    return std::unexpected(PdfError::writer(fmt::format(
        "a placed PDF is newer than the {} this export writes ({}): save it as {} or older and place it again", name,
        fmt::join(newer_placed_pdfs, ", "), name)));
}

}  // namespace brivane::pdf
