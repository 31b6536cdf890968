// Cross-references and text anchors. A reference is a mark in the text whose entry names a
// destination anchor and a format; composition writes its text each time, so these commands
// store marks, anchors and formats and never write a reference's text into a story.

#include "engine/cmd/xref.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/xref.h"
#include "doc/document.h"
#include "doc/language.h"
#include "doc/story.h"
#include "doc/xref.h"
#include "engine/cmd/families.h"
#include "engine/cmd/text.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd::xref {

namespace {

// This name and the three below serve twice, as command ids in specs() and as the name handed to
// bad() with an error, so an error and its command can't drift apart.
constexpr std::string_view INSERT = "xref.insert";
constexpr std::string_view CREATE = "anchor.create";
constexpr std::string_view DEFINE = "xref.defineFormat";
constexpr std::string_view SET = "xref.setFormat";
// A key for finding the format, not necessarily what the document calls it: insert() turns it into
// the name in use through find_built_in() or generated_text().
constexpr std::string_view DEFAULT_FORMAT = "Full Paragraph & Page Number";
// Anchors and references stand in the story text as single private-use characters, three bytes
// long in UTF-8. That length is written as a plain 3 where insert() and create_anchor() move the
// caret and where list() steps past a mark, so a mark of another length would have to change those
// places too.
constexpr std::string_view ANCHOR_MARK_UTF8 = "\xEE\x80\x8B";  // U+E00B
constexpr std::string_view XREF_MARK_UTF8 = "\xEE\x80\x8C";    // U+E00C

EngineError no_such_story(doc::StoryId story) {
    return EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story}));
}

// The comparison is exact, case included, so `page number` does not find `Page Number`.
bool has_format(const doc::Document& d, std::string_view name) {
    return std::ranges::any_of(d.xrefFormats, [&](const doc::XrefFormat& f) { return f.name == name; });
}

// The document's cross-reference index: from the session's shared cache, else from a cache of
// its own for this one call.
std::shared_ptr<const compose::XrefIndex> index_of(const Session& session, const doc::Document& d) {
    // Either pointer may be null, the session's cache or the shared one behind it, and both cases
    // lead to the private cache below.
    if (const compose::Cache* shared = session.cache ? session.cache->shared_cache() : nullptr)
        return shared->xref_index(d);
    // The caller gets the index through a shared pointer, so it stays usable after this cache is
    // destroyed on return. Nothing worked out here is kept for a later call.
    const compose::Cache own;
    return own.xref_index(d);
}

// The anchor opening the paragraph that holds `offset` of `story`, made when there is none. A
// new anchor whose place lies strictly inside the selected bytes of the same story would be
// deleted with them: refused.
EngineResult<std::uint64_t> paragraph_destination(doc::Document& d, const doc::Story& story, std::size_t offset,
                                                  const doc::TextSel& sel) {
    // The ranges and the selection test come before paragraph_anchor(), which may insert three
    // bytes and so move the starts of later paragraphs.
    const std::vector<doc::ByteRange> ranges = story.para_ranges();
    const std::size_t k = story.para_at(offset);
    // Offsets in another story or in a table cell can't be compared with this paragraph's start,
    // so the test is left out for them. The bound on k keeps the index below within the list.
    if (k < ranges.size() && sel.story == story.id && !sel.cell) {
        const std::size_t start = ranges[k].start;
        const bool anchored = story.text.substr(start, std::string_view(ANCHOR_MARK_UTF8).size()) == ANCHOR_MARK_UTF8;
        // A selection made backwards has its focus before its anchor, hence the min here and the
        // max below.
        const std::size_t lo = text::limit_offset(story.text, std::min(sel.anchor, sel.focus));
        const std::size_t hi = text::limit_offset(story.text, std::max(sel.anchor, sel.focus));
        // Both ends are exempt. With bytes 10 to 20 selected, a paragraph starting at 15 is
        // refused; one starting at 10 gets its anchor before the deleted bytes, because insert()
        // moves the selection past it; one starting at 20 gets it after them. A bare caret has lo
        // equal to hi and is never refused.
        if (!anchored && lo < start && start < hi)
            return std::unexpected(bad(INSERT, "the destination lies in the selection"));
    }
    const auto anchor = d.paragraph_anchor(story.id, offset);
    if (!anchor) return std::unexpected(bad(INSERT, "could not anchor the paragraph"));
    return *anchor;
}

