// Index markers and the generated index. Pages are read once, through the shared composition
// cache on the snapshot before the edit, with the index story left out: its rewriting never feeds
// back into the page numbers of the same run.

#include "engine/cmd/index.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/caret.h"
#include "compose/vars.h"
#include "doc/document.h"
#include "doc/language.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "doc/styles/text_styles.h"
#include "engine/cmd/families.h"
#include "engine/cmd/text.h"
#include "engine/cmd/toc.h"
#include "engine/session.h"
#include "json/record.h"
#include "json/utf8.h"

namespace brivane::engine::cmd::index {

namespace {

// The command ids are named once because each is used twice: as the row's id in `specs` and as the
// id handed to the error helpers.
constexpr std::string_view ADD = "index.addReference";
constexpr std::string_view GENERATE = "index.generate";
// Three bytes in UTF-8. `resolve` steps over a mark by this size and `add_reference` shifts the
// selection by it, so both depend on the string holding exactly one mark.
constexpr std::string_view INDEX_MARK_UTF8 = "\xEE\x80\x8D";  // U+E00D

EngineError no_such_story(doc::StoryId story) {
    return EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story}));
}

// The text without its mark characters (U+E000 to U+E1FF); not trimmed.
std::string without_marks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // `next` moves `i` past one character, so the bytes from `at` up to `i` are that character
        // and are copied unchanged.
        const std::size_t at = i;
        const char32_t c = json::utf8::next(text, i);
        // The range takes in U+E00D, so an index marker already inside the selection never ends up
        // in a topic.
        if (c < 0xE000 || c > 0xE1FF) out.append(text, at, i - at);
    }
    return out;
}

// The selected text of `t` with its marks removed; empty when the story is gone.
std::string selected_text(const doc::Document& d, const doc::TextSel& t) {
    const doc::Story* story = d.story(t.story);
    if (!story) return {};
    // The anchor may lie after the focus, so the two are ordered first; with `hi` below `lo` the
    // unsigned length in `substr` would wrap. Both offsets go through `limit_offset` because
    // `substr` throws on a start past the end of the text.
    const std::size_t lo = text::limit_offset(story->text, std::min(t.anchor, t.focus));
    const std::size_t hi = text::limit_offset(story->text, std::max(t.anchor, t.focus));
    return without_marks(story->text.substr(lo, hi - lo));
}

