#include "engine/cmd/place_text.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "compose/cache.h"
#include "compose/story.h"
#include "doc/item/item.h"
#include "doc/language.h"
#include "doc/page.h"
#include "doc/story.h"
#include "doc/styles/styles.h"
#include "engine/cmd/layout.h"
#include "engine/cmd/spec.h"
#include "engine/cmd/toc.h"
#include "engine/prefixed.h"
#include "engine/said_value.h"
#include "engine/session.h"

namespace brivane::engine::cmd::place_text {

namespace {

EngineError fail(std::string message) { return bad(COMMAND, std::move(message)); }
EngineError fail(Said message) { return bad(COMMAND, std::move(message)); }

Said stopped(std::uint64_t pages) { return said("autoflow stopped after {} pages", pages); }
// Stopped because the next page's number would not fit.
Said stopped_numbering(std::uint64_t pages) {
    return prefixed(stopped(pages), Said{fmt::format(": {}", layout::NUMBERING_LIMIT), {}});
}

// Where document page `index` lies: (spread index, page index in it).
std::optional<std::pair<std::size_t, std::size_t>> locate_page(const doc::Document& d, std::uint64_t index) {
    for (std::size_t s = 0; s < d.spreads.size(); ++s) {
        const auto& pages = d.spreads[s]->pages;
        if (index < pages.size()) return std::pair{s, static_cast<std::size_t>(index)};
        index -= pages.size();
    }
    return std::nullopt;
}

const doc::Page* page_at(const doc::Document& d, std::uint64_t index) {
    auto at = locate_page(d, index);
    return at ? &d.spreads[at->first]->pages[at->second] : nullptr;
}

std::uint64_t page_count(const doc::Document& d) {
    std::uint64_t n = 0;
    for (const auto& spread : d.spreads) n += spread->pages.size();
    return n;
}

doc::LayerId first_layer(const doc::Document& d) { return d.layers.empty() ? doc::LayerId{} : d.layers.front().id; }

std::shared_ptr<const compose::ComposedStory> composed(const doc::Document& d, doc::StoryId story,
                                                       const compose::Cache* cache) {
    if (cache) return cache->get(d, story);
    return std::make_shared<const compose::ComposedStory>(compose::compose_story(d, story));
}

Fit fit_of(const compose::ComposedStory& c) {
    Fit out{c.overset, 0};
    for (const auto& f : c.frames) out.placed_end = std::max(out.placed_end, f.end);
    return out;
}

// Takes away, from the end of the story's thread, the frames this call added that received no
// text, with their pages. Stops at the first frame that holds text or was there before. Gives
// the number of pages taken away.
std::uint32_t drop_empty_tail(doc::Document& d, doc::StoryId story, const std::set<doc::ItemId>& added_frames,
                              const std::set<doc::PageId>& added_pages, const compose::Cache* cache) {
    const auto c = composed(d, story, cache);
    const doc::Story* s = d.story(story);
    std::uint32_t dropped = 0;
    if (!s) return dropped;
    const std::vector<doc::ItemId> frames = s->frames;
    std::vector<doc::ItemId> doomed_frames;
    std::vector<std::uint64_t> doomed_pages;
    for (auto it = frames.rbegin(); it != frames.rend() && std::next(it) != frames.rend(); ++it) {
        if (!added_frames.contains(*it)) break;
        const auto text = std::ranges::find_if(c->frames, [&](const compose::FrameText& f) { return f.item == *it; });
        if (text != c->frames.end() && text->start < text->end) break;
        const auto page = d.page_of_item(*it);
        const doc::Page* p = page ? page_at(d, *page) : nullptr;
        if (!p) break;
        doomed_frames.push_back(*it);
        // A page that was there before (empty, and taken for the story) stays.
        if (added_pages.contains(p->id)) doomed_pages.push_back(*page);
    }
    // Frames first (page indexes stay), then the pages in one regrouping.
    for (doc::ItemId f : doomed_frames)
        if (!d.remove_item(f)) return dropped;
    if (!doomed_pages.empty() && d.delete_pages(doomed_pages))
        dropped = static_cast<std::uint32_t>(doomed_pages.size());
    return dropped;
}

doc::ParaFormat default_format() { return doc::ParaFormat::default_(); }

// The paragraph `index` of `story` takes the placed text's first paragraph's style and overrides
// (a table it anchors stays its own): a paste merges the first placed paragraph into the one it
// lands in, which would lose a title's style.
void take_first_format(doc::Story& story, std::size_t index, const doc::Story& placed) {
    if (placed.paras.empty() || index >= story.paras.size()) return;
    const doc::ParaFormat& from = placed.paras.front();
    doc::ParaFormat& into = story.paras.mut(index);
    const auto table = into.table;
    into.style = from.style;
    into.para = from.para;
    into.chars = from.chars;
    into.table = table;
}

// Replaces the frame's story text with `imported`; the first paragraph takes the imported first
// paragraph's style and overrides. Turns any other frame into an empty text frame first.
// `imported` is given away: its tables go over to the frame's story (a placed sheet's grid is held
// once, not twice).
EngineResult<doc::StoryId> fill_frame(doc::Document& d, doc::ItemId frame, doc::Story& imported) {
    const doc::Item* item = d.item(frame);
    if (!item) return std::unexpected(fail("no such frame"));
    if (!item->content.text()) {
        // Whatever the frame held goes; text frames inside a group leave their threads properly.
        if (const auto* group = item->content.group()) {
            std::vector<doc::ItemId> members;
            for (const auto& m : group->items) members.push_back(m->id);
            for (doc::ItemId m : members)
                if (auto gone = d.remove_item(m); !gone) return std::unexpected(EngineError::from(gone.error()));
        }
        const doc::StoryId id = d.take_story_id();
        doc::Story story = doc::Story::new_(id);
        story.frames = {frame};
        d.stories[id] = std::make_shared<doc::Story>(std::move(story));
        d.item_mut(frame)->content = doc::Content(doc::TextFrame{id, {}});
    }
    const doc::StoryId id = d.item(frame)->content.text()->story;
    doc::Story* s = d.story_mut(id);
    if (!s) return std::unexpected(EngineError::doc(said("no such story {}", to_string(id))));
    s->delete_(0, s->text.size());
    s->insert_story_given(0, imported);
    take_first_format(*s, 0, imported);
    return id;
}

struct Target {
    enum class Kind { Text, Frame, NewFrame } kind = Kind::NewFrame;
    doc::TextSel text;
    doc::ItemId frame;
    bool passed_full = false;  // a selected frame holding text was kept, the text put beside it
};

// The frame a text caret is in: the one it names, else its story's first.
std::optional<doc::ItemId> caret_frame(const doc::Document& d, const doc::TextSel& t) {
    if (t.frame) return *t.frame;
    const doc::Story* s = d.story(t.story);
    return s && !s->frames.empty() ? std::optional(s->frames.front()) : std::nullopt;
}

Target decide_target(const DocState& state, const json::Value& params) {
    // A caret or a selected frame on another spread than the one in view is passed over: the
    // text would replace what the person cannot see.
    if (state.selection.text && !state.selection.text->cell) {
        const auto frame = caret_frame(*state.doc, *state.selection.text);
        if (!frame || in_view(*state.doc, *frame, params)) return {Target::Kind::Text, *state.selection.text, {}};
    }
    if (auto frame = id_param(params, "frame")) return {Target::Kind::Frame, {}, doc::ItemId{*frame}};
    // A selected frame takes the text when it holds none; one holding text is kept as it is
    // (the person never asked to lose it) and the text goes in a new frame.
    bool passed_full = false;
    for (doc::ItemId id : state.selection.items) {
        const doc::Item* item = state.doc->item(id);
        if (!item || !in_view(*state.doc, id, params)) continue;
        if (const doc::TextFrame* frame = item->content.text()) {
            const doc::Story* story = state.doc->story(frame->story);
            if (!story || story->text.empty()) return {Target::Kind::Frame, {}, id};
            passed_full = true;
            continue;
        }
        if (std::holds_alternative<doc::Content::Unassigned>(item->content.value))
            return {Target::Kind::Frame, {}, id};
    }
    if (passed_full) return {Target::Kind::NewFrame, {}, {}, true};
    // With no frame or rectangle chosen, an empty primary story takes the text, so that smart
    // reflow lays it out over the pages made for it (a new frame on the page in view would push
    // them all to the end, empty); a story that holds text is never replaced unasked. The page
    // the interface names is only where a new frame would go.
    if (!member(params, "rect"))
        if (const auto primary = state.doc->settings->primaryStory)
            if (const doc::Story* s = state.doc->story(*primary); s && s->text.empty() && !s->frames.empty())
                return {Target::Kind::Frame, {}, s->frames.front()};
    return {};
}

}  // namespace

bool in_view(const doc::Document& d, doc::ItemId id, const json::Value& params) {
    // The spread named is the one in view (a parent shown for editing has no page); else the
    // spread of the page named.
    std::optional<doc::SpreadRef> shown;
    if (member(params, "spread")) {
        shown = spread_param(params, "spread");
        if (!shown) return true;
    } else if (const auto page = id_param(params, "page"); page && *page != 0) {
        const auto at = locate_page(d, *page - 1);
        if (!at) return true;
        shown = doc::SpreadRef::doc(at->first);
    } else {
        return true;
    }
    const auto where = d.find(id);
    return where && where->spread == *shown;
}

// ---- styles

void add_styles(doc::Document& d, const textimport::Imported& imported, Conflicts mode) {
    if (imported.para_styles.empty() && imported.char_styles.empty()) return;
    doc::Styles& styles = d.styles_mut();
    auto para_named = [&](const std::string& name) {
        return std::ranges::find_if(styles.paragraph, [&](const auto& s) { return s.name == name; });
    };
    auto char_named = [&](const std::string& name) {
        return std::ranges::find_if(styles.character, [&](const auto& s) { return s.name == name; });
    };
    if (mode == Conflicts::Redefine) {
        for (const auto& in : imported.para_styles)
            if (auto it = para_named(in.name); it != styles.paragraph.end()) {
                it->para = in.para;
                it->chars = in.chars;
            }
        for (const auto& in : imported.char_styles)
            if (auto it = char_named(in.name); it != styles.character.end()) it->chars = in.chars;
    }
    for (const auto& in : imported.para_styles)
        if (para_named(in.name) == styles.paragraph.end())
            styles.paragraph.push_back({.name = in.name,
                                        .basedOn = in.based_on.value_or("[Basic Paragraph]"),
                                        .nextStyle = std::nullopt,
                                        .para = in.para,
                                        .chars = in.chars,
                                        .shortcut = {}});
    for (const auto& in : imported.char_styles)
        if (char_named(in.name) == styles.character.end())
            styles.character.push_back({.name = in.name, .basedOn = in.based_on, .chars = in.chars, .shortcut = {}});
}

void strip(doc::Story& story) {
    const std::size_t end = story.text.size();
    story.format_paras(0, end, [](doc::ParaFormat& p) {
        const auto table = p.table;
        p = doc::ParaFormat::default_();
        p.table = table;
    });
    story.format_chars(0, end, [](doc::CharFormat& c) { c = doc::CharFormat::default_(); });
}

void map_styles(doc::Story& story, const StyleMap& map) {
    const std::size_t end = story.text.size();
    story.format_paras(0, end, [&](doc::ParaFormat& p) {
        if (auto it = map.find(p.style); it != map.end()) p.style = it->second;
    });
    story.format_chars(0, end, [&](doc::CharFormat& c) {
        if (auto it = map.find(c.style); it != map.end()) c.style = it->second;
    });
}

// ---- fit and autoflow

Fit fit(const doc::Document& document, doc::StoryId story, const compose::Cache* cache) {
    return fit_of(*composed(document, story, cache));
}

std::uint64_t pages_to_add(std::size_t length, std::size_t frames, std::size_t overset, std::size_t placed_end,
                           std::uint64_t allowed) {
    // Frames that received nothing say nothing about how much a frame takes: one page, then look.
    if (std::max(overset, placed_end) == 0) return 1;
    const std::size_t per_frame =
        std::max<std::size_t>(std::max(overset, placed_end) / std::max<std::size_t>(frames, 1), 1);
    const std::size_t rest = length > overset ? length - overset : 0;
    const std::uint64_t needed = (rest + per_frame - 1) / per_frame;
    if (needed == 0) return 1;
    return std::max<std::uint64_t>(std::min(needed, allowed), 1);
}

std::atomic<std::uint64_t> AUTOFLOW_PASSES{0};

namespace {

// How many of `count` pages inserted after page `k` the page numbering still has numbers for
// (`count` when all fit): a section numbered near 4294967295 leaves room for few pages.
std::uint64_t numbering_room(const doc::Document& d, std::uint64_t k, std::uint64_t count,
                             std::optional<doc::SpreadId> parent) {
    std::uint64_t highest = 1;
    for (const doc::Section& s : d.sections) highest = std::max<std::uint64_t>(highest, s.startNumber.value_or(1));
    if (highest + layout::page_total(d) + count <= std::numeric_limits<std::uint32_t>::max()) return count;
    doc::Document trial = d.clone();
    if (!trial.insert_pages(k, count, parent)) return count;
    const std::uint64_t over = layout::numbering_excess(trial);
    return over >= count ? 0 : count - over;
}

}  // namespace

namespace {

// The document pages after page `k` on which no item lies, in page order.
std::vector<std::uint64_t> empty_pages_after(const doc::Document& d, std::uint64_t k) {
    std::set<std::uint64_t> used;
    std::uint64_t first = 0;
    for (const auto& spread : d.spreads) {
        for (const auto& item : spread->items)
            if (const auto p = item ? spread->page_of(*item) : std::nullopt) used.insert(first + *p);
        first += spread->pages.size();
    }
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = k + 1; i < first; ++i)
        if (!used.contains(i)) out.push_back(i);
    return out;
}

// A frame in the margins of page `index`, threaded after `previous`, laid out as the frame it
// continues (its columns, gutter and insets); gives its id.
EngineResult<doc::ItemId> frame_on(doc::Document& d, std::uint64_t index, doc::ItemId previous) {
    const auto at = locate_page(d, index);
    if (!at) return std::unexpected(fail("page insert failed"));
    const geom::Rect box = d.spreads[at->first]->pages[at->second].margin_rect();
    std::optional<doc::TextFrameOptions> layout;
    if (const doc::Item* before = d.item(previous))
        if (const doc::TextFrame* t = before->content.text()) layout = t->options;
    auto frame = d.add_text_frame(doc::SpreadRef::doc(at->first), box, first_layer(d), "", default_format());
    if (!frame) return std::unexpected(EngineError::from(frame.error()));
    if (layout)
        if (doc::Item* made = d.item_mut(frame->first))
            if (doc::TextFrame* t = made->content.text()) {
                t->options.columns = layout->columns;
                t->options.columnsKind = layout->columnsKind;
                t->options.gutter = layout->gutter;
                t->options.columnWidth = layout->columnWidth;
                t->options.inset = layout->inset;
            }
    if (auto threaded = d.thread(previous, frame->first); !threaded)
        return std::unexpected(EngineError::from(threaded.error()));
    return frame->first;
}

}  // namespace

