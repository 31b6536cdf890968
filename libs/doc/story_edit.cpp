// Editing a story: inserting, deleting and replacing text; marks with their side entries;
// footnotes and endnotes; tables anchored in paragraphs of their own.
//
// Typing is the hot path: plain text costs one scan of the new bytes, a walk over the run
// lengths to the insertion point, the splice, and a change of one run in place. Line feeds add
// a count of the line feeds before the point; marks add a count of the marks of their kind.
//
// On a story that breaks the invariants (read from a damaged file) no list is indexed past its
// end: indexes are clamped to the list, writes to missing entries are skipped, and an insertion
// that puts a mark's entry at the end of a short list finds it there again.

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "doc/anchored.h"
#include "doc/endnotes.h"
#include "doc/index.h"
#include "doc/notes.h"
#include "doc/story.h"
#include "doc/story_scan.h"
#include "doc/table.h"
#include "doc/xref.h"

namespace brivane::doc {

namespace {

using detail::add_clamped;
using detail::count_line_feeds;
using detail::count_text;
using detail::TextCounts;

constexpr uint64_t ANCHOR_COUNTER_MASK = (uint64_t{1} << 24) - 1;

// Inserts `n` entries made by `make()` at index + j, each lowered to the list's length.
template <class Entry, class Make>
void insert_entries(SideList<Entry>& list, size_t index, size_t n, Make make) {
    for (size_t j = 0; j < n; ++j) {
        auto entry = make_shared_part<Entry>(make());
        const size_t to = std::min(add_clamped(index, j), list.size());
        list.insert(to, std::move(entry));
    }
}

// Removes the entries index..index + n, as far as the list reaches.
template <class Entry>
void erase_entries(SideList<Entry>& list, size_t index, size_t n) {
    if (index >= list.size()) return;
    const size_t end = std::min(add_clamped(index, n), list.size());
    list.erase(index, end - index);
}

// Cuts `list` to `n` entries or pads it with entries made by `make()`.
template <class Entry, class Make>
void fit_list(SideList<Entry>& list, size_t n, Make make) {
    if (list.size() > n) list.resize(n);
    while (list.size() < n) list.push_back(make_shared_part<Entry>(make()));
}

// The position of the mark that has `k` marks of its kind before it.
std::optional<size_t> nth_mark(const StoryText& text, char32_t mark, size_t k) {
    const std::string_view form = mark_text(mark);
    size_t from = 0;
    while (true) {
        const size_t hit = text.find(form, from);
        if (hit == StoryText::npos) return std::nullopt;
        if (k == 0) return hit;
        --k;
        from = hit + form.size();
    }
}

// The index of the first entry whose id is `id`.
template <class Entry, class Get>
std::optional<size_t> index_of(const SideList<Entry>& list, uint64_t id, Get get) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] && get(*list[i]) == id) return i;
    return std::nullopt;
}

}  // namespace

TextAnchor detail::new_anchor(uint64_t id) {
    return TextAnchor{id, fmt::format("Anchor {}", id & ANCHOR_COUNTER_MASK)};
}

// ---------------------------------------------------------------------------------------------
// Inserting

Story Story::with_text(StoryId id, std::string_view text, ParaFormat format) {
    Story s = Story::new_(id);
    format.table.reset();  // a new story holds no table to anchor
    s.paras.set(0, std::move(format));
    s.insert(0, text);
    return s;
}

void Story::insert(size_t pos, std::string_view s) {
    CharFormat format = format_at(pos);
    const size_t point = snap(pos);
    const EditScope scope(*this, point, 0, s.size());
    const TableWindow window = table_window(point, point);
    insert_with_raw(point, s, std::move(format));
    fix_tables_after(window, point + s.size());
}

void Story::insert_with_raw(size_t pos, std::string_view s, CharFormat format) {
    if (s.empty()) return;
    const size_t point = snap(pos);
    const EditScope scope(*this, point, 0, s.size());
    const TextCounts added = count_text(s);
    add_mark_entries(point, s);
    if (added.line_feeds > 0) {
        // The new paragraphs start with the format of the paragraph typed into.
        const size_t p = count_line_feeds(text, 0, point);
        if (paras.empty()) {
            paras.insert(0, added.line_feeds + 1, ParaFormat{});
        } else {
            const size_t from = std::min(p, paras.size() - 1);
            const ParaFormat copy = paras[from];
            paras.insert(from + 1, added.line_feeds, copy);
        }
    }
    text.insert(point, s);
    place_run(point, s.size(), std::move(format));
    changed();
}