// The topic levels, outermost first, from the first source present: the `topics` array, then the
// `topic` string, then the selected text. A source that is present but yields no level does not
// fall through to the next one; it fails the level count at the end.
EngineResult<std::vector<std::string>> topics_param(const json::Value& params, std::string selected) {
    std::vector<std::string> topics;
    // Array entries are taken whole, so a level given this way may itself contain `>`. Entries
    // that are not strings are skipped and do not count as levels.
    if (const json::Value* list = member(params, "topics"); list && list->is_array()) {
        for (const json::Value& v : *list)
            if (v.is_string()) topics.push_back(v.get<std::string>());
    } else if (const auto topic = str_param(params, "topic")) {
        std::string_view rest = *topic;
        while (true) {
            // For "Fruit > Apple >" the pieces are "Fruit", "Apple" and an empty one, which is
            // dropped, leaving two levels. Without a further `>` the cut is npos: `substr` then
            // takes all that is left, and the loop ends after that piece has been handled.
            const std::size_t cut = rest.find('>');
            const std::string_view piece = json::utf8::trim(rest.substr(0, cut));
            if (!piece.empty()) topics.emplace_back(piece);
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
    } else if (!selected.empty()) {
        topics.push_back(std::move(selected));
    } else {
        return std::unexpected(bad(ADD, "give `topic` or select the text to index"));
    }
    // A `topic` of only separators and spaces also ends here, with no levels at all.
    if (topics.empty() || topics.size() > 4) return std::unexpected(bad(ADD, "1 to 4 topic levels"));
    return topics;
}

// Turns the `range` name into its value. A missing name means the current page, while an unknown
// one is an error and does not fall back to that default.
EngineResult<doc::IndexRange> range_param(const json::Value& params) {
    using Kind = doc::IndexRange::Kind;
    const auto name = str_param(params, "range");
    if (!name || *name == "currentPage") return doc::IndexRange::current_page();
    if (*name == "toEndOfStory") return doc::IndexRange{Kind::ToEndOfStory, 0, {}};
    if (*name == "suppressPageRange") return doc::IndexRange{Kind::SuppressPageRange, 0, {}};
    // The paragraph count applies to this kind alone and is 1 when not given.
    if (*name == "nextParagraphs") {
        const auto n = id_param(params, "paragraphs");
        return doc::IndexRange::next_paragraphs(n ? static_cast<std::uint32_t>(*n) : 1);
    }
    // Read only once the page kinds are ruled out. A cross-reference without a target is accepted
    // and carries an empty one.
    const std::string target = str_param(params, "target").value_or("");
    if (*name == "see") return doc::IndexRange::see(target);
    if (*name == "seeAlso") return doc::IndexRange::see_also(target);
    return std::unexpected(bad(ADD, said("unknown range `{}`", *name)));
}

// The page a marker's byte lands on: none in overset text, off the pages or on a parent spread.
std::optional<std::size_t> page_of(const doc::Document& d, const compose::ItemLocations& locations,
                                   const compose::ComposedStory& composed, std::size_t p) {
    const auto caret = compose::caret(composed, p);
    // This has to come before the frame list is indexed with `caret->frame`.
    if (!caret || caret->frame >= composed.frames.size()) return std::nullopt;
    // The caret can still name a frame for a byte that did not fit. Such a byte is recognised by
    // two things together: it lies past the end of that frame and at or after the point where the
    // story runs over. With the frame's end and the overset point both at 100, byte 100 still
    // counts as placed and byte 101 does not.
    if (p > composed.frames[caret->frame].end && composed.overset && p >= *composed.overset) return std::nullopt;
    const auto at = compose::vars::place(d, locations, composed, p);
    if (!at) return std::nullopt;
    return at->page;
}

// The last byte a ranged marker covers, for the kinds that reach past their own page.
std::optional<std::size_t> range_end(const doc::Story& story, std::size_t p, const doc::IndexRange& range) {
    using Kind = doc::IndexRange::Kind;
    // Offsets start at 0, so a text of 10 bytes ends at byte 9. The empty text is handled apart
    // because its size minus one would wrap.
    if (range.kind == Kind::ToEndOfStory) return story.text.empty() ? 0 : story.text.size() - 1;
    // The other kinds have no end of their own, and `resolve` then keeps the marker's start page
    // as its end.
    if (range.kind != Kind::NextParagraphs) return std::nullopt;
    const std::size_t at = story.snap(std::min(p, story.text.size()));
    // The number of line breaks before the marker is the index of its own paragraph. This relies
    // on `para_ranges` giving one range for each paragraph between line breaks, in text order.
    const std::size_t own = static_cast<std::size_t>(std::count(story.text.begin(), story.text.begin() + at, '\n'));
    const std::vector<doc::ByteRange> ranges = story.para_ranges();
    const std::size_t last = ranges.empty() ? 0 : ranges.size() - 1;
    // In "aa\nbb\ncc" a marker at byte 4 has one break before it, so its paragraph is 1, and a
    // range of one paragraph targets paragraph 2, "cc". A count that reaches past the end of the
    // story stops at the last paragraph.
    const doc::ByteRange target = ranges.empty() ? doc::ByteRange{} : ranges[std::min<std::size_t>(own + range.paragraphs, last)];
    // A range's end is exclusive, hence the step back by one. For an empty paragraph such as [6,
    // 6) that would give 5, in the paragraph before, so the start wins; an end of 0 is kept from
    // wrapping.
    return std::max(target.end == 0 ? 0 : target.end - 1, target.start);
}

// Null when the session has no cache. Callers then compose through a local `compose::Cache`, which
// gives them the same kind of result without reuse.
const compose::Cache* shared_cache(const Session& session) {
    return session.cache ? session.cache->shared_cache() : nullptr;
}

// The index of `spec` over the markers of `d` but those of `skip` (the index story), their pages
// read through `cache`.
std::vector<doc::index::Paragraph> index_paragraphs(const compose::Cache& cache, const doc::Document& d,
                                                    const doc::IndexSpec& spec, std::optional<doc::StoryId> skip) {
    std::vector<Marker> markers = resolve(cache, d, skip);
    std::vector<doc::index::Resolved> refs;
    refs.reserve(markers.size());
    for (Marker& m : markers) refs.push_back(std::move(m.resolved));
    // The builder works with page indices and asks this callback for the names to print, so page
    // naming stays with the document.
    return doc::index::build(spec, refs, [&](std::size_t page) { return d.page_name(page); },
                             doc::document_language_tag(d));
}

// The entries: the paragraphs other than the title and the section headings.
std::size_t entry_count(const doc::Document& d, std::span<const doc::index::Paragraph> paragraphs) {
    const std::string tag = doc::document_language_tag(d);
    const std::string title = doc::index::style_name(tag, "Index Title");
    const std::string head = doc::index::style_name(tag, "Index Section Head");
    // `first` is a paragraph's style name. The comparison works only because the names are looked
    // up in the same document language as in the builder and in `ensure_styles`; in another
    // language the title and headings would be counted as entries.
    return static_cast<std::size_t>(std::ranges::count_if(
        paragraphs, [&](const doc::index::Paragraph& p) { return p.first != title && p.first != head; }));
}

json::Value result(doc::StoryId story, std::size_t entries) {
    json::Value out = json::Value::object();
    out["story"] = story.value;
    out["entries"] = entries;
    return out;
}

EngineResult<json::Value> update(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    // Only the settings are tested here. Should they name a story that is gone, `fill_index` makes
    // a new frame, on page index 0 since no placement is passed.
    if (!s->doc->index) return std::unexpected(bad("index.update", "no index"));
    // A copy, because the edit inside `fill_index` replaces the document's index settings, and
    // `spec` must not depend on the snapshot it came from.
    const doc::IndexSpec spec = *s->doc->index;
    return fill_index(session, spec, std::nullopt);
}

}  // namespace

