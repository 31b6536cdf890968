// Ruler guide commands: adding, moving, deleting and listing guides, and laying out a grid of
// guides over pages or their margins. New guides go on the open document's active layer.

#include "engine/cmd/guides.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "engine/cmd/families.h"
#include "engine/session.h"

namespace brivane::engine::cmd::guides {

namespace {

// Handles guides as entries in per-page vectors, addressed by spread, page and index. The index is
// a position in that vector, so it holds only until an earlier guide on the page is removed.
// Handlers read their parameters first and change the document inside session.edit, where spread,
// page and index are checked against the document being edited. Moving and deleting a single guide
// share guide_ref for parsing and check_editable for existence and locks. Grid creation takes its
// positions from grid_positions, and specs ties the handlers to their command ids.
constexpr std::string_view ADD = "guide.add";
constexpr std::string_view MOVE = "guide.move";
constexpr std::string_view DELETE = "guide.delete";
constexpr std::string_view DELETE_ALL = "guide.deleteAll";
constexpr std::string_view LIST = "guide.list";
constexpr std::string_view CREATE = "layout.createGuides";

constexpr std::string_view NO_SUCH_SPREAD = "no such spread";

// Rows or columns one `layout.createGuides` may ask for, so that one request cannot add
// billions of guides to every page.
constexpr std::uint32_t MAX_GRID = 1000;

// Without a spread parameter, commands act on the first document spread.
doc::SpreadRef spread_of(const json::Value& params) {
    return spread_param(params, "spread").value_or(doc::SpreadRef::doc(0));
}

// Empty for an absent value as well as for an unknown word, so the caller reports both with the
// same message. Comparing an empty optional with a literal is simply false.
std::optional<doc::Orientation> orientation_param(const json::Value& params) {
    const std::optional<std::string> text = str_param(params, "orientation");
    if (text == "horizontal") return doc::Orientation::Horizontal;
    if (text == "vertical") return doc::Orientation::Vertical;
    return std::nullopt;
}

// A value that is not a boolean counts as absent, which leaves the default to the caller.
std::optional<bool> flag(const json::Value& params, std::string_view key) {
    const json::Value* v = member(params, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// "rows" and "columns": the low 32 bits of a non-negative integer; 0 when absent.
std::uint32_t count_param(const json::Value& params, std::string_view key) {
    return static_cast<std::uint32_t>(id_param(params, key).value_or(0));
}

// The fields not named here keep the defaults of the type, among them the spread and locked flags.
doc::Guide new_guide(doc::Orientation orientation, double position, std::optional<doc::LayerId> layer) {
    doc::Guide g;
    g.orientation = orientation;
    g.position = position;
    g.layer = layer;
    return g;
}

// ---- handlers

EngineResult<json::Value> add(Session& session, const json::Value& params) {
    // Both orientation and position are required, and are checked before the session is asked for
    // a document.
    const std::optional<doc::Orientation> orientation = orientation_param(params);
    if (!orientation) return std::unexpected(bad(ADD, "orientation: horizontal|vertical"));
    const std::optional<double> position = number_param(params, "position");
    if (!position) return std::unexpected(bad(ADD, "missing position"));
    const doc::SpreadRef at = spread_of(params);
    const bool spread_guide = flag(params, "spreadGuide").value_or(false);
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // Taken from the session state here because the edit below receives only the document and the
    // selection.
    const std::optional<doc::LayerId> layer = state->active_layer;

    // An explicit page wins. Without one, a guide across the whole spread is stored on page 0, and
    // another guide goes to the page under it.
    std::uint64_t page = 0;
    if (auto given = id_param(params, "page")) {
        page = *given;
    } else if (!spread_guide) {
        // The page under the guide: its own position across a vertical guide, "at" along a
        // horizontal one.
        const double x = *orientation == doc::Orientation::Vertical ? *position
                                                                    : number_param(params, "at").value_or(0.0);
        // A missing spread is passed over here and reported inside the edit. A position that lies
        // on no page falls back to page 0.
        if (const doc::Spread* spread = state->doc->spread(at))
            page = spread->page_at_x(x).value_or(0);
    }

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Spread* spread = d.spread_mut(at);
        if (!spread) return std::unexpected(bad(ADD, std::string(NO_SUCH_SPREAD)));
        // Also covers a page given by the caller, and ensures that the cast to size_t below loses
        // nothing.
        if (page >= spread->pages.size()) return std::unexpected(bad(ADD, "no such page"));
        std::vector<doc::Guide>& list = spread->pages[static_cast<std::size_t>(page)].guides;
        doc::Guide g = new_guide(*orientation, *position, layer);
        g.spread = spread_guide;
        list.push_back(g);
        // The new guide is the last one, so its index is the size less one; the pair can be handed
        // to the move and delete commands as it is.
        return json::Value{{"page", page}, {"index", list.size() - 1}};
    });
}

EngineResult<json::Value> move(Session& session, const json::Value& params) {
    auto at = guide_ref(params, MOVE);
    if (!at) return std::unexpected(at.error());
    const std::optional<double> position = number_param(params, "position");
    if (!position) return std::unexpected(bad(MOVE, "missing position"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // Must come before the lines below, which dereference the spread and index the page and
        // the guide without tests of their own.
        if (auto ok = check_editable(d, *at, MOVE); !ok) return std::unexpected(ok.error());
        doc::Page& page = d.spread_mut(at->spread)->pages[static_cast<std::size_t>(at->page)];
        page.guides[static_cast<std::size_t>(at->index)].position = *position;
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> remove(Session& session, const json::Value& params) {
    auto at = guide_ref(params, DELETE);
    if (!at) return std::unexpected(at.error());
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // Proves that spread, page and index exist; the erase below relies on it.
        if (auto ok = check_editable(d, *at, DELETE); !ok) return std::unexpected(ok.error());
        std::vector<doc::Guide>& list = d.spread_mut(at->spread)->pages[static_cast<std::size_t>(at->page)].guides;
        // Guides after this one move down by one: with 0, 1 and 2, deleting 1 leaves the former 2
        // at index 1. A caller deleting several should go from the highest index down.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at->index));
        return json::Value(nullptr);
    });
}

EngineResult<json::Value> remove_all(Session& session, const json::Value& params) {
    const doc::SpreadRef at = spread_of(params);
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Spread* spread = d.spread_mut(at);
        if (!spread) return std::unexpected(bad(DELETE_ALL, std::string(NO_SUCH_SPREAD)));
        std::size_t removed = 0;
        for (doc::Page& page : spread->pages) {
            // Counted before the clear, which leaves nothing to count.
            removed += page.guides.size();
            page.guides.clear();
        }
        return json::Value{{"deleted", removed}};
    });
}

EngineResult<json::Value> list(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Spread* spread = state->doc->spread(spread_of(params));
    if (!spread) return std::unexpected(bad(LIST, std::string(NO_SUCH_SPREAD)));
    json::Value out = json::Value::array();
    for (std::size_t p = 0; p < spread->pages.size(); ++p) {
        const std::vector<doc::Guide>& guides = spread->pages[p].guides;
        for (std::size_t i = 0; i < guides.size(); ++i) {
            const doc::Guide& g = guides[i];
            // Page and index are the values the move and delete commands expect. A position that
            // is not finite is reported as null because JSON cannot hold it.
            out.push_back({{"page", p},
                           {"index", i},
                           {"orientation", g.orientation == doc::Orientation::Horizontal ? "horizontal" : "vertical"},
                           {"position", std::isfinite(g.position) ? json::Value(g.position) : json::Value(nullptr)},
                           {"spread", g.spread}});
        }
    }
    return out;
}

EngineResult<json::Value> create(Session& session, const json::Value& params) {
    const std::uint32_t rows = count_param(params, "rows");
    const std::uint32_t columns = count_param(params, "columns");
    // Checked before any positions are computed, which bounds the vectors built for each page.
    if (rows > MAX_GRID || columns > MAX_GRID) return std::unexpected(bad(CREATE, "at most 1000 rows or columns"));
    const double row_gutter = number_param(params, "rowGutter").value_or(12.0);
    const double column_gutter = number_param(params, "columnGutter").value_or(12.0);
    // Any other value, and an absent one, fits the grid to the margins.
    const bool whole_page = str_param(params, "fitTo") == "page";
    const bool remove_existing = flag(params, "removeExisting").value_or(false);
    const doc::SpreadRef at = spread_of(params);
    // Empty means the grid is laid on each page of the spread.
    const std::optional<std::uint64_t> only = id_param(params, "page");
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const std::optional<doc::LayerId> layer = state->active_layer;

    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        doc::Spread* spread = d.spread_mut(at);
        if (!spread) return std::unexpected(bad(CREATE, std::string(NO_SUCH_SPREAD)));
        std::size_t added = 0;
        for (std::size_t p = 0; p < spread->pages.size(); ++p) {
            // A page index beyond the spread matches nothing, so the command succeeds and reports
            // 0 guides.
            if (only && *only != p) continue;
            doc::Page& page = spread->pages[p];
            if (remove_existing) page.guides.clear();
            // Horizontal positions are spread coordinates and therefore start at page.x, while
            // vertical ones start at 0 at the top of the page.
            double left = page.x, right = page.x + page.width, top = 0.0, bottom = page.height;
            if (!whole_page) {
                // Inside and outside swap with the side of the page. With a width of 600, inside
                // 50 and outside 30, a left page at x 0 spans 30 to 550, and a page of another
                // side at x 600 spans 650 to 1170.
                const bool left_page = page.side == doc::PageSide::Left;
                left = page.x + (left_page ? page.margins.outside : page.margins.inside);
                // fmax passes over an operand that is not a number.
                right = std::fmax(page.x + page.width - (left_page ? page.margins.inside : page.margins.outside), left);
                top = page.margins.top;
                // Margins larger than the page would put the bottom above the top; the area then
                // shrinks to zero height instead of turning over.
                bottom = std::fmax(page.height - page.margins.bottom, top);
            }
            // Taken after existing guides may have been cleared, so the difference below counts
            // only the new ones.
            const std::size_t before = page.guides.size();
            // Rows divide the height and give horizontal guides; columns divide the width and give
            // vertical ones.
            const std::vector<double> ys = grid_positions(rows, top, bottom, row_gutter);
            const std::vector<double> xs = grid_positions(columns, left, right, column_gutter);
            // Gutters or margins near the largest numbers can overflow; no guide may hold a
            // position the file cannot store.
            const auto finite = [](double v) { return std::isfinite(v); };
            // Both lists are checked before either is added, so a page never receives only half of
            // its grid.
            if (!std::ranges::all_of(ys, finite) || !std::ranges::all_of(xs, finite))
                return std::unexpected(bad(CREATE, "result out of range"));
            for (double y : ys) page.guides.push_back(new_guide(doc::Orientation::Horizontal, y, layer));
            for (double x : xs) page.guides.push_back(new_guide(doc::Orientation::Vertical, x, layer));
            added += page.guides.size() - before;
        }
        return json::Value{{"guides", added}};
    });
}

}  // namespace