// Creates the side entries of the marks in `inserted`, about to go in at `point`.
void Story::add_mark_entries(size_t point, std::string_view inserted) {
    const TextCounts added = detail::count_marks(inserted);
    const TextCounts none;
    if (added.marks == none.marks) return;
    const TextCounts existing = detail::count_marks(text, 0, point);
    if (size_t n = added.of(FOOTNOTE_MARK)) notes_inserted(existing.of(FOOTNOTE_MARK), n);
    if (size_t n = added.of(ENDNOTE_MARK)) {
        insert_entries(endnotes, existing.of(ENDNOTE_MARK), n,
                       [&] { return Footnote{next_endnote_id(), Story::new_(StoryId{0})}; });
    }
    if (!added.any_listed_mark()) return;
    if (size_t n = added.of(ANCHOR_MARK)) {
        uint64_t id = take_anchor_ids(n);
        insert_entries(anchors, existing.of(ANCHOR_MARK), n, [&] { return detail::new_anchor(id++); });
    }
    if (size_t n = added.of(XREF_MARK)) insert_entries(xrefs, existing.of(XREF_MARK), n, [] { return CrossRef{}; });
    if (size_t n = added.of(INDEX_MARK))
        insert_entries(indexRefs, existing.of(INDEX_MARK), n, [] { return IndexRef{}; });
    if (size_t n = added.of(EDITORIAL_MARK)) {
        insert_entries(editorial, existing.of(EDITORIAL_MARK), n,
                       [&] { return EditorialNote{next_editorial_id(), "", ""}; });
    }
    if (size_t n = added.of(OBJECT_MARK))
        insert_entries(objects, existing.of(OBJECT_MARK), n, [] { return AnchoredObject::default_(); });
}

// Fits `len` new bytes at `point` into the runs in `format`, changing the runs around the
// point only.
void Story::place_run(size_t point, size_t len, CharFormat format) {
    if (chars.size() == 1 && chars[0].len == 0) {
        chars.set(0, CharRun{len, std::move(format)});
        return;
    }
    // i: the first run ending after the point; start: where it starts.
    auto [i, start] = run_after(point);
    if (i < chars.size() && start < point) {
        // Inside a run of the same format, the run grows; else it is cut at the point.
        if (chars[i].format == format) {
            chars.update(i, [&](CharRun& r) { r.len += len; });
            return;
        }
        chars.edit(i, i + 1, [&](std::vector<CharRun>& w) {
            CharRun tail{w[0].len - (point - start), w[0].format};
            w[0].len = point - start;
            w.push_back(std::move(tail));
        });
        ++i;
        start = point;
    }
    // Empty runs at the point come first among the runs starting there.
    while (i > 0 && start == point && chars[i - 1].len == 0) --i;
    size_t touched = i;
    auto grow = [&](CharRun& r) { r.len = add_clamped(r.len, len); };
    if (i > 0 && chars[i - 1].format == format) {
        chars.update(i - 1, grow);
        touched = i - 1;
    } else if (i < chars.size() && chars[i].format == format) {
        chars.update(i, grow);
    } else {
        chars.insert(i, CharRun{len, std::move(format)});
    }
    normalize_window(touched > 0 ? touched - 1 : 0, touched + 2);
}

// ---------------------------------------------------------------------------------------------
// Deleting and replacing

void Story::delete_(size_t start, size_t end) {
    const size_t a = snap(start);
    const size_t b = snap(end);
    if (a >= b) return;
    const EditScope scope(*this, a, b - a, 0);
    const StoryText& t = text;
    const TableWindow window = table_window(a, b);
    remove_mark_entries(a, b);

    const size_t m = count_line_feeds(t, a, b);
    if (m > 0 && !paras.empty()) {
        const size_t p = count_line_feeds(t, 0, a);
        if (!tables.empty() && p < paras.size()) {
            // The joined paragraph keeps a table whose mark it keeps: its first paragraph's, or
            // else its last paragraph's.
            const std::string_view mark = mark_text(TABLE_MARK);
            const size_t first_start = a == 0 ? 0 : t.rfind('\n', a - 1) + 1;  // npos + 1 == 0
            size_t last_end = t.find('\n', b);
            if (last_end == StoryText::npos) last_end = t.size();
            const bool first_keeps = paras[p].table && t.find(mark, first_start, a) != t.npos;
            if (!first_keeps) {
                const bool last_gives =
                    p + m < paras.size() && paras[p + m].table && t.find(mark, b, last_end) != t.npos;
                const std::optional<uint64_t> kept = last_gives ? paras[p + m].table : std::nullopt;
                if (paras[p].table != kept) paras.update(p, [&](ParaFormat& f) { f.table = kept; });
            }
        }
        if (p + 1 < paras.size()) paras.erase(p + 1, std::min(p + 1 + m, paras.size()) - (p + 1));
    }

    CharFormat kept = format_at(a);
    text.erase(a, b - a);
    remove_run_bytes(a, b);
    if (chars.empty()) {
        chars.push_back(CharRun{0, std::move(kept)});
    } else {
        // Only the runs meeting at `a` can have become neighbours of one format.
        const size_t i = first_run_from(a);
        normalize_window(i > 1 ? i - 2 : 0, i + 2);
    }
    fix_tables_after(window, a);
    changed();
}

