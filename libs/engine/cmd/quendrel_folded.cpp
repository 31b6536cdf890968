// Folded notebooks: `file.exportFolded` (the active document imposed two strips a sheet) and
// `quendrel.foldedTest` (an eight-page throw-away document of big page numbers, imposed the same
// way, to check the printer's double-sided settings).

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "doc/story.h"
#include "engine/cmd/export.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/preflight.h"
#include "engine/cmd/quendrel.h"
#include "engine/cmd/spec.h"
#include "compose/cache.h"
#include "engine/quendrel/builder.h"
#include "engine/quendrel/image_toc.h"
#include "engine/session.h"
#include "pdf/imposition.h"

namespace brivane::engine::cmd::quendrel {

namespace quendrel_folded {

// Both commands end in impose, which prepares the pages, has the pdf library fold them and passes
// the bytes to write_out. export_folded feeds it the session's active document and then adds
// preflight results, while folded_test builds a document in memory, wraps it in a shared pointer
// and adds warnings about clamped sizes. Failures travel back as error values in the expected
// results.
constexpr std::string_view FOLDED_TEST = "quendrel.foldedTest";
constexpr std::string_view FAMILY = "Bricolage Grotesque";
using engine::quendrel::PT_PER_MM;

// A missing value takes the fallback, and the result is held within 20 to 600 mm: 5 gives 20, 900
// gives 600. The clamp itself is silent, so folded_test reports it separately.
double clamped_mm(const json::Value& params, std::string_view key, double fallback) {
    return std::clamp(number_param(params, key).value_or(fallback), 20.0, 600.0);
}

// The PDF of `document` as a folded notebook, delivered by `write_out`.
EngineResult<json::Value> impose(Session& session, const DocPtr& document, const json::Value& params) {
    // Declared ahead of the reference because session_cache can place a cache in it, and the
    // reference must stay valid until pdf::export_folded has returned.
    std::unique_ptr<compose::Cache> own;
    const compose::Cache& cache = export_::session_cache(session, own);
    pdf::FoldedOptions options = folded_options(params, document->title);
    auto drawing = std::make_shared<pdf::PdfOptions>();
    // prepare_pages receives the drawing options by reference, so it has to run before they are
    // moved into `options`; after the move `drawing` is null.
    const export_::Prepared drawn = export_::prepare_pages(document, cache, *drawing);
    options.drawing = std::move(drawing);
    auto report = pdf::export_folded(drawn.doc, cache, options);
    if (!report) return std::unexpected(EngineError::doc(report.error().message()));
    // Two PDF pages make the front and back of one sheet, so a report of 8 pages is delivered as 4
    // sheets.
    auto out = write_out(params, report->bytes, report->pages / 2);
    if (out) export_::put_warnings(*out, *report, drawn, false);
    return out;
}

}  // namespace quendrel_folded

using namespace quendrel_folded;

// Absent side names fall back to "front" and "back", whereas strip_label stays unset so that a
// missing label remains distinct from a given one. Nothing is validated here.
pdf::FoldedOptions folded_options(const json::Value& params, std::string title) {
    pdf::FoldedOptions o;
    o.title = std::move(title);
    o.sides = std::pair{str_param(params, "front").value_or("front"), str_param(params, "back").value_or("back")};
    o.flip = bool_or(params, "flip", false);
    o.strip_label = str_param(params, "stripLabel");
    return o;
}

std::expected<doc::Document, doc::DocError> folded_test_document(bool french, double width_mm, double height_mm) {
    doc::NewDocument nd;
    nd.name = french ? "Test carnet plié" : "Folded notebook test";
    nd.width = width_mm * PT_PER_MM;
    nd.height = height_mm * PT_PER_MM;
    // The page count is repeated in the ALL array and in the loop bound below; the three must
    // change together.
    nd.pages = 8;
    nd.facingPages = true;
    const double m = 6.0 * PT_PER_MM;
    nd.margins = {m, m, m, m};
    nd.gutter = 12.0;
    nd.columns = 1;
    nd.startNumber = 1;
    nd.bleed = {};
    nd.slug = {};
    nd.units = geom::Unit::millimeters;
    nd.intent = doc::Intent::Print;
    nd.primaryTextFrame = false;
    doc::Document d = doc::Document::new_(nd);
    constexpr std::array<std::uint64_t, 8> ALL{0, 1, 2, 3, 4, 5, 6, 7};
    // Detaches all eight pages from any parent page, so the sheets carry just the arrow and the
    // number added below.
    if (auto cleared = d.apply_parent(ALL, std::nullopt); !cleared) return std::unexpected(cleared.error());
    const std::string arrow = french ? "↑ haut de la page" : "↑ top of the page";
    for (std::uint64_t index = 0; index < 8; ++index) {
        std::size_t spread = 0;
        const doc::Page* found = engine::quendrel::find_page(d, index, &spread);
        if (!found) return std::unexpected(doc::DocError(doc::DocError::NoSuchPage{index}));
        // A copy, because add_text_frame changes the document that `found` points into.
        const doc::Page p = *found;
        const bool left = p.side == doc::PageSide::Left;
        // x is measured across the spread, hence p.x is added; the outside margin lies on the left
        // of a left page and on the right of a right one.
        const double x0 = p.x + (left ? p.margins.outside : p.margins.inside);
        // The max keeps the frame from turning inside out when the margins exceed the page; it
        // then collapses to zero width.
        const double x1 = std::max(x0, p.x + p.width - (left ? p.margins.inside : p.margins.outside));
        const double y0 = p.margins.top;
        const double y1 = std::max(y0, p.height - p.margins.bottom);
        const doc::LayerId layer = d.layers.empty() ? doc::LayerId{} : d.layers.front().id;
        // The newline yields two paragraphs: page index 0 gets the arrow line, then "1".
        auto made = d.add_text_frame(doc::SpreadRef::doc(spread), {x0, y0, x1, y1}, layer,
                                     fmt::format("{}\n{}", arrow, index + 1), doc::ParaFormat::default_());
        if (!made) return std::unexpected(made.error());
        doc::Story* story = d.story_mut(made->second);
        if (!story) continue;
        // Formatting leaves the text length alone, so ranges taken once stay valid for the whole
        // loop.
        const auto ranges = story->para_ranges();
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            const bool first = k == 0;
            story->format_paras(ranges[k].start, ranges[k].start,
                                [](doc::ParaFormat& f) { f.para.mut().align = doc::Align::Center; });
            // The first paragraph is the small 9 pt arrow line, the second the 72 pt page number.
            story->format_chars(ranges[k].start, ranges[k].end, [&](doc::CharFormat& c) {
                auto& a = c.over.mut();
                a.size = first ? 9.0 : 72.0;
                a.fontFamily = std::string(FAMILY);
                a.fontStyle = first ? "Regular" : "ExtraBold";
            });
        }
    }
    return d;
}

