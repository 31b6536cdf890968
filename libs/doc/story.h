#pragma once
// `Story`: one UTF-8 text with one paragraph format per paragraph, character runs measured in
// bytes, and the side lists of the mark characters written into the text.
//
// Positions and lengths are byte counts in the text. Paragraphs are separated by "\n"; the
// k-th mark of a kind (U+E00A to U+E010) stands for the k-th entry of that kind's side list,
// found by counting (marks_before); a table mark (U+E009) stands for the table named by its
// paragraph's format. Tables and side entries are shared, reference-counted parts.
//
// The text, the paragraph formats, the runs and the side lists are held in shared chunks
// (doc/chunks.h): copying a story copies a handle for each, and an edit copies only the chunks
// it writes to, so the snapshot an undo step keeps and the edited story share everything the
// edit did not touch.
// The thread of frames is one shared list (doc/cow.h), copied only when the thread changes.
// They read like a const std::string and const std::vectors; hot loops walk them a contiguous
// view per chunk (`text.for_each_view`, `for_each_span`), and writes go through the lists'
// operations (set, update, edit, insert, erase), never through a reference.
//
// Formats without overrides cost no allocation: the overrides of a paragraph or run are
// `Cow` handles that stay empty while nothing is set, so copying a story of ten thousand plain
// runs copies ten thousand small records.
//
// A story read from a file may break every invariant (runs that do not cover the text, too few
// paragraph formats, side lists shorter than their marks); every operation here stays in
// bounds on such a story, and only the consistency check reports it.

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/attrs/char_attrs.h"
#include "doc/attrs/para_attrs.h"
#include "doc/attrs/para_enums.h"
#include "doc/chunks.h"
#include "doc/cow.h"
#include "doc/ids.h"
#include "doc/shared.h"
#include "json/fields.h"
#include "json/value.h"

namespace brivane::json {
class Sink;
}

namespace brivane::doc {

struct Table;
struct Footnote;
struct TextAnchor;
struct CrossRef;
struct IndexRef;
struct AnchoredObject;
struct EditorialNote;

// ---------------------------------------------------------------------------------------------
// Mark characters: private-use code points of three UTF-8 bytes, EE 80 89 to EE 80 90.

inline constexpr char32_t TABLE_MARK = 0xE009;
inline constexpr char32_t FOOTNOTE_MARK = 0xE00A;
inline constexpr char32_t ANCHOR_MARK = 0xE00B;
inline constexpr char32_t XREF_MARK = 0xE00C;
inline constexpr char32_t INDEX_MARK = 0xE00D;
inline constexpr char32_t OBJECT_MARK = 0xE00E;
inline constexpr char32_t ENDNOTE_MARK = 0xE00F;
inline constexpr char32_t EDITORIAL_MARK = 0xE010;

// The UTF-8 form of a mark character ("\xEE\x80\x89" for the table mark); empty for any other
// character.
std::string_view mark_text(char32_t mark);

// Clamps `pos` to the text's length and moves it back to the first byte of the character it
// falls into. Every operation that takes a position snaps it this way.
size_t snap_position(std::string_view text, size_t pos);
template <std::same_as<StoryText> Text>
size_t snap_position(const Text& text, size_t pos) {
    pos = std::min(pos, text.size());
    while (pos > 0 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
    return pos;
}

// The number of occurrences of character `c` in `text` (its UTF-8 form, non-overlapping).
size_t count_char(std::string_view text, char32_t c);
template <std::same_as<StoryText> Text>
size_t count_char(const Text& text, char32_t c) {
    size_t n = 0;
    text.for_each_view([&](std::string_view v) { n += count_char(v, c); });
    return n;
}

// ---------------------------------------------------------------------------------------------
// Formats and runs

// The format of one paragraph.
struct ParaFormat {
    std::string style = "[Basic Paragraph]";
    Cow<ParaAttrs> para;           // the paragraph's own overrides
    Cow<CharAttrs> chars;          // character overrides for the whole paragraph
    std::optional<uint64_t> table;  // the table anchored in this paragraph

    static ParaFormat default_() { return {}; }

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<ParaFormat>(
            "ParaFormat", BV_FIELD(ParaFormat, style, required),
            BV_FIELD(ParaFormat, para, none, +[](const Cow<ParaAttrs>& a) { return a->is_empty(); }),
            BV_FIELD(ParaFormat, chars, none, +[](const Cow<CharAttrs>& a) { return a->is_empty(); }),
            BV_FIELD(ParaFormat, table, skip_absent));
    }

    bool operator==(const ParaFormat&) const = default;
};

// The format of a run of characters.
struct CharFormat {
    std::string style = "[None]";  // "[None]": no character style
    Cow<CharAttrs> over;           // the run's own overrides

