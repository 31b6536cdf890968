// Liquid-layout commands (page rules, object settings, liquid guides), the routine that carries
// a page's objects by its rule when the page changes size, and alternate layouts.

#include "engine/cmd/liquid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/lengths.h"
#include "engine/cmd/object.h"
#include "engine/session.h"

namespace brivane::engine::cmd::liquid {

namespace {

constexpr std::string_view PAGE_RULE = "liquid.pageRule";
constexpr std::string_view OBJECT = "liquid.object";
constexpr std::string_view GUIDE = "guide.liquid";
constexpr std::string_view ALTERNATE = "layout.createAlternate";

// Old page rectangles narrower or lower than this carry nothing; items narrower or lower than
// ITEM_MIN are never moved (a rule line keeps its place).
constexpr double PAGE_MIN = 1e-6;
constexpr double ITEM_MIN = 1e-9;
// An object stretched between two pins on a page shrunk below their distances keeps this extent
// rather than turning inside out (a negative extent mirrors it).
constexpr double RESIZED_MIN = 1.0;

constexpr std::array<std::pair<std::string_view, doc::LiquidRule>, 5> RULES{{
    {"off", doc::LiquidRule::Off},
    {"scale", doc::LiquidRule::Scale},
    {"reCenter", doc::LiquidRule::ReCenter},
    {"guideBased", doc::LiquidRule::GuideBased},
    {"objectBased", doc::LiquidRule::ObjectBased},
}};

std::optional<bool> flag(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

geom::Rect from_centre(geom::Point c, double w, double h) {
    return {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
}

// One axis of the object-based rule: the item's edges `near` and `far` on a page whose edges go
// from old_near..old_far to new_near..new_far.
std::pair<double, double> object_axis(double near, double far, bool pin_near, bool pin_far, bool resize, double factor,
                                      double old_near, double old_far, double new_near, double new_far) {
    const double size = far - near;
    const double sized = resize ? size * factor : size;
    const double kept_near = new_near + (near - old_near);
    const double kept_far = new_far - (old_far - far);
    if (pin_near && pin_far) {
        if (resize) {
            // The near pin holds when the page is too small for both.
            if (kept_far - kept_near < RESIZED_MIN) return {kept_near, kept_near + RESIZED_MIN};
            return {kept_near, kept_far};
        }
        const double centre = (kept_near + kept_far) / 2;
        return {centre - size / 2, centre + size / 2};
    }
    if (pin_near) return {kept_near, kept_near + sized};
    if (pin_far) return {kept_far - sized, kept_far};
    const double centre = new_near + factor * ((near + far) / 2 - old_near);
    return {centre - sized / 2, centre + sized / 2};
}

// Changes one item so that its box B becomes B2 under `rule`; false when it can't (no inverse,
// or a result that is not finite), leaving `item` to be dropped.
bool carry(doc::Item& item, doc::LiquidRule rule, const geom::Rect& b, const geom::Rect& b2) {
    const double kx = b2.width() / b.width();
    const double ky = b2.height() / b.height();
    const geom::Affine m{kx, 0.0, 0.0, ky, b2.x0 - kx * b.x0, b2.y0 - ky * b.y0};
    if (!m.is_finite()) return false;
    if (rule == doc::LiquidRule::Scale) {
        // Stroke weights keep their drawn width.
        if (!object::scale_item(item, m, false, std::abs(kx))) return false;
    } else if (!object::reframe(item, m, geom::Point{0.0, 0.0})) {  // the picture kept from the top-left corner
        return false;
    }
    return object::finite_item(item);
}

// What `carry` may change in an item that is not a group, kept to put back when the carry
// fails: far less to copy than the whole item.
struct CarriedParts {
    geom::PathData path;
    geom::Affine xf;
    std::optional<std::array<double, 4>> gradient;
    double weight = 0.0;
    std::optional<geom::Affine> graphic;

    explicit CarriedParts(const doc::Item& item)
        : path(item.path), xf(item.xf), gradient(item.fill.gradientVector), weight(item.stroke.weight) {
        if (const doc::Graphic* g = item.content.graphic()) graphic = g->xf;
    }
    void restore(doc::Item& item) && {
        item.path = std::move(path);
        item.xf = xf;
        item.fill.gradientVector = gradient;
        item.stroke.weight = weight;
        if (doc::Graphic* g = item.content.graphic(); g && graphic) g->xf = *graphic;
    }
};

// ---- handlers

EngineResult<json::Value> page_rule(Session& session, const json::Value& params) {
    auto rule = rule_param(params, PAGE_RULE);
    if (!rule) return std::unexpected(rule.error());
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    std::vector<std::uint64_t> pages;
    if (const json::Value* list = member(params, "pages"); list && list->is_array()) {
        pages = index_list(*list);
    } else {
        const std::uint64_t total = layout::page_total(*state->doc);
        for (std::uint64_t n = 1; n <= total; ++n) pages.push_back(n);
    }
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (std::uint64_t n : pages) {
            if (n == 0) continue;
            const auto at = layout::locate_page(d, n - 1);
            if (!at) continue;
            doc::make_mut(d.spreads.mut(at->spread)).pages[at->page].liquid = *rule;
        }
        return json::Value{{"pages", pages.size()}};
    });
}

EngineResult<json::Value> object_settings(Session& session, const json::Value& params) {
    auto listed = targets(session, params);
    if (!listed) return std::unexpected(listed.error());
    const std::vector<doc::ItemId> ids = std::move(*listed);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        for (doc::ItemId id : ids) {
            doc::Item* item = d.item_mut(id);
            if (!item) continue;
            doc::ObjectLiquid s = item->liquid.value_or(doc::ObjectLiquid{.resizeWidth = true, .resizeHeight = true});
            if (auto v = flag(params, "resizeWidth")) s.resizeWidth = *v;
            if (auto v = flag(params, "resizeHeight")) s.resizeHeight = *v;
            if (auto v = flag(params, "pinTop")) s.pinTop = *v;
            if (auto v = flag(params, "pinBottom")) s.pinBottom = *v;
            if (auto v = flag(params, "pinLeft")) s.pinLeft = *v;
            if (auto v = flag(params, "pinRight")) s.pinRight = *v;
            item->liquid = s;
        }
        return json::Value{{"objects", ids.size()}};
    });
}

