// Document setup and page sizes by command: the document-wide page size, page count, first page
// number, facing pages, binding, intent, bleed and slug; and pages given a size of their own.
// Objects follow a size change through the layout adjustment or their pages' liquid rules.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/new_document.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/layout_rows.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/liquid.h"
#include "engine/cmd/object.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::layout {

namespace {

constexpr std::string_view SETUP = "layout.documentSetup";
constexpr std::string_view PAGE_SIZE = "layout.pageSize";

constexpr std::uint64_t MAX_PAGES = 9999;
// No page is smaller than this, so margin boxes, liquid rules and exporters never meet a page
// of size 0 or less.
constexpr double MIN_PAGE_SIDE = PAGE_SIDE_LEAST;

// A number for all four sides, or four numbers; each at least 0. Anything else is none.
std::optional<std::array<double, 4>> sides_param(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v) return std::nullopt;
    if (auto all = number_param(params, key)) {
        const double n = std::max(*all, 0.0);
        return std::array<double, 4>{n, n, n, n};
    }
    if (!v->is_array() || v->size() != 4) return std::nullopt;
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const json::Value& e = (*v)[i];
        if (!e.is_number() || !std::isfinite(e.get<double>())) return std::nullopt;
        out[i] = std::max(e.get<double>(), 0.0);
    }
    return out;
}

// A length of a page side: at least MIN_PAGE_SIDE.
std::optional<double> side_param(const json::Value& params, std::string_view key) {
    if (auto v = number_param(params, key)) return std::max(*v, MIN_PAGE_SIDE);
    return std::nullopt;
}

// Where a page stands now: its document spread, its index there and its x.
struct PagePlace {
    std::size_t spread = 0;
    std::size_t index = 0;
    double x = 0.0;
};

std::optional<PagePlace> find_page(const doc::Document& d, doc::PageId id) {
    for (std::size_t s = 0; s < d.spreads.size(); ++s)
        for (std::size_t i = 0; i < d.spreads[s]->pages.size(); ++i)
            if (d.spreads[s]->pages[i].id == id) return PagePlace{s, i, d.spreads[s]->pages[i].x};
    return std::nullopt;
}

// The first page a new size left with no room inside its margins, which had room before (a page
// that had none keeps its margins as they came): said of the side that took the room.
std::optional<Said> size_left_no_room(const doc::Document& before, const doc::Document& after) {
    std::vector<doc::PageId> had_room;
    for (const auto* list : {&before.spreads, &before.parents})
        for (const doc::Shared<doc::Spread>& spread : *list)
            for (const doc::Page& p : spread->pages)
                if (!doc::margins_leave_no_room(p.margins, p.width, p.height)) had_room.push_back(p.id);
    for (const auto* list : {&after.spreads, &after.parents})
        for (const doc::Shared<doc::Spread>& spread : *list)
            for (const doc::Page& p : spread->pages)
                if (std::ranges::find(had_room, p.id) != had_room.end())
                    if (auto why = side_left_no_room(p.margins, p.width, p.height)) return why;
    return std::nullopt;
}