// An anchor paragraph holds exactly one table mark: the one its table stands at. Joining two
// anchor paragraphs, or bringing a table mark into one, leaves marks of tables the paragraph
// cannot anchor (the repair dropped them); they go, the first mark staying. Table marks have
// no side entries. Returns `pos` moved back over the bytes removed before it.
size_t Story::drop_extra_table_marks(size_t pos) {
    TableWindow all;
    all.active = !tables.empty();
    return fix_tables_after(all, text.size(), pos);
}

Story::TableWindow Story::table_window(size_t start, size_t end) const {
    TableWindow window;
    if (tables.empty()) return window;
    const size_t a = snap(start);
    const size_t b = std::max(a, snap(end));
    window.active = true;
    window.first = count_line_feeds(text, 0, a);
    window.first_start = a == 0 ? 0 : text.rfind('\n', a - 1) + 1;  // npos + 1 == 0
    const size_t last = window.first + count_line_feeds(text, a, b);
    for (size_t k = window.first; k <= last && k < paras.size(); ++k)
        if (const std::optional<uint64_t>& table = paras[k].table) window.named.push_back(*table);
    return window;
}

size_t Story::fix_tables_after(const TableWindow& window, size_t end, size_t pos) {
    if (!window.active) return pos;
    const StoryText& t = text;
    const std::string_view mark = mark_text(TABLE_MARK);
    size_t start = std::min(window.first_start, t.size());
    const size_t last = window.first + count_line_feeds(t, start, std::clamp(end, start, t.size()));
    std::vector<uint64_t> kept;
    std::vector<size_t> extra;
    for (size_t k = window.first; k <= last && k < paras.size() && start <= t.size(); ++k) {
        size_t para_end = t.find('\n', start);
        if (para_end == StoryText::npos) para_end = t.size();
        if (const std::optional<uint64_t> table = paras[k].table) {
            const size_t first = t.find(mark, start, para_end);
            if (first == StoryText::npos || !tables.contains(*table) || std::ranges::find(kept, *table) != kept.end()) {
                paras.update(k, [](ParaFormat& f) { f.table.reset(); });
            } else {
                kept.push_back(*table);
                for (size_t at = t.find(mark, first + mark.size(), para_end); at < para_end;
                     at = t.find(mark, at + mark.size(), para_end))
                    extra.push_back(at);
            }
        }
        start = para_end + 1;
    }
    for (const uint64_t id : window.named)
        if (std::ranges::find(kept, id) == kept.end()) tables.erase(id);
    if (extra.empty()) return pos;
    for (auto at = extra.rbegin(); at != extra.rend(); ++at) {
        // Reported even inside another operation: these bytes are not part of its change.
        edits.report(id, *at, mark.size(), 0);
        text.erase(*at, mark.size());
        remove_run_bytes(*at, *at + mark.size());
        if (*at < pos) pos -= std::min(pos - *at, mark.size());
    }
    normalize();
    return pos;
}

