// `quendrel.printerTemplate`: a print shop's PDF template read for its trim size and bleed, and
// the document made to match: page size, bleed, and the template shown on every page as a
// locked, half-transparent, non-printing guide.

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "engine/cmd/quendrel.h"
#include "engine/cmd/spec.h"
#include "engine/quendrel/builder.h"
#include "engine/said_value.h"
#include "engine/session.h"
#include "format/package.h"
#include "geom/shapes.h"
#include "json/utf8.h"
#include "render/pdf_pages.h"

namespace brivane::engine::cmd::quendrel {

namespace quendrel_printer {

constexpr std::string_view PRINTER_TEMPLATE_CMD = "quendrel.printerTemplate";
constexpr std::string_view LAYER_NAME = "Gabarit imprimeur (non imprimé)";
constexpr std::string_view GUIDE_NAME = "Gabarit imprimeur";
// Templates are single pages with some artwork; anything larger is not one.
constexpr std::uint64_t MAX_TEMPLATE_BYTES = std::uint64_t{256} << 20;
// The limit per side for the bleed that is applied. read_template warns when a side exceeds it,
// then cuts the value down to it.
constexpr double MAX_BLEED_MM = 20.0;
using engine::quendrel::PT_PER_MM;

EngineError invalid(std::string message) { return bad(PRINTER_TEMPLATE_CMD, std::move(message)); }
EngineError invalid(Said message) { return bad(PRINTER_TEMPLATE_CMD, std::move(message)); }

double round1(double v) { return std::round(v * 10.0) / 10.0; }
// JSON has no infinity or NaN, so such a value goes out as null.
json::Value finite_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }

// Two boxes count as the same when offsets and sizes all differ by less than `slack`. The
// comparison is strict, so a NaN in either box makes them different.
bool same_box(const render::BoxOffset& a, const render::BoxOffset& b, double slack) {
    return std::abs(a.dx - b.dx) < slack && std::abs(a.dy - b.dy) < slack && std::abs(a.width - b.width) < slack &&
           std::abs(a.height - b.height) < slack;
}

// What was read from the template.
struct Reading {
    // The reply of the command, complete once read_template returns. printer_template hands it
    // back unchanged whether or not it touches the document.
    json::Value result;
    // In the order of DocSettings::bleed, since printer_template copies the values index by index.
    std::array<double, 4> bleed_mm{};
    double trim_w_mm = 0.0, trim_h_mm = 0.0;
    // Unrounded and in points, unlike trim_w_mm and trim_h_mm: it places the guide, while the
    // rounded sizes set the page.
    render::BoxOffset trim;
    double width = 0.0, height = 0.0;  // the page, points
    std::uint32_t page = 0;
    doc::AssetBytes bytes;
};

// Reads and checks without touching the session, so a refused template leaves the document as it
// was. The trim comes from the caller's sizes when both are given, otherwise from the PDF's own
// trim box, and the bleed is what lies between that trim and a reference box around it.
EngineResult<Reading> read_template(const json::Value& params) {
    const auto path = str_param(params, "path");
    if (!path) return std::unexpected(invalid("missing path"));
    auto bytes = format::read_file(*path, MAX_TEMPLATE_BYTES);
    if (!bytes) return std::unexpected(EngineError::doc(said_from(bytes.error())));
    // The size test must come first, because the comparison reads four bytes from the start of the
    // buffer.
    if (bytes->size() < 4 || !std::equal(bytes->begin(), bytes->begin() + 4, "%PDF"))
        return std::unexpected(invalid("the printer template must be a PDF"));
    // A page count that can't be read becomes 0, so the index test below refuses the file whatever
    // page was asked for.
    const std::uint32_t count = render::pdf_page_count(*bytes).value_or(0);
    const auto page_param = id_param(params, "page");
    // `page` counts from 1 for the caller and from 0 here: 3 gives index 2, and no `page` gives
    // the first one.
    const std::uint64_t index = page_param ? *page_param - 1 : 0;  // page 0 wraps past every page
    if (index >= count) return std::unexpected(invalid(said("the PDF has {} page(s)", count)));
    Reading r;
    r.page = static_cast<std::uint32_t>(index);
    const auto page = render::pdf_page_box(*bytes, r.page, "visible");
    const auto trim = render::pdf_page_box(*bytes, r.page, "trim");
    const auto bleed = render::pdf_page_box(*bytes, r.page, "bleed");
    if (!page || !trim || !bleed) return std::unexpected(invalid("can't read that PDF page"));
    r.width = page->width;
    r.height = page->height;
    // Offsets are measured from the corner of the visible page, so the full page is the box at 0,
    // 0.
    const render::BoxOffset whole{0.0, 0.0, page->width, page->height};

    render::BoxOffset t, ref;
    std::string source;
    const json::Value* tw = member(params, "trimWidth");
    const json::Value* th = member(params, "trimHeight");
    // Both sizes must be present as numbers to take effect. With only one of them, or with text in
    // their place, the PDF's trim box decides.
    if (tw && th && tw->is_number() && th->is_number()) {
        const double w = tw->get<double>(), h = th->get<double>();
        const auto fits = [](double v) { return std::isfinite(v) && v >= 10.0 && v <= 2000.0; };
        if (!fits(w) || !fits(h)) return std::unexpected(invalid("trimWidth and trimHeight must be between 10 and 2000 mm"));
        const double wp = w * PT_PER_MM, hp = h * PT_PER_MM;
        // The 0.01 point of slack lets a trim equal to the page pass in spite of rounding in the
        // conversion from millimetres.
        if (wp > r.width + 0.01 || hp > r.height + 0.01)
            return std::unexpected(invalid("the trim size is larger than the PDF page"));
        // A given size has no position, so it is centred: 210 mm on a page 230 mm wide leaves 10
        // mm on either side. The entire page is then the reference for the bleed.
        t = {(r.width - wp) / 2, (r.height - hp) / 2, wp, hp};
        ref = whole;
        source = "given";
    } else if (!same_box(*trim, whole, 0.01)) {
        t = *trim;
        // A bleed box that coincides with the trim box would give four zeros, so the margins are
        // then measured out to the page edge instead.
        ref = same_box(*bleed, *trim, 0.01) ? whole : *bleed;
        source = "trimBox";
    } else {
        return std::unexpected(invalid(
            said("this PDF doesn't say its trim size (no TrimBox): give trimWidth and trimHeight (mm); the page is {} "
                 "× {} mm",
                 decimal(r.width / PT_PER_MM, 1), decimal(r.height / PT_PER_MM, 1))));
    }
    // The margins go near and far side along y, then near and far side along x. With a trim at dx
    // 20, 100 wide, in a reference at dx 10, 120 wide, the last two are 10 and 130 - 120 = 10
    // points.
    std::array<double, 4> m = {t.dy - ref.dy, (ref.dy + ref.height) - (t.dy + t.height), t.dx - ref.dx,
                               (ref.dx + ref.width) - (t.dx + t.width)};
    // A trim that reaches outside the reference gives a negative margin, which counts as 0.
    // Rounding to a tenth of a millimetre also turns 0.04 mm into 0, so the test for no bleed
    // below can compare exactly.
    for (double& v : m) v = round1(std::max(v / PT_PER_MM, 0.0));
    json::Value warning = nullptr;
    // Tested before the values are limited below; afterwards no side could exceed the maximum and
    // the warning would never be given.
    if (std::ranges::any_of(m, [](double v) { return v > MAX_BLEED_MM; }))
        warning = "more than 20 mm around the trim: the template probably holds crop marks; the bleed is limited to "
                  "20 mm, check it against the printer's specifications";
    else if (std::ranges::all_of(m, [](double v) { return v == 0.0; }))
        warning = "no bleed around the trim in this template";
    for (double& v : m) v = std::min(v, MAX_BLEED_MM);
    r.bleed_mm = m;
    r.trim = t;
    r.trim_w_mm = round1(t.width / PT_PER_MM);
    r.trim_h_mm = round1(t.height / PT_PER_MM);
    r.result = json::Value{{"trimWidth", finite_or_null(r.trim_w_mm)},
                           {"trimHeight", finite_or_null(r.trim_h_mm)},
                           {"bleed", {m[0], m[1], m[2], m[3]}},
                           {"source", source},
                           {"warning", warning},
                           {"pdfPages", count}};
    // The buffer is moved out, so this has to follow the last use of `bytes`. The shared pointer
    // lets the asset hold the same data without a copy of the file.
    r.bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    return r;
}

// A path that ends in a separator has an empty file name; the path itself is used then, so that
// the asset still has a name.
std::string file_name(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return json::utf8::repair(name.empty() ? path : name);
}

// Rounds to a whole count from 1 up to the largest 32-bit value: 595.28 gives 595 and 0.3 gives 1.
// The negated test also sends NaN to 1, and the upper limit matters because converting a double
// that doesn't fit is undefined.
std::uint32_t pixels(double v) {
    const double r = std::round(v);
    if (!(r >= 1.0)) return 1;
    return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

// The guide layer, found by name or made the topmost layer.
doc::LayerId guide_layer(doc::Document& d) {
    // A layer that already has the name is returned as it is, with whatever visibility, lock and
    // print settings it has now.
    for (const doc::Layer& l : d.layers)
        if (l.name == LAYER_NAME) return l.id;
    doc::Layer layer;
    // nextId holds the last number handed out, so it is raised before use, as for the asset and
    // the items below.
    layer.id = doc::LayerId{++d.nextId};
    layer.name = std::string(LAYER_NAME);
    layer.color = {100, 188, 221};
    layer.visible = layer.locked = layer.showGuides = true;
    layer.printable = layer.suppressWrapWhenHidden = false;
    d.layers.mut().insert(d.layers.mut().begin(), layer);
    return layer.id;
}

}  // namespace quendrel_printer

using namespace quendrel_printer;

EngineResult<json::Value> printer_template(Session& session, const json::Value& params) {
    auto read = read_template(params);
    if (!read) return std::unexpected(read.error());
    Reading& r = *read;
    // With `apply` false the command only reports what it read, and this comes before the document
    // is looked up, so it works with none open.
    if (!bool_or(params, "apply", true)) return r.result;
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const double w = r.trim_w_mm * PT_PER_MM, h = r.trim_h_mm * PT_PER_MM;
    const doc::DocSettings& settings = state->doc->settings;
    // Document setup runs only when a side is off by more than 0.05 point, so a page that already
    // matches isn't laid out again. It comes before the edit below, and its failure ends the
    // command with the bleed and guides untouched.
    if (std::abs(settings.pageWidth - w) > 0.05 || std::abs(settings.pageHeight - h) > 0.05)
        if (auto resized = session.execute(
                "layout.documentSetup",
                {{"width", w}, {"height", h}, {"adjustLayout", bool_or(params, "adjustLayout", true)}});
            !resized)
            return std::unexpected(resized.error());
    const bool guide = bool_or(params, "guide", true);
    // The path is present here, since read_template has already refused parameters without one.
    const std::string path = *str_param(params, "path");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (std::size_t i = 0; i < 4; ++i) d.settings.mut().bleed[i] = r.bleed_mm[i] * PT_PER_MM;
        // The ids are gathered first because remove_item changes the very item lists this loop
        // walks.
        std::vector<doc::ItemId> old;
        for (const auto& spread : d.spreads)
            for (const auto& item : spread->items)
                if (item->label == PRINTER_TEMPLATE) old.push_back(item->id);
        for (const doc::ItemId id : old) {
            auto gone = d.remove_item(id);
            if (!gone) return std::unexpected(EngineError(gone.error()));
            // The guides of one run share a single asset, which goes with them, so running the
            // command again doesn't pile up copies of the PDF.
            if (const doc::Graphic* g = (*gone)->content.graphic()) d.assets.erase(g->asset);
        }
        // The old guides are gone by now, so `guide` false also serves to take them out while page
        // size and bleed still follow the template.
        if (!guide) return r.result;
        const doc::LayerId layer = guide_layer(d);
        doc::Asset asset;
        asset.id = doc::AssetId{++d.nextId};
        asset.name = file_name(path);
        asset.mime = "application/pdf";
        asset.link = path;
        asset.bytes = r.bytes;
        asset.pixels = std::array<std::uint32_t, 2>{pixels(r.width), pixels(r.height)};
        asset.page = r.page;
        // Kept aside because the asset is moved into the map on the next line, and each guide
        // needs its id.
        const doc::AssetId asset_id = asset.id;
        d.assets[asset_id] = std::make_shared<doc::Asset>(std::move(asset));
        for (std::size_t s = 0; s < d.spreads.size(); ++s) {
            // A copy of the page list, because insert_item changes the spread while the loop runs.
            const std::vector<doc::Page> pages = d.spreads[s]->pages;
            for (const doc::Page& p : pages) {
                // Shifts the template so that its trim corner falls on the page corner. With
                // trim.dx 28 and a page at x 595, the rectangle starts at 567 and the trim at 567
                // + 28 = 595. Its size is that of the PDF page, so bleed and marks hang over the
                // edge.
                const geom::Rect rect{p.x - r.trim.dx, -r.trim.dy, p.x - r.trim.dx + r.width, -r.trim.dy + r.height};
                doc::Item item = doc::Item::new_(doc::ItemId{++d.nextId}, layer, doc::Shape::Rectangle,
                                                 geom::shapes::rectangle(rect));
                item.label = std::string(PRINTER_TEMPLATE);
                item.name = std::string(GUIDE_NAME);
                item.opacity = 0.5f;
                item.locked = true;
                // Set on the item too, because a layer found by name may have been made printable.
                item.nonprinting = true;
                doc::Graphic g;
                g.asset = asset_id;
                g.size = {r.width, r.height};
                // Frame and graphic share origin and size, so the PDF page shows at its natural
                // scale; a scale here would put its trim out of line with the page.
                g.xf = geom::Affine::translate({rect.x0, rect.y0});
                g.fitAlign = 4;
                g.autoFit = doc::Fitting::None;
                item.content = g;
                if (auto put = d.insert_item(doc::SpreadRef::doc(s), std::move(item)); !put)
                    return std::unexpected(EngineError(put.error()));
            }
        }
        return r.result;
    });
}

}  // namespace brivane::engine::cmd::quendrel