// Marks and references are paired by position alone, so whatever inserts or removes a mark must do
// the same to `indexRefs` at the matching place. The walk over a story stops when either side runs
// out.
std::vector<Marker> resolve(const compose::Cache& cache, const doc::Document& d, std::optional<doc::StoryId> skip) {
    std::vector<Marker> out;
    std::optional<compose::ItemLocations> locations;
    for (const auto& [id, story] : d.stories) {
        // Comparing with an empty `skip` is false for every id, so passing nullopt leaves no story
        // out.
        if (story->indexRefs.empty() || id == skip) continue;
        // Built at the first story that has markers and then shared by the rest, so a document
        // without markers does not pay for it.
        if (!locations) locations.emplace(d);
        const std::shared_ptr<const compose::ComposedStory> composed = cache.get(d, id);
        std::size_t pos = story->text.find(INDEX_MARK_UTF8);
        for (std::size_t k = 0; k < story->indexRefs.size() && pos != std::string::npos; ++k) {
            const doc::IndexRef& ref = *story->indexRefs[k];
            std::optional<doc::index::PageSpan> span;
            // The start page is read at `past_breaks(pos)`, while `range_end` counts from the mark
            // itself.
            if (const auto start = page_of(d, *locations, *composed, story->past_breaks(pos))) {
                // The end starts out equal to the start. If the range's last byte has no page, as
                // in overset text, `end` becomes empty and the span falls back to the start page;
                // an end on an earlier page is raised to it too. A start on page 4 with an end on
                // page 2 gives 4 to 4.
                std::optional<std::size_t> end = start;
                if (const auto e = range_end(*story, pos, ref.range)) end = page_of(d, *locations, *composed, *e);
                span = doc::index::PageSpan{*start, std::max(end.value_or(*start), *start)};
            }
            // A marker without a page is kept with an empty span, so the pairing stays visible to
            // callers and `list` can report it with a null page.
            out.push_back({id, pos, doc::index::Resolved{ref, span}});
            pos = story->text.find(INDEX_MARK_UTF8, pos + INDEX_MARK_UTF8.size());
        }
    }
    return out;
}

void ensure_styles(doc::Document& d) {
    const auto style = [](std::string name, doc::ParaAttrs para, std::optional<double> size) {
        doc::ParagraphStyle s;
        s.name = std::move(name);
        s.basedOn = "[Basic Paragraph]";
        s.para = std::move(para);
        // The level styles pass no size, so theirs is not set here.
        if (size) s.chars.size = *size;
        return s;
    };
    // Named in the document's language, as the index builder names the paragraphs.
    const std::string tag = doc::document_language_tag(d);
    std::vector<doc::ParagraphStyle> styles;
    doc::ParaAttrs title;
    title.spaceAfter = 12.0;
    styles.push_back(style(doc::index::style_name(tag, "Index Title"), std::move(title), 16.0));
    doc::ParaAttrs head;
    head.spaceBefore = 8.0;
    head.spaceAfter = 2.0;
    head.keepWithNext = 2;
    styles.push_back(style(doc::index::style_name(tag, "Index Section Head"), std::move(head), 11.0));
    for (int level = 1; level <= 4; ++level) {
        doc::ParaAttrs entry;
        // A hanging indent that grows with the level: level 2 has a left indent of 24 and a first
        // line offset of -12, so its entry begins at 12 and its wrapped lines at 24.
        entry.leftIndent = 12.0 * level;
        entry.firstLineIndent = -12.0;
        styles.push_back(style(doc::index::style_name(tag, "Index Level {}", static_cast<unsigned>(level)), std::move(entry),
                               std::nullopt));
    }
    ensure_paragraph_styles(d, styles);
}