// Removes the side entries of the marks in `removed`, which starts at `start`.
void Story::remove_mark_entries(size_t start, size_t end) {
    const TextCounts gone = detail::count_marks(text, start, end);
    const TextCounts none;
    if (gone.marks == none.marks) return;
    const TextCounts before = detail::count_marks(text, 0, start);
    erase_entries(notes, before.of(FOOTNOTE_MARK), gone.of(FOOTNOTE_MARK));
    erase_entries(endnotes, before.of(ENDNOTE_MARK), gone.of(ENDNOTE_MARK));
    erase_entries(anchors, before.of(ANCHOR_MARK), gone.of(ANCHOR_MARK));
    erase_entries(xrefs, before.of(XREF_MARK), gone.of(XREF_MARK));
    erase_entries(indexRefs, before.of(INDEX_MARK), gone.of(INDEX_MARK));
    erase_entries(objects, before.of(OBJECT_MARK), gone.of(OBJECT_MARK));
    erase_entries(editorial, before.of(EDITORIAL_MARK), gone.of(EDITORIAL_MARK));
}

void Story::replace(size_t start, size_t end, std::string_view s) {
    // The new text takes the format of the first byte it replaces; with nothing replaced, the
    // format text typed at `start` would take.
    CharFormat format;
    if (start < end) {
        const auto first = chars.chunks().first_past(start);
        format = first.item ? first.item->format : chars.empty() ? NO_FORMAT() : chars.back().format;
    } else {
        format = format_at(start);
    }
    const size_t a = snap(start);
    const EditScope scope(*this, a, std::max(a, snap(end)) - a, s.size());
    delete_(start, end);
    const size_t point = snap(start);
    const TableWindow window = table_window(point, point);
    insert_with_raw(point, s, std::move(format));
    fix_tables_after(window, point + s.size());
}

namespace {

// Whether `text` holds a line feed or a mark character (every mark's UTF-8 form starts EE 80).
bool has_feed_or_mark(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') return true;
        if (c == '\xEE' && i + 2 < text.size() && text[i + 1] == '\x80') {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last >= 0x89 && last <= 0x90) return true;
        }
    }
    return false;
}

// Appends `len` bytes in `format` to runs in normal form.
void append_run(std::vector<CharRun>& runs, size_t len, const CharFormat& format) {
    if (len == 0) return;
    if (!runs.empty() && runs.back().format == format) runs.back().len += len;
    else runs.push_back(CharRun{len, format});
}

}  // namespace

bool Story::replace_all(std::span<const Replacement> list, const CharAttrs* over) {
    if (list.empty()) return true;
    const StoryText& t = text;
    size_t removed = 0;
    size_t added = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        const Replacement& r = list[k];
        if (r.start >= r.end || r.end > t.size() || (k > 0 && r.start < list[k - 1].end)) return false;
        if (snap(r.start) != r.start || snap(r.end) != r.end || has_feed_or_mark(r.text)) return false;
        removed += r.end - r.start;
        added += r.text.size();
    }
    if (t.size() - removed + added == 0) return false;
    for (const Replacement& r : list) {
        bool bad = false;
        t.for_each_view(r.start, r.end, [&](std::string_view v) { bad = bad || has_feed_or_mark(v); });
        if (bad) return false;
    }
    const std::vector<CharRun> old = chars.to_vector();
    size_t covered = 0;
    for (const CharRun& run : old) covered = add_clamped(covered, run.len);
    if (covered != t.size()) return false;

    std::string out;
    out.reserve(t.size() - removed + added);
    std::vector<CharRun> runs;
    runs.reserve(old.size() + 2 * list.size());
    size_t ri = 0;      // the run holding byte `at`
    size_t rstart = 0;  // where it starts
    size_t at = 0;      // the bytes before are done
    // Copies the text and the run formats of at..to.
    auto keep = [&](size_t to) {
        t.for_each_view(at, to, [&](std::string_view v) { out += v; });
        while (at < to) {
            const size_t rend = rstart + old[ri].len;
            const size_t e = std::min(rend, to);
            append_run(runs, e - at, old[ri].format);
            at = e;
            if (e == rend) rstart = rend, ++ri;
        }
    };
    for (const Replacement& r : list) {
        keep(r.start);
        while (rstart + old[ri].len <= r.start) rstart += old[ri].len, ++ri;  // skip empty runs
        if (over && !r.text.empty()) {
            CharFormat format = old[ri].format;
            format.over.mut().merge(*over);
            append_run(runs, r.text.size(), format);
        } else {
            append_run(runs, r.text.size(), old[ri].format);
        }
        out += r.text;
        // Skip the replaced bytes in the runs.
        while (rstart + old[ri].len <= r.end && ri + 1 < old.size()) rstart += old[ri].len, ++ri;
        at = r.end;
    }
    keep(t.size());
    // Last first: each change is then told in the positions of the text as it stands.
    for (auto r = list.rbegin(); r != list.rend(); ++r) report(r->start, r->end - r->start, r->text.size());
    text = std::string_view(out);
    chars = runs;
    changed();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Marks and their side lists