    static CharFormat default_() { return {}; }

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<CharFormat>(
            "CharFormat", BV_FIELD(CharFormat, style, required),
            BV_FIELD(CharFormat, over, buffered, +[](const Cow<CharAttrs>& a) { return a->is_empty(); }));
    }

    // Member-wise, the style names compared a byte at a time in place: runs are compared with
    // their neighbours on every edit and paste, and style names are short, where a call to
    // memcmp costs more than the comparison.
    bool operator==(const CharFormat& o) const {
        const size_t n = style.size();
        if (n != o.style.size()) return false;
        const char* a = style.data();
        const char* b = o.style.data();
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return over == o.over;
    }
};

// The shared default run format (style "[None]", no overrides), for a story with no run.
const CharFormat& NO_FORMAT();

// A run: `len` bytes of text in one format. Its JSON form is one flat object: `len`, then the
// format's `style` and `over`.
struct CharRun {
    size_t len = 0;
    CharFormat format;

    bool operator==(const CharRun&) const = default;
};

// A byte range of the text, start included, end excluded.
struct ByteRange {
    size_t start = 0;
    size_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

// One run as Story::runs() gives it: its byte range, clamped to the text, and its format.
struct RunSpan {
    size_t start = 0;
    size_t end = 0;
    const CharFormat* format = nullptr;
};

// The run list's nodes sum the run lengths, so that the run holding a byte is found in a walk
// from the root, and flag the chunks holding an empty run (only a story read from a file has
// one beside text) or two neighbours of one format (not in normal form).
template <>
struct ChunkSums<CharRun> {
    static constexpr bool weighted = true;
    static constexpr bool flagged = true;
    static constexpr uint8_t EMPTY = 1;
    static constexpr uint8_t ALIKE = 2;
    static size_t weight(const CharRun& r) { return r.len; }
    static uint8_t flags(std::span<const CharRun> runs) {
        uint8_t f = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            if (runs[i].len == 0) f |= EMPTY;
            if (i > 0 && runs[i - 1].format == runs[i].format) f |= ALIKE;
        }
        return f;
    }
};
// The paragraph list's nodes flag the chunks holding a format that anchors a table: a story's
// paragraphs are known to name no table without a look at each.
template <>
struct ChunkSums<ParaFormat> {
    static constexpr bool weighted = false;
    static constexpr bool flagged = true;
    static constexpr uint8_t TABLE = 1;
    static uint8_t flags(std::span<const ParaFormat> formats) {
        return std::ranges::any_of(formats, [](const ParaFormat& f) { return f.table.has_value(); }) ? TABLE : 0;
    }
};
inline constexpr uint8_t EMPTY_RUN = ChunkSums<CharRun>::EMPTY;
inline constexpr uint8_t ALIKE_RUNS = ChunkSums<CharRun>::ALIKE;
inline constexpr uint8_t TABLE_PARA = ChunkSums<ParaFormat>::TABLE;

// The paragraph formats and the runs of a story, in shared chunks of a few records.
using ParaList = SharedList<ParaFormat, 8>;
using RunList = SharedList<CharRun, 8>;
// Both lists' code is compiled once, in doc/story.cpp, rather than in every file that reads a
// story.
extern template class Chunked<ParaFormat, 8>;
extern template class Chunked<CharRun, 8>;
extern template class SharedList<ParaFormat, 8>;
extern template class SharedList<CharRun, 8>;
// A side list of mark entries (notes, anchors, cross-references, ...): handles to shared
// entries, in shared chunks too, so that an edit away from the marks copies none of them.
template <class Entry>
using SideList = SharedList<Shared<Entry>, 16>;
// The story's side lists' code is compiled once too, in doc/story.cpp.
extern template class Chunked<Shared<Footnote>, 16>;
extern template class Chunked<Shared<TextAnchor>, 16>;
extern template class Chunked<Shared<CrossRef>, 16>;
extern template class Chunked<Shared<IndexRef>, 16>;
extern template class Chunked<Shared<AnchoredObject>, 16>;
extern template class Chunked<Shared<EditorialNote>, 16>;
extern template class SharedList<Shared<Footnote>, 16>;
extern template class SharedList<Shared<TextAnchor>, 16>;
extern template class SharedList<Shared<CrossRef>, 16>;
extern template class SharedList<Shared<IndexRef>, 16>;
extern template class SharedList<Shared<AnchoredObject>, 16>;
extern template class SharedList<Shared<EditorialNote>, 16>;