// Works in two halves. Markers, pages and entries are all worked out from the current snapshot
// first; only then does one edit add the styles, find or make the story, write the paragraphs and
// store the settings. Composing inside the edit would read page numbers from a document already
// being changed.
EngineResult<json::Value> fill_index(Session& session, const doc::IndexSpec& spec,
                                     const std::optional<Placement>& placement) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& current = *s->doc;
    std::optional<doc::StoryId> existing;
    // Settings whose story no longer exists count as having no index, so a new frame is made
    // instead of failing.
    if (current.index && current.story(current.index->story)) existing = current.index->story;
    std::vector<doc::index::Paragraph> paragraphs;
    if (const compose::Cache* shared = shared_cache(session)) {
        paragraphs = index_paragraphs(*shared, current, spec, existing);
    } else {
        const compose::Cache own;
        paragraphs = index_paragraphs(own, current, spec, existing);
    }
    const std::size_t entries = entry_count(current, paragraphs);
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        ensure_styles(d);
        doc::StoryId target;
        if (existing) {
            target = *existing;
        } else {
            // The placement matters only on this branch; an existing index stays where it is.
            // Without a placement the frame goes on the first page, with no rectangle given.
            const auto made = frame_on_page(d, placement ? placement->page : 0,
                                            placement ? placement->rect : std::nullopt, GENERATE);
            if (!made) return std::unexpected(made.error());
            target = made->second;
            // Only a newly made frame takes over the selection; refilling an existing index leaves
            // the selection as it was.
            sel = doc::Selection{};
            sel.items = {made->first};
        }
        if (!d.story(target)) return std::unexpected(no_such_story(target));
        if (auto written = rewrite_story(d, target, paragraphs); !written) return std::unexpected(written.error());
        // The caller's `spec` may still carry an old or default story id, so the copy that is
        // stored gets the story actually written.
        doc::IndexSpec stored = spec;
        stored.story = target;
        d.index = std::move(stored);
        json::Value out = result(target, entries);
        say_page(d, target, out);
        return out;
    });
}

EngineResult<std::size_t> refill(doc::Document& d) {
    // Unlike `fill_index`, this never makes a frame: settings that name a missing story also give
    // 0.
    if (!d.index || !d.story(d.index->story)) return 0;
    const doc::StoryId target = d.index->story;
    const compose::Cache own;
    // Has to run before the styles are added and the story is rewritten, so that the pages come
    // from the document as it stood. The index story itself is skipped.
    const std::vector<doc::index::Paragraph> paragraphs = index_paragraphs(own, d, *d.index, target);
    ensure_styles(d);
    if (auto written = rewrite_story(d, target, paragraphs); !written) return std::unexpected(written.error());
    return entry_count(d, paragraphs);
}

// Gives the reason the command is unavailable, or nothing when it may run. The order matters,
// since each test reads through a pointer or optional that an earlier one has checked.
std::optional<std::string> in_story_text(const Session& session) {
    const DocState* s = session.active_state();
    if (!s) return "no document open";
    if (!s->selection.text) return "no text insertion point";
    if (s->selection.text->cell) return "index markers go in story text";
    if (s->doc->endnoteStory == s->selection.text->story) return "the endnote frame lists the endnotes";
    return std::nullopt;
}

std::optional<std::string> has_index(const Session& session) {
    const DocState* s = session.active_state();
    if (!s || !s->doc->index || !s->doc->story(s->doc->index->story)) return "the document has no index";
    return std::nullopt;
}