EngineResult<std::uint32_t> autoflow(doc::Document& d, doc::StoryId story, std::uint32_t limit,
                                     const compose::Cache* cache, bool reuse_empty_pages,
                                     std::optional<Said>* numbering_stop) {
    Fit last = fit(d, story, cache);
    if (!last.overset) return 0u;
    std::uint32_t added = 0;
    std::set<doc::ItemId> added_frames;
    std::set<doc::PageId> added_pages;
    while (true) {
        if (added >= limit) return std::unexpected(fail(stopped(limit)));
        const doc::Story* s = d.story(story);
        if (!s || s->frames.empty()) return std::unexpected(fail("the story has no frame"));
        std::uint64_t count =
            pages_to_add(s->text.size(), s->frames.size(), *last.overset, last.placed_end, limit - added);
        doc::ItemId previous = s->frames.back();
        const std::uint64_t pages = page_count(d);
        const std::uint64_t k = d.page_of_item(previous).value_or(pages == 0 ? 0 : pages - 1);
        std::vector<std::uint64_t> on;
        if (reuse_empty_pages) on = empty_pages_after(d, k);
        if (on.size() > count) on.resize(count);
        if (on.empty()) {
            const doc::Page* base = page_at(d, k);
            const std::optional<doc::SpreadId> parent = base ? base->parent : std::nullopt;
            if (const std::uint64_t room = numbering_room(d, k, count, parent); room < count) {
                if (room == 0) {
                    if (!numbering_stop) return std::unexpected(fail(stopped_numbering(added)));
                    *numbering_stop = stopped_numbering(added);
                    return added - drop_empty_tail(d, story, added_frames, added_pages, cache);
                }
                count = room;
            }
            auto made = d.insert_pages(k, count, parent);
            if (!made) return std::unexpected(EngineError::from(made.error()));
            added_pages.insert(made->begin(), made->end());
            for (std::uint64_t i = 1; i <= count; ++i) on.push_back(k + i);
            added += static_cast<std::uint32_t>(count);
        }
        for (const std::uint64_t page : on) {
            auto frame = frame_on(d, page, previous);
            if (!frame) return std::unexpected(frame.error());
            added_frames.insert(*frame);
            previous = *frame;
        }
        AUTOFLOW_PASSES.fetch_add(1, std::memory_order_relaxed);
        const Fit now = fit(d, story, cache);
        if (!now.overset) return added - drop_empty_tail(d, story, added_frames, added_pages, cache);
        // Frames made like the last ones that took none of the overset text never will.
        if (*now.overset <= *last.overset) {
            drop_empty_tail(d, story, added_frames, added_pages, cache);
            return std::unexpected(fail(stopped(added)));
        }
        last = now;
    }
}

