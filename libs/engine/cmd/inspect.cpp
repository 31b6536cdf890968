/*
 * Reports the state of the session as JSON, from the whole active document to the open documents,
 * the history labels and the tool catalogue, and also switches the current tool. `specs` binds
 * each command id to a handler, which returns either a value or an `EngineError`. The document
 * report walks a single snapshot and leaves pages, stories and items to their own helpers; items
 * inside groups are reached by recursion. Only the tool switch changes the session, the other
 * handlers just read it.
 */
#include "engine/cmd/inspect.h"

#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/page.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/links.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"
#include "tools/catalog.h"
#include "tools/tool.h"

namespace brivane::engine::cmd::inspect {

namespace {

// Characters of a story's text shown in its preview.
constexpr std::size_t PREVIEW_CHARS = 80;

// JSON has no form for NaN or infinity, so such a number is reported as null.
json::Value length(double v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }


// "{prefix}-{name}" of a parent spread, null without parent information.
json::Value parent_label(const doc::Spread& spread) {
    if (!spread.parent) return nullptr;
    return fmt::format("{}-{}", spread.parent->prefix, spread.parent->name);
}

// `index` counts pages across the whole document, not within the spread. It is also what
// `page_name` takes, so an index within the spread would give the wrong name.
json::Value page_json(const doc::Document& d, const doc::Page& page, std::uint64_t index) {
    json::Value parent = nullptr;
    // The page stores only its parent's id, so the spread is searched for. An id that matches no
    // parent spread leaves the label null, the same as a page without a parent.
    if (page.parent)
        for (const auto& p : d.parents)
            if (p->id == *page.parent) {
                parent = parent_label(*p);
                break;
            }
    json::Value margins = json::Value::object();
    margins["bottom"] = length(page.margins.bottom);
    margins["inside"] = length(page.margins.inside);
    margins["outside"] = length(page.margins.outside);
    margins["top"] = length(page.margins.top);
    json::Value v = json::Value::object();
    // Corners, not a size: a page at x 600 that is 600 wide and 800 high gives 600, 0, 1200, 800.
    // The top is 0 for every page.
    v["bounds"] = tools::rect_json({page.x, 0.0, page.x + page.width, page.height});
    v["columns"] = page.columns.count;
    v["index"] = index;
    v["margins"] = std::move(margins);
    v["name"] = d.page_name(index);
    v["parent"] = std::move(parent);
    v["side"] = json::to_value(page.side);
    return v;
}

json::Value story_json(const Session& s, const DocPtr& d, const doc::Story& story) {
    // These two values stand when there is no cache or it holds nothing for the story. Zero lines
    // and no overset can therefore mean that no layout was at hand, not that the text fits.
    std::size_t lines = 0;
    bool overset = false;
    if (s.cache)
        if (auto fill = s.cache->cached(d, story.id)) {
            overset = fill->overset;
            for (const FrameFill& f : fill->frames) lines += f.lines;
        }
    std::size_t cut = 0;
    // Copying at most 320 bytes keeps the cost the same for a story of any length.
    const std::string head = story.text.substr(0, PREVIEW_CHARS * 4);  // a character is at most four bytes
    // Steps by whole characters, so the preview never ends inside one. With 100 two-byte
    // characters the copy holds 200 bytes and `cut` stops at 160, after the 80th; a shorter text
    // ends the loop early.
    for (std::size_t n = 0; n < PREVIEW_CHARS && cut < head.size(); ++n) json::utf8::next(head, cut);
    json::Value frames = json::Value::array();
    for (doc::ItemId f : story.frames) frames.push_back(f.value);
    json::Value v = json::Value::object();
    v["frames"] = std::move(frames);
    v["id"] = story.id.value;
    // Counted in bytes, so it exceeds the number of characters as soon as the text goes beyond
    // ASCII.
    v["length"] = story.text.size();
    v["lines"] = lines;
    v["overset"] = overset;
    v["paragraphs"] = story.paras.size();
    v["preview"] = story.text.substr(0, cut);
    return v;
}

EngineResult<json::Value> document_inspect(Session& s, const json::Value&) {
    const DocState* state = s.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // The whole report is built from this one snapshot, and the same pointer is what `story_json`
    // hands to the cache, so text and layout figures refer to the same document.
    const DocPtr snapshot = state->doc;
    const doc::Document& d = *snapshot;

    json::Value spreads = json::Value::array();
    std::uint64_t first_page = 0;
    for (std::size_t i = 0; i < d.spreads.size(); ++i) {
        const doc::Spread& spread = *d.spreads[i];
        json::Value pages = json::Value::array();
        for (std::size_t k = 0; k < spread.pages.size(); ++k)
            pages.push_back(page_json(d, spread.pages[k], first_page + k));
        // Advanced only after the spread's pages are written, as they are numbered from its old
        // value. Spreads of 1, 2 and 2 pages start at 0, 1 and 3, and the final 5 becomes
        // `pageCount`.
        first_page += spread.pages.size();
        json::Value items = json::Value::array();
        for (const auto& item : spread.items) items.push_back(item_json(*item));
        spreads.push_back({{"index", i}, {"items", std::move(items)}, {"pages", std::move(pages)}});
    }
    json::Value parents = json::Value::array();
    // For parent spreads only the number of items is given, while document spreads list theirs in
    // full.
    for (const auto& p : d.parents)
        parents.push_back({{"id", p->id.value}, {"items", p->items.size()}, {"label", parent_label(*p)}});
    json::Value layers = json::Value::array();
    for (const doc::Layer& l : d.layers) layers.push_back(json::to_value(l));
    json::Value stories = json::Value::array();
    for (const auto& [id, story] : d.stories) stories.push_back(story_json(s, snapshot, *story));
    json::Value paragraph = json::Value::array();
    json::Value character = json::Value::array();
    // A document without a style sheet gives two empty arrays, so both keys are present either
    // way.
    if (d.styles) {
        for (const auto& style : d.styles->paragraph) paragraph.push_back(style.name);
        for (const auto& style : d.styles->character) character.push_back(style.name);
    }
    json::Value swatches = json::Value::array();
    for (const auto& sw : d.swatches) swatches.push_back(sw.name);
    json::Value settings = json::Value::object();
    settings["facingPages"] = d.settings->facingPages;
    settings["intent"] = json::to_value(d.settings->intent);
    settings["pageHeight"] = length(d.settings->pageHeight);
    settings["pageWidth"] = length(d.settings->pageWidth);

    json::Value v = json::Value::object();
    // Without layers there is no active layer; the key stays an integer.
    v["activeLayer"] = state->active_layer ? state->active_layer->value : 0;
    v["canUndo"] = !state->history.undo.empty();
    v["characterStyles"] = std::move(character);
    v["dirty"] = state->unsaved();
    v["layers"] = std::move(layers);
    v["pageCount"] = first_page;
    v["paragraphStyles"] = std::move(paragraph);
    v["parents"] = std::move(parents);
    // A file path can hold bytes that are not valid UTF-8, and the JSON library throws when it
    // writes such a string, so the path is repaired first. A document without a path gets null.
    v["path"] = state->path ? json::Value(json::utf8::repair(state->path->string())) : json::Value(nullptr);
    v["selection"] = json::to_value(state->selection);
    v["settings"] = std::move(settings);
    v["spreads"] = std::move(spreads);
    v["stories"] = std::move(stories);
    v["swatches"] = std::move(swatches);
    v["title"] = state->title();
    v["tool"] = s.tool->id();
    return v;
}

EngineResult<json::Value> app_links(Session&, const json::Value&) {
    const engine::links::Links l = engine::links::all();  // the program's addresses, not the placed-file links
    return json::Value{{"appPage", l.appPage}, {"github", l.github}, {"website", l.website}};
}

EngineResult<json::Value> document_list(Session& s, const json::Value&) {
    json::Value out = json::Value::array();
    for (std::size_t i = 0; i < s.docs.size(); ++i) {
        const DocState& d = *s.docs[i];
        // `active` is an optional position in `docs`; when it is empty, every document is reported
        // as inactive.
        out.push_back(
            {{"active", s.active && *s.active == i}, {"dirty", d.unsaved()}, {"index", i}, {"title", d.title()}});
    }
    return out;
}

EngineResult<json::Value> tool_select(Session& s, const json::Value& params) {
    const std::string id = str_param(params, "tool").value_or("selection");
    // `placeGun` is let through by name, without being looked up in the catalogue. Any other id
    // has to be found there, and an unknown one leaves the current tool in place.
    if (id != "placeGun" && !tools::tool_info(id))
        return std::unexpected(bad("tool.select", said("unknown tool `{}`", id)));
    s.set_tool(id);
    // The id is read back from the tool now in the session, not echoed from the parameter.
    return json::Value{{"tool", s.tool->id()}};
}

// The tools panel's groups; three stay empty.
constexpr std::array<std::size_t, 21> GROUP_SIZES{1, 1, 1, 1, 2, 0, 4, 1, 4, 3, 3, 3, 0, 1, 4, 2, 0, 1, 3, 1, 1};

// Deals the catalogue out in order: `next` runs on from group to group, so the fifth group takes
// rows 4 and 5, the sixth none, and the seventh rows 6 to 9. The sizes add up to 37, so they must
// be changed along with the catalogue: inserting a row shifts every later one, and rows past the
// 37th are not listed. With fewer rows the last groups come out short, but there are still 21.
EngineResult<json::Value> tool_list(Session&, const json::Value&) {
    const auto rows = tools::catalog();
    json::Value out = json::Value::array();
    std::size_t next = 0;
    for (std::size_t size : GROUP_SIZES) {
        json::Value group = json::Value::array();
        for (std::size_t i = 0; i < size && next < rows.size(); ++i) group.push_back(rows[next++].to_value());
        out.push_back(std::move(group));
    }
    return out;
}

EngineResult<json::Value> document_history(Session& s, const json::Value&) {
    const DocState* state = s.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value redo = json::Value::array();
    json::Value undo = json::Value::array();
    // Only the labels are copied, in the order the history stores them.
    for (const HistoryEntry& e : state->history.redo) redo.push_back(e.label);
    for (const HistoryEntry& e : state->history.undo) undo.push_back(e.label);
    return json::Value{{"redo", std::move(redo)}, {"undo", std::move(undo)}};
}

}  // namespace

// Content is tested before shape, so a rectangle that holds an image is "<image>" and the shape
// names are left for items with none of the three contents.
std::string_view kind_text(const doc::Item& item) {
    const doc::Content& c = item.content;
    if (c.text()) return "<text frame>";
    if (c.graphic()) return "<image>";
    if (c.group()) return "<group>";
    switch (item.shape) {
        case doc::Shape::Rectangle: return "<rectangle>";
        case doc::Shape::Oval: return "<ellipse>";
        case doc::Shape::Polygon: return "<polygon>";
        case doc::Shape::GraphicLine: return "<line>";
        case doc::Shape::Path:
        case doc::Shape::Group: return "<path>";
    }
    // Reached only by a value outside the listed shapes. With no default case in the switch,
    // compilers can warn when a new shape is not handled.
    return "<path>";
}

// Cuts one character from each end, so it relies on every text above being wrapped in brackets:
// "<text frame>" has 12 characters, and 10 are kept from position 1. The view stays valid because
// it points into a string literal.
std::string_view kind_word(const doc::Item& item) {
    const std::string_view text = kind_text(item);
    return text.substr(1, text.size() - 2);
}

json::Value item_json(const doc::Item& item) {
    json::Value v = json::Value::object();
    v["bounds"] = tools::rect_json(item.bounds());
    v["fill"] = item.fill.swatch;
    v["hidden"] = item.hidden;
    v["id"] = item.id.value;
    v["kind"] = kind_text(item);
    v["layer"] = item.layer.value;
    v["locked"] = item.locked;
    v["name"] = item.name;
    v["stroke"] = {{"swatch", item.stroke.swatch}, {"weight", length(item.stroke.weight)}};
    // `corners` and the keys below are present only where they apply, so a reader of the report
    // has to allow for their absence.
    if (!item.corners.is_none()) v["corners"] = json::to_value(item.corners);
    if (const doc::TextFrame* t = item.content.text()) {
        v["story"] = t->story.value;
        v["columns"] = t->options.columns;
    } else if (const doc::Graphic* g = item.content.graphic()) {
        v["asset"] = g->asset.value;
    } else if (const auto* group = item.content.group()) {
        json::Value children = json::Value::array();
        // Nested groups repeat the same layout at each depth, with children in the group's own
        // order.
        for (const auto& member : group->items) children.push_back(item_json(*member));
        v["children"] = std::move(children);
    }
    return v;
}

// Of these rows only `tool.select` is logged, being the only one that changes anything.
std::vector<CommandSpec> specs() {
    return {
        {.id = "document.inspect",
         .label = "Inspect Document",
         .params = "{} → pages, spreads, items, stories (with overset), styles, swatches, selection",
         .enabled = has_doc,
         .run = document_inspect},
        {.id = "app.links",
         .label = "Community & Project Links",
         .params = "{} → {website, appPage, github} (course site, Kelvara page, Brivane source repository)",
         .enabled = always,
         .run = app_links},
        {.id = "document.list", .label = "List Documents", .params = "{}", .enabled = always, .run = document_list},
        {.id = "tool.select",
         .label = "Select Tool",
         .params = "{tool: selection|directSelection|type|rectangleFrame|…}",
         .enabled = always,
         .run = tool_select,
         .logged = true},
        {.id = "tool.list", .label = "List Tools", .params = "{}", .enabled = always, .run = tool_list},
        {.id = "document.history", .label = "History", .params = "{}", .enabled = has_doc, .run = document_history},
    };
}

}  // namespace brivane::engine::cmd::inspect
