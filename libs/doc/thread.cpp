// Threading text frames into one story, and replacing a story's text.

#include <algorithm>
#include <iterator>

#include "doc/document.h"
#include "doc/edit.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/item/item.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"

namespace brivane::doc {

namespace {

// Inserts `frames` into the thread directly after `after`, or at its end when `after` is not
// in it.
void insert_after(CowList<ItemId>& thread, ItemId after, std::span<const ItemId> frames) {
    const auto at = std::ranges::find(thread, after);
    thread.insert(at == thread.end() ? thread.size() : std::size_t(at - thread.begin()) + 1, frames);
}

// Appends the content of `from` (its text not empty) to `to`: a line feed, the text, the
// paragraph formats, the runs, the tables and every side list. Notes get ids above those of
// `to`; a table whose id `to` already holds takes one above its largest, and the appended
// paragraph formats name it so.
void thread_append_story(Story& to, const Story& from) {
    to.text += '\n';
    to.text += from.text;

    // Table ids as they land in `to`.
    std::map<uint64_t, uint64_t> renamed;
    for (const auto& [id, table] : from.tables) {
        if (!to.tables.contains(id)) {
            to.tables.emplace(id, table);
            continue;
        }
        const uint64_t fresh = to.tables.rbegin()->first + 1;
        Shared<Table> moved = table;
        make_mut(moved).id = fresh;
        to.tables.emplace(fresh, std::move(moved));
        renamed.emplace(id, fresh);
    }
    std::vector<ParaFormat> formats = from.paras.to_vector();
    for (ParaFormat& format : formats) {
        if (format.table)
            if (auto it = renamed.find(*format.table); it != renamed.end()) format.table = it->second;
    }
    to.paras.insert(to.paras.size(), formats);

    if (!to.chars.empty()) to.chars.update(to.chars.size() - 1, [](CharRun& r) { r.len += 1; });
    std::vector<CharRun> runs;
    std::ranges::copy_if(from.chars, std::back_inserter(runs), [](const CharRun& r) { return r.len > 0; });
    to.chars.insert(to.chars.size(), runs);

    for (const Shared<Footnote>& note : from.notes)
        to.notes.push_back(make_shared_part<Footnote>(Footnote{to.next_note_id(), note->text}));
    for (const Shared<Footnote>& note : from.endnotes)
        to.endnotes.push_back(make_shared_part<Footnote>(Footnote{to.next_endnote_id(), note->text}));
    for (const Shared<EditorialNote>& note : from.editorial)
        to.editorial.push_back(
            make_shared_part<EditorialNote>(EditorialNote{to.next_editorial_id(), note->author, note->text}));
    to.anchors.insert(to.anchors.size(), from.anchors.to_vector());
    to.xrefs.insert(to.xrefs.size(), from.xrefs.to_vector());
    to.indexRefs.insert(to.indexRefs.size(), from.indexRefs.to_vector());
    to.objects.insert(to.objects.size(), from.objects.to_vector());
    ++to.rev;
}

}  // namespace

DocStatus Document::thread(ItemId first, ItemId second) {
    if (first == second) return std::unexpected(DocError::message("cannot thread a frame to itself"));
    const Item* a = item(first);
    const TextFrame* a_text = a ? a->content.text() : nullptr;
    if (!a_text) return std::unexpected(DocError(DocError::NoSuchItem{first}));
    const StoryId s_id = a_text->story;
    const Item* b = item(second);
    if (!b) return std::unexpected(DocError(DocError::NoSuchItem{second}));

    if (std::holds_alternative<Content::Unassigned>(b->content.value)) {
        Story* s = story_mut(s_id);
        if (!s) return std::unexpected(DocError(DocError::NoSuchStory{s_id}));
        insert_after(s->frames, first, std::span(&second, 1));
        item_mut(second)->content = TextFrame{s_id, TextFrameOptions::default_()};
        ++s->rev;
        return {};
    }

    const TextFrame* b_text = b->content.text();
    if (!b_text) return std::unexpected(DocError::message("can only thread to text or empty frames"));
    const StoryId t_id = b_text->story;
    if (t_id == s_id) return std::unexpected(DocError::message("frames are already in the same story"));
    // Both stories are confirmed before either is touched.
    auto t_entry = stories.find(t_id);
    if (t_entry == stories.end() || !t_entry->second) return std::unexpected(DocError(DocError::NoSuchStory{t_id}));
    if (!story(s_id)) return std::unexpected(DocError(DocError::NoSuchStory{s_id}));

    const Shared<Story> r = t_entry->second;
    stories.erase(t_id);

    // R's thread split at `second`; a `second` missing from it is taken as its first frame.
    std::vector<ItemId> before;
    std::vector<ItemId> after;
    if (auto at = std::ranges::find(r->frames, second); at != r->frames.end()) {
        before.assign(r->frames.begin(), at);
        after.assign(at, r->frames.end());
    } else {
        after.push_back(second);
        after.insert(after.end(), r->frames.begin(), r->frames.end());
    }

    Story& s = *story_mut(s_id);
    // The ranges in R's text come along, after the line feed that joins the texts.
    const std::uint64_t joined_at = s.text.size() + (r->text.empty() ? 0 : 1);
    if (!r->text.empty()) {
        s.edits.report(s_id, s.text.size(), 0, r->text.size() + 1);
        thread_append_story(s, *r);
    }
    move_text_ranges(t_id, s_id, joined_at);
    insert_after(s.frames, first, after);
    ++s.rev;

    const auto show = [&](std::span<const ItemId> frames, StoryId id) {
        for (ItemId f : frames) {
            const Item* i = item(f);
            if (i && i->content.text()) item_mut(f)->content.text()->story = id;
        }
    };
    show(after, s_id);
    if (!before.empty()) {
        const StoryId split = take_story_id();
        auto rest = make_shared_part<Story>(Story::new_(split));
        rest->frames = before;
        rest->direction = r->direction;
        rest->vertical = r->vertical;
        stories.insert_or_assign(split, std::move(rest));
        show(before, split);
    }
    return {};
}

DocStatus Document::set_story_text(StoryId id, std::string_view text) {
    Story* s = story_mut(id);
    if (!s) return std::unexpected(DocError(DocError::NoSuchStory{id}));
    ParaFormat para = s->paras.empty() ? ParaFormat::default_() : s->paras.front();
    para.table.reset();
    CharFormat run = s->chars.empty() ? CharFormat::default_() : s->chars.front().format;

    // All the old text goes, and with it every range in it.
    s->edits.report(id, 0, s->text.size(), 0);
    s->edits.report(id, 0, 0, text.size());
    s->text = text;
    s->paras.assign(count_char(text, U'\n') + 1, para);
    s->chars = {CharRun{text.size(), std::move(run)}};
    s->tables.clear();
    s->notes.clear();
    s->fix_notes();
    // One empty endnote per endnote mark, numbered from 1, as footnotes are.
    s->endnotes.clear();
    const std::size_t endnote_marks = count_char(text, ENDNOTE_MARK);
    for (std::size_t i = 0; i < endnote_marks; ++i)
        s->endnotes.push_back(make_shared_part<Footnote>(Footnote{i + 1, Story::new_(StoryId{0})}));
    s->anchors.clear();
    s->xrefs.clear();
    s->indexRefs.clear();
    s->objects.clear();
    s->fix_marks();
    ++s->rev;
    return {};
}

}  // namespace brivane::doc
