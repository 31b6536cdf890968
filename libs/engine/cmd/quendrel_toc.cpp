// `quendrel.insertToc`: a table of contents of the starter templates' heading styles in one
// step, in the selected text frame when it is empty, or in a new frame on a page; the work is
// `toc.generate`'s.

#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/quendrel.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/toc.h"
#include "engine/session.h"

namespace brivane::engine::cmd::quendrel {

namespace quendrel_toc {

constexpr std::string_view INSERT_TOC = "quendrel.insertToc";

// The heading styles by level, the French name first.
constexpr std::array<std::array<std::string_view, 2>, 2> HEADINGS{{{"Titre 1", "Heading 1"}, {"Titre 2", "Heading 2"}}};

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

    // The contents go in the selected text frame when it is empty; a selected frame holding
    // text is kept as it is, and the contents take a new frame on its page.
    std::uint64_t page = id_param(params, "page").value_or(0);
    for (const doc::ItemId id : state->selection.items) {
        const doc::Item* item = d.item(id);
        if (!item || !item->content.text()) continue;
        if (const auto at = d.page_of_item(id)) page = *at;
        break;
    }
    const std::string title = str_param(params, "title").value_or("Contents");
    json::Value request{{"entries", std::move(entries)}, {"title", title}, {"page", page + 1}};
    if (const auto empty = empty_selected_frame(d, state->selection)) request["frame"] = empty->value;
    // Run as this command's own work, so that it is one step to undo.
    return toc::generate(session, request);
}

}  // namespace brivane::engine::cmd::quendrel