EngineResult<json::Value> document_setup_cmd(Session& session, const json::Value& params) {
    if (!params.is_object() || params.empty()) {
        const DocState* state = session.active_state();
        if (!state) return std::unexpected(EngineError::no_document());
        return document_setup(*state->doc);
    }
    const std::optional<std::array<double, 4>> bleed = sides_param(params, "bleed");
    const std::optional<std::array<double, 4>> slug = sides_param(params, "slug");
    std::optional<doc::Intent> intent;
    if (const json::Value* v = member(params, "intent"); v && v->is_string())
        if (auto read = json::from_value<doc::Intent>(*v)) intent = *read;
    std::optional<std::uint64_t> pages;
    if (auto n = id_param(params, "pages")) pages = std::clamp<std::uint64_t>(*n, 1, MAX_PAGES);
    const json::Value* adjust_value = member(params, "adjustLayout");
    const bool adjust = adjust_value && adjust_value->is_boolean() && adjust_value->get<bool>();

    const DocState* acting = session.active_state();
    const DocPtr before = acting ? acting->doc : nullptr;
    auto done = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        std::vector<MarginBox> old;
        if (adjust) old = margin_boxes(d);
        if (const json::Value* v = member(params, "facingPages"); v && v->is_boolean())
            d.settings.mut().facingPages = v->get<bool>();
        if (auto binding = str_param(params, "binding")) d.settings.mut().rightToLeftBinding = *binding == "rightToLeft";
        if (bleed) d.settings.mut().bleed = *bleed;
        if (slug) d.settings.mut().slug = *slug;
        if (intent) d.settings.mut().intent = *intent;

        if (auto start = id_param(params, "startPage")) {
            // Beyond the stored width the number stays at its largest value rather than wrap.
            const auto number = static_cast<std::uint32_t>(
                std::clamp<std::uint64_t>(*start, 1, std::numeric_limits<std::uint32_t>::max()));
            auto& sections = d.sections.mut();
            auto it = std::ranges::find_if(sections, [](const doc::Section& s) { return s.start == 0; });
            if (it == sections.end()) it = sections.insert(sections.begin(), doc::Section{});
            it->startNumber = number;
        }

        if (pages) {
            const std::uint64_t n = page_total(d);
            if (*pages > n) {
                std::optional<doc::SpreadId> parent;
                std::optional<std::uint64_t> after;
                if (n > 0) {
                    after = n - 1;
                    const PageAt last = *locate_page(d, n - 1);
                    parent = d.spreads[last.spread]->pages[last.page].parent;
                }
                if (auto made = d.insert_pages(after, *pages - n, parent); !made)
                    return std::unexpected(EngineError::from(made.error()));
            } else if (*pages < n) {
                std::vector<std::uint64_t> doomed;
                for (std::uint64_t i = *pages; i < n; ++i) doomed.push_back(i);
                if (auto done = d.delete_pages(doomed); !done) return std::unexpected(EngineError::from(done.error()));
            }
        }

        const std::optional<double> width = side_param(params, "width");
        const std::optional<double> height = side_param(params, "height");

        // The pages with a rule and their rectangles, before any size changes.
        struct Liquid {
            doc::PageId id;
            geom::Rect rect;
            double x = 0.0;  // its x just before the repagination
        };
        std::vector<Liquid> liquid;
        if (!adjust)
            for (const doc::Shared<doc::Spread>& spread : d.spreads)
                for (const doc::Page& p : spread->pages)
                    if (p.liquid != doc::LiquidRule::Off) liquid.push_back({p.id, {p.x, 0.0, p.x + p.width, p.height}});

        if (width || height) {
            if (width) d.settings.mut().pageWidth = *width;
            if (height) d.settings.mut().pageHeight = *height;
            for (auto* list : {&d.spreads, &d.parents})
                for (std::size_t i = 0; i < list->size(); ++i) {
                    doc::Spread& s = doc::make_mut(list->mut(i));
                    for (doc::Page& p : s.pages) {
                        p.width = d.settings->pageWidth;
                        p.height = d.settings->pageHeight;
                    }
                    doc::page::place(s.pages);
                }
        }

        for (Liquid& page : liquid)
            if (auto at = find_page(d, page.id)) page.x = at->x;
        if (auto done = d.repaginate(); !done) return std::unexpected(EngineError::from(done.error()));

        if (adjust) {
            adjust_layout(d, old);
        } else {
            // Each page found again by id, its old rectangle moved as far as the regrouping moved
            // the page, so that the rule carries the page's own objects.
            for (const Liquid& page : liquid) {
                const auto at = find_page(d, page.id);
                if (!at) continue;
                const double shift = at->x - page.x;
                const geom::Rect rect{page.rect.x0 + shift, page.rect.y0, page.rect.x1 + shift, page.rect.y1};
                liquid::apply(d, doc::SpreadRef::doc(at->spread), at->index, rect);
            }
        }
        if (!finite_layout(d)) return std::unexpected(bad(SETUP, "result out of range"));
        if (before)
            if (auto why = size_left_no_room(*before, d)) return std::unexpected(bad(SETUP, std::move(*why)));
        if (!numbering_fits(d)) return std::unexpected(bad(SETUP, std::string(NUMBERING_LIMIT)));
        return document_setup(d);
    });
    // 0 pages is one, past the most a document holds is that most; the answer says so.
    if (done) put_warning(*done, clamp_warning("pages", params, 1.0, double(MAX_PAGES)));
    return done;
}

