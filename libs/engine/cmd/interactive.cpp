// The `hyperlink` and `bookmark` rows: the document's hyperlinks (from text or from frames, to a
// web address, a mail address or a page) and its top-level outline entries. Parameters give
// pages 1-based (0 counts as the first page); the records keep 0-based page indices.

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "doc/document.h"
#include "doc/resources.h"
#include "doc/story.h"
#include "engine/cmd/families.h"
#include "engine/cmd/layout.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::interactive {

namespace {

using Result = EngineResult<json::Value>;

// A 1-based page parameter as a 0-based index (0 also gives the first page).
std::optional<std::uint64_t> page_index(const json::Value& params) {
    // Page 3 gives 2. A missing page stays none instead of becoming the first one, because
    // dest_param must tell "no destination" from "page 1"; bookmark_add turns none into index 0
    // itself.
    const auto n = id_param(params, "page");
    if (!n) return std::nullopt;
    // The number is unsigned, so 0 - 1 would wrap round to a huge index.
    return *n == 0 ? 0 : *n - 1;
}

EngineError no_hyperlink(std::string_view id, std::uint64_t link) { return bad(id, said("no hyperlink {}", link)); }

// The sources of a new hyperlink: "ids" when it is an array, else a text range of the story's
// own text, else the selected items.
EngineResult<std::vector<doc::HyperlinkSource>> sources(const DocState& state, const json::Value& params) {
    constexpr std::string_view ID = "hyperlink.create";
    std::vector<doc::HyperlinkSource> out;
    // An "ids" array decides even when it is empty: the call then fails below instead of falling
    // back to the selection. A value of another type is passed over.
    if (const json::Value* ids = member(params, "ids"); ids && ids->is_array()) {
        for (const std::uint64_t id : index_list(*ids)) out.push_back({doc::HyperlinkSource::Item{doc::ItemId{id}}});
    } else if (const auto& t = state.selection.text; t && t->anchor != t->focus && !t->cell) {
        // A range in a cell or a footnote has its offsets in another text than the story's.
        out.push_back(
            {doc::HyperlinkSource::Text{t->story, std::min(t->anchor, t->focus), std::max(t->anchor, t->focus)}});
    } else {
        // Also reached with a bare caret or a range inside a cell. Each selected item becomes a
        // source of its own, so two selected frames give two hyperlinks.
        for (const doc::ItemId id : state.selection.items) out.push_back({doc::HyperlinkSource::Item{id}});
    }
    if (out.empty()) return std::unexpected(bad(ID, "select text or frames first"));
    return out;
}

// The destination the parameters name: "url", else "email" (strings, as given), else "page".
std::optional<doc::HyperlinkDest> dest_param(const json::Value& params) {
    // The order settles conflicts: with both `url` and `page` given, the page is ignored. None
    // means that no key named a destination, which create refuses and edit takes as "keep the old
    // one".
    if (auto url = str_param(params, "url")) return doc::HyperlinkDest{doc::HyperlinkDest::Url{std::move(*url)}};
    if (auto mail = str_param(params, "email")) return doc::HyperlinkDest{doc::HyperlinkDest::Email{std::move(*mail)}};
    if (const auto page = page_index(params)) return doc::HyperlinkDest{doc::HyperlinkDest::Page{*page}};
    return std::nullopt;
}

// A URL or address a reader may be sent to (see `doc::address_refusal`); pages always.
std::optional<EngineError> unfollowable(std::string_view id, const doc::HyperlinkDest& dest) {
    // Create and edit both ask this before they open their edit, so a refused address leaves the
    // document as it was.
    const std::optional<std::string> address = doc::link_address(dest);
    if (!address) return std::nullopt;
    if (auto why = doc::address_refusal(*address)) return bad(id, doc_said(*why));
    if (doc::lacks_host(*address)) return bad(id, Said("an http or https address needs a host"));
    return std::nullopt;
}

}  // namespace

// Whatever can be refused is settled before session.edit: first the destination, then the open
// document, then the sources. The edit itself adds one record per source, all with the same name
// and destination.
Result create(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "hyperlink.create";
    const std::optional<doc::HyperlinkDest> dest = dest_param(params);
    if (!dest) return std::unexpected(bad(ID, "give `url`, `email` or `page`"));
    if (auto refused = unfollowable(ID, *dest)) return std::unexpected(std::move(*refused));
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    auto from = sources(*state, params);
    if (!from) return std::unexpected(from.error());
    const std::string name = str_param(params, "name").value_or(doc::default_hyperlink_name(*dest));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        json::Value ids = json::Value::array();
        // Text offsets are settled against the document being edited. A source whose story is
        // missing, or for which text_range gives nothing, keeps the offsets it came with.
        for (doc::HyperlinkSource& source : *from) {
            // A text source lies in its text and on characters, as the edits that move it keep it.
            if (auto* t = std::get_if<doc::HyperlinkSource::Text>(&source.value))
                if (const doc::Story* story = d.story(t->story))
                    if (const auto r = doc::text_range(story->text, t->start, t->end))
                        t->start = r->start, t->end = r->end;
            // nextId holds the last number given out, so it is raised first: 41 becomes 42 and the
            // link gets 42. New layers draw from the same counter.
            const std::uint64_t id = ++d.nextId;
            // The source is moved, since each belongs to one record; name and destination are
            // copied because later sources need them too.
            d.hyperlinks.push_back({.id = id, .name = name, .source = std::move(source), .dest = *dest});
            ids.push_back(id);
        }
        return json::Value{{"ids", std::move(ids)}};
    });
}