EngineResult<json::Value> guide_liquid(Session& session, const json::Value& params) {
    const doc::SpreadRef at = spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
    const std::uint64_t page = id_param(params, "page").value_or(0);
    const std::optional<std::uint64_t> index = id_param(params, "index");
    if (!index) return std::unexpected(bad(GUIDE, "`index` required"));
    const bool on = flag(params, "on").value_or(true);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Spread* spread = d.spread_mut(at);
        if (!spread) return std::unexpected(bad(GUIDE, "no such spread"));
        if (page >= spread->pages.size() || *index >= spread->pages[static_cast<std::size_t>(page)].guides.size())
            return std::unexpected(bad(GUIDE, "no such guide"));
        spread->pages[static_cast<std::size_t>(page)].guides[static_cast<std::size_t>(*index)].liquid = on;
        return json::Value(nullptr);
    });
}

}  // namespace

EngineResult<doc::LiquidRule> rule_param(const json::Value& params, std::string_view id) {
    const json::Value* v = member(params, "rule");
    if (!v) return doc::LiquidRule::Off;
    if (v->is_string())
        for (const auto& [name, rule] : RULES)
            if (v->get_ref<const std::string&>() == name) return rule;
    return std::unexpected(bad(id, "`rule`: off|scale|reCenter|guideBased|objectBased"));
}