EngineResult<json::Value> page_size(Session& session, const json::Value& params) {
    const json::Value* list = member(params, "pages");
    const std::vector<std::uint64_t> pages = list ? index_list(*list) : std::vector<std::uint64_t>{};
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::uint64_t total = page_total(*state->doc);
    if (pages.empty() || std::ranges::any_of(pages, [&](std::uint64_t p) { return p == 0 || p > total; }))
        return std::unexpected(bad(PAGE_SIZE, "give `pages` (1-based)"));
    std::optional<double> width = number_param(params, "width");
    std::optional<double> height = number_param(params, "height");
    if (auto preset = str_param(params, "preset")) {
        const auto found = doc::NewDocument::from_preset(*preset);
        if (!found) return std::unexpected(bad(PAGE_SIZE, said("no preset `{}`", *preset)));
        width = found->width;
        height = found->height;
    }
    const DocPtr before = state->doc;
    auto done = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        resize_pages(d, pages, width, height);
        if (!finite_layout(d)) return std::unexpected(bad(PAGE_SIZE, "result out of range"));
        if (auto why = size_left_no_room(*before, d)) return std::unexpected(bad(PAGE_SIZE, std::move(*why)));
        return json::Value{{"pages", pages.size()}};
    });
    // A side below the shortest a page takes is that shortest (past the longest was refused);
    // the answer says so.
    if (done && !str_param(params, "preset"))
        for (std::string_view side : {"width", "height"})
            put_warning(*done, clamp_warning(side, params, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT));
    return done;
}

}  // namespace

bool finite_layout(const doc::Document& d) {
    for (const auto* list : {&d.spreads, &d.parents})
        for (const doc::Shared<doc::Spread>& spread : *list) {
            for (const doc::Page& p : spread->pages) {
                if (!std::isfinite(p.x) || !std::isfinite(p.width) || !std::isfinite(p.height)) return false;
                for (const doc::Guide& g : p.guides)
                    if (!std::isfinite(g.position)) return false;
            }
            for (const doc::Shared<doc::Item>& item : spread->items)
                if (!object::finite_item(*item)) return false;
        }
    return true;
}

json::Value document_setup(const doc::Document& d) {
    const doc::DocSettings& s = d.settings;
    std::uint32_t start = 1;
    for (const doc::Section& section : d.sections)
        if (section.start == 0) {
            start = section.startNumber.value_or(1);
            break;
        }
    const auto length = [](double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); };
    const auto four = [&](const std::array<double, 4>& a) {
        return json::Value::array({length(a[0]), length(a[1]), length(a[2]), length(a[3])});
    };
    return json::Value{{"width", length(s.pageWidth)},
                       {"height", length(s.pageHeight)},
                       {"pages", page_total(d)},
                       {"startPage", start},
                       {"facingPages", s.facingPages},
                       {"binding", s.rightToLeftBinding ? "rightToLeft" : "leftToRight"},
                       {"intent", json::to_value(s.intent)},
                       {"bleed", four(s.bleed)},
                       {"slug", four(s.slug)}};
}

void resize_pages(doc::Document& d, std::span<const std::uint64_t> numbers, std::optional<double> width,
                  std::optional<double> height) {
    if (numbers.empty()) return;
    // Resizing moves pages within their spreads, never between them: the pages are placed once
    // (a walk from the first spread for each page would cost the pages squared).
    const std::vector<PageAt> places = page_places(d);
    std::vector<PageAt> pages;
    pages.reserve(numbers.size());
    for (const std::uint64_t number : numbers)
        if (number != 0 && number <= places.size()) pages.push_back(places[number - 1]);
    resize_pages_at(d, pages, width, height);
}