std::vector<doc::PageId> page_ids(const doc::Document& document) {
    std::vector<doc::PageId> ids;
    for (const auto& spread : document.spreads)
        for (const doc::Page& page : spread->pages) ids.push_back(page.id);
    return ids;
}

void note_added_pages(std::span<const doc::PageId> before, const doc::Document& after,
                      std::vector<doc::PageId>& added) {
    for (const doc::PageId id : page_ids(after))
        if (std::ranges::find(before, id) == before.end()) added.push_back(id);
}

EngineResult<void> reflow(doc::Document& document, doc::StoryId story, std::uint32_t limit,
                          const compose::Cache* cache) {
    auto added = autoflow(document, story, limit, cache, true);
    if (!added) return std::unexpected(added.error());
    return {};
}

// ---- placing

EngineResult<json::Value> place_text(Session& session, const json::Value& params, std::string_view name,
                                     std::string_view bytes) {
    const DocState* state = session.active_state();
    const doc::NumberMarks marks =
        state ? doc::number_marks(doc::document_language_tag(*state->doc)) : doc::NumberMarks{};
    auto imported = textimport::import(name, bytes, marks);
    if (!imported) return std::unexpected(fail(said_from(imported.error().reason())));
    return place_imported(session, params, std::move(*imported));
}