// Reads the address only and does not look at the document; check_editable tests later whether the
// guide exists. The id parameter names the command in error messages.
EngineResult<GuideRef> guide_ref(const json::Value& params, std::string_view id) {
    const std::optional<std::uint64_t> page = id_param(params, "page");
    if (!page) return std::unexpected(bad(id, "missing page"));
    const std::optional<std::uint64_t> index = id_param(params, "index");
    if (!index) return std::unexpected(bad(id, "missing index"));
    return GuideRef{spread_of(params), *page, *index};
}

EngineResult<void> check_editable(const doc::Document& d, const GuideRef& at, std::string_view id) {
    const doc::Spread* spread = d.spread(at.spread);
    // The order matters: each test makes the next one valid, from the spread to the page to the
    // guide.
    if (!spread || at.page >= spread->pages.size() ||
        at.index >= spread->pages[static_cast<std::size_t>(at.page)].guides.size())
        return std::unexpected(bad(id, "no such guide"));
    const doc::Guide& g = spread->pages[static_cast<std::size_t>(at.page)].guides[static_cast<std::size_t>(at.index)];
    bool editable = !g.locked;
    // A guide without a layer depends on its own lock alone, and a layer id found in no layer adds
    // no restriction. Otherwise the layer must be unlocked, visible and showing guides.
    if (editable && g.layer)
        for (const doc::Layer& layer : d.layers)
            if (layer.id == *g.layer && (layer.locked || !layer.visible || !layer.showGuides)) editable = false;
    if (!editable) return std::unexpected(bad(id, "the guide or its layer is locked or hidden"));
    return {};
}