std::optional<size_t> Story::anchor_pos(uint64_t anchor_id) const {
    const auto k = index_of(anchors, anchor_id, [](const TextAnchor& a) { return a.id; });
    if (!k) return std::nullopt;
    return nth_mark(text, ANCHOR_MARK, *k);
}

uint64_t Story::insert_anchor(size_t pos, std::string name) {
    const size_t p = snap(pos);
    insert(p, mark_text(ANCHOR_MARK));
    // The entry stands at the mark's list index, or at the end of a list shorter than that.
    const size_t k = std::min(marks_before(ANCHOR_MARK, p), anchors.size() - 1);
    TextAnchor& anchor = make_mut(anchors.mut(k));
    anchor.name = std::move(name);
    return anchor.id;
}

namespace {

// Inserts `mark` at the snapped position and puts `entry` in place of the entry the insertion
// made for it.
template <class Entry>
void insert_marked(Story& story, SideList<Entry>& list, char32_t mark, size_t pos, Entry entry) {
    const size_t p = story.snap(pos);
    story.insert(p, mark_text(mark));
    const size_t k = std::min(story.marks_before(mark, p), list.size() - 1);
    list.set(k, make_shared_part<Entry>(std::move(entry)));
}

}  // namespace

void Story::insert_xref(size_t pos, CrossRef xref) { insert_marked(*this, xrefs, XREF_MARK, pos, std::move(xref)); }

void Story::insert_index_ref(size_t pos, IndexRef ref) {
    insert_marked(*this, indexRefs, INDEX_MARK, pos, std::move(ref));
}

void Story::insert_object(size_t pos, AnchoredObject object) {
    insert_marked(*this, objects, OBJECT_MARK, pos, std::move(object));
}

void Story::fix_marks() {
    const TextCounts marks = detail::count_marks(text, 0, text.size());
    if (anchors.size() < marks.of(ANCHOR_MARK)) {
        uint64_t id = take_anchor_ids(marks.of(ANCHOR_MARK) - anchors.size());
        fit_list(anchors, marks.of(ANCHOR_MARK), [&] { return detail::new_anchor(id++); });
    } else {
        anchors.resize(marks.of(ANCHOR_MARK));
    }
    fit_list(xrefs, marks.of(XREF_MARK), [] { return CrossRef{}; });
    fit_list(indexRefs, marks.of(INDEX_MARK), [] { return IndexRef{}; });
    fit_list(editorial, marks.of(EDITORIAL_MARK), [&] { return EditorialNote{next_editorial_id(), "", ""}; });
    fit_list(objects, marks.of(OBJECT_MARK), [] { return AnchoredObject::default_(); });
}

std::expected<void, std::string> Story::check_marks() const {
    return detail::check_mark_lists(*this, detail::count_marks(text, 0, text.size()));
}