EngineResult<json::Value> write_out(const json::Value& params, std::span<const std::uint8_t> bytes,
                                    std::uint64_t sheets) {
    // Written as every export writes: whole or not at all, so a failed write keeps the old file.
    return export_::deliver(params, bytes, json::Value{{"sheets", sheets}}, export_::Inline::Base64);
}

// Preflight results are added after a successful imposition, for the user's own document but not
// for the test notebook.
EngineResult<json::Value> export_folded(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    auto out = impose(session, state->doc, params);
    if (out) preflight::add_to_export(session, *out);
    return out;
}

EngineResult<json::Value> folded_test(Session& session, const json::Value& params) {
    const double width = clamped_mm(params, "width", 148.5);
    const double height = clamped_mm(params, "height", 105.0);
    const bool french = str_param(params, "lang") != std::optional<std::string>("");
    auto built = folded_test_document(french, width, height);
    if (!built) return std::unexpected(bad(FOLDED_TEST, doc_said(built.error())));
    auto out = impose(session, std::make_shared<const doc::Document>(std::move(*built)), params);
    if (out) {
        // The limits repeat those in clamped_mm and must match them, or the warning would disagree
        // with the size used.
        put_warning(*out, clamp_warning("width", params, 20.0, 600.0));
        put_warning(*out, clamp_warning("height", params, 20.0, 600.0));
    }
    return out;
}

}  // namespace brivane::engine::cmd::quendrel