namespace {

// `apply`, reading and keeping `boxes` when given.
void apply_to(doc::Document& d, doc::SpreadRef at, std::size_t index, const geom::Rect& old,
              std::vector<geom::Rect>* boxes) {
    const doc::Spread* spread = d.spread(at);
    if (!spread || index >= spread->pages.size()) return;
    if (boxes && boxes->size() != spread->items.size()) boxes = nullptr;
    const doc::Page& page = spread->pages[index];
    const doc::LiquidRule rule = page.liquid;
    if (rule == doc::LiquidRule::Off) return;
    const geom::Rect n{page.x, 0.0, page.x + page.width, page.height};
    if (n == old) return;
    const double wo = old.width(), ho = old.height();
    if (!(wo >= PAGE_MIN) || !(ho >= PAGE_MIN)) return;
    const double wn = n.width(), hn = n.height();
    const double sx = wn / std::max(wo, ITEM_MIN);
    const double sy = hn / std::max(ho, ITEM_MIN);
    const double s = std::fmin(wn / wo, hn / ho);  // fmin passes over a ratio that is not a number
    const geom::Point co = old.center();
    const geom::Point cn{(n.x0 + n.x1) / 2, hn / 2};

    std::vector<double> vertical, horizontal;
    for (const doc::Guide& g : page.guides)
        if (g.liquid) (g.orientation == doc::Orientation::Vertical ? vertical : horizontal).push_back(g.position);

    // The page's items by the old x-range; the outer pages also take the pasteboard beside them.
    constexpr double INF = std::numeric_limits<double>::infinity();
    const double lo = index == 0 ? -INF : old.x0;
    const double hi = index + 1 == spread->pages.size() ? INF : old.x1;
    // By index in the spread's own list: finding each by id would walk the document once an item.
    // Each with its box, read once.
    std::vector<std::pair<std::size_t, geom::Rect>> owned;
    for (std::size_t k = 0; k < spread->items.size(); ++k) {
        const geom::Rect b = boxes ? (*boxes)[k] : spread->items[k]->bounds();
        const double cx = b.center().x;
        if (cx >= lo && cx < hi) owned.emplace_back(k, b);
    }

    const auto crosses = [](const std::vector<double>& lines, double a, double b) {
        return std::ranges::any_of(lines, [&](double p) { return p > a && p < b; });
    };
    doc::Spread* changing = nullptr;
    for (const auto& [k, b] : owned) {
        const doc::Item* found = spread->items[k].get();
        const double w = b.width(), h = b.height();
        if (!(w >= ITEM_MIN) || !(h >= ITEM_MIN)) continue;
        const geom::Point c = b.center();
        geom::Rect b2;
        switch (rule) {
        case doc::LiquidRule::Scale:
            b2 = from_centre({cn.x + s * (c.x - co.x), cn.y + s * (c.y - co.y)}, s * w, s * h);
            break;
        case doc::LiquidRule::ReCenter:
            b2 = {b.x0 + (cn.x - co.x), b.y0 + (cn.y - co.y), b.x1 + (cn.x - co.x), b.y1 + (cn.y - co.y)};
            break;
        case doc::LiquidRule::GuideBased:
            b2 = from_centre({n.x0 + sx * (c.x - old.x0), sy * (c.y - old.y0)},
                             crosses(vertical, b.x0, b.x1) ? sx * w : w, crosses(horizontal, b.y0, b.y1) ? sy * h : h);
            break;
        case doc::LiquidRule::ObjectBased: {
            const doc::ObjectLiquid o =
                found->liquid.value_or(doc::ObjectLiquid{.resizeWidth = true, .resizeHeight = true});
            const auto [x0, x1] =
                object_axis(b.x0, b.x1, o.pinLeft, o.pinRight, o.resizeWidth, sx, old.x0, old.x1, n.x0, n.x1);
            const auto [y0, y1] =
                object_axis(b.y0, b.y1, o.pinTop, o.pinBottom, o.resizeHeight, sy, old.y0, old.y1, 0.0, hn);
            b2 = {x0, y0, x1, y1};
            break;
        }
        case doc::LiquidRule::Off:
            return;
        }
        if (b2 == b) continue;
        if (changing && !found->content.group() && changing->items[k].use_count() == 1) {
            // Held by this spread alone (once the spread is written, an item the edit made or
            // copied before): carried in place rather than through a copy of the whole item.
            doc::Item& item = doc::make_mut(changing->items[k]);
            CarriedParts was(item);
            if (!carry(item, rule, b, b2)) std::move(was).restore(item);
            else if (boxes) (*boxes)[k] = item.bounds();
            continue;
        }
        doc::Item changed = *found;
        if (!carry(changed, rule, b, b2)) continue;
        if (!changing) {
            changing = d.spread_mut(at);
            spread = changing;
        }
        doc::Item& item = doc::make_mut(changing->items[k]);
        item = std::move(changed);
        if (boxes) (*boxes)[k] = item.bounds();
    }
}

}  // namespace