Result remove(Session& session, const json::Value& params) {
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad("hyperlink.delete", "missing id"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // An id that no hyperlink has is no error: nothing matches and the call still answers
        // null.
        std::erase_if(d.hyperlinks.mut(), [&](const doc::Hyperlink& h) { return h.id == *id; });
        return json::Value();
    });
}

Result list(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const doc::Hyperlink& h : state->doc->hyperlinks) out.push_back(json::to_value(h));
    return out;
}

Result edit(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "hyperlink.edit";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(ID, "missing id"));
    // The destination is optional here and replaces the old one as a whole. With neither a
    // destination nor a name, the record stays as it is.
    const std::optional<doc::HyperlinkDest> dest = dest_param(params);
    if (dest)
        if (auto refused = unfollowable(ID, *dest)) return std::unexpected(std::move(*refused));
    const std::optional<std::string> name = str_param(params, "name");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // The id is looked up before mut() is asked for, so an unknown id fails without touching
        // the list. The second search is needed because the link to change must be found in the
        // list that mut() hands out.
        if (std::ranges::find(d.hyperlinks, *id, &doc::Hyperlink::id) == d.hyperlinks.end())
            return std::unexpected(no_hyperlink(ID, *id));
        const auto link = std::ranges::find(d.hyperlinks.mut(), *id, &doc::Hyperlink::id);
        if (name) link->name = *name;
        if (dest) link->dest = *dest;
        return json::Value();
    });
}

Result go_to_source(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "hyperlink.goToSource";
    const auto id = id_param(params, "id");
    if (!id) return std::unexpected(bad(ID, "missing id"));
    DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *state->doc;
    const auto link = std::ranges::find(d.hyperlinks, *id, &doc::Hyperlink::id);
    if (link == d.hyperlinks.end()) return std::unexpected(no_hyperlink(ID, *id));
    // Built empty and put in place as a whole at the end: going to a text source also drops the
    // selected items, and going to a frame drops the text selection.
    doc::Selection sel;
    if (const auto* text = std::get_if<doc::HyperlinkSource::Text>(&link->source.value)) {
        doc::TextSel t{.story = text->story,
                       .anchor = text->start,
                       .focus = text->end,
                       .frame = std::nullopt,
                       .cell = std::nullopt};
        // When the story cannot be found, the stored offsets are selected as they stand and no
        // frame is named.
        if (const doc::Story* story = d.story(text->story)) {
            // Offsets stored with the link may be stale: they are used clamped, on characters.
            const std::string whole = story->text.str();
            const auto range = doc::text_range(whole, text->start, text->end);
            // If the stored range gives nothing, the empty range at its start is used, which
            // leaves a caret instead of a stretch of text.
            const doc::TextRange r = range.value_or(*doc::text_range(whole, text->start, text->start));
            t.anchor = r.start;
            t.focus = r.end;
            // This is the story's first frame, whichever frame the range lies in; a story without
            // frames leaves it unset.
            if (!story->frames.empty()) t.frame = story->frames.front();
        }
        sel.text = t;
    } else {
        // std::get throws for another alternative, so a new kind of source needs a branch of its
        // own before this one.
        sel.items = {std::get<doc::HyperlinkSource::Item>(link->source.value).id};
    }
    state->selection = std::move(sel);
    state->bump();
    return json::Value();
}

Result bookmark_rename(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "bookmark.rename";
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad(ID, "missing index"));
    // Trimmed before the test for emptiness, so a name of blanks alone is refused like a missing
    // one.
    const std::string name(json::utf8::trim(str_param(params, "name").value_or(std::string())));
    if (name.empty()) return std::unexpected(bad(ID, "missing name"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // The index counts from 0 and is tested inside the edit, before it is used: with three
        // bookmarks, 2 is the last one and 3 is refused.
        if (*index >= d.bookmarks.size()) return std::unexpected(bad(ID, said("no bookmark {}", *index)));
        d.bookmarks.mut()[*index].name = name;
        return json::Value();
    });
}

Result bookmark_add(Session& session, const json::Value& params) {
    constexpr std::string_view ID = "bookmark.add";
    const std::uint64_t page = page_index(params).value_or(0);
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    // The message turns the index back into the caller's number: in a document of 8 pages, page 9
    // becomes index 8, fails the test and is reported as page 9.
    if (page >= layout::page_total(*state->doc)) return std::unexpected(bad(ID, said("no page {}", page + 1)));
    const std::optional<std::string> given = str_param(params, "name");
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // Taken before the push, the size is the new entry's index: with three bookmarks, the
        // fourth gets 3. The default name is made from the same number.
        const std::size_t index = d.bookmarks.size();
        d.bookmarks.push_back(
            {.name = given.value_or(doc::default_bookmark_name(index)), .page = page, .children = {}});
        return json::Value{{"index", index}};
    });
}

Result bookmark_delete(Session& session, const json::Value& params) {
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad("bookmark.delete", "missing index"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> Result {
        // An index past the end is ignored and still answers null, unlike in bookmark.rename; the
        // test also keeps erase within the list. Later entries move down: once 1 is deleted, the
        // former 2 is reached as 1, so indices a caller fetched earlier no longer hold.
        if (*index < d.bookmarks.size()) d.bookmarks.mut().erase(d.bookmarks.mut().begin() + static_cast<std::ptrdiff_t>(*index));
        return json::Value();
    });
}

Result bookmark_list(Session& session, const json::Value&) {
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    // The order matters to callers: an entry's position in this array is the index that rename and
    // delete expect.
    for (const doc::Bookmark& b : state->doc->bookmarks) out.push_back(json::to_value(b));
    return out;
}

}  // namespace brivane::engine::cmd::interactive