Said page_taken_as_last(std::uint64_t asked, std::uint64_t last) {
    return said("`{}` {} taken as {} (from {} to {})", "page", asked, last, std::uint64_t{1}, last);
}

EngineResult<json::Value> place_imported(Session& session, const json::Value& params, textimport::Imported imported) {
    if (bool_or(params, "removeStyles", false)) {
        strip(imported.story);
        imported.para_styles.clear();
        imported.char_styles.clear();
    }
    Conflicts mode = Conflicts::UseExisting;
    if (auto given = str_param(params, "styleConflicts")) {
        if (*given == "useExisting") mode = Conflicts::UseExisting;
        else if (*given == "redefine") mode = Conflicts::Redefine;
        else if (*given == "autoRename") mode = Conflicts::AutoRename;
        else
            return std::unexpected(
                fail(said("unknown styleConflicts `{}` (useExisting, redefine, autoRename)", *given)));
    }
    StyleMap style_map;
    if (params.is_object())
        if (auto m = params.find("styleMap"); m != params.end() && m->is_object())
            for (const auto& [from, to] : m->items())
                if (to.is_string()) style_map[from] = to.get<std::string>();
    const bool flow = bool_or(params, "autoflow", false);
    const DocState* state = session.active_state();
    if (!state) return std::unexpected(EngineError::no_document());

    StyleMap renames = style_map;
    if (mode == Conflicts::AutoRename) {
        auto rename = [&](const std::vector<textimport::ImportedStyle>& list, const auto& existing) {
            auto taken = [&](const std::string& n) {
                return std::ranges::any_of(existing, [&](const auto& s) { return s.name == n; });
            };
            for (const auto& in : list) {
                if (style_map.contains(in.name) || !taken(in.name)) continue;
                std::uint64_t n = 1;
                while (taken(fmt::format("{}_wrd_{}", in.name, n))) ++n;
                renames[in.name] = fmt::format("{}_wrd_{}", in.name, n);
            }
        };
        rename(imported.para_styles, state->doc->styles->paragraph);
        rename(imported.char_styles, state->doc->styles->character);
    }
    if (!renames.empty()) {
        for (auto* list : {&imported.para_styles, &imported.char_styles}) {
            std::erase_if(*list, [&](const textimport::ImportedStyle& s) { return style_map.contains(s.name); });
            for (auto& s : *list) {
                if (auto it = renames.find(s.name); it != renames.end()) s.name = it->second;
                if (s.based_on)
                    if (auto it = renames.find(*s.based_on); it != renames.end()) s.based_on = it->second;
            }
        }
        map_styles(imported.story, renames);
    }

    const Target target = decide_target(*state, params);
    const auto page_number = id_param(params, "page");
    const auto rect = rect_param(params, "rect");
    std::optional<doc::SpreadRef> shown_parent = spread_param(params, "spread");
    if (shown_parent && shown_parent->kind != doc::SpreadRef::Kind::Parent) shown_parent.reset();
    const compose::Cache* cache = session.cache ? session.cache->shared_cache() : nullptr;

    const std::vector<doc::PageId> pages_before = page_ids(*state->doc);
    bool reflowed = false;
    std::optional<Said> past_last;
    auto answer = session.edit([&](doc::Document& d, doc::Selection& sel) -> EngineResult<json::Value> {
        add_styles(d, imported, mode);
        doc::StoryId story;
        std::optional<doc::ItemId> into;  // the frame the text went into
        if (target.kind == Target::Kind::Text) {
            into = caret_frame(d, target.text);
            story = target.text.story;
            doc::Story* s = d.story_mut(story);
            if (!s) return std::unexpected(EngineError::doc(said("no such story {}", to_string(story))));
            const std::size_t lo = s->snap(std::min(target.text.anchor, target.text.focus));
            const std::size_t hi = s->snap(std::max(target.text.anchor, target.text.focus));
            s->delete_(lo, hi);
            // The first placed paragraph keeps its own style where it is a paragraph of its own:
            // at the start of an empty paragraph, or at the start of one that the placed text's
            // line feed leaves after it.
            const bool at_start = lo == 0 || s->text[lo - 1] == '\n';
            const bool empty_para = lo == s->text.size() || s->text[lo] == '\n';
            const bool whole = imported.story.text.find('\n', 0) != doc::StoryText::npos;
            const std::size_t para = s->para_at(lo);
            const std::size_t end = s->insert_story_given(lo, imported.story);
            if (at_start && (empty_para || whole) && !imported.story.text.empty())
                take_first_format(*s, para, imported.story);
            sel.text->anchor = end;
            sel.text->focus = end;
        } else {
            doc::ItemId frame = target.frame;
            if (target.kind == Target::Kind::NewFrame && shown_parent) {
                // A parent spread shown for editing has no document page: the frame goes on its
                // first page, inside that page's margins.
                const doc::Spread* spread = d.spread(*shown_parent);
                if (!spread || spread->pages.empty()) return std::unexpected(fail("no such spread"));
                auto made = d.add_text_frame(*shown_parent, rect ? *rect : spread->pages.front().margin_rect(),
                                             first_layer(d), "", doc::ParaFormat::default_());
                if (!made) return std::unexpected(EngineError::from(made.error()));
                frame = made->first;
            } else if (target.kind == Target::Kind::NewFrame) {
                const std::uint64_t pages = page_count(d);
                if (pages == 0) return std::unexpected(fail("no such page"));
                const std::uint64_t index = std::min(page_number.value_or(0) == 0 ? 0 : *page_number - 1, pages - 1);
                // A page past the last is the last, and the answer says so.
                if (page_number && *page_number > pages) past_last = page_taken_as_last(*page_number, pages);
                // The new frame covers none of the page's: it takes their room or a page of its own.
                auto made = frame_on_page(d, index, rect, COMMAND);
                if (!made) return std::unexpected(made.error());
                frame = made->first;
            }
            auto filled = fill_frame(d, frame, imported.story);
            if (!filled) return std::unexpected(filled.error());
            story = *filled;
            into = frame;
            sel = doc::Selection{};
            sel.items = {frame};
        }
        std::uint32_t pages_added = 0;
        std::optional<Said> numbering_stop;
        if (flow) {
            auto flowed = autoflow(d, story, 2000, cache, false, &numbering_stop);
            if (!flowed) return std::unexpected(flowed.error());
            pages_added = *flowed;
        } else if (session.prefs.smartTextReflow && session.cache && d.settings->primaryStory == story) {
            // Smart reflow grows the primary story after every edit; done here already, the answer
            // tells the pages the text took and whether it still runs over. Like smart reflow, a
            // text too long for the pages it may add stays overset, without an error.
            if (auto flowed = autoflow(d, story, REFLOW_PAGE_LIMIT, cache, true)) pages_added = *flowed;
            reflowed = true;
        }
        const Fit end = fit(d, story, cache);
        json::Value warnings = json::Value::array();
        for (const auto& w : imported.warnings) warnings.push_back(w);
        json::Value out{{"story", story.value},
                        {"pagesAdded", pages_added},
                        {"overset", end.overset.has_value()},
                        {"warnings", std::move(warnings)}};
        // Where the text went, for the status: the page of its frame.
        if (const auto index = into ? d.page_of_item(*into) : std::nullopt) out["page"] = d.page_name(*index);
        // The warnings with values in them, also as their templates, for the interface to translate.
        json::Value reasons = json::Value::array();
        for (const pkg::Warning& w : imported.reasons)
            if (!w.args.empty()) reasons.push_back(said_value(Said(w.key, w.args)));
        if (target.passed_full)
            out["warnings"].push_back("the selected frame holds text: it was kept, and the text placed in a new frame");
        if (past_last) {
            out["warnings"].push_back(past_last->text());
            reasons.push_back(said_value(*past_last));
        }
        // The text past the last page number stays overset, and the answer says why.
        if (numbering_stop) {
            out["warnings"].push_back(numbering_stop->text());
            reasons.push_back(said_value(*numbering_stop));
        }
        if (!reasons.empty()) out["warningReasons"] = std::move(reasons);
        return out;
    });
    // Pages reflow added are the ones it may take away again, as smart reflow's own.
    if (answer && reflowed)
        if (DocState* now = session.active_state()) note_added_pages(pages_before, *now->doc, now->reflow_pages);
    return answer;
}

}  // namespace brivane::engine::cmd::place_text