// The runs of a story in text order, without allocating: `for (RunSpan r : story.runs())`.
class RunRange {
public:
    class iterator {
    public:
        using value_type = RunSpan;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(RunList::const_iterator run, size_t start, size_t text_size) : run_(run), start_(start), size_(text_size) {}
        RunSpan operator*() const {
            const CharRun& r = *run_;
            const size_t end = r.len > size_ - start_ ? size_ : start_ + r.len;
            return {start_, end, &r.format};
        }
        iterator& operator++() {
            const size_t len = run_->len;
            start_ = len > size_ - start_ ? size_ : start_ + len;
            ++run_;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const iterator& o) const { return run_ == o.run_; }

    private:
        RunList::const_iterator run_;
        size_t start_ = 0;
        size_t size_ = 0;
    };

    RunRange(const RunList& runs, size_t text_size) : runs_(&runs), size_(text_size) {}
    iterator begin() const { return {runs_->begin(), 0, size_}; }
    iterator end() const { return {runs_->end(), 0, size_}; }
    size_t size() const { return runs_->size(); }

private:
    const RunList* runs_;
    size_t size_;
};

// ---------------------------------------------------------------------------------------------
// The story

// Where the new text-anchor ids of one story tree come from: a story, the texts of its table
// cells and of its notes (story id 0, so they cannot number anchors by an id of their own). The
// story shares its source with the nested stories it hands out for writing (table_mut,
// note_mut, endnote_mut), so that anchors made anywhere in the tree never take one id twice, and
// the document sets one on the stories whose id is too large to scope their anchors. Not stored
// and never compared: a story read from a file starts without one and numbers above its anchors.
struct AnchorIds {
    uint64_t scope = 0;            // the upper part (id >> 24) of the ids handed out
    std::atomic<uint64_t> next{0};  // no id below this one is handed out
};

// The upper part shared by the anchor ids of every story whose own id leaves no room for the
// counter (2^40 - 1 and above); the document numbers them across all such stories.
inline constexpr uint64_t SHARED_ANCHOR_SCOPE = (uint64_t{1} << 40) - 1;

// Told of every change of a story's text made through the story operations, so that byte
// ranges kept outside the story (the document's hyperlink sources and placeholders) follow it.
class TextEditSink {
public:
    virtual ~TextEditSink() = default;
    // The bytes [pos, pos + removed) of `story`'s text became `inserted` new bytes.
    virtual void text_replaced(StoryId story, size_t pos, size_t removed, size_t inserted) = 0;
};

// A story's link to the sink of the document holding it: weak, and neither copied nor moved
// with the story (a copy is not the document's story). The document links every story it hands
// out for writing.
class TextEditLink {
public:
    TextEditLink() = default;
    TextEditLink(const TextEditLink&) noexcept {}
    TextEditLink& operator=(const TextEditLink&) noexcept { return *this; }
    void set(const std::shared_ptr<TextEditSink>& sink) { sink_ = sink; }
    void report(StoryId story, size_t pos, size_t removed, size_t inserted) const {
        if (removed == 0 && inserted == 0) return;
        if (const std::shared_ptr<TextEditSink> sink = sink_.lock()) sink->text_replaced(story, pos, removed, inserted);
    }

private:
    std::weak_ptr<TextEditSink> sink_;
};

// The parent of a linked copy: its id and its `rev` when the content was copied.
using StoryLink = std::pair<StoryId, uint64_t>;