std::expected<void, std::string> detail::check_mark_lists(const Story& s, const TextCounts& marks) {
    const uint64_t sid = s.id.value;
    if (marks.of(ANCHOR_MARK) != s.anchors.size() || marks.of(XREF_MARK) != s.xrefs.size()) {
        return std::unexpected(fmt::format("story {}: {} anchor / {} xref marks for {} anchors / {} xrefs", sid,
                                           marks.of(ANCHOR_MARK), marks.of(XREF_MARK), s.anchors.size(),
                                           s.xrefs.size()));
    }
    if (marks.of(OBJECT_MARK) != s.objects.size()) {
        return std::unexpected(fmt::format("story {}: {} object marks for {} anchored objects", sid,
                                           marks.of(OBJECT_MARK), s.objects.size()));
    }
    if (marks.of(EDITORIAL_MARK) != s.editorial.size()) {
        return std::unexpected(
            fmt::format("story {}: {} note marks for {} notes", sid, marks.of(EDITORIAL_MARK), s.editorial.size()));
    }
    if (marks.of(INDEX_MARK) != s.indexRefs.size()) {
        return std::unexpected(fmt::format("story {}: {} index marks for {} references", sid, marks.of(INDEX_MARK),
                                           s.indexRefs.size()));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Footnotes and endnotes

namespace {

uint64_t insert_note_into(Story& story, SideList<Footnote>& list, char32_t mark, size_t pos,
                          std::string_view note_text, const ParaFormat& format) {
    const size_t p = story.snap(pos);
    CharFormat run = story.format_at(p);
    const Story::TableWindow window = story.table_window(p, p);
    story.insert_with_raw(p, mark_text(mark), std::move(run));
    story.fix_tables_after(window, p + mark_text(mark).size());
    const size_t k = std::min(story.marks_before(mark, p), list.size() - 1);
    Footnote& note = make_mut(list.mut(k));
    note.text = Story::with_text(StoryId{0}, note_text, format);
    return note.id;
}

Footnote* note_for_change(SideList<Footnote>& list, uint64_t id) {
    const auto k = index_of(list, id, [](const Footnote& n) { return n.id; });
    return k ? &make_mut(list.mut(*k)) : nullptr;
}

}  // namespace

uint64_t Story::insert_note(size_t pos, std::string_view note_text, const ParaFormat& format) {
    return insert_note_into(*this, notes, FOOTNOTE_MARK, pos, note_text, format);
}

uint64_t Story::insert_endnote(size_t pos, std::string_view note_text, const ParaFormat& format) {
    return insert_note_into(*this, endnotes, ENDNOTE_MARK, pos, note_text, format);
}

std::optional<size_t> Story::note_anchor(uint64_t note_id) const {
    const auto k = index_of(notes, note_id, [](const Footnote& n) { return n.id; });
    if (!k) return std::nullopt;
    return nth_mark(text, FOOTNOTE_MARK, *k);
}

Footnote* Story::note_mut(uint64_t note_id) {
    Footnote* note = note_for_change(notes, note_id);
    if (!note) return nullptr;
    share_anchor_ids(note->text);
    changed();
    return note;
}

Footnote* Story::endnote_mut(uint64_t note_id) {
    Footnote* note = note_for_change(endnotes, note_id);
    if (!note) return nullptr;
    share_anchor_ids(note->text);
    changed();
    return note;
}

void Story::fix_notes() {
    const size_t n = count_char(text, FOOTNOTE_MARK);
    if (notes.size() > n) notes.resize(n);
    else notes_inserted(notes.size(), n - notes.size());
}

// ---------------------------------------------------------------------------------------------
// Tables

size_t Story::insert_table(size_t pos, Table table) {
    const size_t p = snap(pos);
    const StoryText& t = text;
    const size_t para_start = p == 0 ? 0 : t.rfind('\n', p - 1) + 1;  // npos + 1 == 0
    std::string inserted;
    if (p > para_start) inserted += '\n';
    inserted += mark_text(TABLE_MARK);
    if (p >= t.size() || t[p] != '\n') inserted += '\n';

    // A stored table is never replaced: a table whose id is taken gets a free one.
    if (tables.contains(table.id)) {
        std::vector<uint64_t> keys;
        keys.reserve(tables.size());
        for (const auto& entry : tables) keys.push_back(entry.first);
        table.id = detail::one_above(keys);
    }
    const uint64_t table_id = table.id;
    tables.insert_or_assign(table_id, make_shared_part<Table>(std::move(table)));

    CharFormat run = format_at(p);
    insert_with_raw(p, inserted, std::move(run));
    const size_t mark_at = p > para_start ? p + 1 : p;
    const size_t k = count_line_feeds(text, 0, mark_at);
    if (k < paras.size()) paras.update(k, [&](ParaFormat& f) { f.table = table_id; });
    fix_tables();
    changed();
    return mark_at;
}

std::optional<size_t> Story::table_anchor(uint64_t table_id) const {
    const auto found = std::find_if(paras.begin(), paras.end(), [&](const ParaFormat& p) { return p.table == table_id; });
    if (found == paras.end()) return std::nullopt;
    const auto k = static_cast<size_t>(found - paras.begin());
    const std::vector<ByteRange> ranges = para_ranges();
    if (k >= ranges.size()) return std::nullopt;
    const size_t hit = text.find(mark_text(TABLE_MARK), ranges[k].start, ranges[k].end);
    if (hit == StoryText::npos) return std::nullopt;
    return hit;
}

std::optional<uint64_t> Story::table_at(size_t pos) const {
    const size_t k = para_at(pos);
    return k < paras.size() ? paras[k].table : std::nullopt;
}

Table* Story::table_mut(uint64_t table_id) {
    if (!tables.contains(table_id)) return nullptr;
    changed();
    Table& table = make_mut(tables[table_id]);
    share_anchor_ids(table);
    return &table;
}

}  // namespace brivane::doc
