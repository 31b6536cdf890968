// `quendrel.insertToc`: a table of contents of the starter templates' heading styles in one
// step, in the selected text frame (which it replaces) or in a new frame on a page. The work is
// done by `edit.clear` and `toc.generate`, run as any caller runs them.

#include <cmath>

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/quendrel.h"
#include "engine/cmd/spec.h"
#include "engine/session.h"

namespace brivane::engine::cmd::quendrel {

namespace quendrel_toc {

constexpr std::string_view INSERT_TOC = "quendrel.insertToc";

// The heading styles by level, the French name first.
constexpr std::array<std::array<std::string_view, 2>, 2> HEADINGS{{{"Titre 1", "Heading 1"}, {"Titre 2", "Heading 2"}}};

json::Value number_or_null(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }

}  // namespace quendrel_toc

using namespace quendrel_toc;

EngineResult<json::Value> insert_toc(Session& session, const json::Value& params) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *state->doc;
    json::Value entries = json::Value::array();
    for (std::size_t level = 0; level < HEADINGS.size(); ++level)
        for (const std::string_view name : HEADINGS[level])
            if (std::ranges::any_of(d.styles->paragraph, [&](const doc::ParagraphStyle& p) { return p.name == name; }))
                entries.push_back(json::Value{{"style", name}, {"level", level + 1}});
    if (entries.empty())
        return std::unexpected(
            bad(INSERT_TOC, "the document has no Heading 1 or Heading 2 paragraph style (Titre 1, Titre 2)"));

    std::uint64_t page = id_param(params, "page").value_or(0);
    std::optional<geom::Rect> rect;
    std::optional<doc::StoryId> frame_story;
    for (const doc::ItemId id : state->selection.items) {
        const doc::Item* item = d.item(id);
        if (!item || !item->content.text()) continue;
        frame_story = item->content.text()->story;
        const geom::Rect b = item->bounds();
        if (const auto at = d.find(id); at && at->spread.kind == doc::SpreadRef::Kind::Doc) {
            std::uint64_t first = 0;
            for (std::size_t s = 0; s < at->spread.index && s < d.spreads.size(); ++s) first += d.spreads[s]->pages.size();
            if (const doc::Spread* spread = d.spread(at->spread)) {
                page = first + spread->page_at_x(0.5 * (b.x0 + b.x1)).value_or(0);
                rect = b;
            }
        }
        break;
    }
    const std::string title = str_param(params, "title").value_or("Contents");
    json::Value request{{"entries", std::move(entries)}, {"title", title}, {"page", page + 1}};
    if (rect) request["rect"] = {number_or_null(rect->x0), number_or_null(rect->y0), number_or_null(rect->x1),
                                 number_or_null(rect->y1)};
    if (frame_story && !(d.toc && d.toc->story == *frame_story))
        if (auto cleared = session.execute("edit.clear", json::Value::object()); !cleared)
            return std::unexpected(cleared.error());
    return session.execute("toc.generate", request);
}

}  // namespace brivane::engine::cmd::quendrel