void apply(doc::Document& d, doc::SpreadRef at, std::size_t index, const geom::Rect& old) {
    apply_to(d, at, index, old, nullptr);
}

void apply(doc::Document& d, doc::SpreadRef at, std::size_t index, const geom::Rect& old,
           std::vector<geom::Rect>& boxes) {
    apply_to(d, at, index, old, &boxes);
}

EngineResult<json::Value> create_alternate(Session& session, const json::Value& params) {
    const std::string name = str_param(params, "name").value_or("Alternate");
    const std::optional<double> width = number_param(params, "width");
    if (!width) return std::unexpected(bad(ALTERNATE, "`width` required"));
    const std::optional<double> height = number_param(params, "height");
    if (!height) return std::unexpected(bad(ALTERNATE, "`height` required"));
    std::optional<doc::LiquidRule> rule;
    if (member(params, "rule")) {
        auto read = rule_param(params, ALTERNATE);
        if (!read) return std::unexpected(read.error());
        rule = *read;
    }
    if (!session.active_state()) return std::unexpected(EngineError::no_document());

    auto done = session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        const std::uint64_t n = layout::page_total(d);
        const doc::Document source = d.clone();
        if (n > 0) {
            const layout::PageAt last = *layout::locate_page(source, n - 1);
            const std::optional<doc::SpreadId> parent = source.spreads[last.spread]->pages[last.page].parent;
            if (auto made = d.insert_pages(n - 1, n, parent); !made)
                return std::unexpected(EngineError::from(made.error()));
        }
        // Adding objects never moves a page, so both documents' pages are placed once.
        const std::vector<layout::PageAt> sources = layout::page_places(source), targets = layout::page_places(d);
        // The centres of the items of the source spread last read, for each of its pages.
        std::optional<std::size_t> centred;
        std::vector<double> centres;
        // The new pages of the spread being filled, resized at the new size once it holds all its
        // copies, while they are at hand: resizing a spread's pages moves only that spread's
        // pages and items, so this is the same as resizing every new page after all the copies.
        std::vector<layout::PageAt> filled;
        for (std::uint64_t i = 0; i < n; ++i) {
            const layout::PageAt from = sources[i];
            if (n + i >= targets.size()) return std::unexpected(bad(ALTERNATE, "insert failed"));
            const layout::PageAt to = targets[n + i];
            const doc::Spread& spread = *source.spreads[from.spread];
            const doc::Page& p = spread.pages[from.page];
            if (centred != from.spread) {
                centres.clear();
                for (const doc::Shared<doc::Item>& item : spread.items) centres.push_back(item->bounds().center().x);
                centred = from.spread;
            }

            // The page's objects; the outer pages also take the pasteboard beside them. They are
            // copied from the spread's list as they are, never looked up by id.
            std::vector<const doc::Item*> objects;
            for (std::size_t k = 0; k < spread.items.size(); ++k) {
                const double c = centres[k];
                const bool after_start = from.page == 0 || p.x <= c;
                const bool before_end = from.page + 1 == spread.pages.size() || c < p.x + p.width;
                if (after_start && before_end) objects.push_back(spread.items[k].get());
            }

            // The copy's spread is opened for writing once a page, not once an item.
            doc::Spread& into = doc::make_mut(d.spreads.mut(to.spread));
            doc::Page& q = into.pages[to.page];
            const double dx = q.x - p.x;
            q.liquid = rule.value_or(p.liquid);
            q.guides = p.guides;
            for (doc::Guide& g : q.guides)
                if (g.orientation == doc::Orientation::Vertical) g.position += dx;

            object::StoryTable stories;
            for (const doc::Item* original : objects) {
                const doc::Item& copy = object::copy_into(d, into, source, *original, {dx, 0.0}, stories);
                // Each copied text frame's story is linked to the story its original shows.
                if (!original->content.text() || !copy.content.text()) continue;
                const doc::StoryId linked = original->content.text()->story;
                const doc::Story* was = source.story(linked);
                if (doc::Story* story = d.story_mut(copy.content.text()->story))
                    story->link = doc::StoryLink{linked, was ? was->rev : 0};
            }
            filled.push_back(to);
            if (i + 1 == n || n + i + 1 >= targets.size() || targets[n + i + 1].spread != to.spread) {
                layout::resize_pages_at(d, filled, *width, *height);
                filled.clear();
            }
        }

        std::erase_if(d.sections.mut(), [&](const doc::Section& s) { return s.start == n; });
        doc::Section section;
        section.start = n;
        section.startNumber = 1;
        section.marker = name;
        d.sections.push_back(std::move(section));
        std::ranges::stable_sort(d.sections.mut(), {}, &doc::Section::start);
        if (!layout::finite_layout(d)) return std::unexpected(bad(ALTERNATE, "result out of range"));
        // The new pages hold to the margins rule, as a page made smaller does: a size that leaves
        // the margins they took no room is refused by that side.
        for (std::uint64_t i = n; i < 2 * n; ++i)
            if (const auto at = layout::locate_page(d, i)) {
                const doc::Page& p = d.spreads[at->spread]->pages[at->page];
                if (const auto why = side_left_no_room(p.margins, p.width, p.height))
                    return std::unexpected(bad(ALTERNATE, *why));
            }
        return json::Value{{"firstPage", n + 1}, {"pages", n}};
    });
    // A side below the shortest a page takes is that shortest (past the longest was refused);
    // the answer says so.
    if (done)
        for (std::string_view side : {"width", "height"})
            put_warning(*done, clamp_warning(side, params, PAGE_SIDE_LEAST, PAGE_SIDE_LIMIT));
    return done;
}

