#include "doc/endnotes.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "doc/attrs/numbering.h"
#include "doc/document.h"
#include "doc/notes.h"
#include "doc/reading_order.h"
#include "doc/selection.h"
#include "doc/story.h"
#include "doc/table.h"
#include "doc/xref.h"
#include "json/record.h"

namespace brivane::doc {

std::string EndnoteOptions::label(std::uint32_t number) const {
    std::string out = prefix;
    out.append(format(style, number)).append(suffix);
    return out;
}

namespace {

constexpr std::uint32_t LAST_NUMBER = std::numeric_limits<std::uint32_t>::max();

std::uint32_t add_stopping(std::uint32_t a, uint64_t b) {
    return static_cast<std::uint32_t>(std::min<uint64_t>(uint64_t{a} + b, LAST_NUMBER));
}

// The third byte of the UTF-8 form of each side-list mark (EE 80 89 to EE 80 90).
constexpr unsigned char FIRST_MARK_BYTE = 0x89;
constexpr unsigned char LAST_MARK_BYTE = 0x90;
constexpr unsigned char XREF_MARK_BYTE = 0x8C;

// How text is copied into the endnote story.
struct Cleaning {
    bool line_feeds_as_spaces = false;
    bool keep_xrefs = false;
};

// Appends `piece` to `out` without the side-list marks (cross-references kept when asked),
// line feeds turned into spaces when asked; returns the number of cross-reference marks
// seen in `piece`, kept or not.
size_t append_clean(std::string& out, std::string_view piece, Cleaning how) {
    size_t xrefs = 0;
    size_t copied = 0;  // piece[copied, i) is still to be appended
    const size_t n = piece.size();
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(piece[i]);
        if (b == '\n' && how.line_feeds_as_spaces) {
            out.append(piece.substr(copied, i - copied)).push_back(' ');
            copied = i + 1;
        } else if (b == 0xEE && n - i >= 3 && static_cast<unsigned char>(piece[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(piece[i + 2]);
            if (last >= FIRST_MARK_BYTE && last <= LAST_MARK_BYTE) {
                const bool xref = last == XREF_MARK_BYTE;
                xrefs += xref;
                if (!(xref && how.keep_xrefs)) {
                    out.append(piece.substr(copied, i - copied));
                    copied = i + 3;
                }
            }
            i += 2;
        }
    }
    out.append(piece.substr(copied));
    return xrefs;
}

// Builds a story at its end: the end knows its runs and paragraphs, so nothing is counted
// from the start of the text. The text and lists grow as plain containers and go into the
// story once, at the end.
class Appender {
public:
    explicit Appender(Story& story) : s_(story), text_(story.text.str()), paras_(story.paras.to_vector()),
                                      chars_(story.chars.to_vector()) {}

    // `len` bytes just appended to the text, in `format`.
    void ran(size_t len, const CharFormat& format) {
        if (len == 0) return;
        if (chars_.empty() || text_.size() == len) {
            chars_.assign(1, CharRun{len, format});
        } else if (chars_.back().format == format) {
            chars_.back().len += len;
        } else {
            chars_.push_back(CharRun{len, format});
        }
    }

    // Text of the options: a line feed in it opens a paragraph in the format of the last.
    void append(std::string_view piece, const CharFormat& format) {
        const size_t before = text_.size();
        append_clean(text_, piece, {});
        ran(text_.size() - before, format);
        const auto breaks = std::count(text_.begin() + static_cast<std::ptrdiff_t>(before), text_.end(), '\n');
        if (breaks > 0) paras_.insert(paras_.end(), static_cast<size_t>(breaks), ParaFormat(paras_.back()));
    }

    // Starts the paragraph of the next endnote: a break after any text (in the format of the
    // run it follows), else the first paragraph taken over.
    void paragraph(const ParaFormat& format) {
        if (text_.empty()) {
            paras_.back() = format;
            return;
        }
        text_.push_back('\n');
        chars_.back().len += 1;
        paras_.push_back(format);
    }

    // The note's text run by run, its cross-references following their marks.
    void note_text(const Story& note) {
        const std::string flat = note.text.str();
        const std::string_view text = flat;
        size_t start = 0;
        size_t xref = 0;
        for (const CharRun& run : note.chars) {
            if (start >= text.size()) break;
            const size_t end = snap_position(text, run.len >= text.size() - start ? text.size() : start + run.len);
            if (end <= start) continue;
            const size_t before = text_.size();
            const size_t marks = append_clean(text_, text.substr(start, end - start), {true, true});
            ran(text_.size() - before, run.format);
            for (size_t k = 0; k < marks; ++k, ++xref)
                s_.xrefs.push_back(xref < note.xrefs.size() ? note.xrefs[xref] : make_shared_part<CrossRef>());
            start = end;
        }
    }

    size_t size() const { return text_.size(); }

    void reserve(size_t bytes, size_t paragraphs) {
        text_.reserve(bytes);
        paras_.reserve(paragraphs);
    }

    // Puts the text and lists built into the story.
    void finish() {
        s_.text = text_;
        s_.paras = paras_;
        s_.chars = chars_;
    }

private:
    Story& s_;
    std::string text_;
    std::vector<ParaFormat> paras_;
    std::vector<CharRun> chars_;
};

}  // namespace

Story endnote_story(StoryId id, const EndnoteOptions& options, std::span<const Story* const> order,
                    std::vector<EndnotePlace>* places) {
    Story s = Story::new_(id);
    ParaFormat heading_format;
    heading_format.style = options.headingStyle;
    std::string heading;
    append_clean(heading, options.heading, {});
    s.text = heading;
    s.paras.assign(static_cast<size_t>(std::count(heading.begin(), heading.end(), '\n')) + 1, heading_format);
    s.chars.assign(1, CharRun{heading.size(), CharFormat::default_()});

    size_t notes = 0;
    size_t bytes = heading.size();
    for (const Story* story : order)
        for (const Shared<Footnote>& note : story->endnotes) {
            ++notes;
            bytes += note->text.text.size() + 8;
        }

    Appender out(s);
    out.reserve(bytes, s.paras.size() + notes);
    ParaFormat body;
    body.style = options.paraStyle;
    const CharFormat plain = CharFormat::default_();
    std::uint32_t n = options.startAt;
    for (const Story* story : order) {
        for (const Shared<Footnote>& note : story->endnotes) {
            out.paragraph(body);
            out.append(options.label(n), plain);
            out.append(options.separator, plain);
            const std::size_t start = out.size();
            out.note_text(note->text);
            if (places) places->push_back({story->id, note->id, start, out.size()});
            n = add_stopping(n, 1);
        }
    }
    out.finish();
    return s;
}

bool same_endnote_content(const Story& a, const Story& b) {
    if (a.text != b.text || a.paras != b.paras || a.chars != b.chars || a.xrefs.size() != b.xrefs.size())
        return false;
    for (size_t k = 0; k < a.xrefs.size(); ++k) {
        const CrossRef* x = a.xrefs[k].get();
        const CrossRef* y = b.xrefs[k].get();
        if (x != y && !(x && y && *x == *y)) return false;
    }
    return true;
}

std::vector<const Story*> endnote_order(const SpreadList& spreads,
                                        const std::map<StoryId, Shared<Story>>& stories, std::optional<StoryId> skip) {
    std::vector<const Story*> holding;
    for (const auto& [id, story] : stories)
        if (!story->endnotes.empty() && id != skip) holding.push_back(story.get());
    return in_reading_order(spreads, std::move(holding));
}

std::uint32_t footnote_start(const FootnoteOptions& options, const SpreadList& spreads,
                             const std::map<StoryId, Shared<Story>>& stories, StoryId story) {
    if (options.restart != NoteRestart::Never) return options.startAt;
    const auto found = stories.find(story);
    if (found == stories.end()) return options.startAt;
    std::vector<const Story*> counted{found->second.get()};
    for (const auto& [id, s] : stories)
        if (id != story && !s->notes.empty()) counted.push_back(s.get());
    const std::vector<ReadingKey> keys = reading_keys(spreads, counted);
    uint64_t before = 0;
    for (size_t k = 1; k < counted.size(); ++k)
        if (keys[k] < keys[0]) before += counted[k]->notes.size();
    return add_stopping(options.startAt, before);
}

namespace {

template <class TableT>
auto cell_at(TableT& table, const CellAddr& cell) -> decltype(&table.cells[0]) {
    if (cell.row >= table.rows.size() || cell.col >= table.columns.size()) return nullptr;
    const uint64_t index = cell.row * table.columns.size() + cell.col;
    return index < table.cells.size() ? &table.cells[index] : nullptr;
}

}  // namespace

const Story* addressed_text(const Story& story, const std::optional<CellAddr>& cell) {
    if (!cell) return &story;
    if (cell->is_footnote()) {
        for (const Shared<Footnote>& note : story.notes)
            if (note->id == cell->row) return &note->text;
        return nullptr;
    }
    const auto table = story.tables.find(cell->table);
    if (table == story.tables.end()) return nullptr;
    const Cell* found = cell_at(std::as_const(*table->second), *cell);
    return found ? &*found->text : nullptr;
}

Story* addressed_text_mut(Story& story, const std::optional<CellAddr>& cell) {
    if (!cell) return &story;
    if (cell->is_footnote()) {
        Footnote* note = story.note_mut(cell->row);
        return note ? &note->text : nullptr;
    }
    Table* table = story.table_mut(cell->table);
    Cell* found = table ? cell_at(*table, *cell) : nullptr;
    return found ? &found->text.mut() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Document members

void Document::sync_endnote_story() {
    if (!endnoteStory) return;
    const auto found = stories.find(*endnoteStory);
    if (found == stories.end()) {
        endnoteStory.reset();
        return;
    }
    Story candidate = endnote_text(found->first);
    const Story& current = *found->second;
    if (same_endnote_content(current, candidate)) return;
    candidate.frames = current.frames;
    candidate.rev = current.rev + 1;
    // The whole story is replaced, so the handle gets a new part rather than a copy of the old.
    stories.insert_or_assign(*endnoteStory, make_shared_part<Story>(std::move(candidate)));
}

Story Document::endnote_text(StoryId id) const {
    return endnote_story(id, endnoteOptions, endnote_order());
}

std::vector<const Story*> Document::endnote_order() const {
    return doc::endnote_order(spreads, stories, endnoteStory);
}

std::vector<EndnotePlace> Document::endnote_places() const {
    std::vector<EndnotePlace> places;
    if (endnoteStory) (void)endnote_story(*endnoteStory, endnoteOptions, endnote_order(), &places);
    return places;
}

namespace {

// For each byte offset of a note's text as the endnote story shows it, the offset in the
// note's own text: the shown text leaves out the side-list marks other than cross-references.
std::vector<size_t> shown_to_note(std::string_view note) {
    std::vector<size_t> at;
    at.reserve(note.size() + 1);
    for (size_t i = 0; i < note.size();) {
        const auto b = static_cast<unsigned char>(note[i]);
        if (b == 0xEE && note.size() - i >= 3 && static_cast<unsigned char>(note[i + 1]) == 0x80) {
            const auto last = static_cast<unsigned char>(note[i + 2]);
            if (last >= FIRST_MARK_BYTE && last <= LAST_MARK_BYTE && last != XREF_MARK_BYTE) {
                i += 3;
                continue;
            }
        }
        at.push_back(i++);
    }
    at.push_back(note.size());
    return at;
}

// The bytes two texts share at their start and, after that, at their end.
std::pair<size_t, size_t> common_ends(std::string_view a, std::string_view b) {
    size_t head = 0;
    const size_t most = std::min(a.size(), b.size());
    while (head < most && a[head] == b[head]) ++head;
    while (head > 0 && head < a.size() && (static_cast<unsigned char>(a[head]) & 0xC0) == 0x80) --head;
    size_t tail = 0;
    while (tail < most - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    while (tail > 0 && (static_cast<unsigned char>(a[a.size() - tail]) & 0xC0) == 0x80) --tail;
    return {head, tail};
}

// Puts into the note the text `now` (its shown form, with the runs of `edited` from `from`) in
// place of `was`, the shown form of the note's text before the edit.
void carry_into_note(Story& note, std::string_view was, std::string_view now, const Story& edited, size_t from) {
    const auto [head, tail] = common_ends(was, now);
    std::vector<size_t> at = shown_to_note(note.text.str());
    if (at.size() != was.size() + 1) return;  // the note no longer shows as it did
    const size_t start = at[head];
    const size_t end = at[was.size() - tail];
    const std::string middle(now.substr(head, now.size() - tail - head));
    if (end > start) note.delete_(start, end);
    if (!middle.empty()) note.insert(start, middle);
    // The runs of the edited text, laid over the note's text byte for byte.
    at = shown_to_note(note.text.str());
    if (at.size() != now.size() + 1) return;
    for (const RunSpan run : edited.runs()) {
        const size_t a = std::max(run.start, from), b = std::min(run.end, from + now.size());
        if (a >= b) continue;
        const CharFormat format = *run.format;
        const size_t x = at[a - from], y = at[b - from];
        bool differs = false;
        for (const RunSpan own : note.runs())
            if (own.end > x && own.start < y && !(*own.format == format)) differs = true;
        if (differs) note.format_chars(x, y, [&](CharFormat& f) { f = format; });
    }
}

}  // namespace

std::optional<std::string> Document::carry_endnote_edit(const Document& before) {
    if (!endnoteStory || before.endnoteStory != endnoteStory) return std::nullopt;
    const auto now = stories.find(*endnoteStory);
    const auto was = before.stories.find(*endnoteStory);
    if (now == stories.end() || was == before.stories.end() || now->second.get() == was->second.get())
        return std::nullopt;
    const Story& edited = *now->second;
    // Made again from the notes (by the command itself, or unchanged): nothing was typed in it.
    const Story made = endnote_text(*endnoteStory);
    if (same_endnote_content(made, edited)) return std::nullopt;
    std::vector<EndnotePlace> places;
    const Story shown = endnote_story(*endnoteStory, before.endnoteOptions, before.endnote_order(), &places);
    // Only an edit of the generated text itself, with the notes as they were, maps back to them;
    // otherwise the notes, changed by the command, make the story again.
    if (!same_endnote_content(shown, *was->second) || !same_endnote_content(shown, made)) return std::nullopt;
    if (edited.text == shown.text && edited.chars == shown.chars) return std::nullopt;
    const std::string before_text = shown.text.str();
    const std::string after_text = edited.text.str();
    const std::string_view old_text = before_text, new_text = after_text;
    const auto [head, tail] = common_ends(old_text, new_text);
    const size_t old_end = old_text.size() - tail;
    const long delta = static_cast<long>(new_text.size()) - static_cast<long>(old_text.size());
    std::string heading_text;
    append_clean(heading_text, before.endnoteOptions->heading, {});
    const size_t heading = heading_text.size();
    const std::string refused = "the endnote frame numbers the endnotes: type in a note's text";

    // The one note (or the heading) holding the whole change; a change of runs alone is laid
    // over every note.
    const auto holding = std::ranges::find_if(places, [&](const EndnotePlace& p) { return p.start <= head && old_end <= p.end; });
    if (edited.text == shown.text) {
        for (const EndnotePlace& p : places)
            if (Story* source = story_mut(p.story))
                if (Footnote* note = source->endnote_mut(p.id))
                    carry_into_note(note->text, old_text.substr(p.start, p.end - p.start),
                                    new_text.substr(p.start, p.end - p.start), edited, p.start);
        return std::nullopt;
    }
    if (holding != places.end()) {
        Story* source = story_mut(holding->story);
        Footnote* note = source ? source->endnote_mut(holding->id) : nullptr;
        if (!note) return refused;
        const size_t new_end = static_cast<size_t>(static_cast<long>(holding->end) + delta);
        carry_into_note(note->text, old_text.substr(holding->start, holding->end - holding->start),
                        new_text.substr(holding->start, new_end - holding->start), edited, holding->start);
        return std::nullopt;
    }
    if (heading > 0 && old_end <= heading) {
        // The heading paragraphs, up to the break before the first note.
        const size_t new_heading = static_cast<size_t>(static_cast<long>(heading) + delta);
        if (!places.empty() && (new_heading >= new_text.size() || new_text[new_heading] != '\n')) return refused;
        endnoteOptions.mut().heading = std::string(new_text.substr(0, new_heading));
        return std::nullopt;
    }
    return refused;
}

std::optional<std::uint64_t> Document::page_of_item(ItemId id) const {
    const uint64_t page = item_pages(spreads, std::span<const ItemId>(&id, 1)).front();
    if (page == NO_PAGE) return std::nullopt;
    return page;
}

std::uint32_t Document::footnote_start(StoryId story) const {
    return doc::footnote_start(footnoteOptions, spreads, stories, story);
}

const Story* Document::text_story(StoryId story, const std::optional<CellAddr>& cell) const {
    const auto found = stories.find(story);
    return found == stories.end() ? nullptr : addressed_text(*found->second, cell);
}

Story* Document::text_story_mut(StoryId story, const std::optional<CellAddr>& cell) {
    const auto found = stories.find(story);
    if (found == stories.end()) return nullptr;
    Story& s = make_mut(stories[story]);
    link_story_edits(s);
    return addressed_text_mut(s, cell);
}

}  // namespace brivane::doc

namespace brivane::json {

template struct Codec<doc::EndnoteOptions>;
template struct Codec<doc::EditorialNote>;

}  // namespace brivane::json