// `link`: the array [parent id, parent rev]; null reads as no link.
struct StoryLinkCodec {
    static json::Status read(const json::Value& v, std::optional<StoryLink>& out, json::ReadMode m);
    static void write(const std::optional<StoryLink>& link, json::Sink& s);
};

struct Story {
    StoryId id;
    StoryText text;
    ParaList paras{ParaFormat{}};
    RunList chars{CharRun{}};
    CowList<ItemId> frames;  // the thread, first frame first (shared by the story's copies)
    TextDirection direction = TextDirection::LeftToRight;
    bool vertical = false;
    uint64_t rev = 0;  // raised by one by every change made through the story operations
    CowMap<uint64_t, Shared<Table>> tables;  // by table id (shared by the story's copies)
    SideList<Footnote> notes;
    SideList<Footnote> endnotes;
    SideList<TextAnchor> anchors;
    SideList<CrossRef> xrefs;
    SideList<IndexRef> indexRefs;
    SideList<AnchoredObject> objects;
    SideList<EditorialNote> editorial;
    std::optional<StoryLink> link;
    // Not stored: see AnchorIds.
    std::shared_ptr<AnchorIds> anchorIds;
    // Not stored: where the changes of the text are reported (see TextEditLink).
    TextEditLink edits;

    Story();
    // Defined in story.cpp: the member-wise copy and destruction of the text, the lists and the
    // side lists are large code, compiled there once rather than in each file that copies or
    // drops a story.
    Story(const Story&);
    Story(Story&&) noexcept;
    Story& operator=(const Story&);
    Story& operator=(Story&&) noexcept;
    ~Story();

    // The empty story: empty text, one default paragraph format, one empty "[None]" run.
    static Story new_(StoryId id);

    static constexpr auto json_fields() {
        using namespace json::opt;
        return json::fields<Story>(
            "Story", BV_FIELD(Story, id, required), BV_FIELD(Story, text, required),
            BV_FIELD(Story, paras, required), BV_FIELD(Story, chars, required), BV_FIELD(Story, frames, required),
            BV_FIELD(Story, direction), BV_FIELD(Story, vertical, skip_default), BV_FIELD(Story, rev),
            BV_FIELD(Story, tables, skip_empty), BV_FIELD(Story, notes, skip_empty),
            BV_FIELD(Story, endnotes, skip_empty), BV_FIELD(Story, anchors, skip_empty),
            BV_FIELD(Story, xrefs, skip_empty), BV_FIELD(Story, indexRefs, skip_empty),
            BV_FIELD(Story, objects, skip_empty), BV_FIELD(Story, editorial, skip_empty),
            json::field_via<StoryLinkCodec>("link", &Story::link, skip_absent));
    }

    // ---- runs and paragraphs (none of these changes the text, the side lists or `rev`)

    // One range per paragraph, in text order, line feeds excluded.
    std::vector<ByteRange> para_ranges() const;
    // The index of the paragraph holding the (snapped) position: the line feeds before it.
    size_t para_at(size_t pos) const;
    // Makes `pos` a run boundary, cutting the run that holds it strictly inside.
    void split_at(size_t pos);
    // Brings the run list into normal form: no empty run unless the text is empty (then
    // exactly one), no two neighbours of equal format.
    void normalize();
    // Takes the bytes start..end out of the runs and drops the runs left empty; no merging.
    void remove_run_bytes(size_t start, size_t end);
    // The index of the run whose format text placed at `pos` takes: the run holding it, the one
    // ending there on a boundary, else the last run; none when there are no runs.
    std::optional<size_t> run_index_at(size_t pos) const;
    // That run's format, or NO_FORMAT() when the story has no run.
    const CharFormat& format_at(size_t pos) const;

    // ---- formatting services (each raises `rev` once when it changes anything)

    // Every run with its byte range (the lengths before it; ranges of runs that overrun the
    // text are cut at its end) and format, in text order.
    RunRange runs() const { return RunRange(chars, text.size()); }
    // Applies `change` to the format of every run wholly inside the snapped range, cutting
    // the runs at both ends first, then merges equal neighbours. An empty range changes nothing.
    void format_chars(size_t start, size_t end, const std::function<void(CharFormat&)>& change);
    // Applies `change` to the format of every paragraph from the one holding start to the one
    // holding end, both included (also for an empty range; a range ending just after a line
    // feed includes the next paragraph).
    void format_paras(size_t start, size_t end, const std::function<void(ParaFormat&)>& change);
    // Applies `change` to this story, then to the story of every cell of every table and of
    // every footnote, recursively, each raising its own `rev`. Tables and notes are made
    // private to this story first. Endnotes and editorial notes are not visited.
    void for_each_text_mut(const std::function<void(Story&)>& change);