Rows specs() {
    return {
        {.id = PAGE_RULE,
         .label = "Liquid Page Rule",
         .menu = {"Layout", "Liquid Layout"},
         .params = "{rule: off|scale|reCenter|guideBased|objectBased, pages?: [1-based] (default: all)}",
         .enabled = has_doc,
         .run = page_rule,
         .logged = true,
         .edits = true},
        {.id = OBJECT,
         .label = "Object Liquid Settings",
         .params = "{ids?, resizeWidth?: bool, resizeHeight?: bool, pinTop?: bool, pinBottom?: bool, pinLeft?: bool, "
                   "pinRight?: bool} — for object-based pages",
         .enabled = has_selection,
         .run = object_settings,
         .logged = true,
         .edits = true},
        {.id = GUIDE,
         .label = "Convert to Liquid Guide",
         .params = "{spread?: n|{kind,index}, page: index, index: index, on?: bool (default true)}",
         .enabled = has_doc,
         .run = guide_liquid,
         .logged = true,
         .edits = true},
        {.id = ALTERNATE,
         .label = "Create Alternate Layout…",
         .menu = {"Layout"},
         .params = "{name: text, width: number, height: number, rule?: off|scale|reCenter|guideBased|objectBased (page "
                   "rule for the copies; default: keep each page's)} — every page copied after the last at the new "
                   "size (a new section marked `name`), objects following the liquid rules",
         .enabled = has_doc,
         .run = create_alternate,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::liquid