// Returns the lines between the cells, never the outer edges. Three cells over 0 to 300 with a
// gutter of 12 give a cell of (300 - 24) / 3 = 92 and the positions 92, 104, 196 and 208, which
// leaves 92 for the last cell.
std::vector<double> grid_positions(std::uint32_t count, double start, double end, double gutter) {
    std::vector<double> out;
    // One cell has no inner lines. For 0 this also avoids the division by zero and the wrap of the
    // unsigned count - 1 below.
    if (count < 2) return out;
    const double cell = (end - start - (count - 1) * gutter) / count;
    out.reserve(gutter > 0 ? 2 * (count - 1) : count - 1);
    for (std::uint32_t k = 1; k < count; ++k) {
        // Before the line k lie k cells and k - 1 gutters: for k = 2 above, 184 + 12 = 196.
        const double edge = start + k * cell + (k - 1) * gutter;
        out.push_back(edge);
        // Each gutter has two sides. Without a positive gutter they would coincide or turn round,
        // so one line per gap is kept: a gutter of 0 over 0 to 300 gives 100 and 200.
        if (gutter > 0) out.push_back(edge + gutter);
    }
    return out;
}

// The commands that change the document set logged and edits; the listing command leaves both at
// their defaults. Designated initializers must follow the declaration order of the row's fields,
// so a new field has to be put in its place. The params texts state the defaults used by the
// handlers and must be changed together with them.
Rows specs() {
    return {
        {.id = ADD,
         .label = "New Guide",
         .params = "{orientation: horizontal|vertical, position: number (spread coordinate), spread?: "
                   "n|{kind,index}, page?: index (index in the spread; default: the page under `at` or the position), "
                   "at?: number (the other coordinate), spreadGuide?: bool} → {page, index}",
         .enabled = has_doc,
         .run = add,
         .logged = true,
         .edits = true},
        {.id = MOVE,
         .label = "Move Guide",
         .params = "{spread?: n|{kind,index}, page: index, index: index, position: number}",
         .enabled = has_doc,
         .run = move,
         .logged = true,
         .edits = true},
        {.id = DELETE,
         .label = "Delete Guide",
         .params = "{spread?: n|{kind,index}, page: index, index: index}",
         .enabled = has_doc,
         .run = remove,
         .logged = true,
         .edits = true},
        {.id = DELETE_ALL,
         .label = "Delete All Guides on Spread",
         .menu = {"View", "Grids & Guides"},
         .params = "{spread?: n|{kind,index}}",
         .enabled = has_doc,
         .run = remove_all,
         .logged = true,
         .edits = true},
        {.id = LIST,
         .label = "Guides",
         .params = "{spread?: n|{kind,index}} → [{page, index, orientation, position, spread}]",
         .enabled = has_doc,
         .run = list},
        {.id = CREATE,
         .label = "Create Guides…",
         .menu = {"Layout"},
         .params = "{rows?: 0, columns?: 0, rowGutter?: 12, columnGutter?: 12, fitTo?: margins|page, "
                   "removeExisting?: false, spread?: n|{kind,index}, page?: index (index in the spread; default all "
                   "pages)}",
         .enabled = has_doc,
         .run = create,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::guides