    // ---- marks

    // `pos` clamped to the text and moved back to the start of its character.
    size_t snap(size_t pos) const { return snap_position(text, pos); }
    // Where the text at `pos` stands on the page when it opens with column, frame or page breaks
    // (with the anchor and index marks about them): just after the last of those breaks, where
    // the next character is set; `pos` itself when no break follows it. A paragraph that starts
    // with a break counts, for contents, running headers, references and the index, there.
    size_t past_breaks(size_t pos) const;
    // The number of marks `mark` starting before the snapped position: the list index of the
    // entry of a mark standing there.
    size_t marks_before(char32_t mark, size_t pos) const;
    size_t notes_before(size_t pos) const { return marks_before(FOOTNOTE_MARK, pos); }
    size_t endnotes_before(size_t pos) const { return marks_before(ENDNOTE_MARK, pos); }

    // The id of a new text anchor: the larger of scope × 2^24 + 1, the shared source's next id,
    // and one above the largest anchor id of this scope anywhere in the story (its cells' and
    // notes' texts included). The scope is the story's id; for ids of 2^40 - 1 and above,
    // SHARED_ANCHOR_SCOPE; for a nested story (id 0), its source's scope, else 0. When the scope
    // is used up, the smallest id no anchor of the story uses.
    uint64_t next_anchor_id() const;
    // The upper part of the ids next_anchor_id gives.
    uint64_t anchor_scope() const;
    // False when the story holds no anchor: no anchors, tables, footnotes or endnotes of its own.
    bool may_hold_anchors() const {
        return !anchors.empty() || !tables.empty() || !notes.empty() || !endnotes.empty();
    }
    // The source this story shares with the stories it hands out, made when it has none.
    AnchorIds& anchor_ids();
    // The id of a new footnote, endnote or editorial note: one above the largest in its list
    // (1 when empty).
    uint64_t next_note_id() const;
    uint64_t next_endnote_id() const;
    uint64_t next_editorial_id() const;
    // Inserts `count` new empty footnotes, the j-th at index + j (or at the end).
    void notes_inserted(size_t index, size_t count);

    // Repairs the table anchoring: every anchor paragraph names a stored table and holds a
    // table mark, no two paragraphs name one table, every stored table is named. Never fails.
    void fix_tables();

    // The table anchoring an edit of start..end may break, taken before the edit: the paragraph
    // holding `start`, where it starts, and the tables the paragraphs touched name. Empty (and
    // free) in a story without tables.
    struct TableWindow {
        bool active = false;
        size_t first = 0;        // the paragraph holding the edit's start
        size_t first_start = 0;  // where it starts
        std::vector<uint64_t> named;
    };
    TableWindow table_window(size_t start, size_t end) const;
    // The repair of fix_tables and the removal of surplus table marks, for a story that was
    // anchored soundly before an edit that changed only the paragraphs of `window`, which now
    // end at the one holding `end`: only those paragraphs are visited. Returns `pos` moved
    // back over the marks removed before it.
    size_t fix_tables_after(const TableWindow& window, size_t end, size_t pos = 0);

    // ---- editing (story_edit.cpp). Positions are snapped; nothing is reported; an edit that
    // changes nothing leaves `rev` alone.