void resize_pages_at(doc::Document& d, std::span<const PageAt> pages, std::optional<double> width,
                     std::optional<double> height) {
    if (width) width = std::max(*width, MIN_PAGE_SIDE);
    if (height) height = std::max(*height, MIN_PAGE_SIDE);
    // The bounds of the items of the spread last resized, kept up to date as its items move, so
    // that its other pages read them rather than every item's outline again.
    std::optional<std::size_t> boxed;
    std::vector<geom::Rect> boxes;
    for (const PageAt& at : pages) {
        doc::Spread& spread = doc::make_mut(d.spreads.mut(at.spread));
        if (boxed != at.spread) {
            boxes.clear();
            for (const doc::Shared<doc::Item>& item : spread.items) boxes.push_back(item->bounds());
            boxed = at.spread;
        }
        std::vector<double> old_x, old_w;
        for (const doc::Page& p : spread.pages) {
            old_x.push_back(p.x);
            old_w.push_back(p.width);
        }
        doc::Page& page = spread.pages[at.page];
        const double w0 = page.width, h0 = page.height;
        double dw = 0.0;
        if (width) {
            page.width = *width;
            dw = *width - w0;
        }
        if (height) page.height = *height;
        doc::page::place(spread.pages);
        // A left page grows or shrinks on its outer side: the spine stays.
        if (page.side == doc::PageSide::Left && dw != 0.0)
            for (doc::Page& p : spread.pages) p.x -= dw;

        std::vector<double> shift;
        for (std::size_t k = 0; k < spread.pages.size(); ++k) shift.push_back(spread.pages[k].x - old_x[k]);
        for (std::size_t i = 0; i < spread.items.size(); ++i) {
            doc::Shared<doc::Item>& item = spread.items[i];
            const double c = boxes[i].center().x;
            for (std::size_t k = 0; k < old_x.size(); ++k) {
                if (!(old_x[k] <= c && c < old_x[k] + old_w[k])) continue;
                if (shift[k] != 0.0) {
                    doc::make_mut(item).xf.m[4] += shift[k];
                    boxes[i] = item->bounds();
                }
                break;
            }
        }
        for (std::size_t k = 0; k < spread.pages.size(); ++k) {
            if (shift[k] == 0.0) continue;
            for (doc::Guide& g : spread.pages[k].guides)
                if (g.orientation == doc::Orientation::Vertical) g.position += shift[k];
        }
        const geom::Rect old{page.x, 0.0, page.x + w0, h0};
        liquid::apply(d, doc::SpreadRef::doc(at.spread), at.page, old, boxes);
    }
}

CommandSpec document_setup_row() {
    return {.shortcut = "Cmd+Alt+P",
            .id = SETUP,
            .label = "Document Setup…",
            .menu = {"File"},
            .params = "{width?: number, height?: number, pages?: count (whole, clamped to 1–9999, and the answer "
                      "says so), startPage?: 1–4294967295 (whole), facingPages?: bool, binding?: leftToRight|rightToLeft, "
                      "intent?: print|web|mobile, bleed?: number|[top, "
                      "bottom, inside, outside], slug?: number|[top, bottom, inside, outside], "
                      "adjustLayout?: bool (objects follow the new page size)} → the document setup",
            .enabled = has_doc,
            .run = document_setup_cmd,
            .logged = true,
            .edits = true};
}

CommandSpec page_size_row() {
    return {.id = PAGE_SIZE,
            .label = "Page Size",
            .params = "{pages: [1-based page numbers], width?: number, height?: number, preset?: "
                      "\"A4\"|\"Letter\"|…} — pages of their own size (Page tool); objects on the pages keep their "
                      "place on them",
            .enabled = has_doc,
            .run = page_size,
            .logged = true,
            .edits = true};
}

}  // namespace brivane::engine::cmd::layout