// The destination anchor of "xref.insert": `anchor`, else the first paragraph containing
// `paragraph`, else paragraph `para` of `story`.
EngineResult<std::uint64_t> destination(doc::Document& d, const json::Value& params, const doc::TextSel& sel) {
    // The parameters are tried in this order and the first one present decides alone: an unknown
    // `anchor` is an error even when `paragraph` is given as well.
    if (const auto anchor = id_param(params, "anchor")) {
        if (!d.find_anchor(*anchor)) return std::unexpected(bad(INSERT, said("no anchor {}", *anchor)));
        return *anchor;
    }
    if (const auto paragraph = str_param(params, "paragraph")) {
        // Stories are searched in the order the document holds them. Making the anchor may change
        // the very document being walked, so the loop is left by the return and does not go on to
        // another story.
        for (const auto& [id, story] : d.stories)
            if (const std::size_t at = story->text.find(*paragraph); at != std::string::npos)
                return paragraph_destination(d, *story, at, sel);
        return std::unexpected(bad(INSERT, said("no paragraph contains `{}`", *paragraph)));
    }
    const auto story_id = id_param(params, "story");
    const auto para = id_param(params, "para");
    // Both are needed; one without the other falls through to the message at the end.
    if (story_id && para) {
        const doc::Story* story = d.story(doc::StoryId{*story_id});
        if (!story) return std::unexpected(bad(INSERT, "no such story"));
        const std::vector<doc::ByteRange> ranges = story->para_ranges();
        // `para` counts from 0, so a story of 4 paragraphs takes 0 to 3.
        if (*para >= ranges.size()) return std::unexpected(bad(INSERT, "no such paragraph"));
        return paragraph_destination(d, *story, ranges[*para].start, sel);
    }
    return std::unexpected(bad(INSERT, "give `anchor`, `paragraph` or `story` + `para`"));
}

// The order is fixed: settle the format, find or make the destination, move the selection if a new
// anchor pushed it along, then replace the selected text with the mark. The offsets depend on it,
// since making the anchor and deleting the selection both change the length of the story.
EngineResult<json::Value> insert(Session& session, const json::Value& params) {
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // Unnamed, the built-in default, in whichever language the document named it.
        std::string format;
        // A name given by the caller is taken as it stands. The two fallbacks go through
        // has_format() below just as it does, so a mark is not stored with a format the document
        // lacks.
        if (const auto named = str_param(params, "format")) {
            format = *named;
        } else if (const doc::XrefFormat* built_in = doc::xref::find_built_in(d.xrefFormats, DEFAULT_FORMAT)) {
            format = built_in->name;
        } else {
            format = doc::generated_text(doc::document_language_tag(d), DEFAULT_FORMAT);
        }
        // Checked before destination() runs, because that call may add an anchor to the document.
        if (!has_format(d, format)) return std::unexpected(bad(INSERT, said("no cross-reference format `{}`", format)));
        if (!sel.text) return std::unexpected(bad(INSERT, "no insertion point"));
        doc::TextSel& t = *sel.text;
        const doc::Story* before = d.story(t.story);
        // The length before an anchor is made, to be compared with the length after it. A missing
        // story counts as 0 here and is refused further down.
        const std::size_t length = before ? before->text.size() : 0;
        const auto target = destination(d, params, t);
        if (!target) return std::unexpected(target.error());
        // A new anchor at or before the selection shifts the selected text by its own length. With
        // the caret at 10 and an anchor made at 0, a story of 50 bytes grows to 53 and the caret
        // moves to 13. An anchor that existed before leaves the length alone, so `grown` is 0, and
        // one after the selection leaves the offsets right as they are.
        if (const auto at = d.find_anchor(*target); at && at->first == t.story && at->second <= std::min(t.anchor, t.focus)) {
            // Looked up again, as `before` was fetched ahead of a change that may have replaced
            // the story object.
            const doc::Story* now = d.story(t.story);
            const std::size_t grown = now && now->text.size() > length ? now->text.size() - length : 0;
            t.anchor += grown;
            t.focus += grown;
        }
        doc::Story* story = d.story_mut(t.story);
        if (!story) return std::unexpected(no_such_story(t.story));
        // Computed after the shift, on the text as it now stands.
        const std::size_t lo = text::limit_offset(story->text, std::min(t.anchor, t.focus));
        const std::size_t hi = text::limit_offset(story->text, std::max(t.anchor, t.focus));
        // The mark takes the place of the selected text. Deleting from lo upwards leaves lo itself
        // valid as the place to insert.
        if (lo < hi) story->delete_(lo, hi);
        story->insert_xref(lo, doc::CrossRef{*target, format});
        // The caret lands just behind the three bytes of the mark, and a selection collapses to
        // it.
        t.anchor = t.focus = lo + 3;
        json::Value out = json::Value::object();
        out["target"] = *target;
        out["pos"] = lo;
        return out;
    });
}

