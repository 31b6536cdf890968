// The table of contents. Headings are found by composing their stories directly on the document
// being read (not through the shared cache), once per story, and only stories holding one of the
// listed styles; the contents story is never a source, so its own growth never moves the page
// numbers of the same run.

#include "engine/cmd/toc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/caret.h"
#include "compose/story.h"
#include "compose/vars.h"
#include "doc/document.h"
#include "doc/item/item.h"
#include "doc/language.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "doc/styles/text_styles.h"
#include "doc/styles/styles.h"
#include "doc/xref.h"
#include "engine/cmd/families.h"
#include "engine/cmd/layout.h"
#include "engine/session.h"
#include "json/record.h"

namespace brivane::engine::cmd {

namespace {

EngineError no_such_story(doc::StoryId story) {
    return EngineError::from(doc::DocError(doc::DocError::NoSuchStory{story}));
}

}  // namespace

// Adds the styles whose names the document lacks. One that already exists under the same name is
// left alone, whatever its settings, so changes made to it survive each later run.
void ensure_paragraph_styles(doc::Document& document, std::span<const doc::ParagraphStyle> styles) {
    // The missing ones are gathered first so that the sheet is opened for writing only when there
    // is something to add. The pointers lead into the caller's list, not the sheet, and stay valid
    // while the sheet grows.
    std::vector<const doc::ParagraphStyle*> missing;
    for (const doc::ParagraphStyle& style : styles)
        if (std::ranges::none_of(document.styles->paragraph,
                                 [&](const doc::ParagraphStyle& p) { return p.name == style.name; }))
            missing.push_back(&style);
    if (missing.empty()) return;
    doc::Styles& sheet = document.styles_mut();
    for (const doc::ParagraphStyle* style : missing) sheet.paragraph.push_back(*style);
}

// Turns the one-based page of the parameters into an index: 3 becomes 2. A missing page and a page
// of 0 both give the first page, and raising the value to 1 before subtracting prevents an
// unsigned wrap.
std::uint64_t page_index_param(const json::Value& params) {
    return std::max<std::uint64_t>(id_param(params, "page").value_or(0), 1) - 1;
}

// Makes a text frame on the page with the given index and returns it with its new story. The error
// texts add one to the index, so they name pages the way the parameters count them.
EngineResult<std::pair<doc::ItemId, doc::StoryId>> frame_on_page(doc::Document& document, std::uint64_t page,
                                                                 const std::optional<geom::Rect>& rect,
                                                                 std::string_view id) {
    auto at = layout::locate_page(document, page);
    if (!at) return std::unexpected(bad(id, said("no page {}", page + 1)));
    // A given rectangle is taken as it is, even over other frames. Only without one does the
    // search for free room start, from the page's margins.
    geom::Rect box = rect ? *rect : document.spreads[at->spread]->pages[at->page].margin_rect();
    if (!rect) {
        // A generated text never covers the page's frames: it takes the room they leave, or a
        // page of its own after theirs.
        if (const auto room = layout::room_on_page(document, *at, box, true)) {
            box = *room;
        } else {
            // The parent is copied out before the insertion, which may move the page records it is
            // read from. The inserted page gets the same parent as the page it follows.
            const auto parent = document.spreads[at->spread]->pages[at->page].parent;
            if (auto added = document.insert_pages(page, 1, parent); !added)
                return std::unexpected(EngineError::from(added.error()));
            // The inserted page is found at the next index, so its one-based number in the message
            // is `page + 2`.
            at = layout::locate_page(document, page + 1);
            if (!at) return std::unexpected(bad(id, said("no page {}", page + 2)));
            box = document.spreads[at->spread]->pages[at->page].margin_rect();
        }
    }
    const doc::LayerId layer = document.layers.empty() ? doc::LayerId{0} : document.layers.front().id;
    auto made = document.add_text_frame(doc::SpreadRef::doc(at->spread), box, layer, "", doc::ParaFormat::default_());
    if (!made) return std::unexpected(EngineError::from(made.error()));
    return *made;
}

// The width left for text between the frame's second and fourth insets: a box 200 wide with 10 on
// each of them gives 180. An item that holds no text counts its full width, one without bounds
// gives 0, and insets wider than the box give 0, never a negative width.
double inner_width(const doc::Item& item) {
    const std::optional<geom::Rect> box = item.path.bounds();
    double x0 = box ? box->x0 : 0.0;
    double x1 = box ? box->x1 : 0.0;
    if (const doc::TextFrame* frame = item.content.text()) {
        x0 += frame->options.inset[1];
        x1 -= frame->options.inset[3];
    }
    return std::max(x1, x0) - x0;
}

// Replaces a story's whole text and gives each paragraph its style. Each pair holds the style name
// first and the paragraph's text second.
EngineResult<void> rewrite_story(doc::Document& document, doc::StoryId id,
                                 std::span<const std::pair<std::string, std::string>> paragraphs) {
    doc::Story* story = document.story_mut(id);
    if (!story) return std::unexpected(no_such_story(id));
    std::string text;
    for (const auto& [style, para] : paragraphs) {
        // Comparing addresses tells the first pair from the others, even when two have equal text.
        // Line breaks therefore stand only between paragraphs, and no empty paragraph trails at
        // the end.
        if (&para != &paragraphs.front().second) text += '\n';
        text += para;
    }
    story->replace(0, story->text.size(), text);
    // The ranges must be read after the replacement, as those of the old text no longer apply.
    const std::vector<doc::ByteRange> ranges = story->para_ranges();
    // The empty range at the paragraph's start is enough to address that one paragraph. Both
    // bounds are checked because the two lists are counted independently.
    for (std::size_t i = 0; i < paragraphs.size() && i < ranges.size(); ++i)
        story->format_paras(ranges[i].start, ranges[i].start, [&](doc::ParaFormat& f) {
            // Starting from a fresh format drops local formatting that the old text left on the
            // paragraph. The `table` member alone is carried over.
            doc::ParaFormat fresh;
            fresh.style = paragraphs[i].first;
            fresh.table = f.table;
            f = std::move(fresh);
        });
    return {};
}

// The first text frame in the selection decides. If its story holds text the answer is nothing,
// even when an empty frame is selected after it; items that are no text frames are passed over.
std::optional<doc::ItemId> empty_selected_frame(const doc::Document& document, const doc::Selection& selection) {
    for (const doc::ItemId id : selection.items) {
        const doc::Item* item = document.item(id);
        const doc::TextFrame* frame = item ? item->content.text() : nullptr;
        if (!frame) continue;
        const doc::Story* story = document.story(frame->story);
        return story && story->text.empty() ? std::optional(id) : std::nullopt;
    }
    return std::nullopt;
}

// Adds the page name of the story's first frame to the answer. When the story has no frame, or the
// frame lies on no page, the answer stays without `page`.
void say_page(const doc::Document& document, doc::StoryId story, json::Value& answer) {
    const doc::Story* s = document.story(story);
    if (!s || s->frames.empty()) return;
    if (const auto page = document.page_of_item(s->frames.front())) answer["page"] = document.page_name(*page);
}

namespace toc {

namespace {

constexpr std::string_view GENERATE = "toc.generate";

// An omitted size is left unset, so the style takes it from the one it is based on.
doc::ParagraphStyle made_style(std::string name, doc::ParaAttrs para, std::optional<double> size) {
    doc::ParagraphStyle style;
    style.name = std::move(name);
    style.basedOn = "[Basic Paragraph]";
    style.para = std::move(para);
    if (size) style.chars.size = *size;
    return style;
}

// The names of the contents' paragraph styles, in the document's language.
std::string title_style(std::string_view tag) { return std::string(doc::generated_text(tag, "TOC Title")); }
// The pattern comes from a lookup by language, so fmt cannot check it at compile time and it has
// to be passed as a runtime format. The generated pattern needs a place for the level.
std::string level_style(std::string_view tag, unsigned level) {
    return fmt::format(fmt::runtime(doc::generated_text(tag, "TOC Level {}")), level);
}

// Builds the title style and one style for each level from 1 up. `tab` is the position of the
// right-aligned stop where the page numbers end.
std::vector<doc::ParagraphStyle> toc_styles(unsigned levels, double tab, std::string_view tag) {
    std::vector<doc::ParagraphStyle> out;
    doc::ParaAttrs title;
    title.spaceAfter = 12.0;
    out.push_back(made_style(title_style(tag), std::move(title), 16.0));
    for (unsigned d = 1; d <= levels; ++d) {
        doc::ParaAttrs level;
        level.align = doc::Align::Left;
        // Each level steps in by 12: level 1 starts at 0, level 3 at 24. The loop starts at 1, so
        // the unsigned subtraction cannot wrap.
        level.leftIndent = (d - 1) * 12.0;
        level.spaceBefore = d == 1 ? 4.0 : 0.0;
        // An entry's text and page number are joined by one tab character, which runs to this stop
        // and fills the gap with the dotted leader.
        level.tabs = std::vector<doc::TabStop>{doc::TabStop{tab, doc::TabAlign::Right, ". ", ""}};
        out.push_back(made_style(level_style(tag, d), std::move(level), std::nullopt));
    }
    return out;
}

json::Value result(doc::StoryId story, std::size_t count) {
    json::Value out = json::Value::object();
    out["story"] = story.value;
    out["entries"] = count;
    return out;
}

EngineResult<json::Value> update(Session& session, const json::Value&) {
    // Worked out on a copy first: a table that is already current is left as it stands, so that
    // the update an export runs first does not mark a clean document changed.
    if (const DocState* state = session.active_state(); state && state->doc->toc) {
        const doc::Document& now = *state->doc;
        doc::Document copy = now.clone();
        // The record is copied because fill receives it beside the document it changes. A
        // reference into that same document would depend on what the rewriting does to it.
        const doc::Toc record = *copy.toc;
        const auto count = fill(copy, record, std::nullopt);
        if (!count) return std::unexpected(count.error());
        const doc::Story* before = now.story(record.story);
        const doc::Story* after = copy.story(record.story);
        // The revision a rewrite raises aside, the same story.
        const auto content = [](const doc::Story& story) {
            json::Value v = json::to_value(story);
            v.erase("rev");
            return v;
        };
        // The styles are compared along with the story, because fill also adds missing ones. A
        // table whose text is current but whose styles were removed therefore still goes on to the
        // edit.
        if (before && after && *now.styles == *copy.styles && content(*before) == content(*after))
            return result(record.story, *count);
    }
    // The result is worked out again on the live document, not taken from the copy. A document
    // without a table of contents also comes here and gets its error from the check below.
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        if (!d.toc) return std::unexpected(bad("toc.update", "no table of contents"));
        const doc::Toc record = *d.toc;
        const auto count = fill(d, record, std::nullopt);
        if (!count) return std::unexpected(count.error());
        return result(record.story, *count);
    });
}

// Lists what a table would hold, in its order, without writing anything. The story of an existing
// table is skipped, so its own lines are not reported as headings.
EngineResult<json::Value> entries(Session& session, const json::Value& params) {
    const auto wanted = entries_param("toc.entries", params);
    if (!wanted) return std::unexpected(wanted.error());
    const DocState* s = session.active_state();
    if (!s) return std::unexpected(EngineError::no_document());
    const doc::Document& d = *s->doc;
    json::Value out = json::Value::array();
    for (const Found& f : collect(d, *wanted, d.toc ? std::optional(d.toc->story) : std::nullopt)) {
        json::Value v = json::Value::object();
        v["level"] = f.level;
        v["text"] = f.text;
        v["page"] = f.page;
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace

// `entries` is taken when present and has to read as a whole; only without it is `styles` looked
// at. The command name serves the error messages. An empty list is no error here, and generate
// refuses it on its own.
EngineResult<std::vector<doc::TocEntry>> entries_param(std::string_view command, const json::Value& params) {
    if (const json::Value* listed = member(params, "entries")) {
        auto read = json::from_value<std::vector<doc::TocEntry>>(*listed);
        if (!read) return std::unexpected(bad(command, read.error().message()));
        return *std::move(read);
    }
    const json::Value* styles = member(params, "styles");
    if (!styles || !styles->is_array()) return std::unexpected(bad(command, "give `entries` or `styles`"));
    std::vector<doc::TocEntry> out;
    // The place in the list sets the level: the third name is level 3, and from the ninth on it
    // stays at 9. An element that is no string is passed over but still counts as a place.
    for (std::size_t i = 0; i < styles->size(); ++i)
        if ((*styles)[i].is_string())
            out.push_back({(*styles)[i].get<std::string>(), static_cast<std::uint8_t>(std::min<std::size_t>(i + 1, 9))});
    return out;
}

// Finds the headings and returns them in reading order by page, then height, then horizontal
// position. `skip` names a story to leave out, and an empty value leaves none out.
std::vector<Found> collect(const doc::Document& d, std::span<const doc::TocEntry> entries,
                           std::optional<doc::StoryId> skip) {
    std::vector<Found> out;
    if (entries.empty()) return out;
    const auto entry_for = [&](const std::string& style) -> const doc::TocEntry* {
        // When a style is listed twice, the first entry with it sets the level.
        const auto e = std::ranges::find(entries, style, &doc::TocEntry::style);
        return e == entries.end() ? nullptr : &*e;
    };
    // The item locations are built when the first story with a listed style turns up and then
    // reused for the others, so a document without such headings does not pay for them.
    std::optional<compose::ItemLocations> locations;
    for (const auto& [id, story] : d.stories) {
        if (id == skip) continue;
        if (std::ranges::none_of(story->paras, [&](const doc::ParaFormat& f) { return entry_for(f.style); })) continue;
        if (!locations) locations.emplace(d);
        const compose::ComposedStory composed = compose::compose_story(d, id, {}, &*locations);
        const std::vector<doc::ByteRange> ranges = story->para_ranges();
        // Text ranges and paragraph formats are matched by index, and the loop ends with the
        // shorter list.
        for (std::size_t i = 0; i < ranges.size() && i < story->paras.size(); ++i) {
            const doc::TocEntry* entry = entry_for(story->paras[i].style);
            if (!entry) continue;
            const doc::ByteRange r = ranges[i];
            std::string text = doc::xref::clean(story->text.substr(r.start, r.end - r.start));
            // A heading with nothing left after cleaning would give an entry with only a page
            // number, so it is dropped.
            if (text.empty()) continue;
            // A heading that opens with a page break stands where its text is set, after the break.
            const std::size_t start = std::min(story->past_breaks(r.start), r.end);
            const auto caret = compose::caret(composed, start);
            // Text that has no caret position, or one in no composed frame, was not set anywhere
            // and has no page to report.
            if (!caret || caret->frame >= composed.frames.size()) continue;
            const compose::FrameText& frame = composed.frames[caret->frame];
            // The frame's end is exclusive. The second test keeps a heading that stands at the
            // start of a frame whose range is empty, where start and end are the same offset.
            if (start >= frame.end && start != frame.start) continue;  // overset
            const auto at = compose::vars::place(d, *locations, composed, start);
            if (!at) continue;  // on a parent page, or in no spread
            out.push_back({std::move(text), d.page_name(at->page), at->page, at->y, at->x, entry->level});
        }
    }
    // The stories come in the order of the document's map, not of its pages, so the sort is what
    // gives the table its order. It goes by page index, since page names compared as text would
    // put "10" before "9". Being stable, it keeps the order in which headings at the same spot
    // were found.
    std::ranges::stable_sort(out, {}, [](const Found& f) { return std::tuple(f.page_index, f.y, f.x); });
    return out;
}

// Writes the table that `record` describes into its story and returns the number of headings, not
// counting the title. The story must already exist; `d.toc` is neither read nor set here, which
// lets generate call this before storing its record.
EngineResult<std::size_t> fill(doc::Document& d, const doc::Toc& record, std::optional<double> width) {
    const std::vector<Found> found = collect(d, record.entries, record.story);
    // The highest level counts, not the number of entries: entries of level 1 and 3 alone still
    // produce the styles for levels 1 to 3.
    unsigned highest = 0;
    for (const doc::TocEntry& e : record.entries) highest = std::max<unsigned>(highest, e.level);
    if (!width) {
        // Without a width from the caller, the story's first frame is measured. The 300 remains
        // only when the story has no frame or its item is not found.
        width = 300.0;
        const doc::Story* story = d.story(record.story);
        if (story && !story->frames.empty())
            if (const doc::Item* frame = d.item(story->frames.front())) width = inner_width(*frame);
    }
    const std::string tag = doc::document_language_tag(d);
    // At least one level style is made even if the levels are all 0, which matches the entries
    // below, where level 0 is written as level 1. The tab never comes nearer than 36, so a very
    // narrow frame still gets a usable stop.
    const std::vector<doc::ParagraphStyle> styles = toc_styles(std::max(highest, 1u), std::max(*width, 36.0), tag);
    // The styles go in before the text, so the names given to the paragraphs already exist in the
    // sheet.
    ensure_paragraph_styles(d, styles);
    std::vector<std::pair<std::string, std::string>> paragraphs;
    // An empty title gives no paragraph at all, so the table then starts with its first entry.
    if (!record.title.empty()) paragraphs.emplace_back(title_style(tag), record.title);
    for (const Found& f : found)
        paragraphs.emplace_back(level_style(tag, std::max<unsigned>(f.level, 1)),
                                record.pageNumbers ? f.text + '\t' + f.page : f.text);
    if (auto written = rewrite_story(d, record.story, paragraphs); !written) return std::unexpected(written.error());
    return found.size();
}

// Creates the table, or rebuilds the existing one with new settings. The parameters are read and
// the entries checked before the edit begins, so a malformed list never opens one.
EngineResult<json::Value> generate(Session& session, const json::Value& params) {
    auto listed = entries_param(GENERATE, params);
    if (!listed) return std::unexpected(listed.error());
    if (listed->empty()) return std::unexpected(bad(GENERATE, "no entries"));
    const std::optional<std::string> given_title = str_param(params, "title");
    const json::Value* numbers = member(params, "pageNumbers");
    // Page numbers are on unless the parameter is the boolean false; a value of another type
    // counts as not given.
    const bool page_numbers = numbers && numbers->is_boolean() ? numbers->get<bool>() : true;
    const std::optional<geom::Rect> rect = rect_param(params, "rect");
    const std::uint64_t page = page_index_param(params);
    const std::optional<std::uint64_t> into = id_param(params, "frame");
    return session.edit([&](doc::Document& d, doc::Selection&) -> EngineResult<json::Value> {
        // Untitled, the contents take the title of the document's language.
        const std::string title =
            given_title.value_or(std::string(doc::generated_text(doc::document_language_tag(d), "Contents")));
        // The story id stays empty here and is set by exactly one of the three branches below, or
        // the edit ends with an error.
        doc::Toc record{{}, title, *listed, page_numbers};
        std::optional<double> width;
        // An existing table is rewritten in its own story, and `frame`, `page` and `rect` then
        // have no effect. The width stays unset, so fill measures the first frame. A record whose
        // story is gone does not count, and a new place is chosen.
        if (d.toc && d.story(d.toc->story)) {
            record.story = d.toc->story;
        } else if (into) {
            // An empty frame the person chose takes the contents, as it stands; one holding text
            // is refused, never cleared.
            const doc::Item* frame = d.item(doc::ItemId{*into});
            const doc::TextFrame* text = frame ? frame->content.text() : nullptr;
            if (!text) return std::unexpected(bad(GENERATE, "`frame` names no text frame"));
            const doc::Story* story = d.story(text->story);
            if (!story || !story->text.empty())
                return std::unexpected(bad(GENERATE, "the frame holds text: the contents go in an empty frame or a new one"));
            record.story = text->story;
            width = inner_width(*frame);
        } else {
            const auto made = frame_on_page(d, page, rect, GENERATE);
            if (!made) return std::unexpected(made.error());
            record.story = made->second;
            // The width is taken from the frame just made, so the page numbers line up with its
            // right inner edge.
            if (const doc::Item* frame = d.item(made->first)) width = inner_width(*frame);
        }
        const auto count = fill(d, record, width);
        if (!count) return std::unexpected(count.error());
        // The record is stored only once the text has been written, so a failed fill leaves the
        // earlier record in place.
        d.toc = std::move(record);
        // The id is read from `d.toc`, because `record` has been moved from.
        json::Value out = result(d.toc->story, *count);
        say_page(d, d.toc->story, out);
        return out;
    });
}

// Gives the reason the command is unavailable, or nothing when it can run. A record whose story
// has been deleted counts as no table, the same test generate uses before reusing one.
std::optional<std::string> has_toc(const Session& session) {
    const DocState* s = session.active_state();
    if (!s || !s->doc->toc || !s->doc->story(s->doc->toc->story)) return "the document has no table of contents";
    return std::nullopt;
}

// toc.entries is marked neither as logged nor as editing, because it only reads the document.
// toc.update alone depends on has_toc; the other two need no existing table.
Rows specs() {
    return {
        {.id = GENERATE,
         .label = "Table of Contents…",
         .menu = {"Layout"},
         .params = "{entries: [{style, level?: 1}] | styles: [names], title?: \"Contents\", pageNumbers?: true, "
                   "page?: 1-based page for a new frame (its margins), rect?: [x0,y0,x1,y1] (spread coords), frame?: id (an "
                   "empty text frame to hold a new table)} → {story, entries, page? (the page of its first frame)}",
         .enabled = has_doc,
         .run = generate,
         .logged = true,
         .edits = true},
        {.id = "toc.update",
         .label = "Update Table of Contents",
         .menu = {"Layout"},
         .params = "{} — regenerate the existing table of contents",
         .enabled = has_toc,
         .run = update,
         .logged = true,
         .edits = true},
        {.id = "toc.entries",
         .label = "Table of Contents Entries",
         .params = "{entries: [{…}] | styles: [style names]} → [{level, text, page}] without changing the document",
         .enabled = has_doc,
         .run = entries},
    };
}

}  // namespace toc

}  // namespace brivane::engine::cmd