EngineResult<json::Value> add_reference(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    if (!s->selection.text) return std::unexpected(bad(ADD, "no insertion point"));
    // The selection is read from the snapshot even when `topic` is given. Topics and range are
    // both checked before the edit begins, so bad parameters never open one.
    auto topics = topics_param(params, selected_text(*s->doc, *s->selection.text));
    if (!topics) return std::unexpected(topics.error());
    auto range = range_param(params);
    if (!range) return std::unexpected(range.error());
    std::vector<std::string> sort;
    if (const json::Value* keys = member(params, "sort"); keys && keys->is_array())
        for (const json::Value& v : *keys)
            if (v.is_string()) sort.push_back(v.get<std::string>());
    return session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        // Tested again because the edit works on the selection it is handed, not on the one read
        // above.
        if (!sel.text) return std::unexpected(bad(ADD, "no insertion point"));
        doc::TextSel& t = *sel.text;
        doc::Story* story = d.story_mut(t.story);
        if (!story) return std::unexpected(no_such_story(t.story));
        // The mark goes in front of the selected text, whichever way it was selected, and no
        // further than the end of the story.
        const std::uint64_t pos = std::min({t.anchor, t.focus, std::uint64_t{story->text.size()}});
        // Topics, sort keys and range are moved out of the enclosing function, so this body can
        // run only once; a second run would insert a marker with emptied values.
        story->insert_index_ref(pos, doc::IndexRef{*std::move(topics), std::move(sort), *std::move(range)});
        // Both ends move past the new mark, so the same text stays selected: 5 to 9 becomes 8 to
        // 12, with the mark at 5. A plain caret ends up just after its mark.
        t.anchor += INDEX_MARK_UTF8.size();
        t.focus += INDEX_MARK_UTF8.size();
        json::Value out = json::Value::object();
        out["pos"] = pos;
        return out;
    });
}

EngineResult<json::Value> list(Session& session, const json::Value&) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    std::vector<Marker> markers;
    if (const compose::Cache* shared = shared_cache(session)) {
        // No story is skipped here, so markers standing in the index story itself are listed too,
        // though generating leaves them out.
        markers = resolve(*shared, d, std::nullopt);
    } else {
        const compose::Cache own;
        markers = resolve(own, d, std::nullopt);
    }
    json::Value out = json::Value::array();
    for (const Marker& m : markers) {
        json::Value v = json::Value::object();
        v["story"] = m.story.value;
        v["pos"] = m.pos;
        v["topics"] = m.resolved.reference.topics;
        v["range"] = json::to_value(m.resolved.reference.range);
        // Only the first page is reported, even for a marker that covers several.
        v["page"] = m.resolved.pages ? json::Value(d.page_name(m.resolved.pages->first)) : json::Value(nullptr);
        out.push_back(std::move(v));
    }
    return out;
}

EngineResult<json::Value> generate(Session& session, const json::Value& params) {
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    // Starts from the stored settings, so parameters left out keep their last values; defaults
    // apply only to a document that has no index settings yet.
    doc::IndexSpec spec = s->doc->index.value_or(doc::IndexSpec{});
    if (const auto title = str_param(params, "title")) spec.title = *title;
    // A value of another type is ignored rather than refused, and the stored setting stays.
    if (const json::Value* v = member(params, "sectionHeadings"); v && v->is_boolean()) spec.sectionHeadings = v->get<bool>();
    if (const json::Value* v = member(params, "runIn"); v && v->is_boolean()) spec.runIn = v->get<bool>();
    return fill_index(session, spec, Placement{page_index_param(params), rect_param(params, "rect")});
}

// Each row joins an id to its availability test and its handler. `index.list` sets neither
// `logged` nor `edits`, as it only reads.
Rows specs() {
    return {
        {.id = ADD,
         .label = "New Page Reference…",
         .menu = {"Layout", "Index"},
         .params = "{topics?: [level 1..4] | topic?: \"Level 1 > Level 2\" (default: the selected text), sort?: "
                   "[keys], range?: currentPage|toEndOfStory|suppressPageRange|nextParagraphs|see|seeAlso, "
                   "paragraphs?: 0–4294967295, target?: text (topic for see/seeAlso)} — a marker at the insertion "
                   "point",
         .enabled = in_story_text,
         .run = add_reference,
         .logged = true,
         .edits = true},
        {.id = "index.list",
         .label = "Index Page References",
         .params = "{} → [{story, pos, topics, range, page}]",
         .enabled = has_doc,
         .run = list},
        {.id = GENERATE,
         .label = "Generate Index…",
         .menu = {"Layout", "Index"},
         .params = "{title?: \"Index\", sectionHeadings?: true, runIn?: false, page?: 1-based page for a new frame, "
                   "rect?: [x0,y0,x1,y1]} — replaces the existing index → {story, entries, page? (the page of its first "
                   "frame)}",
         .enabled = has_doc,
         .run = generate,
         .logged = true,
         .edits = true},
        {.id = "index.update",
         .label = "Update Index",
         .menu = {"Layout", "Index"},
         .params = "{} — regenerate the existing index",
         .enabled = has_index,
         .run = update,
         .logged = true,
         .edits = true},
    };
}

}  // namespace brivane::engine::cmd::index