    // A story holding `text`, every paragraph formatted with a copy of `format`, all text in
    // the default run format.
    static Story with_text(StoryId id, std::string_view text, ParaFormat format);
    // Inserts text in the format of the run at `pos`, then repairs the table anchoring.
    void insert(size_t pos, std::string_view text);
    // Inserts text in `format`: gives each mark its side entry, each line feed a copy of the
    // format of the paragraph it falls into, fits the runs. Does not repair table anchoring.
    void insert_with_raw(size_t pos, std::string_view text, CharFormat format);
    // Removes start..end with the side entries of its marks; joined paragraphs keep the first
    // paragraph's format.
    void delete_(size_t start, size_t end);
    // Puts `text` in place of start..end, in the format of the first byte replaced.
    void replace(size_t start, size_t end, std::string_view text);
    // One replacement of replace_all: the bytes start..end and the text put in their place.
    struct Replacement {
        size_t start = 0;
        size_t end = 0;
        std::string text;
    };
    // Makes every replacement at once, in one pass over the text and the runs: the story that
    // `replace` of each, last first, then `format_chars` merging `over` (when given) into the
    // new text's overrides, leave, `rev` raised once. The replacements are in text order, apart
    // and on character boundaries. Changes nothing and returns false when one replaces no bytes
    // or holds a mark or a line feed in the bytes it replaces or in its text, when they would
    // leave the text empty, or when the runs do not tile the text: those go one at a time.
    bool replace_all(std::span<const Replacement> list, const CharAttrs* over = nullptr);

    // ---- marks and their side lists

    // The position of the mark of the anchor with this id.
    std::optional<size_t> anchor_pos(uint64_t anchor_id) const;
    // Inserts an anchor mark with a new anchor named `name`; returns its id.
    uint64_t insert_anchor(size_t pos, std::string name);
    void insert_xref(size_t pos, CrossRef xref);
    void insert_index_ref(size_t pos, IndexRef ref);
    void insert_object(size_t pos, AnchoredObject object);
    // Cuts or pads the anchor, cross-reference, index, editorial-note and object lists to the
    // numbers of their marks. Does not raise `rev`.
    void fix_marks();
    // The first list whose length differs from the number of its marks, in words.
    std::expected<void, std::string> check_marks() const;

    // ---- consistency

    // Whether the story is consistent: one format per paragraph, runs tiling the text on
    // character boundaries, tables anchored once each in a paragraph holding exactly one table
    // mark (each table and its cells checked in turn), side lists as long as their marks,
    // distinct footnote ids (each footnote's story checked in turn). The first fault found, in
    // words; a nested fault's message as it stands. Endnote stories and ids are not looked at.
    std::expected<void, std::string> check() const;

    // ---- footnotes and endnotes

    // Inserts a footnote mark with a new note holding `note_text`, every paragraph in a copy of
    // `format`; returns the note's id.
    uint64_t insert_note(size_t pos, std::string_view note_text, const ParaFormat& format);
    uint64_t insert_endnote(size_t pos, std::string_view note_text, const ParaFormat& format);
    // The position of the mark of the footnote with this id.
    std::optional<size_t> note_anchor(uint64_t note_id) const;
    // Write access to the footnote (endnote) with this id, private to this story; raises `rev`
    // when found. Null when there is none.
    Footnote* note_mut(uint64_t note_id);
    Footnote* endnote_mut(uint64_t note_id);
    // Cuts or pads `notes` to the number of footnote marks. Does not raise `rev`.
    void fix_notes();

    // ---- tables

    // Anchors `table` in a paragraph of its own at `pos`; returns the position of its mark. A
    // table whose id is already stored takes one above the largest stored id (read it back
    // with table_at of the result).
    size_t insert_table(size_t pos, Table table);
    // The position of the table mark in the paragraph that names this table.
    std::optional<size_t> table_anchor(uint64_t table_id) const;
    // The table named by the paragraph holding `pos`.
    std::optional<uint64_t> table_at(size_t pos) const;
    // Write access to a stored table, private to this story; raises `rev` when found.
    Table* table_mut(uint64_t table_id);

    // ---- sharing

    // The bytes of the chunks of text, formats, runs and side lists, and of the frame list, that
    // this story holds and `other` does not (all of them when `other` is null), with the record
    // itself: what keeping this version costs beyond keeping `other`. Side entries count as
    // handles.
    size_t unshared_bytes(const Story* other) const;

    // ---- copy and paste (slice.cpp)