// Unlike insert(), this leaves selected text in place and puts the anchor before it. A missing
// name is refused before an edit is begun; the insertion point can be tested only inside the edit,
// where the selection is at hand.
EngineResult<json::Value> create_anchor(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(CREATE, "missing name"));
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        if (!sel.text) return std::unexpected(bad(CREATE, "no insertion point"));
        doc::TextSel& t = *sel.text;
        doc::Story* story = d.story_mut(t.story);
        if (!story) return std::unexpected(no_such_story(t.story));
        const std::uint64_t at = std::min({t.anchor, t.focus, std::uint64_t{story->text.size()}});
        const std::uint64_t id = story->insert_anchor(at, *name);
        t.anchor = t.focus = t.focus + 3;
        json::Value out = json::Value::object();
        out["id"] = id;
        return out;
    });
}

// The k-th mark found in one forward scan stands for the k-th entry.
EngineResult<json::Value> list(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    // Fetched once for the whole listing; without a shared cache, each further call would work
    // from a new private one.
    const auto index = index_of(session, d);
    json::Value out = json::Value::array();
    for (const auto& [id, story] : d.stories) {
        std::size_t pos = story->text.find(XREF_MARK_UTF8);
        // The scan ends when either the marks or the entries run out, so neither a mark without an
        // entry nor an entry without a mark is listed.
        for (std::size_t k = 0; k < story->xrefs.size() && pos != std::string::npos; ++k) {
            const doc::CrossRef& ref = *story->xrefs[k];
            json::Value v = json::Value::object();
            v["story"] = id.value;
            v["pos"] = pos;
            v["target"] = ref.target;
            v["format"] = ref.format;
            v["text"] = compose::xref::xref_text(d, ref, index.get());
            out.push_back(std::move(v));
            // Three bytes on, past the mark just found; a search from `pos` itself would find the
            // same mark again.
            pos = story->text.find(XREF_MARK_UTF8, pos + 3);
        }
    }
    return out;
}

EngineResult<json::Value> list_anchors(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    const auto index = index_of(session, d);
    json::Value out = json::Value::array();
    for (const auto& [id, story] : d.stories)
        for (const auto& anchor : story->anchors) {
            json::Value v = json::Value::object();
            v["id"] = anchor->id;
            v["name"] = anchor->name;
            v["story"] = id.value;
            // An anchor whose place can't be found in the text is still listed, with a null
            // position.
            const auto pos = story->anchor_pos(anchor->id);
            v["pos"] = pos ? json::Value(*pos) : json::Value(nullptr);
            // The index maps an anchor's id to a pair whose second half is the page. An anchor
            // missing from it gets a null page instead of being dropped.
            const auto page = index->pages.find(anchor->id);
            v["page"] = page != index->pages.end() ? json::Value(page->second.second) : json::Value(nullptr);
            out.push_back(std::move(v));
        }
    return out;
}

EngineResult<json::Value> formats(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    json::Value out = json::Value::array();
    for (const doc::XrefFormat& f : s->doc->xrefFormats) out.push_back(json::to_value(f));
    return out;
}

EngineResult<json::Value> define_format(Session& session, const json::Value& params) {
    const auto name = str_param(params, "name");
    if (!name) return std::unexpected(bad(DEFINE, "missing name"));
    const auto definition = str_param(params, "definition");
    if (!definition) return std::unexpected(bad(DEFINE, "missing definition"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // The name decides between replacing and adding: a known one keeps its place in the list
        // and gets the new definition, a new one goes to the end. References hold their format by
        // name, so those already using it follow the new definition.
        const auto found = std::ranges::find(d.xrefFormats, *name, &doc::XrefFormat::name);
        if (found != d.xrefFormats.end()) {
            // The search runs on the read-only view and the write goes through mut(), which may
            // hand back other storage. An index stays right in both, where an iterator might not.
            const auto at = static_cast<std::size_t>(found - d.xrefFormats.begin());
            d.xrefFormats.mut()[at].definition = *definition;
        } else {
            d.xrefFormats.push_back({*name, *definition});
        }
        return json::Value(nullptr);
    });
}