    // A free-standing copy of start..end: the formats of the paragraphs it touches, its runs,
    // its footnotes, endnotes, editorial notes, anchors, cross-references, index markers,
    // objects and tables (shared).
    Story extract(size_t start, size_t end) const;
    // Pastes `other` at `pos`; returns the position after the pasted text.
    size_t insert_story(size_t pos, const Story& other) { return paste(pos, other, nullptr); }
    // The same for a story made only to be pasted (a placed file's): the tables `given` alone holds
    // are taken over rather than copied, so that a large grid is held once, not twice, while it goes
    // in. `given` keeps its text and formats; its tables taken over are left empty.
    size_t insert_story_given(size_t pos, Story& given) { return paste(pos, given, &given); }

private:
    size_t paste(size_t pos, const Story& other, Story* given);
    // Every change made through the operations above raises `rev` here, by one.
    void changed() { ++rev; }
    // Reports a change of the text to `edits`, unless it is part of an outer operation that
    // reported the whole change itself.
    void report(size_t pos, size_t removed, size_t inserted) const {
        if (editDepth_ == 0) edits.report(id, pos, removed, inserted);
    }
    // Reports one operation's change of the text as it begins and keeps the operations it is
    // made of from reporting their parts.
    class EditScope {
    public:
        EditScope(Story& s, size_t pos, size_t removed, size_t inserted) : s_(s) {
            s_.report(pos, removed, inserted);
            ++s_.editDepth_;
        }
        ~EditScope() { --s_.editDepth_; }
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;

    private:
        Story& s_;
    };
    int editDepth_ = 0;
    // Takes `n` consecutive anchor ids, the first being next_anchor_id(), advancing the source.
    uint64_t take_anchor_ids(size_t n);
    // Gives every anchor of `nested` (a copied cell's or note's text, and all inside it) a new id
    // from this story's source: a copy must not repeat the ids of what it was copied from.
    void renew_anchor_ids(Story& nested);
    // Shares this story's source with the stories of `table`'s cells, or with `nested`, as they
    // are handed out for writing.
    void share_anchor_ids(Table& table);
    void share_anchor_ids(Story& nested);
    void add_mark_entries(size_t point, std::string_view inserted);
    void remove_mark_entries(size_t start, size_t end);
    void place_run(size_t point, size_t len, CharFormat format);
    void place_runs(size_t point, const RunList& pieces);
    // The index of the first run ending after `point` (or the number of runs), with its start.
    std::pair<size_t, size_t> run_after(size_t point) const;
    // The index of the first run starting at or after `point` (or the number of runs).
    size_t first_run_from(size_t point) const;
    size_t drop_extra_table_marks(size_t pos);
    void normalize_window(size_t first, size_t last);
    // The normal form of `runs`, the runs before `first` taken as already in it.
    static void normalize_runs(std::vector<CharRun>& runs, size_t first);
};

// Copy-on-write access to a story, with the story's member-wise copy, compiled once in
// doc/story.cpp.
extern template Story& make_mut<Story>(Shared<Story>&);

}  // namespace brivane::doc

namespace brivane::json {

// The records of a story are read and written in doc/story_json.cpp, once for every caller.
template <>
struct Codec<doc::StoryText> {
    static Status read(const Value& v, doc::StoryText& out, ReadMode m);
    static void write(const doc::StoryText& t, Sink& s);
};
// A list in shared chunks reads and writes as the array of its items. Defined for the story's
// lists (paragraph formats, runs, side lists) in doc/story_json.cpp.
template <class T, std::size_t N>
struct Codec<doc::SharedList<T, N>> {
    static Status read(const Value& v, doc::SharedList<T, N>& out, ReadMode m);
    static void write(const doc::SharedList<T, N>& l, Sink& s);
};
template <>
struct Codec<doc::ParaFormat> {
    static Status read(const Value& v, doc::ParaFormat& out, ReadMode m);
    static void write(const doc::ParaFormat& f, Sink& s);
};
template <>
struct Codec<doc::CharFormat> {
    static Status read(const Value& v, doc::CharFormat& out, ReadMode m);
    static void write(const doc::CharFormat& f, Sink& s);
};
template <>
struct Codec<doc::CharRun> {
    static Status read(const Value& v, doc::CharRun& out, ReadMode m);
    static void write(const doc::CharRun& r, Sink& s);
};
template <>
struct Codec<doc::Story> {
    static Status read(const Value& v, doc::Story& out, ReadMode m);
    static void write(const doc::Story& story, Sink& s);
};

}  // namespace brivane::json