// The three parameters are checked first, so a call that lacks one does not begin an edit.
EngineResult<json::Value> set_format(Session& session, const json::Value& params) {
    const auto story_id = id_param(params, "story");
    if (!story_id) return std::unexpected(bad(SET, "missing story"));
    const auto index = id_param(params, "index");
    if (!index) return std::unexpected(bad(SET, "missing index"));
    const auto format = str_param(params, "format");
    if (!format) return std::unexpected(bad(SET, "missing format"));
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        if (!has_format(d, *format)) return std::unexpected(bad(SET, said("no cross-reference format `{}`", *format)));
        const doc::StoryId id{*story_id};
        doc::Story* story = d.story_mut(id);
        if (!story) return std::unexpected(no_such_story(id));
        // `index` is the entry's place in the story's list, counted from 0, which is also the
        // order in which list() pairs entries with marks.
        if (*index >= story->xrefs.size()) return std::unexpected(bad(SET, "no such cross-reference"));
        doc::make_mut(story->xrefs.mut(*index)).format = *format;
        // The text of the story stays the same, so the revision number is raised by hand to record
        // the change.
        ++story->rev;
        return json::Value(nullptr);
    });
}

}  // namespace

// Gives the reason why the command is unavailable, or nothing when it can run. The order matters,
// as the later tests read the selection whose presence the earlier ones establish.
std::optional<std::string> in_story_text(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return "no document open";
    if (!s->selection.text) return "no text insertion point";
    if (s->selection.text->cell) return "cross-references go in story text (not table cells or footnotes yet)";
    if (s->doc->endnoteStory == s->selection.text->story) return "the endnote frame lists the endnotes";
    return std::nullopt;
}

// The three listing rows set neither `logged` nor `edits`, because their functions read the active
// document without opening an edit; the other four go through session.edit().
Rows specs() {
    return {
        {.id = INSERT,
         .label = "Insert Cross-Reference…",
         .menu = {"Type", "Hyperlinks & Cross-References"},
         .params = "{anchor?: id | paragraph?: text to find (first paragraph containing it) | story?: id + para?: "
                   "index, format?: name (default Full Paragraph & Page Number)} — at the insertion point; the text "
                   "updates itself as the destination moves",
         .enabled = in_story_text,
         .run = insert,
         .logged = true,
         .edits = true},
        {.id = CREATE,
         .label = "New Hyperlink Destination…",
         .menu = {"Type", "Hyperlinks & Cross-References"},
         .params = "{name: text} — a text anchor at the insertion point",
         .enabled = in_story_text,
         .run = create_anchor,
         .logged = true,
         .edits = true},
        {.id = "xref.list",
         .label = "Cross-References",
         .params = "{} → [{story, pos, target, format, text}]",
         .enabled = has_doc,
         .run = list},
        {.id = "anchor.list",
         .label = "Text Anchors",
         .params = "{} → [{id, name, story, pos, page}]",
         .enabled = has_doc,
         .run = list_anchors},
        {.id = "xref.formats",
         .label = "Cross-Reference Formats",
         .params = "{} → [{name, definition}]",
         .enabled = has_doc,
         .run = formats},
        {.id = DEFINE,
         .label = "Define Cross-Reference Format…",
         .menu = {"Type", "Hyperlinks & Cross-References"},
         .params = "{name: text, definition: text} — building blocks: <fullPara />, <paraText />, <paraNum />, "
                   "<pageNum />, <txtAnchrName />, <chapNum />, <fileName />, <partialPara delim=\":\" "
                   "includeDelim=\"false\" />; creates or replaces",
         .enabled = has_doc,
         .run = define_format,
         .logged = true,
         .edits = true},
        {.id = SET,
         .label = "Set Cross-Reference Format",
         .params = "{story: id, index: index, format: text}",
         .enabled = has_doc,
         .run = set_format,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::xref
